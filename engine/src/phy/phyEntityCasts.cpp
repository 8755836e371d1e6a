#include "phy/phyEntityCasts.h"

#include "phy/CRigid.h"
#include "phy/IEntity.h"

namespace qoz::phy {
namespace {

// The proxy of a one-word kind, when the entity is of that kind and still alive.
CEntityProxy<IEntity>* LiveProxy(const phyEntity& entity, EEntityKind kind) {
  if (entity.GetKind() != kind || !GetEntityObject(entity)) return nullptr;
  return static_cast<CEntityProxy<IEntity>*>(entity.GetProxy());
}

}  // namespace

phyGeom AsGeom(const phyEntity& entity) { return phyGeom(LiveProxy(entity, EEntityKind_Geom)); }
phyCPS AsCPS(const phyEntity& entity) { return phyCPS(LiveProxy(entity, EEntityKind_CPS)); }
phyCRS AsCRS(const phyEntity& entity) { return phyCRS(LiveProxy(entity, EEntityKind_CRS)); }

phyRigid AsRigid(const phyEntity& entity) {
  if (entity.GetKind() != EEntityKind_Rigid || !GetEntityObject(entity)) return phyRigid();
  return phyRigid(static_cast<CRigid*>(entity.GetMember()));
}

}  // namespace qoz::phy
