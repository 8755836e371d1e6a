// One seeded particle system drawn headless through a scene layer and read back against
// tests/data/gfx/particles_golden.png. The golden image was made by running the test once without it
// (it writes particles_golden_actual.png in its working directory), looking at the frame and the
// probes below, and copying it into place.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DescFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CGuiSceneObj.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/ParticleHandles.h"
#include "qot/modules/Services.h"
#include "qot/random.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/tick/Screen.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {
namespace {

constexpr s32 kWidth = 96, kHeight = 72;

const char* const kColourShader =
    "{ .Profiles { .gles20 {"
    " .PixelModes { .Opaque { .DepthFunc Always .CullFace None } }"
    " .Variations [ [ Flat Opaque ] ]"
    " .Passes { .DiffuseOpaque [ ( Return 0 ) ] }"
    " .Programs { .Flat { .Variations { .plain {"
    " .VS \"uniform mat4 g_mObj2World; uniform mat4 g_mWorld2View; attribute vec3 g_vPosData;"
    " attribute vec4 g_vColor0Data; varying vec4 v_c;"
    " void main() { v_c = g_vColor0Data; gl_Position = g_mWorld2View * (g_mObj2World * vec4(g_vPosData, 1.0)); }\""
    " .FS \"precision mediump float; varying vec4 v_c; void main() { gl_FragColor = v_c; }\""
    " .Streams [ \"g_vPosData\" \"g_vColor0Data\" ] } } } } } } }";

// Six particles a burst, thrown up and out, red turning yellow; no randomness in their sizes.
const char* const kEmitter =
    "{ .emitter { .emissions_per_second 10 .particles_per_emission [ 6 6 ]"
    " .emmision_area_min [ -0.2 -0.2 0 ] .emmision_area_max [ 0.2 0.2 0 ]"
    " .particles { .lifetime [ 5 5 ] .start_speed [ 0.5 1.5 ] .direction [ 0 1 0 ] .dir_rand_z [ -60 60 ]"
    " .size { .values [ [ 0.12 0.12 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .Enabled [ 0 0 0 ] }"
    " .color { .values [ [ [ 1 0 0 ] [ 1 0 0 ] ] [ [ 1 1 0 ] [ 1 1 0 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] ]"
    " .Enabled [ 1 0 0 ] }"
    " .alpha { .values [ [ 1 1 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .Enabled [ 0 0 0 ] }"
    " .acceleration { .values [ [ 0 0 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .Enabled [ 0 0 0 ] }"
    " .rotation_speed { .values [ [ 0 0 ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .Enabled [ 0 0 0 ] } } }"
    " .Emission_Limit { .max_emitted_particles 12 } .max_particles 32 }";

TEST_F(GfxTest, OneSeededParticleSystemDrawsAsTheGoldenImageShows) {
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

  auto shaderDoc = std::make_unique<TextDoc>(kColourShader);
  auto emitterDoc = std::make_unique<TextDoc>(kEmitter);
  ASSERT_TRUE(shaderDoc->ok && emitterDoc->ok);
  {
    gal::CShader::TRef shader = gal::CShader::Create("particle_colour", gal::TResourceLoader(&gal::CShader::DescriptionLoader),
                                                     dtl::any(shaderDoc->Root()), true);
    ASSERT_TRUE(shader);
    qot::SeedRandom(2024);
    gfx::CParticleSystem::SetVariantCounter(0);
    gfx::CVisual::TRef visual = gfx::CManager::Get()->CreateVisual(emitterDoc->Root().GetRef(), HS("visPS"));
    ASSERT_TRUE(visual);
    visual->AddMaterial(HS("m"), gfx::CManager::Get()->CreateMaterial(shader, resRef()));
    gfxVisualPS ps{gfxVisual(visual)};
    ps.GetParticleSystem().Restart();
    gfxScnGrp group = mScene.CreateGroup(HS("fx"));
    gfxScnObj object = group.CreateObject(HS("emitter"));
    ASSERT_TRUE(object);
    object.Get()->AddVisual(HS("fx"), visual.get(), 0xFFFFFFFFu);
    object.Get()->SetLocalPosition(GVec3<float>(0, -0.5f, 0));
    for (int frame = 0; frame < 30; ++frame) mScene.Get()->Update(33);
    ASSERT_EQ(ps.Get()->GetSystem()->GetPool().GetCount(), 12u);

    gfxScnCam camera(gfx::CWorld::CreateNamedCamera(HS("ParticleCamera"), HS("ParticleCamera")));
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
    // Some particle pixels are drawn, in the curve's colours (red to yellow: no blue).
    u32 lit = 0;
    for (size_t i = 0; i < frame.size(); i += 4) {
      if (frame[i] > 128) ++lit;
      EXPECT_EQ(frame[i + 2], 0) << "pixel " << i / 4;
      if (frame[i + 2] != 0) break;
    }
    EXPECT_GT(lit, 12u);
    ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gfx/particles_golden.png",
                 "particles_golden_actual.png");
    gfx::CAPI::SetCurrentPresetName(preset);
  }
  target->EndFrame(nullptr);
  qot::SetScreenSize(surface.x, surface.y);
  qot::SetVirtualScreenSize(virt.x, virt.y);
  mScene.Get()->Clear();
}

}  // namespace
}  // namespace qoz::test
