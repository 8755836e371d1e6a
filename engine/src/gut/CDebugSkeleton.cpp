#include "gut/CDebugSkeleton.h"

#include <cfloat>
#include <cmath>

#include "gfx/api/DebugDrawer.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz {

namespace {

using gfx::TQuat;
using V3 = GVec3<float>;

constexpr float kHalf = gutDebugSkeleton::kHalfRoot;
const TQuat kConventions[3] = {TQuat(0, 0, 0, 1), TQuat(kHalf, 0, 0, kHalf), TQuat(0, kHalf, 0, kHalf)};

// The table has three rows; a value past them (the setter checks nothing) turns nothing rather than
// reading past the table.
TQuat Convention(u32 row) { return row < 3 ? kConventions[row] : kConventions[0]; }

V3 Sub(const V3& a, const V3& b) { return V3(a.x - b.x, a.y - b.y, a.z - b.z); }
float Dot(const V3& a, const V3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(const V3& a, const V3& b) { return V3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }

TQuat Normalised(const TQuat& q) {
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return n > 0.0f ? q * (1.0f / n) : TQuat();
}

V3 Rotate(const GMat3x3<float>& m, const V3& v) {
  return V3(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
            m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

V3 RotateTransposed(const GMat3x3<float>& m, const V3& v) {
  return V3(m(0, 0) * v.x + m(1, 0) * v.y + m(2, 0) * v.z, m(0, 1) * v.x + m(1, 1) * v.y + m(2, 1) * v.z,
            m(0, 2) * v.x + m(1, 2) * v.y + m(2, 2) * v.z);
}

void DrawBone(const CDebugSkeleton& s, gfx::CScnFrame& f, gfx::CScnFrame& p, const TQuat& c, float size) {
  const V3 from = f.GetWorldPosition();
  const V3 to = p.GetWorldPosition();
  const TQuat q = p.GetWorldRotation();
  if (s.mShownState == 0) {
    if (const gfxDebugDrawer* dd = qot::dbg::GetDebugDraw()) dd->DrawLine(from, to, s.mColour, s.mDrawFlag);
    return;
  }
  if (s.mShownState != 1) return;
  TQuat o = Normalised(gfx::QuatMul(c, q));
  const V3 d = Sub(from, to);
  const float length = std::sqrt(Dot(d, d));
  const V3 middle((from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f, (from.z + to.z) * 0.5f);
  // Turn the box so that its x axis runs along the bone (not for a bone too short to have a direction).
  V3 x = Rotate(gfx::MatrixFromQuat(o), V3(1, 0, 0));
  const float xl = std::sqrt(Dot(x, x));
  if (length > 0.001f && xl > 0.0f) {
    x = V3(x.x / xl, x.y / xl, x.z / xl);
    const V3 u(d.x / length, d.y / length, d.z / length);
    const float k = Dot(x, u);
    if (std::fabs(k - 1.0f) > 0.001f && std::fabs(k + 1.0f) > 0.001f) {
      V3 axis = Cross(x, u);
      const float al = std::sqrt(Dot(axis, axis));
      if (al > 0.0f) {
        axis = V3(axis.x / al, axis.y / al, axis.z / al);
        const float theta = std::acos(k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k));
        const float sh = std::sin(theta * 0.5f);
        o = Normalised(gfx::QuatMul(TQuat(axis.x * sh, axis.y * sh, axis.z * sh, std::cos(theta * 0.5f)), o));
      }
    }
  }
  GMat3x4<float> box = GMat3x4<float>::Identity();
  box.SetRotation(gfx::MatrixFromQuat(o));
  box(0, 3) = middle.x;
  box(1, 3) = middle.y;
  box(2, 3) = middle.z;
  const GColor<float> none(0, 0, 0, 0);
  if (const gfxDebugDrawer* dd = qot::dbg::GetDebugDraw())
    dd->DrawBoxHalfExtents(box, V3(length * 0.5f, size, size), s.mColour, none, s.mDrawFlag);
  if (const gfxDebugDrawer* dd = qot::dbg::GetDebugDraw())
    dd->DrawSphereAt(from, size, none, GColor<float>(0, 1, 0, 1), s.mDrawFlag, 4);
}

}  // namespace

void CDebugSkeleton::SetRoot(gfx::CScnFrame* frame) {
  mRoot = frame;
  mSphere = GVec4<float>(0, 0, 0, 0);
  if (!frame) return;
  frame->UpdateIfDirty();
  const GMat3x3<float> r = gfx::MatrixFromQuat(frame->GetWorldRotation());
  const V3 t = frame->GetWorldPosition();
  V3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (gfx::CScnFrame* f = gfx::CScnFrame::Next(frame, frame); f; f = gfx::CScnFrame::Next(frame, f)) {
    const V3 p = RotateTransposed(r, Sub(f->GetWorldPosition(), t));
    for (u32 i = 0; i < 3; ++i) {
      if (p[i] < lo[i]) lo[i] = p[i];
      if (p[i] > hi[i]) hi[i] = p[i];
    }
  }
  // A root without descendants has no bone: its sphere stays zero instead of one of infinite size.
  if (lo.x > hi.x) return;
  const V3 centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
  const V3 half = Sub(hi, centre);
  mSphere = GVec4<float>(centre.x, centre.y, centre.z, std::sqrt(Dot(half, half)));
}

void CDebugSkeleton::Draw() {
  gfx::CScnFrame* root = mRoot.get();
  if (!root) return;
  const TQuat c = Convention(mConvention);
  root->SetLocalRotation(gfx::QuatMul(root->GetLocalRotation(), c));
  const float size = mSphere.w > 0.001f ? mSphere.w * 0.01f : 0.01f;
  for (gfx::CScnFrame* f = root; f; f = gfx::CScnFrame::Next(root, f)) {
    gfx::CScnFrame* p = f->GetParent();
    if (!p || p->GetOwner() != f->GetOwner()) continue;
    DrawBone(*this, *f, *p, c, size);
  }
  root->SetLocalRotation(gfx::QuatMul(root->GetLocalRotation(), gfx::QuatConj(c)));
}

gutDebugSkeleton::gutDebugSkeleton(const gfxScnObj& object) : mSkeleton(cfg::CreateObject<CDebugSkeleton>(0)) {
  if (mSkeleton) mSkeleton->SetRoot(object.Get());
}

gfxScnObj gutDebugSkeleton::GetObject() const {
  return mSkeleton ? gfxScnObj(gfx::CScnFrame::AsObject(mSkeleton->GetRoot())) : gfxScnObj();
}

}  // namespace qoz
