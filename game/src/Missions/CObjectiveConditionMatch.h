#pragma once
// The conditions that look at a match as a whole: its final standing over consecutive matches
// ("results"), one stat of the profile, of the player's entity or of the running live event ("stat"),
// and a countdown that must run out or must not ("time").
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Missions/CObjectiveCondition.h"
#include "Missions/ObjectiveConditionInfos.h"

namespace qoz::game {

class CEvent;
class CPlayerProfile;
class CStatsTable;
struct TMsgEndMatch;
struct TMsgEventResult;
struct TMsgFinishedMatchResults;
struct TMsgLevelStatusChanged;
struct TMsgObjectiveConditionEvent;
struct TMsgPlayerProfileSet;
struct TMsgStatChanged;

// Type "results".
class CObjectiveConditionResults final : public CObjectiveCondition {
 public:
  bool LoadProgress(const resLock& node) override;
  bool SaveProgress(res::CEditResRef& node) override;
  bool GetProgress(s32* current, s32* target) const override;
  void OnStartMatch(const TMsgStartMatch& message, CChannel* levelChannel) override;
  void OnReset() override { mMatchCount = 0; }
  void OnFinishedMatchResults(const TMsgFinishedMatchResults* msg);
  void OnEndMatch(const TMsgEndMatch* msg);
  s32 GetMatchCount() const { return mMatchCount; }

 private:
  const CObjectiveConditionInfoResults* Info() const;
  s32 mMatchCount = 0;
  WeakPtr<CChannel> mLevelChannel;
};

// What the stat condition needs of the live events: the stats table of an event. The events install
// it (a live event does as it is made); until then an "event_stat" condition follows no table and
// counts nothing. The results an event reports reach the conditions as TMsgEventResult on
// "Application", where the events game module passes them on.
using TEventStatsSource = CStatsTable* (*)(CEvent* event);
// Answers the previous source; null removes it.
TEventStatsSource SetObjectiveEventStatsSource(TEventStatsSource source);

// Type "stat".
class CObjectiveConditionStat final : public CObjectiveCondition {
 public:
  ~CObjectiveConditionStat() override;
  bool Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) override;
  bool LoadProgress(const resLock& node) override;
  bool SaveProgress(res::CEditResRef& node) override;
  bool GetProgress(s32* current, s32* target) const override;
  void OnPlayerCreated(CEntity* player) override;
  void OnReset() override { mValue = 0.0f; }
  void OnStatChanged(const TMsgStatChanged* msg);
  void OnPlayerProfileSet(const TMsgPlayerProfileSet* msg);
  // An event's result: kinds 0 and 2 follow the event's stats table.
  void OnEventResult(CEvent* event, s32 kind);
  void OnEventResultMsg(const TMsgEventResult* msg);
  float GetValue() const { return mValue; }

 private:
  const CObjectiveConditionInfoStat* Info() const;
  // Follows the table's stat (the one followed before is left) and settles the current value.
  void Follow(CStatsTable* table);
  void Leave();
  float mValue = 0.0f;
  CChannel mStatChannel;
  WeakPtr<CStatsTable> mTable;
};

// Type "time": 30 ticks a second of "time_in_secs", one tick per objective update.
class CObjectiveConditionTime final : public CObjectiveCondition {
 public:
  static constexpr s32 kTicksPerSecond = 30;

  bool Init(const CObjectiveConditionInfo* description, CChannel* objectiveChannel) override;
  void Update() override;
  void OnStartMatch(const TMsgStartMatch& message, CChannel* levelChannel) override;
  void OnReset() override;
  void OnEndMatch(const TMsgEndMatch* msg);
  void OnConditionEvent(const TMsgObjectiveConditionEvent* msg);
  void OnLevelStatusChanged(const TMsgLevelStatusChanged* msg);
  s32 GetTicksLeft() const { return mTicksLeft; }
  bool IsRunning() const { return mRunning; }

 private:
  const CObjectiveConditionInfoTime* Info() const;
  void StartTimer();
  void OnLevelReadyToPlay();
  s32 mTicksLeft = -1;
  bool mRunning = false;
  bool mLevelStarted = false;
  bool mMigrating = false;
  WeakPtr<CChannel> mLevelChannel;
};

CObjectiveCondition* MakeResultsCondition();
CObjectiveCondition* MakeStatCondition();
CObjectiveCondition* MakeTimeCondition();

}  // namespace qoz::game
