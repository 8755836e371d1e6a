#include "phy/phyEntity.h"

#include <cinttypes>

#include "phy/CEntityProxy.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CJoint.h"
#include "phy/CRigid.h"
#include "phy/IEntity.h"
#include "sal/crt.h"

namespace qoz {

phyEntity::phyEntity(phy::EEntityKind kind, dtl::CRefCount* proxy, void* member, std::uintptr_t identity)
    : mProxy(proxy), mMember(member), mKind(kind), mIdentity(identity) {
  if (mProxy) mProxy->AddRef();
}

phyEntity::phyEntity(const phyEntity& other)
    : mProxy(other.mProxy), mMember(other.mMember), mKind(other.mKind), mIdentity(other.mIdentity) {
  if (mProxy) mProxy->AddRef();
}

phyEntity& phyEntity::operator=(const phyEntity& other) {
  // Read before releasing: other may be this handle.
  const phyEntity copy(other);
  Release();
  mProxy = copy.mProxy;
  mMember = copy.mMember;
  mKind = copy.mKind;
  mIdentity = copy.mIdentity;
  if (mProxy) mProxy->AddRef();
  return *this;
}

phyEntity::~phyEntity() { Release(); }

void phyEntity::Release() {
  dtl::CRefCount* proxy = mProxy;
  mProxy = nullptr;
  mMember = nullptr;
  mKind = phy::EEntityKind_None;
  mIdentity = 0;
  if (proxy) proxy->Release();
}

qot::HashStringNS phyEntity::GetName() const {
  phy::IEntity* entity = phy::GetEntityObject(*this);
  return entity ? entity->GetName() : qot::HashStringNS();
}

void* phyEntity::GetUserData() const {
  phy::IEntity* entity = phy::GetEntityObject(*this);
  return entity ? entity->GetUserData() : nullptr;
}

namespace phy {

IEntity* GetEntityObject(const phyEntity& entity) {
  switch (entity.GetKind()) {
    case EEntityKind_Universe:
    case EEntityKind_CRS:
    case EEntityKind_CPS:
    case EEntityKind_Geom:
      // These proxies target the object's entity face.
      return entity.GetProxy() ? static_cast<CEntityProxy<IEntity>*>(entity.GetProxy())->GetTarget() : nullptr;
    case EEntityKind_Rigid: {
      // A body lives while its system does and still holds it.
      auto* body = static_cast<CRigid*>(entity.GetMember());
      const auto* system = static_cast<CEntityProxy<IEntity>*>(entity.GetProxy());
      return body && system && system->GetTarget() && body->mSystem && body->mSystem->HoldsBody(body) ? body : nullptr;
    }
    case EEntityKind_Joint: {
      // A joint lives while its system does and still lists it.
      auto* joint = static_cast<CJoint*>(entity.GetMember());
      const auto* proxy = static_cast<CEntityProxy<IEntity>*>(entity.GetProxy());
      IEntity* target = proxy ? proxy->GetTarget() : nullptr;
      if (!joint || !target || target->GetType() != EEntityKind_CRS) return nullptr;
      auto* system = static_cast<CConstrainedRigidSystem*>(static_cast<ISystemEntity*>(static_cast<IMemberEntity*>(target)));
      return system->HoldsJoint(joint) ? joint : nullptr;
    }
    default:
      return nullptr;
  }
}

qotBindedObj MakeEntityProperties(const phyEntity& entity) {
  IEntity* object = GetEntityObject(entity);
  if (!object) return qotBindedObj();
  // The entity's own object stands for it, so the same body or joint picked twice is the same
  // selection; the counted proxy rides along as the owner.
  switch (entity.GetKind()) {
    case EEntityKind_Rigid:
      return qotBindedObj::Make(static_cast<CRigid*>(entity.GetMember()), entity.GetProxy());
    case EEntityKind_Joint:
      return qotBindedObj::Make(static_cast<CJoint*>(entity.GetMember()), entity.GetProxy());
    default:
      return qotBindedObj::Make(object, entity.GetProxy());
  }
}

qot::HashStringNS MakeEntityName(s32 kind, const void* object) {
  static const char* const kKindWords[] = {"Universe", "CRS", "CPS", "Geom", "Rigid", "Joint"};
  const char* word = kind >= 0 && kind < EEntityKind_None ? kKindWords[kind] : "phyEntity";
  char text[128];
  sal::SPrintf(text, sizeof(text), "%s[%" PRIxPTR "]", word, reinterpret_cast<std::uintptr_t>(object));
  return qot::HashStringNS(text);
}

}  // namespace phy
}  // namespace qoz
