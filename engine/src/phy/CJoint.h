#pragma once
// qoz::phy::CJoint: the base of every joint of a constrained rigid system. It ties body 2 to an
// object 1 (another body of the system, a universe geometry, or the world) through two frames, and
// carries what every joint class shares: feature flags, impulse limits, elastic and damping gains,
// motor targets, breaking thresholds and the collision policy between its two objects. The joint
// classes (JointFamily.h) add a position part and a rotation part that build and solve the rows.
#include "numeric/GMat.h"
#include "numeric/GPosQuat.h"
#include "phy/IConstraint.h"
#include "phy/IEntity.h"
#include "phy/TJointSettings.h"

namespace qoz {
class CPropTable;
}

namespace qoz::phy {

class CConstrainedRigidSystem;
class CGeom;
class CRigid;

enum EJointAttachment : s32 {
  kJointTwoBodies = 1,
  kJointGeomBody = 2,
  kJointWorldBody = 3,
};

enum EJointCollisionMode : s32 {
  kJointCollisionEnabled = 0,
  kJointCollisionDisabled = 1,
  kJointCollisionEnableOnBreak = 2,
  kJointCollisionDisableOnBreak = 3,
};

// Feature flag groups; bit a of a group is axis a (X, Y, Z).
enum EJointFeatures : u32 {
  kJointPosLimit = 0x7u,
  kJointRotLimit = 0x7u << 3,
  kJointPosElasticity = 0x7u << 6,
  kJointRotElasticity = 0x7u << 9,
  kJointPosDamping = 0x7u << 12,
  kJointRotDamping = 0x7u << 15,
  kJointPosMotor = 0x7u << 18,
  kJointRotMotor = 0x7u << 21,
  kJointPosBreaking = 0x7u << 24,
  kJointRotBreaking = 0x7u << 27,
  kJointAllBreaking = kJointPosBreaking | kJointRotBreaking,
  kJointDefaultFeatures = kJointPosLimit | kJointRotLimit,
};

// Broken flags: the position part (bits 0-2), the rotation part (bits 16-18).
enum EJointBroken : u32 {
  kJointPosBroken = 0x7u,
  kJointRotBroken = 0x70000u,
  kJointFullyBroken = kJointPosBroken | kJointRotBroken,
};

class CJoint : public IConstraint, public IEntity {
 public:
  using V3 = GVec3<float>;
  using TPose = GPosQuat<float>;
  using TQuat = numeric::TQuaternion<float>;

  CJoint();
  ~CJoint() override;
  CJoint(const CJoint&) = delete;
  CJoint& operator=(const CJoint&) = delete;

  // IEntity
  EEntityKind GetType() const override { return EEntityKind_Joint; }
  void GetEntity(phyEntity& out) override;
  std::uintptr_t GetProxy() const override { return reinterpret_cast<std::uintptr_t>(this); }
  qot::HashStringNS GetName() override;
  void* GetUserData() const override { return mUserData; }
  bool IsEnabled() const override { return true; }
  void SetGroup(CGroup* group) override { mGroup = group; }
  CGroup* GetGroup() const override { return mGroup; }

  // IConstraint: the parts the base answers for every class.
  void SolveShock() override {}
  void BeginPositionPass() override {}
  void UpdateGraphLayer() override;
  void Detach(u32 resetLayer) override { DetachFrom(resetLayer, false); }
  u32 GetIterationCount() const override { return GetRowCount(); }
  bool IsActive() const override;

  // The joint's own operations.
  virtual void SetFeatureFlags(u32 flags);
  virtual u32 GetDOFMask() const = 0;
  virtual u32 GetRowCount() const = 0;
  // Axis mask bits 0-2 (X, Y, Z) for positions, 16-18 for rotations.
  virtual void SetPosLimits(u32 mask, float minimum, float maximum) = 0;
  virtual void SetRotLimits(u32 mask, float minimum, float maximum) = 0;
  virtual void GetPosLimits(u32& mask, V3& minimum, V3& maximum) const = 0;
  virtual void GetRotLimits(u32& mask, V3& minimum, V3& maximum) const = 0;
  virtual void PublishProperties(CPropTable& table);
  virtual void ApplyProperties(CPropTable& table);

  // Detach with the knowledge that object 1 is on its way out: no exclusion may name it afterwards.
  void DetachFrom(u32 resetLayer, bool object1Going);

  // Frames. SetFrame takes a world frame at the objects' current poses; GetFrame answers the world
  // frame as object 1 carries it.
  void SetFrame(const TPose& world);
  TPose GetFrame() const;
  void UpdateWorldFrames();

  // The collision policy between object 1 and body 2. False (nothing changed, reported) for a mode
  // outside 0-3, or when body 2's exclusion list has no room left for the one the mode needs.
  bool SetCollisionMode(s32 mode);
  void SetForceLimits(const V3& maxForce, const V3& maxTorque);
  void SetBreakLimits(float breakForce, float breakTorque);

  // The operations the joint classes solve their rows with.
  void ApplyLinearElasticDamping();
  void ApplyAngularElasticDamping();
  void GetRelativeVelocity(V3& out) const;
  void GetRelativeAngularVelocity(V3& out) const;
  // -P on body 2 at anchor 2, +P on body 1 at anchor 1; tests the break force.
  void ApplyLinearImpulse(const V3& impulse);
  // -L on body 2, +L on body 1; tests the break torque.
  void ApplyAngularImpulse(const V3& impulse);
  void CorrectPosition(const V3& error);
  void CorrectRotation(const V3& error);

  // Object 1 as what it is; null for the other attachments.
  CRigid* GetBody1() const;
  CGeom* GetGeom1() const;
  CRigid* GetBody2() const { return mBody2; }
  // Local components of a world vector.
  V3 ToAxes(const V3& world) const {
    return V3(Dot(world, mAxes[0]), Dot(world, mAxes[1]), Dot(world, mAxes[2]));
  }
  V3 FromAxes(const V3& local) const { return mAxes[0] * local.x + mAxes[1] * local.y + mAxes[2] * local.z; }
  float GetStep() const;
  bool IsFullyBroken() const { return (mBroken & kJointFullyBroken) == kJointFullyBroken; }

  // The system's intrusive list.
  CJoint* mNext = nullptr;
  CJoint* mPrev = nullptr;
  void* mUserData = nullptr;
  u16 mPosType = 0;
  u16 mRotType = 0;
  CConstrainedRigidSystem* mSystem = nullptr;
  CGroup* mGroup = nullptr;
  const TJointSettings* mCorrection = nullptr;
  s32 mAttachment = kJointWorldBody;
  // A CRigid (attachment 1), a CGeom (attachment 2), null (attachment 3).
  IMemberEntity* mObject1 = nullptr;
  CRigid* mBody2 = nullptr;
  TPose mLocal1;
  TPose mLocal2;
  TPose mWorld1;
  TPose mWorld2;
  // The columns of world frame 1's rotation: every per-axis quantity is measured along them.
  V3 mAxes[3] = {V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1)};
  u32 mFeatureFlags = kJointDefaultFeatures;
  s32 mCollisionMode = kJointCollisionEnabled;
  V3 mMaxLinearImpulse{1000.0f, 1000.0f, 1000.0f};
  V3 mMaxAngularImpulse{1000.0f, 1000.0f, 1000.0f};
  V3 mLinearKd;
  V3 mAngularKd;
  V3 mLinearKs;
  V3 mAngularKs;
  TPose mTargetPQ;
  V3 mTargetVel;
  V3 mTargetVelRot;
  u32 mBroken = 0;
  // (BreakForce x step)^2 and (BreakTorque x step)^2; -1 for none.
  float mBreakForceSq = -1.0f;
  float mBreakTorqueSq = -1.0f;
  qot::HashStringNS mName;
  // Given by the system at creation and never reused by it: a handle made for an earlier joint at
  // the same address does not take this one for it.
  u32 mSerial = 0;
  // Whether the joint counts on body 2's exclusion of object 1: one entry serves every joint of
  // the pair, and it goes when the last joint holding it lets go.
  bool mHoldsExclusion = false;

 private:
  void ApplyBreakPolicy();
  // Whether the mode keeps object 1 and body 2 apart in the joint's present state.
  bool WantsExclusion(s32 mode) const;
  bool AddExclusion();
  void RemoveExclusion();
};

// The rotation angle (in [0, pi]) and unit axis of a unit quaternion, angle x axis being its
// rotation vector. The identity, with either sign of w, answers angle 0 about z.
void GetRotationAngleAxis(const numeric::TQuaternion<float>& q, float& angle, GVec3<float>& axis);

// The joint class of the pair of types; null for a pair outside 0-2 x 0-11 and when memory runs
// out.
CJoint* CreateJoint(s32 positionType, s32 rotationType);
void DestroyJoint(CJoint* joint);

}  // namespace qoz::phy
