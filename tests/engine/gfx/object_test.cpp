// Scene objects, visuals and material bindings, and the frame tree under them.
#include "GfxFixture.h"
#include "gal/Stats.h"

namespace qoz::test {
namespace {

class GfxObject : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mGroup = mScene.CreateGroup(HS("objects"));
    mObj = mGroup.CreateObject(HS("crate"));
    ASSERT_TRUE(mObj);
  }
  static gfx::CMaterial::TRef Material(const char* colorParam = nullptr) {
    gfx::CMaterial::TRef m = gfx::CMaterial::Create();
    gal::CParams::TRef params(gal::CParams::Create());
    if (colorParam) params->Add<GColor<float>>(HS(colorParam), GColor<float>(1, 1, 1, 1), true);
    m->SetParams(params, true);
    return m;
  }
  gfxScnGrp mGroup;
  gfxScnObj mObj;
};

TEST_F(GfxObject, OneMaterialDrawsEverySubsetAndASecondSplitsThemByName) {
  dtl::CRefPtr<TestVisual> v = Visual();
  v->SetGeometry(Geometry({"body", "glass", "body"}));
  gfx::CMaterial::TRef body = Material(), glass = Material();
  v->AddMaterial(HS("body"), body);
  EXPECT_EQ(Subsets(*body), (std::vector<u32>{0, 1, 2}));
  EXPECT_EQ(body->GetOwner(), v.get());
  v->AddMaterial(HS("glass"), glass);
  EXPECT_EQ(Subsets(*body), (std::vector<u32>{0, 2}));
  EXPECT_EQ(Subsets(*glass), (std::vector<u32>{1}));
  // A new geometry hands out its own subsets.
  v->SetGeometry(Geometry({"glass", "glass"}));
  EXPECT_TRUE(Subsets(*body).empty());
  EXPECT_EQ(Subsets(*glass), (std::vector<u32>{0, 1}));
  EXPECT_EQ(gfxVisual(v.get()).GetMaterialCount(), 2u);
}

TEST_F(GfxObject, OwnGeometryStaysOnlyWhileItIsTheDrawnOne) {
  dtl::CRefPtr<TestVisual> v = Visual();
  dtl::CRefPtr<FakeGeometry> own = Geometry({"a"});
  v->SetOwnGeometry(own);
  v->SetGeometry(own);
  EXPECT_EQ(v->GetOwnGeometry().get(), own.get());
  v->SetGeometry(Geometry({"a"}));
  EXPECT_FALSE(v->GetOwnGeometry());
}

TEST_F(GfxObject, VisualWithoutGeometryIsNotSkinnedAndHasNoBounds) {
  dtl::CRefPtr<TestVisual> v = Visual();
  EXPECT_FALSE(v->IsSkinned());
  EXPECT_EQ(v->GetBoundingBox(), nullptr);
  EXPECT_EQ(v->GetBoundingSphere(), nullptr);
  dtl::CRefPtr<FakeGeometry> g = Geometry({});
  g->format = 0x342;
  v->SetGeometry(g);
  EXPECT_TRUE(v->IsSkinned());
  g->format = 0x142;
  EXPECT_FALSE(v->IsSkinned());
  EXPECT_EQ(v->GetBoundingSphere(), &g->sphere);
}

TEST_F(GfxObject, AddingVisualsSetsOwnersAndLevelsOfDetail) {
  dtl::CRefPtr<TestVisual> near = Visual(), far = Visual(), always = Visual();
  EXPECT_EQ(mObj.AddVisual(HS("near"), gfxVisual(near.get()), 0b01), 1);
  EXPECT_EQ(near->GetOwner(), mObj.Get());
  EXPECT_EQ(mObj.Get()->GetLodMax(), 0u);
  EXPECT_EQ(mObj.AddVisual(HS("far"), gfxVisual(far.get()), 0b10), 1);
  EXPECT_EQ(mObj.Get()->GetLodMax(), 1u);
  // Added before the object used levels, both were enabled; a visual added now follows level 0.
  dtl::CRefPtr<TestVisual> far2 = Visual();
  EXPECT_EQ(mObj.AddVisual(HS("far2"), gfxVisual(far2.get()), 0b10), 1);
  EXPECT_FALSE(far2->IsEnabled());
  EXPECT_EQ(mObj.AddVisual(HS("always"), gfxVisual(always.get()), 0xFFFFFFFFu), 1);
  EXPECT_EQ(mObj.GetVisualCount(), 4u);
  EXPECT_EQ(mObj.FindVisual(HS("far")), 1);
  EXPECT_EQ(mObj.FindVisual(HS("none")), -1);
  EXPECT_EQ(mObj.AddVisual(HS("empty"), gfxVisual(), 1), 0);

  // Masks that never differ: no levels, everything enabled.
  gfxScnObj flat = mGroup.CreateObject(HS("flat"));
  dtl::CRefPtr<TestVisual> x = Visual(), y = Visual();
  flat.AddVisual(HS("x"), gfxVisual(x.get()), 0xFFFFFFFFu);
  flat.AddVisual(HS("y"), gfxVisual(y.get()), 0xFFFFFFFFu);
  EXPECT_EQ(flat.Get()->GetLodMax(), 0u);
  EXPECT_TRUE(x->IsEnabled() && y->IsEnabled());
}

TEST_F(GfxObject, RemoveAndSetVisualRefuseIndicesOutsideTheList) {
  dtl::CRefPtr<TestVisual> a = Visual(), b = Visual();
  mObj.AddVisual(HS("a"), gfxVisual(a.get()), 0xFFFFFFFFu);
  for (s32 bad : {-1, 1, 2, 1000}) {
    EXPECT_EQ(mObj.Get()->RemoveVisualAt(bad), 0) << bad;
    EXPECT_EQ(mObj.SetVisualAt(bad, gfxVisual(b.get())), 0) << bad;
  }
  EXPECT_EQ(mObj.GetVisualCount(), 1u);
  EXPECT_EQ(mObj.SetVisualAt(0, gfxVisual(a.get())), 0);  // the same visual
  EXPECT_EQ(mObj.SetVisualAt(0, gfxVisual(b.get())), 1);
  EXPECT_EQ(a->GetOwner(), nullptr);
  EXPECT_EQ(b->GetOwner(), mObj.Get());
  EXPECT_EQ(mObj.Get()->RemoveVisualAt(0), 1);
  EXPECT_EQ(b->GetOwner(), nullptr);
  EXPECT_EQ(mObj.GetVisualCount(), 0u);
}

TEST_F(GfxObject, EnablingAnEnabledVisualDoesNotMarkItsOwnerAndMaterialWritesDo) {
  dtl::CRefPtr<TestVisual> v = Visual();
  mObj.AddVisual(HS("v"), gfxVisual(v.get()), 0xFFFFFFFFu);
  EXPECT_EQ(mObj.Get()->GetDirtyBits(), 0u);
  v->SetEnabled(true);
  EXPECT_EQ(mObj.Get()->GetDirtyBits(), 0u);
  v->SetEnabled(false);
  EXPECT_EQ(mObj.Get()->GetDirtyBits(), u32(gfx::CScnObj::kDirtyEnabled));
  mObj.Get()->Refresh(true);

  // A colour write ends the sharing of the block and marks the object's materials changed.
  gfx::CMaterial::TRef m = Material("Diffuse");
  gal::CParams* shared = m->GetParams();
  v->SetGeometry(Geometry({"x"}));
  v->AddMaterial(HS("x"), m);
  gfx::CMaterial::TRef twin = m->Clone();
  EXPECT_EQ(twin->GetParams(), shared);
  v->SetMaterialsColor(HS("Diffuse"), GColor<float>(1, 0, 0, 1));
  EXPECT_NE(m->GetParams(), shared);
  EXPECT_EQ(m->GetValue<GColor<float>>(0), GColor<float>(1, 0, 0, 1));
  EXPECT_EQ(twin->GetValue<GColor<float>>(0), GColor<float>(1, 1, 1, 1));
  EXPECT_EQ(mObj.Get()->GetDirtyBits() & gfx::CScnObj::kDirtyMaterials, u32(gfx::CScnObj::kDirtyMaterials));
}

TEST_F(GfxObject, UpdateRunsAnimatedVisualsAndZeroTimeAdvancesNothingElse) {
  dtl::CRefPtr<TestVisual> v = Visual();
  v->SetFlags(v->GetFlags() | gfx::CVisual::kFlagUpdate);
  mObj.AddVisual(HS("v"), gfxVisual(v.get()), 0xFFFFFFFFu);
  EXPECT_TRUE(mObj.Get()->HasAnimatedVisual());
  mObj.Get()->Update(16);
  mObj.Get()->Update(0);
  EXPECT_EQ(v->updates, 2);
}

TEST_F(GfxObject, BindingNamesTheObjectAndHoldsIt) {
  gfxScnGrp group = mScene.CreateGroup(HS("g"));
  gfxScnObj object = group.CreateObject(HS("o"));
  gfx::CScnObj* raw = object.Get();
  const qotBindedObj binding = object.GetBinding();
  EXPECT_EQ(binding.GetType(), dtl::TypeId<gfx::CScnObj>::Id());
  EXPECT_EQ(binding.GetObject(), raw);
  EXPECT_EQ(binding.GetConstObject(), raw);
  EXPECT_EQ(binding.GetOwner(), raw);
  // The binding keeps the object alive once the scene lets it go.
  group.RemoveChild(gfxScnFrame(raw));
  object = gfxScnObj();
  EXPECT_EQ(binding.GetOwner()->GetRefCount(), 1);
  EXPECT_FALSE(gfxScnObj().GetBinding().IsValid());
}

TEST_F(GfxObject, RecursiveFlagsTouchOnlyObjectsAndLayersOnlyObjects) {
  gfxScnObj child(gfx::CWorld::CreateObject(HS("child"), HS("child"), mObj.Get()));
  gfx::CScnCam* cam = gfx::CWorld::CreateNamedCamera(HS("cam"), HS("cam"));
  gfx::CScnFrame::AddChild(mObj.Get(), cam);
  mObj.SetVisible(false, true);
  EXPECT_FALSE(mObj.IsVisible());
  EXPECT_FALSE(child.IsVisible());
  mObj.SetShadowCast(true, false);
  EXPECT_TRUE(mObj.IsShadowCast());
  EXPECT_FALSE(child.IsShadowCast());
  mGroup.Get()->SetLayer(5);
  EXPECT_EQ(mObj.Get()->GetFlags() >> gfx::kLayerShift, 5u);
  EXPECT_EQ(child.Get()->GetFlags() >> gfx::kLayerShift, 5u);
  EXPECT_EQ(cam->GetFlags(), u32(gfx::kFlagEnabled));  // cameras keep theirs
  EXPECT_EQ(mGroup.Get()->GetFlags() >> gfx::kLayerShift, 0u);
  EXPECT_EQ(mGroup.FindFirstOfKind(gfx::kKindGroup).Get(), mGroup.Get());
  EXPECT_EQ(mGroup.FindObject(HS("crate"), 0).Get(), mObj.Get());
  // Option 0 stays out of the object's own subtree; 1 goes everywhere.
  EXPECT_FALSE(mGroup.FindObject(HS("child"), 0));
  EXPECT_EQ(mGroup.FindObject(HS("child"), 1).Get(), child.Get());
  EXPECT_FALSE(mGroup.GetNextChild(child.GetFrame()));
}

TEST_F(GfxObject, ReflectorsBonesAndScaledTransforms) {
  gfx::CScnObj* obj = mObj.Get();
  EXPECT_EQ(obj->GetOrCreateReflector(), obj->GetOrCreateReflector());
  EXPECT_EQ(obj->GetReflector()->GetKind(), u32(gfx::kKindReflector));
  gfx::CScnFrame* reflector = obj->GetReflector();
  // Reflectors and bones are refused by the public attach and detach.
  gfxScnFrame(reflector).Detach();
  EXPECT_EQ(reflector->GetParent(), obj);

  obj->SetScale(GVec3<float>(2, 2, 2), false);
  GMat3x4<float> at = GMat3x4<float>::Identity();
  at(0, 3) = 1;
  gfx::CScnBone* bone = obj->AddBone(HS("hand"), obj, at);
  gfx::CScnObj* inner = gfx::CWorld::CreateObject(HS("inner"), HS("inner"), obj);
  inner->SetLocalPosition(GVec3<float>(1, 0, 0));
  GMat3x4<float> m;
  bone->GetWorldMatrix(m);
  EXPECT_FLOAT_EQ(m(0, 3), 2.0f);
  EXPECT_FLOAT_EQ(m(0, 0), 2.0f);
  inner->GetWorldMatrix(m);
  EXPECT_FLOAT_EQ(m(0, 3), 2.0f);
  EXPECT_FLOAT_EQ(m(0, 0), 1.0f);
  // A skin bone found by name.
  dtl::CRefPtr<TestVisual> v = Visual();
  dtl::CRefPtr<FakeGeometry> g = Geometry({});
  g->poses.push_back({HS("hand"), {}});
  g->poses.push_back({HS("nobody"), {}});
  v->SetGeometry(g);
  mObj.AddVisual(HS("skin"), gfxVisual(v.get()), 0xFFFFFFFFu);
  const auto& info = obj->GetVisualInfo(0);
  ASSERT_EQ(info.mSkins.size(), 2u);
  EXPECT_EQ(info.mSkins[0].mFrame, bone);
  EXPECT_EQ(info.mSkins[1].mFrame, nullptr);
  EXPECT_TRUE(obj->HasSkeleton());
  obj->RemoveReflector();
  EXPECT_EQ(obj->GetReflector(), nullptr);
}

TEST_F(GfxObject, FramesMoveBetweenParentsWithoutLosingCountsAndNodesGoBackToTheirPools) {
  const u32 objectsBefore = gfx::CWorld::GetPoolItemsInUse(gfx::kKindObject);
  {
    gfxScnObj a = mGroup.CreateObject(HS("a"));
    gfxScnObj b = mGroup.CreateObject(HS("b"));
    const s32 count = a.GetRefCount();
    gfx::CScnFrame::AddChild(b.Get(), a.Get());
    EXPECT_EQ(a.GetRefCount(), count);
    EXPECT_EQ(a.Get()->GetParent(), b.Get());
    EXPECT_EQ(a.Get()->GetGroup(), mGroup.Get());
    b.Get()->SetLocalPosition(GVec3<float>(0, 3, 0));
    GVec3<float> p;
    a.GetFrame().GetWorldPosition(p);
    EXPECT_EQ(p, GVec3<float>(0, 3, 0));
    EXPECT_EQ(gfx::CWorld::GetPoolItemsInUse(gfx::kKindObject), objectsBefore + 2);
    // Detached, the frame keeps its placement as a root.
    a.GetFrame().Detach();
    EXPECT_EQ(a.Get()->GetGroup(), nullptr);
    EXPECT_EQ(a.Get()->GetLocalPosition(), GVec3<float>(0, 3, 0));
    mGroup.RemoveChild(b.GetFrame());
  }
  EXPECT_EQ(gfx::CWorld::GetPoolItemsInUse(gfx::kKindObject), objectsBefore);
}

}  // namespace
}  // namespace qoz::test
