#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/phy/ContactCheck.h"
#include "phy/col/PrimitiveContacts.h"

namespace qoz::phy::col {
namespace {

using test::ContactsConsistent;
using test::Near;
using test::V3;

struct TCase {
  const char* what;
  std::function<bool(TContactManifold*)> run;
  bool hit;
  u32 count;
  V3 normal;
  float depth;
  V3 onA;  // point 0
  V3 onB;
};

void RunCases(const TCase* cases, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    const TCase& c = cases[k];
    TContactManifold m;
    m.mCount = 77;  // a false answer must leave the manifold alone
    ASSERT_EQ(c.run(&m), c.hit) << c.what;
    if (!c.hit) {
      EXPECT_EQ(m.mCount, 77u) << c.what;
      continue;
    }
    EXPECT_EQ(m.mCount, c.count) << c.what;
    EXPECT_TRUE(Near(m.mNormal, c.normal)) << c.what;
    EXPECT_NEAR(m.mDepth, c.depth, 1e-5f) << c.what;
    EXPECT_TRUE(Near(m.mPoints[0].mPointA, c.onA)) << c.what;
    EXPECT_TRUE(Near(m.mPoints[0].mPointB, c.onB)) << c.what;
    EXPECT_TRUE(ContactsConsistent(m)) << c.what;
  }
}

TEST(PrimitiveContacts, SphereAgainstSphere) {
  const auto at = [](V3 b, float rb) {
    return [b, rb](TContactManifold* m) { return ContactSphereVsSphere(V3(), 1.0f, b, rb, m); };
  };
  const TCase cases[] = {
      {"touching", at(V3(2, 0, 0), 1), false, 0, {}, 0, {}, {}},
      {"separated", at(V3(0, 3, 0), 1), false, 0, {}, 0, {}, {}},
      {"overlapping", at(V3(1.5f, 0, 0), 1), true, 1, V3(-1, 0, 0), 0.5f, V3(1, 0, 0), V3(0.5f, 0, 0)},
      {"deep", at(V3(0, 0, -0.1f), 0.5f), true, 1, V3(0, 0, 1), 1.4f, V3(0, 0, -1), V3(0, 0, 0.4f)},
      // Coincident centres: pushed apart along world up with the whole of both radii.
      {"coincident", at(V3(), 0.5f), true, 1, V3(0, 0, 1), 1.5f, V3(0, 0, -1), V3(0, 0, 0.5f)},
  };
  RunCases(cases, std::size(cases));
}

TEST(PrimitiveContacts, SphereAgainstCapsule) {
  // The capsule's segment runs along y from -1 to 1, radius 0.5.
  const auto at = [](V3 c, float r) {
    return [c, r](TContactManifold* m) { return ContactSphereVsCapsule(c, r, V3(), V3(0, 1, 0), 0.5f, 2.0f, m); };
  };
  const TCase cases[] = {
      {"touching the side", at(V3(1.5f, 0, 0), 1), false, 0, {}, 0, {}, {}},
      {"separated", at(V3(0, 3, 0), 1), false, 0, {}, 0, {}, {}},
      {"beside", at(V3(1.2f, 0.3f, 0), 1), true, 1, V3(1, 0, 0), 0.3f, V3(0.2f, 0.3f, 0), V3(0.5f, 0.3f, 0)},
      {"beyond the upper end", at(V3(0, 2.2f, 0), 1), true, 1, V3(0, 1, 0), 0.3f, V3(0, 1.2f, 0), V3(0, 1.5f, 0)},
      {"below the lower end", at(V3(0.6f, -1.8f, 0), 1), true, 1, V3(0.6f, -0.8f, 0), 0.5f, V3(0, -1, 0),
       V3(0.3f, -1.4f, 0)},
      // A centre on the segment between the ends has no direction: pushed out across the axis
      // (world up here) by the whole of both radii.
      {"centred on the axis", at(V3(0, 0.5f, 0), 1), true, 1, V3(0, 0, 1), 1.5f, V3(0, 0.5f, -1), V3(0, 0.5f, 0.5f)},
      {"centred on an end", at(V3(0, 1, 0), 1), true, 1, V3(0, 0, 1), 1.5f, V3(0, 1, -1), V3(0, 1, 0.5f)},
  };
  RunCases(cases, std::size(cases));
}

TEST(PrimitiveContacts, SphereOnAnUprightCapsulesAxis) {
  // World up runs along this capsule's axis, so the push goes across it instead.
  TContactManifold m{};
  ASSERT_TRUE(ContactSphereVsCapsule(V3(1, 2, 3.25f), 0.5f, V3(1, 2, 3), V3(0, 0, 1), 0.25f, 2.0f, &m));
  EXPECT_TRUE(Near(m.mNormal, V3(1, 0, 0)));
  EXPECT_FLOAT_EQ(m.mDepth, 0.75f);
  EXPECT_TRUE(ContactsConsistent(m));
}

TEST(PrimitiveContacts, CapsuleAgainstCapsule) {
  // A along x, B along y, both of length 2 and radius 0.5.
  const auto at = [](V3 cb, V3 ub) {
    return [cb, ub](TContactManifold* m) {
      return ContactCapsuleVsCapsule(V3(), V3(1, 0, 0), 0.5f, 2.0f, cb, ub, 0.5f, 2.0f, m);
    };
  };
  const TCase cases[] = {
      {"touching", at(V3(0, 0, 1), V3(0, 1, 0)), false, 0, {}, 0, {}, {}},
      {"separated", at(V3(5, 0, 0), V3(0, 1, 0)), false, 0, {}, 0, {}, {}},
      {"crossing", at(V3(0.5f, 0, 0.8f), V3(0, 1, 0)), true, 1, V3(0, 0, -1), 0.2f, V3(0.5f, 0, 0.5f),
       V3(0.5f, 0, 0.3f)},
      {"side by side", at(V3(0.5f, 0.6f, 0), V3(1, 0, 0)), true, 1, V3(0, -1, 0), 0.4f, V3(-0.5f, 0.5f, 0),
       V3(-0.5f, 0.1f, 0)},
      // Axes meeting in a point: the direction across both axes.
      {"axes meet", at(V3(), V3(0, 1, 0)), true, 1, V3(0, 0, 1), 1.0f, V3(0, 0, -0.5f), V3(0, 0, 0.5f)},
      {"on one line", at(V3(1, 0, 0), V3(1, 0, 0)), true, 1, V3(0, 0, 1), 1.0f, V3(0, 0, -0.5f), V3(0, 0, 0.5f)},
  };
  RunCases(cases, std::size(cases));
}

TEST(PrimitiveContacts, SphereAgainstPlanes) {
  const V3 up(0, 0, 1);
  const auto two = [up](V3 c) {
    return [c, up](TContactManifold* m) { return ContactSphereVsPlane(c, 1, up, -1, m); };
  };
  const auto one = [up](V3 c) {
    return [c, up](TContactManifold* m) { return ContactSphereVsOneSidedPlane(c, 1, up, -1, m); };
  };
  // The plane is z = 1.
  const TCase cases[] = {
      {"touching", two(V3(0, 0, 2)), false, 0, {}, 0, {}, {}},
      {"above", two(V3(0, 0, 1.5f)), true, 1, up, 0.5f, V3(0, 0, 0.5f), V3(0, 0, 1)},
      {"behind a two-sided plane", two(V3(0, 0, 0.5f)), true, 1, V3(0, 0, -1), 0.5f, V3(0, 0, 1.5f), V3(0, 0, 1)},
      {"far behind a two-sided plane", two(V3(0, 0, -3)), false, 0, {}, 0, {}, {}},
      {"centre on a two-sided plane", two(V3(4, 0, 1)), true, 1, up, 1, V3(4, 0, 0), V3(4, 0, 1)},
      {"one-sided, touching", one(V3(0, 0, 2)), false, 0, {}, 0, {}, {}},
      {"deep below a one-sided plane", one(V3(0, 0, -3)), true, 1, up, 5, V3(0, 0, -4), V3(0, 0, 1)},
  };
  RunCases(cases, std::size(cases));
}

TEST(PrimitiveContacts, CapsuleAgainstPlanes) {
  const V3 up(0, 0, 1);
  const auto one = [up](V3 c, V3 u) {
    return [c, u, up](TContactManifold* m) { return ContactCapsuleVsOneSidedPlane(c, u, 0.5f, 2.0f, up, 0, m); };
  };
  const auto two = [up](V3 c, V3 u) {
    return [c, u, up](TContactManifold* m) { return ContactCapsuleVsPlane(c, u, 0.5f, 2.0f, up, 0, m); };
  };
  const float tilt = 0.01f;
  const V3 tilted(std::sqrt(1 - tilt * tilt), 0, tilt);
  const TCase cases[] = {
      {"flat and sinking: one point under each end", one(V3(0, 0, 0.4f), V3(1, 0, 0)), true, 2, up, 0.1f,
       V3(-1, 0, -0.1f), V3(-1, 0, 0)},
      {"tilted: the lower end alone", one(V3(0, 0, 0.4f), tilted), true, 1, up, 0.1f + tilt, V3(-tilted.x, 0, -0.11f),
       V3(-tilted.x, 0, 0)},
      {"lowest point on the plane: depth 0", one(V3(0, 0, 0.5f), V3(1, 0, 0)), true, 2, up, 0, V3(-1, 0, 0),
       V3(-1, 0, 0)},
      {"separated", one(V3(0, 0, 0.6f), V3(1, 0, 0)), false, 0, {}, 0, {}, {}},
      {"standing on its end", one(V3(3, 0, 1.2f), V3(0, 0, -1)), true, 1, up, 0.3f, V3(3, 0, -0.3f), V3(3, 0, 0)},
      {"deep below a one-sided plane", one(V3(0, 0, -4), V3(1, 0, 0)), true, 2, up, 4.5f, V3(-1, 0, -4.5f),
       V3(-1, 0, 0)},
      {"behind a two-sided plane", two(V3(0, 0, -0.4f), V3(1, 0, 0)), true, 2, V3(0, 0, -1), 0.1f, V3(-1, 0, 0.1f),
       V3(-1, 0, 0)},
  };
  RunCases(cases, std::size(cases));

  // The two points of a flat capsule carry equal depths, one under each end.
  TContactManifold m;
  ASSERT_TRUE(ContactCapsuleVsOneSidedPlane(V3(2, 1, 0.3f), V3(0, 1, 0), 0.5f, 2.0f, up, 0, &m));
  ASSERT_EQ(m.mCount, 2u);
  EXPECT_TRUE(Near(m.mPoints[1].mPointB, V3(2, 2, 0)));
  EXPECT_NEAR(m.mPoints[0].mDepth, 0.2f, 1e-6f);
  EXPECT_NEAR(m.mPoints[1].mDepth, 0.2f, 1e-6f);
}

}  // namespace
}  // namespace qoz::phy::col
