// The public frame handle: neutral answers when empty, bones kept out of tree edits and targets,
// transforms through the handle, colours and numbers set down a tree, and the dummy handle.
#include <cmath>

#include "GfxFixture.h"

namespace qoz::test {
namespace {

class GfxFrameHandle : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mGroup = mScene.CreateGroup(HS("root"));
    ASSERT_TRUE(mGroup);
  }
  // An object with one visual whose material has a "Tint" colour.
  gfxScnObj Coloured(const char* name, gfx::CMaterial::TRef& material) {
    gfxScnObj obj = mGroup.CreateObject(HS(name));
    material = gfx::CMaterial::Create();
    gal::CParams::TRef params(gal::CParams::Create());
    params->Add<GColor<float>>(HS("Tint"), GColor<float>(1, 1, 1, 1), true);
    params->Add<float>(HS("RGBScale"), 1.0f, true);
    material->SetParams(params, false);
    dtl::CRefPtr<TestVisual> v = Visual();
    v->SetGeometry(Geometry({"body"}));
    v->AddMaterial(HS("body"), material);
    obj.AddVisual(HS("v"), gfxVisual(v.get()), 0xFFFFFFFFu);
    return obj;
  }
  static GColor<float> Tint(const gfx::CMaterial::TRef& m) { return m->GetValue<GColor<float>>(0); }
  gfxScnGrp mGroup;
};

TEST_F(GfxFrameHandle, AnEmptyHandleAnswersNeutrallyAndLeavesOutputsAlone) {
  const gfxScnFrame empty;
  EXPECT_EQ(empty.GetKind(), u32(gfx::kKindFrame));
  EXPECT_EQ(empty.GetName(), HS());
  EXPECT_FALSE(empty.GetParent());
  EXPECT_FALSE(empty.Find(HS("x"), 1));
  EXPECT_FALSE(empty.SetTarget(mGroup.GetFrame()));
  EXPECT_TRUE(empty.SetColor(HS("Tint"), GColor<float>(0, 0, 0, 1), true));

  GVec3<float> p(7, 8, 9);
  gfx::TQuat q(0.5f, 0.5f, 0.5f, 0.5f);
  GPosQuat<float> t(GVec3<float>(1, 2, 3), gfx::TQuat(0, 0, 0, 1));
  empty.GetWorldPosition(p);
  empty.GetWorldRotation(q);
  empty.GetLocalTransform(t);
  empty.SetLocalTransform(GVec3<float>(), gfx::TQuat(0, 0, 0, 1));
  EXPECT_EQ(p, GVec3<float>(7, 8, 9));
  EXPECT_EQ(q.x, 0.5f);
  EXPECT_EQ(t.mPosition, GVec3<float>(1, 2, 3));
}

TEST_F(GfxFrameHandle, BonesStayOutOfTreeEditsAndTargets) {
  gfxScnObj obj = mGroup.CreateObject(HS("body"));
  gfx::CScnBone* bone = obj.Get()->AddBone(HS("hand"), obj.Get(), GMat3x4<float>::Identity());
  ASSERT_NE(bone, nullptr);
  const gfxScnFrame boneFrame(bone);
  ASSERT_EQ(boneFrame.GetKind(), u32(gfx::kKindBone));
  gfxScnDummy dummy = mGroup.CreateDummy(HS("marker"));
  ASSERT_TRUE(dummy);

  // A bone is not moved under another frame and takes no target.
  dummy.GetFrame().AddChild(boneFrame);
  EXPECT_EQ(boneFrame.GetParent().Get(), obj.Get());
  EXPECT_FALSE(boneFrame.SetTarget(dummy));
  EXPECT_FALSE(boneFrame.Find(HS("marker"), 1));

  // A node takes one and answers it; an empty target clears it.
  const gfxScnFrame objFrame = obj.GetFrame();
  EXPECT_EQ(objFrame.SetTarget(dummy).Get(), static_cast<gfx::CScnFrame*>(dummy.Get()));
  EXPECT_FALSE(objFrame.SetTarget(gfxScnFrame()));

  // The dummy handle is a frame of kind 4 under its group.
  const gfxScnFrame asFrame = dummy;
  EXPECT_EQ(asFrame.GetKind(), u32(gfx::kKindDummy));
  EXPECT_EQ(asFrame.GetParent().Get(), mGroup.Get());
}

TEST_F(GfxFrameHandle, TransformsGoThroughTheHandleAndReadsUpdateFirst) {
  gfxScnObj parent = mGroup.CreateObject(HS("parent"));
  gfxScnObj child = mGroup.CreateObject(HS("child"));
  parent.GetFrame().AddChild(child.GetFrame());
  const gfxScnFrame pf = parent.GetFrame(), cf = child.GetFrame();

  const float h = std::sqrt(0.5f);
  const gfx::TQuat quarterZ(0, 0, h, h);
  cf.SetLocalTransform(GPosQuat<float>(GVec3<float>(1, 0, 0), quarterZ));
  GPosQuat<float> local;
  cf.GetLocalTransform(local);
  EXPECT_EQ(local.mPosition, GVec3<float>(1, 0, 0));
  EXPECT_EQ(local.mOrientation.z, h);

  GVec3<float> p;
  cf.GetWorldPosition(p);
  EXPECT_EQ(p, GVec3<float>(1, 0, 0));
  // Moving the parent moves the child on the next read.
  pf.SetLocalPosition(GVec3<float>(0, 5, 0));
  cf.GetWorldPosition(p);
  EXPECT_NEAR(p.x, 1.0f, 1e-6f);
  EXPECT_NEAR(p.y, 5.0f, 1e-6f);

  // The pair and the two-argument forms of the world setter agree.
  cf.SetWorldTransform(GPosQuat<float>(GVec3<float>(3, 3, 3), gfx::TQuat(0, 0, 0, 1)));
  GMat3x4<float> a, b;
  cf.GetWorldMatrix(a);
  cf.SetWorldTransform(GVec3<float>(), quarterZ);
  cf.SetWorldTransform(GVec3<float>(3, 3, 3), gfx::TQuat(0, 0, 0, 1));
  cf.GetWorldMatrix(b);
  for (u32 r = 0; r < 3; ++r)
    for (u32 c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), 1e-6f);
  cf.SetWorldRotation(quarterZ);
  gfx::TQuat q;
  cf.GetWorldRotation(q);
  EXPECT_NEAR(q.z, h, 1e-6f);
  EXPECT_NEAR(q.w, h, 1e-6f);
}

TEST_F(GfxFrameHandle, ColoursGoDownTheTreeOnlyWhenRecursive) {
  gfx::CMaterial::TRef top, below;
  gfxScnObj topObj = Coloured("top", top), belowObj = Coloured("below", below);
  topObj.GetFrame().AddChild(belowObj.GetFrame());
  const GColor<float> red(1, 0, 0, 1), blue(0, 0, 1, 1);

  EXPECT_TRUE(topObj.GetFrame().SetColor(HS("Tint"), red, false));
  EXPECT_EQ(Tint(top), red);
  EXPECT_EQ(Tint(below), GColor<float>(1, 1, 1, 1));
  // From the group: not an object itself, it passes the call down.
  EXPECT_TRUE(mGroup.GetFrame().SetColor(HS("Tint"), blue, true));
  EXPECT_EQ(Tint(top), blue);
  EXPECT_EQ(Tint(below), blue);

  // Numbers the same way; a parameter no material has changes nothing.
  topObj.GetFrame().SetFloat(HS("RGBScale"), 2.0f, false);
  EXPECT_EQ(top->GetValue<float>(1), 2.0f);
  EXPECT_EQ(below->GetValue<float>(1), 1.0f);
  mGroup.GetFrame().SetFloat(HS("RGBScale"), 0.5f, true);
  mGroup.GetFrame().SetFloat(HS("Gloss"), 9.0f, true);
  EXPECT_EQ(top->GetValue<float>(1), 0.5f);
  EXPECT_EQ(below->GetValue<float>(1), 0.5f);
  EXPECT_EQ(Tint(below), blue);
}

}  // namespace
}  // namespace qoz::test
