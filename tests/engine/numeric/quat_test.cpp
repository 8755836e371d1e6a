#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "numeric/FastInvSqrt.h"
#include "numeric/TQuaternion.h"

namespace {
using namespace qoz;
using numeric::TQuaternion;
using Q = TQuaternion<float>;
using V3 = GVec3<float>;
constexpr float kPi = 3.14159265f;

void ExpectNear(const V3& a, const V3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}
// q and -q are the same rotation.
void ExpectSameRotation(const Q& a, const Q& b, float tolerance = 1e-5f) {
  const float s = numeric::Dot(a, b) < 0 ? -1.0f : 1.0f;
  for (unsigned i = 0; i < 4; ++i) EXPECT_NEAR(a[i], s * b[i], tolerance) << "component " << i;
}

TEST(NumericQuat, ProductAppliesTheRightFactorFirst) {
  const Q aboutZ = numeric::FromAxisAngle(V3(0, 0, 1), kPi / 2);
  const Q aboutX = numeric::FromAxisAngle(V3(1, 0, 0), kPi / 2);
  const V3 v(1, 0, 0);
  // aboutZ ⊗ aboutX: x stays put under aboutX, then turns to y under aboutZ.
  ExpectNear(numeric::Rotate(aboutZ * aboutX, v), V3(0, 1, 0));
  // aboutX ⊗ aboutZ: x turns to y under aboutZ, then y to z under aboutX.
  ExpectNear(numeric::Rotate(aboutX * aboutZ, v), V3(0, 0, 1));

  struct {
    Q a, b;
  } const cases[] = {
      {aboutZ, aboutX},
      {Q(0.1f, -0.7f, 0.2f, 0.5f), Q(-0.3f, 0.4f, 0.8f, 0.1f)},
      {numeric::FromAxisAngle(Normalized(V3(1, 2, 3)), 2.5f), Q()},
  };
  for (const auto& c : cases) {
    const Q a = numeric::Normalized(c.a), b = numeric::Normalized(c.b);
    for (const V3& p : {V3(1, 0, 0), V3(0.3f, -2, 5)})
      ExpectNear(numeric::Rotate(a * b, p), numeric::Rotate(a, numeric::Rotate(b, p)), 1e-4f);
    // The matrix of the product is the product of the matrices, in the same order.
    const GMat3x3<float> m = numeric::ToMat3x3(a * b), mm = numeric::ToMat3x3(a) * numeric::ToMat3x3(b);
    for (unsigned i = 0; i < 9; ++i) EXPECT_NEAR(m[i], mm[i], 1e-5f);
    ExpectSameRotation(a * numeric::Conjugate(a), Q());
  }
  // The Hamilton product written out: i ⊗ j = k, j ⊗ i = -k.
  EXPECT_EQ(Q(1, 0, 0, 0) * Q(0, 1, 0, 0), Q(0, 0, 1, 0));
  EXPECT_EQ(Q(0, 1, 0, 0) * Q(1, 0, 0, 0), Q(0, 0, -1, 0));
  EXPECT_EQ(Q(1, 2, 3, 4) * Q(5, 6, 7, 8), Q(24, 48, 48, -6));
}

TEST(NumericQuat, MatrixConversions) {
  // Each branch of the trace method: trace positive, and each diagonal element largest.
  const Q rotations[] = {
      Q(),
      numeric::FromAxisAngle(Normalized(V3(1, 2, 3)), 0.7f),
      numeric::FromAxisAngle(V3(1, 0, 0), 3.0f),
      numeric::FromAxisAngle(V3(0, 1, 0), kPi),
      numeric::FromAxisAngle(V3(0, 0, -1), 3.1f),
      numeric::Normalized(Q(0.6f, 0.6f, 0.1f, 0.05f)),
  };
  for (const Q& q : rotations) {
    const GMat3x3<float> m = numeric::ToMat3x3(q);
    ExpectSameRotation(numeric::FromMat3x3(m), q);
    // Columns are the turned axes.
    ExpectNear(m.Column(0), numeric::Rotate(q, V3(1, 0, 0)));
    ExpectNear(m.Column(2), numeric::Rotate(q, V3(0, 0, 1)));
    const GMat3x4<float> t = numeric::ToMat3x4(q, V3(4, 5, 6));
    EXPECT_EQ(t.Translation(), V3(4, 5, 6));
    ExpectSameRotation(numeric::FromMat3x4(t), q);
  }
  EXPECT_EQ(numeric::ToMat3x3(Q()), GMat3x3<float>::Identity());
  // A scaled rotation still gives a unit quaternion; a zero matrix the defined half turn about z.
  GMat3x3<float> scaled = numeric::ToMat3x3(rotations[1]);
  for (float& f : scaled.m) f *= 3;
  EXPECT_NEAR(numeric::Dot(numeric::FromMat3x3(scaled), numeric::FromMat3x3(scaled)), 1.0f, 1e-6f);
  EXPECT_EQ(numeric::FromMat3x3(GMat3x3<float>()), Q(0, 0, 1, 0));
}

TEST(NumericQuat, NormalizeAndArithmetic) {
  Q q(0, 0, 3, 4);
  EXPECT_EQ(numeric::Normalize(q), 5.0f);
  EXPECT_EQ(q, Q(0, 0, 0.6f, 0.8f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (Q none : {Q(0, 0, 0, 0), Q(nan, 0, 0, 1), Q(std::numeric_limits<float>::infinity(), 0, 0, 0)}) {
    EXPECT_EQ(numeric::Normalize(none), 0.0f);
    EXPECT_EQ(none, Q());
  }
  Q tiny(1e-30f, 0, 0, 1e-30f);
  numeric::Normalize(tiny);
  EXPECT_NEAR(tiny.x, 0.70710677f, 1e-6f);

  // An integration step: q + (dt / 2) (ω ⊗ q), renormalised, turns about ω.
  const Q spun = numeric::Normalized(Q() + 0.5f * 0.01f * (Q(V3(0, 0, 1), 0) * Q()));
  EXPECT_GT(spun.z, 0.0f);
  EXPECT_NEAR(spun.z, 0.005f, 1e-5f);
  EXPECT_EQ(Q(1, 2, 3, 4) - Q(1, 2, 3, 4), Q(0, 0, 0, 0));
  EXPECT_EQ(-Q(1, 2, 3, 4), Q(-1, -2, -3, -4));
  EXPECT_EQ(numeric::Conjugate(Q(1, 2, 3, 4)), Q(-1, -2, -3, 4));
  EXPECT_EQ(Q(1, 2, 3, 4).Vector(), V3(1, 2, 3));
}

TEST(NumericQuat, FastInvSqrt) {
  for (float x : {1.0f, 0.25f, 2.0f, 1e-6f, 1e6f, 0.75f}) {
    EXPECT_NEAR(numeric::FastInvSqrt(x) * std::sqrt(x), 1.0f, 1e-5f) << x;
  }
  // The same bits on every machine: the estimate and its two Newton steps, written out.
  EXPECT_EQ(std::bit_cast<unsigned>(numeric::FastInvSqrt(1.0f)), 0x3F7FFFB7u);
  EXPECT_EQ(std::bit_cast<unsigned>(numeric::FastInvSqrt(0.75f)), 0x3F93CD30u);
  EXPECT_TRUE(std::isfinite(numeric::FastInvSqrt(0.0f)));
}

}  // namespace
