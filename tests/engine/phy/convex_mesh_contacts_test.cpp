// Contacts and overlaps of convex meshes (by their separating-axis features) with spheres and
// planes, directly and through the shape-pair table.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/phy/ContactCheck.h"
#include "engine/phy/PhyTestUtil.h"
#include "phy/CTriMesh_Descriptor.h"
#include "phy/GenPairTable.h"
#include "phy/PhyModule.h"
#include "phy/TShapePrimitives.h"
#include "phy/TShapeTriMesh.h"
#include "phy/col/ConvexMeshContacts.h"

namespace qoz::test {
namespace {

using namespace phy::col;
using phy::res_trimesh::TBoxSAT;
using phy::res_trimesh::TConvexSAT;

const V3 kUp(0, 0, 1);

GMat3x4<float> RotationX(float angle, V3 t) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Frame(V3(1, 0, 0), V3(0, c, s), V3(0, -s, c), t);
}

// A frame turned by a random unit quaternion, placed at t.
template <class Draw>
GMat3x4<float> RandomRotation(Draw&& u, V3 t) {
  float q[4] = {u(), u(), u(), u()};
  const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  const float x = q[0] / l, y = q[1] / l, z = q[2] / l, w = q[3] / l;
  return Frame(V3(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)),
               V3(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)),
               V3(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)), t);
}

struct Cube : ::testing::Test {
  TBoxSAT mBox;
  void SetUp() override {
    ASSERT_TRUE(mBox.IsValid());
    mBox.SetHalfExtents(V3(1, 1, 1));
  }
  const TConvexSAT& F() const { return mBox; }
};

// ---- sphere

TEST_F(Cube, SphereWorkedVectorsAndTheCachedPlane) {
  const GMat3x4<float> at = Translated(V3());
  TPairCache cache;
  TContactManifold m;
  ASSERT_TRUE(ContactSphereVsConvexTriMesh(V3(0.2f, 0.3f, 1.4f), 0.5f, at, F(), &m, &cache));
  ASSERT_EQ(m.mCount, 1u);
  EXPECT_TRUE(Near(m.mNormal, kUp));
  EXPECT_NEAR(m.mDepth, 0.1f, 1e-6f);
  EXPECT_TRUE(Near(m.mPoints[0].mPointA, V3(0.2f, 0.3f, 0.9f)));
  EXPECT_TRUE(Near(m.mPoints[0].mPointB, V3(0.2f, 0.3f, 1.0f)));
  EXPECT_EQ(cache.mFlags & TPairCache::kHasSeparatingPlane, u32(TPairCache::kHasSeparatingPlane));
  EXPECT_TRUE(Near(cache.mPlaneNormal, kUp));
  EXPECT_NEAR(cache.mPlaneOffset, -1.0f, 1e-6f);
  EXPECT_TRUE(ContactsConsistent(m));

  // The cached plane alone rejects: a plane that no face of the cube has still answers.
  TPairCache planted;
  planted.mFlags = TPairCache::kHasSeparatingPlane;
  planted.mPlaneNormal = V3(1, 0, 0);
  planted.mPlaneOffset = 5.0f;
  EXPECT_FALSE(ContactSphereVsConvexTriMesh(V3(0, 0, 0), 0.5f, at, F(), &m, &planted));
  EXPECT_FALSE(ContactSphereVsConvexTriMesh(V3(0.2f, 0.3f, 1.6f), 0.5f, at, F(), &m, &cache));

  TContactManifold corner;
  ASSERT_TRUE(ContactSphereVsConvexTriMesh(V3(1.2f, 1.2f, 1.2f), 0.5f, at, F(), &corner, nullptr));
  EXPECT_TRUE(Near(corner.mNormal, Normalized(V3(1, 1, 1))));
  EXPECT_NEAR(corner.mDepth, 0.5f - 0.2f * std::sqrt(3.0f), 1e-5f);

  TContactManifold edge;
  ASSERT_TRUE(ContactSphereVsConvexTriMesh(V3(1.2f, 0.0f, 1.2f), 0.5f, at, F(), &edge, nullptr));
  EXPECT_TRUE(Near(edge.mNormal, Normalized(V3(1, 0, 1))));
  EXPECT_NEAR(edge.mDepth, 0.5f - 0.2f * std::sqrt(2.0f), 1e-5f);
}

TEST_F(Cube, SphereCentreInsideOnOrJustOffTheSurface) {
  const GMat3x4<float> at = Translated(V3(5, 0, 0));
  TContactManifold m;
  // Inside: the nearest face plane, depth radius + its distance.
  ASSERT_TRUE(ContactSphereVsConvexTriMesh(V3(5, 0, 0.7f), 0.5f, at, F(), &m, nullptr));
  EXPECT_TRUE(Near(m.mNormal, kUp));
  EXPECT_NEAR(m.mDepth, 0.8f, 1e-6f);
  // On the plane (distance 0) the face counts as inside.
  ASSERT_TRUE(ContactSphereVsConvexTriMesh(V3(5.3f, 0.2f, 1.0f), 0.5f, at, F(), &m, nullptr));
  EXPECT_TRUE(Near(m.mNormal, kUp));
  EXPECT_NEAR(m.mDepth, 0.5f, 1e-6f);
  // Just off the surface: the face's normal, not an offset too short to normalise.
  ASSERT_TRUE(ContactSphereVsConvexTriMesh(V3(5.3f, 0.2f, 1.0000005f), 0.5f, at, F(), &m, nullptr));
  EXPECT_TRUE(Near(m.mNormal, kUp));
  EXPECT_NEAR(Length(m.mPoints[0].mNormal), 1.0f, 1e-6f);
  EXPECT_NEAR(m.mDepth, 0.5f, 1e-5f);
  // Separated by one face: that face is cached even when others came first.
  TPairCache cache;
  EXPECT_FALSE(ContactSphereVsConvexTriMesh(V3(5, -3, 0), 0.5f, at, F(), &m, &cache));
  EXPECT_TRUE(Near(cache.mPlaneNormal, V3(0, -1, 0)));
}

TEST(ConvexSphere, ACentreDeeperThanAnyBoundKeepsAFace) {
  TBoxSAT big;
  ASSERT_TRUE(big.IsValid());
  big.SetHalfExtents(V3(300000, 300000, 300000));
  TContactManifold m;
  ASSERT_TRUE(ContactSphereVsConvexTriMesh(V3(0, 0, 0), 1.0f, Translated(V3()), big, &m, nullptr));
  ASSERT_EQ(m.mCount, 1u);
  EXPECT_NEAR(Length(m.mNormal), 1.0f, 1e-6f);
  EXPECT_NEAR(m.mDepth, 300001.0f, 1.0f);
}

// ---- capsule

TEST_F(Cube, CapsuleWorkedVectorsFaceFallbackAndEdge) {
  const GMat3x4<float> at = Translated(V3());
  const float depth = 0.5f - 0.3f * std::sqrt(2.0f);
  // Along x beside the top edge: no part of the segment over either face, the boundary's point.
  TPairCache cache;
  TContactManifold m;
  ASSERT_TRUE(ContactCapsuleVsConvexTriMesh(V3(0, 1.3f, 1.3f), V3(1, 0, 0), 0.5f, 1.0f, at, F(), &m, &cache));
  ASSERT_EQ(m.mCount, 1u);
  EXPECT_TRUE(Near(m.mNormal, Normalized(V3(0, 1, 1))));
  EXPECT_NEAR(m.mDepth, depth, 1e-5f);
  EXPECT_EQ(cache.mFeature[0], -1);
  EXPECT_TRUE(ContactsConsistent(m));
  // Across that edge: the edge axis, and the cache names its edge direction.
  TPairCache edgeCache;
  ASSERT_TRUE(ContactCapsuleVsConvexTriMesh(V3(0, 1.3f, 1.3f), Normalized(V3(0, 1, -1)), 0.5f, 1.0f, at, F(), &m,
                                            &edgeCache));
  ASSERT_EQ(m.mCount, 1u);
  EXPECT_TRUE(Near(m.mNormal, Normalized(V3(0, 1, 1))));
  EXPECT_NEAR(m.mDepth, depth, 1e-5f);
  EXPECT_EQ(edgeCache.mFeature[0], 0);
  ASSERT_GE(edgeCache.mFeature[1], 0);
  ASSERT_LT(u32(edgeCache.mFeature[1]), F().mEdgeDirectionCount);
  EXPECT_NEAR(std::fabs(F().mEdgeDirections[edgeCache.mFeature[1]].mDirection.x), 1.0f, 1e-6f);
  EXPECT_NEAR(edgeCache.mLastDepth, depth, 1e-5f);
  // The cached axis rejects the pair once it separates it; a stale index is ignored.
  EXPECT_FALSE(ContactCapsuleVsConvexTriMesh(V3(0, 1.8f, 1.8f), Normalized(V3(0, 1, -1)), 0.5f, 1.0f, at, F(), &m,
                                             &edgeCache));
  EXPECT_EQ(edgeCache.mLastDepth, -1.0f);
  TPairCache stale = cache;
  stale.mFeature[1] = 4000;
  EXPECT_TRUE(ContactCapsuleVsConvexTriMesh(V3(0, 1.3f, 1.3f), V3(1, 0, 0), 0.5f, 1.0f, at, F(), &m, &stale));
}

TEST_F(Cube, CapsuleJustBesideAnEdgeWithinTheTolerance) {
  // Parallel to the top edge, the capsule's axes cannot separate it; the boundary decides, within
  // 1 % of the outer radius.
  const GMat3x4<float> at = Translated(V3());
  TPairCache cache;
  TContactManifold m;
  ASSERT_TRUE(ContactCapsuleVsConvexTriMesh(V3(0, 1.3f, 1.3f), V3(1, 0, 0), 0.42f, 1.0f, at, F(), &m, &cache));
  ASSERT_EQ(m.mCount, 1u);
  EXPECT_NEAR(m.mDepth, 0.42f - 0.3f * std::sqrt(2.0f), 1e-5f);
  EXPECT_LT(m.mDepth, 0.0f);
  EXPECT_TRUE(Near(m.mNormal, Normalized(V3(0, 1, 1))));
  EXPECT_FALSE(ContactCapsuleVsConvexTriMesh(V3(0, 1.3f, 1.3f), V3(1, 0, 0), 0.40f, 1.0f, at, F(), &m, &cache));
  EXPECT_EQ(cache.mFlags, 0u);
}

TEST_F(Cube, CapsuleOnAFace) {
  const GMat3x4<float> at = Translated(V3());
  const struct {
    V3 centre, axis;
    u32 count;
    float depth;
    const char* what;
  } cases[] = {
      {{0.2f, 0.1f, 1.8f}, {0, 0, 1}, 1, 0.2f, "standing"},
      {{0.2f, 0.1f, 1.3f}, {1, 0, 0}, 2, 0.2f, "lying"},
      // The axis runs through the top edge: no direction there, the face takes over.
      {{0, 1.0f, 1.0f}, Normalized(V3(0, 1, -1)), 1, 0.5f, "through an edge"},
  };
  for (const auto& c : cases) {
    TContactManifold m;
    ASSERT_TRUE(ContactCapsuleVsConvexTriMesh(c.centre, c.axis, 0.5f, 1.0f, at, F(), &m, nullptr)) << c.what;
    ASSERT_EQ(m.mCount, c.count) << c.what;
    EXPECT_TRUE(Near(m.mNormal, kUp)) << c.what;
    EXPECT_NEAR(m.mDepth, c.depth, 1e-5f) << c.what;
    EXPECT_TRUE(ContactsConsistent(m)) << c.what;
  }
  TContactManifold m;
  EXPECT_FALSE(ContactCapsuleVsConvexTriMesh(V3(0, 0, 2.1f), V3(0, 0, 1), 0.5f, 1.0f, at, F(), &m, nullptr));
}

// A capsule whose segment runs through a box-shaped hull: the box's three face normals and the
// segment's axis across its three edge directions give the exact depth (a segment and a box are two
// polytopes), computed here in double precision. Answers the least overlap of the segment alone
// (without the radius) as well, positive when the segment is inside.
double ExactCapsuleBoxDepth(V3 centre, V3 axis, float radius, float height, const GMat3x4<float>& box, V3 half,
                            double* segmentOverlap) {
  using D = GVec3<double>;
  const auto d = [](V3 v) { return D(v.x, v.y, v.z); };
  const auto dot = [](D x, D y) { return x.x * y.x + x.y * y.y + x.z * y.z; };
  const auto cross = [](D x, D y) { return D(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x); };
  const D a = d(axis), c = d(centre), t = d(box.Translation());
  D axes[6];
  for (u32 i = 0; i < 3; ++i) {
    axes[i] = d(box.Column(i));
    axes[3 + i] = cross(a, d(box.Column(i)));
  }
  double best = 1e30;
  for (const D& raw : axes) {
    const double len = std::sqrt(dot(raw, raw));
    if (len < 1e-3) continue;
    const D l = raw * (1.0 / len);
    double rb = 0;
    for (u32 i = 0; i < 3; ++i) rb += half[i] * std::fabs(dot(d(box.Column(i)), l));
    const double rc = 0.5 * height * std::fabs(dot(a, l)) + radius;
    const double gap = std::fabs(dot(c - t, l));
    best = std::fmin(best, rb + rc - gap);
  }
  *segmentOverlap = best - radius;
  return best;
}

TEST(ConvexCapsule, ASegmentThroughTheHullGetsTheExactDepth) {
  TBoxSAT box;
  ASSERT_TRUE(box.IsValid());
  std::mt19937 rng(8124);
  std::uniform_real_distribution<float> u(-1, 1), half(0.2f, 1.2f), unit(0, 1);
  u32 inside = 0, exact = 0;
  for (u32 i = 0; i < 20000 && inside < 4000; ++i) {
    const V3 h(half(rng), half(rng), half(rng));
    box.SetHalfExtents(h);
    float q[4] = {u(rng), u(rng), u(rng), u(rng)};
    const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    const float x = q[0] / l, y = q[1] / l, z = q[2] / l, w = q[3] / l;
    const GMat3x4<float> frame = Frame(V3(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)),
                                       V3(2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)),
                                       V3(2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)),
                                       V3(u(rng), u(rng), u(rng)));
    const V3 centre = V3(u(rng), u(rng), u(rng)) * 1.2f;
    const V3 axis = Normalized(V3(u(rng), u(rng), u(rng)));
    const float radius = 0.1f + 0.5f * unit(rng), height = 0.2f + 2.5f * unit(rng);
    double segment;
    const double depth = ExactCapsuleBoxDepth(centre, axis, radius, height, frame, h, &segment);
    if (segment < 2e-3) continue;
    ++inside;
    TContactManifold m;
    ASSERT_TRUE(ContactCapsuleVsConvexTriMesh(centre, axis, radius, height, frame, box, &m, nullptr))
        << i << " depth " << depth;
    ASSERT_TRUE(ContactsConsistent(m, 1e-3f)) << i;
    float deepest = 0.0f;
    for (u32 k = 0; k < m.mCount; ++k) deepest = std::fmax(deepest, m.mPoints[k].mDepth);
    exact += std::fabs(deepest - depth) <= 2e-3;
  }
  ASSERT_GT(inside, 3000u);
  EXPECT_GE(exact, inside - inside / 1000) << exact << " of " << inside;
}

// The distance of a segment from a box (frame, half sizes), in double precision: the distance of a
// point from a box is convex along the segment, so a ternary search finds its least value.
double SegmentBoxDistance(V3 a, V3 b, const GMat3x4<float>& box, V3 half) {
  const auto at = [&](double t) {
    double sq = 0;
    for (u32 i = 0; i < 3; ++i) {
      const V3 axis = box.Column(i);
      double d = 0;
      for (u32 k = 0; k < 3; ++k) d += (a[k] + (b[k] - a[k]) * t - box.Translation()[k]) * axis[k];
      const double out = std::fabs(d) - half[i];
      if (out > 0) sq += out * out;
    }
    return std::sqrt(sq);
  };
  double lo = 0, hi = 1;
  for (u32 i = 0; i < 200; ++i) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (at(m1) < at(m2)) hi = m2;
    else lo = m1;
  }
  return std::fmin(at(0.5 * (lo + hi)), std::fmin(at(0), at(1)));
}

// Random capsules about a random box-shaped hull (the box takes the drawn half sizes).
struct TRandomCapsule {
  V3 half;
  GMat3x4<float> frame;
  V3 centre, axis;
  float radius, height;
};
struct TRandomCapsules {
  std::mt19937 rng;
  float spread;
  std::uniform_real_distribution<float> u{-1, 1}, half{0.2f, 1.2f}, unit{0, 1};
  TRandomCapsules(u32 seed, float spread) : rng(seed), spread(spread) {}
  TRandomCapsule Next(TBoxSAT& box) {
    TRandomCapsule c;
    c.half = V3(half(rng), half(rng), half(rng));
    box.SetHalfExtents(c.half);
    c.frame = RandomRotation([&] { return u(rng); }, V3(u(rng), u(rng), u(rng)));
    c.centre = V3(u(rng), u(rng), u(rng)) * spread;
    c.axis = Normalized(V3(u(rng), u(rng), u(rng)));
    c.radius = 0.1f + 0.5f * unit(rng);
    c.height = 0.2f + 2.5f * unit(rng);
    return c;
  }
};

// Outside the hull: a capsule that reaches the box by more than 1e-3 always gets a contact whose
// depth is its reach (the separating axes over-estimate it near edges and corners), and one that
// stays short of it by more than the tolerance gets none.
TEST(ConvexCapsule, OutsideTheHullTheDepthIsTheReach) {
  TBoxSAT box;
  ASSERT_TRUE(box.IsValid());
  TRandomCapsules draw(8125, 2.5f);
  u32 touching = 0, apart = 0, exact = 0;
  for (u32 i = 0; i < 20000; ++i) {
    const auto [h, frame, centre, axis, radius, height] = draw.Next(box);
    const V3 e0 = centre - axis * (0.5f * height), e1 = centre + axis * (0.5f * height);
    const double distance = SegmentBoxDistance(e0, e1, frame, h);
    if (distance < 1e-3) continue;
    const double reach = radius - distance;
    TContactManifold m;
    const bool contact = ContactCapsuleVsConvexTriMesh(centre, axis, radius, height, frame, box, &m, nullptr);
    if (reach > 1e-3) {
      ++touching;
      EXPECT_TRUE(contact) << i << " reach " << reach;
      if (!contact) continue;
      float deepest = 0.0f;
      for (u32 k = 0; k < m.mCount; ++k) deepest = std::fmax(deepest, m.mPoints[k].mDepth);
      exact += std::fabs(deepest - reach) <= 2e-3;
    } else if (reach < -1e-3) {
      ++apart;
      // Within the tolerance (1 % of the larger size) a contact of that negative depth may stay.
      const float tol = 0.01f * std::fmax(0.5f * height + radius, box.mOuterRadius);
      if (reach < -tol - 1e-3) {
        EXPECT_FALSE(contact) << i << " reach " << reach;
      } else if (contact) {
        ASSERT_EQ(m.mCount, 1u) << i;
        EXPECT_NEAR(m.mDepth, reach, 2e-3) << i;
      }
    }
  }
  EXPECT_GT(touching, 1000u);
  EXPECT_GT(apart, 1000u);
  EXPECT_GE(exact, touching - touching / 1000) << exact << " of " << touching;
}

// A segment through the hull: the line along the normal through each contact's point on the
// segment (its point on the capsule moved back by the radius) crosses the hull, where the capsule
// truly meets it. The segment's own end may lie far to the side, beyond another face, and a push
// there would turn the body about a point it does not touch.
TEST(ConvexCapsule, ThroughTheHullTheContactLiesInIt) {
  TBoxSAT box;
  ASSERT_TRUE(box.IsValid());
  TRandomCapsules draw(77, 2.0f);
  u32 inside = 0, within = 0;
  for (u32 i = 0; i < 20000; ++i) {
    const auto [h, frame, centre, axis, radius, height] = draw.Next(box);
    double segment;
    (void)ExactCapsuleBoxDepth(centre, axis, radius, height, frame, h, &segment);
    if (segment < 2e-3) continue;
    ++inside;
    TContactManifold m;
    ASSERT_TRUE(ContactCapsuleVsConvexTriMesh(centre, axis, radius, height, frame, box, &m, nullptr)) << i;
    bool in = true;
    for (u32 k = 0; k < m.mCount; ++k) {
      const V3 onSegment = m.mPoints[k].mPointA + m.mNormal * radius;
      in = in && SegmentBoxDistance(onSegment - m.mNormal * 5.0f, onSegment + m.mNormal * 5.0f, frame, h) < 2e-3;
    }
    within += in;
  }
  ASSERT_GT(inside, 1000u);
  EXPECT_EQ(within, inside);
}

// ---- convex against convex

GMat3x4<float> RotationY(float angle, V3 t) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Frame(V3(c, 0, -s), V3(0, 1, 0), V3(s, 0, c), t);
}

struct Hulls : ::testing::Test {
  TBoxSAT mA, mB;
  void SetUp() override { ASSERT_TRUE(mA.IsValid() && mB.IsValid()); }
};

TEST_F(Hulls, ASmallBoxRestingOnALargeOneGetsFourCornersEitherWayRound) {
  mA.SetHalfExtents(V3(0.5f, 0.5f, 0.5f));
  mB.SetHalfExtents(V3(2, 2, 2));
  const struct {
    const TConvexSAT* a;
    GMat3x4<float> fa;
    const TConvexSAT* b;
    GMat3x4<float> fb;
    V3 normal;
  } cases[] = {
      {&mA, Translated(V3(0.3f, -0.2f, 2.45f)), &mB, Translated(V3()), kUp},
      {&mB, Translated(V3()), &mA, Translated(V3(0.3f, -0.2f, 2.45f)), V3(0, 0, -1)},
  };
  for (const auto& c : cases) {
    TContactManifold m;
    TPairCache cache;
    ASSERT_TRUE(ContactConvexVsConvexTriMesh(c.fa, *c.a, c.fb, *c.b, &m, &cache));
    ASSERT_EQ(m.mCount, 4u);
    EXPECT_TRUE(Near(m.mNormal, c.normal));
    for (u32 i = 0; i < 4; ++i) EXPECT_NEAR(m.mPoints[i].mDepth, 0.05f, 1e-5f);
    EXPECT_TRUE(ContactsConsistent(m));
    EXPECT_TRUE(ContactConvexVsConvexTriMesh(c.fa, *c.a, c.fb, *c.b, nullptr, nullptr));
    // The cached face keeps answering for the resting pair, and rejects it alone once lifted off.
    EXPECT_EQ(cache.mFlags, 0xAu);
    EXPECT_NEAR(cache.mLastDepth, 0.05f, 1e-5f);
    TContactManifold again;
    ASSERT_TRUE(ContactConvexVsConvexTriMesh(c.fa, *c.a, c.fb, *c.b, &again, &cache));
    EXPECT_EQ(again.mCount, 4u);
    GMat3x4<float> lifted = c.fa, liftedB = c.fb;
    if (c.a == &mA)
      lifted.SetTranslation(V3(0.3f, -0.2f, 2.6f));
    else
      liftedB.SetTranslation(V3(0.3f, -0.2f, 2.6f));
    EXPECT_FALSE(ContactConvexVsConvexTriMesh(lifted, *c.a, liftedB, *c.b, &again, &cache));
    EXPECT_EQ(cache.mLastDepth, -1.0f);
    EXPECT_TRUE(cache.mFlags & TPairCache::kAxisFromSeparatingAxes);
  }
  // An index left from another shape is not used.
  TPairCache stale;
  stale.mFlags = 0xA;
  stale.mFeature[0] = 4000;
  stale.mFeature[1] = -1;
  TContactManifold m;
  EXPECT_TRUE(ContactConvexVsConvexTriMesh(cases[0].fa, mA, cases[0].fb, mB, &m, &stale));
  EXPECT_EQ(m.mCount, 4u);
}

TEST_F(Hulls, EqualFacesTakeAsReferenceAndCrossingEdgesGiveOneContact) {
  mA.SetHalfExtents(V3(0.5f, 0.5f, 0.5f));
  mB.SetHalfExtents(V3(0.5f, 0.5f, 0.5f));
  TContactManifold m;
  ASSERT_TRUE(ContactConvexVsConvexTriMesh(Translated(V3(0, 0, 0.95f)), mA, Translated(V3()), mB, &m, nullptr));
  EXPECT_EQ(m.mCount, 4u);
  EXPECT_TRUE(Near(m.mNormal, kUp));
  EXPECT_TRUE(ContactsConsistent(m));

  // A turned about y over B turned about x: their edges cross at right angles, 0.05 deep.
  const float lift = std::sqrt(2.0f) - 0.05f;
  TPairCache cache;
  ASSERT_TRUE(ContactConvexVsConvexTriMesh(RotationY(0.78539816f, V3(0, 0, lift)), mA,
                                           RotationX(0.78539816f, V3()), mB, &m, &cache));
  ASSERT_EQ(m.mCount, 1u);
  EXPECT_TRUE(Near(m.mNormal, kUp, 1e-4f));
  EXPECT_NEAR(m.mDepth, 0.05f, 1e-4f);
  EXPECT_TRUE(Near(m.mPoints[0].mPointA, V3(0, 0, lift - 0.5f * std::sqrt(2.0f)), 1e-4f));
  EXPECT_GE(cache.mFeature[0], 0);
  EXPECT_GE(cache.mFeature[1], 0);

  // Edges that meet leave no direction between them: the edge pair's axis, from B towards A.
  ASSERT_TRUE(ContactConvexVsConvexTriMesh(RotationY(0.78539816f, V3(0, 0, std::sqrt(2.0f) - 1e-7f)), mA,
                                           RotationX(0.78539816f, V3()), mB, &m, nullptr));
  ASSERT_EQ(m.mCount, 1u);
  EXPECT_TRUE(Near(m.mPoints[0].mNormal, kUp, 1e-4f));
}

// Boxes: the 15 axes give the exact penetration depth, computed here in double precision.
double ExactBoxBoxDepth(const GMat3x4<float>& fa, V3 ha, const GMat3x4<float>& fb, V3 hb) {
  using D = GVec3<double>;
  const auto col = [](const GMat3x4<float>& f, u32 j) { return D(f.Column(j).x, f.Column(j).y, f.Column(j).z); };
  const auto dot = [](D x, D y) { return x.x * y.x + x.y * y.y + x.z * y.z; };
  const auto cross = [](D x, D y) { return D(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x); };
  D axes[15];
  u32 n = 0;
  for (u32 i = 0; i < 3; ++i) axes[n++] = col(fa, i);
  for (u32 i = 0; i < 3; ++i) axes[n++] = col(fb, i);
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 3; ++j) axes[n++] = cross(col(fa, i), col(fb, j));
  const D d = col(fb, 3) - col(fa, 3);
  double best = 1e30;
  for (const D& raw : axes) {
    const double len = std::sqrt(dot(raw, raw));
    if (len < 1e-3) continue;
    const D l = raw * (1.0 / len);
    double ra = 0, rb = 0;
    for (u32 i = 0; i < 3; ++i) {
      ra += ha[i] * std::fabs(dot(col(fa, i), l));
      rb += hb[i] * std::fabs(dot(col(fb, i), l));
    }
    best = std::fmin(best, ra + rb - std::fabs(dot(d, l)));
  }
  return best;
}

TEST_F(Hulls, EveryOverlappingBoxPairGetsAContact) {
  // A corner of one box poking past a smaller reference face clips to nothing: the pairs that
  // overlap must still get their contact.
  std::mt19937 rng(13293);
  std::uniform_real_distribution<float> u(-1, 1), half(0.2f, 1.0f);
  const auto draw = [&] { return u(rng); };
  u32 overlapping = 0;
  for (u32 i = 0; i < 40000; ++i) {
    const V3 ha(half(rng), half(rng), half(rng)), hb(half(rng), half(rng), half(rng));
    mA.SetHalfExtents(ha);
    mB.SetHalfExtents(hb);
    const V3 at = V3(u(rng), u(rng), u(rng)) * 1.5f;
    const GMat3x4<float> fa = RandomRotation(draw, at), fb = RandomRotation(draw, V3());
    if (!ContactConvexVsConvexTriMesh(fa, mA, fb, mB, nullptr, nullptr)) continue;
    ++overlapping;
    TContactManifold m;
    ASSERT_TRUE(ContactConvexVsConvexTriMesh(fa, mA, fb, mB, &m, nullptr)) << i;
    ASSERT_TRUE(ContactsConsistent(m, 1e-3f)) << i;
  }
  EXPECT_GT(overlapping, 10000u);
}

TEST_F(Hulls, RandomBoxPairsAgreeWithTheExactSeparatingAxes) {
  std::mt19937 rng(5601);
  std::uniform_real_distribution<float> u(-1, 1), half(0.2f, 1.0f);
  const auto rotation = [&](V3 t) { return RandomRotation([&] { return u(rng); }, t); };
  u32 overlapping = 0, exactDepths = 0;
  for (u32 i = 0; i < 3000; ++i) {
    const V3 ha(half(rng), half(rng), half(rng)), hb(half(rng), half(rng), half(rng));
    mA.SetHalfExtents(ha);
    mB.SetHalfExtents(hb);
    const GMat3x4<float> fa = rotation(V3(u(rng), u(rng), u(rng)) * 1.5f), fb = rotation(V3());
    const double exact = ExactBoxBoxDepth(fa, ha, fb, hb);
    if (std::fabs(exact) < 1e-4) continue;
    ASSERT_EQ(ContactConvexVsConvexTriMesh(fa, mA, fb, mB, nullptr, nullptr), exact > 0) << i << " " << exact;
    if (exact <= 0) continue;
    ++overlapping;
    TContactManifold m;
    ASSERT_TRUE(ContactConvexVsConvexTriMesh(fa, mA, fb, mB, &m, nullptr)) << i;
    float deepest = 0.0f;
    for (u32 k = 0; k < m.mCount; ++k) deepest = std::fmax(deepest, m.mPoints[k].mDepth);
    const float tol = 0.01f * std::fmax(Length(ha), Length(hb));
    // The clipped points measure the depth over the reference face: a deepest corner outside it
    // leaves the contacts a little shallower than the separating axes' depth, within the tolerance.
    EXPECT_GE(deepest, exact - tol - 1e-4) << i;
    exactDepths += std::fabs(deepest - exact) <= 1e-4;
    EXPECT_LE(deepest, exact + tol + 1e-4) << i;
    EXPECT_TRUE(ContactsConsistent(m, 1e-3f)) << i;
  }
  EXPECT_GT(overlapping, 500u);
  // A face within the tolerance of a smaller edge-pair depth is preferred: most match exactly.
  EXPECT_GE(exactDepths, overlapping * 9 / 10);
}

// ---- plane

TEST_F(Cube, PlaneFaceEdgeAndCorner) {
  mBox.SetHalfExtents(V3(0.5f, 0.5f, 0.5f));
  const float tilt45 = 0.78539816f;
  const struct {
    GMat3x4<float> frame;
    u32 count;
    float depth;
    const char* what;
  } cases[] = {
      {Translated(V3(0, 0, 0.45f)), 4, 0.05f, "lying flat"},
      {RotationX(tilt45, V3(0, 0, 0.5f * std::sqrt(2.0f) - 0.05f)), 2, 0.05f, "on an edge"},
      // The diagonal (1, 1, 1) turned to the vertical.
      {Frame(V3(0.70710678f, 0.40824829f, 0.57735027f), V3(-0.70710678f, 0.40824829f, 0.57735027f),
             V3(0, -0.81649658f, 0.57735027f), V3(0, 0, 0.5f * std::sqrt(3.0f) - 0.05f)),
       1, 0.05f, "on a corner"},
      {Translated(V3(0, 0, 0.5f)), 0, 0.0f, "resting exactly on the plane"},
  };
  for (const auto& c : cases) {
    TContactManifold m;
    ASSERT_TRUE(ContactConvexTriMeshVsPlane(c.frame, F(), kUp, 0.0f, &m, nullptr)) << c.what;
    ASSERT_EQ(m.mCount, c.count) << c.what;
    for (u32 i = 0; i < m.mCount; ++i) {
      EXPECT_NEAR(m.mPoints[i].mDepth, c.depth, 1e-5f) << c.what;
      EXPECT_TRUE(Near(m.mPoints[i].mNormal, kUp)) << c.what;
    }
    if (m.mCount) {
      EXPECT_TRUE(ContactsConsistent(m)) << c.what;
    }
    EXPECT_TRUE(ContactConvexTriMeshVsPlane(c.frame, F(), kUp, 0.0f, nullptr, nullptr)) << c.what;
  }
  EXPECT_FALSE(ContactConvexTriMeshVsPlane(Translated(V3(0, 0, 0.51f)), F(), kUp, 0.0f, nullptr, nullptr));
}

TEST_F(Cube, PlaneTiltSwitchesFromFaceToEdgeNearElevenAndAHalfDegrees) {
  mBox.SetHalfExtents(V3(0.5f, 0.5f, 0.5f));
  const struct {
    float degrees;
    u32 count;
  } cases[] = {{5, 4}, {11, 4}, {12, 2}, {20, 2}};
  for (const auto& c : cases) {
    GMat3x4<float> frame = RotationX(c.degrees * 3.14159265f / 180.0f, V3());
    // Pressed in until the bottom face's higher edge lies 0.01 under the plane.
    float highest = -1e9f;
    for (float y : {-0.5f, 0.5f}) highest = std::fmax(highest, TransformPoint(frame, V3(0, y, -0.5f)).z);
    frame.SetTranslation(V3(0, 0, -0.01f - highest));
    TContactManifold m;
    ASSERT_TRUE(ContactConvexTriMeshVsPlane(frame, F(), kUp, 0.0f, &m, nullptr));
    EXPECT_EQ(m.mCount, c.count) << c.degrees;
  }
}

TEST_F(Cube, TwoSidedPlaneFacesTheMesh) {
  mBox.SetHalfExtents(V3(0.5f, 0.5f, 0.5f));
  TContactManifold m;
  // The centre below the plane z = 0: the plane turns round and pushes the cube down.
  ASSERT_TRUE(ContactConvexTriMeshVsTwoSidedPlane(Translated(V3(0, 0, -0.45f)), F(), kUp, 0.0f, &m, nullptr));
  ASSERT_EQ(m.mCount, 4u);
  EXPECT_TRUE(Near(m.mNormal, V3(0, 0, -1)));
  EXPECT_NEAR(m.mDepth, 0.05f, 1e-6f);
  // One-sided, the same cube is deep inside the solid.
  ASSERT_TRUE(ContactConvexTriMeshVsPlane(Translated(V3(0, 0, -0.45f)), F(), kUp, 0.0f, &m, nullptr));
  EXPECT_TRUE(Near(m.mNormal, kUp));
  EXPECT_NEAR(m.mDepth, 0.95f, 1e-6f);
}

// ---- through the shape-pair table

struct ConvexPairs : ::testing::Test {
  TBoxSAT mBox;
  phy::CTriMesh_Descriptor mMesh;
  phy::TShapeConvexTriMesh mConvex;
  phy::TShapeSphere mSphere;
  phy::TShapeCapsule mCapsule;
  phy::TShapePlane mPlane;
  void SetUp() override {
    phy::InitGenPairTable();
    ASSERT_TRUE(mBox.IsValid());
    mBox.SetHalfExtents(V3(1, 1, 1));
    mMesh.mValid = 1;
    mMesh.mSAT = static_cast<const TConvexSAT&>(mBox);
    mConvex.mMesh = &mMesh;
    mSphere.mRadius = 0.5f;
    mSphere.UpdateDerived();
    mCapsule.mRadius = 0.5f;
    mCapsule.mLength = 1.0f;
    mCapsule.UpdateDerived();
  }
};

TEST_F(ConvexPairs, BothOrdersAgreeAndOverlapsMatchContacts) {
  const GMat3x4<float> origin = Translated(V3());
  const struct {
    const phy::IShape* other;
    GMat3x4<float> frame;
    bool oneSided;
    bool touch;
    const char* what;
  } cases[] = {
      {&mSphere, Translated(V3(0.2f, 0.3f, 1.4f)), false, true, "sphere on the top face"},
      {&mSphere, Translated(V3(1.2f, 1.2f, 1.2f)), false, true, "sphere at a corner"},
      {&mSphere, Translated(V3(0, 0, 1.6f)), false, false, "sphere above"},
      {&mCapsule, RotationX(1.5707963f, V3(0.2f, 0.1f, 1.8f)), false, true, "capsule standing on the top face"},
      {&mCapsule, Translated(V3(0, 1.3f, 1.3f)), false, true, "capsule along y beside an edge"},
      {&mCapsule, Translated(V3(0, 0, 2.1f)), false, false, "capsule above"},
      {&mPlane, Translated(V3(0, 0, -0.9f)), true, true, "one-sided plane through the cube"},
      {&mPlane, Translated(V3(0, 0, -1.1f)), true, false, "one-sided plane below"},
      {&mPlane, Translated(V3(0, 0, -0.9f)), false, true, "two-sided plane through the cube"},
  };
  for (const auto& c : cases) {
    mPlane.mOneSided = c.oneSided;
    // A plane keeps its offset: the translation does not move it.
    mPlane.mOffset = -c.frame.Translation().z;
    const GMat3x4<float>& otherFrame = c.other == &mPlane ? origin : c.frame;
    TContactManifold forward, backward;
    // Sphere and capsule come before the convex mesh in kind order, the plane after it.
    const bool sphereFirst = c.other != &mPlane;
    const phy::IShape* first = sphereFirst ? c.other : &mConvex;
    const phy::IShape* second = sphereFirst ? static_cast<const phy::IShape*>(&mConvex) : c.other;
    const GMat3x4<float>& f1 = sphereFirst ? otherFrame : origin;
    const GMat3x4<float>& f2 = sphereFirst ? origin : otherFrame;
    EXPECT_EQ(phy::GenOverlapShapes(first, f1, second, f2, nullptr), c.touch) << c.what;
    EXPECT_EQ(phy::GenOverlapShapes(second, f2, first, f1, nullptr), c.touch) << c.what;
    ASSERT_EQ(phy::GenContactShapes(first, f1, second, f2, &forward, nullptr), c.touch) << c.what;
    ASSERT_EQ(phy::GenContactShapes(second, f2, first, f1, &backward, nullptr), c.touch) << c.what;
    if (!c.touch) continue;
    ASSERT_EQ(forward.mCount, backward.mCount) << c.what;
    EXPECT_TRUE(Near(forward.mNormal, backward.mNormal * -1.0f)) << c.what;
    for (u32 i = 0; i < forward.mCount; ++i) {
      EXPECT_TRUE(Near(forward.mPoints[i].mPointA, backward.mPoints[i].mPointB)) << c.what;
      EXPECT_TRUE(Near(forward.mPoints[i].mPointB, backward.mPoints[i].mPointA)) << c.what;
    }
    EXPECT_TRUE(ContactsConsistent(forward)) << c.what;
  }
  // A convex mesh whose descriptor has no features touches nothing.
  phy::CTriMesh_Descriptor bare;
  bare.mValid = 1;
  phy::TShapeConvexTriMesh featureless;
  featureless.mMesh = &bare;
  TContactManifold m;
  EXPECT_FALSE(phy::GenContactShapes(&mSphere, origin, &featureless, origin, &m, nullptr));
  EXPECT_FALSE(phy::GenOverlapShapes(&featureless, origin, &mSphere, origin, nullptr));
}

// The box's cells read the shape manager's shared box features: the module is up.
struct ConvexPairsWithModule : ConvexPairs {
  void SetUp() override {
    ASSERT_TRUE(phy::Init(nullptr));
    ConvexPairs::SetUp();
  }
  void TearDown() override { phy::Shutdown(); }
};

TEST_F(ConvexPairsWithModule, BoxesAndConvexMeshesInBothOrders) {
  phy::TShapeBox box(V3(0.5f, 0.5f, 0.5f));
  TBoxSAT other;
  ASSERT_TRUE(other.IsValid());
  other.SetHalfExtents(V3(0.5f, 0.5f, 0.5f));
  phy::CTriMesh_Descriptor otherMesh;
  otherMesh.mValid = 1;
  otherMesh.mSAT = static_cast<const TConvexSAT&>(other);
  phy::TShapeConvexTriMesh small;
  small.mMesh = &otherMesh;
  const GMat3x4<float> origin = Translated(V3());
  const struct {
    const phy::IShape* shape;
    GMat3x4<float> frame;
    bool touch;
    u32 count;
    float depth;
    const char* what;
  } cases[] = {
      {&box, Translated(V3(0.2f, 0.1f, 1.45f)), true, 4, 0.05f, "box resting on the cube"},
      {&box, Translated(V3(0.2f, 0.1f, 0.9f)), true, 4, 0.6f, "box deep in the cube"},
      {&box, Translated(V3(0.2f, 0.1f, 1.55f)), false, 0, 0.0f, "box above the cube"},
      {&small, Translated(V3(-0.3f, 0.4f, 1.45f)), true, 4, 0.05f, "convex mesh resting on the cube"},
      {&small, Translated(V3(3, 0, 0)), false, 0, 0.0f, "convex mesh beside the cube"},
  };
  for (const auto& c : cases) {
    // The box comes before the convex mesh in kind order; the two convex meshes share a cell.
    const phy::IShape* first = c.shape;
    const phy::IShape* second = &mConvex;
    TContactManifold forward, backward;
    EXPECT_EQ(phy::GenOverlapShapes(first, c.frame, second, origin, nullptr), c.touch) << c.what;
    EXPECT_EQ(phy::GenOverlapShapes(second, origin, first, c.frame, nullptr), c.touch) << c.what;
    ASSERT_EQ(phy::GenContactShapes(first, c.frame, second, origin, &forward, nullptr), c.touch) << c.what;
    ASSERT_EQ(phy::GenContactShapes(second, origin, first, c.frame, &backward, nullptr), c.touch) << c.what;
    if (!c.touch) continue;
    ASSERT_EQ(forward.mCount, c.count) << c.what;
    EXPECT_TRUE(Near(forward.mNormal, kUp)) << c.what;
    EXPECT_NEAR(forward.mDepth, c.depth, 1e-5f) << c.what;
    EXPECT_TRUE(Near(backward.mNormal, V3(0, 0, -1))) << c.what;
    EXPECT_EQ(backward.mCount, forward.mCount) << c.what;
    EXPECT_TRUE(ContactsConsistent(forward)) << c.what;
  }
}

}  // namespace
}  // namespace qoz::test
