#include "phy/CGroup.h"

#include "phy/CConstrainedParticleSystem.h"
#include "phy/CConstrainedRigidSystem.h"
#include "phy/CGeom.h"
#include "phy/CJoint.h"
#include "phy/CRigid.h"
#include "phy/CUniverse.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::phy {
namespace {

CConstrainedRigidSystem* AsCRS(IEntity* entity) {
  return entity && entity->GetType() == EEntityKind_CRS
             ? static_cast<CConstrainedRigidSystem*>(static_cast<ISystemEntity*>(static_cast<IMemberEntity*>(entity)))
             : nullptr;
}

// The universe an entity belongs to: its own for systems and geometries, its system's for bodies
// and joints. A body's geometry belongs to no universe of its own.
CUniverse* UniverseOf(IEntity* entity) {
  switch (entity->GetType()) {
    case EEntityKind_CRS:
      return AsCRS(entity)->GetUniverse();
    case EEntityKind_CPS:
      return AsCPS(entity)->GetUniverse();
    case EEntityKind_Geom:
      return AsGeom(entity)->GetUniverse();
    case EEntityKind_Rigid: {
      auto* system = dynamic_cast<CConstrainedRigidSystem*>(AsRigid(entity)->mSystem);
      return system ? system->GetUniverse() : nullptr;
    }
    case EEntityKind_Joint: {
      const CJoint* joint = static_cast<CJoint*>(entity);
      return joint->mSystem ? joint->mSystem->GetUniverse() : nullptr;
    }
    default:
      return nullptr;
  }
}

void DestroySystem(CUniverse* universe, ISystemEntity* system) {
  universe->RemoveEntity(system);
  system->Destroy();
}

}  // namespace

void LeaveGroup(IEntity* entity) {
  if (CGroup* group = entity->GetGroup()) group->RemoveEntity(entity);
  entity->SetGroup(nullptr);
}

CGroup* CGroup::Create(CUniverse* universe, const qot::HashStringNS& name) {
  CGroup* group = cfg::CreateObject<CGroup>(0, cfg::TMemoryMonitorInfo(), universe, name);
  if (group && !group->mProxy) {
    cfg::DestroyObject(0, group);
    return nullptr;
  }
  return group;
}

void CGroup::Release(CGroup* group) { cfg::DestroyObject(0, group); }

CGroup::CGroup(CUniverse* universe, const qot::HashStringNS& name) : mName(name), mUniverse(universe) {
  mProxy = CEntityProxy<CGroup>::Create(this);
}

CGroup::~CGroup() {
  LetGoAll();
  mDeferred.clear();
  if (mProxy) mProxy->Detach();
}

void CGroup::LetGoAll() {
  for (auto& entry : mEntities) entry.second->SetGroup(nullptr);
  mEntities.clear();
  mIterator = 0;
}

bool CGroup::AddEntity(IEntity* entity) {
  if (!entity || !mUniverse || UniverseOf(entity) != mUniverse) return false;
  // An entity is named by one group at a time, under its present name.
  if (entity->GetGroup()) entity->GetGroup()->RemoveEntity(entity);
  const qot::HashStringNS name = entity->GetName();
  if (IEntity** slot = mEntities.get(name)) {
    // The entity that bore the name is no member any more: it must not keep pointing here.
    if (*slot != entity) (*slot)->SetGroup(nullptr);
    *slot = entity;
  } else if (!mEntities.insert(name, entity).first) {
    return false;
  }
  entity->SetGroup(this);
  return true;
}

bool CGroup::RemoveEntity(IEntity* entity) {
  if (!entity) return false;
  // Found by the entity rather than by its name alone: a member renamed since it was entered must
  // still leave, and another entity now bearing its old name must stay.
  u32 index = mEntities.size();
  const auto named = mEntities.find(entity->GetName());
  if (named != mEntities.end() && named->second == entity) {
    index = u32(named - mEntities.begin());
  } else {
    for (u32 i = 0; i < mEntities.size(); ++i)
      if (mEntities.at_index(i).second == entity) index = i;
  }
  if (index == mEntities.size()) return false;
  mEntities.erase(&mEntities.at_index(index));
  if (mIterator > index) --mIterator;
  entity->SetGroup(nullptr);
  return true;
}

IEntity* CGroup::FindEntity(const qot::HashStringNS& name) const {
  IEntity* const* entity = mEntities.get(name);
  return entity ? *entity : nullptr;
}

IEntity* CGroup::GetFirstEntity() {
  if (mEntities.empty()) return nullptr;
  mIterator = 0;
  return mEntities.at_index(0).second;
}

IEntity* CGroup::GetNextEntity() {
  if (mIterator + 1 >= mEntities.size()) return nullptr;
  ++mIterator;
  return mEntities.at_index(mIterator).second;
}

void CGroup::SetDefaultCRS(const phyCRS& system) {
  mDefaultCRS = system.GetSystem() && system.GetSystem()->GetUniverse() == mUniverse ? system : phyCRS();
  mCurrentCRS = mDefaultCRS;
}

void CGroup::DestroyEntities() {
  // Geometries and bodies first, in map order; then the systems in reverse map order. Each is
  // looked up again under the name it was collected with before it goes: nothing destroyed along
  // the way may be touched afterwards.
  struct TCollected {
    qot::HashStringNS mName;
    IEntity* mEntity;
  };
  dtl::vector<TCollected> members, systems;
  if (!members.reserve(mEntities.size()) || !systems.reserve(mEntities.size())) {
    LetGoAll();
    return;
  }
  for (const auto& entry : mEntities) {
    const s32 kind = entry.second->GetType();
    if (kind == EEntityKind_Geom || kind == EEntityKind_Rigid) (void)members.push_back({entry.first, entry.second});
    else if (kind == EEntityKind_CRS || kind == EEntityKind_CPS) (void)systems.push_back({entry.first, entry.second});
  }
  const auto stillNamed = [this](const TCollected& c) {
    IEntity* const* entity = mEntities.get(c.mName);
    return entity && *entity == c.mEntity;
  };
  for (const TCollected& c : members) {
    if (!stillNamed(c)) continue;
    if (CGeom* geom = AsGeom(c.mEntity)) {
      if (geom->GetUniverse()) geom->GetUniverse()->DestroyGeom(geom);
    } else if (CRigid* body = AsRigid(c.mEntity); body->mSystem) {
      body->mSystem->DestroyBody(body);
    }
  }
  for (u32 i = systems.size(); i-- > 0;) {
    const TCollected& c = systems[i];
    if (!stillNamed(c)) continue;
    if (CConstrainedParticleSystem* cps = AsCPS(c.mEntity)) {
      DestroySystem(cps->GetUniverse(), cps);
    } else if (CConstrainedRigidSystem* crs = AsCRS(c.mEntity); crs->GetBodyCount() == 0) {
      DestroySystem(crs->GetUniverse(), crs);
    }
  }
  // What is left (a system still holding other groups' bodies, joints of kept systems, anything
  // the map names that was not destroyed) lives on without this group.
  LetGoAll();
}

}  // namespace qoz::phy
