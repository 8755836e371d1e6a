// The avoidance resolver: targets bent out of the obstacles they would end inside, items switched
// and removed, and two movers crossing without stopping inside each other.
#include <gtest/gtest.h>

#include <cmath>

#include "Nav/CAvoidanceResolver.h"

namespace qoz::test {
namespace {

using namespace game;
using V = GVec3<float>;

float Dist(const V& a, const V& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)); }

void ExpectNear(const V& a, const V& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(Avoidance, Resolve) {
  struct Case {
    const char* name;
    V obstacle;
    float radius;
    V start, target, expected;
  } cases[] = {
      {"target outside the obstacle", V(5, 0, 0), 1, V(0, 0, 0), V(3, 0, 0), V(3, 0, 0)},
      {"target at the obstacle's centre", V(5, 0, 0), 1, V(0, 0, 0), V(5, 0, 0), V(5, 0, 0)},
      {"path through the centre: pushed along +x", V(4, 0, 0), 5, V(0, 0, 0), V(8, 0, 0), V(9, 0, 0)},
      {"path through the centre along y: still +x", V(0, 5, 0), 5, V(0, 1, 0), V(0, 9, 0), V(5, 5, 0)},
      {"path passing beside: pushed to its side", V(5, 0, 0), 1, V(0, 0.5f, 0), V(5.5f, 0.5f, 0), V(5, 1, 0)},
      {"target on the boundary: processed", V(5, 0, 0), 1, V(4, -1, 0), V(6, 0, 0), V(5.4472136f, -0.8944272f, 0)},
      {"obstacle 1.5 above the target: ignored", V(5, 0, 1.5f), 2, V(0, 0, 0), V(5, 0.5f, 0), V(5, 0.5f, 0)},
      {"obstacle 1 above: counts", V(5, 0, 1), 2, V(5, 3, 0), V(5, 0.5f, 0), V(5, 0.8944272f, -0.7888544f)},
      {"start equals target: start", V(5, 0, 0), 1, V(5, 0.2f, 0), V(5, 0.2f, 0), V(5, 0.2f, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAvoidanceResolver resolver;
    resolver.SetItem(7, c.obstacle, c.radius);
    ExpectNear(resolver.Resolve(c.start, c.target), c.expected);
  }
  CAvoidanceResolver empty;
  EXPECT_EQ(empty.Resolve(V(0, 0, 0), V(1, 2, 3)), V(1, 2, 3));
}

TEST(Avoidance, ItemsSwitchAndGo) {
  CAvoidanceResolver resolver;
  resolver.SetItem(4, V(5, 0, 0), 1.0f);
  const V start(0, 0.5f, 0), target(4.8f, 0.5f, 0);
  ASSERT_NE(resolver.Resolve(start, target), target);
  // Off: ignored, without losing where it stands.
  resolver.SetActive(4, false);
  EXPECT_EQ(resolver.Resolve(start, target), target);
  V pos;
  float radius = 0;
  bool active = true;
  ASSERT_TRUE(resolver.GetItem(4, &pos, &radius, &active));
  EXPECT_EQ(pos, V(5, 0, 0));
  EXPECT_EQ(radius, 1.0f);
  EXPECT_FALSE(active);
  resolver.SetActive(4, true);
  EXPECT_NE(resolver.Resolve(start, target), target);
  // Setting an item switches it on again.
  resolver.SetActive(4, false);
  resolver.SetItem(4, V(5, 0, 0), 1.0f);
  EXPECT_NE(resolver.Resolve(start, target), target);

  // Switching a missing item makes one: active, radius 1, at the origin.
  resolver.SetActive(9, true);
  ASSERT_TRUE(resolver.GetItem(9, &pos, &radius, &active));
  EXPECT_EQ(radius, 1.0f);
  EXPECT_TRUE(active);
  EXPECT_EQ(resolver.GetItemCount(), 2u);
  resolver.RemoveItem(9);
  resolver.RemoveItem(9);
  resolver.RemoveItem(4);
  EXPECT_EQ(resolver.GetItemCount(), 0u);
  EXPECT_FALSE(resolver.GetItem(4, &pos, &radius, &active));
  EXPECT_EQ(resolver.Resolve(start, target), target);
}

// Items are seen in key order, each on the target the ones before left: the later one wins.
TEST(Avoidance, KeyOrder) {
  CAvoidanceResolver resolver;
  resolver.SetItem(20, V(5, 1.5f, 0), 1.0f);
  resolver.SetItem(10, V(5, 0, 0), 1.0f);
  // Key 10 pushes the target up to (5, 1), inside key 20's sphere, which pushes it back into 10's.
  const V t = resolver.Resolve(V(0, 0.5f, 0), V(5.5f, 0.5f, 0));
  EXPECT_NEAR(Dist(t, V(5, 1.5f, 0)), 1.0f, 1e-4f);
  EXPECT_NEAR(t.y, 0.5f, 1e-4f);
  EXPECT_LT(Dist(t, V(5, 0, 0)), 0.9f);
}

// Two movers walking head on, slightly offset, each resolving its step against the other the way the
// motor does (own item off while it moves): they slide round each other and never end a step inside.
TEST(Avoidance, TwoMoversCross) {
  CAvoidanceResolver resolver;
  V pos[2] = {V(-5, 0.3f, 0), V(5, -0.3f, 0)};
  const V dir[2] = {V(1, 0, 0), V(-1, 0, 0)};
  const float radius = 0.75f, step = 0.1f;
  for (int tick = 0; tick < 200; ++tick) {
    for (int m = 0; m < 2; ++m) {
      resolver.SetItem(u32(m + 1), pos[m], radius);
      resolver.SetActive(u32(m + 1), false);
      pos[m] = resolver.Resolve(pos[m], pos[m] + dir[m] * step);
      resolver.SetActive(u32(m + 1), true);
      resolver.SetItem(u32(m + 1), pos[m], radius);
      ASSERT_GE(Dist(pos[0], pos[1]), radius - 1e-4f) << "tick " << tick;
    }
  }
  // They got past each other.
  EXPECT_GT(pos[0].x, 4.0f);
  EXPECT_LT(pos[1].x, -4.0f);
}

}  // namespace
}  // namespace qoz::test
