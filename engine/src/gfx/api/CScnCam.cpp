#include "gfx/api/CScnCam.h"

#include <cmath>

#include "gfx/api/Names.h"
#include "qot/debug/assert.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::gfx {

namespace {

bool Normalise(GVec3<float>& v) {
  const float len = std::sqrt(Dot(v, v));
  if (!(len > 1e-12f) || !std::isfinite(len)) return false;
  v = v / len;
  return true;
}

GMat3x4<float> InverseOfView(const GMat3x4<float>& view) {
  GMat3x4<float> w;
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 3; ++j) w(i, j) = view(j, i);
  const GVec3<float> t(view(0, 3), view(1, 3), view(2, 3));
  for (u32 i = 0; i < 3; ++i) w(i, 3) = -(w(i, 0) * t.x + w(i, 1) * t.y + w(i, 2) * t.z);
  return w;
}

GMat4x4<float> To4x4(const GMat3x4<float>& m) {
  GMat4x4<float> r = GMat4x4<float>::Identity();
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 4; ++j) r(i, j) = m(i, j);
  return r;
}

GVec3<float> Apply(const GMat4x4<float>& m, const GVec3<float>& p) {
  const GVec4<float> r = m * GVec4<float>(p.x, p.y, p.z, 1.0f);
  if (r.w == 0.0f) return GVec3<float>(r.x, r.y, r.z);
  return GVec3<float>(r.x / r.w, r.y / r.w, r.z / r.w);
}

}  // namespace

CScnCam::CScnCam() : CScnNode(kKindCamera) { mFlags = kFlagEnabled; }

CScnCam::~CScnCam() { mAnimSlots.Release(); }

bool CScnCam::SetProjection(float fov, float aspect, float nearZ, float farZ, u8 kind) {
  GMat4x4<float> p;
  const bool built = kind == kVertical ? BuildPerspectiveFovY(fov, aspect, nearZ, farZ, p)
                                       : BuildPerspectiveFovX(fov, aspect, nearZ, farZ, p);
  if (!built) return false;
  mProjection = mCorrection * p;
  mFov = fov;
  mAspect = aspect;
  mNear = nearZ;
  mFar = farZ;
  mFovKind = kind;
  return true;
}

float CScnCam::GetFov(u8 kind) const {
  if (kind == mFovKind) return mFov;
  if (mAspect == 0.0f) return mFov;
  const float m = mFovKind != kHorizontal ? mAspect : 1.0f / mAspect;
  const float t = float(std::tan(double(mFov) * 0.5));
  return 2.0f * float(std::atan(double(m * t)));
}

void CScnCam::GetAnimProps(CPropTable& table) {
  table.Add<float>(names::kFov, GetFov(kHorizontal));
  table.Add<float>(names::kAspectratio, mAspect);
}

void CScnCam::SetAnimProps(CPropTable& table, u32 first) {
  const float* p = table.GetValue<float>(first);
  if (!p) return;
  if (mFovOverAspect) {
    const float* q = table.GetValue<float>(first + 1);
    if (!q || *q == 0.0f) return;
    SetProjection(*p / *q, mAspect, mNear, mFar, kVertical);
  } else {
    SetProjection(*p, mAspect, mNear, mFar, kHorizontal);
  }
}

void CScnCam::Update(s32 elapsedMs) { mAnimSlots.Update(elapsedMs); }

void CScnCam::Invalidate() { CScnNode::Invalidate(); }

GVec3<float> CScnCam::WorldAxis(u32 column) {
  UpdateIfDirty();
  return GVec3<float>(mWorldMatrix(0, column), mWorldMatrix(1, column), mWorldMatrix(2, column));
}

GVec3<float> CScnCam::GetPosition() { return GetWorldPosition(); }
GVec3<float> CScnCam::GetUp() { return WorldAxis(1); }
GVec3<float> CScnCam::GetDirection() { return -WorldAxis(2); }
GVec3<float> CScnCam::GetTarget() { return GetPosition() - WorldAxis(2) * mTargetDistance; }

GMat3x4<float> CScnCam::GetViewMatrix() {
  UpdateIfDirty();
  GMat3x4<float> v;
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 3; ++j) v(i, j) = mWorldMatrix(j, i);
  for (u32 i = 0; i < 3; ++i) v(i, 3) = -(v(i, 0) * mWorldPos.x + v(i, 1) * mWorldPos.y + v(i, 2) * mWorldPos.z);
  return v;
}

GMat4x4<float> CScnCam::GetViewMatrix4x4() { return To4x4(GetViewMatrix()); }

GMat4x4<float> CScnCam::GetViewProjection() { return mProjection * GetViewMatrix4x4(); }

bool CScnCam::SetLookAt(const GVec3<float>& eye, const GVec3<float>& target, const GVec3<float>& up) {
  GMat3x4<float> view;
  if (!BuildLookAt(eye, target, up, view)) return false;
  SetWorldMatrix(InverseOfView(view));
  mTargetDistance = Distance(eye, target);
  return true;
}

bool CScnCam::LookAt(const GVec3<float>& target) {
  const GVec3<float> eye = GetPosition();
  return SetLookAt(eye, target, GetUp());
}

bool CScnCam::SetEye(const GVec3<float>& eye) {
  const GVec3<float> z = WorldAxis(2);
  GMat3x4<float> view;
  if (!BuildLookAt(eye, eye - z, GetUp(), view)) return false;
  SetWorldMatrix(InverseOfView(view));
  mTargetDistance = Length(z);
  return true;
}

bool CScnCam::SetUp(const GVec3<float>& up) {
  const GVec3<float> eye = GetPosition();
  const GVec3<float> z = WorldAxis(2);
  GMat3x4<float> view;
  if (!BuildLookAt(eye, eye - z, up, view)) return false;
  SetWorldMatrix(InverseOfView(view));
  mTargetDistance = Length(z);
  return true;
}

GVec3<float> CScnCam::Project(const GVec3<float>& point) { return Apply(GetViewProjection(), point); }

GVec3<float> CScnCam::Unproject(const GVec3<float>& point) {
  GMat4x4<float> inverse;
  if (!Inverse(inverse, GetViewProjection())) return GVec3<float>();
  return Apply(inverse, point);
}

bool CScnCam::GetPickRay(float x, float y, GVec3<float>& origin, GVec3<float>& direction) {
  GMat4x4<float> inverse;
  if (!Inverse(inverse, GetViewProjection())) return false;
  const GVec3<float> p = Apply(inverse, GVec3<float>(x, y, 0.0f));
  origin = GetPosition();
  GVec3<float> d = p - origin;
  if (!Normalise(d)) return false;
  direction = d;
  return true;
}

void CScnCam::MoveLocal(const GVec3<float>& offset) {
  UpdateIfDirty();
  SetWorldPosition(mWorldPos + mWorldMatrix * offset);
}

void CScnCam::Rotate(float a, float b, float c) {
  const float ca = float(std::cos(double(a))), sa = float(std::sin(double(a)));
  const float cb = float(std::cos(double(b))), sb = float(std::sin(double(b)));
  const float cc = float(std::cos(double(c))), sc = float(std::sin(double(c)));
  GMat3x3<float> rx = GMat3x3<float>::Identity(), ry = GMat3x3<float>::Identity(), rz = GMat3x3<float>::Identity();
  rx(1, 1) = ca, rx(1, 2) = -sa, rx(2, 1) = sa, rx(2, 2) = ca;
  ry(0, 0) = cb, ry(0, 2) = sb, ry(2, 0) = -sb, ry(2, 2) = cb;
  rz(0, 0) = cc, rz(0, 1) = -sc, rz(1, 0) = sc, rz(1, 1) = cc;
  UpdateIfDirty();
  SetWorldRotationMatrix(mWorldMatrix * rx * ry * rz);
}

}  // namespace qoz::gfx
