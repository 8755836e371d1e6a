#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/phy/PhyTestUtil.h"
#include "phy/col/BoxRegions.h"

namespace qoz::phy::col {
namespace {

using test::Near;
using test::V3;

struct BoxRegions : ::testing::Test {
  void SetUp() override { InitBoxRegionTable(); }
};

TEST_F(BoxRegions, TableListsTheFeatureFacingEachRegion) {
  const struct {
    u32 index;
    s32 kind;
    V3 point, direction;
  } rows[] = {
      {0, kBoxRegionInside, V3(0, 0, 0), V3(0, 0, 0)},   {1, kBoxRegionFace, V3(0, 0, 1), V3(0, 0, 0)},
      {2, kBoxRegionFace, V3(0, 0, -1), V3(0, 0, 0)},    {4, kBoxRegionEdge, V3(1, 1, 1), V3(-1, 0, 0)},
      {8, kBoxRegionEdge, V3(1, -1, -1), V3(-1, 0, 0)},  {9, kBoxRegionFace, V3(1, 0, 0), V3(0, 0, 0)},
      {11, kBoxRegionEdge, V3(1, 1, -1), V3(0, -1, 0)},  {12, kBoxRegionEdge, V3(1, 1, 1), V3(0, 0, -1)},
      {13, kBoxRegionCorner, V3(1, 1, 1), V3(0, 0, 0)},  {17, kBoxRegionCorner, V3(1, -1, -1), V3(0, 0, 0)},
      {18, kBoxRegionFace, V3(-1, 0, 0), V3(0, 0, 0)},   {20, kBoxRegionEdge, V3(-1, 1, -1), V3(0, -1, 0)},
      {24, kBoxRegionEdge, V3(-1, -1, 1), V3(0, 0, -1)}, {26, kBoxRegionCorner, V3(-1, -1, -1), V3(0, 0, 0)},
  };
  for (const auto& r : rows) {
    const TBoxRegion& e = gBoxRegionTable[r.index];
    EXPECT_EQ(e.mKind, r.kind) << r.index;
    EXPECT_TRUE(Near(e.mPoint, r.point, 0)) << r.index;
    EXPECT_TRUE(Near(e.mDirection, r.direction, 0)) << r.index;
  }
  // On the bound counts as inside; only strictly beyond it is outside.
  EXPECT_EQ(BoxRegionIndex(V3(1, -1, 0.5f), V3(1, 1, 1)), 0u);
  EXPECT_EQ(BoxRegionIndex(V3(2, -2, 0.5f), V3(1, 1, 1)), 15u);
}

// A fresh process (not a fork of one that may have started the module) sees the table as it is
// before anything could fill it.
TEST(BoxRegionsBeforeStartUp, FarSphereMakesNoContact) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        GMat3x4<float> frame = GMat3x4<float>::Identity();
        TContactManifold m{};
        const bool far = ContactSphereVsBox(V3(100, 0, 0), 1.0f, frame, V3(1, 1, 1), &m, nullptr);
        const bool near = ContactSphereVsBox(V3(1.5f, 0, 0), 1.0f, frame, V3(1, 1, 1), &m, nullptr);
        std::exit(!far && near && Near(m.mNormal, V3(1, 0, 0), 1e-6f) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

GMat3x4<float> At(V3 t) {
  GMat3x4<float> m = GMat3x4<float>::Identity();
  m.SetTranslation(t);
  return m;
}

TEST_F(BoxRegions, SphereBoxContacts) {
  const float s = 0.70710677f;
  const struct {
    const char* what;
    V3 centre;
    float radius;
    bool hit;
    V3 normal;
    float depth;
    V3 onBox;
  } cases[] = {
      {"face", V3(0, 0, 1.5f), 1.0f, true, V3(0, 0, 1), 0.5f, V3(0, 0, 1)},
      {"edge", V3(1.5f, 1.5f, 0), 1.0f, true, V3(s, s, 0), 1.0f - 0.70710677f, V3(1, 1, 0)},
      {"corner", V3(-1.5f, -1.5f, -1.5f), 1.0f, true, V3(-0.57735026f, -0.57735026f, -0.57735026f),
       1.0f - 0.8660254f, V3(-1, -1, -1)},
      {"inside near +x", V3(0.8f, 0.1f, 0), 0.5f, true, V3(1, 0, 0), 0.7f, V3(1, 0.1f, 0)},
      {"inside near -y", V3(0, -0.9f, 0.2f), 0.5f, true, V3(0, -1, 0), 0.6f, V3(0, -1, 0.2f)},
      {"centre of a cube picks +z", V3(0, 0, 0), 0.5f, true, V3(0, 0, 1), 1.5f, V3(0, 0, 1)},
      {"touching a face", V3(2, 0, 0), 1.0f, false, V3(), 0, V3()},
      {"clear of a corner", V3(1.8f, 1.8f, 1.8f), 1.0f, false, V3(), 0, V3()},
  };
  for (const auto& c : cases) {
    TContactManifold m;
    const V3 shift(10, -4, 2);
    const V3 centre(c.centre.x + shift.x, c.centre.y + shift.y, c.centre.z + shift.z);
    ASSERT_EQ(ContactSphereVsBox(centre, c.radius, At(shift), V3(1, 1, 1), &m, nullptr), c.hit) << c.what;
    if (!c.hit) {
      EXPECT_EQ(m.mCount, 0u) << c.what;
      continue;
    }
    ASSERT_EQ(m.mCount, 1u) << c.what;
    EXPECT_TRUE(Near(m.mNormal, c.normal)) << c.what;
    EXPECT_NEAR(m.mDepth, c.depth, 1e-5f) << c.what;
    EXPECT_TRUE(Near(m.mPoints[0].mPointB, V3(c.onBox.x + shift.x, c.onBox.y + shift.y, c.onBox.z + shift.z)))
        << c.what;
    EXPECT_TRUE(Near(m.mPoints[0].mPointA, V3(centre.x - c.radius * c.normal.x, centre.y - c.radius * c.normal.y,
                                              centre.z - c.radius * c.normal.z)))
        << c.what;
  }
}

TEST_F(BoxRegions, SphereBoxInARotatedFrame) {
  // The box turned a quarter about z: its local +x faces world +y.
  GMat3x4<float> frame;
  frame.SetColumn(0, V3(0, 1, 0));
  frame.SetColumn(1, V3(-1, 0, 0));
  frame.SetColumn(2, V3(0, 0, 1));
  TContactManifold m;
  ASSERT_TRUE(ContactSphereVsBox(V3(0, 2.5f, 0), 1.0f, frame, V3(2, 1, 1), &m, nullptr));
  EXPECT_TRUE(Near(m.mNormal, V3(0, 1, 0)));
  EXPECT_NEAR(m.mDepth, 0.5f, 1e-6f);
  EXPECT_TRUE(Near(m.mPoints[0].mPointB, V3(0, 2, 0)));
}

TEST_F(BoxRegions, SeparatingPlaneIsCachedAndRejectsLaterCalls) {
  TPairCache cache;
  TContactManifold m;
  EXPECT_FALSE(ContactSphereVsBox(V3(0, 0, 2), 1.0f, At(V3()), V3(1, 1, 1), &m, &cache));
  EXPECT_EQ(cache.mFlags, u32(TPairCache::kHasSeparatingPlane));
  EXPECT_TRUE(Near(cache.mPlaneNormal, V3(0, 0, 1)));
  EXPECT_EQ(cache.mPlaneOffset, -1.0f);
  // Farther away: rejected by the cached plane alone, which stays as it was.
  EXPECT_FALSE(ContactSphereVsBox(V3(5, 0, 3), 1.0f, At(V3()), V3(1, 1, 1), &m, &cache));
  EXPECT_TRUE(Near(cache.mPlaneNormal, V3(0, 0, 1)));
  EXPECT_EQ(m.mCount, 0u);
  // Back into contact: the plane is recomputed and the contact made.
  EXPECT_TRUE(ContactSphereVsBox(V3(1.5f, 0, 0), 1.0f, At(V3()), V3(1, 1, 1), &m, &cache));
  EXPECT_TRUE(Near(cache.mPlaneNormal, V3(1, 0, 0)));
  EXPECT_EQ(m.mCount, 1u);
}

}  // namespace
}  // namespace qoz::phy::col
