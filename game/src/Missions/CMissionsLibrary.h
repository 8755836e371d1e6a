#pragma once
// Missions: objectives the player takes on three at a time, one per slot, in rising tiers, with a
// gold reward each time a number of missions has been completed. The library makes mission
// descriptions, files them by tier as well as by type, and keeps the table of completion rewards.
#include "Missions/CObjectivesLibrary.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"

namespace qoz::game {

enum EMissionSlot : s32 { MISSION_SLOT_NONE = -1, MISSION_SLOT_FIDELITY = 0, MISSION_SLOT_SKILL = 1, MISSION_SLOT_WILDCARD = 2 };
constexpr u32 kMissionSlotCount = 3;

enum EMissionIcon : s32 {
  MISSION_ICON_NONE = -1,
  MISSION_ICON_KILL = 0,
  MISSION_ICON_TIMED = 1,
  MISSION_ICON_BUY = 2,
  MISSION_ICON_RUN = 3,
  MISSION_ICON_SCORE = 4,
  MISSION_ICON_SKILL = 5,
  MISSION_ICON_FIDELITY = 6,
  MISSION_ICON_MEDAL = 7,
};
constexpr u32 kMissionIconCount = 8;

// "fidelity", "skill", "wildcard"; -1 for another name.
s32 MissionSlotFromName(const char* name);
// "UNKNOWN SLOT" outside the table.
const char* MissionSlotName(s32 slot);
// "kill" ... "medal"; -1 for another name.
s32 MissionIconFromName(const char* name);
// The icon's texture; "" outside the table.
const char* MissionIconTexture(s32 icon);

class CMissionInfo final : public CObjectiveInfo {
 public:
  using CObjectiveInfo::Load;
  // The objective's keys (no defaults), then "slot", "tier" and "icon"; false when any fails.
  virtual bool Load(const char* name, const resLock& node);

  s32 GetSlot() const { return mSlot; }
  u32 GetTier() const { return mTier; }
  s32 GetIcon() const { return mIcon; }

 private:
  s32 mSlot = MISSION_SLOT_NONE;
  u32 mTier = 1;
  s32 mIcon = MISSION_ICON_NONE;
};

class CMissionsLibrary final : public CObjectivesLibrary {
 public:
  using TMissionList = dtl::vector<const CMissionInfo*>;
  struct TMissionsData {
    struct TReward {
      s32 mThreshold = 0;  // completed missions at which the reward is reached, counted from the start
      s32 mGold = 0;
    };
    // By ascending tier, each list in load order; the descriptions belong to the base library.
    dtl::vector<dtl::pair<u32, TMissionList>> mByTier;
    dtl::vector<TReward> mRewards;
  };

  // The singleton, created on first use.
  static CMissionsLibrary* Get();
  using CObjectivesLibrary::Get;

  CMissionsLibrary();
  ~CMissionsLibrary() override;

  CObjectiveInfo* CreateInfo(const char* name, const resLock& node) override;
  void Clear() override;
  // Each element's "completed" adds to the running threshold; nothing unless the node is an array.
  void LoadRewards(const resLock& rewards);

  // The mission of that name, among the descriptions of type mission.
  const CMissionInfo* FindMission(const char* name) const;
  // False when the tier has no mission.
  bool GetMissionsOfTier(u32 tier, const TMissionList** out) const;
  // Over every tier.
  u32 GetMissionCount() const;
  u32 GetTierCount() const;
  // The n-th tier in ascending order; 0 past the end.
  u32 GetTierAt(u32 index) const;

  u32 GetRewardCount() const { return mMissions ? mMissions->mRewards.size() : 0; }
  // The number of leading rewards whose threshold the count reaches: the index of the first reward
  // not reached yet.
  u32 GetRewardIndex(s32 completed) const;
  // 0 for a negative index or one past the end.
  s32 GetRewardThreshold(s32 index) const;
  s32 GetRewardGold(s32 index) const;

 protected:
  void OnInfoDropped(const CObjectiveInfo* info) override;

 private:
  // Files the missions made since the last filing into their tiers: all at once, so that a document
  // in any order of tiers files in n log n.
  void FileMissions() const;

  TMissionsData* mMissions;
  u32 mMissionCount = 0;
  mutable dtl::vector<const CMissionInfo*> mUnfiled;
};

}  // namespace qoz::game
