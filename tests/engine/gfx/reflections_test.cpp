// Planar reflections in the default frame: a crate over a mirror floor drawn headless, read back and
// compared with a golden image; the collector's grouping of mirrors by plane; the target's size and
// the update interval.
//
// How the golden image was made: the test ran once without it and wrote mirror_actual.png
// (build/test/tests); the probes below (the crate's mirror image found from the plane, not read from
// the image) were checked and the image copied to tests/data/gfx/mirror_golden.png.
#include <cmath>
#include <string>
#include <vector>

#include "GfxFixture.h"
#include "SceneFrame.h"
#include "gal/CRenderManager.h"
#include "gfx/api/CReflectorsPhase.h"
#include "gfx/api/CRenderer.h"

namespace qoz::test {
namespace {

constexpr s32 kWidth = 96, kHeight = 72;
using TRGB = OffscreenScreen::TRGB;
using TReflector = gfx::CReflectorsPhase::CCollector::CReflector;

class GfxReflections : public GfxDefaultPresetTest {
 protected:
  TRGB Pixel(const std::vector<u8>& rgba, const GVec3<float>& p) {
    const GMat4x4<float> vp = Scene().FindCamera(HS("View"))->GetViewProjection();
    const GVec4<float> c = vp * GVec4<float>(p.x, p.y, p.z, 1.0f);
    const int x = int((c.x / c.w * 0.5f + 0.5f) * kWidth), y = int((0.5f - c.y / c.w * 0.5f) * kHeight);
    EXPECT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight);
    const u8* px = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
    return TRGB{px[0], px[1], px[2]};
  }
  // The mirror scene's floor and crate, ready to draw with the main target.
  void LoadMirrorScene(std::vector<gfx::CScnObj*>& objects) {
    ASSERT_EQ(mScene.Load(resFileId("gfx/mirror_scene.scn"), 0, true), 1);
    objects = {FindSceneObject(Scene(), "Floor"), FindSceneObject(Scene(), "Crate")};
    for (gfx::CScnObj* o : objects) ASSERT_NE(o, nullptr);
    gfx::CScnObj::PrepareForRender(objects.data(), objects.data() + objects.size(), *qot::GetRenderAPI()->GetMainTarget());
  }
  gfx::TRenderParams Params(std::vector<gfx::CScnObj*>& objects) {
    gfx::TRenderParams params;
    params.mObjects = gal::TTypedRange<gfx::CScnObj*>(objects.data(), u32(objects.size()));
    params.mCamera = Scene().FindCamera(HS("View")).get();
    params.mSpatialMgr = Scene().GetSpatialMgr();
    params.mSettings = Settings();
    return params;
  }
};

TEST_F(GfxReflections, ACrateShowsInTheMirrorFloorAsTheGoldenImage) {
  Settings().mReflectionEnabled = 1;
  Settings().mReflectionClearColor = GColor<float>(0.5f, 0.5f, 0.5f, 0.0f);
  ASSERT_EQ(mScene.Load(resFileId("gfx/mirror_scene.scn"), 0, true), 1);
  std::vector<u8> frame;
  ASSERT_TRUE(DrawSceneView(mScene, kWidth, kHeight, frame));
  auto* renderer = static_cast<gfx::CDefaultRenderer*>(gfx::CAPI::GetRenderer(HS("Default")).get());
  gfx::CReflectorsPhase* phase = renderer->GetReflectors();
  ASSERT_NE(phase, nullptr);
  EXPECT_EQ(phase->GetReflectorCount(), 0u) << "emptied at the end of the frame";
  EXPECT_FALSE(phase->GetTarget()) << "the target went back";
  gal::CRenderManager* manager = qot::GetRenderAPI()->GetRenderManager();
  EXPECT_TRUE(manager->GetTargetsInUse().empty());
  const s32 slot = manager->GetGlobalParams()->Find<dtl::CRefPtrConst<gal::CTexture>>(HS("_Reflection"));
  ASSERT_GE(slot, 0);
  EXPECT_FALSE(manager->GetGlobalParams()->GetValue<dtl::CRefPtrConst<gal::CTexture>>(u32(slot)));
  gfx::CScnObj* floor = FindSceneObject(Scene(), "Floor");
  ASSERT_NE(floor, nullptr);
  EXPECT_TRUE(floor->GetFlags() & gfx::kFlagVisible) << "the mirror is shown again";

  // The crate's middle mirrored is (0, 0, -1.5): on screen the floor there shows the crate's colour
  // (0.3 of the floor's tint, 0.7 of the reflection); elsewhere the floor mirrors the clear colour.
  // The green box buried there is cut away by the mirror's near plane (the golden image shows none).
  const TRGB mirrored = Pixel(frame, GVec3<float>(0, 0, -1.5f));
  EXPECT_NEAR(mirrored.r, (0.3 * 0.2 + 0.7 * 0.9) * 255, 4);
  EXPECT_NEAR(mirrored.g, (0.3 * 0.2 + 0.7 * 0.5) * 255, 4);
  EXPECT_NEAR(mirrored.b, (0.3 * 0.6 + 0.7 * 0.2) * 255, 4);
  const TRGB empty = Pixel(frame, GVec3<float>(-2.5f, 2.5f, 0));
  EXPECT_NEAR(empty.r, (0.3 * 0.2 + 0.7 * 0.5) * 255, 4);
  EXPECT_NEAR(empty.b, (0.3 * 0.6 + 0.7 * 0.5) * 255, 4);
  ExpectGolden(frame, kWidth, kHeight, std::string(QOZ_TEST_DATA) + "/gfx/mirror_golden.png", "mirror_actual.png");

  // Reflections off: the floor draws its plain tint.
  Settings().mReflectionEnabled = 0;
  ASSERT_TRUE(DrawSceneView(mScene, kWidth, kHeight, frame));
  EXPECT_NEAR(Pixel(frame, GVec3<float>(0, 0, -1.5f)).r, 0.2 * 255, 3);
}

TEST_F(GfxReflections, MirrorsInOnePlaneShareAReflectorFarthestFirstAndOnesSeenFromBehindAreLeftOut) {
  ASSERT_EQ(mScene.Load(resFileId("gfx/mirrors.scn"), 0, true), 1);
  std::vector<gfx::CScnObj*> objects;
  for (const char* name : {"A", "B", "C", "D"}) {
    objects.push_back(FindSceneObject(Scene(), name));
    ASSERT_NE(objects.back(), nullptr) << name;
  }
  gfx::CScnObj::PrepareForRender(objects.data(), objects.data() + objects.size(), *qot::GetRenderAPI()->GetMainTarget());
  auto* renderer = static_cast<gfx::CDefaultRenderer*>(gfx::CAPI::GetRenderer(HS("Default")).get());
  const u32 mask = renderer->GetReflectors()->GetReflectionMask();
  ASSERT_NE(mask, 0u);
  ASSERT_NE(objects[0]->GetCtxParamDeps() & mask, 0u) << "the mirror shader reads \"_Reflection\"";
  dtl::svector<TReflector> reflectors;
  u32 count = 0;
  gfx::TRenderParams params = Params(objects);
  gfx::CReflectorsPhase::CCollector::Collect(mask, params.mCamera, params, reflectors, count);
  ASSERT_EQ(count, 2u);
  // C's plane (z = -3) lies 9 from the eye, A and B's (z = 0) 6: farthest first.
  EXPECT_FLOAT_EQ(reflectors[0].mKey, 9.0f);
  ASSERT_EQ(reflectors[0].mObjects.size(), 1u);
  EXPECT_EQ(reflectors[0].mObjects[0], objects[2]);
  EXPECT_FLOAT_EQ(reflectors[1].mKey, 6.0f);
  ASSERT_EQ(reflectors[1].mObjects.size(), 2u);
  EXPECT_EQ(reflectors[1].mObjects[0], objects[0]);
  EXPECT_EQ(reflectors[1].mObjects[1], objects[1]);
  EXPECT_EQ(reflectors[1].mPlane, GVec4<float>(0, 0, 1, 0));
  // Without a camera nothing is collected.
  gfx::CReflectorsPhase::CCollector::Collect(mask, nullptr, params, reflectors, count);
  EXPECT_EQ(count, 0u);
}

TEST_F(GfxReflections, TheTargetIsScaledAndTheMirroredSceneDrawnOnceEveryIntervalPlusOneFrames) {
  std::vector<gfx::CScnObj*> objects;
  ASSERT_NO_FATAL_FAILURE(LoadMirrorScene(objects));
  gal::CRenderTarget* target = qot::GetRenderAPI()->GetMainTarget();
  gal::CRenderManager* manager = qot::GetRenderAPI()->GetRenderManager();
  ASSERT_TRUE(target->BeginFrame(0));
  ASSERT_TRUE(target->PushState());
  gfx::CReflectorsPhase phase;
  EXPECT_FALSE(phase.Render(Params(objects), nullptr)) << "no target";
  Settings().mReflectionEnabled = 1;
  Settings().mReflectionScale = 0.5f;
  Settings().mReflectionUpdateInterval = 2;
  std::vector<u32> drawn;
  // A 1136 x 640 viewport, set once: a drawn frame hands it back as it was.
  target->SetViewport(gal::TViewport{0, 0, 1136, 640});
  for (u32 frame = 0; frame < 9; ++frame) {
    const u32 before = phase.GetDrawnFrames();
    EXPECT_TRUE(phase.Render(Params(objects), target));
    ASSERT_TRUE(phase.GetTarget());
    EXPECT_EQ(phase.GetTarget()->GetWidth(), 568u);
    EXPECT_EQ(phase.GetTarget()->GetHeight(), 320u);
    if (phase.GetDrawnFrames() != before) drawn.push_back(frame);
    gal::TViewport viewport;
    target->GetViewport(viewport);
    EXPECT_EQ(viewport, (gal::TViewport{0, 0, 1136, 640})) << frame;
    phase.EndFrame();
  }
  EXPECT_EQ(drawn, (std::vector<u32>{2, 5, 8}));
  target->PopState();
  target->EndFrame(nullptr);
  EXPECT_TRUE(manager->GetTargetsInUse().empty());
}

// The target's sides come from the viewport and the preset's scale: a screen wider than 2048 pixels
// still gets its reflection; a scale that is no finite positive number, or sides past what the device
// can make, take no target and report it.
TEST_F(GfxReflections, TheTargetSizeFromTheScaleIsBoundedByTheDeviceOnly) {
  std::vector<gfx::CScnObj*> objects;
  ASSERT_NO_FATAL_FAILURE(LoadMirrorScene(objects));
  gal::CRenderTarget* target = qot::GetRenderAPI()->GetMainTarget();
  gal::CRenderManager* manager = qot::GetRenderAPI()->GetRenderManager();
  const u32 most = manager->GetMaxTargetSide();
  ASSERT_GE(most, 2560u);
  ASSERT_TRUE(target->BeginFrame(0));
  ASSERT_TRUE(target->PushState());
  target->SetViewport(gal::TViewport{0, 0, 2560, 1440});
  gfx::CReflectorsPhase phase;
  Settings().mReflectionEnabled = 1;
  Settings().mReflectionScale = 1.0f;
  EXPECT_TRUE(phase.Render(Params(objects), target));
  ASSERT_TRUE(phase.GetTarget());
  EXPECT_EQ(phase.GetTarget()->GetWidth(), 2560u);
  EXPECT_EQ(phase.GetTarget()->GetHeight(), 1440u);
  phase.EndFrame();
  for (float scale : {0.0f, -1.0f, NAN, INFINITY, float(most) / 1000.0f}) {
    Settings().mReflectionScale = scale;
    EXPECT_FALSE(phase.Render(Params(objects), target)) << scale;
    EXPECT_FALSE(phase.GetTarget()) << scale;
    phase.EndFrame();
  }
  target->PopState();
  target->EndFrame(nullptr);
  EXPECT_TRUE(manager->GetTargetsInUse().empty());
}

}  // namespace
}  // namespace qoz::test
