// Shadows of directional lights in the default frame: a crate over a floor drawn with shadow maps and
// with planar shadows, headless, read back and compared with golden images; the parameters the
// shadow-map phase writes; the device's formats deciding whether shadow maps may be used; the
// matrices of the crop and of the flattening, degenerate cases included.
//
// How the golden images were made: the tests ran once without them and wrote the frames they drew
// (shadow_map_actual.png, planar_shadow_actual.png in build/test/tests); the probes below (the
// shadow's place worked out from the light, not read from the image) were checked, and the images
// copied to tests/data/gfx/.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "GfxFixture.h"
#include "SceneFrame.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gfx/api/CGui.h"
#include "gfx/api/CGuiSceneObj.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CShadowMapPhase.h"
#include "gfx/api/RenderHandles.h"
#include "qot/modules/Services.h"
#include "sal/gpu_device.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {
namespace {

constexpr s32 kWidth = 96, kHeight = 72;
using TRGB = OffscreenScreen::TRGB;

class GfxShadows : public GfxDefaultPresetTest {
 protected:
  void TearDown() override {
    gfx::SetPixelFormatCapsSource(nullptr);
    GfxDefaultPresetTest::TearDown();
  }
  static gfx::CDefaultRenderer* Renderer() {
    return static_cast<gfx::CDefaultRenderer*>(gfx::CAPI::GetRenderer(HS("Default")).get());
  }

  bool DrawScene(const char* file, std::vector<u8>& rgba) {
    if (!mScene.Get()->GetGroupCount() && mScene.Load(resFileId(file), 0, true) != 1) return false;
    return DrawSceneView(mScene, kWidth, kHeight, rgba);
  }
  gfx::CScnObj* Find(const char* name) { return FindSceneObject(Scene(), name); }
  gfx::CScnLightDirectional* Sun() {
    for (u32 g = 0; g < Scene().GetGroupCount(); ++g)
      if (gfx::CScnFrame* f = gfx::CScnFrame::FindByName(Scene().GetGroupAt(g), HS("Sun"), 1))
        return gfx::CScnLight::AsDirectionalLight(gfx::CScnLight::AsLight(f));
    return nullptr;
  }
  template <class T>
  static T Param(gfx::CScnObj& object, const char* name) {
    return ObjectParam<T>(object, name);
  }
  // Where a world point lands in the frame (top row first).
  GVec2<int> OnScreen(const GVec3<float>& p) {
    const GMat4x4<float> vp = Scene().FindCamera(HS("View"))->GetViewProjection();
    float clip[4];
    for (u32 r = 0; r < 4; ++r) clip[r] = vp(r, 0) * p.x + vp(r, 1) * p.y + vp(r, 2) * p.z + vp(r, 3);
    return GVec2<int>(int((clip[0] / clip[3] * 0.5f + 0.5f) * kWidth), int((0.5f - clip[1] / clip[3] * 0.5f) * kHeight));
  }
  TRGB Pixel(const std::vector<u8>& rgba, const GVec3<float>& p) {
    const GVec2<int> at = OnScreen(p);
    EXPECT_TRUE(at.x >= 0 && at.x < kWidth && at.y >= 0 && at.y < kHeight);
    const u8* c = &rgba[(size_t(at.y) * kWidth + size_t(at.x)) * 4];
    return TRGB{c[0], c[1], c[2]};
  }

};

// The sun travels (0.5, 0.5, -1): the crate's bottom at height 1 throws its shadow half a unit over
// in x and y, its top at 2 a whole unit, so the floor at (0.75, 0.75) lies in shadow and the floor at
// (-0.9, 0.9) and (0.9, -0.9) does not.
const GVec3<float> kInShadow(0.75f, 0.75f, 0.0f), kLitLeft(-1.6f, 0.2f, 0.0f), kLitFront(0.4f, -1.6f, 0.0f);

TEST_F(GfxShadows, ACrateCastsItsShadowMapOnTheFloorAsTheGoldenImage) {
  Settings().mShadowMapSize = 256;
  Settings().mShadowColorFormat = 0;
  Settings().mShadowDepthFormat = 7;
  ASSERT_TRUE(gfxRenderPreset(HS("Default")).SetShadowTechnique(1)) << "llvmpipe renders into depth textures";
  std::vector<u8> frame;
  ASSERT_TRUE(DrawScene("gfx/shadow_scene.scn", frame));
  gfx::CShadowMapPhase* phase = Renderer()->GetShadowMaps();
  ASSERT_NE(phase, nullptr);
  EXPECT_EQ(phase->GetLastMapCount(), 1u);
  EXPECT_EQ(phase->GetLastViewport(), (gal::TViewport{1, 1, 254, 254})) << "a one-texel border";
  gfx::CScnObj* floor = Find("Floor");
  gfx::CScnObj* crate = Find("Crate");
  ASSERT_TRUE(floor && crate);
  // The floor was given the map (a depth map only, so "_ShadowMap1" stays empty); the caster that
  // receives nothing keeps none.
  using TTex = dtl::CRefPtrConst<gal::CTexture>;
  EXPECT_TRUE(Param<TTex>(*floor, "_ShadowMap0"));
  EXPECT_FALSE(Param<TTex>(*floor, "_ShadowMap1"));
  EXPECT_FALSE(Param<TTex>(*crate, "_ShadowMap0"));
  // The matrix takes the floor under the crate into the map's unit square, depth within [0, 1].
  const GMat4x4<float> b = Param<GMat4x4<float>>(*floor, "_ShadowMapProj");
  const GVec4<float> s = b * GVec4<float>(kInShadow.x, kInShadow.y, kInShadow.z, 1.0f);
  EXPECT_TRUE(s.x / s.w > 0 && s.x / s.w < 1 && s.y / s.w > 0 && s.y / s.w < 1 && s.z / s.w > 0 && s.z / s.w < 1);
  EXPECT_TRUE(qot::GetRenderAPI()->GetRenderManager()->GetTargetsInUse().empty()) << "the map went back";

  const TRGB dark = Pixel(frame, kInShadow), left = Pixel(frame, kLitLeft), front = Pixel(frame, kLitFront);
  EXPECT_NEAR(dark.r, 0.9 * 0.4 * 255, 3);
  EXPECT_NEAR(left.r, 0.9 * 255, 3);
  EXPECT_NEAR(front.r, 0.9 * 255, 3);
  ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gfx/shadow_map_golden.png",
               "shadow_map_actual.png");

  // With a caster no longer casting, the floor's parameters are cleared and the map is not drawn.
  crate->SetFlags(crate->GetFlags() & ~u32(gfx::kFlagShadowCast));
  ASSERT_TRUE(DrawScene("gfx/shadow_scene.scn", frame));
  EXPECT_EQ(phase->GetLastMapCount(), 0u);
  EXPECT_FALSE(Param<TTex>(*floor, "_ShadowMap0"));
  EXPECT_EQ(Param<GMat4x4<float>>(*floor, "_ShadowMapProj"), GMat4x4<float>::Identity());
  EXPECT_NEAR(Pixel(frame, kInShadow).r, 0.9 * 255, 3) << "drawn plain without a map";
}

// The crate scene is symmetric about x = y and its map nearly all crate, so the golden images alone
// would pass a map read across its diagonal or a flattening with x and y mixed. Here the sun runs
// along (0.8, 0, -1) over two crates (unit boxes from height 1 to 2): each throws its shadow from 0.8
// to 1.6 over in x, the big one's covering x in [0.3, 2.1], y in [-0.5, 0.5], the small one's (at
// (-2, -1.5)) x in [-1.7, 0.1], y in [-2, -1]. Green tells the lit floor (0.9) from the crates (0.5).
TEST_F(GfxShadows, BothTechniquesThrowTheShadowsWhereTheSunSends) {
  Settings().mShadowMapSize = 256;
  Settings().mShadowColorFormat = 0;
  Settings().mShadowDepthFormat = 7;
  const GVec3<float> shadowed[] = {{1.5f, 0.0f, 0.0f}, {-0.8f, -1.5f, 0.0f}};
  const GVec3<float> lit[] = {{-2.5f, 0.8f, 0.0f}, {-1.5f, 0.0f, 0.0f}, {0.8f, -1.5f, 0.0f}, {1.5f, -1.3f, 0.0f},
                              {1.5f, 1.5f, 0.0f}};
  struct {
    u32 technique;
    double dark;
  } cases[] = {{1, 0.9 * 0.4}, {2, 0.1}};
  std::vector<u8> frame;
  for (const auto& c : cases) {
    if (c.technique == 1) ASSERT_TRUE(gfxRenderPreset(HS("Default")).SetShadowTechnique(1));
    else ASSERT_TRUE(gfxRenderPreset(HS("Default")).SetPlanarShadows(0.01f, 0, 0, 1));
    ASSERT_TRUE(DrawScene("gfx/shadow_pair_scene.scn", frame));
    for (const GVec3<float>& p : shadowed)
      EXPECT_NEAR(Pixel(frame, p).g, c.dark * 255, 3) << c.technique << " at " << p.x << ", " << p.y;
    for (const GVec3<float>& p : lit)
      EXPECT_NEAR(Pixel(frame, p).g, 0.9 * 255, 3) << c.technique << " at " << p.x << ", " << p.y;
  }
  // A level sun passes over the floor: the map's fit finds no region the crates can shadow there
  // (and its light frame, looking along x, stays finite), so the floor draws lit everywhere.
  ASSERT_NE(Sun(), nullptr);
  Sun()->SetDirection(GVec3<float>(1.0f, 0.0f, 0.0f));
  ASSERT_TRUE(gfxRenderPreset(HS("Default")).SetShadowTechnique(1));
  ASSERT_TRUE(DrawScene("gfx/shadow_pair_scene.scn", frame));
  EXPECT_EQ(Renderer()->GetShadowMaps()->GetLastMapCount(), 0u);
  for (const GVec3<float>& p : shadowed) EXPECT_NEAR(Pixel(frame, p).g, 0.9 * 255, 3) << p.x << ", " << p.y;
}

TEST_F(GfxShadows, OtherTechniquesLeaveTheReceiversAlone) {
  std::vector<u8> frame;
  for (u32 technique : {0u, 2u}) {
    Settings().mShadowTechnique = technique;
    ASSERT_TRUE(DrawScene("gfx/shadow_scene.scn", frame));
    gfx::CScnObj* floor = Find("Floor");
    ASSERT_NE(floor, nullptr);
    // Planted by hand: neither technique writes the shadow-map parameters.
    const GMat4x4<float> planted = GMat4x4<float>::Identity() * 2.0f;
    floor->GetShaderParams()->SetValue<GMat4x4<float>>(u32(floor->GetShaderParams()->Find<GMat4x4<float>>(HS("_ShadowMapProj"))), planted, false);
    ASSERT_TRUE(DrawScene("gfx/shadow_scene.scn", frame));
    EXPECT_EQ(Param<GMat4x4<float>>(*floor, "_ShadowMapProj"), planted) << technique;
    EXPECT_EQ(Renderer()->GetShadowMaps()->GetLastMapCount(), 0u);
  }
}

TEST_F(GfxShadows, ADeviceWithoutDepthTargetsRefusesShadowMaps) {
  // The device record answers by itself: llvmpipe makes Z32 textures and targets.
  gfxRenderPreset preset(HS("Default"));
  Settings().mShadowColorFormat = 0;
  Settings().mShadowDepthFormat = 7;
  EXPECT_NE(sal::GetDeviceRecord().mFormats[7] & 0x11u, 0u);
  EXPECT_TRUE(preset.SetShadowTechnique(1));
  // A device whose record has no depth textures (as a GLES 2 device without the depth-texture
  // extension): refused, the technique back to 0.
  const u32 saved = sal::GetDeviceRecord().mFormats[7];
  sal::GetDeviceRecord().mFormats[7] = 0;
  EXPECT_FALSE(preset.SetShadowTechnique(1));
  EXPECT_EQ(preset.GetShadowMode(), 0u);
  // Forced on regardless, the phase draws nothing and the floor gets no map.
  Settings().mShadowTechnique = 1;
  std::vector<u8> frame;
  const bool drawn = DrawScene("gfx/shadow_scene.scn", frame);
  sal::GetDeviceRecord().mFormats[7] = saved;
  ASSERT_TRUE(drawn);
  EXPECT_EQ(Renderer()->GetShadowMaps()->GetLastMapCount(), 0u);
  gfx::CScnObj* floor = Find("Floor");
  ASSERT_NE(floor, nullptr);
  EXPECT_FALSE(Param<dtl::CRefPtrConst<gal::CTexture>>(*floor, "_ShadowMap0"));
}

// The map size comes from the preset's data: too small for its border and a texel, or past what the
// device can make, draws no map and leaves the receivers cleared; a legitimate size past 2048 draws.
TEST_F(GfxShadows, TheMapSizeFromDataIsBoundedByTheBorderAndTheDevice) {
  Settings().mShadowColorFormat = 0;
  Settings().mShadowDepthFormat = 7;
  ASSERT_TRUE(gfxRenderPreset(HS("Default")).SetShadowTechnique(1));
  const u32 most = qot::GetRenderAPI()->GetRenderManager()->GetMaxTargetSide();
  ASSERT_GT(most, 2100u);
  struct {
    u32 size;
    u32 maps;
  } cases[] = {{0, 0}, {2, 0}, {3, 1}, {2100, 1}, {most + 1, 0}, {0xFFFFFFFFu, 0}};
  std::vector<u8> frame;
  for (const auto& c : cases) {
    Settings().mShadowMapSize = c.size;
    ASSERT_TRUE(DrawScene("gfx/shadow_scene.scn", frame)) << c.size;
    EXPECT_EQ(Renderer()->GetShadowMaps()->GetLastMapCount(), c.maps) << c.size;
    gfx::CScnObj* floor = Find("Floor");
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(bool(Param<dtl::CRefPtrConst<gal::CTexture>>(*floor, "_ShadowMap0")), c.maps == 1) << c.size;
    if (c.maps) EXPECT_EQ(Renderer()->GetShadowMaps()->GetLastViewport(), (gal::TViewport{1, 1, s32(c.size) - 2, s32(c.size) - 2}));
  }
  // The eye stands about 9.7 from the crate: a shadow distance of 4 leaves nothing of the floor in
  // reach, one of 20 the whole scene.
  Settings().mShadowMapSize = 256;
  for (const auto& [distance, maps] : {std::pair<float, u32>{4.0f, 0}, {20.0f, 1}}) {
    Settings().mShadowDistance = distance;
    ASSERT_TRUE(DrawScene("gfx/shadow_scene.scn", frame));
    EXPECT_EQ(Renderer()->GetShadowMaps()->GetLastMapCount(), maps) << distance;
  }
  EXPECT_TRUE(qot::GetRenderAPI()->GetRenderManager()->GetTargetsInUse().empty());
}

TEST_F(GfxShadows, TheCropMapsABoxToTheUnitCubeAndSurvivesAFlatOne) {
  GMat4x4<float> crop;
  ASSERT_TRUE(gfx::CShadowMapPhase::BuildCrop(GVec3<float>(-2, 0, 1), GVec3<float>(2, 4, 3), crop));
  const GVec4<float> lo = crop * GVec4<float>(-2, 0, 1, 1), hi = crop * GVec4<float>(2, 4, 3, 1);
  EXPECT_EQ(lo, GVec4<float>(-1, -1, 1, 1));
  EXPECT_EQ(hi, GVec4<float>(1, 1, -1, 1));
  // Every corner at one depth (a flat region seen edge-on) used to divide by zero.
  ASSERT_TRUE(gfx::CShadowMapPhase::BuildCrop(GVec3<float>(-2, 0, 0.5f), GVec3<float>(2, 4, 0.5f), crop));
  for (float v : crop.m) EXPECT_TRUE(std::isfinite(v));
  const GVec4<float> mid = crop * GVec4<float>(0, 2, 0.5f, 1);
  EXPECT_NEAR(mid.z, 0.0f, 1e-6f);
  // The empty box (no corner at all) and a box that is not finite give no crop.
  EXPECT_FALSE(gfx::CShadowMapPhase::BuildCrop(GVec3<float>(3.4028235e38f, 3.4028235e38f, 3.4028235e38f),
                                               GVec3<float>(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f), crop));
  EXPECT_FALSE(gfx::CShadowMapPhase::BuildCrop(GVec3<float>(0, 0, NAN), GVec3<float>(1, 1, 1), crop));
}

TEST_F(GfxShadows, PlanarShadowsFlattenTheCrateOntoTheFloorAsTheGoldenImage) {
  // Straight down: every point lands below itself at the plane's height.
  GMat4x4<float> s;
  ASSERT_TRUE(gfx::CDefaultRenderer::BuildPlanarShadowMatrix(GVec3<float>(0, 0, -1), 0.25f, s));
  EXPECT_EQ(s * GVec4<float>(3, -2, 7, 1), GVec4<float>(3, -2, 0.25f, 1));
  // Slanting: a point at height 2.25 slides two units along (0.5, 0.5, -1) to the plane at 0.25; a
  // point on the plane stays where it is.
  ASSERT_TRUE(gfx::CDefaultRenderer::BuildPlanarShadowMatrix(GVec3<float>(0.5f, 0.5f, -1), 0.25f, s));
  EXPECT_EQ(s * GVec4<float>(0, 0, 2.25f, 1), GVec4<float>(1, 1, 0.25f, 1));
  EXPECT_EQ(s * GVec4<float>(4, 1, 0.25f, 1), GVec4<float>(4, 1, 0.25f, 1));
  // A level light never reaches the plane: no matrix (it divided by zero).
  EXPECT_FALSE(gfx::CDefaultRenderer::BuildPlanarShadowMatrix(GVec3<float>(1, 0, 0), 0.0f, s));
  EXPECT_FALSE(gfx::CDefaultRenderer::BuildPlanarShadowMatrix(GVec3<float>(1, 0, 1e-9f), 0.0f, s));

  ASSERT_TRUE(gfxRenderPreset(HS("Default")).SetPlanarShadows(0.01f, 0, 0, 1));
  std::vector<u8> frame;
  ASSERT_TRUE(DrawScene("gfx/shadow_scene.scn", frame));
  EXPECT_EQ(Renderer()->GetLastPlanarShadowLights(), 1u);
  EXPECT_NEAR(Pixel(frame, kInShadow).r, 0.1 * 255, 3) << "the flattened crate";
  EXPECT_NEAR(Pixel(frame, kLitLeft).r, 0.9 * 255, 3);
  EXPECT_NEAR(Pixel(frame, kLitFront).r, 0.9 * 255, 3);
  ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gfx/planar_shadow_golden.png",
               "planar_shadow_actual.png");

  // Turned level, the sun throws no planar shadow (and draws nothing mad).
  gfx::CScnLightDirectional* sun = Sun();
  ASSERT_NE(sun, nullptr);
  sun->SetDirection(GVec3<float>(1, 0, 0));
  ASSERT_TRUE(DrawScene("gfx/shadow_scene.scn", frame));
  EXPECT_EQ(Renderer()->GetLastPlanarShadowLights(), 0u);
  EXPECT_NEAR(Pixel(frame, kInShadow).r, 0.9 * 255, 3);
}

}  // namespace
}  // namespace qoz::test
