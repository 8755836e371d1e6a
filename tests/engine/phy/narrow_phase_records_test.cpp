#include <gtest/gtest.h>

#include "engine/phy/PhyTestUtil.h"
#include "phy/col/NarrowPhaseRecords.h"
#include "phy/col/TContactManifold.h"

namespace qoz::phy::col {
namespace {

using test::Near;
using test::V3;

TEST(NarrowPhaseRecords, RayRecordKeepsTheNearestHitAndCountsAll) {
  TRayCollisionData hit;
  EXPECT_EQ(hit.mTriangle, -1);
  hit.AddHit(5.0f, V3(1, 0, 0), true);
  hit.AddHit(2.0f, V3(0, 1, 0), true);
  hit.AddHit(3.0f, V3(0, 0, 1), true);
  hit.AddHit(2.0f, V3(0, 0, -1), true);  // a tie keeps the first
  EXPECT_EQ(hit.mHitCount, 4u);
  EXPECT_EQ(hit.mDistance, 2.0f);
  EXPECT_TRUE(Near(hit.mNormal, V3(0, 1, 0)));

  TRayCollisionData noNormals;
  noNormals.AddHit(1.0f, V3(1, 0, 0), false);
  EXPECT_EQ(noNormals.mDistance, 1.0f);
  EXPECT_TRUE(Near(noNormals.mNormal, V3(0, 0, 0)));
}

TEST(NarrowPhaseRecords, ProjectionRecordSumsCorrections) {
  TProjectionData p;
  p.AddCorrection(V3(1, 0, 0));
  p.AddCorrection(V3(0, 2, -1));
  EXPECT_EQ(p.mCount, 2u);
  EXPECT_TRUE(Near(p.mDisplacement, V3(1, 2, -1)));
}

TEST(NarrowPhaseRecords, FeatureIdsOfOneTriangle) {
  const u32 t = 0x1234;
  const u32 vertices[3] = {VertexFeatureId(7), VertexFeatureId(8), VertexFeatureId(300)};
  for (u32 v : vertices) EXPECT_EQ(v & 0xFFFFu, 0xFFFFu);
  EXPECT_EQ(vertices[2], (300u << 16) | 0xFFFFu);
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(EdgeFeatureId(k, t) & 0xFFFFu, t);
    EXPECT_EQ(EdgeFeatureId(k, t) >> 16, k);  // edges differ only in bits 16-17
  }
  EXPECT_EQ(FaceFeatureId(t), 0xFFFF1234u);
  EXPECT_EQ(gDistanceTolerance, 0.001f);
  EXPECT_EQ(gParallelTolerance, 0.02f);
}

TContactPoint Contact(V3 a, V3 normal, float depth) {
  return {a, V3(a.x + normal.x * depth, a.y + normal.y * depth, a.z + normal.z * depth), normal, depth};
}

TEST(ContactManifold, HeaderIsTheMeanNormalAndDepth) {
  TContactManifold m;
  m.mPoints[0] = Contact(V3(0, 0, 0), V3(0, 0, 1), 0.1f);
  m.mPoints[1] = Contact(V3(1, 0, 0), V3(1, 0, 0), 0.3f);
  m.mCount = 2;
  m.RecomputeAvg();
  EXPECT_EQ(m.mCount, 2u);
  EXPECT_TRUE(Near(m.mNormal, V3(0.70710677f, 0, 0.70710677f)));
  EXPECT_NEAR(m.mDepth, 0.2f, 1e-6f);
}

TEST(ContactManifold, CancellingNormalsLeaveItEmpty) {
  TContactManifold m;
  m.mPoints[0] = Contact(V3(0, 0, 0), V3(0, 0, 1), 0.1f);
  m.mPoints[1] = Contact(V3(1, 0, 0), V3(0, 0.01f, -1), 0.1f);
  m.mCount = 2;
  m.RecomputeAvg();
  EXPECT_EQ(m.mCount, 0u);
  EXPECT_TRUE(Near(m.mNormal, V3(0, 0, 0)));
  EXPECT_EQ(m.mDepth, 0.0f);

  // A count past the storage takes part only with the stored contacts.
  TContactManifold full;
  for (u32 i = 0; i < TContactManifold::kMaxContacts; ++i) full.mPoints[i] = Contact(V3(0, 0, 0), V3(0, 1, 0), 1.0f);
  full.mCount = TContactManifold::kMaxContacts + 3;
  full.RecomputeAvg();
  EXPECT_EQ(full.mCount, TContactManifold::kMaxContacts);
  EXPECT_TRUE(Near(full.mNormal, V3(0, 1, 0)));
}

TEST(ContactManifold, MirrorSwapsPointsAndNegatesNormals) {
  TContactManifold m;
  m.mPoints[0] = Contact(V3(1, 2, 3), V3(0, 0, 1), 0.5f);
  m.mCount = 1;
  m.RecomputeAvg();
  m.Mirror();
  EXPECT_TRUE(Near(m.mNormal, V3(0, 0, -1)));
  EXPECT_TRUE(Near(m.mPoints[0].mPointA, V3(1, 2, 3.5f)));
  EXPECT_TRUE(Near(m.mPoints[0].mPointB, V3(1, 2, 3)));
  EXPECT_TRUE(Near(m.mPoints[0].mNormal, V3(0, 0, -1)));
  EXPECT_EQ(m.mPoints[0].mDepth, 0.5f);
  // The mirrored contact keeps the convention: B is A moved by normal * depth.
  const TContactPoint& p = m.mPoints[0];
  EXPECT_TRUE(Near(p.mPointB, V3(p.mPointA.x + p.mNormal.x * p.mDepth, p.mPointA.y + p.mNormal.y * p.mDepth,
                                 p.mPointA.z + p.mNormal.z * p.mDepth)));
  m.Mirror();
  EXPECT_TRUE(Near(m.mPoints[0].mPointA, V3(1, 2, 3)));
  EXPECT_TRUE(Near(m.mNormal, V3(0, 0, 1)));
}

}  // namespace
}  // namespace qoz::phy::col
