#include <gtest/gtest.h>

#include "engine/phy/PhyTestUtil.h"
#include "numeric/GMat.h"
#include "phy/col/TContactManifold.h"

namespace qoz::phy::col {
namespace {

using test::Near;
using test::V3;

TContactPoint Contact(V3 a, V3 normal, float depth) {
  return {a, V3(a.x + normal.x * depth, a.y + normal.y * depth, a.z + normal.z * depth), normal, depth};
}

// A quarter turn about z followed by a shift.
GMat3x4<float> QuarterTurnZ(V3 t) {
  GMat3x4<float> m;
  m.SetColumn(0, V3(0, 1, 0));
  m.SetColumn(1, V3(-1, 0, 0));
  m.SetColumn(2, V3(0, 0, 1));
  m.SetTranslation(t);
  return m;
}

TEST(ContactManifoldTransform, MovesContactsAndRebuildsTheHeader) {
  TContactManifold m;
  m.mPoints[0] = Contact(V3(1, 0, 0), V3(1, 0, 0), 0.2f);
  m.mPoints[1] = Contact(V3(0, 0, 1), V3(0, 0, 1), 0.4f);
  m.mCount = 2;
  m.mNormal = V3(9, 9, 9);
  m.TransformAndRecomputeAvg(QuarterTurnZ(V3(10, 0, 0)));
  ASSERT_EQ(m.mCount, 2u);
  EXPECT_TRUE(Near(m.mPoints[0].mPointA, V3(10, 1, 0)));
  EXPECT_TRUE(Near(m.mPoints[0].mPointB, V3(10, 1.2f, 0)));
  EXPECT_TRUE(Near(m.mPoints[0].mNormal, V3(0, 1, 0)));
  EXPECT_TRUE(Near(m.mPoints[1].mPointA, V3(10, 0, 1)));
  EXPECT_TRUE(Near(m.mNormal, V3(0, 0.70710677f, 0.70710677f)));
  EXPECT_NEAR(m.mDepth, 0.3f, 1e-6f);

  // The identity keeps the contacts and only rebuilds the header.
  TContactManifold same;
  same.mPoints[0] = Contact(V3(1, 2, 3), V3(0, 2, 0), 0.5f);
  same.mCount = 1;
  same.TransformAndRecomputeAvg(GMat3x4<float>::Identity());
  EXPECT_TRUE(Near(same.mPoints[0].mPointA, V3(1, 2, 3)));
  EXPECT_TRUE(Near(same.mPoints[0].mNormal, V3(0, 2, 0)));
  EXPECT_TRUE(Near(same.mNormal, V3(0, 1, 0)));
  EXPECT_EQ(same.mDepth, 0.5f);
}

TEST(ContactManifoldTransform, OpposedOrNoContactsLeaveItEmpty) {
  TContactManifold m;
  m.mPoints[0] = Contact(V3(0, 0, 0), V3(1, 0, 0), 0.1f);
  m.mPoints[1] = Contact(V3(0, 0, 0), V3(-1, 0, 0), 0.1f);
  m.mCount = 2;
  m.TransformAndRecomputeAvg(QuarterTurnZ(V3(0, 0, 0)));
  EXPECT_EQ(m.mCount, 0u);
  EXPECT_TRUE(Near(m.mNormal, V3(0, 0, 0)));
  EXPECT_EQ(m.mDepth, 0.0f);

  TContactManifold none;
  none.mNormal = V3(1, 0, 0);
  none.mDepth = 2.0f;
  none.TransformAndRecomputeAvg(QuarterTurnZ(V3(1, 1, 1)));
  EXPECT_EQ(none.mCount, 0u);
  EXPECT_TRUE(Near(none.mNormal, V3(0, 0, 0)));
  EXPECT_EQ(none.mDepth, 0.0f);
}

TEST(ContactManifoldTransform, RelativeTransformOfAPlacementToItself) {
  GMat3x4<float> a = QuarterTurnZ(V3(3, -2, 5));
  GMat3x4<float> x;
  gla::Mul_InvMat3x4_Mat3x4(x, a, a, false);
  for (unsigned i = 0; i < 12; ++i) EXPECT_NEAR(x.m[i], GMat3x4<float>::Identity().m[i], 1e-6f) << i;
  // B placed one unit along A's local x lands at (1, 0, 0) in A's space.
  GMat3x4<float> b = QuarterTurnZ(V3(3, -1, 5));
  gla::Mul_InvMat3x4_Mat3x4(x, a, b, false);
  EXPECT_TRUE(Near(x.Translation(), V3(1, 0, 0)));
}

}  // namespace
}  // namespace qoz::phy::col
