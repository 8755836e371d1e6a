#pragma once
// The device's profile: its player profiles (one of them active), the user-level stats, the Premium
// coin wallets, the daily-reward record, the login and push tokens, five sub-trees other systems
// keep in it, and what tells which copy of the profile is newer (version, counted saves per device,
// the last counted save's date). Its tree is the "profile" of the profile save file and the online
// copy, in a full and a reduced form.
//
// Every change carries a save class that brings the next upload of the online copy forward; an
// earlier due time is never pushed back. A profile whose version is below the game parameter
// "minimum_profile_version" is deprecated: only its version and tokens are read, for its life.
#include "Data/CStatsTable.h"
#include "Game/WeakPtr.h"
#include "Profile/CCoinWallets.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/ProfileTypes.h"
#include "qot/TDateTime.h"
#include "qot/dtl/map.h"
#include "qot/dtl/set.h"
#include "qot/dtl/string.h"
#include "qot/dtl/svector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/CRes.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

class CChannel;
struct TMsgGlobalDataLoaded;

// What the online profile service says of the player: when it registered and its segments.
struct TProfileStats {
  u32 mRegisterDate = 0;
  dtl::svector<dtl::basic_string<char>> mSegments;

  // "register_date", then "segments".
  bool Serialize(res::CEditResRef& dictionary) const;
  // Appends the segments; true when either key is there.
  bool UnSerialize(const resLock& dictionary);
};

class CUserProfile : public CWeakRefTarget {
 public:
  // The sub-trees kept for other systems, by index: "achievements", "tutorials", "events",
  // "iap_status", "item_metadata".
  static constexpr u32 kStoredTreeCount = 5;
  static const char* GetStoredTreeName(s32 index);

  // Texts in strcmp order, so the save lists them the same way every run.
  struct TTextOrder {
    bool operator()(const qot::HashStringCS& a, const qot::HashStringCS& b) const;
  };

  struct TData {
    TData();
    dtl::svector<CPlayerProfile*> mProfiles;
    s32 mActive = -1;
    CStatsTable mUserStats;
    CCoinWallets mCoinWallets;
    u32 mDailyReward = 0;
    u32 mDailyRewardYear = 0;
    u32 mDailyRewardMonth = 0;
    u32 mDailyRewardDay = 0;
    qot::HashStringCS mTokens[4];  // game_center, facebook, weibo, com91
    dtl::set<qot::HashStringCS, TTextOrder> mPushTokens;
    res::CRes mStoredTrees[kStoredTreeCount];
    float mVersion = 0.0f;
    bool mDeprecated = false;
    u64 mLastChange = 0;
    qot::TDateTime mUploadDate;
    dtl::map<qot::HashStringCS, u32, TTextOrder> mUploadCounts;
    u64 mUploadDue = 0;
  };

  CUserProfile();
  ~CUserProfile();

  // The device's own profile, which the profiles module sets (null: none); other systems reach the
  // active player profile through it. Weakly held: a profile destroyed is no longer answered.
  static void SetDeviceProfile(CUserProfile* profile);
  static CUserProfile* GetDeviceProfile();
  // The device profile's active player profile; null when there is none.
  static CPlayerProfile* GetActiveDevicePlayerProfile();
  CUserProfile(const CUserProfile&) = delete;
  CUserProfile& operator=(const CUserProfile&) = delete;

  // Reads a user-profile dictionary into a fresh profile (full = 1, else the reduced form). An empty
  // lock answers the deprecated flag; a deprecated profile answers true having read version and
  // tokens only; a dictionary without a "profiles" array answers false after its stats. Neither the
  // active profile nor the schedule is touched.
  bool Load(const resLock& dictionary, s32 full);
  // Writes an empty dictionary in the full or reduced form; false only when the wallets cannot be
  // written.
  bool Save(res::CEditResRef& dictionary, s32 full) const;

  // Builds a player profile from its dictionary; its index, or -1 (nothing added) when it fails.
  s32 AddPlayerProfile(const resLock& dictionary);
  // The formerly active profile's new index, made active again; -1 when the removed one was active,
  // none was, or the index is out of range.
  s32 RemovePlayerProfile(s32 index);
  // Deactivates the active profile and activates the one at the index on "Application"; an index
  // out of range leaves none active.
  void SetActivePlayerProfile(s32 index);
  CPlayerProfile* GetActivePlayerProfile();
  const CPlayerProfile* GetActivePlayerProfileConst() const;
  s32 GetActiveIndex() const { return mData ? mData->mActive : -1; }
  // The first profile named so (ignoring case) becomes active; its index, -1 when none.
  s32 SelectPlayerProfileByName(const char* name);
  // Swaps the profile with the first one (the active index follows the active profile); 0, or -1
  // for an index out of range.
  s32 MovePlayerProfileToFront(s32 index);
  CPlayerProfile* GetPlayerProfile(s32 index) const;
  u32 GetPlayerProfileCount() const { return mData ? mData->mProfiles.size() : 0; }

  float GetUserStat(u32 statId) const;
  void AddUserStat(u32 statId, float amount);
  void SetUserStat(u32 statId, float value);
  void AddStats(const CStatsTable* stats);
  CStatsTable* GetUserStats() { return mData ? &mData->mUserStats : nullptr; }

  u32 GetDailyReward() const { return mData ? mData->mDailyReward : 0; }
  void GetDailyRewardDate(u32* day, u32* month, u32* year) const;
  void SetDailyReward(u32 reward, u32 day, u32 month, u32 year);

  CCoinWallets* GetCoinWallets() { return mData ? &mData->mCoinWallets : nullptr; }
  const CCoinWallets* GetCoinWallets() const { return mData ? &mData->mCoinWallets : nullptr; }

  // The token of types 1, 2, 3 and 6; empty for the others.
  qot::HashStringCS GetToken(s32 type) const;
  // Type 5 adds a push token (once), types 1, 2, 3 and 6 replace theirs, the others change nothing.
  void SetToken(s32 type, const qot::HashStringCS& token);
  u32 GetPushTokenCount() const { return mData ? mData->mPushTokens.size() : 0; }
  qot::HashStringCS GetPushToken(u32 index) const;

  // A copy of the stored tree; false for an index out of range or a null out.
  bool GetStoredTree(s32 index, res::CRes* out) const;
  // The stored tree becomes a copy of the editable tree.
  void SetStoredTree(s32 index, res::CEditResRef* data, s32 saveClass);

  float GetVersion() const { return mData ? mData->mVersion : 0.0f; }
  void SetVersion(float version);
  bool IsDeprecated() const { return mData && mData->mDeprecated; }

  // A counted save: the upload date becomes now and the device's count grows by one.
  void CountUpload(const qot::HashStringCS& deviceId);
  u32 GetUploadCount(const qot::HashStringCS& deviceId) const;
  u32 GetUploadCountEntries() const { return mData ? mData->mUploadCounts.size() : 0; }
  qot::HashStringCS GetUploadCountKey(u32 index) const;
  const qot::TDateTime* GetUploadDateTime() const { return mData ? &mData->mUploadDate : nullptr; }

  // The later of this profile's last change and the active player profile's.
  u64 GetLastChangeTime() const;
  void MarkChanged(s32 saveClass);
  // Due itself, or its active player profile is.
  bool IsUploadDue() const;
  void ResetUploadTimer();

  // A new device's starting Premium coins.
  void OnGlobalDataLoaded(const TMsgGlobalDataLoaded* msg);

 private:
  void DestroyProfiles();

  TData* mData;
};

// The root of the profile save tree: "profile_stats", "user_id" when one is known, and "profile"
// when there is a profile that is not deprecated and whose full save is not empty.
bool WriteProfileSaveTree(res::CEditResRef& root, const TProfileStats& stats, const char* userId,
                          const CUserProfile* profile);
// Reads the same into a fresh profile (full form): the user profile's Load answer, false without a
// "profile".
bool ReadProfileSaveTree(const resLock& root, TProfileStats* stats, qot::HashStringCS* userId, CUserProfile* profile);

}  // namespace qoz::game
