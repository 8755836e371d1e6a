#include "Missions/CObjectiveConditionStates.h"

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/ComponentMessages.h"
#include "Game/CSingleton.h"
#include "Level/CNetAdapter.h"
#include "Level/LevelMessages.h"
#include "Missions/ObjectiveMessages.h"
#include "Missions/ObjectiveReaders.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

// The action events of the trigger.
constexpr s32 kFiringStarts = 4;
constexpr s32 kFiringStops = 7;

}  // namespace

// ---- not dying ----

void CObjectiveConditionDeath::OnStartMatch(const TMsgStartMatch&, CChannel* levelChannel) {
  if (CChannel* previous = mLevelChannel.Get()) previous->RemoveAllCallbacks(this);
  mLevelChannel = levelChannel;
  if (levelChannel) levelChannel->RegisterCallback<TMsgPlayerKilled>(this, &CObjectiveConditionDeath::OnPlayerKilled);
}

void CObjectiveConditionDeath::OnPlayerKilled(const TMsgPlayerKilled* msg) {
  const CNetAdapter* adapter = CSingleton<CNetAdapter>::Get();
  if (adapter && msg->mVictimNetId == adapter->GetLocalPlayerId()) SetSatisfied(false);
}

CObjectiveCondition* MakeDeathCondition() { return cfg::CreateObject<CObjectiveConditionDeath>(0); }

// ---- taking no damage ----

void CObjectiveConditionPlayerUndamaged::OnPlayerCreated(CEntity* player) {
  if (CChannel* channel = FollowPlayer(player))
    channel->RegisterCallback<TMsgDamageDone>(this, &CObjectiveConditionPlayerUndamaged::OnDamageDone);
  SetSatisfied(true);
}

void CObjectiveConditionPlayerUndamaged::OnDamageDone(const TMsgDamageDone* msg) {
  if (msg->mDamage > 0.0f) SetSatisfied(false);
}

CObjectiveCondition* MakePlayerUndamagedCondition() { return cfg::CreateObject<CObjectiveConditionPlayerUndamaged>(0); }

// ---- equipment ----

const CObjectiveConditionInfoEquipment* CObjectiveConditionEquipment::Info() const {
  return DescriptionAs<CObjectiveConditionInfoEquipment>(CONDITION_TYPE_EQUIPMENT);
}

bool CObjectiveConditionEquipment::WearsIncludeTags() const {
  const CObjectiveConditionInfoEquipment* info = Info();
  const CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile();
  if (!info || !profile) return false;
  for (const qot::HashStringNS& tag : info->GetIncludeTags())
    if (!profile->HasEquippedItemWithTag(tag, -1)) return false;
  return true;
}

void CObjectiveConditionEquipment::OnPlayerCreated(CEntity* player) {
  // 1.
  mPlayer = player;
  // 2. Only a failure is told here: the match start made the condition satisfied.
  if (!WearsIncludeTags()) SetSatisfied(false);
  // 3.
  const CObjectiveConditionInfoEquipment* info = Info();
  CChannel* channel = FollowPlayer(player);
  if (channel && info && !info->GetDontUse().empty())
    channel->RegisterCallback<TMsgShoot>(this, &CObjectiveConditionEquipment::OnShoot);
}

void CObjectiveConditionEquipment::OnShoot(const TMsgShoot* msg) {
  const CObjectiveConditionInfoEquipment* info = Info();
  const CEntityDescLibrary* library = CEntityDescLibrary::Get();
  const CEntityDesc* weapon = library ? library->GetDesc(msg->mWeaponIndex) : nullptr;
  if (!info || !weapon) return;
  for (const qot::HashStringNS& name : info->GetDontUse())
    if (NameIs(weapon->GetName(), name.c_str())) {
      SetSatisfied(false);
      return;
    }
}

void CObjectiveConditionEquipment::OnReset() { SetSatisfied(mPlayer.Get() && WearsIncludeTags()); }

CObjectiveCondition* MakeEquipmentCondition() { return cfg::CreateObject<CObjectiveConditionEquipment>(0); }

// ---- keeping the trigger down ----

CObjectiveConditionShootPressed::~CObjectiveConditionShootPressed() { LeaveStats(); }

bool CObjectiveConditionShootPressed::Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) {
  if (!CObjectiveCondition::Init(description, objectiveChannel)) return false;
  mStatChannel.RegisterCallback<TMsgStatChanged>(this, &CObjectiveConditionShootPressed::OnStatChanged);
  return true;
}

void CObjectiveConditionShootPressed::LeaveStats() {
  if (CStatsTable* stats = mStats.Get()) stats->UnregisterFromStatChanges(STAT_CURRENT_AMMO, &mStatChannel);
  mStats = nullptr;
}

void CObjectiveConditionShootPressed::OnPlayerCreated(CEntity* player) {
  CChannel* channel = FollowPlayer(player);
  LeaveStats();
  if (!channel) return;
  channel->RegisterCallback<TMsgItem>(this, &CObjectiveConditionShootPressed::OnItem);
  channel->RegisterCallback<TMsgActionEvent>(this, &CObjectiveConditionShootPressed::OnActionEvent);
  if (CStatsTable* stats = player->GetComponent<CStatsTable>()) {
    stats->RegisterToStatChanges(STAT_CURRENT_AMMO, &mStatChannel);
    mStats = stats;
  }
}

void CObjectiveConditionShootPressed::OnActionEvent(const TMsgActionEvent* msg) {
  if (msg->mEvent == kFiringStarts && !mHolding) {
    mHolding = true;
    SetSatisfied(true);
  } else if (msg->mEvent == kFiringStops && mHolding) {
    Release();
  }
}

void CObjectiveConditionShootPressed::OnItem(const TMsgItem* msg) {
  if ((msg->mOperation == TMsgItem::kEquipped || msg->mOperation == TMsgItem::kUnequipped) && mHolding) Release();
}

void CObjectiveConditionShootPressed::OnStatChanged(const TMsgStatChanged* msg) {
  if (msg->mStatId == STAT_CURRENT_AMMO && msg->mNewValue >= msg->mOldValue && mHolding) Release();
}

void CObjectiveConditionShootPressed::Release() {
  mHolding = false;
  SetSatisfied(false);
  // The objective resets every condition on this failure, whatever the description says; one that
  // resets all on failure has just said so itself.
  if (GetDescription()->IsResetAllOnFail()) return;
  if (CChannel* objective = GetObjectiveChannel())
    objective->SendMessage(TMsgObjectiveConditionEvent{TMsgObjectiveConditionEvent::kFailed, GetDescription()});
}

CObjectiveCondition* MakeShootPressedCondition() { return cfg::CreateObject<CObjectiveConditionShootPressed>(0); }

}  // namespace qoz::game
