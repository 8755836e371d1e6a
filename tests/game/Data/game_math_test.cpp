// The game's math helpers: orientations, the ray test, segment projection, half floats, random numbers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Data/GameMath.h"

namespace {
using namespace qoz;
using namespace qoz::game;

constexpr float kPi = 3.14159265f;

void ExpectVec(const TMathVec3& v, float x, float y, float z, float eps = 1e-6f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}
void ExpectQuat(const TMathQuat& q, float x, float y, float z, float w, float eps = 1e-6f) {
  EXPECT_NEAR(q.x, x, eps);
  EXPECT_NEAR(q.y, y, eps);
  EXPECT_NEAR(q.z, z, eps);
  EXPECT_NEAR(q.w, w, eps);
}

TEST(GameMath, HeadingsAndElevations) {
  TMathQuat q;
  TMathVec3 v;
  for (float a : {-3.0f, -1.0f, 0.0f, 0.5f, 2.0f, 3.1f}) {
    QuatFromAngleZ(q, a);
    ExpectQuat(q, 0, 0, std::sin(a / 2), std::cos(a / 2));
    EXPECT_NEAR(AngleZOfQuat(q), a, 1e-5f);
    RotateReferenceAxis(v, q);
    TMathVec3 d;
    DirectionFromAngle(d, a);
    ExpectVec(v, d.x, d.y, d.z, 1e-5f);
    EXPECT_NEAR(AngleOfVector(d), a, 1e-5f) << a;
  }
  QuatFromElevation(q, 0.5f);
  RotateReferenceAxis(v, q);
  ExpectVec(v, 0, -std::cos(0.5f), std::sin(0.5f));

  MakeRotationFromAngles(v, 0, 0);
  ExpectVec(v, 0, -1, 0);
  for (float h : {-2.5f, 0.3f, 1.7f})
    for (float e : {-1.2f, 0.0f, 0.4f}) {
      MakeRotationFromAngles(v, h, e);
      ExpectVec(v, std::cos(e) * std::sin(h), -std::cos(e) * std::cos(h), std::sin(e), 1e-5f);
      EXPECT_NEAR(AngleOfVector(v), h, 1e-5f);
      EXPECT_NEAR(ElevationOfVector(v), e, 1e-5f);
    }
}

TEST(GameMath, ShortestRotations) {
  TMathQuat q;
  QuatFromDownTo(q, {0, -1, 0});
  ExpectQuat(q, 0, 0, 0, 1);
  QuatFromDownTo(q, {0, 1, 0});
  ExpectQuat(q, 0, 0, 1, 0);
  TMathVec3 v;
  const TMathVec3 target = {0.6f, 0, 0.8f};
  QuatFromDownTo(q, target);
  RotateReferenceAxis(v, q);
  ExpectVec(v, target.x, target.y, target.z, 1e-5f);

  const TMathVec3 a = {0, 0, 1};
  QuatFromTo(q, a, a);
  ExpectQuat(q, 0, 0, 0, 1);
  QuatFromTo(q, a, {0, 0, -1});
  ExpectQuat(q, 0, 1, 0, 0);
  QuatFromTo(q, {1, 0, 0}, {0, 1, 0});  // a quarter turn about +Z
  ExpectQuat(q, 0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
}

TEST(GameMath, AnglesWrapIntoPlusMinusPi) {
  const struct {
    float a, b, difference;
  } cases[] = {{3, -3, 0.2831853f}, {0, 1, 1}, {1, 0, -1}, {-3, 3, -0.2831853f}, {0, 10, 10 - 4 * kPi}, {0, -20, -20 + 6 * kPi}};
  for (const auto& c : cases) EXPECT_NEAR(AngleDifference(c.a, c.b), c.difference, 1e-5f) << c.a << " " << c.b;
  EXPECT_NEAR(WrapAngle(7), 0.7168147f, 1e-5f);
  EXPECT_NEAR(WrapAngle(-7), -0.7168147f, 1e-5f);
  EXPECT_FLOAT_EQ(WrapAngle(1), 1);
}

TEST(GameMath, RayTriangleIntersect) {
  // Seen from +Z, the corners wind so that the normal points up: only rays going down hit.
  const TMathVec3 c0 = {0, 0, 0}, c1 = {2, 0, 0}, c2 = {0, 2, 0};
  const struct {
    TMathVec3 origin, direction;
    float tmax;
    bool hit;
    float t;
  } cases[] = {
      {{0.5f, 0.5f, 4}, {0, 0, -1}, 10, true, 4},    // inside
      {{0.5f, 0.5f, 4}, {0, 0, -2}, 10, true, 2},    // t in units of the direction
      {{0.5f, 0.5f, -4}, {0, 0, 1}, 10, false, 0},   // from the back
      {{1, 0, 4}, {0, 0, -1}, 10, true, 4},          // on an edge
      {{1, 1, 4}, {0, 0, -1}, 10, true, 4},          // on the slanted edge
      {{0, 0, 4}, {0, 0, -1}, 10, true, 4},          // on a corner
      {{1.5f, 1.5f, 4}, {0, 0, -1}, 10, false, 0},   // outside
      {{0.5f, 0.5f, 4}, {0, 0, -1}, 4, true, 4},     // exactly at tmax
      {{0.5f, 0.5f, 4}, {0, 0, -1}, 3.5f, false, 0}, // beyond tmax
      {{0.5f, 0.5f, -1}, {0, 0, -1}, 10, false, 0},  // the plane is behind the origin
      {{0.5f, 0.5f, 4}, {1, 0, 0}, 10, false, 0},    // parallel
  };
  for (const auto& c : cases) {
    float t = -1;
    EXPECT_EQ(RayTriangleIntersect(c.origin, c.direction, c0, c1, c2, c.tmax, t), c.hit)
        << c.origin.x << " " << c.origin.y << " " << c.origin.z;
    EXPECT_FLOAT_EQ(t, c.hit ? c.t : -1);
  }
  // A triangle facing +X, so the projection drops x.
  float t = 0;
  EXPECT_TRUE(RayTriangleIntersect({5, 0.2f, 0.2f}, {-1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 10, t));
  EXPECT_FLOAT_EQ(t, 5);
  // A degenerate triangle has no front face.
  EXPECT_FALSE(RayTriangleIntersect({0, 0, 1}, {0, 0, -1}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 10, t));
}

TEST(GameMath, ClosestPointOnSegment) {
  const TMathVec3 a = {0, 0, 0}, b = {4, 0, 0};
  TMathVec3 out;
  ClosestPointOnSegment(out, a, b, {1, 3, 0});
  ExpectVec(out, 1, 0, 0);
  ClosestPointOnSegment(out, a, b, {-2, 1, 0});
  ExpectVec(out, 0, 0, 0);
  ClosestPointOnSegment(out, a, b, {9, 1, 1});
  ExpectVec(out, 4, 0, 0);
  // A segment of zero length answers its start rather than dividing by zero.
  ClosestPointOnSegment(out, {1, 2, 3}, {1, 2, 3}, {5, 5, 5});
  ExpectVec(out, 1, 2, 3);
}

float FromBits(u32 bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
u32 ToBits(float f) {
  u32 bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

TEST(GameMath, FloatToHalf) {
  const struct {
    float value;
    u16 half;
  } cases[] = {
      {0.0f, 0x0000},          {-0.0f, 0x8000},         {1.0f, 0x3C00},          {-2.0f, 0xC000},
      {65504.0f, 0x7BFF},      {65520.0f, 0x7C00},      {1e6f, 0x7C00},          {-1e6f, 0xFC00},
      {std::ldexp(1.0f, -25), 0x0001}, {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(1.0f, -14), 0x0400},
      {std::ldexp(1.0f, -15), 0x0200}, {1e-8f, 0x0000},       {-1e-8f, 0x8000},
      {1.0f + std::ldexp(1.0f, -11), 0x3C01},  // a tie goes away from zero
      {std::ldexp(0x3FF + 0.5f, -24), 0x0400},  // the largest denormal rounds up into the normals
      {INFINITY, 0x7C00},      {-INFINITY, 0xFC00},     {FromBits(0x00000001), 0x0000},
      {FromBits(0x7FC00000), 0xFE00}, {FromBits(0xFF800001), 0xFE00},
  };
  for (const auto& c : cases) {
    u16 out = 0xABCD;
    EXPECT_EQ(ConvertFloatToHalf(&out, &c.value, 1), &out);
    EXPECT_EQ(out, c.half) << c.value;
  }
  u16 untouched = 0x1234;
  const float one = 1;
  EXPECT_EQ(ConvertFloatToHalf(&untouched, &one, 0), &untouched);
  EXPECT_EQ(ConvertFloatToHalf(nullptr, &one, 1), nullptr);
  EXPECT_EQ(untouched, 0x1234);
}

TEST(GameMath, HalfToFloatIsExactAndRoundTrips) {
  const struct {
    u16 half;
    u32 bits;
  } cases[] = {{0x0000, 0x00000000}, {0x8000, 0x80000000}, {0x3C00, 0x3F800000}, {0x0001, 0x33800000},
               {0x03FF, 0x387FC000}, {0x7BFF, 0x477FE000}, {0x7C00, 0x7F800000}, {0xFC00, 0xFF800000},
               {0x7E00, 0xFFC00000}, {0xFC01, 0xFFC00000}};
  for (const auto& c : cases) {
    float out = 0;
    ConvertHalfToFloat(&out, &c.half, 1);
    EXPECT_EQ(ToBits(out), c.bits) << std::hex << c.half;
  }
  // Every finite half survives the trip back.
  static u16 halves[65536];
  static float floats[65536];
  static u16 back[65536];
  for (u32 i = 0; i < 65536; ++i) halves[i] = u16(i);
  ConvertHalfToFloat(floats, halves, 65536);
  ConvertFloatToHalf(back, floats, 65536);
  for (u32 i = 0; i < 65536; ++i) {
    if ((i & 0x7C00) == 0x7C00 && (i & 0x3FF)) continue;  // NaNs
    ASSERT_EQ(back[i], halves[i]) << std::hex << i;
  }
}

TEST(GameMath, RandomRanges) {
  std::srand(12345);
  for (int i = 0; i < 2000; ++i) {
    const float u = RandomUnit();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    const float f = RandomFloat(-2, 3);
    ASSERT_GE(f, -2.0f);
    ASSERT_LT(f, 3.0f);
    const int n = RandomInt(-3, 4);
    ASSERT_GE(n, -3);
    ASSERT_LE(n, 4);
    const float around = RandomAround({10, 2});
    ASSERT_GE(around, 8.0f);
    ASSERT_LT(around, 12.0f);
  }
  // Ranges away from zero: a + (b - a) · u rounds up to b for the largest u without the guard.
  std::srand(99);
  for (int i = 0; i < 200000; ++i) {
    ASSERT_LT(RandomFloat(1000, 1001), 1001.0f);
    ASSERT_LT(RandomAround({1000.5f, 0.5f}), 1001.0f);
  }
  // The whole int range has a span that does not fit 32 bits.
  (void)RandomInt(INT_MIN, INT_MAX);

  // Equal bounds consume no random number.
  std::srand(7);
  const int first = std::rand();
  std::srand(7);
  EXPECT_EQ(RandomInt(5, 5), 5);
  EXPECT_EQ(std::rand(), first);
}

}  // namespace
