#include "phy/CGeom.h"

#include <cmath>

#include "numeric/FastInvSqrt.h"
#include "phy/CGroup.h"
#include "phy/CMaterialManager.h"
#include "phy/CRigid.h"
#include "phy/CShapeManager.h"
#include "phy/CTriMesh_Descriptor.h"
#include "phy/CUniverse.h"
#include "phy/PhyGlobals.h"

namespace qoz::phy {
namespace {

using TQuat = numeric::TQuaternion<float>;

// Normalised linear interpolation towards the target, taken on the current quaternion's side.
TQuat Nlerp(const TQuat& from, TQuat to, float f) {
  if (numeric::Dot(from, to) < 0.0f) to = -to;
  return numeric::Normalized(from + (to - from) * f);
}

CGeom::TPose Interpolate(const CGeom::TPose& from, const CGeom::TPose& to, float f) {
  return CGeom::TPose(from.mPosition + (to.mPosition - from.mPosition) * f, Nlerp(from.mOrientation, to.mOrientation, f));
}

}  // namespace

CGeom::CGeom(IShape* shape) : mShape(shape) {
  mShapeOffset = TPose(GVec3<float>(), TQuat::Identity());
  mShapeOffsetMatrix = GMat3x4<float>::Identity();
  mPose = mPrevPose = mTargetPose = mShapeOffset;
  mProxy = CEntityProxy<IEntity>::Create(this);
  mCollisionInfo.mOwner = GetProxy();
  mCollisionInfo.mIntersectionOwner = GetProxy();
}

CGeom::~CGeom() {
  LeaveGroup(this);
  mCollisionInfo.ReleaseDiscards();
  if (mProxy) mProxy->Detach();
}

void CGeom::Place(IEntity* owner, const TPose& pose, const TPose& offset, u32 flags) {
  mShapeOffset = offset;
  mShapeOffsetMatrix = numeric::ToMat3x4(offset.mOrientation, offset.mPosition);
  mShape->UpdateDerived();
  mOwner = owner;
  mPose = mPrevPose = mTargetPose = pose;
  mFlags = flags;
  mLastStepTime = 0.0f;
  mRemainingTime = 0.0f;
  mVolumeDirty = 1;
}

CUniverse* CGeom::GetUniverse() const {
  return mOwner && mOwner->GetType() == EEntityKind_Universe ? static_cast<CUniverse*>(mOwner) : nullptr;
}

void CGeom::GetEntity(phyEntity& out) { out = phyEntity(EEntityKind_Geom, mProxy, nullptr, GetProxy()); }

qot::HashStringNS CGeom::GetName() {
  if (mName.IsEmpty()) mName = MakeEntityName(EEntityKind_Geom, this);
  return mName;
}

void CGeom::Changed() {
  mVolumeDirty = 1;
  if (CUniverse* universe = GetUniverse()) universe->EntityMoved(this);
}

void CGeom::MarkMoved() { Changed(); }

void CGeom::Resized() {
  Changed();
  // A body's geometry: the body is re-derived around the new shape (its centre, and its inertia
  // for the mass it keeps) and woken, or a sleeping body would stay inside what it now overlaps.
  CRigid* body = mOwner ? AsRigid(mOwner) : nullptr;
  if (!body || body->mGeom != this) return;
  body->ReattachGeom(this, mPose);
  if (!body->SetMass(body->mMass, true)) body->UpdateDerived();
}

void CGeom::SetShapeOffset(const TPose& offset) {
  mShapeOffset = offset;
  mShapeOffsetMatrix = numeric::ToMat3x4(offset.mOrientation, offset.mPosition);
  Changed();
}

void CGeom::SetBodyFrame(const TPose& pose) {
  GVec3<float> position;
  TQuat orientation;
  GetShapeWorldPose(position, orientation);
  const TQuat inverse = numeric::Conjugate(pose.mOrientation);
  mShapeOffset = TPose(numeric::Rotate(inverse, position - pose.mPosition), numeric::Normalized(inverse * orientation));
  mShapeOffsetMatrix = numeric::ToMat3x4(mShapeOffset.mOrientation, mShapeOffset.mPosition);
  mPose = mPrevPose = pose;
  mLastStepTime = mRemainingTime = 0.0f;
  Changed();
}

void CGeom::SetPose(const TPose& pose) {
  switch (mShape->GetKind()) {
    case kShapeGroundTriMesh:
      return;
    case kShapePlane:
      SetPlane(pose.mPosition, numeric::Rotate(pose.mOrientation, GVec3<float>(0, 0, 1)));
      return;
    default:
      break;
  }
  mPose = mPrevPose = pose;
  mLastStepTime = mRemainingTime = 0.0f;
  Changed();
}

bool PlaneOrientation(const GVec3<float>& point, const GVec3<float>& normal, numeric::TQuaternion<float>& orientation,
                      float& offset) {
  const float length = Length(normal);
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  const GVec3<float> n = normal * (1.0f / length);
  offset = -Dot(n, point);
  const GVec3<float> axis(-n.y, n.x, 0.0f);
  const float axisSq = LengthSq(axis);
  if (axisSq <= 1e-6f) {
    // Along z: facing up needs no turn, facing down the half turn about x (the identity would put
    // the solid side above).
    orientation = n.z > 0.0f ? TQuat::Identity() : TQuat(1.0f, 0.0f, 0.0f, 0.0f);
    return true;
  }
  const float angle = std::acos(n.z < -1.0f ? -1.0f : (n.z > 1.0f ? 1.0f : n.z));
  orientation = TQuat(axis * (std::sin(angle * 0.5f) / std::sqrt(axisSq)), std::cos(angle * 0.5f));
  return true;
}

bool CGeom::SetPlane(const GVec3<float>& point, const GVec3<float>& normal) {
  if (mShape->GetKind() != kShapePlane) return false;
  TQuat orientation;
  float offset = 0.0f;
  if (!PlaneOrientation(point, normal, orientation, offset)) return false;
  mPose = mPrevPose = TPose(point, orientation);
  mLastStepTime = mRemainingTime = 0.0f;
  static_cast<TShapePlane*>(mShape)->mOffset = offset;
  mShape->UpdateDerived();
  Changed();
  return true;
}

void CGeom::MoveTo(const TPose& target, float duration) {
  mTargetPose = target;
  mRemainingTime = duration;
  Changed();
}

void CGeom::SetSweep(const TPose& from, const TPose& to, float time) {
  mPrevPose = from;
  mPose = to;
  mLastStepTime = time > 0.0f ? time : 0.0f;
  mRemainingTime = 0.0f;
}

bool CGeom::IsAtRest() const {
  if (const CRigid* body = AsRigid(mOwner)) return body->mFrozen != 0;
  return !(mRemainingTime > 0.0f);
}

void CGeom::Advance(float dt) {
  mPrevPose = mPose;
  if (mRemainingTime > 0.0f) {
    mLastStepTime = dt;
    if (dt < mRemainingTime) {
      mPose = Interpolate(mPose, mTargetPose, dt / mRemainingTime);
      mRemainingTime -= dt;
    } else {
      mPose = mTargetPose;
      mRemainingTime = 0.0f;
    }
  } else {
    mLastStepTime = 0.0f;
  }
  Changed();
}

void CGeom::SetFlags(u32 flags) {
  if (flags == mFlags) return;
  CUniverse* universe = GetUniverse();
  if (universe) universe->RemoveEntity(this);
  mFlags = flags;
  if (universe) universe->AddEntity(this);
}

void CGeom::SetEnabled(bool enabled) {
  if (u8(enabled) == mEnabled) return;
  CUniverse* universe = GetUniverse();
  if (universe) universe->RemoveEntity(this);
  mEnabled = enabled ? 1 : 0;
  if (universe) universe->AddEntity(this);
}

void CGeom::SetMaterial(s32 material) {
  const CMaterialManager* materials = GetMaterialManagerObject();
  const bool known = materials && material >= 0 && material < materials->mCount;
  mCollisionInfo.mMaterial = known ? u32(material) : 0u;
}

void CGeom::GetWorldTransform(GMat3x4<float>& out) const {
  out = numeric::ToMat3x4(mPose.mOrientation, mPose.mPosition) * mShapeOffsetMatrix;
}

void CGeom::GetShapeWorldPose(GVec3<float>& position, numeric::TQuaternion<float>& orientation) const {
  orientation = mPose.mOrientation * mShapeOffset.mOrientation;
  position = mPose.mPosition + numeric::Rotate(mPose.mOrientation, mShapeOffset.mPosition);
}

CGeom::TPose CGeom::GetPoseAt(float t) const {
  if (!(mRemainingTime > 0.0f)) return mPose;
  const float f = t / mRemainingTime;
  if (f <= 0.0f) return mPose;
  if (f >= 1.0f) return mTargetPose;
  return Interpolate(mPose, mTargetPose, f);
}

void CGeom::GetWorldTransformAt(float t, GMat3x4<float>& out) const {
  const TPose pose = GetPoseAt(t);
  out = numeric::ToMat3x4(pose.mOrientation, pose.mPosition) * mShapeOffsetMatrix;
}

GVec3<float> CGeom::GetShapeCenterAt(float t) const {
  // Only a body's geometry has its pose on the centre; a universe's, and one of no owner (the
  // intersection queries' own), place their shape by the offset.
  if (!AsRigid(mOwner)) {
    GMat3x4<float> frame;
    GetWorldTransformAt(t, frame);
    GVec3<float> local;
    mShape->GetLocalCenterOfMass(local);
    return TransformPoint(frame, local);
  }
  // A body's geometry: its pose is the body's frame, whose position is the centre.
  if (!(mRemainingTime > 0.0f)) return mPose.mPosition;
  const float f = t / mRemainingTime;
  if (f <= 0.0f) return mPose.mPosition;
  if (f >= 1.0f) return mTargetPose.mPosition;
  return mPose.mPosition + (mTargetPose.mPosition - mPose.mPosition) * f;
}

GVec3<float> CGeom::GetLinearVelocity() const {
  if (mRemainingTime > 0.0f) return (mTargetPose.mPosition - mPose.mPosition) * (1.0f / mRemainingTime);
  if (mLastStepTime > 0.0f) return (mPose.mPosition - mPrevPose.mPosition) * (1.0f / mLastStepTime);
  return GVec3<float>();
}

GVec3<float> CGeom::GetAngularVelocity() const {
  TQuat q;
  float time;
  if (mRemainingTime > 0.0f) {
    q = mTargetPose.mOrientation * numeric::Conjugate(mPose.mOrientation);
    time = mRemainingTime;
  } else if (mLastStepTime > 0.0f) {
    q = mPose.mOrientation * numeric::Conjugate(mPrevPose.mOrientation);
    time = mLastStepTime;
  } else {
    return GVec3<float>();
  }
  if (std::fabs(std::fabs(q.w) - 1.0f) <= 1e-6f) return GVec3<float>();
  float angle = 2.0f * std::acos(q.w < 1.0f ? q.w : 1.0f);
  if (angle > 3.14159265f) angle -= 6.28318531f;
  const GVec3<float> axis = q.Vector() * numeric::FastInvSqrt(1.0f - q.w * q.w);
  return axis * (angle / time);
}

GVec3<float> CGeom::GetPointVelocity(const GVec3<float>& point) const {
  return GetLinearVelocity() + Cross(GetAngularVelocity(), point - mPose.mPosition);
}

const col::TBoundingVolume& CGeom::GetVolume() {
  if (mVolumeDirty) UpdateVolume();
  return mVolume;
}

void CGeom::UpdateVolume() {
  mVolumeDirty = 0;
  if (mRemainingTime > 0.0f) {
    const GVec3<float> start = GetShapeCenterAt(0.0f);
    const GVec3<float> end = GetShapeCenterAt(mRemainingTime);
    const float r = mShape->mBoundingRadius;
    mVolume = DistanceSq(start, end) <= 1e-6f ? col::TBoundingVolume::Sphere(end, r)
                                              : col::TBoundingVolume::Capsule(start, end, r);
    return;
  }
  GMat3x4<float> frame;
  GetWorldTransform(frame);
  GVec3<float> lo, hi;
  mShape->ComputeBounds(frame, lo, hi);
  mVolume = col::TBoundingVolume::Box(lo, hi);
}

col::TBoundingVolume CGeom::GetSweptVolume(float t0, float t1) {
  const col::TBoundingVolume& volume = GetVolume();
  if (!(mRemainingTime > 0.0f) || volume.mKind != col::EVolumeKind_Capsule) return volume;
  const auto clamp = [](float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); };
  const float f0 = clamp(t0, 0.0f, mRemainingTime) / mRemainingTime;
  const float f1 = clamp(t1, t0, mRemainingTime) / mRemainingTime;
  const GVec3<float> a = volume.P0(), b = volume.P1();
  const GVec3<float> p0 = a + (b - a) * f0, p1 = a + (b - a) * f1;
  const float r = mShape->mBoundingRadius;
  return DistanceSq(p0, p1) <= 1e-6f ? col::TBoundingVolume::Sphere(p1, r) : col::TBoundingVolume::Capsule(p0, p1, r);
}

void CGeom::SetRadius(float radius) {
  float* field = nullptr;
  float* square = nullptr;
  if (mShape->GetKind() == kShapeSphere) {
    field = &static_cast<TShapeSphere*>(mShape)->mRadius;
    square = &static_cast<TShapeSphere*>(mShape)->mRadiusSq;
  } else if (mShape->GetKind() == kShapeCapsule) {
    field = &static_cast<TShapeCapsule*>(mShape)->mRadius;
    square = &static_cast<TShapeCapsule*>(mShape)->mRadiusSq;
  }
  if (!field || *field == radius) return;
  *field = radius;
  *square = radius * radius;
  mShape->UpdateDerived();
  Resized();
}

void CGeom::SetHeight(float height) {
  if (mShape->GetKind() != kShapeCapsule) return;
  float& field = static_cast<TShapeCapsule*>(mShape)->mLength;
  if (field == height) return;
  field = height;
  mShape->UpdateDerived();
  Resized();
}

void CGeom::SetHalfSizes(const GVec3<float>& halfSizes) {
  if (mShape->GetKind() != kShapeBox) return;
  GVec3<float>& field = static_cast<TShapeBox*>(mShape)->mHalfExtents;
  if (field == halfSizes) return;
  field = halfSizes;
  mShape->UpdateDerived();
  Resized();
}

CGeomSphere::CGeomSphere(IEntity* owner, float radius, const TPose& pose, const TPose& offset, u32 flags)
    : CGeom(&mSphere) {
  mSphere.mRadius = radius;
  mSphere.mRadiusSq = radius * radius;
  Place(owner, pose, offset, flags);
}

CGeomCapsule::CGeomCapsule(IEntity* owner, float radius, float height, const TPose& pose, const TPose& offset,
                           u32 flags)
    : CGeom(&mCapsule) {
  mCapsule.mRadius = radius;
  mCapsule.mRadiusSq = radius * radius;
  mCapsule.mLength = height;
  Place(owner, pose, offset, flags);
}

CGeomBox::CGeomBox(IEntity* owner, const GVec3<float>& halfSizes, const TPose& pose, const TPose& offset, u32 flags)
    : CGeom(&mBox) {
  mBox.mHalfExtents = halfSizes;
  Place(owner, pose, offset, flags);
}

CGeomPlane::CGeomPlane(IEntity* owner, const GVec3<float>& point, const GVec3<float>& normal, u8 halfSpace)
    : CGeom(&mPlane) {
  TQuat orientation = TQuat::Identity();
  float offset = 0.0f;
  PlaneOrientation(point, normal, orientation, offset);
  mPlane.mOffset = offset;
  mPlane.mOneSided = halfSpace;
  Place(owner, TPose(point, orientation), TPose(GVec3<float>(), TQuat::Identity()), kGeomStatic | kGeomBoundary);
}

namespace {
const CTriMesh_Descriptor* MeshOf(const TShape_Descriptor* d) { return d ? d->mMesh : nullptr; }
}  // namespace

CGeomTriMesh::CGeomTriMesh(IShape* shape, TShape_Descriptor* descriptor)
    : CGeom(shape),
      mShapeDescriptor(descriptor),
      mHeldMesh(CTriMesh_Descriptor::Hold(MeshOf(descriptor))),
      mGeneration(GetModuleGeneration()) {}

CGeomTriMesh::~CGeomTriMesh() {
  CShapeManager* manager = GetShapeManagerObject();
  if (manager && mGeneration == GetModuleGeneration()) manager->Release(mShapeDescriptor);
  CTriMesh_Descriptor::Drop(mHeldMesh);
}

namespace {
const CGeom::TPose kIdentityPose(GVec3<float>(), TQuat::Identity());
}  // namespace

CGeomConvexTriMesh::CGeomConvexTriMesh(IEntity* owner, TShape_Descriptor* descriptor, const TPose& pose, u32 flags)
    : CGeomTriMesh(&mMeshShape, descriptor) {
  mMeshShape.mMesh = MeshOf(descriptor);
  Place(owner, pose, kIdentityPose, flags);
}

CGeomFullTriMesh::CGeomFullTriMesh(IEntity* owner, TShape_Descriptor* descriptor, const TPose& pose, u32 flags)
    : CGeomTriMesh(&mMeshShape, descriptor) {
  mMeshShape.mMesh = MeshOf(descriptor);
  Place(owner, pose, kIdentityPose, flags);
}

CGeomGroundTriMesh::CGeomGroundTriMesh(IEntity* owner, TShape_Descriptor* descriptor)
    : CGeomTriMesh(&mMeshShape, descriptor) {
  mMeshShape.mMesh = MeshOf(descriptor);
  Place(owner, kIdentityPose, kIdentityPose, kGeomStatic | kGeomBoundary);
}

bool CGeom::Project(u32 count, const GVec3<float>* points, bool oneRadius, const float* radii,
                    col::TProjectionData* out) const {
  GMat3x4<float> frame;
  GetWorldTransform(frame);
  return mShape->ProjectPoints(frame, count, points, oneRadius, radii, out);
}

CGeom* AsGeom(IEntity* entity) {
  return entity && entity->GetType() == EEntityKind_Geom ? static_cast<CGeom*>(entity) : nullptr;
}

}  // namespace qoz::phy
