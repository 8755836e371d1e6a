#pragma once
// qoz::phyCRS: the public handle of a constrained rigid system.
#include "numeric/GPosQuat.h"
#include "numeric/GVec.h"
#include "phy/GProxyHandle.h"
#include "phy/phyCollisionInfo.h"
#include "phy/phyJoint.h"
#include "phy/phyRigid.h"
#include "qot/strings/HashString.h"

namespace qoz {
namespace phy {
class IEntity;
class CConstrainedRigidSystem;

// What a rigid system is made from (the universe's CreateCRS; the loader fills it from a
// descriptor).
struct TCRSSettings {
  // The body pool's capacity hint and the first layer count - 1.
  s32 mMaxBodies = 32;
  s32 mMaxConstraints = 64;
  s32 mPairCapacity = 64;
  // 0 brute force, 1 spatial hash, 2 sweep and prune, 3 volume tree.
  u32 mBroadPhaseType = 3;
  GVec3<float> mGridSize{256.0f, 256.0f, 48.0f};
  GVec3<float> mCellLength{15.0f, 15.0f, 48.0f};
  GVec3<float> mGridFactor{1.0f, 1.0f, 0.0f};
  // The sub-step length; 0 or below, or not finite, is refused.
  float mFixedDt = 1.0f / 60.0f;
  bool mRequiresCCD = false;
  s32 mVelIter = 10;
  s32 mVelSubIter = 3;
  s32 mPosIter = 1;
};
}  // namespace phy

class phyReportCollector;
class phyGeom;

class phyCRS : public phy::GProxyHandle<phy::IEntity> {
 public:
  using GProxyHandle::GProxyHandle;

  phy::CConstrainedRigidSystem* GetSystem() const;
  // The universe lets the system go and it is destroyed; true when no other handle remained.
  bool Destroy();
  void* GetUserData() const;
  qot::HashStringNS GetName() const;
  void SetName(const qot::HashStringNS& name);
  void SetEnabled(bool enabled);
  void SetActive(bool active);
  // Steps dt seconds in fixed sub-steps; answers the time simulated (0 when inactive or empty).
  float Update(float dt, const phyReportCollector& collector);
  void SetDrag(float linear, float angular);
  void SetDefaultMaterial(s32 material);
  void SetFreezing(float threshold, float delay);
  // Each stored as 0 when negative, at most 1.
  void SetJointCorrection(float jrp, float jrr, float jerp);
  void SetPriority(s32 priority);
  void SetInternalCollisions(bool on);
  void SetExternalCollisions(bool on);
  phyCollisionInfo GetCollisionInfo() const;

  // Empty handles when the body pool is full or no memory is left.
  phyRigid CreateSphereRigid(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& placement);
  phyRigid CreateCapsuleRigid(float radius, float height, const GPosQuat<float>& pose,
                              const GPosQuat<float>& placement);
  phyRigid CreateBoxRigid(const GVec3<float>& halfSizes, const GPosQuat<float>& pose,
                          const GPosQuat<float>& placement);
  // A joint between two bodies of the system, a universe geometry and a body, or the world and a
  // body, with its frame given in world space. Empty handles (nothing changed) for a pair of types
  // the factory does not make, handles that are not valid or not of this system and universe, the
  // same body twice, a frame that is not finite, or no memory.
  phyJoint CreateJoint(u32 positionType, u32 rotationType, const GPosQuat<float>& frame, const phyRigid& body1,
                       const phyRigid& body2);
  phyJoint CreateGeomJoint(u32 positionType, u32 rotationType, const GPosQuat<float>& frame, const phyGeom& geom,
                           const phyRigid& body);
  phyJoint CreateWorldJoint(u32 positionType, u32 rotationType, const GPosQuat<float>& frame, const phyRigid& body);
  phyJoint GetFirstJoint() const;
  // The universe's next enabled rigid system, or an empty handle.
  phyCRS GetNext() const;
};

}  // namespace qoz
