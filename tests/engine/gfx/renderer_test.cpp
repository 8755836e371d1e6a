// The renderers: the render queue's buckets (with layer 15 split off into the "ForceZ" pass), the
// default renderer's frame as the recording back end sees it, its skipped phases, the "Deferred"
// renderer and the look-up of a preset's renderer.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/AssertCapture.h"
#include "support/DrawRecorder.h"
#include "DrawAssets.h"
#include "GfxFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/Stats.h"
#include "gal/gles20/gles20.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/RenderPresetConfig.h"
#include "qot/modules/Services.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"

namespace qoz::test {
namespace {

using ObjRef = dtl::CRefPtr<gfx::CScnObj>;

// A flat green shader of the gles20 profile whose program runs in every pass named.
std::string ShaderText(const std::vector<std::string>& passes) {
  std::string text =
      "{ .Profiles { .gles20 {"
      " .PixelModes { .Opaque { .DepthFunc Always .CullFace None } }"
      " .Variations [ [ Flat Opaque ] ]"
      " .Passes {";
  for (const std::string& p : passes) text += " ." + p + " [ ( Return 0 ) ]";
  text +=
      " }"
      " .Programs { .Flat { .Variations { .plain {"
      " .VS \"uniform mat4 g_mObj2World; uniform mat4 g_mWorld2View; attribute vec3 g_vPosData;"
      " void main() { gl_Position = g_mWorld2View * (g_mObj2World * vec4(g_vPosData, 1.0)); }\""
      " .FS \"precision mediump float; void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\""
      " .Streams [ \"g_vPosData\" ] } } } } } } }";
  return text;
}

// Records the main-pass flag beside each draw, then hands the draw on.
struct TFlagTap {
  static inline gal::TDrawObserver sNext = nullptr;
  static inline std::vector<u8> sFlags;
  static inline const gfx::CDefaultRenderer* sRenderer = nullptr;
  static inline std::vector<u8> sShadowsReported;
  static void Note(const gal::CRenderTarget& t, s32 pass, gal::CRenderPrimitive* const* first,
                   gal::CRenderPrimitive* const* last, u32 key, const char* tag) {
    sFlags.push_back(gal::Stats().mMainPass);
    if (sRenderer) sShadowsReported.push_back(sRenderer->GetPlanarShadowRuns() != 0);
    if (sNext) sNext(t, pass, first, last, key, tag);
  }
  TFlagTap() {
    sFlags.clear();
    sShadowsReported.clear();
    sNext = gal::gDrawObserver;
    gal::gDrawObserver = &Note;
  }
  ~TFlagTap() {
    gal::gDrawObserver = sNext;
    sRenderer = nullptr;
  }
};

class GfxRenderer : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    gal::CRenderAPI* api = qot::GetRenderAPI();
    ASSERT_TRUE(api && api->GetMainTarget());
    mTarget = api->GetMainTarget();
    mManager = api->GetRenderManager();
    mOpaque = mManager->FindPass(HS("DiffuseOpaque"));
    mTest = mManager->FindPass(HS("DiffuseTest"));
    mBlend = mManager->FindPass(HS("DiffuseBlend"));
    mForceZ = mManager->FindPass(HS("ForceZ"));
    ASSERT_GE(mOpaque, 0);
    ASSERT_GE(mForceZ, 0);
    ASSERT_TRUE(mTarget->BeginFrame(0));
    mSettings = gfx::CAPI::GetPreset(HS("Default")).Get()->mParams;
    // The phases that would report themselves are switched off unless a test asks for them.
    mSettings.mReflectionEnabled = 0;
  }
  void TearDown() override {
    if (mTarget && mTarget->GetCurrentPass() >= 0) mTarget->EndPass();
    if (mTarget) mTarget->EndFrame(nullptr);
    mObjects.clear();
    mList.clear();
    mQuad.reset();
    // Last: what the objects drew with may still hold a lock on them.
    mDocs.clear();
    GfxTest::TearDown();
  }

  gal::CGeometry::TRef Quad() {
    if (mQuad) return mQuad;
    // The left half of clip space.
    const float corners[4][3] = {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0}};
    mQuad = MakeQuad("quad", corners);
    return mQuad;
  }

  // An object named `name` whose one visual (tagged with the name) draws in the given passes.
  gfx::CScnObj* Object(const char* name, const std::vector<std::string>& passes, u32 layer = 0,
                       const GVec3<float>& at = GVec3<float>(0, 0, 0)) {
    mDocs.emplace_back(new res::CRes());
    const std::string text = ShaderText(passes);
    qot::CMemInputStream in(text.c_str(), u32(text.size()));
    EXPECT_TRUE(res::ParseTextToRes(&in, *mDocs.back()));
    gal::CShader::TRef shader = gal::CShader::Create(
        name, gal::TResourceLoader(&gal::CShader::DescriptionLoader), dtl::any(resLock(mDocs.back().get())), true);
    EXPECT_TRUE(shader);
    gfx::CVisual::TRef visual = gfx::CManager::Get()->CreateVisual(resRef(), HS());
    EXPECT_TRUE(visual);
    if (!shader || !visual) return nullptr;
    visual->Init(gfx::CVisual::kFlagEnabled | gfx::CVisual::kFlagBindsObjectMatrix);
    visual->SetGeometryResource(Quad());
    gfx::CMaterial::TRef material = gfx::CManager::Get()->CreateMaterial(shader, resRef());
    EXPECT_TRUE(material);
    if (!material) return nullptr;
    visual->AddMaterial(HS("m"), material);
    ObjRef obj(gfx::CWorld::CreateObject(HS(name), HS(name), nullptr));
    obj->AddVisual(HS(name), visual, 0xFFFFFFFFu);
    obj->SetLayer(layer);
    obj->SetLocalPosition(at);
    mObjects.push_back(obj);
    mList.push_back(obj.get());
    return obj.get();
  }

  gfx::TRenderParams Params(gfx::CScnCam* camera = nullptr) const {
    gfx::TRenderParams params;
    params.mObjects = gal::TTypedRange<gfx::CScnObj*>(mList.data(), u32(mList.size()));
    params.mCamera = camera;
    params.mSettings = mSettings;
    return params;
  }

  void Prepare() {
    gfx::CScnObj::PrepareForRender(mList.data(), mList.data() + mList.size(), *mTarget);
  }

  static std::vector<std::string> Names(const gfx::TRenderBucket& bucket) {
    std::vector<std::string> names;
    for (gfx::CScnObj* o : bucket.mObjects) names.push_back(o->GetName().c_str());
    return names;
  }

  // (pass, tag) of every draw the recorder saw.
  static std::vector<std::pair<s32, std::string>> Order(const DrawRecorder& rec) {
    std::vector<std::pair<s32, std::string>> order;
    for (const DrawRecorder::TDraw& d : rec.Draws()) order.emplace_back(d.pass, d.tag);
    return order;
  }

  gal::CRenderTarget* mTarget = nullptr;
  gal::CRenderManager* mManager = nullptr;
  s32 mOpaque = -1, mTest = -1, mBlend = -1, mForceZ = -1;
  gfx::TRenderPresetParams mSettings;
  std::vector<ObjRef> mObjects;
  std::vector<gfx::CScnObj*> mList;
  gal::CGeometry::TRef mQuad;
  std::vector<std::unique_ptr<res::CRes>> mDocs;
};

// The scene most tests draw: plain opaque geometry, an alpha-tested object, a layer-15 object
// drawn into the "ForceZ" pass and with the opaque and alpha-tested passes, blended geometry, an
// object of none of the diffuse passes and a hidden one.
class GfxRendererScene : public GfxRenderer {
 protected:
  void SetUp() override {
    GfxRenderer::SetUp();
    ASSERT_TRUE(Object("plain", {"DiffuseOpaque"}, 2));
    ASSERT_TRUE(Object("tested", {"DiffuseTest"}, 0));
    ASSERT_TRUE(Object("front", {"ForceZ", "DiffuseOpaque", "DiffuseTest"}, 15));
    ASSERT_TRUE(Object("glass", {"DiffuseBlend"}, 15, GVec3<float>(0, 0, -2)));
    mElsewhere = Object("elsewhere", {"ZFill"}, 0);
    ASSERT_TRUE(mElsewhere);
    gfx::CScnObj* hidden = Object("hidden", {"DiffuseOpaque", "DiffuseBlend"}, 0);
    ASSERT_TRUE(hidden);
    hidden->SetFlagBits(gfx::kFlagVisible, false, false);
  }
  gfx::CScnObj* mElsewhere = nullptr;
};

TEST_F(GfxRendererScene, FillSplitsLayer15IntoTheForceZBucketsOnlyWhenSortingByLayerWithAForceZPass) {
  Prepare();
  const gfx::TRenderParams params = Params();
  using V = std::vector<std::string>;
  struct TBucket {
    s32 pass;
    u32 mode, mask;
    V names;
  };
  struct TCase {
    const char* what;
    s32 forceZ;
    u32 mode;
    std::vector<TBucket> buckets;
  } cases[] = {
      {"by layer, ForceZ known", mForceZ, 3,
       {{mOpaque, 3, 0xFFFF7FFFu, V{"plain"}},
        {mTest, 3, 0xFFFF7FFFu, V{"tested"}},
        {mForceZ, 0, 0x8000u, V{"front"}},
        {mOpaque, 0, 0x8000u, V{"front"}},
        {mTest, 0, 0x8000u, V{"front"}},
        {mBlend, 1, 0xFFFFFFFFu, V{"glass"}}}},
      // Fill itself never looks the pass up: without it layer 15 goes with the others.
      {"by layer, no ForceZ", -1, 3,
       {{mOpaque, 3, 0xFFFFFFFFu, V{"plain", "front"}},
        {mTest, 3, 0xFFFFFFFFu, V{"tested", "front"}},
        {mBlend, 1, 0xFFFFFFFFu, V{"glass"}},
        {-1, 0, 0xFFFFFFFFu, V{}},
        {-1, 0, 0xFFFFFFFFu, V{}},
        {-1, 0, 0xFFFFFFFFu, V{}}}},
      {"far to near, ForceZ known", mForceZ, 1,
       {{mOpaque, 1, 0xFFFFFFFFu, V{"plain", "front"}},
        {mTest, 1, 0xFFFFFFFFu, V{"tested", "front"}},
        {mBlend, 1, 0xFFFFFFFFu, V{"glass"}},
        {-1, 0, 0xFFFFFFFFu, V{}},
        {-1, 0, 0xFFFFFFFFu, V{}},
        {-1, 0, 0xFFFFFFFFu, V{}}}},
  };
  gfx::TRenderQueue queue;
  for (const TCase& c : cases) {
    queue.mForceZPass = c.forceZ;
    queue.Fill(params, mOpaque, mTest, mBlend, 1, c.mode);
    for (u32 b = 0; b < gfx::TRenderQueue::kBucketCount; ++b) {
      const gfx::TRenderBucket& bucket = queue.mBuckets[b];
      EXPECT_EQ(bucket.mPass, c.buckets[b].pass) << c.what << ", bucket " << b;
      EXPECT_EQ(bucket.mSortMode, c.buckets[b].mode) << c.what << ", bucket " << b;
      EXPECT_EQ(bucket.mLayerMask, c.buckets[b].mask) << c.what << ", bucket " << b;
      EXPECT_EQ(Names(bucket), c.buckets[b].names) << c.what << ", bucket " << b;
    }
  }

  // Refilling empties the buckets but keeps their storage.
  const gfx::CScnObj* const* storage = queue.mBuckets[0].mObjects.begin();
  queue.Fill(params, mOpaque, -1, -1, 1, 3);
  EXPECT_EQ(queue.mBuckets[0].mObjects.begin(), storage);
  EXPECT_TRUE(queue.mBuckets[1].mObjects.empty());
  EXPECT_EQ(Names(queue.mBuckets[2]), std::vector<std::string>{"front"});
  EXPECT_TRUE(queue.mBuckets[4].mObjects.empty());
  EXPECT_TRUE(queue.mBuckets[5].mObjects.empty());
}

TEST_F(GfxRendererScene, RangesStepByTheirStrideWhichDefaultsToAPointer) {
  gfx::TRenderParams params = Params();
  EXPECT_EQ(params.mObjects.mStride, sizeof(void*));
  EXPECT_EQ(params.mLights.mStride, sizeof(void*));
  EXPECT_EQ(params.mObjects.Count(), mList.size());

  // Objects held in larger records: every other pointer is skipped by a stride of two.
  struct TEntry {
    gfx::CScnObj* object;
    gfx::CScnObj* other;
  };
  std::vector<TEntry> entries;
  for (gfx::CScnObj* o : mList) entries.push_back(TEntry{o, mElsewhere});
  params.mObjects.mBegin = &entries[0].object;
  params.mObjects.mEnd = reinterpret_cast<gfx::CScnObj* const*>(entries.data() + entries.size());
  params.mObjects.mStride = sizeof(TEntry);
  gfx::PrepareObjects(params, *mTarget);
  for (gfx::CScnObj* o : mList) EXPECT_EQ(o->GetLastPrepared(), s32(mTarget->GetFrameNumber()));
  gfx::TRenderQueue queue;
  queue.mForceZPass = mForceZ;
  queue.Fill(params, mOpaque, mTest, mBlend, 1, 3);
  EXPECT_EQ(Names(queue.mBuckets[0]), std::vector<std::string>{"plain"});
  EXPECT_EQ(Names(queue.mBuckets[5]), std::vector<std::string>{"glass"});

  // A 32-bit caller's stride of 4, or an end before the begin, is refused and draws nothing.
  struct TBad {
    u32 stride;
    bool reversed;
  } bad[] = {{4, false}, {0, false}, {sizeof(TEntry), true}};
  for (const TBad& b : bad) {
    AssertCapture reports;
    gfx::TRenderParams wrong = params;
    wrong.mObjects.mStride = b.stride;
    if (b.reversed) std::swap(wrong.mObjects.mBegin, wrong.mObjects.mEnd);
    mTarget->EndFrame(nullptr);
    ASSERT_TRUE(mTarget->BeginFrame(0));
    gfx::PrepareObjects(wrong, *mTarget);
    queue.Fill(wrong, mOpaque, mTest, mBlend, 1, 3);
    for (const gfx::TRenderBucket& bucket : queue.mBuckets) EXPECT_TRUE(bucket.mObjects.empty()) << b.stride;
    EXPECT_NE(mList[0]->GetLastPrepared(), s32(mTarget->GetFrameNumber())) << b.stride;
    EXPECT_EQ(reports.Reports().size(), 2u) << b.stride;
  }
}

TEST_F(GfxRendererScene, TheDefaultFrameDrawsTheBucketsInOrderWithTheirKeysUnderTheMainPassFlag) {
  gfx::CDefaultRenderer* renderer = static_cast<gfx::CDefaultRenderer*>(gfx::CAPI::GetRenderer(HS("Default")).get());
  ASSERT_NE(renderer, nullptr);
  DrawRecorder rec;
  TFlagTap tap;
  ASSERT_TRUE(renderer->Render(Params()));
  using P = std::pair<s32, std::string>;
  EXPECT_EQ(Order(rec), (std::vector<P>{{mOpaque, "plain"},
                                        {mTest, "tested"},
                                        {mForceZ, "front"},
                                        {mOpaque, "front"},
                                        {mTest, "front"},
                                        {mBlend, "glass"}}));
  // By layer for the first two buckets, unsorted for the layer-15 ones, far to near (the blend
  // sorter's default) for the blended geometry: 2 units off, radius 0.5 at most.
  const std::vector<u32> keys = rec.Keys();
  ASSERT_EQ(keys.size(), 6u);
  EXPECT_EQ(keys[0], 0xF2FFFFFFu);
  EXPECT_EQ(keys[1], 0xF0FFFFFFu);
  EXPECT_EQ((std::vector<u32>{keys[2], keys[3], keys[4]}), (std::vector<u32>{0, 0, 0}));
  EXPECT_EQ(keys[5] & 0xFF000000u, 0xFF000000u);
  EXPECT_NE(keys[5], 0xFFFFFFFFu);
  EXPECT_EQ(tap.sFlags, std::vector<u8>(6, 1));
  EXPECT_EQ(gal::Stats().mMainPass, 0);
  // Prepared though drawn in no bucket.
  EXPECT_EQ(mElsewhere->GetLastPrepared(), s32(mTarget->GetFrameNumber()));

  // The blend sorter of the preset orders the blended geometry.
  rec.Clear();
  mSettings.mBlendSorter = 3;
  ASSERT_TRUE(renderer->Render(Params()));
  ASSERT_EQ(rec.Draws().size(), 6u);
  EXPECT_EQ(rec.Draws()[5].key, 0xFFFFFFFFu);
}

TEST_F(GfxRendererScene, TheCameraGivesTheViewProjectionAndEyeAndNoCameraTheIdentityAndTheOrigin) {
  dtl::CRefPtr<gfx::CDefaultRenderer> renderer(cfg::CreateObject<gfx::CDefaultRenderer>(0, cfg::TMemoryMonitorInfo(),
                                                                                          gfx::CAPI::Get()));
  dtl::CRefPtr<gfx::CScnCam> camera(gfx::CWorld::CreateCamera(HS("cam"), nullptr));
  ASSERT_TRUE(camera);
  ASSERT_TRUE(camera->SetProjection(1.0f, 1.0f, 0.5f, 50.0f, gfx::CScnCam::kVertical));
  ASSERT_TRUE(camera->SetLookAt(GVec3<float>(1, 2, 3), GVec3<float>(0, 0, 0), GVec3<float>(0, 1, 0)));
  gal::CParams* context = mTarget->GetContextParams();
  ASSERT_NE(context, nullptr);

  ASSERT_TRUE(renderer->Render(Params(camera.get())));
  const s32 slot = context->Find<GVec3<float>>(HS("_Eye"));
  ASSERT_GE(slot, 0);
  ExpectNear(context->GetValue<GVec3<float>>(u32(slot)), GVec3<float>(1, 2, 3), "eye");
  const GMat3x4<float> view = camera->GetViewMatrix();
  for (u32 i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(mTarget->GetView().m[i], view.m[i]) << i;

  ASSERT_TRUE(renderer->Render(Params()));
  EXPECT_EQ(context->Find<GVec3<float>>(HS("_Eye")), slot) << "defined once";
  ExpectNear(context->GetValue<GVec3<float>>(u32(slot)), GVec3<float>(0, 0, 0), "eye");
  const GMat3x4<float> identity = GMat3x4<float>::Identity();
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(mTarget->GetView().m[i], identity.m[i]) << i;
}

TEST_F(GfxRendererScene, EveryPhaseRunsWithoutReportingAndTheFrameIsDrawn) {
  dtl::CRefPtr<gfx::CDefaultRenderer> renderer(cfg::CreateObject<gfx::CDefaultRenderer>(0, cfg::TMemoryMonitorInfo(),
                                                                                          gfx::CAPI::Get()));
  mSettings.mShadowTechnique = 1;
  mSettings.mReflectionEnabled = 1;
  mSettings.mLightingMode = 1;
  DrawRecorder rec;
  const u32 before = gfx::GetNotAvailableCount();
  ASSERT_TRUE(renderer->Render(Params()));
  EXPECT_EQ(gfx::GetNotAvailableCount(), before);
  // Every phase runs: none reports itself.
  EXPECT_FALSE(renderer->HasReportedSkip(gfx::CDefaultRenderer::kReflections));
  EXPECT_FALSE(renderer->HasReportedSkip(gfx::CDefaultRenderer::kShadowMaps));
  EXPECT_FALSE(renderer->HasReportedSkip(gfx::CDefaultRenderer::kWorldLighting));
  EXPECT_FALSE(renderer->HasReportedSkip(gfx::CDefaultRenderer::kLightPrePass));
  EXPECT_FALSE(renderer->HasReportedSkip(gfx::CDefaultRenderer::kPlanarShadows));
  EXPECT_EQ(rec.Draws().size(), 6u);

  rec.Clear();
  ASSERT_TRUE(renderer->Render(Params()));
  EXPECT_EQ(gfx::GetNotAvailableCount(), before);
  EXPECT_EQ(rec.Draws().size(), 6u);
}

TEST_F(GfxRendererScene, WithPlanarShadowsTheOpaqueGeometryComesBeforeThemAndTheRestAfter) {
  dtl::CRefPtr<gfx::CDefaultRenderer> renderer(cfg::CreateObject<gfx::CDefaultRenderer>(0, cfg::TMemoryMonitorInfo(),
                                                                                          gfx::CAPI::Get()));
  mSettings.mShadowTechnique = 2;
  DrawRecorder rec;
  TFlagTap tap;
  tap.sRenderer = renderer.get();
  ASSERT_TRUE(renderer->Render(Params()));
  using P = std::pair<s32, std::string>;
  // Each half fills the queue again, so the layer-15 objects meet the ForceZ bucket in both.
  EXPECT_EQ(Order(rec), (std::vector<P>{{mOpaque, "plain"},
                                        {mForceZ, "front"},
                                        {mOpaque, "front"},
                                        {mTest, "tested"},
                                        {mForceZ, "front"},
                                        {mTest, "front"},
                                        {mBlend, "glass"}}));
  EXPECT_EQ(tap.sShadowsReported, (std::vector<u8>{0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(tap.sFlags, std::vector<u8>(7, 1));
  EXPECT_EQ(gal::Stats().mMainPass, 0);
}

TEST_F(GfxRenderer, TheDeferredRendererDrawsOnlyGeometryPassesAndRestartsThePrimitiveTotals) {
  dtl::CRefPtr<gfx::CRenderer> found = gfx::CAPI::GetRenderer(HS("Deferred"));
  gfx::CDeferredRenderer* deferred = dynamic_cast<gfx::CDeferredRenderer*>(found.get());
  ASSERT_NE(deferred, nullptr);
  EXPECT_EQ(deferred->GetGeometryOpaquePass(), mManager->FindPass(HS("GeometryOpaque")));
  EXPECT_EQ(deferred->GetGeometryTestPass(), mManager->FindPass(HS("GeometryTest")));
  ASSERT_GE(deferred->GetGeometryOpaquePass(), 0);
  ASSERT_TRUE(Object("solid", {"GeometryOpaque", "DiffuseOpaque"}, 1));
  ASSERT_TRUE(Object("cutout", {"GeometryTest", "DiffuseBlend"}, 0));
  ASSERT_TRUE(Object("lit", {"DiffuseOpaque", "DiffuseBlend"}, 0));

  gal::TStats& stats = gal::Stats();
  stats.mKeyedPrimitives = stats.mUnkeyedPrimitives = stats.mUnsortedPrimitives = stats.mSortedPrimitives = 100;
  mSettings.mShadowTechnique = 2;
  mSettings.mReflectionEnabled = 1;
  DrawRecorder rec;
  const u32 reports = gfx::GetNotAvailableCount();
  ASSERT_TRUE(deferred->Render(Params()));
  using P = std::pair<s32, std::string>;
  EXPECT_EQ(Order(rec), (std::vector<P>{{deferred->GetGeometryOpaquePass(), "solid"},
                                        {deferred->GetGeometryTestPass(), "cutout"}}));
  EXPECT_EQ(rec.Keys(), (std::vector<u32>{0xF1FFFFFFu, 0xF0FFFFFFu}));
  EXPECT_EQ(stats.mKeyedPrimitives, 2u);
  EXPECT_EQ(stats.mUnkeyedPrimitives, 0u);
  EXPECT_EQ(stats.mSortedPrimitives, 2u);
  EXPECT_EQ(stats.mUnsortedPrimitives, 0u);
  EXPECT_EQ(gfx::GetNotAvailableCount(), reports) << "no phase runs";
}

TEST_F(GfxRenderer, TheDefaultFrameDrawsOnTheDevice) {
  gfx::CScnObj* obj = Object("quad", {"DiffuseOpaque"});
  ASSERT_NE(obj, nullptr);
  // Moved one unit right, the quad covers the right half.
  obj->SetLocalPosition(GVec3<float>(1, 0, 0));
  mTarget->Clear(GColor<float>(0, 0, 0, 1), 1.0f, 0, 7);
  ASSERT_TRUE(gfx::GetCurrentRenderer()->Render(Params()));
  s32 w = 0, h = 0;
  gal::gles20::GetBackBufferSize(w, h);
  u8 left[4] = {}, right[4] = {};
  ASSERT_EQ(gal::gles20::ReadPixels(w / 4, h / 2, 1, 1, left), 1);
  ASSERT_EQ(gal::gles20::ReadPixels(3 * w / 4, h / 2, 1, 1, right), 1);
  EXPECT_EQ(left[1], 0);
  EXPECT_EQ((std::vector<u8>{right[0], right[1], right[2]}), (std::vector<u8>{0, 255, 0}));
}

TEST_F(GfxRenderer, APresetFindsTheRendererItNamesAndAMissingOneFindsNone) {
  const dtl::CRefPtr<gfx::CRenderer> def = gfx::CAPI::GetRenderer(HS("Default"));
  ASSERT_TRUE(def);
  struct TCase {
    const char* preset;
    const char* renderer;  // null: none found
  } cases[] = {{"Default", "Default"}, {"Debug", "Default"}, {"Bake", "Default"},
               {"Deferred", "Deferred"}, {"Scaled", "Scaled"}, {"NoSuchPreset", nullptr}};
  for (const TCase& c : cases) {
    const dtl::CRefPtr<gfx::CRenderer> found = gfx::FindPresetRenderer(HS(c.preset));
    if (!c.renderer) EXPECT_FALSE(found) << c.preset;
    else EXPECT_EQ(found.get(), gfx::CAPI::GetRenderer(HS(c.renderer)).get()) << c.preset;
  }

  // A preset naming a renderer nobody registered.
  gfx::CAPI::AddPreset(HS("Orphan"), gfx::CRenderPreset(HS("NoSuchRenderer"), mSettings));
  EXPECT_FALSE(gfx::FindPresetRenderer(HS("Orphan")));

  const HS before = gfx::CAPI::GetCurrentPresetName();
  EXPECT_EQ(gfx::GetCurrentRenderer().get(), def.get());
  gfx::CAPI::SetCurrentPresetName(HS("Deferred"));
  EXPECT_EQ(gfx::GetCurrentRenderer().get(), gfx::CAPI::GetRenderer(HS("Deferred")).get());
  gfx::CAPI::SetCurrentPresetName(HS("Orphan"));
  EXPECT_FALSE(gfx::GetCurrentRenderer());
  gfx::CAPI::SetCurrentPresetName(before);

  // The scaled renderer at scale 1 is its inner renderer: the same draws, no texture taken.
  DrawRecorder rec;
  ASSERT_TRUE(def->Render(Params()));
  const size_t direct = rec.Draws().size();
  rec.Clear();
  const u32 targets = u32(mManager->GetTargetsInUse().size() + mManager->GetFreeTargets().size());
  EXPECT_TRUE(gfx::CAPI::GetRenderer(HS("Scaled"))->Render(Params()));
  EXPECT_EQ(rec.Draws().size(), direct);
  EXPECT_EQ(mManager->GetTargetsInUse().size() + mManager->GetFreeTargets().size(), targets);
}

TEST_F(GfxRenderer, ARendererHeldPastTheGraphicsApiFindsItGoneAndDrawsNothing) {
  const dtl::CRefPtr<gfx::CRenderer> held = gfx::CAPI::GetRenderer(HS("Default"));
  const dtl::CRefPtr<gfx::CRenderer> deferred = gfx::CAPI::GetRenderer(HS("Deferred"));
  ASSERT_TRUE(held && deferred);
  mScene.Get()->Clear();
  mScene = gfxScene();
  gfx::CAPI::Destroy();
  DrawRecorder rec;
  EXPECT_FALSE(held->Render(Params()));
  EXPECT_FALSE(deferred->Render(Params()));
  EXPECT_EQ(held->GetRefCount(), 1);

  // A new graphics API is not the one the old renderers were made by.
  EXPECT_EQ(gfx::GetModule()->Init(), 0);
  ASSERT_TRUE(gfx::CAPI::IsAvailable());
  EXPECT_FALSE(held->Render(Params()));
  EXPECT_TRUE(rec.Draws().empty());
  EXPECT_TRUE(gfx::GetCurrentRenderer()->Render(Params()));
  gfx::CManager::Get()->AddVisualFactory(gfx::CManager::TVisualFactory{HS("visTest"), &TestVisual::Make, &TestVisual::Free});
  mScene = gfx::CAPI::GetWorld().CreateScene(HS("test"));
}

TEST_F(GfxRenderer, TheConfigAndThePresetHandleSwitchTheOneShadowTechniqueTheFrameReads) {
  mDocs.emplace_back(new res::CRes());
  const char* text = "{ .Shadows { .Type Plannar } }";
  qot::CMemInputStream in(text, u32(std::strlen(text)));
  ASSERT_TRUE(res::ParseTextToRes(&in, *mDocs.back()));
  gfx::TRenderPresetParams settings = mSettings;
  ASSERT_TRUE(gfx::LoadRenderPresetConfig(resLock(mDocs.back().get()), settings));
  EXPECT_EQ(settings.mShadowTechnique, 2u);
  EXPECT_EQ(settings.mReflectionUpdateInterval, 0u);

  gfx::CAPI::AddPreset(HS("Shadowed"), gfx::CRenderPreset(HS("Default"), settings));
  gfx::TPresetHandle handle(HS("Shadowed"));
  EXPECT_EQ(handle.GetShadowMode(), 2u);
  EXPECT_TRUE(handle.SetShadowMode(0));
  EXPECT_EQ(handle.Get()->mParams.mShadowTechnique, 0u);
}

}  // namespace
}  // namespace qoz::test
