// A rigid system's joints: creation through the joint factory, the joint list, and destruction
// with the bodies and geometries they are tied to.
#include <cmath>

#include "phy/CConstrainedRigidSystem.h"
#include "phy/CGeom.h"
#include "phy/CJoint.h"

namespace qoz::phy {
namespace {

bool Finite(const GPosQuat<float>& p) {
  const float v[7] = {p.mPosition.x,    p.mPosition.y,    p.mPosition.z,   p.mOrientation.x,
                      p.mOrientation.y, p.mOrientation.z, p.mOrientation.w};
  for (float x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

CJoint* CConstrainedRigidSystem::CreateJoint(s32 positionType, s32 rotationType, const TPose& frame, s32 attachment,
                                             IMemberEntity* object1, CRigid* body2) {
  if (!body2 || !HoldsBody(body2)) return nullptr;
  if (attachment == kJointTwoBodies) {
    CRigid* body1 = AsRigid(object1);
    if (!body1 || body1 == body2 || !HoldsBody(body1)) return nullptr;
  } else if (attachment == kJointGeomBody) {
    const CGeom* geom = AsGeom(object1);
    // Only the universe's own geometries: their destruction takes the joint along.
    if (!geom || geom->GetUniverse() != mUniverse) return nullptr;
  } else if (attachment == kJointWorldBody) {
    object1 = nullptr;
  } else {
    return nullptr;
  }
  // The frame becomes the joint's axes: it must be a turn.
  if (!Finite(frame)) return nullptr;
  TPose unit = frame;
  if (!(numeric::Normalize(unit.mOrientation) > 0.0f) || !Finite(unit)) return nullptr;

  CJoint* joint = phy::CreateJoint(positionType, rotationType);
  if (!joint) return nullptr;
  joint->mSystem = this;
  joint->mCorrection = &mJointSettings;
  joint->mPosType = u16(positionType);
  joint->mRotType = u16(rotationType);
  joint->mSerial = ++mJointSerial;
  joint->mPrev = mLastJoint;
  joint->mNext = nullptr;
  if (mLastJoint) mLastJoint->mNext = joint;
  else mFirstJoint = joint;
  mLastJoint = joint;
  ++mJointCount;
  mGraphDirty = true;
  joint->mAttachment = attachment;
  joint->mObject1 = object1;
  joint->mBody2 = body2;
  joint->SetFrame(unit);
  joint->UpdateGraphLayer();
  return joint;
}

bool CConstrainedRigidSystem::HoldsJoint(const CJoint* joint) const {
  if (!joint) return false;
  for (const CJoint* j = mFirstJoint; j; j = j->mNext)
    if (j == joint) return true;
  return false;
}

void CConstrainedRigidSystem::DestroyJoint(CJoint* joint, bool object1Going) {
  if (joint->mPrev) joint->mPrev->mNext = joint->mNext;
  else mFirstJoint = joint->mNext;
  if (joint->mNext) joint->mNext->mPrev = joint->mPrev;
  else mLastJoint = joint->mPrev;
  joint->mNext = joint->mPrev = nullptr;
  joint->DetachFrom(mLayerCount ? mLayerCount - 1 : 0, object1Going);
  phy::DestroyJoint(joint);
  --mJointCount;
  mGraphDirty = true;
  ++mRemovedSinceBuild;
}

void CConstrainedRigidSystem::DestroyJointsOf(const IEntity* object) {
  if (!object) return;
  for (CJoint* j = mFirstJoint; j;) {
    CJoint* next = j->mNext;
    const bool first = j->mObject1 && static_cast<const IEntity*>(j->mObject1) == object;
    if (first || static_cast<const IEntity*>(j->mBody2) == object) DestroyJoint(j, first);
    j = next;
  }
}

void CConstrainedRigidSystem::DestroyGeomJoints() {
  for (CJoint* j = mFirstJoint; j;) {
    CJoint* next = j->mNext;
    if (j->mAttachment == kJointGeomBody) DestroyJoint(j, true);
    j = next;
  }
}

void CConstrainedRigidSystem::ClearJoints() {
  while (mFirstJoint) DestroyJoint(mFirstJoint, false);
}

}  // namespace qoz::phy
