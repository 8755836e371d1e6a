#pragma once
// The description of an objective, shared by missions, achievements and live events: one or more
// condition sets (each a list of condition descriptions to satisfy a number of times), the match
// modes in which it counts, its rewards (experience, grind, score, prize items) and the shop items it
// shows the player. What the rewards mean is decided by the owner of the objective.
//
// Descriptions are read once by the objectives libraries and never change afterwards; the runtime
// objectives keep plain pointers to them.
#include "Data/MatchNames.h"
#include "Missions/CObjectiveConditionInfo.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::game {

class CTagList;
struct TMatchConfig;

class CObjectiveInfo {
 public:
  enum EShowItems : s32 {
    kShowRequired = 0,
    kShowRecommended = 1,
    kShowRequiredAndRecommended = 2,
    kShowNone = 3,
  };
  enum EShowProgress : s32 { kProgressAlways = 0, kProgressInGame = 1, kProgressNever = 2 };

  struct TConditionsSet {
    char* mName = nullptr;
    // At least 1 once loaded.
    u32 mRepeat = 1;
    // One slot per entry of the set's "conditions", in order; null where no description was made.
    CObjectiveConditionInfo** mConditions = nullptr;
    u32 mConditionCount = 0;
    s32 mShowProgress = -1;

    const char* GetName() const { return mName ? mName : ""; }
  };
  // Owned sets, in load order.
  struct TConditionsSets : dtl::vector<TConditionsSet*> {};
  struct TMatchConditions {
    dtl::vector<EMatchMode> mMatchModes;
    dtl::vector<EGameMode> mGameModes;
  };
  struct TPrizeItemInfo {
    qot::HashStringNS mItemName;
    s32 mCount = -1;
  };
  struct TPrizeItems : dtl::vector<TPrizeItemInfo> {};
  struct TRecommendedItems : dtl::vector<u32> {};
  using TItemIds = CObjectiveConditionInfo::TItemIds;

  CObjectiveInfo();
  virtual ~CObjectiveInfo();
  CObjectiveInfo(const CObjectiveInfo&) = delete;
  CObjectiveInfo& operator=(const CObjectiveInfo&) = delete;

  // Reads the objective's dictionary; "game_mode", "match_mode" and "show_items" fall back to the
  // defaults dictionary when it is given. False when the type is unknown, no condition set loads, the
  // tags or the prize items cannot be read; the caller then destroys the description.
  virtual bool Load(const char* name, const resLock& node, const resLock& defaults);

  u32 GetSetCount() const { return mSets ? mSets->size() : 0; }
  // Null past the end.
  const TConditionsSet* GetSet(u32 index) const { return index < GetSetCount() ? (*mSets)[index] : nullptr; }

  // The configuration's game mode is in the game-mode list and its match mode in the match-mode
  // list; false without match conditions.
  bool IsMatchHonoured(const TMatchConfig& config) const;
  bool HasGameMode(s32 gameMode) const;
  bool HasMatchMode(s32 matchMode) const;
  // Appends the items to show with the objective by its show mode; whether out then holds any ("none"
  // answers false whatever out holds).
  bool GetShowItems(TItemIds* out) const;
  // Some condition description of some set saves its progress.
  bool HasSavedProgress() const;

  u32 GetPrizeCount() const { return mPrizeItems ? mPrizeItems->size() : 0; }
  // The empty name and -1 past the end.
  qot::HashStringNS GetPrizeItem(u32 index) const;
  s32 GetPrizeItemCount(u32 index) const;

  const char* GetName() const { return mName ? mName : ""; }
  s32 GetType() const { return mType; }
  // Null without "tags".
  const CTagList* GetTags() const { return mTags; }
  u32 GetGrind() const { return mGrind; }
  u32 GetXp() const { return mXp; }
  u32 GetScore() const { return mScore; }
  s32 GetPrizeDuration() const { return mPrizeDuration; }
  s32 GetShowItemsMode() const { return mShowItems; }
  const TMatchConditions* GetMatchConditions() const { return mMatchConditions; }
  const TRecommendedItems* GetRecommendedItems() const { return mRecommendedItems; }

 private:
  struct TSetSource;
  // Appends a set named so; it is dropped again when it does not load.
  void LoadSet(const char* name, const TSetSource& source, const resLock& objective, u32* conditionsLeft);
  static void DestroySet(TConditionsSet* set);

  char* mName = nullptr;
  s32 mType = OBJECTIVE_TYPE_NONE;
  TConditionsSets* mSets = nullptr;
  CTagList* mTags = nullptr;
  u32 mGrind = 0;
  u32 mXp = 0;
  u32 mScore = 0;
  TMatchConditions* mMatchConditions = nullptr;
  TPrizeItems* mPrizeItems = nullptr;
  s32 mPrizeDuration = -1;
  s32 mShowItems = kShowRequiredAndRecommended;
  TRecommendedItems* mRecommendedItems = nullptr;
};

}  // namespace qoz::game
