#include "Events/CEventInfo.h"

#include "Data/DataFiles.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Game/CSingleton.h"
#include "Missions/CObjectiveInfo.h"
#include "Missions/ObjectiveReaders.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr const char* kConfigKeys[kEventConfigCount] = {"awards",      "shop_changes",   "tutorials",
                                                        "tip_screens", "pickups_config", "hud"};
constexpr const char* kBannerKeys[CEventInfo::kBannerCount] = {"banner_small", "banner_medium", "banner_big"};

// A list read from data keeps each mode once: "all" given many times must not make the per-match
// checks walk a long list.
template <class TMode>
void KeepOnce(dtl::vector<TMode>& modes) {
  dtl::vector<TMode> once;
  for (TMode mode : modes)
    if (!once.contains(mode)) once.push_back(mode);
  modes.swap(once);
}

bool NameFits(const char* name) {
  u32 length = 0;
  while (name[length] && length <= CEventInfo::kMaxNameLength) ++length;
  return length >= 1 && length <= CEventInfo::kMaxNameLength;
}

}  // namespace

// ---- CEventInfo ----

CEventInfo::CEventInfo() : mData(cfg::CreateObject<TData>(0)) {}

CEventInfo::~CEventInfo() {
  if (mData) {
    for (auto& tier : mData->mTiers) cfg::DestroyObject(0, tier.second);
    mData->mTiers.clear();
    for (char* name : mData->mRecommendedItems) FreeText(name);
    mData->mRecommendedItems.clear();
    for (res::CRes& config : mData->mConfigs) config.Clear();
    cfg::DestroyObject(0, mData);
    mData = nullptr;
  }
  FreeText(mName);
  mName = nullptr;
}

int CEventInfo::Load(const char* name, const resLock& node) {
  // 1.
  if (!mData || !name || node.IsEmpty() || !NameFits(name)) return 0;
  ReplaceText(&mName, name);
  if (!mName) return 0;
  // 2, 3.
  if (!ReadGameModeList(node.DictFind("game_mode"), &mData->mGameModes)) return 0;
  KeepOnce(mData->mGameModes);
  if (!ReadMatchModeList(node.DictFind("match_mode"), &mData->mMatchModes)) return 0;
  KeepOnce(mData->mMatchModes);
  // 4.
  const resLock tiers = node.DictFind("tiers");
  if (!tiers.IsEmpty() && tiers.GetType() != res::TYPE_DICT) return 0;
  for (u32 i = 0; i < tiers.GetSize(); ++i) {
    const resLock tierNode = tiers.DictVal(i);
    CObjectiveInfo* tier = cfg::CreateObject<CObjectiveInfo>(0);
    if (!tier) return 0;
    if (!tier->Load(DictKeyName(tiers, i), tierNode, node)) {
      cfg::DestroyObject(0, tier);
      continue;
    }
    const u32 number = ResReadUInt(tierNode.DictFind("tier"), 1);
    if (mData->mTiers.contains(number)) {
      cfg::DestroyObject(0, tier);
      continue;
    }
    // More tiers than any event plays refuse the event (the numbering could not be whole anyway
    // without passing the bound).
    if (mData->mTiers.size() >= kMaxTiers || !mData->mTiers.insert(number, tier).second) {
      cfg::DestroyObject(0, tier);
      return 0;
    }
  }
  // 5.
  for (u32 n = 1; n <= mData->mTiers.size(); ++n)
    if (!mData->mTiers.contains(n)) return 0;
  // 6.
  for (u32 b = 0; b < kBannerCount; ++b) {
    resFileId file;
    const resLock banner = node.DictFind(kBannerKeys[b]);
    if (!banner.IsEmpty() && ReadDataFile(banner, &file)) mData->mBanners[b] = file;
  }
  // 7.
  const resLock items = node.DictFind("recommended_items");
  if (items.GetType() == res::TYPE_ARRAY) {
    if (items.GetSize() > kMaxRecommendedItems) return 0;
    for (u32 i = 0; i < items.GetSize(); ++i) {
      const resLock item = items.Item(i);
      if (item.GetType() != res::TYPE_STRING && item.GetType() != res::TYPE_ID) continue;
      const char* text = item.AsString(nullptr);
      if (!text) continue;
      char* copy = CopyText(text);
      if (copy && !mData->mRecommendedItems.push_back(copy)) FreeText(copy);
    }
  }
  // 8.
  for (u32 c = 0; c < kEventConfigCount; ++c) {
    const resLock config = node.DictFind(kConfigKeys[c]);
    if (config.IsEmpty()) continue;
    res::CRes copy(config);
    mData->mConfigs[c].Swap(copy);
  }
  // 9.
  const resLock levelStats = node.DictFind("level_stats");
  if (!levelStats.IsEmpty() && !mData->mLevelStats.Load(levelStats)) return 0;
  // 10.
  const char* progress = ReadName(node.DictFind("tier_progress_stat"));
  if (progress && *progress) mTierProgressStat = s32(GetStatId(progress));
  const char* maxProgress = ReadName(node.DictFind("tier_max_progress_stat"));
  if (maxProgress && *maxProgress) mTierMaxProgressStat = s32(GetStatId(maxProgress));
  // 11.
  return mTierProgressStat != -1 && mTierMaxProgressStat != -1 ? 1 : 0;
}

u32 CEventInfo::GetTierCount() const { return mData ? mData->mTiers.size() : 0; }

const CObjectiveInfo* CEventInfo::GetTier(u32 tier) const {
  if (!mData) return nullptr;
  const auto it = mData->mTiers.find(tier);
  return it != mData->mTiers.end() ? it->second : nullptr;
}

const CObjectiveInfo* CEventInfo::FindTierByName(const char* name) const {
  if (!mData || !name) return nullptr;
  for (const auto& tier : mData->mTiers)
    if (sal::StrICmp(tier.second->GetName(), name) == 0) return tier.second;
  return nullptr;
}

u32 CEventInfo::GetTierNumber(const CObjectiveInfo* tier) const {
  if (!mData || !tier) return 0;
  for (const auto& entry : mData->mTiers)
    if (entry.second == tier) return entry.first;
  return 0;
}

const resFileId* CEventInfo::GetBanner(u32 index) const {
  return mData && index < kBannerCount ? &mData->mBanners[index] : nullptr;
}

bool CEventInfo::GetRecommendedItems(dtl::vector<u32>* items) const {
  if (!items || !mData || mData->mRecommendedItems.empty()) return false;
  const u32 before = items->size();
  const CShopInventory* shop = CShopInventory::Get();
  for (const char* name : mData->mRecommendedItems) {
    const CShopDesc* item = shop ? shop->FindItemByName(name) : nullptr;
    if (item && !items->contains(item->GetId())) items->push_back(item->GetId());
  }
  return items->size() != before;
}

int CEventInfo::GetConfig(u32 index, resLock* out) const {
  if (!mData || index >= kEventConfigCount) return 0;
  const resLock root(const_cast<res::CRes*>(&mData->mConfigs[index]));
  if (root.IsEmpty()) return 0;
  if (out) *out = root;
  return 1;
}

bool CEventInfo::IsForModes(s32 gameMode, s32 matchMode) const {
  return mData && mData->mGameModes.contains(EGameMode(gameMode)) && mData->mMatchModes.contains(EMatchMode(matchMode));
}

const CStatsTable* CEventInfo::GetLevelStats() const {
  return mData && !mData->mLevelStats.IsEmpty() ? &mData->mLevelStats : nullptr;
}

// ---- CEventsLibrary ----

struct CEventsLibrary::TRead {
  dtl::vector<resFileId> mFiles;
  // Root cells: a cached document opened under two names is one cell.
  dtl::vector<const void*> mDocuments;
};

CEventsLibrary* CEventsLibrary::Get() {
  CSingleton<CEventsLibrary>::Create();
  return CSingleton<CEventsLibrary>::Get();
}

CEventsLibrary::CEventsLibrary() : mData(cfg::CreateObject<TData>(0)) {}

CEventsLibrary::~CEventsLibrary() {
  Clear();
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

void CEventsLibrary::Clear() {
  if (!mData) return;
  for (CEventInfo* event : mData->mEvents) cfg::DestroyObject(0, event);
  mData->mEvents.clear();
}

int CEventsLibrary::Load(const resLock& node) {
  TRead read;
  return Load(node, read, 0);
}

int CEventsLibrary::Load(const resLock& node, TRead& read, u32 depth) {
  // 1.
  if (node.IsEmpty() || !mData) return 0;
  if (!read.mDocuments.contains(node.cell)) read.mDocuments.push_back(node.cell);
  // 2.
  const resLock include = node.DictFind("include");
  if (include.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < include.GetSize(); ++i) {
      resFileId file;
      if (!ReadDataFile(include.Item(i), &file) || file.IsEmpty()) continue;
      // A file already opened in this read is skipped: an include list may loop back.
      if (read.mFiles.contains(file)) continue;
      if (depth >= kMaxIncludeDepth || read.mFiles.size() >= kMaxFilesPerRead) {
        QOZ_ASSERT_MSG(false, "events: \"%s\" is included too deep or after too many files", file.GetFullPath());
        continue;
      }
      read.mFiles.push_back(file);
      resLock included;
      if (!OpenResLock(included, file) || read.mDocuments.contains(included.cell)) continue;
      Load(included, read, depth + 1);
    }
  }
  // 3.
  const resLock events = node.DictFind("events");
  if (events.IsEmpty()) return 0;
  for (u32 i = 0; events.GetType() == res::TYPE_DICT && i < events.GetSize(); ++i) {
    CEventInfo* event = cfg::CreateObject<CEventInfo>(0);
    if (!event) continue;
    if (event->Load(DictKeyName(events, i), events.DictVal(i)) != 1 || !mData->mEvents.push_back(event))
      cfg::DestroyObject(0, event);
  }
  // 4.
  return 1;
}

const CEventInfo* CEventsLibrary::FindEvent(const char* name) const {
  if (!mData || !name) return nullptr;
  for (const CEventInfo* event : mData->mEvents)
    if (event->mName && sal::StrICmp(event->mName, name) == 0) return event;
  return nullptr;
}

bool LoadEventsLibrary() {
  CEventsLibrary* library = CEventsLibrary::Get();
  library->Clear();
  resLock document;
  const resFileId file{qot::io::CFileId(CEventsLibrary::kEventsFile)};
  if (!OpenResLock(document, file)) return false;
  library->Load(document);
  return true;
}

}  // namespace qoz::game
