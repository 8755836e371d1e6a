#include "gfx/api/CScnFrame.h"

#include <cmath>

#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnOccluder.h"
#include "gfx/api/CSpatialMgr.h"
#include "gfx/api/CWorld.h"

namespace qoz::gfx {

TQuat QuatFromMatrix(const GMat3x3<float>& m) {
  TQuat q;
  const float t = m(0, 0) + m(1, 1) + m(2, 2);
  if (t > 1e-6f) {
    const float w = std::sqrt(t + 1.0f) * 0.5f;
    const float k = 1.0f / (4.0f * w);
    q = TQuat((m(2, 1) - m(1, 2)) * k, (m(0, 2) - m(2, 0)) * k, (m(1, 0) - m(0, 1)) * k, w);
  } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
    const float x = std::sqrt(std::fmax(0.0f, m(0, 0) - m(1, 1) - m(2, 2) + 1.0f)) * 0.5f;
    const float k = 1.0f / (4.0f * x);
    q = TQuat(x, (m(0, 1) + m(1, 0)) * k, (m(0, 2) + m(2, 0)) * k, (m(2, 1) - m(1, 2)) * k);
  } else if (m(1, 1) > m(2, 2)) {
    const float y = std::sqrt(std::fmax(0.0f, m(1, 1) - m(0, 0) - m(2, 2) + 1.0f)) * 0.5f;
    const float k = 1.0f / (4.0f * y);
    q = TQuat((m(0, 1) + m(1, 0)) * k, y, (m(1, 2) + m(2, 1)) * k, (m(0, 2) - m(2, 0)) * k);
  } else {
    const float z = std::sqrt(std::fmax(0.0f, m(2, 2) - m(0, 0) - m(1, 1) + 1.0f)) * 0.5f;
    const float k = z > 0 ? 1.0f / (4.0f * z) : 0.0f;
    q = TQuat((m(0, 2) + m(2, 0)) * k, (m(1, 2) + m(2, 1)) * k, z, (m(1, 0) - m(0, 1)) * k);
  }
  const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(len > 0) || !std::isfinite(len)) return TQuat::Identity();
  return TQuat(q.x / len, q.y / len, q.z / len, q.w / len);
}

GMat3x3<float> MatrixFromQuat(const TQuat& q) {
  GMat3x3<float> r;
  r(0, 0) = 1 - 2 * (q.y * q.y + q.z * q.z);
  r(0, 1) = 2 * (q.x * q.y - q.z * q.w);
  r(0, 2) = 2 * (q.x * q.z + q.y * q.w);
  r(1, 0) = 2 * (q.x * q.y + q.z * q.w);
  r(1, 1) = 1 - 2 * (q.x * q.x + q.z * q.z);
  r(1, 2) = 2 * (q.y * q.z - q.x * q.w);
  r(2, 0) = 2 * (q.x * q.z - q.y * q.w);
  r(2, 1) = 2 * (q.y * q.z + q.x * q.w);
  r(2, 2) = 1 - 2 * (q.x * q.x + q.y * q.y);
  return r;
}

TQuat QuatMul(const TQuat& p, const TQuat& l) {
  return TQuat(p.w * l.x + p.x * l.w + p.y * l.z - p.z * l.y, p.w * l.y - p.x * l.z + p.y * l.w + p.z * l.x,
               p.w * l.z + p.x * l.y - p.y * l.x + p.z * l.w, p.w * l.w - p.x * l.x - p.y * l.y - p.z * l.z);
}

namespace {

GMat3x3<float> Rotation3(const GMat3x4<float>& m) {
  GMat3x3<float> r;
  for (u32 i = 0; i < 3; ++i)
    for (u32 j = 0; j < 3; ++j) r(i, j) = m(i, j);
  return r;
}

GMat3x3<float> ScaleColumns(GMat3x3<float> m, const GVec3<float>& s) {
  for (u32 i = 0; i < 3; ++i) {
    m(i, 0) *= s.x;
    m(i, 1) *= s.y;
    m(i, 2) *= s.z;
  }
  return m;
}

// Back through a parent's world matrix M = R·diag(s): component j of Mᵀv holds s_j times the
// rotated component, so dividing by |column j|² = s_j² leaves diag(1/s)·Rᵀ·v, the true inverse.
// False when a column is zero: nothing maps back through a zero scale.
bool InverseTransform(const GMat3x4<float>& m, const GVec3<float>& v, GVec3<float>& out) {
  GVec3<float> r;
  for (u32 j = 0; j < 3; ++j) {
    const float len2 = m(0, j) * m(0, j) + m(1, j) * m(1, j) + m(2, j) * m(2, j);
    if (!(len2 > 0.0f) || !std::isfinite(len2)) return false;
    r[j] = (m(0, j) * v.x + m(1, j) * v.y + m(2, j) * v.z) / len2;
  }
  out = r;
  return true;
}

// The rotation of a world matrix with its column scale divided out; false for a zero column.
bool RotationOf(const GMat3x4<float>& m, GMat3x3<float>& out) {
  GMat3x3<float> r;
  for (u32 j = 0; j < 3; ++j) {
    const float len = std::sqrt(m(0, j) * m(0, j) + m(1, j) * m(1, j) + m(2, j) * m(2, j));
    if (!(len > 0.0f) || !std::isfinite(len)) return false;
    for (u32 i = 0; i < 3; ++i) r(i, j) = m(i, j) / len;
  }
  out = r;
  return true;
}

GVec3<float> Translation(const GMat3x4<float>& m) { return GVec3<float>(m(0, 3), m(1, 3), m(2, 3)); }

}  // namespace

CScnFrame::CScnFrame(u32 kind) : mKind(kind) {}

CScnFrame::~CScnFrame() = default;

void CScnFrame::Destroy() {
  // The count is held at one while children go, so a child's release cannot come back to us.
  mRefCount = 1;
  while (mFirstChild) Detach(mFirstChild);
  mRefCount = 0;
  CWorld::ReleaseNode(this);
}

void CScnFrame::GetAnimProps(CPropTable&) {}
void CScnFrame::SetAnimProps(CPropTable&, u32) {}

void CScnFrame::Invalidate() {
  if (mParent && mParent->mOwner && mParent->mOwner != this) mParent->mOwner->Invalidate();
}

int CScnFrame::InitWithTransform(const qot::HashStringNS& name, const GMat3x4<float>& rest, CScnFrame* parent) {
  mName = name;
  mGroup = nullptr;
  mRestMatrix = Rotation3(rest);
  mRestPos = GVec3<float>(rest(0, 3), rest(1, 3), rest(2, 3));
  mRestRot = QuatFromMatrix(mRestMatrix);
  mLocalPos = mRestPos;
  mLocalRot = mRestRot;
  mDirty = 0;
  MarkDirty();
  if (parent) AddChild(parent, this);
  return 1;
}

CScnFrame* CScnFrame::AddChild(CScnFrame* parent, CScnFrame* child) {
  if (!child) return nullptr;
  if (!parent || parent == child) return child;
  // Refuse a cycle: the parent must not lie below the child.
  for (CScnFrame* p = parent; p; p = p->mParent)
    if (p == child) return child;
  child->AddRef();
  if (child->mParent) Detach(child);
  child->mPrevSibling = parent->mLastChild;
  child->mNextSibling = nullptr;
  if (parent->mLastChild) parent->mLastChild->mNextSibling = child;
  else parent->mFirstChild = child;
  parent->mLastChild = child;
  if (!child->mOwner) {
    for (CScnFrame* f = child; f;) {
      if (!f->mOwner) {
        f->mOwner = parent->mOwner;
        f = Next(child, f);
      } else {
        f = NextSkippingSubtree(child, f);
      }
    }
  }
  if (child->mOwner != child) child->mOwner = parent->mOwner;
  child->mParent = parent;
  child->MarkDirty();
  if (parent->mOwner) parent->mOwner->Invalidate();
  if (parent->mGroup) parent->mGroup->Register(child);
  return child;
}

void CScnFrame::Detach(CScnFrame* frame) {
  if (!frame || !frame->mParent) return;
  CScnFrame* parent = frame->mParent;
  CScnGrp* group = frame->mGroup;
  if (frame->mOwner) frame->mOwner->Invalidate();
  if (frame->mPrevSibling) frame->mPrevSibling->mNextSibling = frame->mNextSibling;
  else parent->mFirstChild = frame->mNextSibling;
  if (frame->mNextSibling) frame->mNextSibling->mPrevSibling = frame->mPrevSibling;
  else parent->mLastChild = frame->mPrevSibling;
  frame->mParent = frame->mNextSibling = frame->mPrevSibling = nullptr;
  if (frame->mOwner != frame) {
    CScnFrame* owner = frame->mOwner;
    for (CScnFrame* f = frame; f;) {
      if (f->mOwner == owner) {
        f->mOwner = nullptr;
        f = Next(frame, f);
      } else {
        f = NextSkippingSubtree(frame, f);
      }
    }
  }
  const bool wasOwned = frame->mOwner != frame;
  frame->mLocalPos = frame->mWorldPos;
  frame->mLocalRot = frame->mWorldRot;
  // A plain frame leaves its object's scale behind: its stored matrix (and what its children hang
  // from) still carries it, so it is recomputed as a root of its own, in the same placement.
  if (wasOwned) frame->MarkSubtreeDirty();
  if (group) group->Unregister(frame);
  frame->Release();
}

CScnFrame* CScnFrame::AddChildIfMovable(CScnFrame* parent, CScnFrame* child) {
  if (!IsMovable(child)) return nullptr;
  return AddChild(parent, child);
}

void CScnFrame::DetachIfMovable(CScnFrame* frame) {
  if (IsMovable(frame)) Detach(frame);
}

CScnFrame* CScnFrame::GetSubtreeEnd(const CScnFrame* frame) {
  for (const CScnFrame* f = frame; f; f = f->mParent)
    if (f->mNextSibling) return f->mNextSibling;
  return nullptr;
}

CScnFrame* CScnFrame::Next(const CScnFrame* start, const CScnFrame* at) {
  if (at->mFirstChild) return at->mFirstChild;
  return NextSkippingSubtree(start, at);
}

CScnFrame* CScnFrame::NextSkippingSubtree(const CScnFrame* start, const CScnFrame* at) {
  for (const CScnFrame* f = at; f && f != start; f = f->mParent)
    if (f->mNextSibling) return f->mNextSibling;
  return nullptr;
}

CScnFrame* CScnFrame::FindByName(CScnFrame* start, const qot::HashStringNS& name, int mode) {
  if (!start) return nullptr;
  const CScnFrame* owner = start->mOwner;
  for (CScnFrame* f = start; f;) {
    if (f->mName == name) return f;
    if (mode != 1 && f != start && f->mOwner != owner) f = NextSkippingSubtree(start, f);
    else f = Next(start, f);
  }
  return nullptr;
}

bool CScnFrame::Contains(CScnFrame* start, const CScnFrame* frame, int mode) {
  if (!start || !frame) return false;
  // Visiting everything below start finds the frame exactly when start is on its way up: that way is
  // as long as the tree is deep, not as wide.
  if (mode == 1) {
    for (const CScnFrame* f = frame; f; f = f->mParent)
      if (f == start) return true;
    return false;
  }
  const CScnFrame* owner = start->mOwner;
  for (CScnFrame* f = start; f;) {
    if (f == frame) return true;
    if (mode != 1 && f != start && f->mOwner != owner) f = NextSkippingSubtree(start, f);
    else f = Next(start, f);
  }
  return false;
}

CScnFrame* CScnFrame::FindFirstOfKind(CScnFrame* start, u32 kind) {
  if (!start) return nullptr;
  dtl::CRefPtr<CScnFrame> hold(start);
  for (CScnFrame* f = start->mFirstChild; f; f = Next(start, f))
    if (f->mKind == kind) return f;
  return nullptr;
}

CScnFrame* CScnFrame::FindNextOfKind(CScnFrame* start, CScnFrame* current, u32 kind) {
  if (!start || !current) return nullptr;
  for (CScnFrame* f = Next(start, current); f; f = Next(start, f))
    if (f->mKind == kind) return f;
  return nullptr;
}

void CScnFrame::SetFlagsInSubtree(CScnFrame* start, u32 clear, u32 set, u32 kindMask) {
  for (CScnFrame* f = start; f; f = Next(start, f))
    if (f->mKind < 32 && (kindMask & (1u << f->mKind))) f->mFlags = set | (f->mFlags & ~clear);
}

void CScnFrame::SetLocalPosition(const GVec3<float>& p) {
  mLocalPos = p;
  MarkDirty();
}

void CScnFrame::SetLocalRotation(const TQuat& q) {
  mLocalRot = q;
  MarkDirty();
}

void CScnFrame::SetLocalMatrix(const GMat3x4<float>& m) {
  mLocalRot = QuatFromMatrix(Rotation3(m));
  mLocalPos = GVec3<float>(m(0, 3), m(1, 3), m(2, 3));
  MarkDirty();
}

void CScnFrame::MarkDirty() {
  if (mOwner && mOwner != this && mOwner->mKind == kKindObject) {
    CScnObj* object = static_cast<CScnObj*>(mOwner);
    object->MarkDirtyBits(0x3);
    if (object->mSpatialNode) object->mSpatialNode->MarkDirty();
  }
  MarkSubtreeDirty();
}

void CScnFrame::MarkSubtreeDirty() {
  for (CScnFrame* f = this; f;) {
    if (f->mDirty) {
      f = NextSkippingSubtree(this, f);
      continue;
    }
    f->mDirty = 1;
    if (f->mOwner == f && f->mSpatialNode) f->mSpatialNode->MarkDirty();
    f = Next(this, f);
  }
}

GVec3<float> CScnFrame::GetEffectiveScale() const {
  if (mKind == kKindObject) return static_cast<const CScnObj*>(this)->GetScale();
  if (mKind == kKindFrame || mKind == kKindBone || mKind == kKindReflector) {
    if (mParent && mOwner && mParent->mOwner == mOwner) return mParent->GetEffectiveScale();
    if (mParent && mParent == mOwner) return mParent->GetEffectiveScale();
  }
  return GVec3<float>(1, 1, 1);
}

void CScnFrame::UpdateFrame(const CScnFrame& parent, const GVec3<float>& scale, bool recurse) {
  if (mDirty) {
    mWorldRot = QuatMul(parent.mWorldRot, mLocalRot);
    mWorldPos = parent.mWorldMatrix * mLocalPos + parent.mWorldPos;
    mWorldMatrix = ScaleColumns(MatrixFromQuat(mWorldRot), scale);
    mDirty = 0;
  }
  if (!recurse) return;
  for (CScnFrame* c = mFirstChild; c; c = c->mNextSibling) {
    // Frames of other owners are brought up to date by their owners.
    if (c->mOwner != mOwner || c->mOwner == c) continue;
    c->UpdateFrame(*this, c->GetEffectiveScale(), true);
  }
}

void CScnFrame::UpdateOwner() {
  if (!mParent) {
    mWorldRot = mLocalRot;
    mWorldPos = mLocalPos;
  } else {
    CScnFrame* p = mParent;
    if (p->mDirty) p->UpdateIfDirty();
    mWorldRot = QuatMul(p->mWorldRot, mLocalRot);
    mWorldPos = p->mWorldMatrix * mLocalPos + p->mWorldPos;
  }
  mWorldMatrix = ScaleColumns(MatrixFromQuat(mWorldRot), GetEffectiveScale());
  mDirty = 0;
}

void CScnFrame::UpdateOwnedFrames() {
  CScnFrame* owner = mOwner;
  if (owner->mDirty) owner->UpdateOwner();
  for (CScnFrame* c = owner->mFirstChild; c; c = c->mNextSibling) {
    if (c->mOwner != owner || c == c->mOwner) continue;
    c->UpdateFrame(*owner, c->GetEffectiveScale(), true);
  }
}

void CScnFrame::UpdateIfDirty() {
  if (!mDirty) return;
  // A plain frame cut off from every owner is its own root.
  if (mOwner == this || !mOwner) UpdateOwner();
  else UpdateOwnedFrames();
}

void CScnFrame::GetWorldMatrix(GMat3x4<float>& out) {
  UpdateIfDirty();
  for (u32 i = 0; i < 3; ++i) {
    for (u32 j = 0; j < 3; ++j) out(i, j) = mWorldMatrix(i, j);
    out(i, 3) = mWorldPos[i];
  }
}

void CScnFrame::ComputeWorldMatrix(GMat3x4<float>& out) const {
  TQuat rot = mWorldRot;
  GVec3<float> pos = mWorldPos;
  GMat3x3<float> matrix = mWorldMatrix;
  if (mDirty) {
    // The same steps as the update, top down from the highest dirty frame of the chain, so each
    // level's effective scale lands where the update puts it. Walking up again per level keeps the
    // walk free of a stack; dirty chains are short.
    u32 depth = 0;
    const CScnFrame* top = this;
    while (top->mParent && top->mParent->mDirty) {
      top = top->mParent;
      ++depth;
    }
    if (const CScnFrame* base = top->mParent) {
      rot = base->mWorldRot;
      pos = base->mWorldPos;
      matrix = base->mWorldMatrix;
    } else {
      rot = TQuat::Identity();
      pos = GVec3<float>(0, 0, 0);
      matrix = GMat3x3<float>::Identity();
    }
    for (u32 level = depth + 1; level-- > 0;) {
      const CScnFrame* f = this;
      for (u32 i = 0; i < level; ++i) f = f->mParent;
      rot = QuatMul(rot, f->mLocalRot);
      pos = matrix * f->mLocalPos + pos;
      matrix = ScaleColumns(MatrixFromQuat(rot), f->GetEffectiveScale());
    }
  }
  for (u32 i = 0; i < 3; ++i) {
    for (u32 j = 0; j < 3; ++j) out(i, j) = matrix(i, j);
    out(i, 3) = pos[i];
  }
}

TQuat CScnFrame::ComputeWorldRotation() const {
  if (!mDirty) return mWorldRot;
  TQuat q = mLocalRot;
  for (const CScnFrame* a = mParent; a; a = a->mParent) {
    if (!a->mDirty) return QuatMul(a->mWorldRot, q);
    q = QuatMul(a->mLocalRot, q);
  }
  return q;
}

void CScnFrame::SetWorldPosition(const GVec3<float>& p) {
  if (!mParent) {
    mLocalPos = p;
  } else {
    GMat3x4<float> m;
    mParent->ComputeWorldMatrix(m);
    InverseTransform(m, p - Translation(m), mLocalPos);
  }
  MarkDirty();
}

void CScnFrame::SetWorldRotation(const TQuat& q) {
  mLocalRot = mParent ? QuatMul(QuatConj(mParent->ComputeWorldRotation()), q) : q;
  MarkDirty();
}

void CScnFrame::SetWorldRotationMatrix(const GMat3x3<float>& m) { SetWorldRotation(QuatFromMatrix(m)); }

void CScnFrame::SetWorldTransform(const GVec3<float>& p, const TQuat& q) {
  if (!mParent) {
    mLocalPos = p;
    mLocalRot = q;
  } else {
    GMat3x4<float> m;
    GMat3x3<float> r;
    mParent->ComputeWorldMatrix(m);
    if (InverseTransform(m, p - Translation(m), mLocalPos) && RotationOf(m, r))
      mLocalRot = QuatMul(QuatConj(QuatFromMatrix(r)), q);
  }
  MarkDirty();
}

void CScnFrame::SetWorldMatrix(const GMat3x4<float>& w) {
  GMat3x3<float> wr;
  // The rotation is all a frame keeps of a matrix: a scale in it (a world matrix read back from a
  // scaled object) is divided out before the quaternion is taken.
  if (!RotationOf(w, wr)) wr = Rotation3(w);
  if (!mParent) {
    mLocalRot = QuatFromMatrix(wr);
    mLocalPos = Translation(w);
  } else {
    GMat3x4<float> m;
    GMat3x3<float> r;
    mParent->ComputeWorldMatrix(m);
    if (InverseTransform(m, Translation(w) - Translation(m), mLocalPos) && RotationOf(m, r))
      mLocalRot = QuatFromMatrix(Transpose(r) * wr);
  }
  MarkDirty();
}

CScnObj* CScnFrame::AsObject(CScnFrame* f) { return f && f->mKind == kKindObject ? static_cast<CScnObj*>(f) : nullptr; }
CScnCam* CScnFrame::AsCamera(CScnFrame* f) { return f && f->mKind == kKindCamera ? static_cast<CScnCam*>(f) : nullptr; }
CScnGrp* CScnFrame::AsGroup(CScnFrame* f) { return f && f->mKind == kKindGroup ? static_cast<CScnGrp*>(f) : nullptr; }
CScnDummy* CScnFrame::AsDummy(CScnFrame* f) { return f && f->mKind == kKindDummy ? static_cast<CScnDummy*>(f) : nullptr; }
CScnOccluder* CScnFrame::AsOccluder(CScnFrame* f) { return f && f->mKind == kKindOccluder ? static_cast<CScnOccluder*>(f) : nullptr; }
CScnBone* CScnFrame::AsBone(CScnFrame* f) { return f && f->mKind == kKindBone ? static_cast<CScnBone*>(f) : nullptr; }

CScnNode::CScnNode(u32 kind) : CScnFrame(kind) { mOwner = this; }

CScnNode::~CScnNode() = default;

int CScnNode::Init(const qot::HashStringNS& userName, const qot::HashStringNS& name, CScnFrame* parent) {
  mUserName = userName;
  return InitWithTransform(name, GMat3x4<float>::Identity(), parent);
}

CScnNode* CScnNode::FindByUserName(CScnFrame* start, const qot::HashStringNS& userName, int mode) {
  return VisitOwners(start, mode, [&userName](CScnNode* node) { return node->mUserName == userName; });
}

void CScnNode::SetTarget(CScnFrame* target) {
  if (target && target->IsOwner() && target != this && static_cast<CScnNode*>(target)->mTarget) return;
  mTarget = target;
}

}  // namespace qoz::gfx
