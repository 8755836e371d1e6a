// Frames: world transforms under scaled objects, the world-space setters, and frames cut off from
// their owner.
#include <cmath>

#include "GfxFixture.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"

namespace qoz::test {
namespace {

using gfx::CScnFrame;
using gfx::TQuat;

// q and -q are the same rotation.
void ExpectSameRotation(const TQuat& a, const TQuat& b, const char* what) {
  EXPECT_NEAR(std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w), 1.0f, 1e-4f) << what;
}

class GfxFrame : public GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    mParent = gfx::CWorld::CreateObject(HS("parent"), HS("parent"), nullptr);
    mParent->SetLocalPosition(GVec3<float>(1, 2, 3));
    mParent->SetLocalRotation(AxisAngle(0, 0, 1, 1.5707963f));
    mParent->SetScale(GVec3<float>(2, 3, 4), false);
  }
  // A plain frame: it takes the scale of the object above it.
  static CScnFrame* PlainFrame(const char* name, CScnFrame* parent, const GVec3<float>& at) {
    CScnFrame* f = cfg::CreateObject<CScnFrame>(0);
    GMat3x4<float> rest = GMat3x4<float>::Identity();
    rest(0, 3) = at.x;
    rest(1, 3) = at.y;
    rest(2, 3) = at.z;
    f->InitWithTransform(HS(name), rest, parent);
    return f;
  }
  dtl::CRefPtr<gfx::CScnObj> mParent;
};

TEST_F(GfxFrame, WorldSettersUnderAScaledRotatedParentLandWhereAsked) {
  CScnFrame* plain = PlainFrame("plain", mParent.get(), GVec3<float>(1, 0, 0));
  CScnFrame* object = gfx::CWorld::CreateObject(HS("child"), HS("child"), mParent.get());
  const GVec3<float> p(5, -1, 2), p2(-3, 4, 0.5f);
  const TQuat q = AxisAngle(1, 2, 3, 0.7f), q2 = AxisAngle(-1, 0, 2, 2.1f);
  for (CScnFrame* child : {plain, object}) {
    for (bool parentDirty : {false, true}) {
      const char* what = child == plain ? (parentDirty ? "plain, dirty parent" : "plain, clean parent")
                                        : (parentDirty ? "object, dirty parent" : "object, clean parent");
      if (parentDirty) mParent->SetLocalPosition(mParent->GetLocalPosition());
      else mParent->UpdateIfDirty();
      ASSERT_EQ(mParent->IsDirty(), parentDirty);

      child->SetWorldPosition(p);
      ExpectNear(child->GetWorldPosition(), p, what);

      if (parentDirty) mParent->SetLocalPosition(mParent->GetLocalPosition());
      child->SetWorldTransform(p2, q);
      ExpectNear(child->GetWorldPosition(), p2, what);
      ExpectSameRotation(child->GetWorldRotation(), q, what);

      if (parentDirty) mParent->SetLocalPosition(mParent->GetLocalPosition());
      GMat3x4<float> w;
      const GMat3x3<float> r = gfx::MatrixFromQuat(q2);
      for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 3; ++j) w(i, j) = r(i, j);
        w(i, 3) = p[i];
      }
      child->SetWorldMatrix(w);
      ExpectNear(child->GetWorldPosition(), p, what);
      ExpectSameRotation(child->GetWorldRotation(), q2, what);
    }
  }
  // A world matrix read back from a scaled frame goes back in unchanged.
  GMat3x4<float> before, after;
  plain->GetWorldMatrix(before);
  plain->SetWorldMatrix(before);
  plain->GetWorldMatrix(after);
  for (u32 i = 0; i < 12; ++i) EXPECT_NEAR(after[i], before[i], 1e-4f) << i;
}

TEST_F(GfxFrame, AZeroScaleAboveKeepsTheOldLocalValues) {
  CScnFrame* child = PlainFrame("plain", mParent.get(), GVec3<float>(1, 0, 0));
  child->SetLocalRotation(AxisAngle(0, 1, 0, 0.5f));
  mParent->SetScale(GVec3<float>(2, 0, 4), false);
  const GVec3<float> pos = child->GetLocalPosition();
  const TQuat rot = child->GetLocalRotation();
  child->SetWorldPosition(GVec3<float>(7, 7, 7));
  child->SetWorldTransform(GVec3<float>(7, 7, 7), AxisAngle(1, 0, 0, 1.0f));
  GMat3x4<float> w = GMat3x4<float>::Identity();
  w(0, 3) = 7;
  child->SetWorldMatrix(w);
  EXPECT_EQ(child->GetLocalPosition(), pos);
  EXPECT_EQ(child->GetLocalRotation().x, rot.x);
  EXPECT_EQ(child->GetLocalRotation().y, rot.y);
  EXPECT_EQ(child->GetLocalRotation().w, rot.w);
  const GVec3<float> world = child->GetWorldPosition();
  EXPECT_TRUE(std::isfinite(world.x) && std::isfinite(world.y) && std::isfinite(world.z));
}

TEST_F(GfxFrame, ComputedWorldMatrixOfADirtyChainMatchesTheUpdatedOne) {
  CScnFrame* a = PlainFrame("a", mParent.get(), GVec3<float>(1, 0, 0));
  CScnFrame* b = PlainFrame("b", a, GVec3<float>(0, 1, 0));
  gfx::CScnObj* inner = gfx::CWorld::CreateObject(HS("inner"), HS("inner"), b);
  inner->SetLocalPosition(GVec3<float>(0, 0, 1));
  inner->SetScale(GVec3<float>(0.5f, 0.5f, 0.5f), false);
  a->SetLocalRotation(AxisAngle(1, 0, 0, 0.4f));
  for (CScnFrame* f : {static_cast<CScnFrame*>(mParent.get()), a, b, static_cast<CScnFrame*>(inner)}) {
    mParent->SetLocalPosition(mParent->GetLocalPosition());
    ASSERT_TRUE(f->IsDirty());
    GMat3x4<float> computed, updated;
    f->ComputeWorldMatrix(computed);
    EXPECT_TRUE(f->IsDirty());
    f->GetWorldMatrix(updated);
    for (u32 i = 0; i < 12; ++i) EXPECT_NEAR(computed[i], updated[i], 1e-4f) << f->GetName().c_str() << " " << i;
  }
  // Positions below the object are scaled by it; only the object's own matrix carries its scale.
  mParent->SetScale(GVec3<float>(2, 2, 2), false);
  mParent->SetLocalRotation(TQuat::Identity());
  mParent->SetLocalPosition(GVec3<float>(0, 0, 0));
  a->SetLocalRotation(TQuat::Identity());
  GMat3x4<float> m;
  a->GetWorldMatrix(m);
  EXPECT_FLOAT_EQ(m(0, 3), 2.0f);
  EXPECT_FLOAT_EQ(m(0, 0), 2.0f);
  inner->GetWorldMatrix(m);
  ExpectNear(GVec3<float>(m(0, 3), m(1, 3), m(2, 3)), GVec3<float>(2, 2, 2), "inner");
  EXPECT_FLOAT_EQ(m(0, 0), 0.5f);
}

TEST_F(GfxFrame, APlainFrameCutOffFromItsOwnerIsItsOwnRoot) {
  mParent->SetLocalRotation(TQuat::Identity());
  mParent->SetLocalPosition(GVec3<float>(0, 0, 0));
  mParent->SetScale(GVec3<float>(2, 2, 2), false);
  dtl::CRefPtr<CScnFrame> a(PlainFrame("a", mParent.get(), GVec3<float>(1, 0, 0)));
  CScnFrame* b = PlainFrame("b", a.get(), GVec3<float>(0, 1, 0));
  ExpectNear(b->GetWorldPosition(), GVec3<float>(2, 2, 0), "attached");

  CScnFrame::Detach(a.get());
  EXPECT_EQ(a->GetOwner(), nullptr);
  EXPECT_EQ(b->GetOwner(), nullptr);
  EXPECT_EQ(CScnFrame::FindByName(a.get(), HS("b"), 0), b);
  // Without an owner nothing scales it: b sits one unit above where a was left.
  b->SetLocalPosition(GVec3<float>(0, 1, 0));
  ExpectNear(b->GetWorldPosition(), GVec3<float>(2, 1, 0), "detached");
  a->SetLocalPosition(GVec3<float>(5, 0, 0));
  ExpectNear(b->GetWorldPosition(), GVec3<float>(5, 1, 0), "detached, moved");
  GMat3x4<float> m;
  a->GetWorldMatrix(m);
  EXPECT_FLOAT_EQ(m(0, 0), 1.0f);

  // Attached again, the frames belong to their new owner rather than to themselves.
  dtl::CRefPtr<gfx::CScnObj> other(gfx::CWorld::CreateObject(HS("other"), HS("other"), nullptr));
  CScnFrame::AddChild(other.get(), a.get());
  EXPECT_EQ(a->GetOwner(), other.get());
  EXPECT_EQ(b->GetOwner(), other.get());
  ExpectNear(b->GetWorldPosition(), GVec3<float>(5, 1, 0), "attached again");
}

}  // namespace
}  // namespace qoz::test
