// The public handle of constrained rigid systems.
#include "phy/phyCRS.h"

#include "phy/CConstrainedRigidSystem.h"
#include "phy/CGeom.h"
#include "phy/CJoint.h"
#include "phy/CUniverse.h"
#include "phy/phyReportCollector.h"

namespace qoz {

phy::CConstrainedRigidSystem* phyCRS::GetSystem() const {
  phy::IEntity* e = GetTarget();
  if (!e || e->GetType() != phy::EEntityKind_CRS) return nullptr;
  return static_cast<phy::CConstrainedRigidSystem*>(
      static_cast<phy::ISystemEntity*>(static_cast<phy::IMemberEntity*>(e)));
}

bool phyCRS::Destroy() {
  return DestroyTarget([this](phy::IEntity*) {
    phy::CConstrainedRigidSystem* s = GetSystem();
    if (!s) return;
    s->GetUniverse()->RemoveEntity(s);
    s->Destroy();
  });
}

void* phyCRS::GetUserData() const {
  phy::CConstrainedRigidSystem* s = GetSystem();
  return s ? s->GetUserData() : nullptr;
}
qot::HashStringNS phyCRS::GetName() const {
  phy::CConstrainedRigidSystem* s = GetSystem();
  return s ? s->GetName() : qot::HashStringNS();
}
void phyCRS::SetName(const qot::HashStringNS& name) {
  if (phy::CConstrainedRigidSystem* s = GetSystem()) s->SetName(name);
}
void phyCRS::SetEnabled(bool enabled) {
  if (phy::CConstrainedRigidSystem* s = GetSystem()) s->SetEnabled(enabled);
}
void phyCRS::SetActive(bool active) {
  if (phy::CConstrainedRigidSystem* s = GetSystem()) s->SetActive(active);
}
float phyCRS::Update(float dt, const phyReportCollector& collector) {
  phy::CConstrainedRigidSystem* s = GetSystem();
  return s ? s->Update(dt, collector) : 0.0f;
}
void phyCRS::SetDrag(float linear, float angular) {
  if (phy::CConstrainedRigidSystem* s = GetSystem()) s->SetDrag(linear, angular);
}
void phyCRS::SetDefaultMaterial(s32 material) {
  if (phy::CConstrainedRigidSystem* s = GetSystem()) s->SetDefaultMaterial(material);
}
void phyCRS::SetFreezing(float threshold, float delay) {
  if (phy::CConstrainedRigidSystem* s = GetSystem()) s->SetFreezing(threshold, delay);
}
void phyCRS::SetJointCorrection(float jrp, float jrr, float jerp) {
  if (phy::CConstrainedRigidSystem* s = GetSystem()) s->SetJointCorrection(jrp, jrr, jerp);
}
void phyCRS::SetPriority(s32 priority) {
  if (phy::CConstrainedRigidSystem* s = GetSystem()) s->SetPriority(priority);
}
void phyCRS::SetInternalCollisions(bool on) {
  if (phy::CConstrainedRigidSystem* s = GetSystem()) s->SetInternalCollisions(on);
}
void phyCRS::SetExternalCollisions(bool on) {
  if (phy::CConstrainedRigidSystem* s = GetSystem()) s->SetExternalCollisions(on);
}
phyCollisionInfo phyCRS::GetCollisionInfo() const {
  phy::CConstrainedRigidSystem* s = GetSystem();
  return s ? phyCollisionInfo(&s->GetCollisionInfo()) : phyCollisionInfo();
}

phyRigid phyCRS::CreateSphereRigid(float radius, const GPosQuat<float>& pose, const GPosQuat<float>& placement) {
  phy::CConstrainedRigidSystem* s = GetSystem();
  phy::CRigid* body = s ? s->CreateSphereRigid(radius, pose, placement) : nullptr;
  return body ? phyRigid(body) : phyRigid();
}
phyRigid phyCRS::CreateCapsuleRigid(float radius, float height, const GPosQuat<float>& pose,
                                    const GPosQuat<float>& placement) {
  phy::CConstrainedRigidSystem* s = GetSystem();
  phy::CRigid* body = s ? s->CreateCapsuleRigid(radius, height, pose, placement) : nullptr;
  return body ? phyRigid(body) : phyRigid();
}
phyRigid phyCRS::CreateBoxRigid(const GVec3<float>& halfSizes, const GPosQuat<float>& pose,
                                const GPosQuat<float>& placement) {
  phy::CConstrainedRigidSystem* s = GetSystem();
  phy::CRigid* body = s ? s->CreateBoxRigid(halfSizes, pose, placement) : nullptr;
  return body ? phyRigid(body) : phyRigid();
}

namespace {
phyJoint MakeJoint(phy::CConstrainedRigidSystem* s, u32 positionType, u32 rotationType, const GPosQuat<float>& frame,
                   s32 attachment, phy::IMemberEntity* object1, phy::CRigid* body2) {
  // Types beyond the factory's range are refused by it; keep them from wrapping into range first.
  if (!s || positionType > 0x7FFFu || rotationType > 0x7FFFu) return phyJoint();
  phy::CJoint* joint = s->CreateJoint(s32(positionType), s32(rotationType), frame, attachment, object1, body2);
  return joint ? phyJoint(s->GetProxyObject(), joint) : phyJoint();
}
}  // namespace

phyJoint phyCRS::CreateJoint(u32 positionType, u32 rotationType, const GPosQuat<float>& frame, const phyRigid& body1,
                             const phyRigid& body2) {
  phy::CRigid* b1 = body1.GetBody();
  phy::CRigid* b2 = body2.GetBody();
  if (!b1 || !b2) return phyJoint();
  return MakeJoint(GetSystem(), positionType, rotationType, frame, phy::kJointTwoBodies, b1, b2);
}
phyJoint phyCRS::CreateGeomJoint(u32 positionType, u32 rotationType, const GPosQuat<float>& frame, const phyGeom& geom,
                                 const phyRigid& body) {
  phy::CGeom* g = geom.GetGeom();
  phy::CRigid* b = body.GetBody();
  if (!g || !b) return phyJoint();
  return MakeJoint(GetSystem(), positionType, rotationType, frame, phy::kJointGeomBody, g, b);
}
phyJoint phyCRS::CreateWorldJoint(u32 positionType, u32 rotationType, const GPosQuat<float>& frame,
                                  const phyRigid& body) {
  phy::CRigid* b = body.GetBody();
  if (!b) return phyJoint();
  return MakeJoint(GetSystem(), positionType, rotationType, frame, phy::kJointWorldBody, nullptr, b);
}
phyJoint phyCRS::GetFirstJoint() const {
  phy::CConstrainedRigidSystem* s = GetSystem();
  return s && s->GetFirstJoint() ? phyJoint(s->GetProxyObject(), s->GetFirstJoint()) : phyJoint();
}

phyCRS phyCRS::GetNext() const {
  phy::CConstrainedRigidSystem* s = GetSystem();
  if (!s) return phyCRS();
  phy::ISystemEntity* next = s->GetUniverse()->GetNextCRS(s);
  return next ? phyCRS(reinterpret_cast<phy::CEntityProxy<phy::IEntity>*>(next->GetProxy())) : phyCRS();
}

}  // namespace qoz
