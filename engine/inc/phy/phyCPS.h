#pragma once
// qoz::phyCPS: the public handle of a constrained particle system.
#include "numeric/GMat.h"
#include "numeric/GPosQuat.h"
#include "numeric/GVec.h"
#include "phy/GProxyHandle.h"
#include "phy/phyCollisionInfo.h"
#include "qot/strings/HashString.h"

namespace qoz {
namespace phy {
class IEntity;
class CConstrainedParticleSystem;
}  // namespace phy

class phyCPS : public phy::GProxyHandle<phy::IEntity> {
 public:
  using GProxyHandle::GProxyHandle;

  // The system, or null for an empty or dead handle.
  phy::CConstrainedParticleSystem* GetSystem() const;
  // The universe lets the system go and it is destroyed; true when no other handle remained.
  bool Destroy();
  void* GetUserData() const;
  qot::HashStringNS GetName() const;
  void SetName(const qot::HashStringNS& name);
  void SetEnabled(bool enabled);
  phyCollisionInfo GetCollisionInfo() const;
  // Whole fixed steps of 1/32 s; answers the time they cover.
  float Update(float dt);
  // Every particle at its rest place under the pose, at rest.
  void ResetPose(const GPosQuat<float>& pose);
  // Moves the pivot and the key particles with it.
  void SetPivot(const GPosQuat<float>& pose);
  // count must be GetNumKeyParticles(); false otherwise.
  bool SetKeyParticles(const GVec3<float>* positions, u32 count);
  // False for an index outside the particles.
  bool SetParticlePosition(s32 index, const GVec3<float>& position);
  // The particles indices[i] to positions[i] in one move (the world is told once, not per
  // particle); false, with nothing moved, when an index is outside the particles.
  bool SetParticlePositions(const s32* indices, const GVec3<float>* positions, u32 count);
  s32 GetNumParticles() const;
  s32 GetNumKeyParticles() const;
  void GetBounds(GVec3<float>& min, GVec3<float>& max) const;
  // Topology 1 (a bone chain) and 2 (mesh vertices).
  bool IsCurve() const;
  bool IsSurface() const;
  // A copy of this handle when the system has that topology; an empty handle otherwise.
  phyCPS AsCurve() const;
  phyCPS AsSurface() const;
  s32 GetNumBones() const;
  // An empty id for an index outside the bones.
  qot::HashStringNS GetBoneId(s32 index) const;
  // One frame per bone (count at least GetNumBones()); the first frame's orientation seeds the
  // chain. False when the array is too short or the handle is empty.
  bool GetBoneFrames(GPosQuat<float>* frames, u32 count) const;
  s32 GetNumVertices() const;
  const s16* GetVertexMap() const;
  // The first GetNumVertices() display positions under the transform, with normals when asked
  // (count at least GetNumVertices()).
  bool GetVertices(const GMat3x4<float>& transform, GVec3<float>* positions, GVec3<float>* normals, u32 count) const;
};

}  // namespace qoz
