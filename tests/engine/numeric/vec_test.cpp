#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numeric/GColor.h"
#include "numeric/GVec.h"

namespace {
using namespace qoz;
using V3 = GVec3<float>;

TEST(NumericVec, ArithmeticDotCross) {
  const V3 a(1, 2, 3), b(-4, 5, 0.5f);
  EXPECT_EQ(a + b, V3(-3, 7, 3.5f));
  EXPECT_EQ(a - b, V3(5, -3, 2.5f));
  EXPECT_EQ(-a, V3(-1, -2, -3));
  EXPECT_EQ(a * 2.0f, V3(2, 4, 6));
  EXPECT_EQ(2.0f * a, a * 2.0f);
  EXPECT_EQ(a / 2.0f, V3(0.5f, 1, 1.5f));
  EXPECT_EQ(Dot(a, b), 7.5f);
  EXPECT_EQ(Dot(GVec4<int>(1, 2, 3, 4), GVec4<int>(1, 1, 1, -1)), 2);
  EXPECT_EQ(MulComponents(a, b), V3(-4, 10, 1.5f));
  EXPECT_EQ(Min(a, b), V3(-4, 2, 0.5f));
  EXPECT_EQ(Max(a, b), V3(1, 5, 3));

  // Right-handed: x × y = z, and the cross product is perpendicular to both factors.
  EXPECT_EQ(Cross(V3(1, 0, 0), V3(0, 1, 0)), V3(0, 0, 1));
  EXPECT_EQ(Cross(V3(0, 1, 0), V3(1, 0, 0)), V3(0, 0, -1));
  const V3 c = Cross(a, b);
  EXPECT_EQ(Dot(c, a), 0.0f);
  EXPECT_EQ(Dot(c, b), 0.0f);

  V3 acc = a;
  acc += b;
  acc -= a;
  acc *= 2.0f;
  EXPECT_EQ(acc, b * 2.0f);
  EXPECT_EQ(GVec3<float>(GVec3<unsigned char>(1, 128, 255)), V3(1, 128, 255));
  EXPECT_EQ(GVec4<float>(a, 1).XYZ(), a);
}

TEST(NumericVec, LengthAndNormalize) {
  EXPECT_EQ(Length(V3(3, 4, 0)), 5.0f);
  EXPECT_EQ(LengthSq(GVec2<float>(3, 4)), 25.0f);
  EXPECT_EQ(Distance(V3(1, 1, 1), V3(1, 4, 5)), 5.0f);

  struct {
    V3 in;
    V3 unit;
    float length;
  } const cases[] = {
      {{3, 0, 4}, {0.6f, 0, 0.8f}, 5},
      {{0, -2, 0}, {0, -1, 0}, 2},
      // Squares that overflow or vanish still leave a direction.
      {{1e30f, 0, -1e30f}, {0.70710677f, 0, -0.70710677f}, 1.4142135e30f},
      {{0, 1e-45f, 0}, {0, 1, 0}, 1e-45f},
      {{3e-30f, 4e-30f, 0}, {0.6f, 0.8f, 0}, 5e-30f},
      // No direction to keep.
      {{0, 0, 0}, {0, 0, 0}, 0},
      {{std::numeric_limits<float>::infinity(), 0, 0}, {0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    V3 v = c.in;
    EXPECT_EQ(Normalize(v), c.length) << c.in.x;
    EXPECT_NEAR(v.x, c.unit.x, 1e-6f);
    EXPECT_NEAR(v.y, c.unit.y, 1e-6f);
    EXPECT_NEAR(v.z, c.unit.z, 1e-6f);
    EXPECT_EQ(Normalized(c.in), v);
  }
  GVec4<float> nan(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0);
  EXPECT_EQ(Normalize(nan), 0.0f);
  EXPECT_EQ(nan, GVec4<float>());
}

TEST(NumericVec, LerpAndColour) {
  const V3 a(1, 2, 3), b(5, -2, 3);
  EXPECT_EQ(Lerp(a, b, 0.0f), a);
  EXPECT_EQ(Lerp(a, b, 1.0f), b);
  EXPECT_EQ(Lerp(a, b, 0.25f), V3(2, 1, 3));
  const GColor<float> red(1, 0, 0, 1), blue(0, 0, 1, 0);
  EXPECT_EQ(red * 0.5f + blue * 0.5f, GColor<float>(0.5f, 0, 0.5f, 0.5f));
  EXPECT_EQ(red - red, GColor<float>());
}

}  // namespace
