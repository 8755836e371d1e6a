#include "Missions/CObjective.h"

#include "Data/DataReaders.h"
#include "Entities/CEntity.h"
#include "Game/CChannelRegistry.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "Missions/CObjectiveCondition.h"
#include "Missions/ObjectiveMessages.h"
#include "Profile/ProfileTypes.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"

namespace qoz::game {

namespace {

using TId = qot::HashStringNS;

// Words 0, 1, 2, 4 and 5 are set while a match is configured.
bool IsConfigured(const TMatchConfig& config) {
  return config.mGameMode != -1 && config.mMatchMode != -1 && config.mPrivacy != -1 && config.mTimeLimit != -1 &&
         config.mScoreLimit != -1;
}

s32 ToCount(u32 value) { return value > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(value); }

}  // namespace

class CObjective::TWalk {
 public:
  explicit TWalk(CObjective* objective) : mObjective(objective), mGeneration(objective->mGeneration) {
    ++objective->mWalking;
  }
  ~TWalk() {
    if (--mObjective->mWalking == 0) mObjective->DestroyDiscarded();
  }
  TWalk(const TWalk&) = delete;
  TWalk& operator=(const TWalk&) = delete;
  // False once the sets the walk started on were discarded.
  bool Live() const { return mGeneration == mObjective->mGeneration; }

 private:
  CObjective* mObjective;
  u32 mGeneration;
};

template <class F>
void CObjective::ForEachCondition(F&& call) {
  if (!mSets) return;
  const TWalk walk(this);
  for (u32 s = 0; walk.Live() && s < mSets->size(); ++s) {
    TConditionsSet* set = (*mSets)[s];
    for (u32 c = 0; walk.Live() && c < set->mConditions.size(); ++c) call(set->mConditions[c]);
  }
}

CObjective::CObjective() : mSets(cfg::CreateObject<TConditionsSets>(0)) {}

CObjective::~CObjective() {
  DestroyConditions();
  DestroyDiscarded();
  cfg::DestroyObject(0, mSets);
  mSets = nullptr;
  mPlayer = nullptr;
}

bool CObjective::Init(CChannel* ownerChannel, CChannel* matchChannel, const CObjectiveInfo* description) {
  if (!ownerChannel || !description) return false;
  mOwnerChannel = ownerChannel;
  mDescription = description;
  // A second binding replaces the first rather than doubling the handlers.
  mChannel.RemoveAllCallbacks(this);
  mChannel.RegisterCallback<TMsgObjectiveConditionEvent>(this, &CObjective::OnConditionEvent);
  if (matchChannel) {
    matchChannel->RemoveAllCallbacks(this);
    matchChannel->RegisterCallback<TMsgStartMatch>(this, &CObjective::OnStartMatch);
    matchChannel->RegisterCallback<TMsgEndMatch>(this, &CObjective::OnEndMatch);
    matchChannel->RegisterCallback<TMsgPauseGame>(this, &CObjective::OnPauseGame);
  }
  mEpochStartTime = u32(ProfileUnixSeconds());
  return true;
}

void CObjective::SetActive(bool active) {
  if (!active) {
    DestroyConditions();
    return;
  }
  if (!mDescription || !mSets || !mSets->empty()) return;
  // 1.
  for (u32 s = 0; s < mDescription->GetSetCount(); ++s) {
    const CObjectiveInfo::TConditionsSet* description = mDescription->GetSet(s);
    if (!description) continue;
    TConditionsSet* set = cfg::CreateObject<TConditionsSet>(0);
    if (!set) continue;
    set->mDescription = description;
    for (u32 c = 0; c < description->mConditionCount; ++c) {
      CObjectiveCondition* condition = CreateObjectiveCondition(description->mConditions[c], &mChannel);
      if (condition && !set->mConditions.push_back(condition)) DestroyObjectiveCondition(condition);
    }
    if (!mSets->push_back(set)) {
      for (CObjectiveCondition* condition : set->mConditions) DestroyObjectiveCondition(condition);
      cfg::DestroyObject(0, set);
    }
  }
  // 2.
  CChannelRegistry* registry = CChannelRegistry::Get();
  CChannel* application = registry->FindChannel("Application");
  CChannel* level = registry->FindChannel("Level");
  if (!application || !level) return;
  // 3.
  TMatchConfig config;
  application->SendMessage(TMsgQueryMatchConfig{&config});
  if (!IsConfigured(config) || !mDescription->IsMatchHonoured(config)) return;
  // 4.
  TMsgStartMatch start;
  start.mSetup = config;
  start.mLevelChannel = level;
  OnStartMatch(&start);
  // 5.
  TMsgQueryLocalPlayer query;
  level->SendMessage(query);
  if (query.mEntity && query.mPlayerId.IsValid()) {
    TMsgPlayerCreated created;
    created.mPlayerId = query.mPlayerId;
    created.mEntity = query.mEntity;
    created.mLocal = 1;
    OnPlayerCreated(&created);
  }
}

void CObjective::DestroyConditions() {
  if (!mSets || mSets->empty()) return;
  ++mGeneration;
  if (!mWalking) {
    for (TConditionsSet* set : *mSets) {
      for (CObjectiveCondition* condition : set->mConditions) DestroyObjectiveCondition(condition);
      cfg::DestroyObject(0, set);
    }
    mSets->clear();
    return;
  }
  // A walk still holds these conditions: they hear nothing more from any channel, and go when the
  // walk ends.
  for (TConditionsSet* set : *mSets)
    for (CObjectiveCondition* condition : set->mConditions) WeakRefClearAll(condition->GetWeakRefHead());
  if (mDiscarded.empty()) {
    mDiscarded.swap(*mSets);
    return;
  }
  // Kept unfreed rather than freed under the walk when the list cannot grow.
  for (TConditionsSet* set : *mSets) mDiscarded.push_back(set);
  mSets->clear();
}

void CObjective::DestroyDiscarded() {
  TConditionsSets discarded;
  discarded.swap(mDiscarded);
  for (TConditionsSet* set : discarded) {
    for (CObjectiveCondition* condition : set->mConditions) DestroyObjectiveCondition(condition);
    cfg::DestroyObject(0, set);
  }
}

void CObjective::Update() {
  if (!mSets || mPaused || IsCompleted()) return;
  ForEachCondition([](CObjectiveCondition* condition) { condition->Update(); });
}

bool CObjective::IsCompleted() const {
  if (!mSets) return false;
  for (const TConditionsSet* set : *mSets)
    if (set->mCompleted >= set->mDescription->mRepeat) return true;
  return false;
}

void CObjective::ResetAll() {
  ++mResetting;
  ForEachCondition([](CObjectiveCondition* condition) { condition->Reset(); });
  --mResetting;
}

void CObjective::PostEvent(s32 kind) {
  if (CChannel* owner = mOwnerChannel.Get()) owner->DelayMessage(TMsgObjectiveEvent{kind, mDescription}, 0);
}

void CObjective::OnConditionEvent(const TMsgObjectiveConditionEvent* msg) {
  if (!mSets || IsCompleted()) return;
  switch (msg->mKind) {
    case TMsgObjectiveConditionEvent::kProgress:
      PostEvent(TMsgObjectiveEvent::kProgressChanged);
      return;
    case TMsgObjectiveConditionEvent::kFailed:
      // A failure reported by a condition that a running reset reaches starts no second reset: that
      // one resets every condition already, and each nested reset would reach every condition again,
      // the conditions that reset everything on failure taking turns (n of them took n! resets).
      if (!mResetting) ResetAll();
      return;
    case TMsgObjectiveConditionEvent::kSatisfied: {
      if (mResetting) return;
      TConditionsSet* done = nullptr;
      for (u32 s = 0; s < mSets->size() && !done; ++s) {
        TConditionsSet* set = (*mSets)[s];
        bool all = true;
        for (u32 c = 0; c < set->mConditions.size() && all; ++c) all = set->mConditions[c]->IsSatisfied();
        if (all) done = set;
      }
      if (!done) return;
      ++done->mCompleted;
      if (IsCompleted()) {
        PostEvent(TMsgObjectiveEvent::kCompleted);
        return;
      }
      ResetAll();
      PostEvent(TMsgObjectiveEvent::kProgressChanged);
      return;
    }
    default:
      return;
  }
}

void CObjective::LeaveLevelChannel() {
  if (CChannel* level = mLevelChannel.Get()) level->RemoveCallback<TMsgPlayerCreated>(this, &CObjective::OnPlayerCreated);
  mLevelChannel = nullptr;
}

void CObjective::OnStartMatch(const TMsgStartMatch* msg) {
  if (!mDescription || !mSets) return;
  if (mDescription->IsMatchHonoured(msg->mSetup)) {
    // One handler per level channel however often its matches start.
    if (msg->mLevelChannel != mLevelChannel.Get()) {
      LeaveLevelChannel();
      if (msg->mLevelChannel) msg->mLevelChannel->RegisterCallback<TMsgPlayerCreated>(this, &CObjective::OnPlayerCreated);
      mLevelChannel = msg->mLevelChannel;
    }
    mMatchConfig = msg->mSetup;
    ForEachCondition([msg](CObjectiveCondition* condition) { condition->OnStartMatch(*msg, msg->mLevelChannel); });
    return;
  }
  ForEachCondition([](CObjectiveCondition* condition) {
    if (condition->GetDescription()->IsFailOnMatchConfigNotHonored()) condition->Reset();
  });
}

void CObjective::OnEndMatch(const TMsgEndMatch*) {
  mMatchConfig = TMatchConfig();
  LeaveLevelChannel();
  mPlayer = nullptr;
}

void CObjective::OnPauseGame(const TMsgPauseGame* msg) {
  if (msg->mGameMode == 0) mPaused = msg->mPaused;
}

void CObjective::OnPlayerCreated(const TMsgPlayerCreated* msg) {
  if (!msg->mLocal || !msg->mEntity || !mSets) return;
  mPlayer = msg->mEntity;
  ForEachCondition([msg](CObjectiveCondition* condition) { condition->OnPlayerCreated(msg->mEntity); });
}

CEntity* CObjective::GetLocalPlayer() const { return mPlayer.Get(); }

bool CObjective::IsMatchRunning() const { return IsConfigured(mMatchConfig) && mLevelChannel.Get(); }

bool CObjective::GetProgress(s32* current, s32* target) const {
  if (!mSets) return false;
  const bool inMatch = IsMatchRunning();
  bool found = false;
  s32 bestCurrent = 0;
  s32 bestTarget = 0;
  float bestRatio = 0.0f;
  for (const TConditionsSet* set : *mSets) {
    const s32 show = set->mDescription->mShowProgress;
    if (show != CObjectiveInfo::kProgressAlways && !(inMatch && show == CObjectiveInfo::kProgressInGame)) continue;
    s32 setCurrent = 0;
    s32 setTarget = 0;
    bool answered = false;
    if (set->mDescription->mRepeat <= 1)
      for (u32 c = 0; c < set->mConditions.size() && !answered; ++c)
        answered = set->mConditions[c]->GetProgress(&setCurrent, &setTarget);
    if (!answered) {
      setCurrent = ToCount(set->mCompleted);
      setTarget = ToCount(set->mDescription->mRepeat);
    }
    // A target of 0 counts as no progress rather than a division by zero.
    const float ratio = setTarget != 0 ? float(setCurrent) / float(setTarget) : 0.0f;
    if (!found || ratio >= bestRatio) {
      found = true;
      bestCurrent = setCurrent;
      bestTarget = setTarget;
      bestRatio = ratio;
    }
  }
  if (!found || bestCurrent == -1) return false;
  if (current) *current = bestCurrent;
  if (target) *target = bestTarget;
  return true;
}

bool CObjective::SaveProgress(res::CEditResRef& node) const {
  res::EditRes* tree = node.GetRes();
  if (!tree || !mSets) return true;
  res::CEditResRef progress = tree->NewCell(res::TYPE_DICT);
  for (const TConditionsSet* set : *mSets) {
    res::CEditResRef entry = tree->NewCell(res::TYPE_DICT);
    entry.AddPair(TId("completed"), set->mCompleted);
    for (CObjectiveCondition* condition : set->mConditions) {
      res::CEditResRef saved = tree->NewCell(res::TYPE_DICT);
      condition->SaveProgress(saved);
      entry.AddPairCell(TId(condition->GetDescription()->GetName()), saved);
    }
    progress.AddPairCell(TId(set->mDescription->GetName()), entry);
  }
  node.AddPairCell(TId("conditions_progress"), progress);
  node.AddPair(TId("epoch_start_time"), mEpochStartTime);
  return true;
}

bool CObjective::LoadProgress(const resLock& node) {
  if (!mSets) return true;
  // 1.
  mEpochStartTime = ResReadUInt(node.DictFind("epoch_start_time"), mEpochStartTime);
  // 2.
  const TWalk walk(this);
  const resLock progress = node.DictFind("conditions_progress");
  if (!progress.IsEmpty()) {
    // Names are keys without regard to case, and a key is saved once: a set or condition named as
    // an earlier one had nothing of its own saved, and the earlier one's entry is not its progress.
    dtl::vector<TId> setKeys;
    for (u32 s = 0; walk.Live() && s < mSets->size(); ++s) {
      TConditionsSet* set = (*mSets)[s];
      const TId setKey(set->mDescription->GetName());
      if (setKeys.contains(setKey) || !setKeys.push_back(setKey)) continue;
      const resLock entry = progress.DictFind(setKey);
      if (entry.IsEmpty()) continue;
      set->mCompleted = ResReadUInt(entry.DictFind("completed"), set->mCompleted);
      dtl::vector<TId> conditionKeys;
      for (u32 c = 0; walk.Live() && c < set->mConditions.size(); ++c) {
        CObjectiveCondition* condition = set->mConditions[c];
        const TId conditionKey(condition->GetDescription()->GetName());
        if (conditionKeys.contains(conditionKey) || !conditionKeys.push_back(conditionKey)) continue;
        const resLock saved = entry.DictFind(conditionKey);
        if (!saved.IsEmpty()) condition->LoadProgress(saved);
      }
    }
    return true;
  }
  // 3.
  const u32 completed = ResReadUInt(node.DictFind("completed"), 0);
  for (u32 s = 0; walk.Live() && s < mSets->size(); ++s) {
    TConditionsSet* set = (*mSets)[s];
    bool found = false;
    for (u32 c = 0; walk.Live() && c < set->mConditions.size(); ++c) {
      CObjectiveCondition* condition = set->mConditions[c];
      const resLock saved = node.DictFind(TId(condition->GetDescription()->GetName()));
      if (saved.IsEmpty()) continue;
      condition->LoadProgress(saved);
      found = true;
    }
    if (found) set->mCompleted = completed;
  }
  return true;
}

}  // namespace qoz::game
