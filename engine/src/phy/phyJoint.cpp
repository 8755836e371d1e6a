// The public handle of joints.
#include "phy/phyJoint.h"

#include "phy/CConstrainedRigidSystem.h"
#include "phy/CJoint.h"

namespace qoz {
namespace {

phy::CConstrainedRigidSystem* SystemOf(const phy::CEntityProxy<phy::IEntity>* proxy) {
  phy::IEntity* e = proxy ? proxy->GetTarget() : nullptr;
  if (!e || e->GetType() != phy::EEntityKind_CRS) return nullptr;
  return static_cast<phy::CConstrainedRigidSystem*>(
      static_cast<phy::ISystemEntity*>(static_cast<phy::IMemberEntity*>(e)));
}

}  // namespace

phyJoint::phyJoint(TProxy* system, phy::CJoint* joint)
    : GMemberHandle(system, joint), mSerial(joint ? joint->mSerial : 0u) {}

bool phyJoint::IsValid() const { return GetJoint() != nullptr; }

phy::CJoint* phyJoint::GetJoint() const {
  if (!mSystem || !mMember) return nullptr;
  phy::CConstrainedRigidSystem* system = SystemOf(mSystem);
  // The list walk first: only a listed joint may be read.
  if (!system || !system->HoldsJoint(mMember)) return nullptr;
  return mMember->mSerial == mSerial ? mMember : nullptr;
}

void* phyJoint::GetUserData() const {
  phy::CJoint* j = GetJoint();
  return j ? j->mUserData : nullptr;
}
qot::HashStringNS phyJoint::GetName() const {
  phy::CJoint* j = GetJoint();
  return j ? j->GetName() : qot::HashStringNS();
}
void phyJoint::SetName(const qot::HashStringNS& name) {
  if (phy::CJoint* j = GetJoint()) j->mName = name;
}
GPosQuat<float> phyJoint::GetFrame() const {
  phy::CJoint* j = GetJoint();
  return j ? j->GetFrame() : GPosQuat<float>(GVec3<float>(), numeric::TQuaternion<float>::Identity());
}
phyEntity phyJoint::ToEntity() const {
  phyEntity out;
  if (phy::CJoint* j = GetJoint()) j->GetEntity(out);
  return out;
}
void phyJoint::SetFeatureFlags(u32 flags) {
  if (phy::CJoint* j = GetJoint()) j->SetFeatureFlags(flags);
}
bool phyJoint::SetCollisionMode(s32 mode) {
  phy::CJoint* j = GetJoint();
  return j && j->SetCollisionMode(mode);
}
void phyJoint::SetRotLimits(u32 axisMask, float minimum, float maximum) {
  if (phy::CJoint* j = GetJoint()) j->SetRotLimits(axisMask, minimum, maximum);
}
void phyJoint::SetForceLimits(const GVec3<float>& maxForce, const GVec3<float>& maxTorque) {
  if (phy::CJoint* j = GetJoint()) j->SetForceLimits(maxForce, maxTorque);
}
void phyJoint::SetDamping(const GVec3<float>& linearKd, const GVec3<float>& angularKd) {
  if (phy::CJoint* j = GetJoint()) {
    j->mLinearKd = linearKd;
    j->mAngularKd = angularKd;
  }
}
void phyJoint::SetElasticity(const GVec3<float>& linearKs, const GVec3<float>& angularKs) {
  if (phy::CJoint* j = GetJoint()) {
    j->mLinearKs = linearKs;
    j->mAngularKs = angularKs;
  }
}
void phyJoint::SetBreakLimits(float breakForce, float breakTorque) {
  if (phy::CJoint* j = GetJoint()) j->SetBreakLimits(breakForce, breakTorque);
}
phyJoint phyJoint::GetNext() const {
  phy::CJoint* j = GetJoint();
  return j && j->mNext ? phyJoint(mSystem, j->mNext) : phyJoint();
}

}  // namespace qoz
