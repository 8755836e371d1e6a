// The public handle of rigid bodies.
#include "phy/phyRigid.h"

#include "phy/CGeom.h"
#include "phy/CRigid.h"

namespace qoz {
namespace {
const GPosQuat<float> kIdentityPose(GVec3<float>(), numeric::TQuaternion<float>::Identity());
}

phyRigid::phyRigid(phy::CRigid* body)
    : GMemberHandle(body && body->mSystem ? body->mSystem->GetHandleProxy() : nullptr, body),
      mGeneration(body ? body->mGeneration : 0u) {}

bool phyRigid::IsValid() const {
  // The system's liveness first: only then is the body's pool item there to read.
  if (!mSystem || !mMember || !mSystem->GetTarget()) return false;
  return mMember->mSystem && mMember->mSystem->HoldsBody(mMember) && mMember->mGeneration == mGeneration;
}

phy::CRigid* phyRigid::GetBody() const { return IsValid() ? mMember : nullptr; }

std::uintptr_t phyRigid::GetId() const {
  phy::CRigid* b = GetBody();
  return b ? b->GetProxy() : 0;
}

bool phyRigid::Destroy() {
  phy::CRigid* b = GetBody();
  if (!b || !b->mSystem->DestroyBody(b)) return false;
  Reset();
  return true;
}

void* phyRigid::GetUserData() const {
  phy::CRigid* b = GetBody();
  return b ? b->mUserData : nullptr;
}
void phyRigid::SetUserData(void* data) {
  if (phy::CRigid* b = GetBody()) b->mUserData = data;
}
qot::HashStringNS phyRigid::GetName() const {
  phy::CRigid* b = GetBody();
  return b ? b->GetName() : qot::HashStringNS();
}
void phyRigid::SetName(const qot::HashStringNS& name) {
  if (phy::CRigid* b = GetBody()) b->mName = name;
}
u32 phyRigid::GetFlags() const {
  phy::CRigid* b = GetBody();
  return b ? b->mFlags : 0u;
}
void phyRigid::SetFlags(u32 flags) {
  if (phy::CRigid* b = GetBody()) b->SetFlags(flags);
}
bool phyRigid::SetMass(float mass, bool computeInertia) {
  phy::CRigid* b = GetBody();
  return b && b->SetMass(mass, computeInertia);
}
float phyRigid::GetMass() const {
  phy::CRigid* b = GetBody();
  return b ? b->mMass : 0.0f;
}
bool phyRigid::SetDensity(float density, bool computeInertia) {
  phy::CRigid* b = GetBody();
  return b && b->SetDensity(density, computeInertia);
}
void phyRigid::SetLocalInertia(const GMat3x3<float>& inertia) {
  if (phy::CRigid* b = GetBody()) b->SetLocalInertia(inertia);
}
void phyRigid::SetTransform(const GPosQuat<float>& pose) {
  if (phy::CRigid* b = GetBody()) b->SetTransform(pose);
}
void phyRigid::MoveTo(const GPosQuat<float>& pose, float time, bool replace) {
  if (phy::CRigid* b = GetBody()) b->MoveTo(pose, time, replace);
}
GPosQuat<float> phyRigid::GetTransform() const {
  GPosQuat<float> pose = kIdentityPose;
  if (phy::CRigid* b = GetBody()) b->GetGeomPose(pose);
  return pose;
}
GPosQuat<float> phyRigid::GetShapePose() const {
  GPosQuat<float> pose = kIdentityPose;
  if (phy::CRigid* b = GetBody()) b->GetShapePose(pose);
  return pose;
}
void phyRigid::SetGeomOffset(const GVec3<float>& offset) {
  if (phy::CRigid* b = GetBody()) b->SetGeomOffset(offset);
}
phyGeom phyRigid::GetGeom() const {
  phy::CRigid* b = GetBody();
  return b && b->mGeom ? phyGeom(b->mGeom->GetProxyObject()) : phyGeom();
}
phyCollisionInfo phyRigid::GetCollisionInfo() const {
  phy::CRigid* b = GetBody();
  return b && b->mGeom ? phyCollisionInfo(&b->mGeom->GetCollisionInfo()) : phyCollisionInfo();
}
void phyRigid::SetMaterial(s32 material) {
  phy::CRigid* b = GetBody();
  if (b && b->mGeom) b->mGeom->SetMaterial(material);
}

}  // namespace qoz
