// World lighting in the default frame: a box read from a scene file, lit by a directional light and by
// the sky of an irradiance volume through the forward lighting shader, drawn headless and read back
// (pixel probes worked out by hand, then the golden image); the parameters the phase writes; the
// batches of the light walk; the shadow lists; a frame without lights.
//
// How the golden image was made: the test ran once without it and wrote the frame it drew as
// lit_box_actual.png in its working directory (build/test/tests); the face colours were read back
// and checked against the probes below (which are computed from the lights, not from the image),
// and the image was copied to tests/data/gfx/lit_box_golden.png.
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "SceneFrame.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/BoundingVolumes.h"
#include "gfx/api/CGui.h"
#include "gfx/api/CGuiSceneObj.h"
#include "gfx/api/CLightPrePassPhase.h"
#include "gfx/api/CObjLightCache.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CSpatialMgr.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/CWorldLightingPhase.h"
#include "gfx/api/VisibleSet.h"
#include "qot/ptable/CPropTable.h"
#include "qot/modules/Services.h"
#include "support/OffscreenFrame.h"

namespace qoz::test {
namespace {

constexpr s32 kWidth = 96, kHeight = 72;

class GfxLighting : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mPreset = gfx::CAPI::GetCurrentPresetName();
    gfx::CAPI::SetCurrentPresetName(HS("Default"));
  }
  void TearDown() override {
    gfx::CAPI::SetCurrentPresetName(mPreset);
    GfxTest::TearDown();
  }

  // The scene file drawn through a scene layer with its camera "View".
  bool DrawScene(const char* file, std::vector<u8>& rgba) {
    if (mScene.Load(resFileId(file), 0, true) != 1) return false;
    return DrawSceneView(mScene, kWidth, kHeight, rgba, &mLights);
  }
  gfx::CScnObj* Find(const char* name) { return FindSceneObject(Scene(), name); }
  template <class T>
  static T Param(gfx::CScnObj& object, const char* name) {
    return ObjectParam<T>(object, name);
  }

  HS mPreset;
  size_t mLights = 0;
};

struct TRGB {
  int r, g, b;
};
TRGB At(const std::vector<u8>& rgba, int x, int y) {
  const u8* p = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
  return TRGB{p[0], p[1], p[2]};
}

TEST_F(GfxLighting, ALitBoxShowsItsSunAndSkyAsTheGoldenImage) {
  std::vector<u8> frame;
  ASSERT_TRUE(DrawScene("gfx/lit_box.scn", frame));
  EXPECT_EQ(mLights, 2u) << "the sun and the sky are collected with the box";
  gfx::CScnObj* crate = Find("Crate");
  ASSERT_NE(crate, nullptr);
  // What the phase wrote: the sun is the dominant light (type 1, the way towards it), the sky's
  // constant 0.25 and its z band 0.1 are the harmonics, the same in every channel.
  EXPECT_EQ(Param<u32>(*crate, "_LightTypeMask"), 1u);
  const GVec3<float> dp = Param<GVec3<float>>(*crate, "_LightDP");
  ExpectNear(dp, GVec3<float>(0.3f, -0.5f, 0.8f), "towards the sun");
  const GColor<float> colour = Param<GColor<float>>(*crate, "_LightColor");
  EXPECT_FLOAT_EQ(colour.r, 0.7f);
  for (const char* band : {"_WorldSH1R", "_WorldSH1G", "_WorldSH1B"}) {
    const GVec4<float> sh1 = Param<GVec4<float>>(*crate, band);
    EXPECT_NEAR(sh1.x, 0.0f, 1e-6f) << band;
    EXPECT_NEAR(sh1.z, 0.1f, 1e-6f) << band;
    EXPECT_NEAR(sh1.w, 0.25f, 1e-6f) << band;
  }

  // Each visible face: tint x (0.25 + 0.1 n.z + 0.7 max(n . l, 0)), l the unit vector to the sun.
  const float len = std::sqrt(0.3f * 0.3f + 0.5f * 0.5f + 0.8f * 0.8f);
  struct TFace {
    const char* what;
    GVec3<float> centre, normal;
  } faces[] = {{"top", {0, 0, 0.5f}, {0, 0, 1}}, {"front", {0, -0.5f, 0}, {0, -1, 0}}, {"right", {0.5f, 0, 0}, {1, 0, 0}}};
  dtl::CRefPtr<gfx::CScnCam> camera = Scene().FindCamera(HS("View"));
  const GMat4x4<float> vp = camera->GetViewProjection();
  for (const TFace& f : faces) {
    SCOPED_TRACE(f.what);
    const float light = 0.25f + 0.1f * f.normal.z +
                        0.7f * std::max(0.0f, (0.3f * f.normal.x - 0.5f * f.normal.y + 0.8f * f.normal.z) / len);
    const float tint[3] = {1.0f, 0.8f, 0.6f};
    // The face centre on screen (clip space to pixels, top row first).
    const GVec3<float>& c = f.centre;
    float clip[4];
    for (u32 r = 0; r < 4; ++r) clip[r] = vp(r, 0) * c.x + vp(r, 1) * c.y + vp(r, 2) * c.z + vp(r, 3);
    const int x = int((clip[0] / clip[3] * 0.5f + 0.5f) * kWidth);
    const int y = int((0.5f - clip[1] / clip[3] * 0.5f) * kHeight);
    ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight);
    const TRGB got = At(frame, x, y);
    EXPECT_NEAR(got.r, tint[0] * light * 255.0f, 3.0f);
    EXPECT_NEAR(got.g, tint[1] * light * 255.0f, 3.0f);
    EXPECT_NEAR(got.b, tint[2] * light * 255.0f, 3.0f);
  }
  EXPECT_EQ(At(frame, 1, 1).r, 0) << "background";
  ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gfx/lit_box_golden.png", "lit_box_actual.png");
}

TEST_F(GfxLighting, TheScaledRendererDrawsTheSamePictureFromASmallerTarget) {
  // The layout of the examples: the texture's powers of two, the even scaled size, the centred rectangle.
  struct TCase {
    s32 w, h;
    float scale;
    u32 tw, th;
    gal::TViewport rect;
  } cases[] = {{1136, 640, 0.5f, 2048, 1024, {740, 352, 568, 320}},
               {1023, 640, 1.5f, 1024, 1024, {-255, 32, 1534, 960}},
               {96, 72, 0.5f, 128, 128, {40, 46, 48, 36}}};
  for (const TCase& c : cases) {
    const gfx::CScaledRenderer::TLayout l = gfx::CScaledRenderer::Layout(c.w, c.h, c.scale);
    EXPECT_EQ(l.mTextureWidth, c.tw) << c.w;
    EXPECT_EQ(l.mTextureHeight, c.th) << c.w;
    EXPECT_EQ(l.mRect, c.rect) << c.w;
  }

  auto* scaled = static_cast<gfx::CScaledRenderer*>(gfx::CAPI::GetRenderer(HS("Scaled")).get());
  ASSERT_NE(scaled, nullptr);
  // "RenderScale" through the properties: added when missing, an entry already there is kept.
  CPropTable table;
  EXPECT_TRUE(scaled->GetProperties(table));
  ASSERT_NE(table.FindValue<float>(HS("RenderScale")), nullptr);
  EXPECT_EQ(*table.FindValue<float>(HS("RenderScale")), 1.0f);
  table.FindAndSetValue(HS("RenderScale"), 0.5f);
  EXPECT_TRUE(scaled->GetProperties(table));
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_EQ(*table.FindValue<float>(HS("RenderScale")), 0.5f);
  EXPECT_TRUE(scaled->SetProperties(table));
  EXPECT_EQ(scaled->GetRenderScale(), 0.5f);

  std::vector<u8> full, half;
  ASSERT_TRUE(DrawScene("gfx/lit_box.scn", full));
  gfx::CAPI::SetCurrentPresetName(HS("Scaled"));
  gal::CRenderManager* manager = qot::GetRenderAPI()->GetRenderManager();
  ASSERT_TRUE(DrawScene("gfx/lit_box.scn", half));
  scaled->SetRenderScale(1.0f);
  EXPECT_TRUE(manager->GetTargetsInUse().empty()) << "the scaled frame's texture went back";
  bool pooled = false;
  for (const auto& t : manager->GetFreeTargets()) pooled = pooled || (t.mDesc.mWidth == 128 && t.mDesc.mHeight == 128);
  EXPECT_TRUE(pooled) << "drawn through a 128 x 128 texture";
  ASSERT_EQ(half.size(), full.size()) << "the output keeps the viewport's size";
  // At half the resolution the box is where it was, with the same faces: compare away from its
  // edges (pixels whose 3 x 3 neighbourhood is one colour at full resolution).
  u32 compared = 0, differing = 0;
  for (int y = 1; y + 1 < kHeight; ++y)
    for (int x = 1; x + 1 < kWidth; ++x) {
      const TRGB c = At(full, x, y);
      bool flat = true;
      for (int dy = -1; dy <= 1 && flat; ++dy)
        for (int dx = -1; dx <= 1 && flat; ++dx) {
          const TRGB n = At(full, x + dx, y + dy);
          flat = std::abs(n.r - c.r) <= 2 && std::abs(n.g - c.g) <= 2 && std::abs(n.b - c.b) <= 2;
        }
      if (!flat) continue;
      ++compared;
      const TRGB h = At(half, x, y);
      if (std::abs(h.r - c.r) > 6 || std::abs(h.g - c.g) > 6 || std::abs(h.b - c.b) > 6) ++differing;
    }
  EXPECT_GT(compared, u32(kWidth * kHeight / 2));
  EXPECT_LE(differing, compared / 50) << differing << " of " << compared;
}

TEST_F(GfxLighting, TheLightPrePassGivesTheForwardPicture) {
  // The pre-pass shaders are the game's own, under data/.
  qot::io::CStdFileSystem data(qot::io::CPath::Normalize(QOZ_TEST_DATA "/../../data"));
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("data"), 10, &data);
  std::vector<u8> forward, prepass;
  // The same scene as drawn forward, its sun at intensity 0.7: the pre-pass lights with colour times
  // intensity as the forward shaders do.
  ASSERT_TRUE(DrawScene("gfx/lit_box.scn", forward));
  ExpectGolden(forward, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gfx/lit_box_golden.png", "lit_box_actual.png");

  // No configuration key sets lighting mode 1: the preset's field is set here.
  gfx::CRenderPreset preset = *gfx::CAPI::GetPreset(HS("Default")).Get();
  preset.mParams.mLightingMode = 1;
  gfx::CAPI::AddPreset(HS("LightPrePass"), preset);
  gfx::CAPI::SetCurrentPresetName(HS("LightPrePass"));
  auto* renderer = static_cast<gfx::CDefaultRenderer*>(gfx::CAPI::GetRenderer(HS("Default")).get());
  ASSERT_TRUE(DrawScene("gfx/lit_box.scn", prepass));
  gfx::CLightPrePassPhase* phase = renderer->GetLightPrePass();
  ASSERT_NE(phase, nullptr);
  EXPECT_TRUE(phase->HasShaders());
  EXPECT_EQ(phase->GetLastBlits(), 1u) << "the sun; the sky's volume adds nothing to the buffer";
  gal::CRenderManager* manager = qot::GetRenderAPI()->GetRenderManager();
  EXPECT_TRUE(manager->GetTargetsInUse().empty()) << "every target went back";
  // The main passes read the light buffer (the box's shader draws from it while it is set).
  gal::CParams* context = manager->GetGlobalParams();
  const s32 lighting = context->Find<dtl::CRefPtrConst<gal::CTexture>>(HS("_Lighting"));
  ASSERT_GE(lighting, 0);
  ASSERT_NE(phase->GetLightBuffer(), nullptr);
  EXPECT_EQ(context->GetValue<dtl::CRefPtrConst<gal::CTexture>>(u32(lighting)).get(), phase->GetLightBuffer());
  ExpectGolden(prepass, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gfx/lit_box_golden.png", "lit_box_lpp_actual.png");

  // Back in mode 0 the main passes no longer read the buffer that went back to the pool.
  gfx::CAPI::SetCurrentPresetName(HS("Default"));
  ASSERT_TRUE(DrawScene("gfx/lit_box.scn", prepass));
  EXPECT_EQ(context->GetValue<dtl::CRefPtrConst<gal::CTexture>>(u32(lighting)).get(), nullptr);

  // In mode 0 a phase does nothing, not even load its shaders; in mode 1 a frame without lights
  // loads them and leaves "_Lighting" as it was.
  gfx::CLightPrePassPhase fresh;
  gfx::TRenderParams none;
  fresh.Render(none, *qot::GetRenderAPI()->GetMainTarget());
  EXPECT_FALSE(fresh.HasShaders());
  none.mSettings.mLightingMode = 1;
  const gal::CTexture* marker = manager->GetDefaultTexture(gal::CRenderManager::kWhite);
  context->SetValue<dtl::CRefPtrConst<gal::CTexture>>(u32(lighting), dtl::CRefPtrConst<gal::CTexture>(marker), false);
  fresh.Render(none, *qot::GetRenderAPI()->GetMainTarget());
  EXPECT_TRUE(fresh.HasShaders());
  EXPECT_EQ(context->GetValue<dtl::CRefPtrConst<gal::CTexture>>(u32(lighting)).get(), marker);
  fresh.ClearLighting();
  ExpectGolden(prepass, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gfx/lit_box_golden.png", "lit_box_actual.png");
  qot::io::CFileSystem::Instance()->Unmount(&data);
}

// The generated shapes carry normals a lit material reads: each is lit where it faces the sun (not
// black), and the round ones shade across their width (brighter on the sun's side) rather than flat.
// Off in full runs: its process passes, then LeakSanitizer's tracer crashes (signal 11) at its exit
// whenever the whole suite runs under ctest, which fails the run; run it alone with
// --gtest_also_run_disabled_tests until the crash is understood.
TEST_F(GfxLighting, DISABLED_GeneratedShapesAreLitThroughTheirNormals) {
  std::vector<u8> frame;
  ASSERT_TRUE(DrawScene("gfx/lit_shapes.scn", frame));
  dtl::CRefPtr<gfx::CScnCam> camera = Scene().FindCamera(HS("View"));
  ASSERT_TRUE(camera);
  const auto pixel = [&](const GVec3<float>& p) {
    const GVec3<float> ndc = camera->Project(p);
    return At(frame, int((ndc.x * 0.5f + 0.5f) * kWidth), int((0.5f - ndc.y * 0.5f) * kHeight));
  };
  const struct {
    const char* name;
    float x, halfWidth;  // where it stands, and how far either side of its middle its face is probed
    bool round;
  } shapes[] = {{"Cylinder", -3.0f, 0.3f, true}, {"Capsule", -1.5f, 0.3f, true}, {"GeoSphere", 0.0f, 0.35f, true},
                {"CubeSphere", 1.5f, 0.35f, true}, {"Disk", 3.0f, 0.3f, false}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const TRGB middle = pixel(GVec3<float>(shape.x, -0.4f, 0.0f));
    EXPECT_GT(middle.r, 50) << "unlit";
    EXPECT_GT(middle.r, middle.b) << "not the material's tint";
    if (!shape.round) continue;
    const TRGB left = pixel(GVec3<float>(shape.x - shape.halfWidth, -0.4f, 0.0f));
    const TRGB right = pixel(GVec3<float>(shape.x + shape.halfWidth, -0.4f, 0.0f));
    EXPECT_GT(right.r, left.r + 8) << "flat, not shaded round";
  }
}

TEST_F(GfxLighting, AMaterialWithoutHarmonicsLosesItsLightInAFrameWithoutLights) {
  // The material reads the dominant light but no harmonics: the frame without lights must still
  // take the light it had away, not leave it pointing at a light that may be gone.
  std::vector<u8> frame;
  ASSERT_TRUE(DrawScene("gfx/lit_direct.scn", frame));
  gfx::CScnObj* crate = Find("Crate");
  ASSERT_NE(crate, nullptr);
  gfx::CWorldLightingPhase phase;
  ASSERT_EQ(crate->GetPrimMaskA() & phase.GetSHMask(), 0u) << "the material reads no harmonics";
  ASSERT_NE(crate->FindLightCache(), nullptr);
  ASSERT_NE(crate->FindLightCache()->GetDominant(), nullptr) << "the sun led in the frame drawn";
  EXPECT_EQ(Param<u32>(*crate, "_LightTypeMask"), 1u);

  std::vector<gfx::CScnObj*> objects{crate};
  gfx::TRenderParams params;
  params.mObjects = gal::TTypedRange<gfx::CScnObj*>(objects.data(), u32(objects.size()));
  params.mSpatialMgr = Scene().GetSpatialMgr();
  phase.Update(params);
  EXPECT_EQ(crate->FindLightCache()->GetDominant(), nullptr);
  EXPECT_EQ(Param<u32>(*crate, "_LightTypeMask"), 0u);
}

// The phase on its own, over the box of the scene file (prepared by one drawn frame) and lights made
// here and put into the scene's spatial index.
class GfxLightingPhase : public GfxLighting {
 protected:
  void SetUp() override {
    GfxLighting::SetUp();
    std::vector<u8> frame;
    ASSERT_TRUE(DrawScene("gfx/lit_box.scn", frame));
    mCrate = Find("Crate");
    ASSERT_NE(mCrate, nullptr);
    mObjects.push_back(mCrate);
  }
  void TearDown() override {
    for (auto& l : mMade) Scene().GetSpatialMgr()->Remove(l.get());
    mMade.clear();
    GfxLighting::TearDown();
  }
  gfx::CScnLight* Light(u32 type, const GVec3<float>& at) {
    dtl::CRefPtr<gfx::CScnLight> l(gfx::CWorld::CreateLight(HS("l"), nullptr, type));
    l->SetLocalPosition(at);
    Scene().GetSpatialMgr()->Insert(l.get());
    mMade.push_back(l);
    return l.get();
  }
  gfx::CScnLightPoint* Lamp(const GVec3<float>& at, float range) {
    gfx::CScnLightPoint* lamp = gfx::CScnLight::AsPointLight(Light(gfx::CScnLight::kPoint, at));
    lamp->SetRange(range);
    return lamp;
  }
  void Run(const std::vector<gfx::CScnLight*>& lights) {
    gfx::TRenderParams params;
    params.mObjects = gal::TTypedRange<gfx::CScnObj*>(mObjects.data(), u32(mObjects.size()));
    params.mLights = gal::TTypedRange<gfx::CScnLight*>(lights.data(), u32(lights.size()));
    params.mSpatialMgr = Scene().GetSpatialMgr();
    params.mSettings = mSettings;
    mPhase.Update(params);
  }

  gfx::CWorldLightingPhase mPhase;
  gfx::TRenderPresetParams mSettings;
  gfx::CScnObj* mCrate = nullptr;
  std::vector<gfx::CScnObj*> mObjects;
  std::vector<dtl::CRefPtr<gfx::CScnLight>> mMade;
};

TEST_F(GfxLightingPhase, AFrameWithoutLightsGivesTheDefaultHarmonicsAndNoLight) {
  EXPECT_NE(mPhase.GetSHMask(), 0u);
  ASSERT_NE(mCrate->GetPrimMaskA() & mPhase.GetSHMask(), 0u) << "the lit shader reads the harmonics";
  for (u32 c = 0; c < 27; ++c) mSettings.mDefaultSH[c] = 0.01f * float(c);
  const s32 stamp = gfx::CWorldLightingPhase::GetFrameStamp();
  Run({});
  EXPECT_EQ(gfx::CWorldLightingPhase::GetFrameStamp(), stamp) << "counts only frames with lights";
  EXPECT_EQ(Param<u32>(*mCrate, "_LightTypeMask"), 0u);
  // Green: coefficients 1, 2, 3 then 0; the quadratic band in its matrix.
  const GVec4<float> sh1 = Param<GVec4<float>>(*mCrate, "_WorldSH1G");
  EXPECT_FLOAT_EQ(sh1.x, 0.04f);
  EXPECT_FLOAT_EQ(sh1.y, 0.07f);
  EXPECT_FLOAT_EQ(sh1.z, 0.10f);
  EXPECT_FLOAT_EQ(sh1.w, 0.01f);
  const GMat3x3<float> sh2 = Param<GMat3x3<float>>(*mCrate, "_WorldSH2B");
  const float c4 = 0.14f, c5 = 0.17f, c6 = 0.20f, c7 = 0.23f, c8 = 0.26f;
  const float expected[9] = {c8 - c6, c4, c7, 0, -c8 - c6, c5, 0, 0, 2 * c6};
  for (u32 k = 0; k < 9; ++k) EXPECT_NEAR(sh2.m[k], expected[k], 1e-6f) << k;
}

TEST_F(GfxLightingPhase, FortyLightsWalkInTwoBatchesAndTheNearestPointLightLeads) {
  std::vector<gfx::CScnLight*> lights;
  for (u32 i = 0; i < 40; ++i) lights.push_back(Lamp(GVec3<float>(3.0f + 0.1f * float(i), 0, 0), 10.0f));
  gfx::CScnLightPoint* nearest = Lamp(GVec3<float>(0, 0, 2), 10.0f);
  nearest->mColor = GColor<float>(1, 0.5f, 0, 1);
  nearest->SetIntensity(2.0f);
  lights.insert(lights.begin() + 17, nearest);
  lights.pop_back();  // 40 in all
  Run(lights);
  EXPECT_EQ(mPhase.GetLastBatchCount(), 2u);
  const gfx::CObjLightCache* cache = mCrate->FindLightCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetCount(), 40u);
  EXPECT_EQ(cache->GetDominant(), nearest);
  EXPECT_EQ(Param<u32>(*mCrate, "_LightTypeMask"), 2u);
  ExpectNear(Param<GVec3<float>>(*mCrate, "_LightDP"), GVec3<float>(0, 0, 2), "the point light's position");
  const GColor<float> colour = Param<GColor<float>>(*mCrate, "_LightColor");
  EXPECT_FLOAT_EQ(colour.r, 2.0f);
  EXPECT_FLOAT_EQ(colour.g, 1.0f);

  // A light marked 0x800 goes straight into the harmonics; one out of reach is not handed over.
  gfx::CScnLightPoint* marked = Lamp(GVec3<float>(1, 0, 0), 5.0f);
  marked->SetFlags(marked->GetFlags() | 0x800u);
  gfx::CScnLightPoint* far = Lamp(GVec3<float>(100, 0, 0), 5.0f);
  Run({marked, far});
  EXPECT_EQ(mPhase.GetLastBatchCount(), 1u);
  EXPECT_EQ(mCrate->FindLightCache()->GetCount(), 0u);
  EXPECT_EQ(mCrate->FindLightCache()->GetDominant(), nullptr);
  EXPECT_GT(Param<GVec4<float>>(*mCrate, "_WorldSH1R").w, 0.0f);
  EXPECT_EQ(Param<u32>(*mCrate, "_LightTypeMask"), 0u);
}

TEST_F(GfxLightingPhase, APointLightWithoutARangeReachesNothingEvenInsideTheObject) {
  gfx::CScnLightPoint* none = Lamp(GVec3<float>(0, 0, 0), 0.0f);
  Run({none});
  EXPECT_EQ(mCrate->FindLightCache()->GetCount(), 0u);
  EXPECT_EQ(Param<u32>(*mCrate, "_LightTypeMask"), 0u);
}

TEST_F(GfxLightingPhase, ALightThatCoversANodeSparesOnlyItsOwnTestsNotThoseOfTheOtherLights) {
  // The sun holds every node; a shadow-casting lamp far off reaches a post beside it and meets the
  // node that holds both, but not the crate.
  gfx::CScnLight* sun = Light(gfx::CScnLight::kDirectional, GVec3<float>(0, 0, 0));
  gfx::CScnLightPoint* lamp = Lamp(GVec3<float>(12, 0, 0), 2.0f);
  lamp->SetFlags(lamp->GetFlags() | gfx::kFlagShadowCast);
  mCrate->SetFlags(mCrate->GetFlags() | gfx::kFlagShadowCast | gfx::kFlagShadowRecv);
  dtl::CRefPtr<gfx::CScnObj> post(gfx::CWorld::CreateObject(HS("post"), HS("post"), mCrate->GetGroup()));
  post->SetFlags(gfx::kFlagVisible | gfx::kFlagEnabled | gfx::kFlagShadowCast);
  post->SetLocalPosition(GVec3<float>(12, 0, 0));
  ASSERT_NE(post->GetSpatialNode(), nullptr);
  gfx::TKDop around;
  around.SetEmpty();
  gfx::ExtendKDop(around, GVec3<float>(12, 0, 0), 0.5f);
  post->GetSpatialNode()->SetBounds(around);
  post->GetSpatialNode()->MarkDirty();
  Run({sun, lamp});
  const gfx::CObjLightCache* cache = mCrate->FindLightCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetCount(), 1u) << "only the sun reaches the crate";
  EXPECT_EQ(cache->GetDominant(), sun);
  const gfx::CLightObjCache* lists = lamp->FindObjCache();
  ASSERT_NE(lists, nullptr);
  ASSERT_EQ(lists->mCasters.size(), 1u);
  EXPECT_EQ(lists->mCasters[0], post.get());
  EXPECT_EQ(lists->mReceivers.size(), 0u);
  gfx::CScnFrame::Detach(post.get());
}

TEST_F(GfxLightingPhase, ShadowListsTakeTheCastersAndReceiversOfShownObjectsInShownGroups) {
  gfx::CScnLight* sun = Light(gfx::CScnLight::kDirectional, GVec3<float>(0, 0, 0));
  sun->SetFlags(sun->GetFlags() | gfx::kFlagShadowCast);
  gfx::CScnLight* plain = Light(gfx::CScnLight::kDirectional, GVec3<float>(0, 0, 0));
  mCrate->SetFlags(mCrate->GetFlags() | gfx::kFlagShadowCast | gfx::kFlagShadowRecv);
  // A caster that reads no lighting at all, in the same group.
  dtl::CRefPtr<gfx::CScnObj> post(gfx::CWorld::CreateObject(HS("post"), HS("post"), mCrate->GetGroup()));
  post->SetFlags(gfx::kFlagVisible | gfx::kFlagEnabled | gfx::kFlagShadowCast);
  post->SetLocalPosition(GVec3<float>(2, 0, 0));
  ASSERT_NE(post->GetSpatialNode(), nullptr);
  Run({sun, plain});
  const gfx::CLightObjCache* lists = sun->FindObjCache();
  ASSERT_NE(lists, nullptr);
  std::vector<gfx::CScnObj*> casters(lists->mCasters.begin(), lists->mCasters.end());
  std::sort(casters.begin(), casters.end());
  std::vector<gfx::CScnObj*> both{mCrate, post.get()};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(casters, both);
  ASSERT_EQ(lists->mReceivers.size(), 1u);
  EXPECT_EQ(lists->mReceivers[0], mCrate);
  EXPECT_EQ(plain->FindObjCache(), nullptr) << "a light that casts no shadow keeps no lists";
  EXPECT_EQ(mCrate->FindLightCache()->GetDominant(), plain) << "the later directional light leads";

  // A group that is not enabled puts its objects in no list.
  gfx::CScnGrp* group = mCrate->GetGroup();
  group->SetFlags(group->GetFlags() & ~u32(gfx::kFlagEnabled));
  Run({sun, plain});
  EXPECT_EQ(lists->mCasters.size(), 0u);
  EXPECT_EQ(lists->mReceivers.size(), 0u);
  group->SetFlags(group->GetFlags() | gfx::kFlagEnabled);
  gfx::CScnFrame::Detach(post.get());
}

}  // namespace
}  // namespace qoz::test
