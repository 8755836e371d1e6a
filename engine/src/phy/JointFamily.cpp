// The joint factory.
#include "phy/JointFamily.h"

#include "qot/mem/CreateObjects.h"

namespace qoz::phy {
namespace {

template <class TPos, class TRot>
CJoint* Make() {
  return cfg::CreateObject<TJoint<TPos, TRot>>(0, cfg::TMemoryMonitorInfo());
}

template <class TRot>
CJoint* MakeWithPosition(s32 positionType) {
  switch (positionType) {
    case PosFree:
      return Make<TPosFree, TRot>();
    case PosLocked:
      return Make<TPosLocked, TRot>();
    default:
      return Make<TPosLimited, TRot>();
  }
}

CJoint* MakeWithRotation(s32 positionType, s32 rotationType) {
  switch (rotationType) {
    case RotFree:
      return MakeWithPosition<TRotFree>(positionType);
    case RotLocked:
      return MakeWithPosition<TRotLocked>(positionType);
    case RotLimited:
      return MakeWithPosition<TRotLimited>(positionType);
    case SwingFree_TwistFree:
      return MakeWithPosition<TSwingTwist<TSwingFree, TTwistFree>>(positionType);
    case SwingFree_TwistLocked:
      return MakeWithPosition<TSwingTwist<TSwingFree, TTwistLocked>>(positionType);
    case SwingFree_TwistLimited:
      return MakeWithPosition<TSwingTwist<TSwingFree, TTwistLimited>>(positionType);
    case SwingLocked_TwistFree:
      return MakeWithPosition<TSwingTwist<TSwingLocked, TTwistFree>>(positionType);
    case SwingLocked_TwistLocked:
      return MakeWithPosition<TSwingTwist<TSwingLocked, TTwistLocked>>(positionType);
    case SwingLocked_TwistLimited:
      return MakeWithPosition<TSwingTwist<TSwingLocked, TTwistLimited>>(positionType);
    case SwingCone_TwistFree:
      return MakeWithPosition<TSwingTwist<TSwingCone, TTwistFree>>(positionType);
    case SwingCone_TwistLocked:
      return MakeWithPosition<TSwingTwist<TSwingCone, TTwistLocked>>(positionType);
    default:
      return MakeWithPosition<TSwingTwist<TSwingCone, TTwistLimited>>(positionType);
  }
}

}  // namespace

CJoint* CreateJoint(s32 positionType, s32 rotationType) {
  if (positionType < 0 || positionType >= kPosJointTypeCount || rotationType < 0 || rotationType >= kRotJointTypeCount)
    return nullptr;
  return MakeWithRotation(positionType, rotationType);
}

void DestroyJoint(CJoint* joint) { cfg::DestroyObject(0, joint); }

}  // namespace qoz::phy
