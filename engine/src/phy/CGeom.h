#pragma once
// qoz::phy::CGeom: a collision shape placed in the world, owned by a universe (the level's static
// and scripted collision) or by a rigid body (its shape). It carries its pose, a shape offset, a
// scripted motion towards a target pose, and a world volume that covers the whole remaining motion,
// recomputed lazily.
#include "numeric/GMat.h"
#include "numeric/GPosQuat.h"
#include "phy/CEntityProxy.h"
#include "phy/IEntity.h"
#include "phy/TCollisionInfo.h"
#include "phy/TShapePrimitives.h"
#include "phy/TShapeTriMesh.h"
#include "phy/col/BoundingVolume.h"

namespace qoz::phy {

class CUniverse;
struct TShape_Descriptor;

enum EGeomFlags : u32 {
  kGeomStatic = 1,
  kGeomBoundary = 2,
};

class CGeom : public IMemberEntity {
 public:
  using TPose = GPosQuat<float>;

  ~CGeom() override;
  CGeom(const CGeom&) = delete;
  CGeom& operator=(const CGeom&) = delete;

  // IEntity
  EEntityKind GetType() const override { return EEntityKind_Geom; }
  void GetEntity(phyEntity& out) override;
  std::uintptr_t GetProxy() const override { return reinterpret_cast<std::uintptr_t>(mProxy); }
  qot::HashStringNS GetName() override;
  void* GetUserData() const override { return mUserData; }
  bool IsEnabled() const override { return mEnabled != 0; }
  void SetGroup(CGroup* group) override { mGroup = group; }
  CGroup* GetGroup() const override { return mGroup; }
  const TCollisionInfo& GetCollisionInfo() const override { return mCollisionInfo; }
  TCollisionInfo& GetCollisionInfo() override { return mCollisionInfo; }

  IShape* GetShape() const { return mShape; }
  CEntityProxy<IEntity>* GetProxyObject() const { return mProxy; }
  IEntity* GetOwner() const { return mOwner; }
  // The owning universe, null for a body's geometry.
  CUniverse* GetUniverse() const;

  void SetShapeOffset(const TPose& offset);
  // Keeps the shape's place in the world while the pose becomes the body's frame.
  void SetBodyFrame(const TPose& pose);
  // Teleports: the motion stops. A plane takes the pose's position and turned z axis as its plane;
  // a ground mesh stays where it is.
  void SetPose(const TPose& pose);
  // False (nothing changed) for a zero or non-finite normal.
  bool SetPlane(const GVec3<float>& point, const GVec3<float>& normal);
  void MoveTo(const TPose& target, float duration);
  // A body's geometry: it swept from one pose to the other over the time (0: it stands at `to`).
  void SetSweep(const TPose& from, const TPose& to, float time);
  void MarkMoved();
  void Advance(float dt);
  void SetFlags(u32 flags);
  void SetEnabled(bool enabled);
  // An index outside the material table keeps material 0.
  void SetMaterial(s32 material);

  void GetWorldTransform(GMat3x4<float>& out) const;
  void GetShapeWorldPose(GVec3<float>& position, numeric::TQuaternion<float>& orientation) const;
  TPose GetPoseAt(float t) const;
  GVec3<float> GetPositionAt(float t) const { return GetPoseAt(t).mPosition; }
  void GetWorldTransformAt(float t, GMat3x4<float>& out) const;
  GVec3<float> GetShapeCenterAt(float t) const;
  GVec3<float> GetLinearVelocity() const;
  GVec3<float> GetAngularVelocity() const;
  GVec3<float> GetPointVelocity(const GVec3<float>& point) const;
  // A body's geometry answers its body's frozen state; any other is at rest when no motion runs.
  bool IsAtRest() const;
  bool IsMoving() const { return mRemainingTime > 0.0f; }

  // The world volume, refreshed first when dirty.
  const col::TBoundingVolume& GetVolume();
  void UpdateVolume();
  col::TBoundingVolume GetSweptVolume(float t0, float t1);

  // Pushes the points (with their radii) out of the shape placed by the world transform, adding
  // each push to out; true when any point was pushed.
  bool Project(u32 count, const GVec3<float>* points, bool oneRadius, const float* radii,
               col::TProjectionData* out) const;

  // Shape parameters: a setter given the current value does nothing.
  void SetRadius(float radius);
  void SetHeight(float height);
  void SetHalfSizes(const GVec3<float>& halfSizes);
  // After a size setter: bounds, and the owning body re-derived and woken.
  void Resized();

  // For the universe's bookkeeping: the list it is in and its broad-phase proxy.
  CGeom* mNext = nullptr;
  CGeom* mPrev = nullptr;
  // The universe list it is in; -1 in none.
  s8 mList = -1;
  IShape* mShape;
  TPose mShapeOffset;
  GMat3x4<float> mShapeOffsetMatrix;
  void* mUserData = nullptr;
  u32 mFlags = 0;
  IEntity* mOwner = nullptr;
  CGroup* mGroup = nullptr;
  u8 mEnabled = 1;
  u8 mVolumeDirty = 1;
  // Continuous collision for the rigid systems; clear at creation.
  u8 mContinuous = 0;
  float mLastStepTime = 0.0f;
  float mRemainingTime = 0.0f;
  TPose mPose;
  TPose mPrevPose;
  TPose mTargetPose;
  CEntityProxy<IEntity>* mProxy = nullptr;
  void* mBroadPhaseProxy = nullptr;
  TCollisionInfo mCollisionInfo;
  col::TBoundingVolume mVolume = col::TBoundingVolume::OfKind(col::EVolumeKind_Empty);
  qot::HashStringNS mName;

 protected:
  explicit CGeom(IShape* shape);
  // The base's last construction step: owner, pose (current and previous), flags, motion stopped.
  void Place(IEntity* owner, const TPose& pose, const TPose& offset, u32 flags);
  // Whoever changed the pose, the offset or the shape: the volume is dirty, the universe told.
  void Changed();

  friend class CUniverse;
};

class CGeomSphere final : public CGeom {
 public:
  CGeomSphere(IEntity* owner, float radius, const TPose& pose, const TPose& offset, u32 flags);
  TShapeSphere mSphere;
};

class CGeomCapsule final : public CGeom {
 public:
  CGeomCapsule(IEntity* owner, float radius, float height, const TPose& pose, const TPose& offset, u32 flags);
  TShapeCapsule mCapsule;
};

class CGeomBox final : public CGeom {
 public:
  CGeomBox(IEntity* owner, const GVec3<float>& halfSizes, const TPose& pose, const TPose& offset, u32 flags);
  TShapeBox mBox;
};

class CGeomPlane final : public CGeom {
 public:
  // Check the normal with PlaneOrientation first: a zero one makes no plane.
  CGeomPlane(IEntity* owner, const GVec3<float>& point, const GVec3<float>& normal, u8 halfSpace);
  TShapePlane mPlane;
};

// The mesh geometries. Whoever makes one gives it a reference on its shape record (the universe's
// Create*Mesh take it); the geometry releases it when it goes, unless the module that made the
// record has shut down since (its shape manager took every record with it). The geometry also
// holds the record's mesh descriptor itself, so its shape stays whole past that shutdown.
class CGeomTriMesh : public CGeom {
 public:
  ~CGeomTriMesh() override;
  const CTriMesh_Descriptor* GetMesh() const { return static_cast<const TShapeTriMesh*>(mShape)->mMesh; }

  TShape_Descriptor* mShapeDescriptor;

 protected:
  CGeomTriMesh(IShape* shape, TShape_Descriptor* descriptor);

 private:
  const CTriMesh_Descriptor* mHeldMesh;
  unsigned mGeneration;
};

class CGeomConvexTriMesh final : public CGeomTriMesh {
 public:
  CGeomConvexTriMesh(IEntity* owner, TShape_Descriptor* descriptor, const TPose& pose, u32 flags);
  TShapeConvexTriMesh mMeshShape;
};

class CGeomFullTriMesh final : public CGeomTriMesh {
 public:
  CGeomFullTriMesh(IEntity* owner, TShape_Descriptor* descriptor, const TPose& pose, u32 flags);
  TShapeFullTriMesh mMeshShape;
};

// The ground: its triangles are stored in world space, so its pose is the identity and it is
// static and a boundary.
class CGeomGroundTriMesh final : public CGeomTriMesh {
 public:
  CGeomGroundTriMesh(IEntity* owner, TShape_Descriptor* descriptor);
  TShapeGroundTriMesh mMeshShape;
};

// The rotation taking +z to the normal, and the plane constant; false for a normal of zero (or
// non-finite) length. A normal at or near -z gets the half turn about x.
bool PlaneOrientation(const GVec3<float>& point, const GVec3<float>& normal, numeric::TQuaternion<float>& orientation,
                      float& offset);

// The geometry behind an entity, null when the entity is none or not a geometry.
CGeom* AsGeom(IEntity* entity);

}  // namespace qoz::phy
