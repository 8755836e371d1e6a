// The public handle of constrained particle systems.
#include "phy/phyCPS.h"

#include "phy/CConstrainedParticleSystem.h"
#include "phy/CUniverse.h"

namespace qoz {

phy::CConstrainedParticleSystem* phyCPS::GetSystem() const { return phy::AsCPS(GetTarget()); }

bool phyCPS::Destroy() {
  return DestroyTarget([this](phy::IEntity*) {
    phy::CConstrainedParticleSystem* s = GetSystem();
    if (!s) return;
    if (s->GetUniverse()) s->GetUniverse()->RemoveEntity(s);
    s->Destroy();
  });
}

void* phyCPS::GetUserData() const {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s ? s->GetUserData() : nullptr;
}
qot::HashStringNS phyCPS::GetName() const {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s ? s->GetName() : qot::HashStringNS();
}
void phyCPS::SetName(const qot::HashStringNS& name) {
  if (phy::CConstrainedParticleSystem* s = GetSystem()) s->SetName(name);
}
void phyCPS::SetEnabled(bool enabled) {
  if (phy::CConstrainedParticleSystem* s = GetSystem()) s->SetEnabled(enabled);
}
phyCollisionInfo phyCPS::GetCollisionInfo() const {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s ? phyCollisionInfo(&s->GetCollisionInfo()) : phyCollisionInfo();
}
float phyCPS::Update(float dt) {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s ? s->Update(dt) : 0.0f;
}
void phyCPS::ResetPose(const GPosQuat<float>& pose) {
  if (phy::CConstrainedParticleSystem* s = GetSystem()) s->ResetPose(pose);
}
void phyCPS::SetPivot(const GPosQuat<float>& pose) {
  if (phy::CConstrainedParticleSystem* s = GetSystem()) s->MovePivot(pose);
}
bool phyCPS::SetKeyParticles(const GVec3<float>* positions, u32 count) {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s && s->SetKeyParticles(positions, count);
}
bool phyCPS::SetParticlePosition(s32 index, const GVec3<float>& position) {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s && s->SetParticlePosition(index, position);
}
bool phyCPS::SetParticlePositions(const s32* indices, const GVec3<float>* positions, u32 count) {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s && s->SetParticlePositions(indices, positions, count);
}
s32 phyCPS::GetNumParticles() const {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s ? s->GetNumParticles() : 0;
}
s32 phyCPS::GetNumKeyParticles() const {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s ? s->GetNumKeyParticles() : 0;
}
void phyCPS::GetBounds(GVec3<float>& min, GVec3<float>& max) const {
  if (phy::CConstrainedParticleSystem* s = GetSystem()) s->GetBounds(min, max);
  else min = max = GVec3<float>();
}
bool phyCPS::IsCurve() const {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s && s->GetTopologyType() == 1;
}
bool phyCPS::IsSurface() const {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s && s->GetTopologyType() == 2;
}
phyCPS phyCPS::AsCurve() const { return IsCurve() ? *this : phyCPS(); }
phyCPS phyCPS::AsSurface() const { return IsSurface() ? *this : phyCPS(); }
s32 phyCPS::GetNumBones() const {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s ? s->GetDescriptor().mNumBones : 0;
}
qot::HashStringNS phyCPS::GetBoneId(s32 index) const {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s ? s->GetDescriptor().GetBoneId(index) : qot::HashStringNS();
}
bool phyCPS::GetBoneFrames(GPosQuat<float>* frames, u32 count) const {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s && s->GetBoneFrames(frames, count);
}
s32 phyCPS::GetNumVertices() const {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s ? s->GetDescriptor().mNumVertices : 0;
}
const s16* phyCPS::GetVertexMap() const {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s ? s->GetDescriptor().mVertexMap : nullptr;
}
bool phyCPS::GetVertices(const GMat3x4<float>& transform, GVec3<float>* positions, GVec3<float>* normals,
                         u32 count) const {
  phy::CConstrainedParticleSystem* s = GetSystem();
  return s && s->GetVertices(transform, positions, normals, count);
}

}  // namespace qoz
