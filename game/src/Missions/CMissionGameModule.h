#pragma once
// Runs the player's missions: each of the three slots (fidelity, skill, wildcard) holds at most one
// running objective, chosen from the missions library by tier. The module follows their completion,
// pays their grind and experience, remembers the completed ones, keeps the whole state in the active
// player profile ("missions") and walks the gold rewards of the completed count with the game states.
// The game states drive it through its "TARVOCK_" triggers; layouts read it through its providers.
#include "Game/CChannel.h"
#include "Game/WeakPtr.h"
#include "Missions/CMissionProviders.h"
#include "Missions/CMissionsLibrary.h"
#include "gut/IGameModule.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/set.h"
#include "qot/dtl/vector.h"
#include "res/resLock.h"

namespace qoz {
class CPropTable;
}

namespace qoz::game {

class CObjective;
struct TMsgBuyResponse;
struct TMsgLaunchMission;
struct TMsgObjectiveEvent;
struct TMsgPlayerProfileCreated;
struct TMsgPlayerProfileSet;
struct TMsgQueryActiveMissionTags;

class CMissionGameModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "MissionModule";
  // The name of the channel its missions report to.
  static constexpr const char* kChannelName = "MissionGameModule";
  static constexpr const char* kSkipTag = "skip_mission";

  using TCompleted = dtl::vector<dtl::pair<u32, dtl::vector<const CMissionInfo*>>>;
  struct TData {
    CObjective* mActive[kMissionSlotCount] = {};
    CMissionProvider* mSlots[kMissionSlotCount] = {};
    // By rising tier, each in completion (or load) order.
    TCompleted mCompleted;
    // The same missions, to tell a completed one without walking its tier.
    dtl::set<const CMissionInfo*> mCompletedSet;
    CMissionsProvider* mRewards = nullptr;
  };

  // Where the module's actions go instead of the game states (gui false) and the GUI's listeners
  // (gui true), for a caller that watches them.
  using TActionSink = dtl::delegate<void(const qot::HashStringNS& action, bool gui)>;
  // Where the program prints each mission started and completed (one line each); null for none.
  using TReportSink = void (*)(const char* text, bool error);
  static void SetReportSink(TReportSink sink);

  CMissionGameModule();
  ~CMissionGameModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override;
  TTypeKey GetTypeId() override { return dtl::TypeId<CMissionGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  // Null for an empty slot or one outside the table.
  CObjective* GetActiveMission(s32 slot) const;
  CMissionProvider* GetSlotProvider(s32 slot) const;
  CMissionsProvider* GetRewardsProvider() const { return mData ? mData->mRewards : nullptr; }
  u32 GetCompletedCount() const;
  const TCompleted* GetCompleted() const { return mData ? &mData->mCompleted : nullptr; }
  CChannel* GetChannel() { return mChannel; }
  void SetActionSink(const TActionSink& sink) { mActionSink = sink; }

  CObjective* StartMission(const CMissionInfo* mission, s32 slot, bool isNew);
  bool LaunchNextMission(s32 slot);
  void LaunchNextMissions();
  const CMissionInfo* FindAvailableMission(const CMissionsLibrary::TMissionList& missions, s32 slot) const;
  void OnMissionCompleted(const CObjectiveInfo* mission, bool forced);
  bool SaveMissionsData();
  bool LoadMissionsData(const resLock& tree);
  void CheckMissionsRewardClaimed();
  // The missions library is read again: the running, completed and finished missions point into the
  // descriptions read before, so they are dropped before it is cleared and read back from the
  // active profile once it is read.
  void DropMissions();
  void RestoreMissions();

  void OnPlayerProfileSet(const TMsgPlayerProfileSet* msg, CChannel* channel);
  void OnPlayerProfileCreated(const TMsgPlayerProfileCreated* msg);
  void OnLaunchMission(const TMsgLaunchMission* msg);
  void OnBuyResponse(const TMsgBuyResponse* msg);
  void OnObjectiveEvent(const TMsgObjectiveEvent* msg);
  void OnQueryActiveMissionTags(const TMsgQueryActiveMissionTags* msg);

  // The triggers of the game states.
  void CheckFinishedMission(const CPropTable& arguments);
  void ClearFinishedMission(const CPropTable& arguments);
  void LaunchNextMissionTrigger(const CPropTable& arguments);
  void ClearNewMissions();
  void ClearCompletedMissions();
  void CheckAllMissionsCompleted();
  void ClaimMissionsReward();
  void CheckNextMissionsRewardClaimed();
  void ResetMissionsRewardCheck();
  void CompleteMission(const CPropTable& arguments);
  void CompleteMissions(const CPropTable& arguments);
  void SetSkipMissionMode(const CPropTable& arguments);
  void SkipMission(const CPropTable& arguments);

 private:
  void ClearMissions();
  bool IsActive(const CObjectiveInfo* mission) const;
  bool IsCompleted(const CMissionInfo* mission) const;
  void AddCompleted(const CMissionInfo* mission);
  u32 StartTier() const;
  void MarkSlotsChanged();
  void RaiseState(const char* action);
  void RaiseState(const char* format, s32 slot);
  void SendGuiAction(const char* format, s32 slot);
  void Report(const char* what, const CMissionInfo* mission, s32 slot) const;

  TData* mData = nullptr;
  WeakPtr<CChannel> mApplication;
  CChannel* mChannel = nullptr;
  s32 mPendingSkipSlot = -1;
  TActionSink mActionSink;
};

}  // namespace qoz::game
