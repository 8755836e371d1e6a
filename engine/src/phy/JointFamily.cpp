// The joint factory.
#include "phy/JointFamily.h"

#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::phy {
namespace {

template <class TPos, class TRot>
CJoint* Make() {
  return cfg::CreateObject<TJoint<TPos, TRot>>(0, cfg::TMemoryMonitorInfo());
}

}  // namespace

CJoint* CreateJoint(s32 positionType, s32 rotationType) {
  if (positionType < 0 || positionType >= kPosJointTypeCount || rotationType < 0 ||
      rotationType >= kRotJointTypeCount)
    return nullptr;
  if (rotationType != RotFree) {
    QOZ_ASSERT_MSG(false, "CreateJoint: rotation joint type %d is not available yet", rotationType);
    return nullptr;
  }
  switch (positionType) {
    case PosFree:
      return Make<TPosFree, TRotFree>();
    case PosLocked:
      return Make<TPosLocked, TRotFree>();
    default:
      return Make<TPosLimited, TRotFree>();
  }
}

void DestroyJoint(CJoint* joint) { cfg::DestroyObject(0, joint); }

}  // namespace qoz::phy
