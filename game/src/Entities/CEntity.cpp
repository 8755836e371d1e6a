#include "Entities/CEntity.h"

#include "Data/CStatsTable.h"
#include "Entities/CActionsDesc.h"
#include "Entities/CAnimator.h"
#include "Entities/CEntityCarpet.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CInventory.h"
#include "Entities/CProjectileController.h"
#include "Entities/CWeaponController.h"
#include "Entities/CAwardManager.h"
#include "Entities/ComponentStandIns.h"
#include "Entities/IEntityLevel.h"
#include "Entities/EntityData.h"
#include "Game/CTagList.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

template <class T, class... Args>
T* Create(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

template <class T>
void Destroy(T* object) {
  cfg::DestroyObject(0, object);
}

}  // namespace

u32 NextCreateRequest() {
  static u32 gCounter = 0;
  return ++gCounter;
}

CEntity::CEntity() = default;

CEntity::~CEntity() {
  DestroyComponents();
  if (mDescription) Destroy(mDescription);
  mDescription = nullptr;
  mLevelChannel = nullptr;
  mId = -1;
}

// The container destroys a component it refuses; false then, or when there was none to attach.
template <class T>
bool CEntity::Attach(T* component) {
  return component && AddComponent(component) && GetComponent<T>() == component;
}

s32 CEntity::GetType() const { return mDescription ? mDescription->mType : -1; }

const char* CEntity::GetGroup() const { return mDescription ? mDescription->mGroup : nullptr; }

float CEntity::GetStat(u32 statId, float def) const {
  const CStatsTable* stats = GetComponent<CStatsTable>();
  return stats ? stats->GetStat(statId, def) : def;
}

void CEntity::OnQueryEntityChannel(const TMsgQueryEntityChannel* msg) {
  if (msg->mEntityId == mId) const_cast<TMsgQueryEntityChannel*>(msg)->mChannel = &mChannel;
}

bool CEntity::Init(const char* name, CEntityDesc* description, s32 id, const CPositionDesc& placement,
                   IEntityLevel* level, s32 libraryIndex) {
  CopyTextCut(mName, kNameSize, name);
  mId = id;
  mDescription = description;
  mLibraryIndex = libraryIndex;
  const s32 type = GetType();

  bool ready = false;
  CPositionDesc working = placement;
  if (description && id != -1) {
    mChannel.SetName(type == ENTITY_TYPE_PLAYER ? "PlayerChannel" : mName);
    if (level) {
      if (CChannel* entities = level->GetEntitiesChannel()) entities->Link(&mChannel);
      mLevelChannel = level->GetLevelChannel();
    }
    mChannel.RegisterCallback<TMsgQueryEntityChannel>(this, &CEntity::OnQueryEntityChannel);

    CStatsTable* stats = Create<CStatsTable>(static_cast<const char*>(mName));
    if (!Attach(stats)) return false;
    stats->RegisterCallbacks(&mChannel);
    if (stats->CopyStats(description->GetStats())) {
      if (EntityTypeHasMotor(type)) {
        CMotor* motor = Create<CMotor>(id, level ? level->GetNavigation() : nullptr, working, stats, &mChannel, type);
        if (!Attach(motor)) return false;
        if (EntityTypeUsesAvoidance(type)) motor->mAvoidance = true;
        working = motor->GetPosition();
      }
      ready = true;
    }
  }

  if (type == ENTITY_TYPE_DUMMY && !Attach(Create<CPositionDesc>(placement))) return false;

  CEntityCarpet* carpet = Create<CEntityCarpet>(this, working);
  if (!Attach(carpet)) return false;
  if (!ready) return false;
  if (type != ENTITY_TYPE_BODY_PART && !carpet->Init(mName, description, working.mPosition)) return false;

  if (const CActionsDesc* actions = description->GetComponent<CActionsDesc>()) {
    if (level) level->AttachActionManager(this, actions);
  }

  if (IsCharacterType(type)) {
    CAnimator* animator = Create<CAnimator>();
    if (!animator) return false;
    if (!animator->Init(this)) {
      Destroy(animator);
      return false;
    }
    if (!Attach(animator)) return false;
  }

  if (type == ENTITY_TYPE_PROJECTILE &&
      !Attach(Create<CProjectileController>(this, working.mPosition, working.mDirection)))
    return false;

  if (type == ENTITY_TYPE_WEAPON) {
    if (!Attach(Create<CWeaponCarpet>(id, &mChannel, mLevelChannel, static_cast<const CEntityDesc*>(description))))
      return false;
    if (!Attach(Create<CWeaponController>(this, mLevelChannel))) return false;
  }

  if (EntityTypeHasInventory(type) && !Attach(Create<CInventory>(this))) return false;

  if (description->GetNumTags() > 0) {
    CTagList* tags = Create<CTagList>();
    if (!tags) return false;
    for (u32 i = 0; i < description->GetNumTags(); ++i) tags->Add(description->GetTag(i));
    if (!Attach(tags)) return false;
  }

  if (const char* awards = description->GetAwardsFile()) {
    CAwardManager* manager = Create<CAwardManager>();
    if (manager && manager->Init(this, awards)) Attach(manager);
    else if (manager) Destroy(manager);
  }
  return true;
}

}  // namespace qoz::game
