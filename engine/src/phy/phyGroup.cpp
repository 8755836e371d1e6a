// The public handle of groups, and the universe's group creation.
#include "phy/phyGroup.h"

#include "phy/CGroup.h"
#include "phy/CUniverse.h"
#include "phy/phyUniverse.h"

namespace qoz {

phyGroup phyUniverse::CreateGroup(const qot::HashStringNS& name) {
  phy::CUniverse* universe = GetUniverse();
  phy::CGroup* group = universe ? universe->CreateGroup(name) : nullptr;
  return group ? phyGroup(group->GetProxyObject()) : phyGroup();
}

bool phyGroup::Destroy() {
  return DestroyTarget([](phy::CGroup* group) {
    if (group->GetUniverse()) group->GetUniverse()->RemoveGroup(group);
    group->DestroyEntities();
    phy::CGroup::Release(group);
  });
}

u32 phyGroup::Load(const resRef& resource, u32 kindMask) {
  phy::CGroup* group = GetTarget();
  return group ? group->Load(resource, kindMask, nullptr) : 0;
}

u32 phyGroup::Load(const resRef& resource, const TFilter& filter) {
  phy::CGroup* group = GetTarget();
  return group ? group->Load(resource, phy::kLoadAll, filter ? &filter : nullptr) : 0;
}

bool phyGroup::AddEntity(const phyEntity& entity) {
  phy::CGroup* group = GetTarget();
  return group && group->AddEntity(phy::GetEntityObject(entity));
}

u32 phyGroup::GetNumEntities() const {
  const phy::CGroup* group = GetTarget();
  return group ? group->GetNumEntities() : 0;
}

phyEntity phyGroup::FindEntity(const qot::HashStringNS& name) const {
  phyEntity out;
  phy::CGroup* group = GetTarget();
  if (phy::IEntity* entity = group ? group->FindEntity(name) : nullptr) entity->GetEntity(out);
  return out;
}

bool phyGroup::GetFirstEntity(phyEntity& out) const {
  phy::CGroup* group = GetTarget();
  phy::IEntity* entity = group ? group->GetFirstEntity() : nullptr;
  if (!entity) return false;
  entity->GetEntity(out);
  return true;
}

bool phyGroup::GetNextEntity(phyEntity& out) const {
  phy::CGroup* group = GetTarget();
  phy::IEntity* entity = group ? group->GetNextEntity() : nullptr;
  if (!entity) return false;
  entity->GetEntity(out);
  return true;
}

void phyGroup::SetUserData(void* data) {
  if (phy::CGroup* group = GetTarget()) group->SetUserData(data);
}

void phyGroup::SetDefaultCRS(const phyCRS& system) {
  if (phy::CGroup* group = GetTarget()) group->SetDefaultCRS(system);
}

}  // namespace qoz
