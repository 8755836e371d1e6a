#include "gfx/api/Projection.h"

#include <cmath>

#include "qot/debug/assert.h"

namespace qoz::gfx {

namespace {

bool Finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

bool Normalise(GVec3<float>& v) {
  const float len = std::sqrt(Dot(v, v));
  if (!(len > 1e-12f) || !std::isfinite(len)) return false;
  v = v / len;
  return true;
}

// cot(fov / 2) in double, so a quarter turn gives exactly 1; 0 when it would not be finite.
float HalfCot(float fov) {
  const double half = double(fov) * 0.5;
  const double s = std::sin(half);
  if (s == 0.0) return 0.0f;
  const float c = float(std::cos(half) / s);
  return std::isfinite(c) ? c : 0.0f;
}

bool Perspective(float fov, float aspect, float n, float f, bool vertical, GMat4x4<float>& out) {
  const float c = Finite({fov, aspect, n, f}) ? HalfCot(fov) : 0.0f;
  const float sx = vertical ? (aspect != 0.0f ? c / aspect : 0.0f) : c;
  const float sy = vertical ? c : aspect * c;
  const bool valid = fov != 0.0f && c != 0.0f && aspect != 0.0f && f != n && std::isfinite(sx) && std::isfinite(sy) &&
                     std::isfinite((n + f) / (f - n)) && std::isfinite(2.0f * n * f / (f - n));
  QOZ_ASSERT_MSG(valid, "BuildPerspective - fov, aspect and near/far must give a projection");
  if (!valid) return false;
  GMat4x4<float> p;
  p(0, 0) = sx;
  p(1, 1) = sy;
  p(2, 2) = -(n + f) / (f - n);
  p(2, 3) = -2.0f * n * f / (f - n);
  p(3, 2) = -1.0f;
  out = p;
  return true;
}

bool ValidBox(float l, float r, float b, float t, float n, float f) {
  return Finite({l, r, b, t, n, f}) && r != l && t != b && f != n && std::isfinite(1.0f / (r - l)) &&
         std::isfinite(1.0f / (t - b)) && std::isfinite(1.0f / (f - n));
}

float Sign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

}  // namespace

bool BuildPerspectiveFovY(float fovY, float aspect, float nearZ, float farZ, GMat4x4<float>& out) {
  return Perspective(fovY, aspect, nearZ, farZ, true, out);
}

bool BuildPerspectiveFovX(float fovX, float aspect, float nearZ, float farZ, GMat4x4<float>& out) {
  return Perspective(fovX, aspect, nearZ, farZ, false, out);
}

bool BuildFrustum(float l, float r, float b, float t, float n, float f, GMat4x4<float>& out) {
  const bool valid = ValidBox(l, r, b, t, n, f);
  QOZ_ASSERT_MSG(valid, "BuildFrustum - left/right, bottom/top and near/far must differ");
  if (!valid) return false;
  GMat4x4<float> p;
  p(0, 0) = 2.0f * n / (r - l);
  p(0, 2) = (l + r) / (r - l);
  p(1, 1) = 2.0f * n / (t - b);
  p(1, 2) = (b + t) / (t - b);
  p(2, 2) = -(n + f) / (f - n);
  p(2, 3) = -2.0f * n * f / (f - n);
  p(3, 2) = -1.0f;
  out = p;
  return true;
}

bool BuildOrtho(float l, float r, float b, float t, float n, float f, GMat4x4<float>& out) {
  const bool valid = ValidBox(l, r, b, t, n, f);
  QOZ_ASSERT_MSG(valid, "BuildOrtho - left/right, bottom/top and near/far must differ");
  if (!valid) return false;
  GMat4x4<float> p;
  p(0, 0) = 2.0f / (r - l);
  p(0, 3) = -(l + r) / (r - l);
  p(1, 1) = 2.0f / (t - b);
  p(1, 3) = -(b + t) / (t - b);
  p(2, 2) = -2.0f / (f - n);
  p(2, 3) = (n + f) / (f - n);
  p(3, 3) = 1.0f;
  out = p;
  return true;
}

bool BuildLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, GMat3x4<float>& out) {
  GVec3<float> z = eye - target;
  GVec3<float> x;
  const bool valid = Normalise(z) && (x = Cross(up, z), Normalise(x));
  QOZ_ASSERT_MSG(valid, "BuildLookAt - the eye must differ from the target and up must not lie along the view");
  if (!valid) return false;
  const GVec3<float> y = Cross(z, x);
  const GVec3<float> axes[3] = {x, y, z};
  for (u32 i = 0; i < 3; ++i) {
    out(i, 0) = axes[i].x;
    out(i, 1) = axes[i].y;
    out(i, 2) = axes[i].z;
    out(i, 3) = -Dot(axes[i], eye);
  }
  return true;
}

bool BuildLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up, GMat4x4<float>& out) {
  GMat3x4<float> v;
  if (!BuildLookAt(eye, target, up, v)) return false;
  out = GMat4x4<float>::FromMat3x4(v);
  return true;
}

void BuildPlaneReflection(const GVec4<float>& p, GMat3x4<float>& out) {
  const float n[3] = {p.x, p.y, p.z};
  for (u32 i = 0; i < 3; ++i) {
    for (u32 j = 0; j < 3; ++j) out(i, j) = (i == j ? 1.0f : 0.0f) - 2.0f * n[i] * n[j];
    out(i, 3) = -2.0f * n[i] * p.w;
  }
}

bool ApplyObliqueNearPlane(const GVec4<float>& plane, const GMat3x4<float>& view, GMat4x4<float>& m) {
  const GVec3<float> normal(plane.x, plane.y, plane.z);
  const GVec3<float> n = TransformVector(view, normal);
  const GVec3<float> p = TransformPoint(view, normal * -plane.w);
  const float s = Dot(n, p);
  if (!(s > 0.0f)) return false;
  const GVec4<float> c(n.x, n.y, n.z, -s);
  const bool valid = m(0, 0) != 0.0f && m(1, 1) != 0.0f && m(2, 3) != 0.0f;
  QOZ_ASSERT_MSG(valid, "ApplyObliqueNearPlane - the projection has no perspective to adjust");
  if (!valid) return false;
  const GVec4<float> q((Sign(c.x) + m(0, 2)) / m(0, 0), (Sign(c.y) + m(1, 2)) / m(1, 1), -1.0f,
                       (1.0f + m(2, 2)) / m(2, 3));
  const float dot = c.x * q.x + c.y * q.y + c.z * q.z + c.w * q.w;
  const float k = 2.0f / dot;
  if (dot == 0.0f || !std::isfinite(k)) return false;
  m(2, 0) = c.x * k;
  m(2, 1) = c.y * k;
  m(2, 2) = c.z * k + 1.0f;
  m(2, 3) = c.w * k;
  return true;
}

void BuildTranslation(const GVec3<float>& v, GMat4x4<float>& out) {
  out = GMat4x4<float>::Identity();
  out(0, 3) = v.x;
  out(1, 3) = v.y;
  out(2, 3) = v.z;
}

void BuildScale(const GVec3<float>& v, GMat4x4<float>& out) {
  out = GMat4x4<float>::Identity();
  out(0, 0) = v.x;
  out(1, 1) = v.y;
  out(2, 2) = v.z;
}

GMat4x4<float> BuildPixelProjection(int width, int height) {
  GMat4x4<float> projection = GMat4x4<float>::Identity();
  projection.m[0] = width > 0 ? 2.0f / float(width) : 0.0f;
  projection.m[3] = -1.0f;
  projection.m[5] = height > 0 ? -2.0f / float(height) : 0.0f;
  projection.m[7] = 1.0f;
  return projection;
}

void SHToShaderConstants(const float k[27], TSHConstants& out) {
  for (u32 ch = 0; ch < 3; ++ch) {
    auto c = [&](u32 i) { return k[i * 3 + ch]; };
    out.mLinear[ch] = GVec4<float>(c(1), c(2), c(3), c(0));
    const float q[9] = {c(8) - c(6), c(4), c(7), 0.0f, -c(8) - c(6), c(5), 0.0f, 0.0f, 2.0f * c(6)};
    for (u32 i = 0; i < 9; ++i) out.mQuadratic[ch][i] = q[i];
  }
}

}  // namespace qoz::gfx
