#include <gtest/gtest.h>

#include <cmath>

#include "numeric/GMat.h"

namespace {
using namespace qoz;
using M3 = GMat3x3<float>;
using M34 = GMat3x4<float>;
using M4 = GMat4x4<float>;
using V3 = GVec3<float>;

template <class M>
M Of(std::initializer_list<float> values) {
  M r;
  unsigned i = 0;
  for (float v : values) r.m[i++] = v;
  return r;
}

template <class M>
void ExpectNear(const M& a, const M& b, float tolerance = 1e-5f) {
  for (unsigned i = 0; i < M::kCount; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

TEST(NumericMat, Products) {
  const M3 a = Of<M3>({1, 2, 3, 4, 5, 6, 7, 8, 10});
  const M3 b = Of<M3>({0, 1, 0, -1, 0, 0, 0, 0, 2});
  EXPECT_EQ(a * b, Of<M3>({-2, 1, 6, -5, 4, 12, -8, 7, 20}));
  EXPECT_EQ(a * M3::Identity(), a);
  EXPECT_EQ(a * V3(1, 0, -1), V3(-2, -2, -3));
  EXPECT_EQ(Transpose(a), Of<M3>({1, 4, 7, 2, 5, 8, 3, 6, 10}));
  EXPECT_EQ(Determinant(a), -3.0f);

  // 3x4: rotation a quarter turn about z, then translation. Points take the translation, vectors not.
  const M34 t = Of<M34>({0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30});
  EXPECT_EQ(TransformPoint(t, V3(1, 2, 3)), V3(8, 21, 33));
  EXPECT_EQ(TransformVector(t, V3(1, 2, 3)), V3(-2, 1, 3));
  EXPECT_EQ(TransformVectorTransposed(t, V3(-2, 1, 3)), V3(1, 2, 3));
  EXPECT_EQ(t.Column(1), V3(-1, 0, 0));
  EXPECT_EQ(t.Translation(), V3(10, 20, 30));

  // The affine product applies b first, and agrees with the 4x4 product of the extended matrices.
  const M34 u = Of<M34>({2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3});
  const M34 tu = t * u;
  EXPECT_EQ(TransformPoint(tu, V3(1, 1, 1)), TransformPoint(t, TransformPoint(u, V3(1, 1, 1))));
  EXPECT_EQ(M4::FromMat3x4(t) * M4::FromMat3x4(u), M4::FromMat3x4(tu));
  EXPECT_EQ((M4::FromMat3x4(t) * M4::FromMat3x4(u)).ToMat3x4(), tu);
  const M4 p = Of<M4>({1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0});
  EXPECT_EQ(p * GVec4<float>(1, 1, 1, 1), GVec4<float>(10, 1, 1, 1));

  // A product may be stored over one of its own factors.
  M34 w = t;
  gla::Mul_Mat3x4_Mat3x4(w, w, u, false);
  EXPECT_EQ(w, tu);
}

TEST(NumericMat, Inverses) {
  const M3 m3s[] = {M3::Identity(), Of<M3>({1, 2, 3, 4, 5, 6, 7, 8, 10}), Of<M3>({0, 0, 2, 0, 3, 0, 4, 0, 0}),
                    Of<M3>({1e-3f, 0, 0, 0, 1e3f, 0, 0, 0, 1})};
  for (const M3& m : m3s) {
    M3 inv;
    ASSERT_TRUE(Inverse(inv, m));
    ExpectNear(inv * m, M3::Identity());
    ExpectNear(m * inv, M3::Identity());
  }
  const M4 m4s[] = {M4::Identity(), Of<M4>({2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1}),
                    Of<M4>({1, 2, 0, 1, 3, 1, 2, 0, 0, 1, 1, 4, 2, 0, 1, 1}),
                    // A perspective projection: the last row is not 0 0 0 1.
                    Of<M4>({1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.002f, -0.2002f, 0, 0, -1, 0})};
  for (const M4& m : m4s) {
    M4 inv;
    ASSERT_TRUE(gla::FullInverse_Mat4x4(inv, m, false));
    ExpectNear(inv * m, M4::Identity());
    ExpectNear(m * inv, M4::Identity());
  }
  M4 self = m4s[2];
  ASSERT_TRUE(Inverse(self, self));
  ExpectNear(self * m4s[2], M4::Identity());

  // Affine 3x4 with scale, and the rigid shortcut on a pure rotation.
  const M34 a = Of<M34>({0, -2, 0, 10, 2, 0, 0, 20, 0, 0, 0.5f, 30});
  M34 ainv;
  ASSERT_TRUE(Inverse(ainv, a));
  ExpectNear(ainv * a, M34::Identity());
  const M34 rigid = Of<M34>({0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30});
  ExpectNear(InverseRigid(rigid) * rigid, M34::Identity());
}

// Invertibility does not depend on the matrix's scale: a determinant that overflows (s · identity
// for s = 1e13 is 1e39 in 3x3) or underflows (diag(1e-20)) still gives the exact inverse.
TEST(NumericMat, InversesAtExtremeScales) {
  for (float s : {1e13f, 1e-20f, 3e37f, 1e-12f}) {
    M3 inv3;
    ASSERT_TRUE(Inverse(inv3, M3::Identity() * s)) << s;
    for (unsigned i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(inv3.m[i], i % 4 == 0 ? 1.0f / s : 0.0f) << s;
    M34 inv34;
    ASSERT_TRUE(Inverse(inv34, M34::FromRotationTranslation(M3::Identity() * s, V3(0, 0, 0)))) << s;
    for (unsigned c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(inv34(c, c), 1.0f / s) << s;
  }
  for (float s : {5e9f, 1e13f, 1e-20f}) {
    M4 inv4;
    ASSERT_TRUE(gla::FullInverse_Mat4x4(inv4, M4::Identity() * s, false)) << s;
    for (unsigned i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(inv4.m[i], i % 5 == 0 ? 1.0f / s : 0.0f) << s;
  }
  // A scaled general matrix agrees with the unscaled inverse, scaled back.
  const M3 g = Of<M3>({1, 2, 3, 4, 5, 6, 7, 8, 10});
  M3 unit, big;
  ASSERT_TRUE(Inverse(unit, g));
  ASSERT_TRUE(Inverse(big, g * 1e15f));
  ExpectNear(big * 1e15f, unit);
}

TEST(NumericMat, SingularInversesGiveTheIdentity) {
  // A matrix whose inverse does not fit a float (diag(1e-39): 1e39) is refused as well.
  const M3 s3[] = {M3(), Of<M3>({1, 2, 3, 2, 4, 6, 0, 0, 1}), Of<M3>({1e-39f, 0, 0, 0, 1e-39f, 0, 0, 0, 1e-39f}),
                   Of<M3>({INFINITY, 0, 0, 0, 1, 0, 0, 0, 1}), Of<M3>({NAN, 0, 0, 0, 1, 0, 0, 0, 1})};
  for (const M3& m : s3) {
    M3 inv = m;
    EXPECT_FALSE(Inverse(inv, m));
    EXPECT_EQ(inv, M3::Identity());
  }
  const M4 s4[] = {M4(), Of<M4>({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0}),
                   Of<M4>({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0})};
  for (const M4& m : s4) {
    M4 inv;
    EXPECT_FALSE(gla::FullInverse_Mat4x4(inv, m, false));
    EXPECT_EQ(inv, M4::Identity());
  }
  M34 inv;
  EXPECT_FALSE(Inverse(inv, M34()));
  EXPECT_EQ(inv, M34::Identity());

  // The rank-2 matrix {1..9} is refused at every scale, though rounding leaves it a small
  // determinant at most; its nearest invertible neighbour and an exactly invertible diagonal of a
  // wide range are not.
  const M3 rank2 = Of<M3>({1, 2, 3, 4, 5, 6, 7, 8, 9});
  const M3 near = Of<M3>({1, 2, 3, 4, 5, 6, 7, 8, 10});
  const M3 wide = Of<M3>({1, 0, 0, 0, 1, 0, 0, 0, 1e-7f});
  for (float s : {1.0f, 1e-13f, 1e13f, 3e-5f, 7.7f, 0.1f, 1e30f, 1e-30f}) {
    M3 out;
    EXPECT_FALSE(Inverse(out, rank2 * s)) << s;
    EXPECT_TRUE(Inverse(out, near * s)) << s;
    EXPECT_TRUE(Inverse(out, wide * s)) << s;
  }
}

TEST(NumericMat, RelativeRigidTransform) {
  // a turns a quarter about z and moves to (1, 2, 3); b is a placed elsewhere. x = a⁻¹ b puts b in a's space.
  const M34 a = Of<M34>({0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3});
  const M34 b = Of<M34>({1, 0, 0, 5, 0, 0, -1, 6, 0, 1, 0, 7});
  M34 x;
  gla::Mul_InvMat3x4_Mat3x4(x, a, b, false);
  ExpectNear(a * x, b);
  const V3 p(0.5f, -1, 2);
  const V3 local = TransformPoint(x, p);
  const V3 world = TransformPoint(b, p);
  EXPECT_EQ(TransformPoint(a, local), world);

  // Written over either operand, the answer is the same.
  M34 overA = a, overB = b;
  gla::Mul_InvMat3x4_Mat3x4(overA, overA, b, false);
  gla::Mul_InvMat3x4_Mat3x4(overB, a, overB, false);
  EXPECT_EQ(overA, x);
  EXPECT_EQ(overB, x);
}

}  // namespace

namespace {

TEST(NumericMat, ElementwiseAndMassMatrixHelpers) {
  const M3 a = Of<M3>({1, 2, 3, 4, 5, 6, 7, 8, 10});
  EXPECT_EQ(a + a, a * 2.0f);
  EXPECT_EQ(a - a, M3());
  EXPECT_EQ(M4::Identity() * 3.0f + M4::Identity(), M4::Identity() * 4.0f);

  const V3 r(1, -2, 3), u(0.5f, 4, -1);
  EXPECT_EQ(CrossMatrix(r) * u, Cross(r, u));
  EXPECT_EQ(TransposedMul(a, u), Transpose(a) * u);
  EXPECT_EQ(a * Adjugate(a), M3::Identity() * Determinant(a));

  // Through double and back, exactly.
  const GMat3x3<double> wide(a);
  EXPECT_EQ(wide(2, 2), 10.0);
  EXPECT_EQ(M3(wide), a);
}

}  // namespace
