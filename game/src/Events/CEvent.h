#pragma once
// One live event while it runs on the device: a description of the events library, its start and
// end on the reference clock (seconds), the player's way through its tiers (each an objective,
// played in number order, the lowest not completed being the current tier), counters of the matches
// played per game and match mode, and the hooks through which it changes the matches it follows:
// pick-ups, the local player's awards, HUD elements, the level's stats and the current tier's
// progress. The events game module creates it, initialises it from the description and the player's
// saved properties, ticks, saves and destroys it, and hears all it reports as TMsgEventResult on the
// result channel.
#include "Data/CStatsTable.h"
#include "Events/EventMessages.h"
#include "Game/CChannel.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CEventInfo;
class CObjective;
class CObjectiveInfo;
struct TMsgEndMatch;
struct TMsgObjectiveEvent;
struct TMsgPlayerCreated;
struct TMsgQueryHUDElementConfig;
struct TMsgRefTimeUpdated;
struct TMsgStartMatch;

class CEvent : public CWeakRefTarget {
 public:
  enum EState : s32 { Active = 0, Inactive = 1, Expired = 2, Complete = 3, OutOfSynch = 4 };
  // Counters only for game modes 0..1 and match modes 0..1.
  static constexpr u32 kModes = 2;
  // Saved properties past these bounds are read only this far.
  static constexpr u32 kMaxSavedTiers = 256;

  struct TCompletedTier {
    u32 mTime = 0;
    const CObjectiveInfo* mTier = nullptr;
  };
  struct TData {
    TData() : mStats("EventStatsTable") {}
    dtl::vector<TCompletedTier> mCompletedTiers;
    // One per tier not completed, from the highest tier down: the last is the current tier.
    dtl::vector<CObjective*> mObjectives;
    CStatsTable mStats;
    bool mStatsSubscribed = false;
  };

  CEvent();
  ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // 1 when the event runs; 0 otherwise (the caller destroys it).
  int Init(const CEventInfo* description, u32 start, u32 end, CChannel* resultChannel, const resLock& saved);
  // 1 when the event stats table was written; 0 for an empty node.
  int Save(res::CEditResRef& node) const;
  // Ticks the current objective while time is left.
  void Update();
  void Finish(EState state, u32 time);

  u32 GetCurrentTierNumber() const;
  const CObjectiveInfo* GetCurrentTierInfo() const;
  int GetCurrentProgress(s32* current, s32* target) const;
  // Answers 1 with the fraction of the event done; 0 for a null pointer.
  int GetCompletion(float* out) const;
  bool GetRecommendedItems(dtl::vector<u32>* items) const;
  bool IsAvailableForMatch(s32 gameMode, s32 matchMode) const;
  template <class TRecord>
  bool IsAvailableForMatch(const TRecord& record) const {
    return IsAvailableForMatch(record.mGameMode, record.mMatchMode);
  }
  bool IsActiveOrComplete() const { return mState == Active || mState == Complete; }
  static const char* GetStateName(s32 state);
  CStatsTable* GetStatsTable() const { return mData ? &mData->mStats : nullptr; }
  const TData* GetData() const { return mData; }
  CChannel* GetEventChannel() { return &mEventChannel; }
  bool IsInMatch() const { return mInMatch; }
  u32 GetStartTime() const { return mStartTime; }
  u32 GetEndTime() const { return mEndTime; }

  // Counters by [game mode][match mode].
  u32 GetTierElapsedSeconds(u32 gameMode, u32 matchMode) const { return Counter(mTierSeconds, gameMode, matchMode); }
  u32 GetTierMatches(u32 gameMode, u32 matchMode) const { return Counter(mTierMatches, gameMode, matchMode); }
  u32 GetTotalElapsedSeconds(u32 gameMode, u32 matchMode) const { return Counter(mTotalSeconds, gameMode, matchMode); }
  u32 GetTotalMatches(u32 gameMode, u32 matchMode) const { return Counter(mTotalMatches, gameMode, matchMode); }

  void OnMsgObjectiveEvent(const TMsgObjectiveEvent* msg);
  void OnMsgRefTimeUpdated(const TMsgRefTimeUpdated* msg);
  void OnMsgEndMatch(const TMsgEndMatch* msg, CChannel* channel);
  void OnMsgStartMatch(const TMsgStartMatch* msg);
  void OnMsgQueryHUDElementConfig(const TMsgQueryHUDElementConfig* msg);
  void OnMsgPlayerCreated(const TMsgPlayerCreated* msg);

  // Read directly by the events game module, which also clears the is-new flag.
  const CEventInfo* mDescription = nullptr;
  EState mState = Inactive;
  bool mIsNew = true;
  s32 mRemaining = 0;

 private:
  static u32 Counter(const u32 (&counters)[kModes][kModes], u32 gameMode, u32 matchMode) {
    return gameMode < kModes && matchMode < kModes ? counters[gameMode][matchMode] : 0;
  }
  CObjective* CurrentObjective() const;
  u32 TierNumberOf(const CObjective* objective) const;
  bool IsCompleted(const CObjectiveInfo* tier) const;
  int BeginCurrentTier();
  void SetState(EState state);
  void PushProgressStats(u32 kind);
  void SendResult(u32 result, u32 tier, u32 time);
  // The reference time asked on the channel; 0 when nobody answers.
  static u32 AskRefTime(CChannel* channel);
  void DestroyObjectives();
  void RemoveApplicationHandlers();
  void SubscribeStats();
  void UnsubscribeStats();
  void LoadCounters(const resLock& stats);

  TData* mData;
  CChannel mEventChannel;
  // The events game module's channel; a module gone before the event silences its results.
  WeakPtr<CChannel> mResultChannelRef;
  WeakPtr<CChannel> mApplication;
  WeakPtr<CChannel> mMatchChannel;
  u32 mStartTime = 0;
  u32 mEndTime = 0;
  bool mInMatch = false;
  u32 mTierSeconds[kModes][kModes] = {};
  u32 mTierMatches[kModes][kModes] = {};
  u32 mTotalSeconds[kModes][kModes] = {};
  u32 mTotalMatches[kModes][kModes] = {};
};

}  // namespace qoz::game
