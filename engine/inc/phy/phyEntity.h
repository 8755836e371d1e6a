#pragma once
// qoz::phyEntity: a handle to a physics entity of any kind, tagged with the kind. It holds the
// kind's own handle (a counted reference to a proxy, and for rigid bodies and joints the member
// inside the system) and an identity word that names the entity itself.
#include <cstdint>

#include "phy/EEntityKind.h"
#include "qot/bindings/qotBindedObj.h"
#include "qot/dtl/CRefCount.h"
#include "qot/strings/HashString.h"

namespace qoz {

namespace phy {
class IEntity;
}

class phyEntity {
 public:
  phyEntity() = default;
  // Takes one more reference on the proxy.
  phyEntity(phy::EEntityKind kind, dtl::CRefCount* proxy, void* member, std::uintptr_t identity);
  phyEntity(const phyEntity& other);
  phyEntity& operator=(const phyEntity& other);
  ~phyEntity();

  phy::EEntityKind GetKind() const { return static_cast<phy::EEntityKind>(mKind); }
  dtl::CRefCount* GetProxy() const { return mProxy; }
  void* GetMember() const { return mMember; }
  std::uintptr_t GetIdentity() const { return mIdentity; }

  // The entity's name (made on first request when none was set); empty for no entity.
  qot::HashStringNS GetName() const;
  // Null for no entity.
  void* GetUserData() const;

 private:
  void Release();

  dtl::CRefCount* mProxy = nullptr;
  void* mMember = nullptr;
  s32 mKind = phy::EEntityKind_None;
  std::uintptr_t mIdentity = 0;
};

namespace phy {

// The entity behind the handle; null for no entity and for an entity that is gone (a body or a
// joint its system no longer holds).
IEntity* GetEntityObject(const phyEntity& entity);
// The bound object that stands for the entity in the inspector (a body or a joint as itself, any
// other kind as its entity face); the empty one for no entity or one that is gone.
qotBindedObj MakeEntityProperties(const phyEntity& entity);

}  // namespace phy
}  // namespace qoz
