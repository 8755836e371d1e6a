#pragma once
// The scene tree's node: a counted transform frame with a local position and rotation, a world
// transform computed on demand, a node kind, a flag word and links to parent, children and siblings.
// Scene nodes (objects, cameras, groups, dummies, lights, occluders) add a user name and a target and
// are their own owners; plain frames inside objects (bones, the reflector) belong to the node above.
#include "gfx/api/Flags.h"
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/strings/HashString.h"

namespace qoz {
class CPropTable;
}

namespace qoz::gfx {

class CScnGrp;
class CScnObj;
class CScnCam;
class CScnDummy;
class CScnBone;
class CScnOccluder;
struct CSpatialNode;

using TQuat = numeric::TQuaternion<float>;

enum ENodeKind : u32 {
  kKindObject = 0,
  kKindCamera = 1,
  kKindGroup = 2,
  kKindFrame = 3,
  kKindDummy = 4,
  kKindLight = 5,
  kKindOccluder = 6,
  kKindBone = 7,
  kKindReflector = 8,
};

// Quaternion of a 3x3 rotation (trace method), normalised.
TQuat QuatFromMatrix(const GMat3x3<float>& m);
GMat3x3<float> MatrixFromQuat(const TQuat& q);
// Hamilton product, a on the left.
TQuat QuatMul(const TQuat& a, const TQuat& b);
inline TQuat QuatConj(const TQuat& q) { return TQuat(-q.x, -q.y, -q.z, q.w); }

class CScnFrame : public dtl::CRefCount {
 public:
  explicit CScnFrame(u32 kind = kKindFrame);
  ~CScnFrame() override;
  CScnFrame(const CScnFrame&) = delete;
  CScnFrame& operator=(const CScnFrame&) = delete;

  // At count zero: every child is detached and the node goes back where it came from.
  void Destroy() override;
  // Animatable properties out and back in; a plain frame has none.
  virtual void GetAnimProps(CPropTable& table);
  virtual void SetAnimProps(CPropTable& table, u32 first);
  virtual void UpdateBounds(int) {}
  virtual void Update(s32 /*elapsedMs*/) {}
  // Something in the subtree changed: forwarded to the owner of the parent.
  virtual void Invalidate();

  // Tree.
  static CScnFrame* AddChild(CScnFrame* parent, CScnFrame* child);
  static void Detach(CScnFrame* frame);
  // The same, ignoring bones and reflectors, which only their object attaches and detaches.
  static CScnFrame* AddChildIfMovable(CScnFrame* parent, CScnFrame* child);
  static void DetachIfMovable(CScnFrame* frame);
  static bool IsMovable(const CScnFrame* frame) { return frame && frame->mKind != kKindBone && frame->mKind != kKindReflector; }
  // Name, rest transform and parent (null for none); always 1.
  int InitWithTransform(const qot::HashStringNS& name, const GMat3x4<float>& rest, CScnFrame* parent);

  // Searches, depth first in pre-order from the start frame, never leaving its subtree. Mode 1 visits
  // everything; any other mode skips the subtrees of frames owned by another owner than the start's.
  static CScnFrame* FindByName(CScnFrame* start, const qot::HashStringNS& name, int mode);
  static bool Contains(CScnFrame* start, const CScnFrame* frame, int mode);
  // Strictly below start.
  static CScnFrame* FindFirstOfKind(CScnFrame* start, u32 kind);
  static CScnFrame* FindNextOfKind(CScnFrame* start, CScnFrame* current, u32 kind);
  // The frame after the subtree in depth-first order; null when none.
  static CScnFrame* GetSubtreeEnd(const CScnFrame* frame);
  // The next frame of a pre-order walk that stays below start.
  static CScnFrame* Next(const CScnFrame* start, const CScnFrame* at);
  static CScnFrame* NextSkippingSubtree(const CScnFrame* start, const CScnFrame* at);

  // For every frame of the subtree whose kind bit is in kindMask: flags = set | (flags & ~clear).
  static void SetFlagsInSubtree(CScnFrame* start, u32 clear, u32 set, u32 kindMask);

  // Transforms.
  void SetLocalPosition(const GVec3<float>& p);
  void SetLocalRotation(const TQuat& q);
  void SetLocalMatrix(const GMat3x4<float>& m);
  void MarkDirty();
  void MarkSubtreeDirty();
  void UpdateIfDirty();
  void GetWorldMatrix(GMat3x4<float>& out);
  GVec3<float> GetWorldPosition() {
    UpdateIfDirty();
    return mWorldPos;
  }
  TQuat GetWorldRotation() {
    UpdateIfDirty();
    return mWorldRot;
  }
  // Without writing any frame.
  void ComputeWorldMatrix(GMat3x4<float>& out) const;
  TQuat ComputeWorldRotation() const;
  void SetWorldPosition(const GVec3<float>& p);
  void SetWorldRotation(const TQuat& q);
  void SetWorldRotationMatrix(const GMat3x3<float>& m);
  void SetWorldTransform(const GVec3<float>& p, const TQuat& q);
  void SetWorldMatrix(const GMat3x4<float>& m);
  // Objects scale their own matrix; plain frames take the scale of the frame above them within their
  // owner; every other owner is unscaled.
  GVec3<float> GetEffectiveScale() const;

  // Casts by kind; null for another kind or a null frame.
  static CScnObj* AsObject(CScnFrame* f);
  static CScnCam* AsCamera(CScnFrame* f);
  static CScnGrp* AsGroup(CScnFrame* f);
  static CScnDummy* AsDummy(CScnFrame* f);
  static CScnBone* AsBone(CScnFrame* f);
  static CScnOccluder* AsOccluder(CScnFrame* f);
  bool IsOwner() const { return mOwner == this; }
  // The frame when it is its own owner, else null.
  static CScnFrame* GetOwnerSelf(CScnFrame* f) { return f && f->IsOwner() ? f : nullptr; }

  u32 GetKind() const { return mKind; }
  u32 GetFlags() const { return mFlags; }
  void SetFlags(u32 flags) { mFlags = flags; }
  const qot::HashStringNS& GetName() const { return mName; }
  CScnFrame* GetParent() const { return mParent; }
  CScnFrame* GetFirstChild() const { return mFirstChild; }
  CScnFrame* GetLastChild() const { return mLastChild; }
  CScnFrame* GetNextSibling() const { return mNextSibling; }
  CScnFrame* GetOwner() const { return mOwner; }
  CScnGrp* GetGroup() const { return mGroup; }
  CSpatialNode* GetSpatialNode() const { return mSpatialNode; }
  bool IsDirty() const { return mDirty != 0; }
  const GVec3<float>& GetLocalPosition() const { return mLocalPos; }
  const TQuat& GetLocalRotation() const { return mLocalRot; }

  // Fields, in the frame's order.
  GVec3<float> mLocalPos;
  TQuat mLocalRot;
  GMat3x3<float> mWorldMatrix = GMat3x3<float>::Identity();
  GVec3<float> mWorldPos;
  TQuat mWorldRot;
  GMat3x3<float> mRestMatrix = GMat3x3<float>::Identity();
  GVec3<float> mRestPos;
  TQuat mRestRot;
  u32 mFlags = 0;
  CSpatialNode* mSpatialNode = nullptr;
  qot::HashStringNS mName;
  u32 mKind;
  CScnGrp* mGroup = nullptr;
  CScnFrame* mParent = nullptr;
  CScnFrame* mFirstChild = nullptr;
  CScnFrame* mLastChild = nullptr;
  CScnFrame* mNextSibling = nullptr;
  CScnFrame* mPrevSibling = nullptr;
  CScnFrame* mOwner = nullptr;
  u8 mDirty = 0;
  // Stamped by the owning group at registration, so a pass over its node list can tell a node that
  // left (and maybe came back) during the pass.
  u32 mGroupSerial = 0;

 protected:
  void UpdateOwner();
  void UpdateOwnedFrames();
  void UpdateFrame(const CScnFrame& parent, const GVec3<float>& scale, bool recurse);
};

// The base of every pooled node kind: its own owner, with a user name (the search name) and a target.
class CScnNode : public CScnFrame {
 public:
  explicit CScnNode(u32 kind);
  ~CScnNode() override;

  // User name, name and parent; the identity rest transform.
  int Init(const qot::HashStringNS& userName, const qot::HashStringNS& name, CScnFrame* parent);
  // The first owner frame of the subtree whose user name matches; mode 1 visits everything, any other
  // mode stays among frames owned by the start node.
  static CScnNode* FindByUserName(CScnFrame* start, const qot::HashStringNS& userName, int mode);
  // Every owner frame FindByUserName compares, in its order, until visit answers true (that one).
  template <class F>
  static CScnNode* VisitOwners(CScnFrame* start, int mode, F&& visit) {
    for (CScnFrame* f = start; f;) {
      if (f->mOwner == f && visit(static_cast<CScnNode*>(f))) return static_cast<CScnNode*>(f);
      if (mode != 1 && f != start && f->mOwner != start) f = NextSkippingSubtree(start, f);
      else f = Next(start, f);
    }
    return nullptr;
  }
  void SetTarget(CScnFrame* target);
  CScnFrame* GetTarget() const { return mTarget.get(); }
  const qot::HashStringNS& GetUserName() const { return mUserName; }

  qot::HashStringNS mUserName;
  dtl::CRefPtr<CScnFrame> mTarget;
};

class CScnDummy : public CScnNode {
 public:
  CScnDummy() : CScnNode(kKindDummy) {}
};

// Frames an object makes below itself; never pooled. The object's bone update keeps the transform
// in the object's space (unscaled) that its skin palettes are built from.
class CScnBone : public CScnFrame {
 public:
  CScnBone() : CScnFrame(kKindBone) {}

  GMat3x3<float> mObjMatrix = GMat3x3<float>::Identity();
  GVec3<float> mObjPos;
  TQuat mObjRot;
};
class CScnReflectorFrame : public CScnFrame {
 public:
  CScnReflectorFrame() : CScnFrame(kKindReflector) {}
};

}  // namespace qoz::gfx
