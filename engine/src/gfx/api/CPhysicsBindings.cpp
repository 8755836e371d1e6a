#include "gfx/api/CPhysicsBindings.h"

#include <cmath>
#include <cstring>

#include "gfx/api/CParticleBindings.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/Handles.h"
#include "phy/phyEntityCasts.h"
#include "phy/phyReportCollector.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

namespace {

using HS = qot::HashStringNS;
using TPose = GPosQuat<float>;
using TQ = numeric::TQuaternion<float>;

const TPose kIdentity(GVec3<float>(0, 0, 0), TQ(0, 0, 0, 1));

// a then b: b's placement taken in a's frame.
TPose Compose(const TPose& a, const TPose& b) {
  return TPose(a.mPosition + numeric::Rotate(a.mOrientation, b.mPosition), a.mOrientation * b.mOrientation);
}

TPose Invert(const TPose& p) {
  const TQ q = numeric::Conjugate(p.mOrientation);
  return TPose(-numeric::Rotate(q, p.mPosition), q);
}

bool Finite(const TPose& p) {
  const float v[7] = {p.mPosition.x,    p.mPosition.y,    p.mPosition.z,   p.mOrientation.x,
                      p.mOrientation.y, p.mOrientation.z, p.mOrientation.w};
  for (float f : v)
    if (!std::isfinite(f)) return false;
  return true;
}

// The pose a rigid body or a geometry takes, or that its node takes from it: the entity-to-frame
// offset, its inverse, and the scale about a reference node.
class CPoseBinding : public CPhysicsBindings::IBinding {
 public:
  CPoseBinding(CScnFrame* target, const phyEntity& entity, const TPose* offset)
      : IBinding(target), mEntity(entity), mHasOffset(offset != nullptr) {
    if (offset) {
      mOffset = *offset;
      mInverse = Invert(*offset);
    }
  }
  void PushNow() override { SetEntityPose(TargetPose()); }
  void Push(float seconds) override { MoveEntity(TargetPose(), seconds); }
  void PullNow() override { Pull(0.0f); }
  void Pull(float) override {
    if (!GetEntityObject()) return;
    TPose pose = EntityPose();
    if (mHasOffset) pose = Compose(pose, mInverse);
    // A body that blew up must not take the scene with it.
    if (!Finite(pose)) return;
    mTarget->SetWorldTransform(pose.mPosition, pose.mOrientation);
  }
  phyEntity GetEntity() const override { return mEntity; }
  bool HasOffset() const { return mHasOffset; }

 protected:
  virtual TPose EntityPose() const = 0;
  virtual void SetEntityPose(const TPose& pose) = 0;
  virtual void MoveEntity(const TPose& pose, float seconds) = 0;
  bool GetEntityObject() const { return phy::GetEntityObject(mEntity) != nullptr; }

  // The node's world pose, spread from the reference node by the scale, then offset.
  TPose TargetPose() const {
    TPose pose(mTarget->GetWorldPosition(), mTarget->GetWorldRotation());
    if (mReference) {
      const GVec3<float> centre = mReference->GetWorldPosition();
      pose.mPosition = centre + (pose.mPosition - centre) * mScale;
    }
    return mHasOffset ? Compose(pose, mOffset) : pose;
  }
  float StoreScale(float factor, CScnFrame* reference) {
    const float previous = mScale;
    mScale = factor;
    mReference = reference;
    return previous;
  }

  phyEntity mEntity;
  bool mHasOffset;
  TPose mOffset = kIdentity;
  TPose mInverse = kIdentity;
  float mScale = 1.0f;
  dtl::CRefPtr<CScnFrame> mReference;
};

class CRigidBinding final : public CPoseBinding {
 public:
  CRigidBinding(CScnFrame* target, const phyEntity& entity, const TPose* offset)
      : CPoseBinding(target, entity, offset), mBody(phy::AsRigid(entity)) {}
  bool SetScale(float factor, CScnFrame* reference) override {
    const float previous = StoreScale(factor, reference);
    if (!(previous > 0.0f) || !reference) return false;
    return ScaleRigidEntity(mEntity, factor / previous, reference->GetWorldPosition());
  }

 private:
  TPose EntityPose() const override { return mBody.GetTransform(); }
  void SetEntityPose(const TPose& pose) override { mBody.SetTransform(pose); }
  void MoveEntity(const TPose& pose, float seconds) override { mBody.MoveTo(pose, seconds, true); }
  phyRigid mBody;
};

class CGeomBinding final : public CPoseBinding {
 public:
  CGeomBinding(CScnFrame* target, const phyEntity& entity, const TPose* offset)
      : CPoseBinding(target, entity, offset), mGeom(phy::AsGeom(entity)) {}
  bool SetScale(float factor, CScnFrame* reference) override {
    StoreScale(factor, reference);
    return false;
  }

 private:
  TPose EntityPose() const override { return mGeom.GetPose(); }
  void SetEntityPose(const TPose& pose) override { mGeom.SetPose(pose); }
  void MoveEntity(const TPose& pose, float seconds) override { mGeom.MoveTo(pose, seconds); }
  phyGeom mGeom;
};

template <class T, class... A>
CPhysicsBindings::IBinding* Make(A&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<A&&>(args)...);
}

}  // namespace

CPhysicsBindings::IBinding::IBinding(CScnFrame* target) : mTarget(target), mHeld(target) {}
CPhysicsBindings::IBinding::~IBinding() = default;

bool ReadBindingOffset(const resLock& description, GPosQuat<float>& out) {
  out = kIdentity;
  const resLock value = description.DictFind("posquat_e2f");
  if (value.IsEmpty()) return true;
  // Exactly one position and one rotation: a shorter value would be read past its end.
  if (value.GetType() != res::TYPE_ARRAY || value.GetElemSize() == 0) return false;
  const resLock::TByteRange bytes = value.AsTypedArray(resLock::TByteRange());
  if (!bytes.mBegin || bytes.mEnd < bytes.mBegin || bytes.mEnd - bytes.mBegin != 28) return false;
  float f[7];
  std::memcpy(f, bytes.mBegin, sizeof f);
  TPose pose(GVec3<float>(f[0], f[1], f[2]), TQ(f[3], f[4], f[5], f[6]));
  if (!Finite(pose)) return false;
  const float length = std::sqrt(numeric::Dot(pose.mOrientation, pose.mOrientation));
  if (!(length > 1e-6f) || !std::isfinite(length)) return false;
  // The exact identity stays bit for bit what it was, so it still picks the binding without offset.
  if (length != 1.0f) pose.mOrientation = pose.mOrientation * (1.0f / length);
  out = pose;
  return true;
}

bool ScaleRigidEntity(const phyEntity& entity, float ratio, const GVec3<float>& centre) {
  phyRigid body = phy::AsRigid(entity);
  if (!body.IsValid() || !(ratio > 0.0f) || !std::isfinite(ratio)) return false;
  const phyGeom geom = body.GetGeom();
  if (phyGeom sphere = geom.AsSphere(); sphere.IsValid()) {
    sphere.SetRadius(sphere.GetRadius() * ratio);
  } else if (phyGeom box = geom.AsBox(); box.IsValid()) {
    box.SetHalfSizes(box.GetHalfSizes() * ratio);
  } else if (phyGeom capsule = geom.AsCapsule(); capsule.IsValid()) {
    capsule.SetRadius(capsule.GetRadius() * ratio);
    capsule.SetHeight(capsule.GetHeight() * ratio);
  } else {
    return false;
  }
  // Same density: the mass goes with the volume, and the inertia is computed again from the shape.
  const float mass = body.GetMass() * ratio * ratio * ratio;
  if (std::isfinite(mass) && mass > 0.0f) body.SetMass(mass, true);
  TPose pose = body.GetTransform();
  pose.mPosition = centre + (pose.mPosition - centre) * ratio;
  body.SetTransform(pose);
  return true;
}

CPhysicsBindings::CPhysicsBindings(CScnObj* owner) : mOwner(owner) {}

CPhysicsBindings::~CPhysicsBindings() {
  Clear();
  if (mOwnsGroup && mGroup.IsValid()) mGroup.Destroy();
  if (mOwnsRigidSystem && mRigidSystem.IsValid()) mRigidSystem.Destroy();
  if (mOwnsUniverse && mUniverse.IsValid()) mUniverse.Destroy();
}

void CPhysicsBindings::ForgetOwner() {
  Clear();
  mOwner = nullptr;
}

void CPhysicsBindings::SetUniverse(const phyUniverse& universe, bool owns) {
  mUniverse = universe;
  mOwnsUniverse = owns;
}

void CPhysicsBindings::SetRigidSystem(const phyCRS& system, bool owns) {
  mRigidSystem = system;
  mOwnsRigidSystem = owns;
}

void CPhysicsBindings::SetOptions(bool stepUniverse, bool push, bool pull) {
  mStepUniverse = stepUniverse;
  mPushOn = push;
  mPullOn = pull;
}

u32 CPhysicsBindings::Load(const resLock& resource, u32 kindMask) {
  mResource = resource.GetRef();
  if (!resource.DictFind("Scene").IsValid() || !mUniverse.IsValid()) return 0;
  // A second load replaces the first group: its bindings point into it.
  Clear();
  if (mOwnsGroup && mGroup.IsValid()) mGroup.Destroy();
  mGroup = mUniverse.CreateGroup(mOwner ? mOwner->GetName() : HS());
  mOwnsGroup = mGroup.IsValid();
  if (!mGroup.IsValid()) return 0;
  mGroup.SetDefaultCRS(mRigidSystem);
  return mGroup.Load(mResource, kindMask);
}

u32 CPhysicsBindings::CreateBindings(u32 kindMask, u32 defaultFlags) {
  return CreateBindings(kindMask, defaultFlags, TFilter());
}

u32 CPhysicsBindings::CreateBindings(u32 kindMask, u32 defaultFlags, const TFilter& filter) {
  const resLock root(mResource);
  const resLock list = root.DictFind("Scene").DictFind("phy2gfx_bindings");
  if (list.GetType() != res::TYPE_ARRAY || list.GetElemSize() != 0 || list.GetSize() == 0 || !mOwner) return 0;
  u32 made = 0;
  for (u32 i = 0; i < list.GetSize(); ++i) {
    const resLock element = list.Item(i);
    if (element.GetType() != res::TYPE_DICT) continue;
    for (u32 k = 0; k < element.GetSize(); ++k) {
      const HS name = element.DictKey(k).AsId(HS());
      const resLock description = element.DictVal(k);
      if (name.IsEmpty() || description.GetType() != res::TYPE_DICT) continue;
      const phyEntity entity = mGroup.FindEntity(name);
      CScnFrame* node = CScnFrame::FindByName(mOwner, description.DictFind("frame_id").AsId(HS()), 1);
      if (entity.GetKind() == phy::EEntityKind_None || !node) continue;
      const u32 flags = filter ? u32(filter(name, entity)) : defaultFlags;
      if (flags == 0) continue;
      IBinding* binding = MakeBinding(name, description, kindMask);
      if (!binding) continue;
      binding->LetGoOfOwner(mOwner);
      if (!mAll.push_back(binding)) {
        cfg::DestroyObject(0, binding);
        continue;
      }
      ++made;
      if ((flags & kFlagPush) && mPush.push_back(binding)) binding->PushNow();
      if ((flags & kFlagPull) && mPull.push_back(binding)) binding->PullNow();
    }
  }
  if (made) SetGroupActive(true);
  return made;
}

CPhysicsBindings::IBinding* CPhysicsBindings::MakeBinding(const HS& entityName, const resLock& description,
                                                          u32 kindMask) {
  const HS type = description.DictFind("type").AsId(HS());
  const phyEntity entity = mGroup.FindEntity(entityName);
  CScnFrame* node = CScnFrame::FindByName(mOwner, description.DictFind("frame_id").AsId(HS()), 1);
  if (type == HS("Frame")) {
    const u32 kind = entity.GetKind();
    if ((kind == phy::EEntityKind_Rigid && (kindMask & kKindRigids)) ||
        (kind == phy::EEntityKind_Geom && (kindMask & kKindGeoms))) {
      TPose offset;
      if (!ReadBindingOffset(description, offset)) return nullptr;
      const TPose* withOffset = offset == kIdentity ? nullptr : &offset;
      if (kind == phy::EEntityKind_Rigid) return Make<CRigidBinding>(node, entity, withOffset);
      return Make<CGeomBinding>(node, entity, withOffset);
    }
    if (kind == phy::EEntityKind_CPS && (kindMask & kKindParticles) && phy::AsCPS(entity).IsCurve())
      return MakeCurveBinding(node, phy::AsCPS(entity), entity);
    return nullptr;
  }
  if (type == HS("Visual") && entity.GetKind() == phy::EEntityKind_CPS && (kindMask & kKindParticles) &&
      phy::AsCPS(entity).IsSurface()) {
    return MakeSurfaceBinding(CScnFrame::AsObject(node), phy::AsCPS(entity), entity, entityName);
  }
  return nullptr;
}

void CPhysicsBindings::Sync() {
  for (IBinding* b : mPush) b->PushNow();
  for (IBinding* b : mPull) b->PullNow();
}

CScnFrame* CPhysicsBindings::FindFrameOfEntity(const phyEntity& entity) const {
  for (IBinding* b : mAll)
    if (b->GetEntity().GetIdentity() == entity.GetIdentity() && entity.GetIdentity() != 0) return b->GetTarget();
  return nullptr;
}

bool CPhysicsBindings::SetScale(float factor) {
  mScale = factor;
  bool all = true;
  for (IBinding* b : mAll) all = b->SetScale(factor, mOwner) && all;
  return all;
}

void CPhysicsBindings::Update(s32 elapsedMs) {
  if (elapsedMs < 1) return;
  const float seconds = std::fabs(float(elapsedMs) * 0.001f);
  PushFrames(seconds);
  StepUniverse(seconds);
  PullFrames(seconds);
}

void CPhysicsBindings::PushFrames(float seconds) {
  if (!mPushOn || !mEnabled) return;
  for (IBinding* b : mPush) b->Push(seconds);
}

void CPhysicsBindings::StepUniverse(float seconds) {
  if (!mStepUniverse || !mEnabled || !mUniverse.IsValid()) return;
  mUniverse.Update(seconds, phyReportCollector());
}

void CPhysicsBindings::PullFrames(float seconds) {
  if (!mPullOn || !mEnabled) return;
  for (IBinding* b : mPull) b->Pull(seconds);
}

void CPhysicsBindings::Clear() {
  mPush.clear();
  mPull.clear();
  dtl::vector<IBinding*> all;
  all.swap(mAll);
  for (IBinding* b : all) cfg::DestroyObject(0, b);
  SetGroupActive(false);
}

void CPhysicsBindings::SetGroupActive(bool active) {
  if (!mGroup.IsValid()) return;
  phyEntity e;
  for (bool more = mGroup.GetFirstEntity(e); more; more = mGroup.GetNextEntity(e)) {
    switch (e.GetKind()) {
      case phy::EEntityKind_Geom:
        phy::AsGeom(e).SetEnabled(active);
        break;
      case phy::EEntityKind_CPS:
        phy::AsCPS(e).SetEnabled(active);
        break;
      case phy::EEntityKind_CRS:
        phy::AsCRS(e).SetEnabled(active);
        break;
      default:
        break;
    }
  }
}

}  // namespace qoz::gfx

namespace qoz {

dtl::CRefPtr<gfx::CPhysicsBindings> gfxScnObj::GetPhysicsBindings() const {
  return dtl::CRefPtr<gfx::CPhysicsBindings>(mPtr ? mPtr->GetPhysicsBindings() : nullptr);
}

}  // namespace qoz
