#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/phy/ContactCheck.h"
#include "phy/col/BoxContacts.h"

namespace qoz::phy::col {
namespace {

using test::ContactsConsistent;
using test::Frame;
using test::Near;
using test::V3;

GMat3x4<float> At(V3 t) { return test::Translated(t); }

// cos 45 degrees.
const float kC = std::sqrt(0.5f);

TEST(BoxPlane, ContactCases) {
  const V3 up(0, 0, 1);
  // An eighth of a turn about y: the box rests on an edge along y.
  const GMat3x4<float> onEdge = Frame(V3(kC, 0, -kC), V3(0, 1, 0), V3(kC, 0, kC), V3(0, 0, 1.3f));
  const float edgeDepth = std::sqrt(2.0f) - 1.3f;
  // Tilted about two axes: a corner lowest.
  const V3 a = Normalized(V3(1, 0.3f, 0.4f));
  const V3 b = Normalized(Cross(V3(0.3f, 0.2f, 1), a));
  const GMat3x4<float> onCorner = Frame(a, b, Cross(a, b), V3(0, 0, 1.2f));
  const struct {
    const char* what;
    GMat3x4<float> frame;
    bool oneSided;
    bool hit;
    u32 count;
    V3 normal;
    float depth;
    std::vector<V3> onPlane;
  } cases[] = {
      {"flat and sinking: the bottom face's corners in order",
       At(V3(0, 0, 0.9f)),
       true,
       true,
       4,
       up,
       0.1f,
       {V3(1, 1, 0), V3(-1, 1, 0), V3(-1, -1, 0), V3(1, -1, 0)}},
      {"on an edge", onEdge, true, true, 2, up, edgeDepth, {V3(0, 1, 0), V3(0, -1, 0)}},
      {"on a corner", onCorner, true, true, 1, up, -1, {}},
      {"above by exactly its reach", At(V3(0, 0, 1)), true, false, 0, {}, 0, {}},
      {"deep below a one-sided plane", At(V3(0, 0, -5)), true, true, 4, up, 6, {V3(1, 1, 0)}},
      {"below a two-sided plane: pushed down", At(V3(0, 0, -0.5f)), false, true, 4, V3(0, 0, -1), 0.5f, {V3(1, 1, 0)}},
  };
  for (const auto& c : cases) {
    TContactManifold m;
    const bool hit = c.oneSided ? ContactBoxVsOneSidedPlane(c.frame, V3(1, 1, 1), up, 0, &m)
                                : ContactBoxVsPlane(c.frame, V3(1, 1, 1), up, 0, &m);
    ASSERT_EQ(hit, c.hit) << c.what;
    if (!c.hit) continue;
    ASSERT_EQ(m.mCount, c.count) << c.what;
    EXPECT_TRUE(Near(m.mNormal, c.normal)) << c.what;
    if (c.depth >= 0) {
      EXPECT_NEAR(m.mDepth, c.depth, 1e-5f) << c.what;
    }
    for (size_t i = 0; i < c.onPlane.size(); ++i) EXPECT_TRUE(Near(m.mPoints[i].mPointB, c.onPlane[i])) << c.what;
    for (u32 i = 0; i < m.mCount; ++i) EXPECT_NEAR(m.mPoints[i].mPointB.z, 0, 1e-5f) << c.what;
    EXPECT_TRUE(ContactsConsistent(m)) << c.what;
  }
}

TEST(BoxBox, ClipQuadToBox) {
  const V3 h(1, 1, 1);
  V3 out[8];
  const V3 inside[4] = {V3(0.5f, 0.5f, 0), V3(-0.5f, 0.5f, 0), V3(-0.5f, -0.5f, 0), V3(0.5f, -0.5f, 0)};
  ASSERT_EQ(ClipQuadToBox(inside, h, out), 4u);
  for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(Near(out[i], inside[i]));
  const V3 above[4] = {V3(0.5f, 0.5f, 2), V3(-0.5f, 0.5f, 2), V3(-0.5f, -0.5f, 2), V3(0.5f, -0.5f, 2)};
  EXPECT_EQ(ClipQuadToBox(above, h, out), 0u);
  // A diamond reaching past every side: two crossings per edge.
  const V3 diamond[4] = {V3(1.5f, 0, 0), V3(0, 1.5f, 0), V3(-1.5f, 0, 0), V3(0, -1.5f, 0)};
  ASSERT_EQ(ClipQuadToBox(diamond, h, out), 8u);
  EXPECT_TRUE(Near(out[0], V3(1, 0.5f, 0)));
  EXPECT_TRUE(Near(out[1], V3(0.5f, 1, 0)));
}

TEST(BoxBox, SeparatedOnEachKindOfAxisAndCached) {
  const V3 h(1, 1, 1);
  // Crossed edges: A turned an eighth about x (top edge along x at z = sqrt 2), B an eighth about y.
  const GMat3x4<float> a = Frame(V3(1, 0, 0), V3(0, kC, kC), V3(0, -kC, kC), V3());
  const auto b = [](float z) { return Frame(V3(kC, 0, -kC), V3(0, 1, 0), V3(kC, 0, kC), V3(0, 0, z)); };
  const GMat3x4<float> turned = Frame(V3(kC, kC, 0), V3(-kC, kC, 0), V3(0, 0, 1), V3(2.3f, 2.3f, 0));
  const struct {
    const char* what;
    GMat3x4<float> frameA, frameB;
    s32 first, second;
  } cases[] = {
      {"A's x", At(V3()), At(V3(2.5f, 0, 0)), 0, -1},
      {"A's z", At(V3()), At(V3(0.3f, 0, -2.1f)), 2, -1},
      {"B's x", At(V3()), turned, -1, 0},
      {"A's x cross B's y", a, b(2.9f), 0, 1},
  };
  for (const auto& c : cases) {
    TPairCache cache;
    TContactManifold m;
    EXPECT_FALSE(ContactBoxVsBox(c.frameA, h, c.frameB, h, &m, &cache)) << c.what;
    EXPECT_EQ(m.mCount, 0u) << c.what;
    EXPECT_EQ(cache.mFlags, u32(TPairCache::kHasCachedAxis)) << c.what;
    EXPECT_EQ(cache.mFeature[0], c.first) << c.what;
    EXPECT_EQ(cache.mFeature[1], c.second) << c.what;
    // Still separated: found again first, and the cache keeps it.
    EXPECT_FALSE(ContactBoxVsBox(c.frameA, h, c.frameB, h, &m, &cache)) << c.what;
    EXPECT_EQ(cache.mFeature[0], c.first) << c.what;
    EXPECT_EQ(cache.mFeature[1], c.second) << c.what;
  }
  // Crossed edges just touching: one point, at the two edges' closest points.
  TPairCache cache;
  TContactManifold m;
  ASSERT_TRUE(ContactBoxVsBox(a, h, b(2.8f), h, &m, &cache));
  ASSERT_EQ(m.mCount, 1u);
  EXPECT_TRUE(Near(m.mNormal, V3(0, 0, -1)));
  EXPECT_NEAR(m.mDepth, 2 * std::sqrt(2.0f) - 2.8f, 5e-3f);
  EXPECT_TRUE(Near(m.mPoints[0].mPointA, V3(0, 0, std::sqrt(2.0f)), 1e-4f));
  EXPECT_TRUE(Near(m.mPoints[0].mPointB, V3(0, 0, 2.8f - std::sqrt(2.0f)), 1e-4f));
  // An overlap leaves the cache as it was.
  EXPECT_EQ(cache.mFlags, 0u);
}

TEST(BoxBox, FaceContacts) {
  // Equal boxes, one resting on the other: every point at a corner of the common face.
  TContactManifold m;
  ASSERT_TRUE(ContactBoxVsBox(At(V3()), V3(1, 1, 1), At(V3(0, 0, 1.9f)), V3(1, 1, 1), &m, nullptr));
  EXPECT_TRUE(Near(m.mNormal, V3(0, 0, -1)));
  // The corners the clipping finds are not repeated by the reference face's corner test.
  ASSERT_EQ(m.mCount, 4u);
  for (u32 i = 0; i < m.mCount; ++i) {
    const V3 p = m.mPoints[i].mPointA;
    EXPECT_NEAR(std::fabs(p.x), 1, 1e-5f) << i;
    EXPECT_NEAR(std::fabs(p.y), 1, 1e-5f) << i;
    EXPECT_NEAR(m.mPoints[i].mDepth, 0.1f, 1e-5f) << i;
  }
  EXPECT_TRUE(ContactsConsistent(m));

  // A small box on a large one: the large box's face is the reference, the contact turned round to
  // read from the small box (A).
  ASSERT_TRUE(ContactBoxVsBox(At(V3(0.3f, 0, 2.4f)), V3(0.5f, 0.5f, 0.5f), At(V3()), V3(2, 2, 2), &m, nullptr));
  EXPECT_TRUE(Near(m.mNormal, V3(0, 0, 1)));
  ASSERT_EQ(m.mCount, 4u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_NEAR(m.mPoints[i].mPointA.z, 1.9f, 1e-5f) << i;
    EXPECT_NEAR(m.mPoints[i].mPointB.z, 2.0f, 1e-5f) << i;
    EXPECT_NEAR(std::fabs(m.mPoints[i].mPointA.x - 0.3f), 0.5f, 1e-5f) << i;
  }
  EXPECT_TRUE(ContactsConsistent(m));

  // Deep: a box inside another still gets a contact that pushes it out.
  ASSERT_TRUE(ContactBoxVsBox(At(V3(0, 0, 0.2f)), V3(0.5f, 0.5f, 0.5f), At(V3()), V3(2, 2, 2), &m, nullptr));
  EXPECT_GT(m.mCount, 0u);
  EXPECT_TRUE(Near(m.mNormal, V3(0, 0, 1)));
  EXPECT_TRUE(ContactsConsistent(m));
}

}  // namespace
}  // namespace qoz::phy::col
