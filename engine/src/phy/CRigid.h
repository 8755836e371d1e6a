#pragma once
// qoz::phy::CRigid: one rigid body of a constrained rigid system: mass and inertia, pose,
// velocities, force and impulse accumulators, and exactly one geometry that gives it a shape, a
// material and a place in collision detection. Its system allocates, steps and destroys it; the
// per-body steps are here, the order the system calls them in is the system's.
#include "numeric/GMat.h"
#include "numeric/GPosQuat.h"
#include "phy/CEntityProxy.h"
#include "phy/IEntity.h"

namespace qoz::phy {

class CGeom;
class CRigid;

// The system's freezing settings a body reads ("F_Threshold", "F_Delay", "F_Propagation").
struct TFreezeSettings {
  float mThreshold = 0.01f;
  float mDelay = 1.0f;
  float mPropagation = 0.9f;
};

// The heaviest body and the strongest gravity: their product, a body's weight, stays finite.
constexpr float kMaxMass = 1e18f;
constexpr float kMaxGravity = 1e18f;

// What a body needs of the system it lives in. A body made without one (the suites make bodies
// directly) reads the default settings and has nobody to tell that it moved.
class IRigidSystem {
 public:
  virtual ~IRigidSystem() = default;
  virtual const TFreezeSettings& GetFreezeSettings() const = 0;
  // The proxy the bodies' handles count on (the system's own).
  virtual CEntityProxy<IEntity>* GetHandleProxy() const = 0;
  // The body is one of the system's live pool items.
  virtual bool HoldsBody(const CRigid* body) const = 0;
  // Destroys the body; false when the system cannot.
  virtual bool DestroyBody(CRigid* body) = 0;
  // Frees every contact of the body and marks the constraint graph dirty.
  virtual void DropRigidContacts(CRigid* body) = 0;
  // A body moved: the system's volume is stale.
  virtual void MarkMoved() = 0;
};

enum ERigidFlags : u32 {
  kRigidCanFreeze = 1,
  kRigidRequiresCCD = 2,
  // A kinematic body moves by its velocities instead of toward its kinematic target.
  kRigidKinematicByVelocity = 4,
};

class CRigid final : public IMemberEntity {
 public:
  using TPose = GPosQuat<float>;
  using TQuat = numeric::TQuaternion<float>;
  using V3 = GVec3<float>;
  using M3 = GMat3x3<float>;

  CRigid();
  ~CRigid() override;
  CRigid(const CRigid&) = delete;
  CRigid& operator=(const CRigid&) = delete;

  // IEntity
  EEntityKind GetType() const override { return EEntityKind_Rigid; }
  void GetEntity(phyEntity& out) override;
  // A body has no proxy of its own: its address names it.
  std::uintptr_t GetProxy() const override { return reinterpret_cast<std::uintptr_t>(this); }
  qot::HashStringNS GetName() override;
  void* GetUserData() const override { return mUserData; }
  bool IsEnabled() const override { return true; }
  void SetGroup(CGroup* group) override { mGroup = group; }
  CGroup* GetGroup() const override { return mGroup; }
  // The geometry's; a body without one answers a shared neutral record.
  const TCollisionInfo& GetCollisionInfo() const override;
  TCollisionInfo& GetCollisionInfo() override;

  // Life, called by the system.
  void Reset();
  void ClearAccumulators();
  void AttachGeom(CGeom* geom);
  void Detach();
  void UpdateDerived();

  // Mass and inertia. A mass of 0 or below (or not finite) is refused, false, the previous mass
  // kept.
  bool SetMass(float mass, bool computeInertia);
  void SetLocalInertia(const M3& inertia);
  void UpdateWorldInertia();

  // Stepping.
  void IntegrateVelocity(float dt, float linearDrag, float angularDrag);
  void ClampVelocities(float maxLinearSq, float maxAngularSq);
  void PredictPose(float dt);
  void IntegratePosition(float dt);
  void IntegratePositionCCD();
  void SyncGeom();
  // projectedSq: the squared speed at which this sub-step's projection moved the body; a body
  // pushed out of an overlap by the projection alone is still moving.
  bool UpdateFreezing(float dt, float projectedSq = 0.0f);
  float GetPotentialEnergy() const { return mMass * 9.8f * mPosition.z; }

  // Contacts and joints.
  void AddImpulseAtPoint(const V3& impulse, const V3& point);
  void FlushImpulses();
  void GetVelocityAtPoint(V3& out, const V3& point) const;
  void ApplyPositionDelta(const V3& delta, const V3& rotation);
  void RotateAbout(const TQuat& rotation, const V3& pivot);
  void Wake();
  static void PropagateWake(const CRigid& moving, CRigid& frozen);
  void SetKinematic(bool kinematic);

  // Geometry poses.
  void GetGeomPose(TPose& out) const;
  void GetShapePose(TPose& out) const;
  void ReattachGeom(CGeom* geom, const TPose& pose);
  void SetVelocityToReach(const TPose& from, const TPose& to, float t);

  // What the handle's operations do (Algorithms of the handle).
  void SetTransform(const TPose& geomPose);
  void MoveTo(const TPose& geomPose, float time, bool replace);
  void SetGeomOffset(const V3& offset);
  void SetFlags(u32 flags);
  // Mass from density times the shape's volume; false (nothing changed) without a geometry or
  // for a shape without volume.
  bool SetDensity(float density, bool computeInertia);

  const TFreezeSettings& GetFreezeSettings() const;

  void* mUserData = nullptr;
  IRigidSystem* mSystem = nullptr;
  CGroup* mGroup = nullptr;
  u32 mFlags = kRigidCanFreeze;
  float mMass = 1.0f;
  float mInvMass = 1.0f;
  M3 mLocalInertia = M3::Identity();
  M3 mLocalInvInertia = M3::Identity();
  M3 mWorldInvInertia = M3::Identity();
  V3 mPosition;
  V3 mLinearVelocity;
  TQuat mOrientation = TQuat::Identity();
  V3 mAngularVelocity;
  float mMoveTime = 0.0f;
  V3 mPrevPosition;
  TQuat mPrevOrientation = TQuat::Identity();
  float mKinematicTimeLeft = 0.0f;
  V3 mKinematicTargetPosition;
  TQuat mKinematicTargetOrientation = TQuat::Identity();
  V3 mForce;
  V3 mTorque;
  V3 mLinearImpulse;
  V3 mAngularImpulse;
  V3 mPositionCorrection;
  TQuat mOrientationCorrection = TQuat::Identity();
  // Where the body stood when its system's projection began this sub-step.
  V3 mProjectionStart;
  CGeom* mGeom = nullptr;
  V3 mGeomOffset;
  u32 mGraphLayer = 0;
  u8 mFrozen = 0;
  float mFreezeTimer = 0.0f;
  float mFreezeAngularWeight = 1.0f;
  float mImpactTime = 1.0f;
  float mFallbackImpactTime = 1.0f;
  u8 mKinematic = 0;
  u32 mProxy = 0;
  qot::HashStringNS mName;
  // The body's proxy in its system's broad phase, and the generation of its pool slot (see
  // CConstrainedRigidSystem::GetGeneration).
  void* mBroadPhaseProxy = nullptr;
  u32 mGeneration = 0;

 private:
  TPose BodyPoseOfGeomPose(const TPose& geomPose) const;
  // The body's pose dt ahead as position integration would reach it; false when it would not move.
  bool PoseAfter(float dt, TPose& out) const;
  void Integrate(float dt);
};

// Inverts a body's inertia tensor: in single precision when |det| > 1e-6, else in double; an
// exactly singular (or non-finite) tensor gives the zero matrix: a body that cannot turn.
GMat3x3<float> InvertInertia(const GMat3x3<float>& inertia);

// The body behind an entity, null when it is none or not a body.
CRigid* AsRigid(IEntity* entity);

}  // namespace qoz::phy
