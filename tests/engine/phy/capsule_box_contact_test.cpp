#include <gtest/gtest.h>

#include <cmath>

#include "engine/phy/ContactCheck.h"
#include "phy/col/BoxRegions.h"
#include "phy/col/CapsuleBoxContact.h"

namespace qoz::phy::col {
namespace {

using test::ContactsConsistent;
using test::Frame;
using test::Near;
using test::V3;

GMat3x4<float> At(V3 t) { return test::Translated(t); }

// cos 45 degrees.
const float kC = std::sqrt(0.5f);

struct CapsuleBox : ::testing::Test {
  void SetUp() override { InitBoxRegionTable(); }
};

TEST_F(CapsuleBox, ContactCases) {
  const struct {
    const char* what;
    V3 centre, axis;
    float length;
    bool hit;
    u32 count;
    V3 normal;
    float depth;
    V3 onB[2];
  } cases[] = {
      {"flat on the top face: one point under each end",
       V3(0, 0, 1.4f),
       V3(1, 0, 0),
       2,
       true,
       2,
       V3(0, 0, 1),
       0.1f,
       {V3(-1, 0, 1), V3(1, 0, 1)}},
      {"tilted: the lower end alone",
       V3(0, 0, 1.4f),
       Normalized(V3(1, 0, 0.01f)),
       2,
       true,
       1,
       V3(0, 0, 1),
       0.11f,
       {V3(-1, 0, 1)}},
      {"standing on its end", V3(0.2f, 0, 2.4f), V3(0, 0, 1), 2, true, 1, V3(0, 0, 1), 0.1f, {V3(0.2f, 0, 1)}},
      {"longer than the face: clipped to it",
       V3(0, 0.3f, 1.4f),
       V3(1, 0, 0),
       4,
       true,
       2,
       V3(0, 0, 1),
       0.1f,
       {V3(-1, 0.3f, 1), V3(1, 0.3f, 1)}},
      {"along an edge: clipped to the edge",
       V3(1.3f, 0, 1.3f),
       V3(0, 1, 0),
       4,
       true,
       2,
       V3(kC, 0, kC),
       0.5f - 0.3f * std::sqrt(2.0f),
       {V3(1, -1, 1), V3(1, 1, 1)}},
      {"through the box: out by the least push",
       V3(0, 0, 0.2f),
       V3(1, 0, 0),
       4,
       true,
       2,
       V3(0, 0, 1),
       1.3f,
       {V3(-1, 0, 1), V3(1, 0, 1)}},
      // Out through the top would take 0.999 (the segment's low end lies outside the box but above
      // its top's reach): pushing across the top edge at x = -1 takes less.
      {"through, slanted: out across the near edge",
       V3(0, 0, 0.2f),
       Normalized(V3(1, 0, 0.1f)),
       4,
       true,
       1,
       Normalized(V3(-0.1f, 0, 1)),
       0.5f + 0.9f / std::sqrt(1.01f),
       {V3(-1, 0, 1)}},
      {"through, slanted less: the deeper end",
       V3(0, 0, 0.2f),
       Normalized(V3(1, 0, 0.1f)),
       1,
       true,
       1,
       V3(0, 0, 1),
       0.5f + 1.0f - 0.2f + 0.05f / std::sqrt(1.01f),
       {V3(-0.5f / std::sqrt(1.01f), 0, 1)}},
      {"touching a face", V3(0, 0, 1.5f), V3(1, 0, 0), 1, false, 0, {}, 0, {}},
      {"separated", V3(0, 3, 0), V3(1, 0, 0), 2, false, 0, {}, 0, {}},
      // A capsule without length acts as a sphere.
      {"zero length", V3(0, 0, 1.3f), V3(0, 1, 0), 0, true, 2, V3(0, 0, 1), 0.2f, {V3(0, 0, 1), V3(0, 0, 1)}},
  };
  // The same cases in a turned and moved frame: local x is world y.
  const GMat3x4<float> turned = Frame(V3(0, 1, 0), V3(-1, 0, 0), V3(0, 0, 1), V3(5, -3, 2));
  for (const GMat3x4<float>& frame : {At(V3()), turned}) {
    for (const auto& c : cases) {
      TContactManifold m;
      const V3 centre = TransformPoint(frame, c.centre);
      const V3 axis = TransformVector(frame, c.axis);
      ASSERT_EQ(ContactCapsuleVsBox(centre, axis, 0.5f, c.length, frame, V3(1, 1, 1), &m, nullptr), c.hit) << c.what;
      if (!c.hit) continue;
      ASSERT_EQ(m.mCount, c.count) << c.what;
      EXPECT_TRUE(Near(m.mNormal, TransformVector(frame, c.normal), 1e-4f)) << c.what;
      EXPECT_NEAR(m.mDepth, c.depth, 2e-3f) << c.what;
      for (u32 i = 0; i < c.count; ++i)
        EXPECT_TRUE(Near(m.mPoints[i].mPointB, TransformPoint(frame, c.onB[i]), 2e-3f)) << c.what << " " << i;
      EXPECT_TRUE(ContactsConsistent(m, 2e-3f)) << c.what;
    }
  }
}

}  // namespace
}  // namespace qoz::phy::col
