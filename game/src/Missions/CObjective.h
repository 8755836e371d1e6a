#pragma once
// The live instance of an objective description: a mission, an achievement or a live event. It owns
// one runtime condition per condition description, grouped in its description's sets, follows the
// match messages on the channel its owner gives, counts how often a set was completed, tells its
// owner when it progressed or is completed, and saves and restores its progress.
//
// Its owner creates it, binds it with Init, activates it, restores its saved progress, calls Update
// every frame, reacts to TMsgObjectiveEvent on its own channel, and saves the progress.
#include "App/AppMessages.h"
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Missions/CObjectiveInfo.h"
#include "qot/dtl/vector.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CEntity;
class CObjectiveCondition;
struct TMsgObjectiveConditionEvent;
struct TMsgPlayerCreated;

class CObjective : public CWeakRefTarget {
 public:
  struct TConditionsSet {
    const CObjectiveInfo::TConditionsSet* mDescription = nullptr;
    // In the order of the set's descriptions; a description that built no condition has none.
    dtl::vector<CObjectiveCondition*> mConditions;
    u32 mCompleted = 0;
  };
  // Each set stays where it is while conditions report about it.
  struct TConditionsSets : dtl::vector<TConditionsSet*> {};

  CObjective();
  ~CObjective();
  CObjective(const CObjective&) = delete;
  CObjective& operator=(const CObjective&) = delete;

  // Keeps the owner's channel and the description and listens to the match messages on the match
  // channel ("Application"); false, with nothing registered, when the owner channel or the
  // description is null. Stamps the start time.
  bool Init(CChannel* ownerChannel, CChannel* matchChannel, const CObjectiveInfo* description);
  // True builds the conditions (once) and catches up with a match already running; false destroys
  // them and the sets.
  void SetActive(bool active);
  // Nothing once completed or while paused.
  void Update();
  // The progress shown to the player; false when no set qualifies.
  bool GetProgress(s32* current, s32* target) const;
  bool HasConditionSets() const { return mSets && !mSets->empty(); }
  bool IsCompleted() const;
  // Restores the layout SaveProgress writes, or the older flat one; a node without the keys leaves
  // the counts as they are. Always true.
  bool LoadProgress(const resLock& node);
  // Writes "conditions_progress" and "epoch_start_time" into the dictionary. Always true.
  bool SaveProgress(res::CEditResRef& node) const;

  const CObjectiveInfo* GetDescription() const { return mDescription; }
  const TConditionsSets* GetSets() const { return mSets; }
  // Unix seconds of the profiles' clock when Init ran (or as restored).
  u32 GetEpochStartTime() const { return mEpochStartTime; }
  CChannel* GetChannel() { return &mChannel; }
  bool IsPaused() const { return mPaused; }
  // The running match's configuration; the empty one outside a match.
  const TMatchConfig& GetMatchConfig() const { return mMatchConfig; }
  CChannel* GetLevelChannel() const { return mLevelChannel.Get(); }
  CEntity* GetLocalPlayer() const;

  void OnConditionEvent(const TMsgObjectiveConditionEvent* msg);
  void OnStartMatch(const TMsgStartMatch* msg);
  void OnEndMatch(const TMsgEndMatch* msg);
  void OnPauseGame(const TMsgPauseGame* msg);
  void OnPlayerCreated(const TMsgPlayerCreated* msg);

 private:
  class TWalk;
  // Calls each condition of each set in order; the walk stops once the sets are discarded.
  template <class F>
  void ForEachCondition(F&& call);
  void DestroyConditions();
  void DestroyDiscarded();
  void ResetAll();
  void PostEvent(s32 kind);
  bool IsMatchRunning() const;
  // Stops listening to the stored level channel's player notices.
  void LeaveLevelChannel();

  const CObjectiveInfo* mDescription = nullptr;
  TConditionsSets* mSets;
  WeakPtr<CChannel> mOwnerChannel;
  CChannel mChannel;
  bool mPaused = false;
  // A reset of every condition is running: reports of satisfaction do not count, and failures
  // start no other reset.
  u32 mResetting = 0;
  u32 mEpochStartTime = 0;
  TMatchConfig mMatchConfig;
  WeakPtr<CChannel> mLevelChannel;
  WeakPtr<CEntity> mPlayer;
  // Walks over the conditions under way, and the sets a deactivation discarded during one: a
  // condition can have its objective deactivated from inside its own call, and the sets outlive
  // the outermost walk.
  u32 mWalking = 0;
  u32 mGeneration = 0;
  TConditionsSets mDiscarded;
};

}  // namespace qoz::game
