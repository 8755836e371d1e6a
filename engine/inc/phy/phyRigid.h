#pragma once
// qoz::phyRigid: the public handle of a rigid body: its system's proxy and the body. Every
// operation on a handle that is not valid does nothing and answers a neutral value.
#include "numeric/GMat.h"
#include "numeric/GPosQuat.h"
#include "phy/GProxyHandle.h"
#include "phy/phyCollisionInfo.h"
#include "phy/phyGeom.h"
#include "qot/strings/HashString.h"

namespace qoz {
namespace phy {
class CRigid;
}

class phyRigid : public phy::GMemberHandle<phy::CRigid> {
 public:
  using GMemberHandle::GMemberHandle;
  // The proxy from the body's system (empty for a body without one).
  explicit phyRigid(phy::CRigid* body);

  // The proxy and the body are set, the system is alive and still holds the body, and the body's
  // pool slot was not given back since the handle was made (a reused slot is another body).
  bool IsValid() const;
  // The body's identity word; 0 when not valid.
  std::uintptr_t GetId() const;
  // The system destroys the body and the handle is cleared: true; false (nothing done) when not
  // valid or when the system cannot.
  bool Destroy();

  void* GetUserData() const;
  void SetUserData(void* data);
  qot::HashStringNS GetName() const;
  void SetName(const qot::HashStringNS& name);
  u32 GetFlags() const;
  // Bit 0 clear wakes a frozen body at once; bit 1 set asks the geometry for continuous collision.
  void SetFlags(u32 flags);
  // A mass of 0 or below is refused (false), the previous one kept.
  bool SetMass(float mass, bool computeInertia);
  // 0 when not valid.
  float GetMass() const;
  // Mass = density x the shape's volume; false without a geometry or for a shape without volume.
  bool SetDensity(float density, bool computeInertia);
  void SetLocalInertia(const GMat3x3<float>& inertia);
  // Teleports the body so that its geometry stands at the pose; velocities stay.
  void SetTransform(const GPosQuat<float>& pose);
  // A kinematic body moves there over the time (plus, without replace, what is left of the move
  // under way); a dynamic one is teleported.
  void MoveTo(const GPosQuat<float>& pose, float time, bool replace);
  GPosQuat<float> GetTransform() const;
  GPosQuat<float> GetShapePose() const;
  void SetGeomOffset(const GVec3<float>& offset);
  phyGeom GetGeom() const;
  phyCollisionInfo GetCollisionInfo() const;
  void SetMaterial(s32 material);

  // The body when the handle is valid, else null.
  phy::CRigid* GetBody() const;

 private:
  u32 mGeneration = 0;
};

}  // namespace qoz
