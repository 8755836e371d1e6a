#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/phy/PhyTestUtil.h"
#include "phy/ContactPairAdapters.h"
#include "phy/GenPairTable.h"
#include "phy/TShapePrimitives.h"
#include "phy/TShapeTriMesh.h"
#include "phy/col/BoxRegions.h"

namespace qoz::phy {
namespace {

using col::TContactManifold;
using col::TPairCache;
using test::Near;
using test::V3;

// Any kind number over a shape that holds nothing (a mesh shape without its mesh): stands for the
// cylinder, which has no class, and for kinds out of range.
class TKindOnly : public TShapeFullTriMesh {
 public:
  explicit TKindOnly(u32 kind) : mKind(kind) {}
  u32 GetKind() const override { return mKind; }
  u32 mKind;
};

GMat3x4<float> At(V3 t) {
  GMat3x4<float> m = GMat3x4<float>::Identity();
  m.SetTranslation(t);
  return m;
}

// A manifold with recognisable contents, to see what a call changed.
TContactManifold Marked() {
  TContactManifold m;
  m.mNormal = V3(7, 8, 9);
  m.mDepth = 3.0f;
  m.mCount = 1;
  m.mPoints[0] = {V3(1, 2, 3), V3(4, 5, 6), V3(0, 1, 0), 0.25f};
  return m;
}

bool Same(const TContactManifold& a, const TContactManifold& b) {
  if (a.mCount != b.mCount || a.mDepth != b.mDepth || !Near(a.mNormal, b.mNormal, 0)) return false;
  for (u32 i = 0; i < a.mCount && i < TContactManifold::kMaxContacts; ++i) {
    const col::TContactPoint &p = a.mPoints[i], &q = b.mPoints[i];
    if (!Near(p.mPointA, q.mPointA, 0) || !Near(p.mPointB, q.mPointB, 0) || !Near(p.mNormal, q.mNormal, 0) ||
        p.mDepth != q.mDepth)
      return false;
  }
  return true;
}

struct GenPairTable : ::testing::Test {
  void SetUp() override {
    InitGenPairTable();
    col::InitBoxRegionTable();
    mSphere.mRadius = 1.0f;
    mSphere.mRadiusSq = 1.0f;
    mBox.mHalfExtents = V3(1, 1, 1);
    mCapsule.mRadius = 0.5f;
    mCapsule.mRadiusSq = 0.25f;
    mCapsule.mLength = 1.0f;
  }

  const IShape* Shape(u32 kind) {
    switch (kind) {
      case kShapeSphere:
        return &mSphere;
      case kShapeCapsule:
        return &mCapsule;
      case kShapeBox:
        return &mBox;
      case kShapePlane:
        return &mPlane;
      case kShapeConvexTriMesh:
        return &mConvex;
      case kShapeFullTriMesh:
        return &mFull;
      case kShapeGroundTriMesh:
        return &mGround;
      default:
        return &mOthers[kind];
    }
  }

  TShapeSphere mSphere;
  TShapeCapsule mCapsule;
  TShapeBox mBox;
  TShapePlane mPlane;
  // Without meshes: their cells answer nothing.
  TShapeConvexTriMesh mConvex;
  TShapeFullTriMesh mFull;
  TShapeGroundTriMesh mGround;
  TKindOnly mOthers[kShapeKindCount] = {TKindOnly(0), TKindOnly(1), TKindOnly(2), TKindOnly(3),
                                        TKindOnly(4), TKindOnly(5), TKindOnly(6), TKindOnly(7)};
};

TEST_F(GenPairTable, EveryKindPairLandsOnItsOwnCell) {
  const TGenPairEntry* first = GenPairEntry(0, 0);
  ASSERT_NE(first, nullptr);
  // Every shape sits in every other: only a filled cell can answer true.
  const GMat3x4<float> frameA = At(V3(0.5f, 0, 0)), frameB = At(V3());
  for (u32 a = 0; a < kShapeKindCount; ++a) {
    for (u32 b = 0; b < kShapeKindCount; ++b) {
      const TGenPairEntry* entry = GenPairEntry(a, b);
      ASSERT_EQ(entry, first + a * 8 + b) << a << ", " << b;
      ASSERT_NE(entry->mOverlap, nullptr);
      ASSERT_NE(entry->mContact, nullptr);

      // The primitives all sit in each other (the plane is z = 0 through them); plane against plane
      // and every cell of the cylinder and the meshes stay empty.
      const auto primitive = [](u32 k) { return k <= kShapeBox || k == kShapePlane; };
      const bool filled = primitive(a) && primitive(b) && !(a == kShapePlane && b == kShapePlane);
      TContactManifold m;
      EXPECT_EQ(GenContactShapes(Shape(a), frameA, Shape(b), frameB, &m, nullptr), filled) << a << ", " << b;
      EXPECT_EQ(m.mCount > 0, filled) << a << ", " << b;
      EXPECT_EQ(GenOverlapShapes(Shape(a), frameA, Shape(b), frameB, nullptr), filled) << a << ", " << b;
    }
  }
  // The two orders of sphere and box run different functions: one mirrors the other.
  EXPECT_EQ(GenPairEntry(kShapeSphere, kShapeBox)->mContact, &ContactPairAdapter_SphereVsBox);
  EXPECT_NE(GenPairEntry(kShapeBox, kShapeSphere)->mContact, &ContactPairAdapter_SphereVsBox);
}

TEST_F(GenPairTable, KindsOutOfRangeAreRefused) {
  const u32 bad[] = {kShapeKindCount, 9, 64, 0x7FFFFFFF, 0xFFFFFFFF};
  for (u32 k : bad) {
    EXPECT_EQ(GenPairEntry(k, 0), nullptr) << k;
    EXPECT_EQ(GenPairEntry(0, k), nullptr) << k;
    EXPECT_EQ(GenPairEntry(k, k), nullptr) << k;
    // A kind that would reach the sphere-box cell through a wrapped index is refused too.
    TKindOnly odd(k);
    for (const auto& [a, b] : {std::pair<const IShape*, const IShape*>{&odd, &mBox}, {&mSphere, &odd}, {&odd, &odd}}) {
      TContactManifold m = Marked();
      EXPECT_FALSE(GenContactShapes(a, At(V3()), b, At(V3()), &m, nullptr)) << k;
      EXPECT_TRUE(Same(m, Marked())) << k;
      EXPECT_FALSE(GenOverlapShapes(a, At(V3()), b, At(V3()), nullptr)) << k;
    }
  }
}

TEST_F(GenPairTable, SphereBoxThroughTheDispatchAndMirrored) {
  // The box turned a quarter about z and moved, so frames and fields are really read.
  GMat3x4<float> boxFrame;
  boxFrame.SetColumn(0, V3(0, 1, 0));
  boxFrame.SetColumn(1, V3(-1, 0, 0));
  boxFrame.SetColumn(2, V3(0, 0, 1));
  boxFrame.SetTranslation(V3(3, -2, 1));
  mBox.mHalfExtents = V3(2, 1, 0.5f);
  // In world space the box spans x 2 to 4, y -4 to 0, z 0.5 to 1.5.
  const struct {
    const char* what;
    V3 centre;
    float radius;
    bool hit;
  } cases[] = {
      {"face", V3(3, 0.5f, 1), 1.0f, true},         {"edge", V3(1.85f, 0.35f, 1), 1.0f, true},
      {"corner", V3(1.6f, 0.4f, 1.9f), 1.0f, true}, {"inside", V3(3, -2, 1.2f), 0.25f, true},
      {"clear", V3(3, 2, 1), 1.0f, false},
  };
  for (const auto& c : cases) {
    mSphere.mRadius = c.radius;
    mSphere.mRadiusSq = c.radius * c.radius;
    const GMat3x4<float> sphereFrame = At(c.centre);

    TContactManifold direct;
    const bool hit = col::ContactSphereVsBox(c.centre, c.radius, boxFrame, mBox.mHalfExtents, &direct, nullptr);
    ASSERT_EQ(hit, c.hit) << c.what;

    TContactManifold forward;
    EXPECT_EQ(GenContactShapes(&mSphere, sphereFrame, &mBox, boxFrame, &forward, nullptr), c.hit) << c.what;
    EXPECT_TRUE(Same(forward, direct)) << c.what;

    TContactManifold mirrored;
    ASSERT_EQ(GenContactShapes(&mBox, boxFrame, &mSphere, sphereFrame, &mirrored, nullptr), c.hit) << c.what;
    if (!c.hit) continue;
    ASSERT_EQ(mirrored.mCount, direct.mCount) << c.what;
    EXPECT_TRUE(Near(mirrored.mNormal, col::v3::Neg(direct.mNormal), 0)) << c.what;
    EXPECT_EQ(mirrored.mDepth, direct.mDepth) << c.what;
    for (u32 i = 0; i < direct.mCount; ++i) {
      EXPECT_TRUE(Near(mirrored.mPoints[i].mPointA, direct.mPoints[i].mPointB, 0)) << c.what;
      EXPECT_TRUE(Near(mirrored.mPoints[i].mPointB, direct.mPoints[i].mPointA, 0)) << c.what;
      EXPECT_TRUE(Near(mirrored.mPoints[i].mNormal, col::v3::Neg(direct.mPoints[i].mNormal), 0)) << c.what;
      EXPECT_EQ(mirrored.mPoints[i].mDepth, direct.mPoints[i].mDepth) << c.what;
    }
  }
}

TEST_F(GenPairTable, PlanesChooseTheirRoutineByTheHalfSpaceFlag) {
  // The plane z = 1: normal column 2, offset -1; its translation does not move it.
  mPlane.mOffset = -1.0f;
  const GMat3x4<float> behind = At(V3(0, 0, 0.5f));
  for (const V3 planeAt : {V3(), V3(30, -4, 100)}) {
    TContactManifold m;
    mPlane.mOneSided = 0;
    ASSERT_TRUE(GenContactShapes(&mSphere, behind, &mPlane, At(planeAt), &m, nullptr));
    EXPECT_TRUE(Near(m.mNormal, V3(0, 0, -1)));
    EXPECT_FLOAT_EQ(m.mDepth, 0.5f);
    mPlane.mOneSided = 1;
    ASSERT_TRUE(GenContactShapes(&mSphere, behind, &mPlane, At(planeAt), &m, nullptr));
    EXPECT_TRUE(Near(m.mNormal, V3(0, 0, 1)));
    EXPECT_FLOAT_EQ(m.mDepth, 1.5f);
    // Plane first: the same contact turned round.
    ASSERT_TRUE(GenContactShapes(&mPlane, At(planeAt), &mSphere, behind, &m, nullptr));
    EXPECT_TRUE(Near(m.mNormal, V3(0, 0, -1)));
    EXPECT_TRUE(Near(m.mPoints[0].mPointB, V3(0, 0, -0.5f)));
  }
}

// A fresh process (not a fork of one that may have started the module): the table is still empty
// there, and the dispatch must answer false rather than call a null entry.
TEST(GenPairTableBeforeStart, DispatchAnswersFalseAndLeavesTheManifold) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto untouched = [] {
    TShapeSphere a;
    TShapeSphere b;
    a.mRadius = b.mRadius = 1.0f;
    a.mRadiusSq = b.mRadiusSq = 1.0f;
    TContactManifold m = Marked();
    const bool contact = GenContactShapes(&a, At(V3()), &b, At(V3(0.5f, 0, 0)), &m, nullptr);
    const bool overlap = GenOverlapShapes(&a, At(V3()), &b, At(V3(0.5f, 0, 0)), nullptr);
    return !contact && !overlap && Same(m, Marked());
  };
  EXPECT_EXIT(std::exit(untouched() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// Each order of a pair, same kinds included, must give the other's contact turned round: the same
// depth, the opposite normal and the same points with their ends exchanged.
TEST_F(GenPairTable, BothOrdersOfEveryPrimitivePairAgree) {
  GMat3x4<float> turned;
  turned.SetColumn(0, V3(0.8f, 0.6f, 0));
  turned.SetColumn(1, V3(-0.6f, 0.8f, 0));
  turned.SetColumn(2, V3(0, 0, 1));
  const V3 offsets[] = {V3(0.6f, 0.3f, 0.9f), V3(1.2f, -0.4f, 0.3f), V3(0.1f, 1.3f, -0.5f)};
  const u32 kinds[] = {kShapeSphere, kShapeCapsule, kShapeBox, kShapePlane};
  u32 compared = 0;
  for (u32 a : kinds)
    for (u32 b : kinds) {
      if (a == kShapePlane && b == kShapePlane) continue;
      for (const V3& offset : offsets) {
        SCOPED_TRACE(testing::Message() << a << ", " << b << " at " << offset.x << " " << offset.y << " " << offset.z);
        GMat3x4<float> frameB = turned;
        frameB.SetTranslation(offset);
        TContactManifold ab, ba;
        const bool hit = GenContactShapes(Shape(a), At(V3()), Shape(b), frameB, &ab, nullptr);
        ASSERT_EQ(GenContactShapes(Shape(b), frameB, Shape(a), At(V3()), &ba, nullptr), hit);
        if (!hit) continue;
        ++compared;
        EXPECT_NEAR(ab.mDepth, ba.mDepth, 1e-5f);
        EXPECT_TRUE(Near(ab.mNormal, col::v3::Neg(ba.mNormal), 1e-5f));
        ASSERT_EQ(ab.mCount, ba.mCount);
        // The points may come in another order: each of one side has its exchanged twin.
        for (u32 i = 0; i < ab.mCount; ++i) {
          bool twin = false;
          for (u32 j = 0; j < ba.mCount && !twin; ++j)
            twin = Near(ab.mPoints[i].mPointA, ba.mPoints[j].mPointB, 1e-4f) &&
                   Near(ab.mPoints[i].mPointB, ba.mPoints[j].mPointA, 1e-4f) &&
                   std::fabs(ab.mPoints[i].mDepth - ba.mPoints[j].mDepth) <= 1e-4f;
          EXPECT_TRUE(twin) << "point " << i;
        }
      }
    }
  EXPECT_GT(compared, 20u);
}

TEST_F(GenPairTable, MirroredPairsHandTheRoutineTheShapesExchanged) {
  // The pair cache reaches the routine in both orders: a separating plane stored through one order
  // rejects the sphere through the other.
  TPairCache cache;
  TContactManifold m;
  EXPECT_FALSE(GenContactShapes(&mBox, At(V3()), &mSphere, At(V3(0, 0, 2)), &m, &cache));
  EXPECT_EQ(cache.mFlags, u32(TPairCache::kHasSeparatingPlane));
  EXPECT_TRUE(Near(cache.mPlaneNormal, V3(0, 0, 1)));
  EXPECT_EQ(cache.mPlaneOffset, -1.0f);
}

// Stand-ins for pair routines that record how they were called.
const IShape* gSeenA = nullptr;
const IShape* gSeenB = nullptr;
float gSeenAx = 0.0f;

bool FailingContact(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>&,
                    TContactManifold* manifold, TPairCache*) {
  gSeenA = a;
  gSeenB = b;
  gSeenAx = frameA.Column(3).x;
  // A routine may leave partial work behind when it gives up.
  manifold->mNormal = V3(0, 0, 1);
  manifold->mCount = 1;
  manifold->mPoints[0] = {V3(1, 0, 0), V3(2, 0, 0), V3(0, 0, 1), 0.5f};
  return false;
}

bool OverlapWhenAIsTheSphere(const IShape* a, const GMat3x4<float>& frameA, const IShape* b, const GMat3x4<float>&,
                             TPairCache*) {
  gSeenA = a;
  gSeenB = b;
  gSeenAx = frameA.Column(3).x;
  return a->GetKind() == kShapeSphere;
}

TEST_F(GenPairTable, MirroredContactThatFailsIsLeftAsTheRoutineLeftIt) {
  TContactManifold m;
  EXPECT_FALSE(GenMirroredContact<FailingContact>(&mBox, At(V3(5, 0, 0)), &mSphere, At(V3(-5, 0, 0)), &m, nullptr));
  EXPECT_EQ(gSeenA, &mSphere);
  EXPECT_EQ(gSeenB, &mBox);
  EXPECT_EQ(gSeenAx, -5.0f);
  EXPECT_TRUE(Near(m.mNormal, V3(0, 0, 1), 0));
  EXPECT_TRUE(Near(m.mPoints[0].mPointA, V3(1, 0, 0), 0));
  EXPECT_TRUE(Near(m.mPoints[0].mNormal, V3(0, 0, 1), 0));
}

TEST_F(GenPairTable, MirroredOverlapExchangesTheShapesAndKeepsTheAnswer) {
  EXPECT_TRUE(GenMirroredOverlap<OverlapWhenAIsTheSphere>(&mBox, At(V3(5, 0, 0)), &mSphere, At(V3(-5, 0, 0)), nullptr));
  EXPECT_EQ(gSeenA, &mSphere);
  EXPECT_EQ(gSeenB, &mBox);
  EXPECT_EQ(gSeenAx, -5.0f);
  EXPECT_FALSE(GenMirroredOverlap<OverlapWhenAIsTheSphere>(&mSphere, At(V3()), &mBox, At(V3()), nullptr));
}

}  // namespace
}  // namespace qoz::phy
