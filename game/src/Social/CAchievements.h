#pragma once
// The social layer's catalogue of achievements: one record per achievement with the identifier its
// community knows it by, its maximum value, texts, icons, the player's current value and its links to
// other achievements. Filled from the community document and from achievements the game registers at
// run time. A progress report goes to the request queue while the achievement's community is logged
// in, and changes the local value otherwise; once the communities have answered, linked achievements
// are reconciled (PropagateLinked). Every operation looks a record up by the game's own name.
//
// Communities: 0 Game Center, 1 GlenwickLite. Progress is always a percent: value * 100 / maximum in
// single precision; a value is the truncation of maximum * percent * 0.01.
#include "Social/CHelper.h"
#include "Social/CLinkClosure.h"
#include "qot/dtl/map.h"
#include "qot/dtl/pair.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
}

namespace qoz::social {

class CAchievements {
 public:
  using TName = qot::HashStringNS;
  using TIcons = CHelper::TIconList;

  struct TAchievement {
    TName mServerName;
    u32 mMaxValue = 0;
    TName mName;
    TName mTitle;
    TName mCompletedDesc;
    TName mUnCompletedDesc;
    u32 mValue = 0;
    float mOfflineProgress = 0.0f;
    s32 mCommunity = CHelper::kGameCenter;
    bool mSynchronized = false;
    dtl::vector<TName> mLinked;
    TIcons mIcons;
    bool mIsPercentageVisible = true;
    u32 mScore = 0;
  };

  // What a run-time registration gives (AddAchievement).
  struct TRegistration {
    TName mServerName;
    s32 mCommunity = CHelper::kGameCenter;
    u32 mMaxValue = 0;
    TName mName;
    TName mTitle;
    TName mUnCompletedDesc;
    TName mCompletedDesc;
    dtl::vector<TName> mLinked;
    bool mIsPercentageVisible = true;
    u32 mScore = 0;
    TName mIconFile;
    s32 mCurrentValue = 0;
  };

  static CAchievements* GetInstance();
  static void DestroyInstance();
  static bool Exists();

  CAchievements() = default;
  CAchievements(const CAchievements&) = delete;
  CAchievements& operator=(const CAchievements&) = delete;

  // Reads the achievements of "data/qzb/<file>"; a missing or empty document adds nothing.
  void Load(const char* fileName);
  // The same from a loaded document (the root of the resource tree).
  void Load(const resLock& root);

  u32 GetCount() const { return mAchievements.size(); }
  const TAchievement* Find(const TName& name) const;
  const TAchievement& GetAchievement(u32 index) const { return mAchievements[index]; }
  // The empty id past the count.
  TName GetName(u32 index) const;
  TName GetServerName(const TName& name) const;
  // The translated title (and completed description) formatted with the maximum, in the helper's
  // shared buffer that the next call overwrites; the empty text for an unknown name.
  const char* GetTitle(const TName& name) const;
  const char* GetCompletedDescription(const TName& name) const;
  bool IsPercentageVisible(const TName& name) const;
  u32 GetScore(const TName& name) const;
  bool IsCompleted(const TName& name) const;
  // Percent; a maximum of 0 gives the division's own non-finite result. 0 for an unknown name.
  float GetProgress(const TName& name) const;
  TName GetIcon(const TName& name, const TName& configuration) const;

  void ReportProgress(const TName& name, float percent);
  void Unlock(const TName& name);
  // The achievements whose progress was kept here only, its community not logged in, since the last
  // call: handed to the caller (names of that community), which reports them once it is.
  void TakeUnreported(s32 community, dtl::vector<TName>& out);
  // A report its community could not take: its progress is kept here (never lowered) until the
  // community is back; false for a name not in the catalogue.
  bool KeepUnsent(const TName& name, float percent);
  void SetMaxValue(const TName& name, u32 value);
  void OnProgressReported(const TName& name, float percent);
  void SetOfflineProgress(const TName& name, float percent);
  void ResetProgress();

  void Synchronize();
  bool IsSynchronized() const;
  void PropagateLinked();
  bool IsLinkedDone() const { return mLinkedDone; }

  void AddAchievement(const TRegistration& registration);
  void ReleaseSprites();

  bool HasOfflineProgress() const { return mHasOfflineProgress; }
  void SetHasOfflineProgress() { mHasOfflineProgress = true; }
  bool UsesQueue() const { return mUseQueue; }
  const dtl::vector<TName>& GetIconConfigurations() const { return mIconConfigurations; }

  // The value a percent gives on a maximum: the truncation of maximum * percent * 0.01 in single
  // precision; 0 for a result that is not a positive number, the largest value for one beyond it.
  static u32 ValueFromPercent(u32 maxValue, float percent);

 private:
  TAchievement* FindRecord(const TName& name);
  s32 IndexOf(const TName& name) const;
  void ReadEntry(const resLock& entry);
  void SynchronizeCommunity(s32 community);
  void KeepUnreported(const TName& name);

  dtl::vector<TAchievement> mAchievements;
  dtl::vector<TName> mIconConfigurations;
  bool mHasOfflineProgress = false;
  bool mLinkedDone = false;
  bool mAutoCreateSprites = false;
  bool mUseQueue = false;
  dtl::vector<TName> mUnreported;

  mutable catalogue::CNameIndex mIndex;
};

}  // namespace qoz::social
