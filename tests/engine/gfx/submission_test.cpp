// Scene objects prepared and submitted into a render pass: sort keys, order, tags, primitive ranges
// and parameter values as the recording back end saw them, and one real draw read back.
#include <cmath>
#include <cstring>
#include <memory>

#include "support/DrawRecorder.h"
#include "DrawAssets.h"
#include "GfxFixture.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/Stats.h"
#include "gal/gles20/gles20.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CVisualStd.h"
#include "qot/modules/Services.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"

namespace qoz::test {
namespace {

using ObjRef = dtl::CRefPtr<gfx::CScnObj>;

class GfxSubmit : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    gal::CRenderAPI* api = qot::GetRenderAPI();
    ASSERT_TRUE(api && api->GetMainTarget());
    mTarget = api->GetMainTarget();
    mPass = api->GetRenderManager()->RegisterPass(HS("DiffuseOpaque"));
    ASSERT_TRUE(mTarget->BeginFrame(0));
    mTarget->SetView(GMat3x4<float>::Identity());
    mTarget->SetProjection(GMat4x4<float>::Identity());
    ASSERT_TRUE(mTarget->BeginPass(mPass));
  }
  void TearDown() override {
    if (mTarget && mTarget->GetCurrentPass() >= 0) mTarget->EndPass();
    if (mTarget) mTarget->EndFrame(nullptr);
    mObjects.clear();
    // Last: what the objects drew with may still hold a lock on it.
    mDoc.reset();
    GfxTest::TearDown();
  }

  // A material with its own block holding a "Tint" colour.
  static gfx::CMaterial::TRef Material(const GColor<float>& tint) {
    gfx::CMaterial::TRef m = gfx::CMaterial::Create();
    gal::CParams::TRef block(gal::CParams::Create());
    block->Add<GColor<float>>(HS("Tint"), tint, true);
    m->SetParams(block, false);
    return m;
  }
  // A visual of one material over a geometry of that many sub-meshes.
  static dtl::CRefPtr<TestVisual> MeshVisual(u32 subMeshes = 1, const GColor<float>& tint = GColor<float>(1, 1, 1, 1)) {
    dtl::CRefPtr<TestVisual> v = Visual();
    std::vector<const char*> names(subMeshes, "m");
    v->SetGeometry(Geometry(names));
    v->AddMaterial(HS("m"), Material(tint));
    return v;
  }
  // An object at (0, 0, -distance) with one visual per name.
  gfx::CScnObj* Object(float distance, std::vector<const char*> visuals) {
    ObjRef obj(gfx::CWorld::CreateObject(HS("o"), HS("o"), nullptr));
    obj->SetLocalPosition(GVec3<float>(0, 0, -distance));
    for (const char* name : visuals) obj->AddVisual(HS(name), MeshVisual(), 0xFFFFFFFFu);
    mObjects.push_back(obj);
    return obj.get();
  }
  std::vector<gfx::CScnObj*> List() const {
    std::vector<gfx::CScnObj*> list;
    for (const ObjRef& o : mObjects) list.push_back(o.get());
    return list;
  }
  bool Submit(u32 mode) {
    std::vector<gfx::CScnObj*> list = List();
    gfx::CScnObj::PrepareForRender(list.data(), list.data() + list.size(), *mTarget);
    return gfx::CScnObj::SubmitList(list.data(), list.data() + list.size(), *mTarget, mode);
  }

  // An object at the origin drawing a green quad over the left half of clip space with the tint
  // shader; null when something on the way failed.
  gfx::CScnObj* TintedQuad() {
    mDoc.reset(new res::CRes());
    qot::CMemInputStream in(kTintShader, u32(std::strlen(kTintShader)));
    EXPECT_TRUE(res::ParseTextToRes(&in, *mDoc));
    gal::CShader::TRef shader = gal::CShader::Create(
        "tint", gal::TResourceLoader(&gal::CShader::DescriptionLoader), dtl::any(resLock(mDoc.get())), true);
    EXPECT_TRUE(shader);
    // A quad over the left half of clip space.
    const float corners[4][3] = {{-1, -1, 0}, {0, -1, 0}, {0, 1, 0}, {-1, 1, 0}};
    gal::CGeometry::TRef quad = MakeQuad("quad", corners);

    gfx::CVisual::TRef visual = gfx::CManager::Get()->CreateVisual(resRef(), HS());
    if (!visual) return nullptr;
    visual->Init(gfx::CVisual::kFlagEnabled | gfx::CVisual::kFlagBindsObjectMatrix);
    visual->SetGeometryResource(quad);
    gfx::CMaterial::TRef material = gfx::CManager::Get()->CreateMaterial(shader, resRef());
    if (!material) return nullptr;
    EXPECT_TRUE(material->SetValue(u32(material->Find<GColor<float>>(HS("Tint"))), GColor<float>(0, 1, 0, 1)));
    visual->AddMaterial(HS("m"), material);
    ObjRef obj(gfx::CWorld::CreateObject(HS("o"), HS("o"), nullptr));
    mObjects.push_back(obj);
    if (!shader || !visual || !material) return nullptr;
    obj->AddVisual(HS("quad"), visual, 0xFFFFFFFFu);
    return obj.get();
  }

  gal::CRenderTarget* mTarget = nullptr;
  s32 mPass = -1;
  std::vector<ObjRef> mObjects;
  std::unique_ptr<res::CRes> mDoc;
};

TEST(GfxSortKey, KeysFromTheModesDistancesRadiiAndLayers) {
  struct TCase {
    u32 mode;
    float distance, radius;
    u32 layer, key;
  } cases[] = {
      {0, 5.0f, 1.0f, 3, 0x00000000u},
      {1, 1.0f, 0.0f, 0, 0xF0FFEFFFu},             // complement of 4096
      {1, 2.5f, 0.0f, 2, 0xF2FFD7FFu},
      {1, 5000.0f, 0.0f, 0, 0xF0000000u},          // past 24 bits: the farthest key, not a wrapped one
      {1, INFINITY, 0.0f, 1, 0xF1000000u},
      {2, 3.0f, 1.0f, 7, 0x00002000u},             // (3 - 1) * 4096; no layer in mode 2
      {2, 0.5f, 1.0f, 0, 0x00000000u},             // inside its sphere
      {2, 50.0f, 100.0f, 0, 0x00FFFFFFu},          // large objects always last
      {2, 10.0f, -3.402823e38f, 0, 0x00FFFFFFu},   // the empty sphere: d + 3.4e38 saturates
      {2, NAN, 1.0f, 0, 0x00FFFFFFu},
      {3, 1.0f, 1.0f, 5, 0xF5FFFFFFu},
      {4, 1.0f, 1.0f, 5, 0x00000000u},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(gfx::CScnObj::SortKey(c.mode, c.distance, c.radius, c.layer), c.key)
        << "mode " << c.mode << " d " << c.distance << " r " << c.radius;
}

TEST_F(GfxSubmit, ObjectsAndTheirVisualsAreSubmittedInOrderWithTheModesKeys) {
  gfx::CScnObj* near = Object(1.0f, {"a", "b"});
  gfx::CScnObj* far = Object(3.0f, {"c"});
  far->SetLayer(2);
  DrawRecorder rec;
  gal::TStats& stats = gal::Stats();
  const u32 unsorted = stats.mUnsortedPrimitives, sorted = stats.mSortedPrimitives;

  ASSERT_TRUE(Submit(gfx::CScnObj::kSortFarToNear));
  EXPECT_EQ(rec.Tags(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(rec.Keys(), (std::vector<u32>{0xF0FFEFFFu, 0xF0FFEFFFu, 0xF2FFCFFFu}));
  for (const DrawRecorder::TDraw& d : rec.Draws()) {
    EXPECT_EQ(d.pass, mPass);
    ASSERT_EQ(d.primitives.size(), 1u);
    EXPECT_EQ(d.primitives[0].subMesh, 0);
  }
  EXPECT_EQ(stats.mSortedPrimitives, sorted + 3);

  // Near to far: the distance to the front of each object's bounding sphere (the bounds of its
  // visuals, brought up to date on the way), 1 and 3 units in 1/4096ths.
  rec.Clear();
  ASSERT_TRUE(Submit(gfx::CScnObj::kSortNearToFar));
  EXPECT_EQ(rec.Keys(), (std::vector<u32>{0x1000u, 0x1000u, 0x3000u}));

  rec.Clear();
  ASSERT_TRUE(Submit(gfx::CScnObj::kSortByLayer));
  EXPECT_EQ(rec.Keys(), (std::vector<u32>{0xF0FFFFFFu, 0xF0FFFFFFu, 0xF2FFFFFFu}));

  rec.Clear();
  ASSERT_TRUE(Submit(gfx::CScnObj::kSortNone));
  EXPECT_EQ(rec.Keys(), (std::vector<u32>{0, 0, 0}));
  EXPECT_EQ(stats.mUnsortedPrimitives, unsorted + 3);

  // A mode past 3 submits nothing and still answers true.
  rec.Clear();
  EXPECT_TRUE(Submit(4));
  EXPECT_TRUE(rec.Draws().empty());
  (void)near;
}

TEST_F(GfxSubmit, ForcedVisualOrderPutsTheVisualIndexIntoBits24To27) {
  std::vector<const char*> names(18, "v");
  gfx::CScnObj* obj = Object(2.0f, names);
  obj->SetFlagBits(gfx::kFlagForceVisOrder, true, false);
  DrawRecorder rec;
  ASSERT_TRUE(Submit(gfx::CScnObj::kSortNone));
  ASSERT_EQ(rec.Draws().size(), 18u);
  for (u32 i = 0; i < 18; ++i) EXPECT_EQ(rec.Draws()[i].key, (i << 24) & 0x0F000000u) << i;
  EXPECT_EQ(rec.Draws()[17].key, 0x01000000u);
  rec.Clear();
  ASSERT_TRUE(Submit(gfx::CScnObj::kSortByLayer));
  EXPECT_EQ(rec.Draws()[3].key, 0xF3FFFFFFu);
}

TEST_F(GfxSubmit, DisabledHiddenAndOtherPassContentIsPassedOverButTheRenderMatrixIsRefreshed) {
  gfx::CScnObj* obj = Object(2.0f, {"off", "hidden", "elsewhere", "shown"});
  obj->GetVisualAt(0)->SetEnabled(false);
  gfx::CVisual* debug = obj->GetVisualAt(1).get();
  debug->SetFlags(debug->GetFlags() | gfx::CVisual::kFlagDebugOnly);
  EXPECT_TRUE(debug->GetMaterialAt(0)->GetPrimitives()[0]->IsDebugOnly());
  obj->GetVisualAt(2)->GetMaterialAt(0)->SetPassMask(~(1u << u32(mPass)));
  DrawRecorder rec;
  gal::TStats& stats = gal::Stats();
  const u8 hide = stats.mHideDebugVisuals;
  stats.mHideDebugVisuals = 1;
  const u32 keyed = stats.mKeyedPrimitives, unkeyed = stats.mUnkeyedPrimitives;
  ASSERT_TRUE(Submit(gfx::CScnObj::kSortFarToNear));
  EXPECT_EQ(rec.Tags(), std::vector<std::string>{"shown"});
  EXPECT_EQ(stats.mKeyedPrimitives, keyed + 1);
  EXPECT_EQ(stats.mUnkeyedPrimitives, unkeyed);
  stats.mHideDebugVisuals = 0;
  rec.Clear();
  ASSERT_TRUE(Submit(gfx::CScnObj::kSortFarToNear));
  EXPECT_EQ(rec.Tags(), (std::vector<std::string>{"hidden", "shown"}));
  stats.mHideDebugVisuals = hide;

  // Nothing enabled: nothing submitted, yet a camera-facing object's matrix follows its frame.
  for (u32 i = 0; i < obj->GetVisualCount(); ++i) obj->GetVisualAt(i)->SetEnabled(false);
  obj->SetFlagBits(gfx::kFlagAlign2Camera, true, false);
  obj->SetLocalPosition(GVec3<float>(4, 0, -2));
  rec.Clear();
  ASSERT_TRUE(Submit(gfx::CScnObj::kSortNone));
  EXPECT_TRUE(rec.Draws().empty());
  EXPECT_EQ(obj->GetRenderMatrix().Column(3), GVec3<float>(4, 0, -2));
}

TEST_F(GfxSubmit, MaterialsShareABlockUntilTheFirstWriteAndDrawTheirOwnValuesAfterIt) {
  gfx::CScnObj* obj = Object(1.0f, {});
  gal::CParams::TRef block(gal::CParams::Create());
  block->Add<GColor<float>>(HS("Tint"), GColor<float>(0, 0, 1, 1), true);
  block = gal::CParams::TRef(gfx::CAPI::GetRenderManager()->InternParams(block.get()));
  for (const char* name : {"left", "right"}) {
    dtl::CRefPtr<TestVisual> v = Visual();
    v->SetGeometry(Geometry({"m"}));
    gfx::CMaterial::TRef m = gfx::CMaterial::Create();
    m->SetParams(block, true);
    v->AddMaterial(HS("m"), m);
    obj->AddVisual(HS(name), v, 0xFFFFFFFFu);
  }
  DrawRecorder rec;
  ASSERT_TRUE(Submit(gfx::CScnObj::kSortNone));
  ASSERT_EQ(rec.Draws().size(), 2u);
  EXPECT_EQ(rec.Draws()[0].primitives[0].local, rec.Draws()[1].primitives[0].local);

  gfx::CMaterial* left = obj->GetVisualAt(0)->GetMaterialAt(0).get();
  ASSERT_TRUE(left->SetValue(0, GColor<float>(1, 0, 0, 1)));
  EXPECT_TRUE(obj->GetDirtyBits() & gfx::CScnObj::kDirtyMaterials);
  rec.Clear();
  ASSERT_TRUE(Submit(gfx::CScnObj::kSortNone));
  ASSERT_EQ(rec.Draws().size(), 2u);
  const DrawRecorder::TPrimitive& a = rec.Draws()[0].primitives[0];
  const DrawRecorder::TPrimitive& b = rec.Draws()[1].primitives[0];
  EXPECT_NE(a.local, b.local);
  EXPECT_EQ(a.local, left->GetParams());
  GColor<float> ta, tb;
  ASSERT_TRUE(a.Value("Tint", ta));
  ASSERT_TRUE(b.Value("Tint", tb));
  EXPECT_EQ(ta, GColor<float>(1, 0, 0, 1));
  EXPECT_EQ(tb, GColor<float>(0, 0, 1, 1));
  // Both draw with the object's own block.
  EXPECT_EQ(a.object, obj->GetShaderParams());
  EXPECT_EQ(b.object, obj->GetShaderParams());
}

TEST_F(GfxSubmit, TransformBindingsFollowTheVisualFlagsAndAnOwnBindingIsKept) {
  gfx::CScnObj* obj = Object(0.0f, {});
  obj->SetLocalPosition(GVec3<float>(0, 0, 0));
  // Binds the object matrix (0x04, the default), takes none, supplies its own.
  dtl::CRefPtr<TestVisual> bound = MeshVisual(2), unbound = MeshVisual(), own = MeshVisual();
  unbound->SetFlags(gfx::CVisual::kFlagEnabled);
  own->SetFlags(gfx::CVisual::kFlagEnabled | gfx::CVisual::kFlagOwnTransform);
  const GMat3x4<float> mine = GMat3x4<float>::Identity();
  own->GetMaterialAt(0)->SetTransforms(&mine, gal::TTypedRange<GMat3x4<float>>());
  obj->AddVisual(HS("bound"), bound, 0xFFFFFFFFu);
  obj->AddVisual(HS("unbound"), unbound, 0xFFFFFFFFu);
  obj->AddVisual(HS("own"), own, 0xFFFFFFFFu);

  DrawRecorder rec;
  ASSERT_TRUE(Submit(gfx::CScnObj::kSortNone));
  // At the identity the object binds no matrix.
  EXPECT_EQ(obj->GetBoundMatrix(), nullptr);
  ASSERT_EQ(rec.Draws().size(), 3u);
  ASSERT_EQ(rec.Draws()[0].primitives.size(), 2u);
  EXPECT_EQ(rec.Draws()[0].primitives[0].matrix, nullptr);
  EXPECT_EQ(rec.Draws()[2].primitives[0].matrix, &mine);

  obj->SetLocalPosition(GVec3<float>(1, 2, 3));
  rec.Clear();
  ASSERT_TRUE(Submit(gfx::CScnObj::kSortNone));
  ASSERT_EQ(obj->GetBoundMatrix(), &obj->GetRenderMatrix());
  EXPECT_EQ(obj->GetRenderMatrix().Column(3), GVec3<float>(1, 2, 3));
  EXPECT_EQ(rec.Draws()[0].primitives[0].matrix, &obj->GetRenderMatrix());
  EXPECT_EQ(rec.Draws()[0].primitives[1].matrix, &obj->GetRenderMatrix());
  EXPECT_EQ(rec.Draws()[1].primitives[0].matrix, nullptr);
  EXPECT_EQ(rec.Draws()[2].primitives[0].matrix, &mine);
  // Only a bounds request may wait: the unsorted mode does not read the bounds.
  EXPECT_EQ(obj->GetDirtyBits() & ~u32(gfx::CScnObj::kDirtyBounds), 0u);
  EXPECT_EQ(obj->GetLastPrepared(), s32(mTarget->GetFrameNumber()));
}

TEST_F(GfxSubmit, AStandardVisualDrawsItsMaterialOnTheDeviceWhereItsObjectStands) {
  gfx::CScnObj* obj = TintedQuad();
  ASSERT_NE(obj, nullptr);
  // Moved one unit right, the quad covers the right half.
  obj->SetLocalPosition(GVec3<float>(1, 0, 0));

  mTarget->EndPass();
  mTarget->Clear(GColor<float>(0, 0, 0, 1), 1.0f, 0, 7);
  DrawRecorder rec;
  ASSERT_TRUE(mTarget->BeginPass(mPass));
  ASSERT_TRUE(Submit(gfx::CScnObj::kSortNone));
  EXPECT_TRUE(obj->GetPassMask() & (1u << u32(mPass)));
  ASSERT_EQ(rec.Draws().size(), 1u);
  ASSERT_EQ(rec.Draws()[0].primitives.size(), 1u);
  EXPECT_EQ(rec.Draws()[0].primitives[0].end - rec.Draws()[0].primitives[0].first, 6u);
  mTarget->EndPass();

  s32 w = 0, h = 0;
  gal::gles20::GetBackBufferSize(w, h);
  u8 left[4] = {}, right[4] = {};
  ASSERT_EQ(gal::gles20::ReadPixels(w / 4, h / 2, 1, 1, left), 1);
  ASSERT_EQ(gal::gles20::ReadPixels(3 * w / 4, h / 2, 1, 1, right), 1);
  EXPECT_EQ(left[1], 0) << "the quad drew at the identity instead of where the object stands";
  EXPECT_EQ(right[0], 0);
  EXPECT_EQ(right[1], 255);
  EXPECT_EQ(right[2], 0);
}

TEST_F(GfxSubmit, PreparingTwiceInAFrameGathersAgainOnlyAfterAChange) {
  gfx::CScnObj* obj = TintedQuad();
  ASSERT_NE(obj, nullptr);
  gfx::CScnObj* list[1] = {obj};
  const u32 bit = 1u << u32(mPass);
  gfx::CScnObj::PrepareForRender(list, list + 1, *mTarget);
  ASSERT_TRUE(obj->GetPassMask() & bit);
  // Taken from under the object without telling it: only a new gathering sees it.
  obj->GetVisualAt(0)->GetMaterialAt(0)->GetPrimitives()[0]->SetShader(nullptr, nullptr);
  gfx::CScnObj::PrepareForRender(list, list + 1, *mTarget);
  EXPECT_TRUE(obj->GetPassMask() & bit);
  // Two frames on, everything is gathered again.
  mTarget->EndPass();
  mTarget->EndFrame(nullptr);
  ASSERT_TRUE(mTarget->BeginFrame(0));
  mTarget->EndFrame(nullptr);
  ASSERT_TRUE(mTarget->BeginFrame(0));
  gfx::CScnObj::PrepareForRender(list, list + 1, *mTarget);
  EXPECT_FALSE(obj->GetPassMask() & bit);
  EXPECT_EQ(obj->GetLastPrepared(), s32(mTarget->GetFrameNumber()));
}

}  // namespace
}  // namespace qoz::test
