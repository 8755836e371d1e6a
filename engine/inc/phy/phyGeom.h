#pragma once
// qoz::phyGeom: the public handle of a geometry.
#include "numeric/GPosQuat.h"
#include "phy/GProxyHandle.h"
#include "phy/phyCollisionInfo.h"
#include "qot/strings/HashString.h"

namespace qoz {
namespace phy {
class IEntity;
class CGeom;
}  // namespace phy

class phyGeom : public phy::GProxyHandle<phy::IEntity> {
 public:
  using GProxyHandle::GProxyHandle;

  // A universe's geometry only: removed and destroyed; true when no other handle remained. A
  // body's geometry is left alone (false).
  bool Destroy();
  void* GetUserData() const;
  void SetUserData(void* data);
  qot::HashStringNS GetName() const;
  void SetName(const qot::HashStringNS& name);
  u32 GetFlags() const;
  // A changed value takes the geometry out of its universe and back in.
  void SetFlags(u32 flags);
  void SetEnabled(bool enabled);
  // An index outside the material table keeps material 0.
  void SetMaterial(s32 material);
  phyCollisionInfo GetExtension() const;
  GPosQuat<float> GetPose() const;
  void SetPose(const GPosQuat<float>& pose);
  // Planes only; false for a zero normal.
  bool SetPlane(const GVec3<float>& point, const GVec3<float>& normal);
  void MoveTo(const GPosQuat<float>& target, float duration);
  void GetBounds(GVec3<float>& min, GVec3<float>& max) const;
  float GetRadius() const;
  void SetRadius(float radius);
  float GetHeight() const;
  void SetHeight(float height);
  GVec3<float> GetHalfSizes() const;
  void SetHalfSizes(const GVec3<float>& halfSizes);
  // A copy when the shape is of that kind, else an empty handle.
  phyGeom AsSphere() const;
  phyGeom AsCapsule() const;
  phyGeom AsBox() const;

  phy::CGeom* GetGeom() const;
};

}  // namespace qoz
