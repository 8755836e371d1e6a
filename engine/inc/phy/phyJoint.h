#pragma once
// qoz::phyJoint: the public handle of a joint: its system's proxy, the joint, and the serial the
// system gave the joint. Valid while the system lives and its joint list still holds that joint;
// every operation on a handle that is not valid does nothing and answers a neutral value.
#include "numeric/GPosQuat.h"
#include "numeric/GVec.h"
#include "phy/GProxyHandle.h"
#include "phy/phyEntity.h"
#include "qot/strings/HashString.h"

namespace qoz {
namespace phy {
class CJoint;
}

class phyJoint : public phy::GMemberHandle<phy::CJoint> {
 public:
  phyJoint() = default;
  phyJoint(TProxy* system, phy::CJoint* joint);

  bool IsValid() const;
  // The joint when the handle is valid, else null.
  phy::CJoint* GetJoint() const;
  void* GetUserData() const;
  qot::HashStringNS GetName() const;
  void SetName(const qot::HashStringNS& name);
  // The world frame of the joint as object 1 carries it; the identity pose when not valid.
  GPosQuat<float> GetFrame() const;
  // Where the joint sits in the world (its frame's position); the origin when not valid.
  GVec3<float> GetPosition() const { return GetFrame().mPosition; }
  // The joint as a physics entity of kind joint; no entity when not valid.
  phyEntity ToEntity() const;
  void SetFeatureFlags(u32 flags);
  // 0 "Enabled", 1 "Disabled", 2 "EnableOnBreak", 3 "DisableOnBreak". False (the mode unchanged)
  // when not valid, for another value, or when the exclusion the mode needs finds body 2's list
  // of excluded partners full.
  bool SetCollisionMode(s32 mode);
  void SetRotLimits(u32 axisMask, float minimum, float maximum);
  // Per axis; the impulse caps become the values times the system's step length.
  void SetForceLimits(const GVec3<float>& maxForce, const GVec3<float>& maxTorque);
  void SetDamping(const GVec3<float>& linearKd, const GVec3<float>& angularKd);
  void SetElasticity(const GVec3<float>& linearKs, const GVec3<float>& angularKs);
  // 0 never breaks; the sign does not matter.
  void SetBreakLimits(float breakForce, float breakTorque);
  // The next joint of the same system; empty after the last.
  phyJoint GetNext() const;

 private:
  u32 mSerial = 0;
};

}  // namespace qoz
