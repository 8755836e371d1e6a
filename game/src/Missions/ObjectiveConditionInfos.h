#pragma once
// The descriptions of the condition types with keys of their own, one class per type family: what
// each reads from its entry, what makes it invalid, and the shop items it asks the player to have.
// How the runtime conditions use them is theirs to say; these only read and answer.
//
// A "tag list" key takes one id or an array of ids, kept in order; a CTagList key is read by the tag
// list's own loader. Either holds at most kMaxObjectiveTags tags: a longer one fails the description.
#include "Game/CTagList.h"
#include "Missions/CObjectiveConditionInfo.h"
#include "qot/strings/HashString.h"

namespace qoz::game {

class CObjectiveInfo;

// Tags, or names, in the order the entry gives them; an index past the end answers the empty name.
struct TObjectiveTagVector : dtl::vector<qot::HashStringNS> {
  u32 Count() const { return size(); }
  qot::HashStringNS At(u32 index) const { return index < size() ? (*this)[index] : qot::HashStringNS(); }
  bool Has(const qot::HashStringNS& tag) const { return contains(tag); }
};

// Type kills.
class CObjectiveConditionInfoKills final : public CObjectiveConditionInfo {
 public:
  enum EKillCountMode : s32 {
    kCountGlobal = 0,
    kCountEachTarget = 1,
    kCountAnyTarget = 2,
    kCountSingleTargetInARow = 3,
    kCountTaggedTargets = 4,
  };
  enum ETarvockFilter : s32 { kFilterPlayer = 0, kFilterAny = 1 };
  static constexpr u32 kAllEntityTypes = 0xFFF;

  bool Load(const char* name, const resLock& node) override;
  // The shop items of the weapons and body parts carrying a weapon or an equipment tag.
  void GetRequiredItems(TItemIds* out) const override;

  s32 GetKillCountMode() const { return mKillCountMode; }
  u32 GetKills() const { return mKills; }
  const TObjectiveTagVector& GetWeaponTags() const { return mWeaponTags; }
  const TObjectiveTagVector& GetEnemyWeaponTags() const { return mEnemyWeaponTags; }
  const TObjectiveTagVector& GetEquipmentTags() const { return mEquipmentTags; }
  const TObjectiveTagVector& GetEnemyEquipmentTags() const { return mEnemyEquipmentTags; }
  const TObjectiveTagVector& GetTargetTags() const { return mTargetTags; }
  const TObjectiveTagVector& GetSkillTags() const { return mSkillTags; }
  // Over EEntityType, bit n for type n: the listed types, or every type when none is listed.
  u32 GetEntityFilter() const { return mEntityFilter; }
  bool IsOnlyTaggedWeapons() const { return mOnlyTaggedWeapons; }
  bool IsUseWeaponsOnce() const { return mUseWeaponsOnce; }
  s32 GetBodyPart() const { return mBodyPart; }
  s32 GetEquipmentSlot() const { return mEquipmentSlot; }
  bool IsOneShot() const { return mOneShot; }
  bool IsResetOnReload() const { return mResetOnReload; }
  // Squared, as distances are compared; 0 is no bound.
  float GetRangeMinSq() const { return mRangeMinSq; }
  float GetRangeMaxSq() const { return mRangeMaxSq; }
  bool IsKilledFromBack() const { return mKilledFromBack; }
  s32 GetTarvockFilter() const { return mTarvockFilter; }
  bool IsCancelOnFail() const { return mCancelOnFail; }

 private:
  s32 mKillCountMode = -1;
  u32 mKills = 0;
  TObjectiveTagVector mWeaponTags;
  TObjectiveTagVector mEnemyWeaponTags;
  TObjectiveTagVector mEquipmentTags;
  TObjectiveTagVector mEnemyEquipmentTags;
  TObjectiveTagVector mTargetTags;
  u32 mEntityFilter = kAllEntityTypes;
  s32 mEquipmentSlot = -1;
  bool mOnlyTaggedWeapons = false;
  bool mUseWeaponsOnce = false;
  s32 mBodyPart = -1;
  bool mOneShot = false;
  bool mResetOnReload = false;
  TObjectiveTagVector mSkillTags;
  float mRangeMinSq = 0.0f;
  float mRangeMaxSq = 0.0f;
  bool mKilledFromBack = false;
  s32 mTarvockFilter = -1;
  bool mCancelOnFail = true;
};

// Type equipment.
class CObjectiveConditionInfoEquipment final : public CObjectiveConditionInfo {
 public:
  bool Load(const char* name, const resLock& node) override;
  // The shop items carrying an include tag.
  void GetRequiredItems(TItemIds* out) const override;
  const TObjectiveTagVector& GetIncludeTags() const { return mIncludeTags; }
  // Entity-description names of weapons that must not be fired.
  const TObjectiveTagVector& GetDontUse() const { return mDontUse; }

 private:
  TObjectiveTagVector mIncludeTags;
  TObjectiveTagVector mDontUse;
};

// Type mission_event.
class CObjectiveConditionInfoMissionEvent final : public CObjectiveConditionInfo {
 public:
  // Without "count", the missions of the missions library that match, so that library is read first.
  bool Load(const char* name, const resLock& node) override;
  u32 GetCount() const { return mCount; }
  const TObjectiveTagVector& GetRequiredTags() const { return mRequiredTags; }
  const TObjectiveTagVector& GetMissionNames() const { return mMissionNames; }
  // The mission's tags hold every required tag (none held by a mission without tags) and, when names
  // are listed, its name is one of them. False for null.
  bool Matches(const CObjectiveInfo* mission) const;

 private:
  TObjectiveTagVector mRequiredTags;
  TObjectiveTagVector mMissionNames;
  u32 mCount = 0;
};

// Type award.
class CObjectiveConditionInfoAward final : public CObjectiveConditionInfo {
 public:
  struct TAward {
    qot::HashStringNS mName;
    u32 mCount = 0;
    CTagList* mTags = nullptr;  // owned; null when the award names none
  };

  ~CObjectiveConditionInfoAward() override;
  // False when no award with a count remains.
  bool Load(const char* name, const resLock& node) override;
  u32 GetAwardCount() const { return mAwards.size(); }
  // Null past the end.
  const TAward* GetAward(u32 index) const { return index < mAwards.size() ? &mAwards[index] : nullptr; }
  // 0 past the end.
  u32 GetAwardCountAt(u32 index) const { return index < mAwards.size() ? mAwards[index].mCount : 0; }
  // The tags of the first award of that name; null when none.
  const CTagList* FindAwardTags(const qot::HashStringNS& name) const;
  const TObjectiveTagVector& GetWeaponTags() const { return mWeaponTags; }

 private:
  void Clear();
  dtl::vector<TAward> mAwards;
  TObjectiveTagVector mWeaponTags;
};

// Type buy.
class CObjectiveConditionInfoBuy final : public CObjectiveConditionInfo {
 public:
  bool Load(const char* name, const resLock& node) override;
  // The listed items, then every item of each listed slot for the body type of the device's active
  // player profile (-1 without one).
  void GetRequiredItems(TItemIds* out) const override;
  u32 GetItemCount() const { return mItems.size(); }
  s32 GetItem(u32 index) const { return index < mItems.size() ? s32(mItems[index]) : -1; }
  u32 GetSlotCount() const { return mSlots.size(); }
  s32 GetSlot(u32 index) const { return index < mSlots.size() ? mSlots[index] : -1; }
  bool IsCheckOnStart() const { return mCheckOnStart; }

 private:
  dtl::vector<u32> mItems;
  dtl::vector<s32> mSlots;
  bool mCheckOnStart = false;
};

// Types pickups (the count is of pick-ups) and run (of metres).
class CObjectiveConditionInfoCollect final : public CObjectiveConditionInfo {
 public:
  bool Load(const char* name, const resLock& node) override;
  // The shop items carrying an equipment tag.
  void GetRequiredItems(TItemIds* out) const override;
  u32 GetCount() const { return mCount; }
  const CTagList& GetEquipmentTags() const { return mEquipmentTags; }
  const CTagList& GetExcludeEquipmentTags() const { return mExcludeEquipmentTags; }
  const CTagList& GetPickupTags() const { return mPickupTags; }
  bool IsMyFactionOnly() const { return mMyFactionOnly; }

 private:
  u32 mCount = 0;
  CTagList mEquipmentTags;
  CTagList mExcludeEquipmentTags;
  CTagList mPickupTags;
  bool mMyFactionOnly = false;
};

// Type reload.
class CObjectiveConditionInfoReload final : public CObjectiveConditionInfo {
 public:
  // False for a count of 0.
  bool Load(const char* name, const resLock& node) override;
  // The shop items carrying a weapon tag.
  void GetRequiredItems(TItemIds* out) const override;
  u32 GetCount() const { return mCount; }
  const TObjectiveTagVector& GetWeaponTags() const { return mWeaponTags; }

 private:
  u32 mCount = 0;
  TObjectiveTagVector mWeaponTags;
};

// Type results.
class CObjectiveConditionInfoResults final : public CObjectiveConditionInfo {
 public:
  enum ECondition : s32 {
    kPositionEq = 0,
    kPositionNot = 1,
    kPositionHigher = 2,
    kPositionHigherEqual = 3,
    kPositionLower = 4,
    kPositionLowerEqual = 5,
    kDeathsLowerEqual = 6,
    kKillsLowerEqual = 7,
    kMoreKillsThanDeaths = 8,
  };

  bool Load(const char* name, const resLock& node) override;
  // -1 when the entry sets no test.
  s32 GetCondition() const { return mCondition; }
  u32 GetPosition() const { return mPosition; }
  // EMatchResult, -1 when any result counts.
  s32 GetResult() const { return mResult; }
  u32 GetConsecutiveMatches() const { return mConsecutiveMatches; }
  bool IsStrictMode() const { return mStrictMode; }

 private:
  s32 mCondition = -1;
  u32 mPosition = 0;
  s32 mResult = -1;
  u32 mConsecutiveMatches = 1;
  bool mStrictMode = false;
};

// Type stat.
class CObjectiveConditionInfoStat final : public CObjectiveConditionInfo {
 public:
  enum EMode : s32 { kModeIncrement = 0, kModeCurrentValue = 1 };
  enum ESource : s32 { kSourcePlayer = 0, kSourceEntity = 1, kSourceEvent = 2 };

  // False without a stat name, for a stat the game does not know, without a known mode, or for a
  // value that is no finite number.
  bool Load(const char* name, const resLock& node) override;
  u32 GetStatId() const { return mStatId; }
  float GetValue() const { return mValue; }
  s32 GetMode() const { return mMode; }
  s32 GetSource() const { return mSource; }

 private:
  u32 mStatId = 0xFFFFFFFFu;
  float mValue = 0.0f;
  s32 mMode = -1;
  s32 mSource = -1;
};

// Type time.
class CObjectiveConditionInfoTime final : public CObjectiveConditionInfo {
 public:
  enum EMode : s32 { kModeTimer = 0, kModeLimit = 1 };
  enum EStartTrigger : s32 { kStartMatchStart = 0, kStartProgressUpdated = 1, kStartCondCompleted = 2 };
  enum EResetMode : s32 { kResetRestartTime = 0, kResetRestartTimeWhileInMatch = 1 };

  ~CObjectiveConditionInfoTime() override;
  bool Load(const char* name, const resLock& node) override;
  s32 GetMode() const { return mMode; }
  s32 GetStartTrigger() const { return mStartTrigger; }
  s32 GetTimeInSecs() const { return mTimeInSecs; }
  // The condition whose report starts the time; null for a start at the match's.
  const char* GetTriggerConditionName() const { return mTriggerCondition; }
  s32 GetResetMode() const { return mResetMode; }

 private:
  s32 mMode = -1;
  s32 mStartTrigger = -1;
  s32 mTimeInSecs = -1;
  char* mTriggerCondition = nullptr;
  s32 mResetMode = -1;
};

}  // namespace qoz::game
