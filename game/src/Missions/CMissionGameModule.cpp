#include "Missions/CMissionGameModule.h"

#include "App/AppMessages.h"
#include "Modules/Missions/MissionMessages.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/CChannelRegistry.h"
#include "Hud/NotificationMessages.h"
#include "Missions/CObjective.h"
#include "Missions/ObjectiveMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileMessages.h"
#include "Shop/ShopMessages.h"
#include "gui/guiAPI.h"
#include "gut/CGameStates.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

const char* const kTriggers[] = {
    "TARVOCK_CheckFinishedMission",
    "TARVOCK_ClearFinishedMission",
    "TARVOCK_LaunchNextMission",
    "TARVOCK_ClearNewMissions",
    "TARVOCK_ClearCompletedMissions",
    "TARVOCK_LaunchNextMissions",
    "TARVOCK_CheckAllMissionsCompleted",
    "TARVOCK_CheckMissionsRewardClaimed",
    "TARVOCK_ClaimMissionsReward",
    "TARVOCK_CheckNextMissionsRewardClaimed",
    "TARVOCK_ResetMissionsRewardCheck",
    "TARVOCK_CompleteMission",
    "TARVOCK_CompleteMissions",
    "TARVOCK_SetSkipMissionMode",
    "TARVOCK_SkipMission",
};
// Buy the item, charged (no "free" bit) and not equipped.
constexpr u32 kSkipBuyFlags = 9;
constexpr s32 kCompletedNotification = 1;
constexpr s32 kEmptyNotificationQueue = 9;

CChannel* FindApplication() {
  CChannelRegistry* registry = CChannelRegistry::Get();
  return registry ? registry->FindChannel("Application") : nullptr;
}

const CMissionsLibrary* Library() { return CMissionsLibrary::Get(); }

// The slot named by the argument table's "slot"; -1 when missing or unknown.
s32 SlotArgument(const CPropTable& arguments) {
  const TName slot = GetPropHashString(TName("slot"), arguments, TName());
  return slot.IsEmpty() ? -1 : MissionSlotFromName(slot.c_str());
}

CMissionGameModule::TReportSink gSink = nullptr;

const CMissionInfo* AsMission(const CObjectiveInfo* info) {
  return info && info->GetType() == OBJECTIVE_TYPE_MISSION ? static_cast<const CMissionInfo*>(info) : nullptr;
}

}  // namespace

CMissionGameModule::CMissionGameModule() : mData(cfg::CreateObject<TData>(0)), mApplication(FindApplication()) {
  mChannel = cfg::CreateObject<CChannel>(0, cfg::TMemoryMonitorInfo(), kChannelName);
  if (!mData) return;
  for (u32 slot = 0; slot < kMissionSlotCount; ++slot) {
    mData->mSlots[slot] = cfg::CreateObject<CMissionProvider>(0, cfg::TMemoryMonitorInfo(), s32(slot));
    char name[64];
    sal::SPrintf(name, s32(sizeof name), "MissionProvider_Slot%s", MissionSlotName(s32(slot)));
    if (mData->mSlots[slot]) gui::IInformationProvider::Register(TName(name), mData->mSlots[slot]);
  }
  mData->mRewards = cfg::CreateObject<CMissionsProvider>(0, cfg::TMemoryMonitorInfo(), this);
}

CMissionGameModule::~CMissionGameModule() {
  if (mData) {
    ClearMissions();
    for (CMissionProvider*& provider : mData->mSlots) {
      if (provider) gui::IInformationProvider::Unregister(provider);
      cfg::DestroyObject(0, provider);
      provider = nullptr;
    }
    cfg::DestroyObject(0, mData->mRewards);
    cfg::DestroyObject(0, mData);
    mData = nullptr;
  }
  cfg::DestroyObject(0, mChannel);
  mChannel = nullptr;
}

// Each handler once however often the module is started again.
int CMissionGameModule::Init() {
  if (CChannel* application = mApplication.Get()) {
    application->RemoveAllCallbacks(this);
    application->RegisterCallback<TMsgPlayerProfileSet>(this, &CMissionGameModule::OnPlayerProfileSet);
    application->RegisterCallback<TMsgPlayerProfileCreated>(this, &CMissionGameModule::OnPlayerProfileCreated);
    application->RegisterCallback<TMsgLaunchMission>(this, &CMissionGameModule::OnLaunchMission);
    application->RegisterCallback<TMsgBuyResponse>(this, &CMissionGameModule::OnBuyResponse);
    application->RegisterCallback<TMsgQueryActiveMissionTags>(this, &CMissionGameModule::OnQueryActiveMissionTags);
  }
  if (mChannel) {
    mChannel->RemoveAllCallbacks(this);
    mChannel->RegisterCallback<TMsgObjectiveEvent>(this, &CMissionGameModule::OnObjectiveEvent);
  }
  if (CGameStates* states = GetGameStatesService()) {
    using TPlain = gut::TTriggerCallback::TPlain;
    using TTable = gut::TTriggerCallback::TWithTable;
    using M = CMissionGameModule;
    void (M::*withTable[])(const CPropTable&) = {&M::CheckFinishedMission, &M::ClearFinishedMission,
                                                 &M::LaunchNextMissionTrigger};
    void (M::*plain[])() = {&M::ClearNewMissions,
                            &M::ClearCompletedMissions,
                            &M::LaunchNextMissions,
                            &M::CheckAllMissionsCompleted,
                            &M::CheckMissionsRewardClaimed,
                            &M::ClaimMissionsReward,
                            &M::CheckNextMissionsRewardClaimed,
                            &M::ResetMissionsRewardCheck};
    void (M::*tail[])(const CPropTable&) = {&M::CompleteMission, &M::CompleteMissions, &M::SetSkipMissionMode,
                                            &M::SkipMission};
    u32 at = 0;
    for (auto method : withTable)
      states->RegisterTrigger(TName(kTriggers[at++]), gut::TTriggerCallback(TTable(this, method)));
    for (auto method : plain)
      states->RegisterTrigger(TName(kTriggers[at++]), gut::TTriggerCallback(TPlain(this, method)));
    for (auto method : tail)
      states->RegisterTrigger(TName(kTriggers[at++]), gut::TTriggerCallback(TTable(this, method)));
  }
  return 1;
}

void CMissionGameModule::End() {
  if (CChannel* application = mApplication.Get()) application->RemoveAllCallbacks(this);
  if (CGameStates* states = GetGameStatesService())
    for (const char* trigger : kTriggers) states->UnregisterTrigger(TName(trigger));
}

void CMissionGameModule::Update(u32) {
  if (!mData) return;
  for (u32 slot = 0; slot < kMissionSlotCount; ++slot)
    if (CObjective* mission = mData->mActive[slot]) mission->Update();
}

void CMissionGameModule::SetReportSink(TReportSink sink) { gSink = sink; }

void CMissionGameModule::Report(const char* what, const CMissionInfo* mission, s32 slot) const {
  if (!gSink || !mission) return;
  char line[200];
  s32 used =
      sal::SPrintf(line, s32(sizeof line), "mission %s: %s (%s slot)", what, mission->GetName(), MissionSlotName(slot));
  if (used < 0 || used >= s32(sizeof line)) used = s32(sal::StrLen(line));
  CChannel* application = mApplication.Get();
  if (application && sal::StrCmp(what, "completed") == 0) {
    TMsgQueryCoins grind;
    application->SendMessage(grind);
    sal::SPrintf(line + used, s32(sizeof line) - used, ", grind +%u, xp +%u, grind balance %d", mission->GetGrind(),
                 mission->GetXp(), grind.mBalance);
  }
  gSink(line, false);
}

// ---- lookups ----

CObjective* CMissionGameModule::GetActiveMission(s32 slot) const {
  return mData && u32(slot) < kMissionSlotCount ? mData->mActive[slot] : nullptr;
}

CMissionProvider* CMissionGameModule::GetSlotProvider(s32 slot) const {
  return mData && u32(slot) < kMissionSlotCount ? mData->mSlots[slot] : nullptr;
}

u32 CMissionGameModule::GetCompletedCount() const {
  u32 count = 0;
  if (mData)
    for (const auto& tier : mData->mCompleted) count += tier.second.size();
  return count;
}

bool CMissionGameModule::IsActive(const CObjectiveInfo* mission) const {
  for (u32 slot = 0; slot < kMissionSlotCount; ++slot)
    if (mData->mActive[slot] && mData->mActive[slot]->GetDescription() == mission) return true;
  return false;
}

bool CMissionGameModule::IsCompleted(const CMissionInfo* mission) const {
  return mData->mCompletedSet.contains(mission);
}

void CMissionGameModule::AddCompleted(const CMissionInfo* mission) {
  // A mission counts once however often a saved state names it.
  if (!mission || !mData->mCompletedSet.insert(mission).second) return;
  u32 at = 0;
  while (at < mData->mCompleted.size() && mData->mCompleted[at].first < mission->GetTier()) ++at;
  if (at == mData->mCompleted.size() || mData->mCompleted[at].first != mission->GetTier())
    mData->mCompleted.insert(
        mData->mCompleted.begin() + at,
        dtl::pair<u32, dtl::vector<const CMissionInfo*>>(mission->GetTier(), dtl::vector<const CMissionInfo*>()));
  mData->mCompleted[at].second.push_back(mission);
}

void CMissionGameModule::MarkSlotsChanged() {
  for (CMissionProvider* provider : mData->mSlots)
    if (provider) provider->MarkChanged();
}

void CMissionGameModule::RaiseState(const char* action) {
  if (mActionSink) mActionSink(TName(action), false);
  else if (CGameStates* states = GetGameStatesService()) states->RaiseAction(TName(action));
}

void CMissionGameModule::RaiseState(const char* format, s32 slot) {
  char action[120];
  sal::SPrintf(action, s32(sizeof action), format, MissionSlotName(slot));
  RaiseState(action);
}

void CMissionGameModule::SendGuiAction(const char* format, s32 slot) {
  char action[120];
  sal::SPrintf(action, s32(sizeof action), format, MissionSlotName(slot));
  if (mActionSink) mActionSink(TName(action), true);
  else if (gut::IsGuiAvailable()) guiAPI::Get().SendAction(TName(action));
}

// ---- starting and choosing ----

CObjective* CMissionGameModule::StartMission(const CMissionInfo* mission, s32 slot, bool isNew) {
  if (!mData || !mission || u32(slot) >= kMissionSlotCount || mData->mActive[slot] || !mChannel) return nullptr;
  CObjective* objective = cfg::CreateObject<CObjective>(0);
  if (!objective) return nullptr;
  if (!objective->Init(mChannel, mApplication.Get(), mission)) {
    cfg::DestroyObject(0, objective);
    return nullptr;
  }
  mData->mActive[slot] = objective;
  if (CMissionProvider* provider = mData->mSlots[slot]) provider->SetObjective(objective);
  objective->SetActive(true);
  if (CChannel* application = mApplication.Get())
    application->SendMessage(TMsgMissionEvent{mission, slot, TMsgMissionEvent::kStarted, isNew, false, 0});
  Report(isNew ? "launched" : "restored", mission, slot);
  return objective;
}

u32 CMissionGameModule::StartTier() const {
  u32 lowest = 0;
  bool any = false;
  for (CObjective* active : mData->mActive) {
    const CMissionInfo* mission = active ? AsMission(active->GetDescription()) : nullptr;
    if (mission && (!any || mission->GetTier() < lowest)) lowest = mission->GetTier();
    any = any || mission;
  }
  if (any) return lowest;
  u32 highest = 1;
  for (const auto& tier : mData->mCompleted)
    if (!tier.second.empty() && tier.first > highest) highest = tier.first;
  return highest;
}

const CMissionInfo* CMissionGameModule::FindAvailableMission(const CMissionsLibrary::TMissionList& missions,
                                                             s32 slot) const {
  for (const CMissionInfo* mission : missions) {
    if (!mission || IsActive(mission) || IsCompleted(mission)) continue;
    if (slot != -1 && mission->GetSlot() != slot) continue;
    return mission;
  }
  return nullptr;
}

bool CMissionGameModule::LaunchNextMission(s32 slot) {
  if (!mData || u32(slot) >= kMissionSlotCount) return false;
  const CMissionsLibrary* library = Library();
  const CMissionInfo* chosen = nullptr;
  const CMissionsLibrary::TMissionList* missions = nullptr;
  u32 tier = StartTier();
  if (slot == MISSION_SLOT_WILDCARD) {
    u32 emptyInARow = 0;
    for (; !chosen && emptyInARow < 2; ++tier) {
      if (!library->GetMissionsOfTier(tier, &missions)) {
        ++emptyInARow;
      } else {
        emptyInARow = 0;
        chosen = FindAvailableMission(*missions, -1);
      }
      if (tier == 0xFFFFFFFFu) break;
    }
  } else {
    for (; !chosen && library->GetMissionsOfTier(tier, &missions); ++tier) {
      chosen = FindAvailableMission(*missions, slot);
      if (!chosen) chosen = FindAvailableMission(*missions, -1);
      if (tier == 0xFFFFFFFFu) break;
    }
  }
  return StartMission(chosen, slot, true) != nullptr;
}

void CMissionGameModule::LaunchNextMissions() {
  if (!mData) return;
  bool launched = false;
  for (s32 slot = 0; slot < s32(kMissionSlotCount); ++slot) {
    if (mData->mActive[slot] || !LaunchNextMission(slot)) continue;
    launched = true;
    if (CMissionProvider* provider = mData->mSlots[slot]) {
      provider->SetNew(true);
      provider->MarkChanged();
    }
  }
  if (launched) SaveMissionsData();
}

// ---- completing ----

void CMissionGameModule::OnMissionCompleted(const CObjectiveInfo* description, bool forced) {
  if (!mData || !description) return;
  // 1.
  s32 slot = -1;
  for (u32 s = 0; s < kMissionSlotCount && slot < 0; ++s)
    if (mData->mActive[s] && mData->mActive[s]->GetDescription() == description) slot = s32(s);
  if (slot < 0) return;
  const CMissionInfo* mission = AsMission(description);
  CObjective* objective = mData->mActive[slot];
  const u32 epoch = objective->GetEpochStartTime();
  mData->mActive[slot] = nullptr;
  if (CMissionProvider* provider = mData->mSlots[slot]) provider->SetObjective(nullptr);
  cfg::DestroyObject(0, objective);
  if (!mission) return;
  CChannel* application = mApplication.Get();
  if (application) {
    // 2.
    TMsgShowNotification notification;
    notification.mIcon = MissionIconTexture(mission->GetIcon());
    notification.mText = "%s completed!";
    notification.mArgument = mission->GetName();
    notification.mKind = kCompletedNotification;
    application->SendMessage(notification);
    // 3.
    application->SendMessage(TMsgMissionEvent{mission, slot, TMsgMissionEvent::kCompleted, false, forced, epoch});
    // 4.
    if (mission->GetGrind() != 0)
      application->SendMessage(TMsgAddCoins{mission->GetGrind(), COIN_TYPE_GRIND, COIN_SOURCE_GAME_GRIND_SP, 0});
  }
  // 5.
  if (CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile())
    if (mission->GetXp() != 0) profile->AddStat(STAT_EXPERIENCE_POINTS, float(mission->GetXp()), "mission_completed");
  // 6.
  AddCompleted(mission);
  if (CMissionProvider* provider = mData->mSlots[slot]) {
    provider->SetFinishedMission(mission);
    provider->MarkChanged();
  }
  if (mData->mRewards) mData->mRewards->Changed();
  // 7.
  SaveMissionsData();
  Report("completed", mission, slot);
}

void CMissionGameModule::OnObjectiveEvent(const TMsgObjectiveEvent* msg) {
  if (msg->mKind == TMsgObjectiveEvent::kCompleted) OnMissionCompleted(msg->mObjective, false);
  else if (msg->mKind == TMsgObjectiveEvent::kProgressChanged && msg->mObjective && msg->mObjective->HasSavedProgress())
    SaveMissionsData();
}

// ---- the saved state ----

bool CMissionGameModule::SaveMissionsData() {
  if (!mData) return false;
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  if (!root.SetType(res::TYPE_DICT)) return false;
  res::CEditResRef active = tree.NewCell(res::TYPE_DICT);
  if (active.IsEmpty()) return false;
  for (u32 slot = 0; slot < kMissionSlotCount; ++slot) {
    const CObjective* mission = mData->mActive[slot];
    if (!mission || !mission->GetDescription()) continue;
    res::CEditResRef entry = tree.NewCell(res::TYPE_DICT);
    if (entry.IsEmpty()) return false;
    entry.AddPair(TName("slot"), TName(MissionSlotName(s32(slot))));
    mission->SaveProgress(entry);
    active.AddPairCell(TName(mission->GetDescription()->GetName()), entry);
  }
  root.AddPairCell(TName("active"), active);
  if (GetCompletedCount() > 0) {
    res::CEditResRef completed = tree.NewCell(res::TYPE_ARRAY);
    if (completed.IsEmpty()) return false;
    for (const auto& tier : mData->mCompleted)
      for (const CMissionInfo* mission : tier.second) completed.Add(TName(mission->GetName()));
    root.AddPairCell(TName("completed"), completed);
  }
  if (CChannel* application = mApplication.Get()) application->SendMessage(TMsgSetMissionsData{&root});
  MarkSlotsChanged();
  return true;
}

bool CMissionGameModule::LoadMissionsData(const resLock& tree) {
  if (!mData || !tree.IsValid()) return false;
  const CMissionsLibrary* library = Library();
  const resLock active = tree.DictFind("active");
  for (u32 i = 0; active.GetType() == res::TYPE_DICT && i < active.GetSize(); ++i) {
    const TName name = active.DictKey(i).AsId(TName());
    const CMissionInfo* mission = name.IsEmpty() ? nullptr : library->FindMission(name.c_str());
    const resLock entry = active.DictVal(i);
    const TName slotName = entry.DictFind("slot").AsId(TName());
    const s32 slot = slotName.IsEmpty() ? -1 : MissionSlotFromName(slotName.c_str());
    // A mission named twice runs once.
    if (!mission || slot < 0 || IsActive(mission)) continue;
    if (CObjective* objective = StartMission(mission, slot, false)) objective->LoadProgress(entry);
  }
  const resLock completed = tree.DictFind("completed");
  for (u32 i = 0; completed.GetType() == res::TYPE_ARRAY && i < completed.GetSize(); ++i) {
    const TName name = completed.Item(i).AsId(TName());
    if (!name.IsEmpty()) AddCompleted(library->FindMission(name.c_str()));
  }
  return true;
}

void CMissionGameModule::ClearMissions() {
  for (u32 slot = 0; slot < kMissionSlotCount; ++slot) {
    if (CMissionProvider* provider = mData->mSlots[slot]) provider->SetObjective(nullptr);
    cfg::DestroyObject(0, mData->mActive[slot]);
    mData->mActive[slot] = nullptr;
  }
  mData->mCompleted.clear();
  mData->mCompletedSet.clear();
}

void CMissionGameModule::DropMissions() {
  if (!mData) return;
  ClearMissions();
  for (CMissionProvider* provider : mData->mSlots)
    if (provider) provider->SetFinishedMission(nullptr);
}

void CMissionGameModule::RestoreMissions() {
  CChannel* application = mApplication.Get();
  if (!mData || !application) return;
  TMsgQueryMissionsData query;
  application->SendMessage(query);
  if (query.mTree.IsValid()) LoadMissionsData(query.mTree);
}

// ---- messages ----

void CMissionGameModule::OnPlayerProfileSet(const TMsgPlayerProfileSet* msg, CChannel* channel) {
  if (!mData) return;
  ClearMissions();
  if (!msg->mActive || !channel) return;
  TMsgQueryMissionsData query;
  channel->SendMessage(query);
  // A slot the saved state leaves empty (its mission completed by the last match's results, and the
  // program ended before the results were left) takes its next mission now, not at the next results.
  if (query.mTree.IsValid() && LoadMissionsData(query.mTree)) LaunchNextMissions();
}

void CMissionGameModule::OnPlayerProfileCreated(const TMsgPlayerProfileCreated*) {
  if (!mData) return;
  ClearMissions();
  for (s32 slot = 0; slot < s32(kMissionSlotCount); ++slot) LaunchNextMission(slot);
  SaveMissionsData();
}

void CMissionGameModule::OnLaunchMission(const TMsgLaunchMission* msg) {
  if (!mData || u32(msg->mSlot) >= kMissionSlotCount) return;
  if (mChannel && mData->mActive[msg->mSlot])
    mChannel->SendMessage(
        TMsgObjectiveEvent{TMsgObjectiveEvent::kCompleted, mData->mActive[msg->mSlot]->GetDescription()});
  if (!StartMission(msg->mMission, msg->mSlot, true)) return;
  if (CMissionProvider* provider = mData->mSlots[msg->mSlot]) {
    provider->SetNew(true);
    provider->MarkChanged();
  }
  SaveMissionsData();
}

void CMissionGameModule::OnBuyResponse(const TMsgBuyResponse* msg) {
  const s32 slot = mPendingSkipSlot;
  if (slot < 0 || u32(slot) >= kMissionSlotCount || msg->mResult != 0 || !mData) return;
  const CMissionProvider* provider = mData->mSlots[slot];
  if (provider && provider->GetSkipItem() != -1 && msg->mItemId == provider->GetSkipItem())
    SendGuiAction("TARVOCK_SkipMission_OK_Slot%s", slot);
}

void CMissionGameModule::OnQueryActiveMissionTags(const TMsgQueryActiveMissionTags* msg) {
  if (!mData || !msg->mTags) return;
  for (const CObjective* mission : mData->mActive) {
    const CTagList* tags = mission && mission->GetDescription() ? mission->GetDescription()->GetTags() : nullptr;
    for (u32 i = 0; tags && i < tags->GetCount(); ++i) msg->mTags->push_back(tags->GetTag(i));
  }
}

// ---- the rewards ----

void CMissionGameModule::CheckMissionsRewardClaimed() {
  CMissionsProvider* rewards = GetRewardsProvider();
  if (!rewards) return;
  const s32 cursor = rewards->GetCursor();
  const u32 reached =
      Library()->GetRewardIndex(s32(GetCompletedCount() > 0x7FFFFFFFu ? 0x7FFFFFFFu : GetCompletedCount()));
  if (cursor >= 0 && u32(cursor) < reached) {
    const CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile();
    RaiseState(profile && profile->IsMissionRewardClaimed(cursor) ? "MissionsRewardClaimed"
                                                                  : "MissionsRewardNotClaimed");
  } else {
    RaiseState("NoMorePendingClaims");
  }
}

void CMissionGameModule::ClaimMissionsReward() {
  CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile();
  CMissionsProvider* rewards = GetRewardsProvider();
  if (!profile || !rewards) return;
  const s32 cursor = rewards->GetCursor();
  // Only a step the completed missions reached, and only once: the states may claim at any cursor.
  const u32 reached =
      Library()->GetRewardIndex(s32(GetCompletedCount() > 0x7FFFFFFFu ? 0x7FFFFFFFu : GetCompletedCount()));
  if (cursor < 0 || u32(cursor) >= reached || profile->IsMissionRewardClaimed(cursor)) return;
  const s32 gold = Library()->GetRewardGold(cursor);
  CChannel* application = mApplication.Get();
  if (gold > 0 && application)
    application->SendMessage(TMsgAddCoins{u32(gold), COIN_TYPE_PREMIUM, COIN_SOURCE_MISSIONS_REWARD, 0});
  profile->SetMissionRewardClaimed(cursor, true);
  if (gSink) {
    char line[96];
    sal::SPrintf(line, s32(sizeof line), "missions reward %d paid: %d Premium", cursor + 1, gold);
    gSink(line, false);
  }
}

void CMissionGameModule::CheckNextMissionsRewardClaimed() {
  CMissionsProvider* rewards = GetRewardsProvider();
  if (!rewards) return;
  if (rewards->GetCursor() < 0x7FFFFFFF) rewards->SetCursor(rewards->GetCursor() + 1);
  rewards->Changed();
  CheckMissionsRewardClaimed();
}

void CMissionGameModule::ResetMissionsRewardCheck() {
  if (CMissionsProvider* rewards = GetRewardsProvider()) rewards->SetCursor(0);
}

// ---- the other triggers ----

void CMissionGameModule::CheckFinishedMission(const CPropTable& arguments) {
  const s32 slot = SlotArgument(arguments);
  const CMissionProvider* provider = GetSlotProvider(slot);
  if (!provider) return;
  if (provider->GetFinishedMission()) SendGuiAction("TARVOCK_MissionFinished_Slot%s", slot);
  else RaiseState("TARVOCK_NoFinishedMission_Slot%s", slot);
}

void CMissionGameModule::ClearFinishedMission(const CPropTable& arguments) {
  CMissionProvider* provider = GetSlotProvider(SlotArgument(arguments));
  if (!provider || !provider->GetFinishedMission()) return;
  provider->SetFinishedMission(nullptr);
  provider->MarkChanged();
}

void CMissionGameModule::LaunchNextMissionTrigger(const CPropTable& arguments) {
  const s32 slot = SlotArgument(arguments);
  CMissionProvider* provider = GetSlotProvider(slot);
  if (!provider) return;
  if (!mData->mActive[slot] && LaunchNextMission(slot)) {
    provider->SetNew(true);
    provider->MarkChanged();
    SendGuiAction("TARVOCK_MissionLaunched_Slot%s", slot);
    SaveMissionsData();
  } else {
    RaiseState("TARVOCK_NoMissionLaunched_Slot%s", slot);
  }
}

void CMissionGameModule::ClearNewMissions() {
  if (!mData) return;
  for (CMissionProvider* provider : mData->mSlots)
    if (provider) provider->SetNew(false);
}

void CMissionGameModule::ClearCompletedMissions() {
  if (!mData) return;
  for (CMissionProvider* provider : mData->mSlots)
    if (provider) provider->SetFinishedMission(nullptr);
}

void CMissionGameModule::CheckAllMissionsCompleted() {
  RaiseState(GetCompletedCount() == Library()->GetMissionCount() ? "AllMissionsCompleted" : "NotAllMissionsCompleted");
}

void CMissionGameModule::CompleteMission(const CPropTable& arguments) {
  const CObjective* mission = GetActiveMission(SlotArgument(arguments));
  if (mission && mission->GetDescription() && mChannel) OnMissionCompleted(mission->GetDescription(), true);
}

void CMissionGameModule::CompleteMissions(const CPropTable& arguments) {
  u32 count = GetPropUInt(TName("count"), arguments, 0);
  if (count == 0 || !mChannel || !mData) return;
  for (;;) {
    for (u32 slot = 0; slot < kMissionSlotCount && count > 0; ++slot) {
      const CObjective* mission = mData->mActive[slot];
      if (!mission) continue;
      mChannel->SendMessage(TMsgObjectiveEvent{TMsgObjectiveEvent::kCompleted, mission->GetDescription()});
      --count;
      // Nobody hears the own channel any more (the module ended): nothing would ever complete.
      if (mData->mActive[slot] == mission) count = 0;
    }
    if (count == 0) break;
    LaunchNextMissions();
    if (!mData->mActive[0] && !mData->mActive[1] && !mData->mActive[2]) break;
  }
  if (CChannel* application = mApplication.Get()) {
    TMsgShowNotification empty;
    empty.mKind = kEmptyNotificationQueue;
    application->SendMessage(empty);
  }
}

void CMissionGameModule::SetSkipMissionMode(const CPropTable& arguments) {
  const s32 slot = SlotArgument(arguments);
  CMissionProvider* provider = GetSlotProvider(slot);
  if (!provider) return;
  const bool enabled = GetPropBool(TName("enabled"), arguments, false);
  provider->SetSkipEnabled(enabled);
  provider->MarkChanged();
  SendGuiAction(enabled ? "TARVOCK_MissionSkipEnabled_Slot%s" : "TARVOCK_MissionSkipDisabled_Slot%s", slot);
}

void CMissionGameModule::SkipMission(const CPropTable& arguments) {
  const s32 slot = SlotArgument(arguments);
  const CMissionProvider* provider = GetSlotProvider(slot);
  CChannel* application = FindApplication();
  if (!provider || provider->GetSkipItem() == -1 || !application) return;
  mPendingSkipSlot = slot;
  application->SendMessage(TMsgBuyRequest{provider->GetSkipItem(), kSkipBuyFlags, -1, nullptr});
  mPendingSkipSlot = -1;
}

}  // namespace qoz::game
