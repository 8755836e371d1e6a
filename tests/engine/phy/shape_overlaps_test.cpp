// The overlap kernels' own edge cases; their agreement with the contacts on random placements is in
// shape_pairs_test.
#include <gtest/gtest.h>

#include "engine/phy/PhyTestUtil.h"
#include "phy/col/ShapeOverlaps.h"

namespace qoz::phy::col {
namespace {

using test::Translated;
using test::V3;

TEST(ShapeOverlaps, CachedBoxAxisIsTriedFirstAndKept) {
  const V3 h(1, 1, 1);
  // Apart along both x and z: a fresh test stops at A's x axis.
  TPairCache cache;
  EXPECT_FALSE(OverlapBoxVsBox(Translated(V3()), h, Translated(V3(3, 0, 3)), h, &cache));
  EXPECT_EQ(cache.mFeature[0], 0);
  // A cached z axis still separates: answered by it alone, and it stays.
  cache.mFeature[0] = 2;
  EXPECT_FALSE(OverlapBoxVsBox(Translated(V3()), h, Translated(V3(3, 0, 3)), h, &cache));
  EXPECT_EQ(cache.mFlags, u32(TPairCache::kHasCachedAxis));
  EXPECT_EQ(cache.mFeature[0], 2);
  EXPECT_EQ(cache.mFeature[1], -1);
  // Overlapping boxes leave the cache alone; a cache naming no axis is ignored.
  cache.mFeature[0] = -1;
  EXPECT_TRUE(OverlapBoxVsBox(Translated(V3()), h, Translated(V3(1.5f, 0, 0)), h, &cache));
  EXPECT_EQ(cache.mFeature[0], -1);
  EXPECT_EQ(cache.mFeature[1], -1);
}

TEST(ShapeOverlaps, PlanesOneSidedAndTwoSided) {
  const V3 up(0, 0, 1);
  const struct {
    const char* what;
    float z;
    bool oneSided, twoSided;
  } spheres[] = {
      {"above, clear", 1.5f, false, false}, {"exactly touching", 1.0f, false, false}, {"crossing", 0.5f, true, true},
      {"just behind", -0.5f, true, true},   {"far behind", -5.0f, true, false},
  };
  for (const auto& c : spheres) {
    EXPECT_EQ(OverlapSphereVsPlane(V3(0, 0, c.z), 1, up, 0, true), c.oneSided) << c.what;
    EXPECT_EQ(OverlapSphereVsPlane(V3(0, 0, c.z), 1, up, 0, false), c.twoSided) << c.what;
    // A capsule lying flat and a unit box behave alike.
    EXPECT_EQ(OverlapCapsuleVsPlane(V3(0, 0, c.z), V3(1, 0, 0), 1, 2, up, 0, true), c.oneSided) << c.what;
    EXPECT_EQ(OverlapCapsuleVsPlane(V3(0, 0, c.z), V3(1, 0, 0), 1, 2, up, 0, false), c.twoSided) << c.what;
    EXPECT_EQ(OverlapBoxVsPlane(Translated(V3(0, 0, c.z)), V3(1, 1, 1), up, 0, true), c.oneSided) << c.what;
  }
  // The two-sided box counts touching.
  EXPECT_TRUE(OverlapBoxVsPlane(Translated(V3(0, 0, 1)), V3(1, 1, 1), up, 0, false));
}

TEST(ShapeOverlaps, Triangles) {
  const V3 up(0, 0, 1);
  const V3 h(1, 1, 1);
  // A triangle in z = 0 beyond the box's vertical edge at (1, 1): only an axis across the box's z
  // and the triangle's near edge separates them.
  const auto beside = [&](float edge) {
    return OverlapBoxVsTriangle(Translated(V3()), h, V3(edge - 0.5f, 0.5f, 0), V3(0.5f, edge - 0.5f, 0), V3(3, 3, 0),
                                up, 0);
  };
  EXPECT_FALSE(beside(2.5f));
  EXPECT_TRUE(beside(1.5f));
  // Above the box's top face.
  EXPECT_FALSE(OverlapBoxVsTriangle(Translated(V3()), h, V3(-1, -1, 1.1f), V3(1, -1, 1.1f), V3(0, 1, 1.1f), up, -1.1f));

  const V3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
  EXPECT_TRUE(OverlapSphereVsTriangle(V3(0.5f, 0.5f, 0.5f), 1, a, b, c, up, 0));
  // Touching an edge from beside counts; touching the face from above does not pass the plane test.
  EXPECT_TRUE(OverlapSphereVsTriangle(V3(1, -1, 0), 1, a, b, c, up, 0));
  EXPECT_FALSE(OverlapSphereVsTriangle(V3(0.5f, 0.5f, 1), 1, a, b, c, up, 0));

  // A capsule piercing the face from either side, and one lying above it.
  EXPECT_TRUE(OverlapCapsuleVsTriangle(V3(0.5f, 0.5f, 0), up, 0.1f, 2, a, b, c, up, 0));
  EXPECT_TRUE(OverlapCapsuleVsTriangle(V3(0.5f, 0.5f, 0), V3(0, 0, -1), 0.1f, 2, a, b, c, up, 0));
  EXPECT_FALSE(OverlapCapsuleVsTriangle(V3(0.5f, 0.5f, 0.5f), V3(1, 0, 0), 0.25f, 2, a, b, c, up, 0));
  // Lying beside the triangle in its plane, within its radius of the edge from (2, 0) to (0, 2).
  EXPECT_TRUE(OverlapCapsuleVsTriangle(V3(1.2f, 1.2f, 0), V3(0.70710677f, -0.70710677f, 0), 0.5f, 1, a, b, c, up, 0));
}

}  // namespace
}  // namespace qoz::phy::col
