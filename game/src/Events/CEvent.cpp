#include "Events/CEvent.h"

#include "App/AppMessages.h"
#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "Entities/CEntity.h"
#include "Events/CEventInfo.h"
#include "Game/CChannelRegistry.h"
#include "Game/OnlineMessages.h"
#include "Hud/HudMessages.h"
#include "Level/LevelMessages.h"
#include "Level/PickUpMessages.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Missions/CObjective.h"
#include "Missions/CObjectiveConditionMatch.h"
#include "Missions/CObjectiveInfo.h"
#include "Missions/ObjectiveMessages.h"
#include "Missions/ObjectiveReaders.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

constexpr const char* kStateNames[] = {"Active", "Inactive", "Expired", "Complete", "OutOfSynch"};
constexpr const char* kCounterKeys[] = {"curr_tier_matches", "curr_tier_elapsed_secs", "total_matches",
                                        "total_elapsed_secs"};

CChannel* FindChannel(const char* name) {
  CChannelRegistry* registry = CChannelRegistry::Get();
  return registry ? registry->FindChannel(name) : nullptr;
}

u32 AddSaturated(u32 a, u32 b) { return b > 0xFFFFFFFFu - a ? 0xFFFFFFFFu : a + b; }

CStatsTable* EventStatsTable(CEvent* event) { return event ? event->GetStatsTable() : nullptr; }

}  // namespace

CEvent::CEvent() : mData(cfg::CreateObject<TData>(0)), mEventChannel("EventChannel") {
  // The objectives' "event_stat" conditions follow this table when a result of ours reaches them.
  SetObjectiveEventStatsSource(&EventStatsTable);
}

CEvent::~CEvent() {
  DestroyObjectives();
  if (mState != Expired && mState != OutOfSynch) RemoveApplicationHandlers();
  UnsubscribeStats();
  if (mData) cfg::DestroyObject(0, mData);
  mData = nullptr;
  mDescription = nullptr;
  // The weak references go with the base: handlers left on a match channel then do nothing.
}

// ---- start ----

int CEvent::Init(const CEventInfo* description, u32 start, u32 end, CChannel* resultChannel, const resLock& saved) {
  // 1.
  mDescription = description;
  if (!description || !mData) return 0;
  mStartTime = start;
  mEndTime = end;
  // 2.
  CChannel* application = FindChannel("Application");
  if (start >= end || start == 0 || end == 0 || !application) return 0;
  mApplication = application;
  // 3.
  TMsgQueryRefTime now;
  application->SendMessage(now);
  if (!now.mAnswered || !now.mFromServer) return 0;
  const s64 remaining = s64(end) - s64(now.mTime);
  if (remaining < 1) return 0;
  mRemaining = remaining > 0x7FFFFFFF ? 0x7FFFFFFF : s32(remaining);
  // 4.
  if (!resultChannel) return 0;
  mResultChannelRef = resultChannel;
  // 5.
  mEventChannel.RegisterCallback<TMsgObjectiveEvent>(this, &CEvent::OnMsgObjectiveEvent);
  const u32 tiers = description->GetTierCount();
  mData->mCompletedTiers.reserve(1);
  mData->mObjectives.reserve(tiers);
  // 6. A tier saved twice counts once: the completed list never holds more than the tiers.
  const resLock completed = saved.DictFind("completed_tiers");
  for (u32 i = 0; completed.GetType() == res::TYPE_DICT && i < completed.GetSize(); ++i) {
    const CObjectiveInfo* tier = description->FindTierByName(DictKeyName(completed, i));
    if (!tier || IsCompleted(tier)) continue;
    mData->mCompletedTiers.push_back(TCompletedTier{ResReadUInt(completed.DictVal(i), 0), tier});
  }
  // 7-8. Made from the lowest tier up and kept from the highest down: the last is the current one.
  for (u32 n = tiers; n >= 1; --n) {
    const CObjectiveInfo* tier = description->GetTier(n);
    if (!tier || IsCompleted(tier)) continue;
    CObjective* objective = cfg::CreateObject<CObjective>(0);
    if (!objective) continue;
    if (!objective->Init(&mEventChannel, application, tier) || !mData->mObjectives.push_back(objective))
      cfg::DestroyObject(0, objective);
  }
  // 9.
  if (!saved.IsEmpty()) {
    CObjective* current = CurrentObjective();
    const resLock pending = saved.DictFind("pending_tiers");
    if (current && pending.GetType() == res::TYPE_DICT) {
      const resLock progress = pending.DictFind(current->GetDescription()->GetName());
      if (!progress.IsEmpty()) {
        current->SetActive(true);
        current->LoadProgress(progress);
      }
    }
    LoadCounters(saved.DictFind("stats"));
  }
  // 10.
  if (mData->mObjectives.empty() && mData->mCompletedTiers.size() != tiers) return 0;
  // 11.
  mIsNew = ResReadBool(saved.DictFind("is_new"), mIsNew);
  // 12.
  CObjective* current = CurrentObjective();
  if (current && !current->HasConditionSets()) BeginCurrentTier();
  // 13.
  application->RegisterCallback<TMsgRefTimeUpdated>(this, &CEvent::OnMsgRefTimeUpdated);
  application->RegisterCallback<TMsgEndMatch>(this, &CEvent::OnMsgEndMatch);
  application->RegisterCallback<TMsgStartMatch>(this, &CEvent::OnMsgStartMatch);
  application->RegisterCallback<TMsgQueryHUDElementConfig>(this, &CEvent::OnMsgQueryHUDElementConfig);
  // 14.
  const resLock stats = saved.DictFind("stats_table");
  if (!stats.IsEmpty()) mData->mStats.Load(stats);
  // 15.
  SetState(mData->mCompletedTiers.size() == tiers ? Complete : Active);
  return 1;
}

void CEvent::LoadCounters(const resLock& stats) {
  for (u32 g = 0; stats.GetType() == res::TYPE_DICT && g < stats.GetSize(); ++g) {
    const s32 gameMode = GameModeFromName(DictKeyName(stats, g));
    const resLock modes = stats.DictVal(g);
    if (gameMode < 0 || u32(gameMode) >= kModes || modes.GetType() != res::TYPE_DICT) continue;
    for (u32 m = 0; m < modes.GetSize(); ++m) {
      const s32 matchMode = MatchModeFromName(DictKeyName(modes, m));
      if (matchMode < 0 || u32(matchMode) >= kModes) continue;
      const resLock counters = modes.DictVal(m);
      u32* values[] = {&mTierMatches[gameMode][matchMode], &mTierSeconds[gameMode][matchMode],
                       &mTotalMatches[gameMode][matchMode], &mTotalSeconds[gameMode][matchMode]};
      for (u32 k = 0; k < 4; ++k) *values[k] = ResReadUInt(counters.DictFind(kCounterKeys[k]), *values[k]);
    }
  }
}

// ---- tiers ----

CObjective* CEvent::CurrentObjective() const {
  return mData && !mData->mObjectives.empty() ? mData->mObjectives.back() : nullptr;
}

u32 CEvent::TierNumberOf(const CObjective* objective) const {
  return objective && mDescription ? mDescription->GetTierNumber(objective->GetDescription()) : 0;
}

bool CEvent::IsCompleted(const CObjectiveInfo* tier) const {
  for (const TCompletedTier& done : mData->mCompletedTiers)
    if (done.mTier == tier) return true;
  return false;
}

int CEvent::BeginCurrentTier() {
  // 1.
  CObjective* current = CurrentObjective();
  if (!current) return 0;
  // 2.
  current->SetActive(true);
  // 3.
  for (u32 g = 0; g < kModes; ++g)
    for (u32 m = 0; m < kModes; ++m) mTierSeconds[g][m] = mTierMatches[g][m] = 0;
  // 4-5.
  SendResult(TierStarted, TierNumberOf(current), AskRefTime(mApplication.Get()));
  // 6.
  PushProgressStats(TierStarted);
  return 1;
}

u32 CEvent::GetCurrentTierNumber() const {
  if (!mData || !mDescription) return 0;
  if (mData->mCompletedTiers.empty()) return 1;
  const u32 last = mDescription->GetTierNumber(mData->mCompletedTiers.back().mTier) + 1;
  const u32 count = mDescription->GetTierCount();
  return last < count ? last : count;
}

const CObjectiveInfo* CEvent::GetCurrentTierInfo() const {
  return mDescription ? mDescription->GetTier(GetCurrentTierNumber()) : nullptr;
}

int CEvent::GetCurrentProgress(s32* current, s32* target) const {
  const CObjective* objective = CurrentObjective();
  if (!objective || !objective->HasConditionSets()) return 0;
  s32 c = 0, t = 0;
  if (!objective->GetProgress(&c, &t)) return 0;
  if (current) *current = c;
  if (target) *target = t;
  return 1;
}

int CEvent::GetCompletion(float* out) const {
  if (!out) return 0;
  if (mState == Complete) {
    *out = 1.0f;
    return 1;
  }
  const u32 tiers = mDescription ? mDescription->GetTierCount() : 0;
  // An event without tiers that is not complete (it was finished) has done nothing to divide.
  if (tiers == 0 || !mData) {
    *out = 0.0f;
    return 1;
  }
  float done = float(mData->mCompletedTiers.size()) / float(tiers);
  s32 current = 0, target = 0;
  if (GetCurrentProgress(&current, &target) && target != 0) done += (float(current) / float(target)) / float(tiers);
  *out = done;
  return 1;
}

bool CEvent::GetRecommendedItems(dtl::vector<u32>* items) const {
  if (!items) return false;
  if (mDescription) mDescription->GetRecommendedItems(items);
  return !items->empty();
}

const char* CEvent::GetStateName(s32 state) {
  return state >= 0 && state < s32(sizeof kStateNames / sizeof kStateNames[0]) ? kStateNames[state] : "UNKNOWN";
}

void CEvent::Update() {
  if (mRemaining <= 0) return;
  if (CObjective* current = CurrentObjective()) current->Update();
}

// ---- reports ----

u32 CEvent::AskRefTime(CChannel* channel) {
  if (!channel) return 0;
  TMsgQueryRefTime query;
  channel->SendMessage(query);
  return query.mAnswered ? query.mTime : 0;
}

void CEvent::SendResult(u32 result, u32 tier, u32 time) {
  if (CChannel* channel = mResultChannelRef.Get()) channel->SendMessage(TMsgEventResult{this, result, tier, time});
}

void CEvent::OnMsgObjectiveEvent(const TMsgObjectiveEvent* msg) {
  // A report queued before the event was finished must not complete an expired event.
  if (!mData || !mDescription || !IsActiveOrComplete()) return;
  if (msg->mKind == TMsgObjectiveEvent::kProgressChanged) {
    SendResult(TierProgress, 0, AskRefTime(mApplication.Get()));
    PushProgressStats(TierProgress);
    return;
  }
  if (msg->mKind != TMsgObjectiveEvent::kCompleted) return;
  // 1. The completed objective is still in place: its progress goes to the match.
  PushProgressStats(TierCompleted);
  // 2.
  CObjective* current = CurrentObjective();
  if (current && current->GetDescription() == msg->mObjective) {
    mData->mObjectives.pop_back();
    cfg::DestroyObject(0, current);
  }
  // 3. A report of a tier already counted (a late duplicate) is not counted again.
  const u32 time = AskRefTime(mApplication.Get());
  const u32 tier = mDescription->GetTierNumber(msg->mObjective);
  if (tier != 0 && !IsCompleted(msg->mObjective)) mData->mCompletedTiers.push_back(TCompletedTier{time, msg->mObjective});
  // 4.
  SendResult(TierCompleted, tier, time);
  // 5.
  if (BeginCurrentTier()) return;
  // 6.
  if (mState != Complete) SetState(Complete);
  SendResult(EventCompleted, 0, time);
  PushProgressStats(EventCompleted);
}

void CEvent::SetState(EState state) {
  if (state == mState) return;
  mState = state;
  if (state == Active || state == Complete) {
    SubscribeStats();
    return;
  }
  UnsubscribeStats();
  if (mInMatch && mDescription)
    if (const CStatsTable* levelStats = mDescription->GetLevelStats())
      if (CChannel* level = mMatchChannel.Get() ? mMatchChannel.Get() : FindChannel("Level"))
        level->SendMessage(TMsgRemoveStats{levelStats});
}

void CEvent::SubscribeStats() {
  if (!mData || mData->mStatsSubscribed) return;
  mData->mStats.RegisterCallbacks(&mEventChannel);
  mData->mStatsSubscribed = true;
}

void CEvent::UnsubscribeStats() {
  if (!mData || !mData->mStatsSubscribed) return;
  mData->mStats.UnregisterCallbacks(&mEventChannel);
  mData->mStatsSubscribed = false;
}

void CEvent::PushProgressStats(u32 kind) {
  // 1.
  CChannel* level = mMatchChannel.Get() ? mMatchChannel.Get() : FindChannel("Level");
  if (!mInMatch || !level || kind > EventOutOfSynch || !mDescription) return;
  switch (kind) {
    case TierStarted:
    case TierCompleted:
    case EventCompleted:
    case TierProgress: {
      // 2.
      s32 current = 0, target = 0;
      if (!GetCurrentProgress(&current, &target)) return;
      if (kind == EventCompleted) current = target;
      TMsgSetStats stats{};
      stats.mStatIds[0] = u32(mDescription->mTierProgressStat);
      stats.mValues[0] = float(current);
      stats.mStatIds[1] = u32(mDescription->mTierMaxProgressStat);
      stats.mValues[1] = float(target);
      stats.mCount = 2;
      level->SendMessage(stats);
      return;
    }
    case EventExpired:
    case EventOutOfSynch:
      // 3.
      level->SendMessage(TMsgSetStat{u32(mDescription->mTierMaxProgressStat), -1.0f, false});
      return;
    default:
      return;
  }
}

// ---- matches ----

bool CEvent::IsAvailableForMatch(s32 gameMode, s32 matchMode) const {
  if (!IsActiveOrComplete() || !mDescription) return false;
  if (mState == Complete) return mDescription->IsForModes(gameMode, matchMode);
  const CObjectiveInfo* tier = mDescription->GetTier(GetCurrentTierNumber());
  return tier && tier->HasGameMode(gameMode) && tier->HasMatchMode(matchMode);
}

void CEvent::OnMsgStartMatch(const TMsgStartMatch* msg) {
  // 1.
  if (!IsAvailableForMatch(msg->mSetup.mGameMode, msg->mSetup.mMatchMode)) return;
  CChannel* match = msg->mLevelChannel;
  if (!match) return;
  // 2.
  resLock pickups;
  if (mDescription->GetConfig(EEventConfig::PickupsConfig, &pickups)) match->SendMessage(TMsgSetPickupsConfig{pickups});
  // 3. A level whose matches start again carries one handler.
  match->RegisterCallback<TMsgPlayerCreated>(this, &CEvent::OnMsgPlayerCreated);
  // 4.
  mInMatch = true;
  mMatchChannel = match;
  // 5.
  if (const CStatsTable* levelStats = mDescription->GetLevelStats()) match->SendMessage(TMsgAddStats{levelStats});
  PushProgressStats(mState == Active ? TierProgress : EventOutOfSynch);
}

void CEvent::OnMsgPlayerCreated(const TMsgPlayerCreated* msg) {
  if (!msg->mLocal || !msg->mEntity || !mDescription || !IsActiveOrComplete()) return;
  resLock awards;
  if (!mDescription->GetConfig(EEventConfig::Awards, &awards)) return;
  const resLock player = awards.DictFind("player");
  if (!player.IsEmpty()) msg->mEntity->mChannel.SendMessage(TMsgAddAwardsConfig{player});
}

void CEvent::OnMsgQueryHUDElementConfig(const TMsgQueryHUDElementConfig* msg) {
  if (!IsActiveOrComplete() || !mInMatch || !mDescription) return;
  resLock hud;
  if (!mDescription->GetConfig(EEventConfig::Hud, &hud) || hud.GetType() != res::TYPE_DICT) return;
  const resLock element = hud.DictFind(msg->mName);
  if (!element.IsEmpty()) const_cast<TMsgQueryHUDElementConfig*>(msg)->mConfig = element;
}

void CEvent::OnMsgEndMatch(const TMsgEndMatch* msg, CChannel* channel) {
  // 1. The end a match sends as it moves to another host is no end for the player.
  if (msg->mReason == kEndMatchHostMigration) return;
  // 6, first: every other end leaves the match, also one that is not counted below, so that a match
  // that is over gets no more progress, HUD answers or stats.
  mInMatch = false;
  // 2.
  if (!channel) return;
  TMatchConfig config;
  channel->SendMessage(TMsgQueryMatchConfig{&config});
  if (config.mGameMode < 0 || u32(config.mGameMode) >= kModes || config.mMatchMode < 0 ||
      u32(config.mMatchMode) >= kModes)
    return;
  // 3. A negative match time counts no second.
  const u32 seconds = msg->mMatchTimeMs > 0 ? u32(float(msg->mMatchTimeMs) * 0.001f + 0.5f) : 0;
  // 4.
  const u32 g = u32(config.mGameMode), m = u32(config.mMatchMode);
  mTierMatches[g][m] = AddSaturated(mTierMatches[g][m], 1);
  mTierSeconds[g][m] = AddSaturated(mTierSeconds[g][m], seconds);
  mTotalMatches[g][m] = AddSaturated(mTotalMatches[g][m], 1);
  mTotalSeconds[g][m] = AddSaturated(mTotalSeconds[g][m], seconds);
  // 5.
  SendResult(MatchPlayed, GetCurrentTierNumber(), AskRefTime(channel));
}

// ---- the end ----

void CEvent::OnMsgRefTimeUpdated(const TMsgRefTimeUpdated* msg) {
  if (mRemaining <= 0) return;
  const s64 remaining = s64(mEndTime) - s64(msg->mTime);
  mRemaining = remaining > 0x7FFFFFFF ? 0x7FFFFFFF : remaining < 0 ? 0 : s32(remaining);
  if (mRemaining <= 0) Finish(Expired, msg->mTime);
}

void CEvent::Finish(EState state, u32 time) {
  // 1.
  mRemaining = 0;
  SetState(state);
  // 2.
  DestroyObjectives();
  // 3.
  if (state == Expired || state == OutOfSynch) {
    const u32 result = state == Expired ? EventExpired : EventOutOfSynch;
    if (CChannel* channel = mResultChannelRef.Get()) channel->DelayMessage(TMsgEventResult{this, result, 0, time}, 0);
    PushProgressStats(result);
  }
  // 4.
  RemoveApplicationHandlers();
}

void CEvent::DestroyObjectives() {
  if (!mData) return;
  // Emptied first: an objective's destruction must not find itself listed.
  dtl::vector<CObjective*> objectives;
  objectives.swap(mData->mObjectives);
  for (CObjective* objective : objectives) cfg::DestroyObject(0, objective);
}

void CEvent::RemoveApplicationHandlers() {
  if (CChannel* application = mApplication.Get()) application->RemoveAllCallbacks(this);
}

// ---- saving ----

int CEvent::Save(res::CEditResRef& node) const {
  // 1.
  res::EditRes* tree = node.GetRes();
  if (node.IsEmpty() || !tree || !mData) return 0;
  // 2.
  if (!mData->mCompletedTiers.empty()) {
    res::CEditResRef completed = tree->NewCell(res::TYPE_DICT);
    for (const TCompletedTier& done : mData->mCompletedTiers)
      completed.AddPair(TName(done.mTier ? done.mTier->GetName() : ""), done.mTime);
    node.AddPairCell(TName("completed_tiers"), completed);
  }
  // 3.
  const CObjective* current = CurrentObjective();
  if (current && current->HasConditionSets()) {
    res::CEditResRef pending = tree->NewCell(res::TYPE_DICT);
    res::CEditResRef progress = tree->NewCell(res::TYPE_DICT);
    current->SaveProgress(progress);
    pending.AddPairCell(TName(current->GetDescription()->GetName()), progress);
    node.AddPairCell(TName("pending_tiers"), pending);
  }
  // 4.
  node.AddPair(TName("is_new"), s32(mIsNew ? 1 : 0));
  // 5.
  res::CEditResRef stats = tree->NewCell(res::TYPE_DICT);
  for (u32 g = 0; g < kModes; ++g) {
    res::CEditResRef gameModes = tree->NewCell(res::TYPE_DICT);
    for (u32 m = 0; m < kModes; ++m) {
      res::CEditResRef counters = tree->NewCell(res::TYPE_DICT);
      const u32 values[] = {mTierMatches[g][m], mTierSeconds[g][m], mTotalMatches[g][m], mTotalSeconds[g][m]};
      for (u32 k = 0; k < 4; ++k)
        if (values[k] != 0) counters.AddPair(TName(kCounterKeys[k]), values[k]);
      if (counters.GetSize() > 0) gameModes.AddPairCell(TName(MatchModeName(s32(m))), counters);
    }
    if (gameModes.GetSize() > 0) stats.AddPairCell(TName(GameModeName(s32(g))), gameModes);
  }
  if (stats.GetSize() > 0) node.AddPairCell(TName("stats"), stats);
  // 6.
  res::CEditResRef table = tree->NewCell(res::TYPE_DICT);
  const bool saved = mData->mStats.Save(table);
  if (saved && table.GetSize() > 0) node.AddPairCell(TName("stats_table"), table);
  return saved ? 1 : 0;
}

}  // namespace qoz::game
