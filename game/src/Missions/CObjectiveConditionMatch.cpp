#include "Missions/CObjectiveConditionMatch.h"

#include <cmath>

#include "App/AppMessages.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Modules/Match/ScoreBoardMessages.h"
#include "Data/CStatsTable.h"
#include "Data/DataReaders.h"
#include "Entities/CEntity.h"
#include "Events/EventMessages.h"
#include "Level/LevelMessages.h"
#include "Missions/ObjectiveMessages.h"
#include "Missions/ObjectiveReaders.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/ProfileMessages.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"

namespace qoz::game {

namespace {


TEventStatsSource gEventStatsSource = nullptr;

}  // namespace

// ---- match results ----

const CObjectiveConditionInfoResults* CObjectiveConditionResults::Info() const {
  return DescriptionAs<CObjectiveConditionInfoResults>(CONDITION_TYPE_RESULTS);
}

bool CObjectiveConditionResults::LoadProgress(const resLock& node) {
  mMatchCount = ResReadInt(node.DictFind("consecutive_matches"), mMatchCount);
  if (mMatchCount < 0) mMatchCount = 0;
  return node.IsValid();
}

bool CObjectiveConditionResults::SaveProgress(res::CEditResRef& node) {
  return SaveValue(node, "consecutive_matches", mMatchCount);
}

bool CObjectiveConditionResults::GetProgress(s32* current, s32* target) const {
  const CObjectiveConditionInfoResults* info = Info();
  if (!info || info->GetConsecutiveMatches() < 2) return false;
  if (current) *current = mMatchCount;
  if (target) *target = s32(info->GetConsecutiveMatches() > 0x7FFFFFFFu ? 0x7FFFFFFFu : info->GetConsecutiveMatches());
  return true;
}

void CObjectiveConditionResults::OnStartMatch(const TMsgStartMatch&, CChannel* levelChannel) {
  SetSatisfied(false);
  if (CChannel* previous = mLevelChannel.Get()) previous->RemoveAllCallbacks(this);
  mLevelChannel = levelChannel;
  if (!levelChannel) return;
  levelChannel->RegisterCallback<TMsgFinishedMatchResults>(this, &CObjectiveConditionResults::OnFinishedMatchResults);
  levelChannel->RegisterCallback<TMsgEndMatch>(this, &CObjectiveConditionResults::OnEndMatch);
}

void CObjectiveConditionResults::OnFinishedMatchResults(const TMsgFinishedMatchResults* msg) {
  using TInfo = CObjectiveConditionInfoResults;
  const TInfo* info = Info();
  if (!info) return;
  // 1. Unsigned throughout: no place (-1) is worse than every place.
  const u32 position = u32(msg->mPosition);
  const u32 wanted = info->GetPosition();
  bool qualifies = info->GetResult() == -1 || info->GetResult() == msg->mResult;
  switch (qualifies ? info->GetCondition() : -2) {
    case -2:
    case -1:
      break;
    case TInfo::kPositionEq: qualifies = position == wanted; break;
    case TInfo::kPositionNot: qualifies = position != wanted; break;
    case TInfo::kPositionHigher: qualifies = position < wanted; break;
    case TInfo::kPositionHigherEqual: qualifies = position <= wanted; break;
    case TInfo::kPositionLower: qualifies = position > wanted; break;
    case TInfo::kPositionLowerEqual: qualifies = position >= wanted; break;
    case TInfo::kDeathsLowerEqual: qualifies = msg->mDeaths <= wanted; break;
    case TInfo::kKillsLowerEqual: qualifies = msg->mKills <= wanted; break;
    case TInfo::kMoreKillsThanDeaths: qualifies = msg->mDeaths < msg->mKills; break;
    default: qualifies = false; break;
  }
  // 2.
  if (qualifies) {
    if (mMatchCount < 0x7FFFFFFF) ++mMatchCount;
    if (s64(mMatchCount) < s64(info->GetConsecutiveMatches())) NotifyProgress();
    else SetSatisfied(true);
    return;
  }
  // 3.
  if (info->GetConsecutiveMatches() > 1) Reset();
}

void CObjectiveConditionResults::OnEndMatch(const TMsgEndMatch* msg) {
  const CObjectiveConditionInfoResults* info = Info();
  if (info && info->GetConsecutiveMatches() > 1 && msg->mReason != kEndMatchEnded && msg->mReason != kEndMatchHostMigration)
    Reset();
}

CObjectiveCondition* MakeResultsCondition() { return cfg::CreateObject<CObjectiveConditionResults>(0); }

// ---- stats ----

TEventStatsSource SetObjectiveEventStatsSource(TEventStatsSource source) {
  const TEventStatsSource previous = gEventStatsSource;
  gEventStatsSource = source;
  return previous;
}

const CObjectiveConditionInfoStat* CObjectiveConditionStat::Info() const {
  return DescriptionAs<CObjectiveConditionInfoStat>(CONDITION_TYPE_STAT);
}

CObjectiveConditionStat::~CObjectiveConditionStat() { Leave(); }

bool CObjectiveConditionStat::Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) {
  if (!CObjectiveCondition::Init(description, objectiveChannel) || !Info()) return false;
  mStatChannel.RegisterCallback<TMsgStatChanged>(this, &CObjectiveConditionStat::OnStatChanged);
  if (CChannel* application = GetApplicationChannel())
    application->RegisterCallback<TMsgPlayerProfileSet>(this, &CObjectiveConditionStat::OnPlayerProfileSet);
  if (Info()->GetSource() == CObjectiveConditionInfoStat::kSourcePlayer)
    if (CPlayerProfile* profile = CUserProfile::GetActiveDevicePlayerProfile()) Follow(profile->GetStats());
  if (Info()->GetSource() == CObjectiveConditionInfoStat::kSourceEvent)
    if (CChannel* application = GetApplicationChannel())
      application->RegisterCallback<TMsgEventResult>(this, &CObjectiveConditionStat::OnEventResultMsg);
  return true;
}

void CObjectiveConditionStat::Leave() {
  if (CStatsTable* table = mTable.Get()) table->UnregisterFromStatChanges(Info() ? Info()->GetStatId() : 0, &mStatChannel);
  mTable = nullptr;
}

void CObjectiveConditionStat::Follow(CStatsTable* table) {
  const CObjectiveConditionInfoStat* info = Info();
  if (!info || !table) return;
  if (table != mTable.Get()) {
    Leave();
    table->RegisterToStatChanges(info->GetStatId(), &mStatChannel);
    mTable = table;
  }
  const float value = table->GetStat(info->GetStatId(), 0.0f);
  const TMsgStatChanged now{table->GetSerial(), info->GetStatId(), value, value, nullptr};
  OnStatChanged(&now);
}

void CObjectiveConditionStat::OnPlayerProfileSet(const TMsgPlayerProfileSet* msg) {
  const CObjectiveConditionInfoStat* info = Info();
  if (!info || info->GetSource() != CObjectiveConditionInfoStat::kSourcePlayer || !msg->mProfile) return;
  if (msg->mActive) Follow(msg->mProfile->GetStats());
  else if (msg->mProfile->GetStats() == mTable.Get()) Leave();
}

void CObjectiveConditionStat::OnPlayerCreated(CEntity* player) {
  const CObjectiveConditionInfoStat* info = Info();
  if (player && info && info->GetSource() == CObjectiveConditionInfoStat::kSourceEntity)
    Follow(player->GetComponent<CStatsTable>());
}

void CObjectiveConditionStat::OnEventResultMsg(const TMsgEventResult* msg) {
  OnEventResult(msg->mEvent, s32(msg->mResult));
}

void CObjectiveConditionStat::OnEventResult(CEvent* event, s32 kind) {
  const CObjectiveConditionInfoStat* info = Info();
  if (!info || info->GetSource() != CObjectiveConditionInfoStat::kSourceEvent || (kind != 0 && kind != 2)) return;
  if (gEventStatsSource && event) Follow(gEventStatsSource(event));
}

void CObjectiveConditionStat::OnStatChanged(const TMsgStatChanged* msg) {
  const CObjectiveConditionInfoStat* info = Info();
  // 1.
  if (!info || msg->mStatId != info->GetStatId()) return;
  // 2.
  if (info->GetMode() == CObjectiveConditionInfoStat::kModeIncrement) {
    const float d = msg->mNewValue - msg->mOldValue;
    if (!std::isfinite(d) || !(d > 0.0f)) return;
    mValue += d;
  } else if (info->GetMode() == CObjectiveConditionInfoStat::kModeCurrentValue) {
    if (!std::isfinite(msg->mNewValue)) return;
    mValue = msg->mNewValue;
  } else {
    return;
  }
  // 3.
  if (mValue >= info->GetValue()) {
    mValue = info->GetValue();
    SetSatisfied(true);
  } else {
    NotifyProgress();
  }
}

bool CObjectiveConditionStat::LoadProgress(const resLock& node) {
  float value = mValue;
  if (ReadFiniteFloat(node.DictFind("value"), mValue, &value)) mValue = value;
  return node.IsValid();
}

bool CObjectiveConditionStat::SaveProgress(res::CEditResRef& node) { return SaveValue(node, "value", mValue); }

bool CObjectiveConditionStat::GetProgress(s32* current, s32* target) const {
  const CObjectiveConditionInfoStat* info = Info();
  // Values past the integers' range answer their bound rather than overflowing.
  auto whole = [](float v) { return v >= 2147483520.0f ? 0x7FFFFFFF : v <= -2147483520.0f ? s32(-0x7FFFFFFF) : s32(v); };
  if (current) *current = whole(mValue);
  if (target) *target = info ? whole(info->GetValue()) : 0;
  return true;
}

CObjectiveCondition* MakeStatCondition() { return cfg::CreateObject<CObjectiveConditionStat>(0); }

// ---- time ----

const CObjectiveConditionInfoTime* CObjectiveConditionTime::Info() const {
  return DescriptionAs<CObjectiveConditionInfoTime>(CONDITION_TYPE_TIME);
}

bool CObjectiveConditionTime::Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) {
  using TInfo = CObjectiveConditionInfoTime;
  if (!CObjectiveCondition::Init(description, objectiveChannel) || !Info()) return false;
  if (CChannel* application = GetApplicationChannel())
    application->RegisterCallback<TMsgEndMatch>(this, &CObjectiveConditionTime::OnEndMatch);
  const s32 trigger = Info()->GetStartTrigger();
  if (trigger == TInfo::kStartProgressUpdated || trigger == TInfo::kStartCondCompleted)
    objectiveChannel->RegisterCallback<TMsgObjectiveConditionEvent>(this, &CObjectiveConditionTime::OnConditionEvent);
  return true;
}

void CObjectiveConditionTime::StartTimer() {
  const CObjectiveConditionInfoTime* info = Info();
  const s32 seconds = info->GetTimeInSecs();
  // Running before the report goes: a condition hearing it may start this countdown again.
  mRunning = true;
  if (seconds == -1) {
    mTicksLeft = -1;
  } else {
    const double ticks = double(seconds) * double(kTicksPerSecond);
    // A negative time other than -1 runs out at once, as 0 does; a huge one stops at the range.
    mTicksLeft = ticks <= 0.0 ? 0 : ticks >= 2147483647.0 ? 0x7FFFFFFF : s32(ticks);
  }
  SetSatisfied(info->GetMode() == CObjectiveConditionInfoTime::kModeLimit);
}

void CObjectiveConditionTime::OnLevelReadyToPlay() {
  if (Info()->GetStartTrigger() != CObjectiveConditionInfoTime::kStartMatchStart) return;
  mLevelStarted = true;
  if (!mRunning) StartTimer();
}

void CObjectiveConditionTime::OnStartMatch(const TMsgStartMatch&, CChannel* levelChannel) {
  // 1.
  if (CChannel* previous = mLevelChannel.Get()) previous->RemoveAllCallbacks(this);
  mLevelChannel = levelChannel;
  if (levelChannel)
    levelChannel->RegisterCallback<TMsgLevelStatusChanged>(this, &CObjectiveConditionTime::OnLevelStatusChanged);
  // 2. A host migration: the countdown goes on as it was.
  if (mMigrating) {
    mMigrating = false;
    return;
  }
  // 3.
  SetSatisfied(false);
  mRunning = false;
  // 4.
  if (!levelChannel) return;
  TMsgQueryLevelStatus query;
  levelChannel->SendMessage(query);
  if (query.mStatus == kLevelReadyToPlay) OnLevelReadyToPlay();
}

void CObjectiveConditionTime::OnLevelStatusChanged(const TMsgLevelStatusChanged* msg) {
  if (msg->mStatus == kLevelReadyToPlay) OnLevelReadyToPlay();
}

void CObjectiveConditionTime::OnConditionEvent(const TMsgObjectiveConditionEvent* msg) {
  using TInfo = CObjectiveConditionInfoTime;
  const TInfo* info = Info();
  // Its own reports are no other condition's.
  if (!info || !msg->mCondition || msg->mCondition == GetDescription() || mRunning) return;
  const bool wanted = (msg->mKind == TMsgObjectiveConditionEvent::kProgress && info->GetStartTrigger() == TInfo::kStartProgressUpdated) ||
                      (msg->mKind == TMsgObjectiveConditionEvent::kSatisfied && info->GetStartTrigger() == TInfo::kStartCondCompleted);
  if (wanted && NameIs(msg->mCondition->GetName(), info->GetTriggerConditionName())) StartTimer();
}

void CObjectiveConditionTime::Update() {
  if (mMigrating || mTicksLeft == -1) return;
  const s32 before = mTicksLeft--;
  if (before > 1) return;
  mTicksLeft = -1;
  mRunning = false;
  SetSatisfied(Info()->GetMode() == CObjectiveConditionInfoTime::kModeTimer);
}

void CObjectiveConditionTime::OnEndMatch(const TMsgEndMatch* msg) {
  if (msg->mReason == kEndMatchHostMigration) {
    mMigrating = true;
    return;
  }
  const CObjectiveConditionInfoTime* info = Info();
  mLevelStarted = false;
  mTicksLeft = -1;
  mRunning = false;
  SetSatisfied(info->GetMode() == CObjectiveConditionInfoTime::kModeTimer && info->GetTimeInSecs() == -1);
}

void CObjectiveConditionTime::OnReset() {
  using TInfo = CObjectiveConditionInfoTime;
  const TInfo* info = Info();
  mMigrating = false;
  if ((info->GetResetMode() == TInfo::kResetRestartTimeWhileInMatch && mLevelStarted) ||
      (info->GetResetMode() == TInfo::kResetRestartTime && mRunning)) {
    StartTimer();
    return;
  }
  mTicksLeft = -1;
  mRunning = false;
}

CObjectiveCondition* MakeTimeCondition() { return cfg::CreateObject<CObjectiveConditionTime>(0); }

}  // namespace qoz::game
