// Projection, view and reflection matrices against the formulas' worked numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "gfx/api/Projection.h"
#include "support/AssertCapture.h"

namespace qoz::test {
namespace {

constexpr float kPi = 3.14159265358979f;

using Rows4 = float[4][4];

void ExpectRows(const GMat4x4<float>& m, const Rows4& rows, const char* what) {
  for (u32 i = 0; i < 4; ++i)
    for (u32 j = 0; j < 4; ++j) EXPECT_NEAR(m(i, j), rows[i][j], 1e-6f) << what << " (" << i << ", " << j << ")";
}

TEST(GfxProjection, BuildersFollowTheirFormulas) {
  struct {
    const char* what;
    std::function<bool(GMat4x4<float>&)> build;
    Rows4 rows;
  } cases[] = {
      {"fovy 90 at aspect 2",
       [](GMat4x4<float>& m) { return gfx::BuildPerspectiveFovY(kPi / 2, 2.0f, 1.0f, 11.0f, m); },
       {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1.2f, -2.2f}, {0, 0, -1, 0}}},
      {"fovx 90 at aspect 2",
       [](GMat4x4<float>& m) { return gfx::BuildPerspectiveFovX(kPi / 2, 2.0f, 1.0f, 11.0f, m); },
       {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, -1.2f, -2.2f}, {0, 0, -1, 0}}},
      {"off-centre frustum",
       [](GMat4x4<float>& m) { return gfx::BuildFrustum(-1, 3, -2, 2, 1, 3, m); },
       {{0.5f, 0, 0.5f, 0}, {0, 0.5f, 0, 0}, {0, 0, -2, -3}, {0, 0, -1, 0}}},
      // The depth row's last element keeps its positive sign.
      {"ortho",
       [](GMat4x4<float>& m) { return gfx::BuildOrtho(-1, 3, -2, 2, 1, 3, m); },
       {{0.5f, 0, 0, -0.5f}, {0, 0.5f, 0, 0}, {0, 0, -1, 2}, {0, 0, 0, 1}}},
      {"look-at from (0, 0, 5) to the origin",
       [](GMat4x4<float>& m) {
         return gfx::BuildLookAt(GVec3<float>(0, 0, 5), GVec3<float>(0, 0, 0), GVec3<float>(0, 1, 0), m);
       },
       {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, -5}, {0, 0, 0, 1}}},
      {"look-at from the side",
       [](GMat4x4<float>& m) {
         return gfx::BuildLookAt(GVec3<float>(4, 1, 0), GVec3<float>(0, 1, 0), GVec3<float>(0, 1, 0), m);
       },
       {{0, 0, -1, 0}, {0, 1, 0, -1}, {1, 0, 0, -4}, {0, 0, 0, 1}}},
      {"translation",
       [](GMat4x4<float>& m) { return gfx::BuildTranslation(GVec3<float>(1, 2, 3), m), true; },
       {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}}},
      {"scale",
       [](GMat4x4<float>& m) { return gfx::BuildScale(GVec3<float>(2, 3, 4), m), true; },
       {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}},
  };
  AssertCapture reports;
  for (const auto& c : cases) {
    GMat4x4<float> m;
    ASSERT_TRUE(c.build(m)) << c.what;
    ExpectRows(m, c.rows, c.what);
  }
  EXPECT_TRUE(reports.Reports().empty());

  // The 3x4 look-at is the 4x4 one without its last row.
  GMat3x4<float> v;
  ASSERT_TRUE(gfx::BuildLookAt(GVec3<float>(4, 1, 0), GVec3<float>(0, 1, 0), GVec3<float>(0, 1, 0), v));
  GMat4x4<float> full;
  gfx::BuildLookAt(GVec3<float>(4, 1, 0), GVec3<float>(0, 1, 0), GVec3<float>(0, 1, 0), full);
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 4; ++j) EXPECT_EQ(v(i, j), full(i, j));
}

TEST(GfxProjection, ValuesThatWouldDivideByZeroAreRefusedWithAReport) {
  const GVec3<float> eye(0, 0, 5), origin(0, 0, 0), up(0, 1, 0);
  struct {
    const char* what;
    std::function<bool(GMat4x4<float>&)> build;
  } cases[] = {
      {"fovy 0", [](GMat4x4<float>& m) { return gfx::BuildPerspectiveFovY(0, 1, 1, 10, m); }},
      {"fovx 0", [](GMat4x4<float>& m) { return gfx::BuildPerspectiveFovX(0, 1, 1, 10, m); }},
      {"aspect 0", [](GMat4x4<float>& m) { return gfx::BuildPerspectiveFovY(1, 0, 1, 10, m); }},
      {"perspective near = far", [](GMat4x4<float>& m) { return gfx::BuildPerspectiveFovX(1, 1, 4, 4, m); }},
      {"perspective not finite", [](GMat4x4<float>& m) { return gfx::BuildPerspectiveFovY(NAN, 1, 1, 10, m); }},
      {"frustum r = l", [](GMat4x4<float>& m) { return gfx::BuildFrustum(1, 1, -1, 1, 1, 10, m); }},
      {"frustum t = b", [](GMat4x4<float>& m) { return gfx::BuildFrustum(-1, 1, 2, 2, 1, 10, m); }},
      {"frustum f = n", [](GMat4x4<float>& m) { return gfx::BuildFrustum(-1, 1, -1, 1, 3, 3, m); }},
      {"ortho r = l", [](GMat4x4<float>& m) { return gfx::BuildOrtho(1, 1, -1, 1, 1, 10, m); }},
      {"ortho t = b", [](GMat4x4<float>& m) { return gfx::BuildOrtho(-1, 1, 2, 2, 1, 10, m); }},
      {"ortho f = n", [](GMat4x4<float>& m) { return gfx::BuildOrtho(-1, 1, -1, 1, 3, 3, m); }},
      {"look-at eye on target", [&](GMat4x4<float>& m) { return gfx::BuildLookAt(eye, eye, up, m); }},
      {"look-at up along the view", [&](GMat4x4<float>& m) { return gfx::BuildLookAt(eye, origin, eye, m); }},
  };
  GMat4x4<float> sentinel;
  for (u32 i = 0; i < 16; ++i) sentinel[i] = float(i) + 0.5f;
  for (const auto& c : cases) {
    AssertCapture reports;
    GMat4x4<float> m = sentinel;
    EXPECT_FALSE(c.build(m)) << c.what;
    EXPECT_EQ(m, sentinel) << c.what;
    EXPECT_EQ(reports.Reports().size(), 1u) << c.what;
  }
  GMat3x4<float> v = GMat3x4<float>::Identity();
  AssertCapture reports;
  EXPECT_FALSE(gfx::BuildLookAt(eye, eye, up, v));
  EXPECT_EQ(v, GMat3x4<float>::Identity());
  EXPECT_EQ(reports.Reports().size(), 1u);
}

TEST(GfxProjection, PlaneReflectionMirrorsPointsThroughThePlane) {
  GMat3x4<float> r;
  gfx::BuildPlaneReflection(GVec4<float>(0, 0, 1, 0), r);
  EXPECT_EQ(TransformPoint(r, GVec3<float>(1, 2, 3)), GVec3<float>(1, 2, -3));
  // The plane z = 2.
  gfx::BuildPlaneReflection(GVec4<float>(0, 0, 1, -2), r);
  EXPECT_EQ(TransformPoint(r, GVec3<float>(1, 2, 5)), GVec3<float>(1, 2, -1));
  // A slanted plane through the origin: x = y swaps them.
  const float h = std::sqrt(0.5f);
  gfx::BuildPlaneReflection(GVec4<float>(h, -h, 0, 0), r);
  const GVec3<float> p = TransformPoint(r, GVec3<float>(3, 1, 7));
  EXPECT_NEAR(p.x, 1.0f, 1e-6f);
  EXPECT_NEAR(p.y, 3.0f, 1e-6f);
  EXPECT_NEAR(p.z, 7.0f, 1e-6f);
}

TEST(GfxProjection, ObliqueNearPlaneMovesTheNearPlaneOntoTheMirrorOrRefuses) {
  GMat3x4<float> view;
  ASSERT_TRUE(gfx::BuildLookAt(GVec3<float>(0, 0, 5), GVec3<float>(0, 0, 0), GVec3<float>(0, 1, 0), view));
  GMat4x4<float> proj;
  ASSERT_TRUE(gfx::BuildPerspectiveFovY(kPi / 2, 1.0f, 0.5f, 100.0f, proj));

  // The eye on the wrong side of the plane z = 3 (normal toward +z): nothing changes.
  GMat4x4<float> untouched = proj;
  EXPECT_FALSE(gfx::ApplyObliqueNearPlane(GVec4<float>(0, 0, 1, -3), view, untouched));
  EXPECT_EQ(untouched, proj);

  // The same plane facing away from the eye: points on it land on the near plane (depth -1).
  GMat4x4<float> oblique = proj;
  ASSERT_TRUE(gfx::ApplyObliqueNearPlane(GVec4<float>(0, 0, -1, 3), view, oblique));
  for (u32 i : {0u, 1u, 3u})
    for (u32 j = 0; j < 4; ++j) EXPECT_EQ(oblique(i, j), proj(i, j));
  const GMat4x4<float> vp = oblique * GMat4x4<float>::FromMat3x4(view);
  for (const GVec3<float>& onPlane : {GVec3<float>(0, 0, 3), GVec3<float>(1, 1, 3), GVec3<float>(-0.5f, 0.3f, 3)}) {
    const GVec4<float> c = vp * GVec4<float>(onPlane.x, onPlane.y, onPlane.z, 1.0f);
    EXPECT_NEAR(c.z / c.w, -1.0f, 1e-5f);
  }
}

TEST(GfxProjection, SphericalHarmonicsBecomeLinearAndQuadraticConstantsPerChannel) {
  float k[27];
  for (u32 i = 0; i < 9; ++i)
    for (u32 ch = 0; ch < 3; ++ch) k[i * 3 + ch] = float(ch * 10 + i);
  gfx::TSHConstants out;
  gfx::SHToShaderConstants(k, out);
  for (u32 ch = 0; ch < 3; ++ch) {
    const float b = float(ch * 10);
    EXPECT_EQ(out.mLinear[ch].x, b + 1);
    EXPECT_EQ(out.mLinear[ch].y, b + 2);
    EXPECT_EQ(out.mLinear[ch].z, b + 3);
    EXPECT_EQ(out.mLinear[ch].w, b + 0);
    const float q[9] = {2, b + 4, b + 7, 0, -(b + 8) - (b + 6), b + 5, 0, 0, 2 * (b + 6)};
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(out.mQuadratic[ch][i], q[i]) << ch << " " << i;
  }
}

}  // namespace
}  // namespace qoz::test
