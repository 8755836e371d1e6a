// A tracer, a tail and a lens flare drawn headless through a scene layer and read back against
// tests/data/gfx/effects_golden.png. The golden image was made by running the test once without it
// (it writes effects_golden_actual.png in its working directory), checking the probes below against
// the frame, and copying it into place.
#include <memory>
#include <string>
#include <vector>

#include "EffectFixture.h"
#include "gal/CRenderAPI.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CGuiSceneObj.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/EffectHandles.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "gfx/visuals/CVisualTail.h"
#include "qot/tick/Screen.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {
namespace {

constexpr s32 kWidth = 96, kHeight = 72;

// Vertex colours blended by their alpha over what is drawn.
const char* const kColourShader =
    "{ .Profiles { .gles20 {"
    " .PixelModes { .Opaque { .DepthFunc Always .CullFace None .BlendMode Modulate } }"
    " .Variations [ [ Flat Opaque ] ]"
    " .Passes { .DiffuseOpaque [ ( Return 0 ) ] }"
    " .Programs { .Flat { .Variations { .plain {"
    " .VS \"uniform mat4 g_mObj2World; uniform mat4 g_mWorld2View; attribute vec3 g_vPosData;"
    " attribute vec4 g_vColor0Data; varying vec4 v_c;"
    " void main() { v_c = g_vColor0Data; gl_Position = g_mWorld2View * (g_mObj2World * vec4(g_vPosData, 1.0)); }\""
    " .FS \"precision mediump float; varying vec4 v_c; void main() { gl_FragColor = v_c; }\""
    " .Streams [ \"g_vPosData\" \"g_vColor0Data\" ] } } } } } } }";

// Flare quads come in screen pixels (y down) of the 96 x 72 frame.
const char* const kScreenShader =
    "{ .Profiles { .gles20 {"
    " .PixelModes { .Opaque { .DepthFunc Always .CullFace None .BlendMode Modulate } }"
    " .Variations [ [ Flat Opaque ] ]"
    " .Passes { .DiffuseOpaque [ ( Return 0 ) ] }"
    " .Programs { .Flat { .Variations { .plain {"
    " .VS \"attribute vec3 g_vPosData; attribute vec4 g_vColor0Data; varying vec4 v_c;"
    " void main() { v_c = g_vColor0Data; gl_Position = vec4(g_vPosData.x / 48.0 - 1.0, 1.0 - g_vPosData.y / 36.0, 0.0, 1.0); }\""
    " .FS \"precision mediump float; varying vec4 v_c; void main() { gl_FragColor = v_c; }\""
    " .Streams [ \"g_vPosData\" \"g_vColor0Data\" ] } } } } } } }";

const u8* Pixel(const std::vector<u8>& frame, int x, int y) { return &frame[(size_t(y) * kWidth + x) * 4]; }

TEST_F(GfxTest, ATracerATailAndAFlareDrawAsTheGoldenImageShows) {
  gal::CRenderAPI* api = qot::GetRenderAPI();
  ASSERT_TRUE(api && api->GetMainTarget());
  gal::CRenderTarget* target = api->GetMainTarget();
  const GVec2<int> surface(qot::GetSurfaceWidth(), qot::GetSurfaceHeight());
  const GVec2<int> virt(qot::GetVirtualWidth(), qot::GetVirtualHeight());
  qot::SetScreenSize(kWidth, kHeight);
  qot::SetVirtualScreenSize(kWidth, kHeight);
  ASSERT_TRUE(target->BeginFrame(0));
  const HS preset = gfx::CAPI::GetCurrentPresetName();
  gfx::CAPI::SetCurrentPresetName(HS("Default"));
  // The shaders' loaders hold their descriptions: the texts outlive them.
  TextDoc colourDoc(kColourShader), screenDoc(kScreenShader);
  ASSERT_TRUE(colourDoc.ok && screenDoc.ok);
  {
    gal::CShader::TRef colour = gal::CShader::Create(
        "effect_colour", gal::TResourceLoader(&gal::CShader::DescriptionLoader), dtl::any(colourDoc.Root()), true);
    gal::CShader::TRef screen = gal::CShader::Create(
        "effect_screen", gal::TResourceLoader(&gal::CShader::DescriptionLoader), dtl::any(screenDoc.Root()), true);
    ASSERT_TRUE(colour && screen);
    gfx::CManager& manager = *gfx::CManager::Get();
    gfxScnGrp group = mScene.CreateGroup(HS("fx"));

    // A yellow tracer across the top, shown whole (speed 0), tracer points in world space.
    static_assert(kWidth == 96 && kHeight == 72, "the screen shader maps 96 x 72 pixels");
    TextDoc traceDoc("{ .type visTRACE .trace { .width 0.06 .speed 0 .life_time 0 .visible 1 .color [ 1 1 0 1 ] } }");
    gfx::CVisual::TRef trace = MakeVisual(traceDoc, "visTRACE");
    ASSERT_TRUE(trace);
    trace->AddMaterial(HS("m"), manager.CreateMaterial(colour, resRef()));
    gfxScnObj gun = group.CreateObject(HS("gun"));
    gun.Get()->AddVisual(HS("tracer"), trace.get(), 0xFFFFFFFFu);
    ASSERT_EQ(gfxVisualTrace(gfxVisual(trace)).AddTrace(GVec3<float>(-1.2f, 0.6f, 0), GVec3<float>(1.2f, 0.6f, 0), 1), 0);

    // A white ribbon along the bottom behind an object that moved from left to right.
    TextDoc tailDoc("{ .type visTail .tailLength 12 .tailWidth 0.08 }");
    gfx::CVisual::TRef tail = MakeVisual(tailDoc, "visTail");
    ASSERT_TRUE(tail);
    tail->AddMaterial(HS("m"), manager.CreateMaterial(colour, resRef()));
    gfxScnObj grenade = group.CreateObject(HS("grenade"));
    grenade.Get()->AddVisual(HS("tail"), tail.get(), 0xFFFFFFFFu);

    // A red flare at its source and a green one mirrored through the centre.
    TextDoc flareDoc(
        "{ .type visLENSFLARE .atlas_reference [ 64 64 ] .atlas_textures [ { .origin [ 0 0 ] .size [ 64 64 ] } ]"
        " .flares [ { .pos 0 .size_x 0.2 .size_y 0.2 .color [ 1 0.2 0.2 1 ] .texture_index 0 }"
        "           { .pos 2 .size_x 0.1 .size_y 0.1 .color [ 0.2 1 0.2 1 ] .texture_index 0 } ] }");
    gfx::CVisual::TRef flare = MakeVisual(flareDoc, "visLENSFLARE");
    ASSERT_TRUE(flare);
    flare->AddMaterial(HS("m"), manager.CreateMaterial(screen, resRef()));
    gfxScnObj sun = group.CreateObject(HS("sun"));
    sun.Get()->AddVisual(HS("flare"), flare.get(), 0xFFFFFFFFu);
    sun.Get()->SetLocalPosition(GVec3<float>(0.5f, 0.15f, 0));

    for (int frame = 0; frame < 12; ++frame) {
      grenade.Get()->SetLocalPosition(GVec3<float>(-1.1f + 0.15f * float(frame), -0.6f, 0));
      mScene.Get()->Update(30);
    }
    ASSERT_EQ(static_cast<gfx::CVisualTail&>(*tail).GetSampleCount(), 12u);

    gfxScnCam camera(gfx::CWorld::CreateNamedCamera(HS("EffectCamera"), HS("EffectCamera")));
    ASSERT_TRUE(camera);
    camera.Get()->SetProjection(1.0471976f, float(kWidth) / float(kHeight), 0.5f, 100.0f, gfx::CScnCam::kVertical);
    camera.Get()->SetLookAt(GVec3<float>(0, 0, 3), GVec3<float>(0, 0, 0), GVec3<float>(0, 1, 0));
    gfxGui gui(cfg::CreateObject<gfx::CGui>(0));
    ASSERT_EQ(gui.Get()->Init(gfx::CAPI::Get()), 1);
    gfxGuiLayer layer = gui.CreateLayer(HS("SceneDraw"), 1);
    layer.SetCamera(camera);
    gfxGuiScene view = gui.CreateSceneObj(HS("Render"));
    view.SetScene(mScene);
    ASSERT_TRUE(layer.AddObject(view));

    std::vector<u8> frame;
    ASSERT_TRUE(DrawOffscreen(target, api->GetRenderManager(), kWidth, kHeight, gfx::CGuiLayer::GetDepthFormat(),
                              GColor<float>(0, 0, 0, 1), [&] { gui.Render(); }, frame));
    // 20.78 pixels a unit at the origin's depth (3 x tan 30 degrees is 36 pixels), y down.
    auto at = [&](int x, int y) { return Pixel(frame, x, y); };
    // The tracer: yellow at y = 0.6 (row 23.5) from x = -1.2 to 1.2 (columns 23 to 73), black above.
    const u8* tracer = at(48, 23);
    EXPECT_GT(tracer[0], 200);
    EXPECT_GT(tracer[1], 200);
    EXPECT_LT(tracer[2], 40);
    EXPECT_LT(at(48, 14)[0], 20);
    EXPECT_GT(at(25, 23)[0], 200);
    EXPECT_LT(at(20, 23)[0], 20);
    // The ribbon: at y = -0.6 (row 48.5) from the oldest sample (x = -1.1, column 25) to the object
    // (x = 0.55, column 59), white growing brighter towards the object, where it turns transparent.
    EXPECT_LT(at(20, 48)[2], 20);
    EXPECT_GT(at(30, 48)[2], 20);
    EXPECT_GT(at(45, 48)[2], at(30, 48)[2]);
    EXPECT_GT(at(55, 48)[2], at(45, 48)[2]);
    EXPECT_LT(at(62, 48)[2], 20);
    EXPECT_EQ(at(45, 48)[0], at(45, 48)[2]);
    // The red flare at the source's pixel (0.5, 0.15 -> 58.4, 32.9), 13 pixels wide (0.15 screen heights
    // from the centre: a = 0.85), alpha a^2; the green one mirrored through the centre at (37.6, 39.1).
    const u8* red = at(59, 33);
    EXPECT_NEAR(red[0], 0.72 * 255, 8);
    EXPECT_LT(red[1], 60);
    EXPECT_LT(at(51, 33)[0], 20);
    EXPECT_LT(at(65, 33)[0], 20);
    EXPECT_GT(at(52, 33)[0], 150);
    const u8* green = at(38, 39);
    EXPECT_GT(green[1], 150);
    EXPECT_LT(green[0], 100);
    ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gfx/effects_golden.png",
                 "effects_golden_actual.png");
    gfx::CAPI::SetCurrentPresetName(preset);
  }
  target->EndFrame(nullptr);
  qot::SetScreenSize(surface.x, surface.y);
  qot::SetVirtualScreenSize(virt.x, virt.y);
  mScene.Get()->Clear();
}

}  // namespace
}  // namespace qoz::test
