#pragma once
// Live events as the data files give them: `CEventInfo` is one event's description (its tiers, each
// an objective description, its banners, recommended shop items, the configuration blocks it hands
// to matches and to the other game modules, its modes and the stats it adds to a match's level), and
// `CEventsLibrary` every description the game knows, read once at start-up from
// "data/qzb/events.bin" and its includes. Which event runs, and when, is the online services' word.
#include "Data/CStatsTable.h"
#include "Data/MatchNames.h"
#include "qot/dtl/map.h"
#include "qot/dtl/vector.h"
#include "res/CRes.h"
#include "res/resFileId.h"
#include "res/resLock.h"

namespace qoz::game {

class CObjectiveInfo;

enum class EEventConfig : u32 {
  Awards = 0,
  ShopChanges = 1,
  Tutorials = 2,
  TipScreens = 3,
  PickupsConfig = 4,
  Hud = 5,
};
constexpr u32 kEventConfigCount = 6;

class CEventInfo {
 public:
  // Bounds of a description: an event past one of them is refused rather than cut.
  static constexpr u32 kMaxNameLength = 63;
  static constexpr u32 kMaxTiers = 64;
  static constexpr u32 kMaxRecommendedItems = 256;
  static constexpr u32 kBannerCount = 3;

  struct TData {
    // Tier number -> owned objective description, by number.
    dtl::map<u32, CObjectiveInfo*> mTiers;
    resFileId mBanners[kBannerCount];
    dtl::vector<char*> mRecommendedItems;
    // Standalone copies; one without data is a configuration the file did not give.
    res::CRes mConfigs[kEventConfigCount];
    dtl::vector<EGameMode> mGameModes;
    dtl::vector<EMatchMode> mMatchModes;
    CStatsTable mLevelStats;
  };

  CEventInfo();
  ~CEventInfo();
  CEventInfo(const CEventInfo&) = delete;
  CEventInfo& operator=(const CEventInfo&) = delete;

  // 1 when the description is complete; 0 leaves what was read, for the caller to destroy.
  int Load(const char* name, const resLock& node);

  u32 GetTierCount() const;
  const CObjectiveInfo* GetTier(u32 tier) const;
  const CObjectiveInfo* FindTierByName(const char* name) const;
  // 0 when the description is not one of this event's tiers.
  u32 GetTierNumber(const CObjectiveInfo* tier) const;
  // Null outside 0 (small), 1 (medium), 2 (big).
  const resFileId* GetBanner(u32 index) const;
  // Appends the catalogue ids of the recommended items not yet in the vector; whether it grew.
  bool GetRecommendedItems(dtl::vector<u32>* items) const;
  u32 GetRecommendedItemCount() const { return mData ? mData->mRecommendedItems.size() : 0; }
  // 1 when the file gave the configuration (the lock, when given, then holds its root).
  int GetConfig(u32 index, resLock* out) const;
  int GetConfig(EEventConfig index, resLock* out) const { return GetConfig(u32(index), out); }
  bool IsForModes(s32 gameMode, s32 matchMode) const;
  // Null when the table holds no stat.
  const CStatsTable* GetLevelStats() const;
  const TData* GetData() const { return mData; }

  TData* mData;
  char* mName = nullptr;
  s32 mTierProgressStat = -1;
  s32 mTierMaxProgressStat = -1;
};

class CEventsLibrary {
 public:
  static constexpr const char* kEventsFile = "data/qzb/events.bin";
  // Includes nest at most this deep, and one read opens at most this many files.
  static constexpr u32 kMaxIncludeDepth = 8;
  static constexpr u32 kMaxFilesPerRead = 64;

  struct TData {
    dtl::vector<CEventInfo*> mEvents;
  };

  // The singleton, created on first use.
  static CEventsLibrary* Get();

  CEventsLibrary();
  ~CEventsLibrary();
  CEventsLibrary(const CEventsLibrary&) = delete;
  CEventsLibrary& operator=(const CEventsLibrary&) = delete;

  // The file's includes first, then its "events"; 1 when the node has "events".
  int Load(const resLock& node);
  // The first description, in load order, named so without regard to case.
  const CEventInfo* FindEvent(const char* name) const;
  u32 GetCount() const { return mData ? mData->mEvents.size() : 0; }
  const CEventInfo* GetEvent(u32 index) const { return index < GetCount() ? mData->mEvents[index] : nullptr; }
  void Clear();

 private:
  struct TRead;
  int Load(const resLock& node, TRead& read, u32 depth);

  TData* mData;
};

// The data loader's step: the library from "data/qzb/events.bin"; false when the file cannot be read.
bool LoadEventsLibrary();

}  // namespace qoz::game
