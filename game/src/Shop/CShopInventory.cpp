#include "Shop/CShopInventory.h"

#include <cstdio>
#include <new>

#include "Data/CGameParams.h"
#include "Data/CStatsTable.h"
#include "Data/CTarvockFileRegistry.h"
#include "Data/DataFiles.h"
#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "Game/BundleInfo.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/WeakPtr.h"
#include "gut/CGameApp.h"
#include "gut/CSettings.h"
#include "qot/debug/assert.h"
#include "qot/dtl/algorithm.h"
#include "qot/dtl/map.h"
#include "qot/dtl/rawPool.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

constexpr u32 kIAPEntry = 26;
constexpr u32 kRentalSlot = 10;
constexpr u32 kBankSlot = 6;

struct TIdEntry {
  u32 mId;
  u32 mOrder;  // order of addition: the later of equal ids wins
  CShopDesc* mItem;
  // The item's name as the catalogue interned it when the item was added (kept by the name
  // list); null where it is not kept.
  TName::TItem* mName = nullptr;
};

bool IdEntryLess(const TIdEntry& a, const TIdEntry& b) { return a.mId != b.mId ? a.mId < b.mId : a.mOrder < b.mOrder; }

// The first of the sorted entries whose field is not below the key (the end when there is none),
// without a branch a step: the indexes are searched for every item a profile saves or loads.
template <class T, class TKey>
const T* FirstNotBelow(const T* first, u32 count, TKey T::*field, TKey key) {
  if (count == 0) return first;
  while (count > 1) {
    const u32 half = count / 2;
    first = first[half].*field < key ? first + half : first;
    count -= half;
  }
  return first + (first->*field < key ? 1 : 0);
}

// A name is its interned string: one pointer, the same for every spelling of it.
struct TNameEntry {
  const void* mName;
  u32 mOrder;
  CShopDesc* mItem;
};

bool NameEntryLess(const TNameEntry& a, const TNameEntry& b) {
  return a.mName != b.mName ? a.mName < b.mName : a.mOrder < b.mOrder;
}

// The backups of one override set by item id, sorted once the set is made.
struct TBackupSet {
  dtl::vector<TIdEntry> mEntries;
};

// A store product under its item's name; ordered like the name index.
struct TProduct {
  const void* mKey;
  u32 mOrder;
  IAPInfo mInfo;
};

bool ProductLess(const TProduct& a, const TProduct& b) { return a.mKey != b.mKey ? a.mKey < b.mKey : a.mOrder < b.mOrder; }

// What the shop order reads of an item, taken once per listing rather than at every comparison.
struct TCandidate {
  const CShopDesc* mItem;
  u32 mSortPriority;
  u32 mLevel;
  s32 mCoin;
  s32 mSlot;
  s32 mPrice;
};

TCandidate MakeCandidate(const CShopDesc* item) {
  return {item, item->GetSortPriority(), item->GetLevel(), item->GetCoin(), item->GetSlot(), item->GetPrice()};
}

bool ComesBefore(const TCandidate& a, const TCandidate& b) {
  if (a.mSortPriority != b.mSortPriority) return a.mSortPriority > b.mSortPriority;
  if (a.mLevel != b.mLevel) return a.mLevel < b.mLevel;
  switch (a.mCoin) {
    case COIN_TYPE_GRIND: return b.mCoin == COIN_TYPE_GRIND && a.mPrice < b.mPrice;
    case COIN_TYPE_PREMIUM: return b.mCoin != COIN_TYPE_PREMIUM || a.mPrice < b.mPrice;
    default: return a.mSlot == s32(kBankSlot) && b.mSlot == s32(kBankSlot) && a.mPrice < b.mPrice;
  }
}

// A heap sort over "comes before": the heap is built by sifting each element up, then its top goes to
// the end one element at a time. Equal items end in no particular order.
void ShopSort(TCandidate* a, u32 n) {
  for (u32 i = 1; i < n; ++i) {
    for (u32 child = i; child > 0;) {
      const u32 parent = (child - 1) / 2;
      if (!ComesBefore(a[parent], a[child])) break;
      dtl::swap_values(a[parent], a[child]);
      child = parent;
    }
  }
  for (u32 end = n; end-- > 1;) {
    dtl::swap_values(a[0], a[end]);
    for (u32 i = 0;;) {
      const u32 left = 2 * i + 1;
      if (left >= end) break;
      u32 chosen = left;
      if (left + 1 < end && ComesBefore(a[left], a[left + 1])) chosen = left + 1;
      if (!ComesBefore(a[i], a[chosen])) break;
      dtl::swap_values(a[i], a[chosen]);
      i = chosen;
    }
  }
}

// The documents of one top-level read: each is read once, and the read ends its includes at a depth
// and a number of documents no legitimate catalogue comes near.
struct TRead {
  dtl::vector<const void*> mDocuments;  // root cells: a cached document opened twice is the same cell
  dtl::vector<resFileId> mFiles;

  bool Seen(const resLock& root) const { return mDocuments.contains(root.cell); }
  bool Enter(const resLock& root) { return mDocuments.push_back(root.cell) != nullptr; }
};

CSettings* Settings() {
  CGameApp* app = CGameApp::GetInstance();
  return app ? app->GetService<CSettings>() : nullptr;
}

void FreeProduct(IAPInfo& info) {
  FreeText(info.mProductId);
  info.mProductId = nullptr;
}

}  // namespace

struct CShopInventory::TData : public CWeakRefTarget {
  dtl::rawPool mPool;
  dtl::vector<CShopDesc*> mItems;
  dtl::vector<CShopDesc*> mSlots[kEquipmentSlotCount];
  // The id index: sorted entries, and those added since the last lookup, merged in at the next one.
  mutable dtl::vector<TIdEntry> mById;
  mutable dtl::vector<TIdEntry> mByIdPending;
  u32 mAdded = 0;
  // The first item of each name, kept like the id index; the names are held here so their interned
  // strings stay while the index points at them.
  mutable dtl::vector<TNameEntry> mByName;
  mutable dtl::vector<TNameEntry> mByNamePending;
  dtl::vector<TName> mNames;
  dtl::map<u32, TBackupSet> mBackups;
  // The prices a price campaign found, per item it changed: the next campaign, or none, starts again
  // from them, so applying one twice (each start, each download) never adds its changes twice.
  struct TCampaignBase {
    CShopDesc* mItem;
    CStatsTable* mShopStats;  // owned copy; null when the item had no shop stats
  };
  dtl::vector<TCampaignBase> mCampaignBase;
  dtl::vector<TProduct> mProducts;
  dtl::vector<TName> mProductNames;  // keeps the interned names the products are sorted by
  mutable IAPInfo mDefaultProduct;
  mutable char mDefaultProductId[kProductIdSize] = {};
  mutable TIdList mScratch;
  WeakPtr<CChannel> mApplication;

  TData() { mPool.init(sizeof(CShopDesc), 16 * 1024, "ShopDescPool"); }
  ~TData();

  CShopDesc* NewDesc() {
    void* memory = mPool.alloc();
    return memory ? ::new (memory) CShopDesc() : nullptr;
  }
  void DeleteDesc(CShopDesc* desc) {
    if (!desc) return;
    desc->~CShopDesc();
    mPool.free(desc);
  }
  void Clear();
  void MergePending() const;
  void MergePendingNames() const;
  CShopDesc* FindByName(const char* name) const;
  CShopDesc* FindByName(const TName& name) const;
  bool LoadDocument(CShopInventory& owner, const resLock& document, TRead& read, u32 depth);
  void OnSetPriceCampaign(const TMsgSetPriceCampaign* msg);
  void KeepCampaignBase(CShopDesc* item);
  void RestoreCampaignBase();
};

// The process-wide override id counter.
static u32 gNextOverrideId = 0;

CShopInventory::TData::~TData() {
  if (CChannel* application = mApplication.Get()) application->RemoveAllCallbacks(this);
  Clear();
}

void CShopInventory::TData::Clear() {
  for (TCampaignBase& base : mCampaignBase) cfg::DestroyObject(0, base.mShopStats);
  mCampaignBase.clear();
  for (auto& set : mBackups)
    for (TIdEntry& backup : set.second.mEntries) DeleteDesc(backup.mItem);
  mBackups.clear();
  for (CShopDesc* item : mItems) DeleteDesc(item);
  mItems.clear();
  for (auto& slot : mSlots) slot.clear();
  mById.clear();
  mByIdPending.clear();
  mByName.clear();
  mByNamePending.clear();
  mNames.clear();
  for (TProduct& product : mProducts) FreeProduct(product.mInfo);
  mProducts.clear();
  mProductNames.clear();
  mScratch.clear();
}

void CShopInventory::TData::MergePending() const {
  if (mByIdPending.empty()) return;
  TIdEntry* pending = mByIdPending.begin();
  const u32 count = mByIdPending.size();
  dtl::heap_sort(pending, pending + count, IdEntryLess);
  dtl::vector<TIdEntry> merged;
  if (!merged.reserve(mById.size() + count)) return;
  u32 i = 0;
  for (u32 k = 0; k < count; ++k) {
    // Only the last of equal pending ids counts; it replaces an indexed entry of its id.
    if (k + 1 < count && pending[k + 1].mId == pending[k].mId) continue;
    while (i < mById.size() && mById[i].mId < pending[k].mId) merged.push_back(mById[i++]);
    if (i < mById.size() && mById[i].mId == pending[k].mId) ++i;
    merged.push_back(pending[k]);
  }
  while (i < mById.size()) merged.push_back(mById[i++]);
  mById.swap(merged);
  mByIdPending.clear();
}

void CShopInventory::TData::MergePendingNames() const {
  if (mByNamePending.empty()) return;
  TNameEntry* pending = mByNamePending.begin();
  const u32 count = mByNamePending.size();
  dtl::heap_sort(pending, pending + count, NameEntryLess);
  dtl::vector<TNameEntry> merged;
  if (!merged.reserve(mByName.size() + count)) return;
  u32 i = 0;
  for (u32 k = 0; k < count; ++k) {
    // Only the first of equal pending names counts, and only when the index has none of it yet.
    if (k > 0 && pending[k - 1].mName == pending[k].mName) continue;
    while (i < mByName.size() && mByName[i].mName < pending[k].mName) merged.push_back(mByName[i++]);
    if (i < mByName.size() && mByName[i].mName == pending[k].mName) continue;
    merged.push_back(pending[k]);
  }
  while (i < mByName.size()) merged.push_back(mByName[i++]);
  mByName.swap(merged);
  mByNamePending.clear();
}

CShopDesc* CShopInventory::TData::FindByName(const char* name) const {
  if (!name) return nullptr;
  return FindByName(TName(name));
}

CShopDesc* CShopInventory::TData::FindByName(const TName& key) const {
  MergePendingNames();
  // Names are indexed once each: the first entry of the name is the one.
  const void* name = key.GetItem();
  const TNameEntry* at = FirstNotBelow(mByName.begin(), mByName.size(), &TNameEntry::mName, name);
  return at != mByName.end() && at->mName == name ? at->mItem : nullptr;
}

void CShopInventory::TData::KeepCampaignBase(CShopDesc* item) {
  for (const TCampaignBase& base : mCampaignBase)
    if (base.mItem == item) return;
  CStatsTable* copy = nullptr;
  if (const CStatsTable* stats = item->GetShopStats()) {
    copy = cfg::CreateObject<CStatsTable>(0);
    if (!copy) return;
    copy->CopyStats(*stats);
  }
  if (!mCampaignBase.push_back(TCampaignBase{item, copy})) cfg::DestroyObject(0, copy);
}

void CShopInventory::TData::RestoreCampaignBase() {
  for (TCampaignBase& base : mCampaignBase) {
    if (CStatsTable* stats = base.mItem->GetShopStats()) {
      stats->Clear();
      if (base.mShopStats) stats->CopyStats(*base.mShopStats);
    }
    cfg::DestroyObject(0, base.mShopStats);
  }
  mCampaignBase.clear();
}

void CShopInventory::TData::OnSetPriceCampaign(const TMsgSetPriceCampaign* msg) {
  const bool named = msg->mName && msg->mLength != 0;
  char campaign[CShopDesc::kMaxTextLength];
  CopyTextCut(campaign, sizeof campaign, named ? msg->mName : "Default");
  // The length comes with the name: a shorter one cuts it.
  if (named && msg->mLength < sizeof campaign) campaign[msg->mLength] = 0;
  if (CSettings* settings = Settings()) settings->SetString(TName("ShopCampaign"), campaign);
}

// ---- the catalogue ----

CShopInventory* CShopInventory::Get() {
  CSingleton<CShopInventory>::Create();
  return CSingleton<CShopInventory>::Get();
}

CShopInventory::CShopInventory() : mData(cfg::CreateObject<TData>(0)) {
  if (!mData) return;
  mData->mDefaultProduct.mProductId = mData->mDefaultProductId;
  CChannelRegistry* registry = CChannelRegistry::Get();
  if (CChannel* application = registry ? registry->FindChannel("Application") : nullptr) {
    application->RegisterCallback(mData, &TData::OnSetPriceCampaign);
    mData->mApplication = application;
  }
  if (CSettings* settings = Settings()) settings->SetStringIfMissing(TName("ShopCampaign"), "Default");
}

CShopInventory::~CShopInventory() { cfg::DestroyObject(0, mData); }

void CShopInventory::Clear() {
  if (mData) mData->Clear();
}

const CShopDesc* CShopInventory::FindItemByName(const char* name) const { return mData ? mData->FindByName(name) : nullptr; }
const CShopDesc* CShopInventory::FindItemByName(const CShopDesc::TName& name) const {
  return mData && !name.IsEmpty() ? mData->FindByName(name) : nullptr;
}

const CShopDesc* CShopInventory::FindItemByEntityTemplate(const char* templateName) const {
  if (!templateName || !mData) return nullptr;
  for (const CShopDesc* item : mData->mItems) {
    const char* own = item->GetEntityTemplate();
    if (own && sal::StrICmp(own, templateName) == 0) return item;
  }
  return nullptr;
}

const CShopDesc* CShopInventory::FindItemById(u32 id, CShopDesc::TName* name) const {
  if (name) *name = CShopDesc::TName();
  if (!mData) return nullptr;
  mData->MergePending();
  // Ids are indexed once each: the last item added under one replaced the earlier ones.
  const dtl::vector<TIdEntry>& index = mData->mById;
  const TIdEntry* at = FirstNotBelow(index.begin(), index.size(), &TIdEntry::mId, id);
  if (at == index.end() || at->mId != id) return nullptr;
  if (name) *name = at->mName ? CShopDesc::TName::FromItem(at->mName) : CShopDesc::TName(at->mItem->GetName());
  return at->mItem;
}

u32 CShopInventory::GetItemCount() const { return mData ? mData->mItems.size() : 0; }

const CShopDesc* CShopInventory::GetItem(u32 index) const {
  return mData && index < mData->mItems.size() ? mData->mItems[index] : nullptr;
}

bool CShopInventory::GetItemsOfSlot(s32 bodyType, s32 slot, TIdList* out, bool clear, s32 minLevel, s32 maxLevel,
                                    bool visibleOnly, bool unique, const CTagList* tags) const {
  if (!out || u32(slot) >= kEquipmentSlotCount || !mData) return false;
  if (clear) out->clear();
  const dtl::vector<CShopDesc*>& items = mData->mSlots[slot];
  const bool byTag = tags && tags->GetCount() > 0;
  dtl::vector<TCandidate> candidates;
  if (!candidates.reserve(items.size())) return !out->empty();
  for (const CShopDesc* item : items) {
    if (item->GetBodyType() != bodyType && item->GetBodyType() != -1) continue;
    if (visibleOnly && item->GetHidden() != 0) continue;
    if (minLevel >= 0 && item->GetLevel() < u32(minLevel)) continue;
    if (maxLevel >= 0 && item->GetLevel() > u32(maxLevel)) continue;
    if (byTag) {
      bool tagged = false;
      for (u32 t = 0; !tagged && t < tags->GetCount(); ++t) tagged = item->HasTag(tags->GetTag(t));
      if (!tagged) continue;
    }
    candidates.push_back(MakeCandidate(item));
  }
  if (unique && candidates.size() > 1) {
    // Items of one id count once: the first added stays.
    dtl::vector<TIdEntry> ids;
    if (ids.reserve(candidates.size())) {
      for (u32 i = 0; i < candidates.size(); ++i) ids.push_back(TIdEntry{candidates[i].mItem->GetId(), i, nullptr});
      dtl::heap_sort(ids.begin(), ids.end(), IdEntryLess);
      dtl::vector<u8> dropped;
      dropped.resize(candidates.size(), u8(0));
      for (u32 i = 1; i < ids.size(); ++i)
        if (ids[i].mId == ids[i - 1].mId) dropped[ids[i].mOrder] = 1;
      u32 kept = 0;
      for (u32 i = 0; i < candidates.size(); ++i)
        if (!dropped[i]) candidates[kept++] = candidates[i];
      candidates.resize(kept);
    }
  }
  if (candidates.size() > 1) ShopSort(candidates.begin(), candidates.size());
  // With unique, ids the output held before are not listed again.
  dtl::vector<u32> before;
  if (unique && !out->empty() && before.reserve(out->size())) {
    for (u32 id : *out) before.push_back(id);
    dtl::heap_sort(before.begin(), before.end());
  }
  out->reserve(out->size() + candidates.size());
  for (const TCandidate& candidate : candidates) {
    const u32 id = candidate.mItem->GetId();
    if (unique && !before.empty()) {
      const u32* at = dtl::lower_bound(before.begin(), before.end(), id);
      if (at != before.end() && *at == id) continue;
    }
    out->push_back(id);
  }
  return !out->empty();
}

bool CShopInventory::GetFreeItems(TIdList* out) const {
  if (!out || !mData) return false;
  for (const CShopDesc* item : mData->mItems)
    if (item->GetCoin() != COIN_TYPE_REAL_MONEY && item->GetPrice() == 0) out->push_back(item->GetId());
  return !out->empty();
}

bool CShopInventory::GetItemIdsByCoin(s32 coin, TIdList* out, bool clear) const {
  if (!out || !mData) return false;
  if (clear) out->clear();
  mData->MergePending();
  for (const TIdEntry& entry : mData->mById)
    if (entry.mItem->GetCoin() == coin) out->push_back(entry.mId);
  return !out->empty();
}

bool CShopInventory::IsRentable(u32 itemId) const {
  if (itemId == kNoItem || !mData) return false;
  for (const CShopDesc* rental : mData->mSlots[kRentalSlot])
    if (rental->BundleContains(itemId)) return true;
  return false;
}

bool CShopInventory::GetRentalOptions(u32 itemId, TItemList* out) const {
  if (!out) return false;
  out->clear();
  if (!IsRentable(itemId)) return false;
  TIdList& ids = mData->mScratch;
  GetItemsOfSlot(-1, s32(kRentalSlot), &ids, true, -1, -1, false, false, nullptr);
  for (u32 id : ids) {
    const CShopDesc* rental = FindItemById(id);
    if (rental && rental->BundleContains(itemId)) out->push_back(rental);
  }
  return !out->empty();
}

void CShopInventory::GetSkinsForItem(u32 itemId, TIdList* out) const {
  const CShopDesc* item = out ? FindItemById(itemId) : nullptr;
  const s32 skinSlot = item ? GetSkinSlot(item->GetSlot()) : -1;
  if (skinSlot < 0) return;
  for (const CShopDesc* skin : mData->mSlots[skinSlot])
    if (skin->BundleContains(itemId)) out->push_back(skin->GetId());
}

u32 CShopInventory::GetEmptyItemOfSlot(s32 slot) const {
  if (u32(slot) >= kEquipmentSlotCount || !mData) return kNoItem;
  char name[64];
  sal::SPrintf(name, s32(sizeof name), "no_%s", GetEquipmentSlotTypeName(slot));
  for (const CShopDesc* item : mData->mSlots[slot])
    if (item->GetName() && sal::StrICmp(item->GetName(), name) == 0) return item->GetId();
  return kNoItem;
}

u32 CShopInventory::FindBundleContaining(u32 slotMask, u32 itemId) const {
  TIdList ids;
  for (u32 slot = 0; slot < kEquipmentSlotCount; ++slot) {
    if (!(slotMask & (1u << slot))) continue;
    GetItemsOfSlot(-1, s32(slot), &ids, true, -1, -1, false, false, nullptr);
    for (u32 id : ids) {
      const CShopDesc* bundle = FindItemById(id);
      if (bundle && bundle->BundleContains(itemId)) return id;
    }
  }
  return kNoItem;
}

// ---- filling ----

CShopDesc* CShopInventory::AddItem(const resLock& record, const char* entityTemplate) {
  if (!mData) return nullptr;
  CShopDesc* item = mData->NewDesc();
  if (!item) return nullptr;
  if (!item->Load(record, entityTemplate, false)) {
    // Said at load, so that whoever wrote the catalogue learns which record is missing and why.
    const resLock name = record.DictFind("name");
    const char* text = name.GetType() == res::TYPE_ID || name.GetType() == res::TYPE_STRING ? name.AsString(nullptr) : nullptr;
    std::printf("quillbrawler: shop catalogue: item \"%.64s\" refused: %s\n", text ? text : "",
                item->GetLoadFault() ? item->GetLoadFault() : "it does not read");
    mData->DeleteDesc(item);
    return nullptr;
  }
  if (!mData->mItems.push_back(item)) {
    mData->DeleteDesc(item);
    return nullptr;
  }
  mData->mSlots[item->GetSlot()].push_back(item);
  const TName name(item->GetName());
  const bool named = mData->mNames.push_back(name) != nullptr;
  mData->mByIdPending.push_back(TIdEntry{item->GetId(), mData->mAdded++, item, named ? name.GetItem() : nullptr});
  if (named) mData->mByNamePending.push_back(TNameEntry{name.GetItem(), mData->mAdded - 1, item});
  return item;
}

bool CShopInventory::TData::LoadDocument(CShopInventory& owner, const resLock& document, TRead& read, u32 depth) {
  if (document.IsEmpty()) return false;
  if (!read.Enter(document)) return false;
  const resLock include = document.DictFind("include");
  if (!include.IsEmpty()) {
    if (include.GetType() != res::TYPE_ARRAY) return false;
    for (u32 i = 0; i < include.GetSize(); ++i) {
      resFileId file;
      if (!ReadDataFile(include.Item(i), &file) || file.IsEmpty()) continue;
      if (read.mFiles.contains(file)) continue;
      if (depth >= kMaxIncludeDepth || read.mFiles.size() >= kMaxDocumentsPerRead) {
        QOZ_ASSERT_MSG(false, "shop catalogue: \"%s\" is included too deep or after too many documents",
                       file.GetFullPath());
        continue;
      }
      read.mFiles.push_back(file);
      resLock included;
      if (!OpenResLock(included, file) || read.Seen(included)) continue;
      LoadDocument(owner, included, read, depth + 1);
    }
  }
  const resLock items = document.DictFind("shop_items");
  if (items.GetType() == res::TYPE_DICT)
    for (u32 i = 0; i < items.GetSize(); ++i) owner.AddItem(items.DictVal(i), nullptr);
  return true;
}

bool CShopInventory::Load(const resLock& document) {
  if (!mData || document.IsEmpty()) return false;
  TRead read;
  return mData->LoadDocument(*this, document, read, 0);
}

void CShopInventory::ApplyOverrides(const resLock& records, bool backup, u32* overrideId) {
  if (!mData || records.GetType() != res::TYPE_ARRAY || records.GetSize() == 0) return;
  TBackupSet* set = nullptr;
  for (u32 i = 0; i < records.GetSize(); ++i) {
    const resLock record = records.Item(i);
    CShopDesc* target = mData->FindByName(record.DictFind("name").AsString(nullptr));
    if (!target) continue;
    if (backup) {
      if (!set) {
        const u32 id = gNextOverrideId++;
        set = &mData->mBackups[id];
        if (overrideId) *overrideId = id;
      }
      CShopDesc* copy = mData->NewDesc();
      if (copy && target->CopyTo(copy) && !set->mEntries.push_back(TIdEntry{target->GetId(), i, copy}))
        mData->DeleteDesc(copy);
    }
    target->Load(record, nullptr, true);
  }
  if (!set) return;
  // An item named twice keeps its first backup: the later one holds what the first record made of
  // it, and a revert is to give back the item as it was before the set.
  dtl::vector<TIdEntry>& entries = set->mEntries;
  dtl::heap_sort(entries.begin(), entries.end(), IdEntryLess);
  u32 kept = 0;
  for (u32 k = 0; k < entries.size(); ++k) {
    if (k > 0 && entries[k - 1].mId == entries[k].mId) {
      mData->DeleteDesc(entries[k].mItem);
      continue;
    }
    entries[kept++] = entries[k];
  }
  entries.resize(kept);
}

bool CShopInventory::ApplyItemRecords(const resLock& records, u32 mode, s32* lastApplied) {
  if (lastApplied) *lastApplied = -1;
  if (!mData || mode != 0 || records.GetType() != res::TYPE_ARRAY || records.GetSize() == 0) return false;
  const u32 count = records.GetSize();
  u32 reports = 0, unreported = 0;
  char line[256];
  const auto report = [&](const char* what) {
    if (reports++ < kMaxCampaignReports) std::printf("quillbrawler: shop campaign: %s\n", what);
    else ++unreported;
  };
  // A campaign applies to the prices before any campaign: the one applied before is undone first.
  mData->RestoreCampaignBase();
  if (count > kMaxCampaignRecords)
    std::printf("quillbrawler: shop campaign: %u records, only the first %u are read\n", count, kMaxCampaignRecords);
  for (u32 i = 0; i < count && i < kMaxCampaignRecords; ++i) {
    const resLock record = records.Item(i);
    const resLock nameCell = record.DictFind("name");
    const char* name = nameCell.GetType() == res::TYPE_STRING || nameCell.GetType() == res::TYPE_ID
                           ? nameCell.AsString(nullptr)
                           : nullptr;
    CShopDesc* target = name && sal::StrLen(name) < CShopDesc::kMaxTextLength ? mData->FindByName(name) : nullptr;
    if (!target) {
      sal::SPrintf(line, s32(sizeof line), "record %u names no item of the catalogue: dropped", i);
      report(line);
      continue;
    }
    // Only prices move: a downloaded campaign must not re-slot, hide, retag or rebundle an item.
    for (u32 k = 0; k < record.GetSize(); ++k) {
      // Keys are interned names: compared as such, whatever case the document spelled them in.
      const qot::HashStringNS key = record.DictKey(k).AsId(qot::HashStringNS());
      if (key == qot::HashStringNS("name") || key == qot::HashStringNS("price") || key == qot::HashStringNS("shop_stats"))
        continue;
      sal::SPrintf(line, s32(sizeof line), "\"%.64s\": key \"%.64s\" is not a price key: dropped", target->GetName(),
                   key.IsEmpty() ? "" : key.c_str());
      report(line);
    }
    mData->KeepCampaignBase(target);
    if (!target->MergePrices(record)) {
      sal::SPrintf(line, s32(sizeof line), "\"%.64s\": the price does not read or ends out of range: record dropped", target->GetName());
      report(line);
      continue;
    }
    if (lastApplied) *lastApplied = s32(i);
  }
  if (unreported) std::printf("quillbrawler: shop campaign: %u further reports left out\n", unreported);
  return true;
}

void CShopInventory::RevertCampaign() {
  if (mData) mData->RestoreCampaignBase();
}

void CShopInventory::RevertOverrides(u32 overrideId, const resLock& records) {
  if (!mData || records.GetType() != res::TYPE_ARRAY) return;
  TBackupSet* set = mData->mBackups.get(overrideId);
  if (!set) return;
  dtl::vector<TIdEntry>& entries = set->mEntries;
  for (u32 i = 0; i < records.GetSize(); ++i) {
    CShopDesc* item = mData->FindByName(records.Item(i).DictFind("name").AsString(nullptr));
    if (!item) continue;
    const TIdEntry probe{item->GetId(), 0, nullptr};
    TIdEntry* found = dtl::lower_bound(entries.begin(), entries.end(), probe,
                                       [](const TIdEntry& a, const TIdEntry& b) { return a.mId < b.mId; });
    if (found == entries.end() || found->mId != probe.mId || !found->mItem) continue;
    item->Clear();
    found->mItem->CopyTo(item);
    mData->DeleteDesc(found->mItem);
    found->mItem = nullptr;
  }
  for (TIdEntry& rest : entries) mData->DeleteDesc(rest.mItem);
  mData->mBackups.erase(overrideId);
}

// ---- store products ----

void CShopInventory::LoadIAPInfo() {
  resFileId file;
  resLock document;
  if (!CTarvockFileRegistry::Get()->GetFile(kIAPEntry, &file) || !OpenResLock(document, file)) return;
  ReadIAPInfo(document);
}

void CShopInventory::ReadIAPInfo(const resLock& document) {
  const char* bundle = GetBundleIdentifier();
  if (!mData || !bundle) return;
  const resLock products = document.DictFind(GetPlatformName()).DictFind(bundle);
  if (products.GetType() != res::TYPE_DICT) return;
  dtl::vector<TProduct> read;
  if (!read.reserve(products.GetSize())) return;
  for (u32 i = 0; i < products.GetSize(); ++i) {
    const TName name = products.DictKey(i).AsId(TName());
    const resLock value = products.DictVal(i);
    if (name.IsEmpty()) continue;
    IAPInfo info;
    const char* product;
    if (value.GetType() == res::TYPE_DICT) {
      product = value.DictFind("product").AsString(nullptr);
      info.mConsumable = value.DictFind("consumable").AsBool(false) ? 0 : 1;
      const float price = value.DictFind("price").AsFloat(0.0f);
      // A price is shown and compared: what is not a finite number is none.
      info.mPrice = __builtin_isfinite(price) ? price : 0.0f;
    } else {
      product = value.AsString(nullptr);
    }
    if (product && sal::StrLen(product) >= CShopDesc::kMaxTextLength) continue;
    info.mProductId = CopyText(product);
    if (!mData->mProductNames.push_back(name) || !read.push_back(TProduct{name.GetItem(), i, info})) FreeProduct(info);
  }
  // A name given again replaces the product read before it, in this document or an earlier one.
  dtl::heap_sort(read.begin(), read.end(), ProductLess);
  dtl::vector<TProduct>& table = mData->mProducts;
  dtl::vector<TProduct> merged;
  if (!merged.reserve(table.size() + read.size())) {
    for (TProduct& product : read) FreeProduct(product.mInfo);
    return;
  }
  u32 t = 0;
  for (u32 k = 0; k < read.size(); ++k) {
    if (k + 1 < read.size() && read[k + 1].mKey == read[k].mKey) {
      FreeProduct(read[k].mInfo);
      continue;
    }
    while (t < table.size() && table[t].mKey < read[k].mKey) merged.push_back(table[t++]);
    if (t < table.size() && table[t].mKey == read[k].mKey) FreeProduct(table[t++].mInfo);
    merged.push_back(read[k]);
  }
  while (t < table.size()) merged.push_back(table[t++]);
  table.swap(merged);
}

const IAPInfo* CShopInventory::GetIAPInfo(const char* name) const {
  if (!mData || !name) return nullptr;
  const TName key(name);
  const TProduct probe{key.GetItem(), 0, IAPInfo()};
  const TProduct* found = dtl::lower_bound(mData->mProducts.begin(), mData->mProducts.end(), probe,
                                           [](const TProduct& a, const TProduct& b) { return a.mKey < b.mKey; });
  if (found != mData->mProducts.end() && found->mKey == probe.mKey) return &found->mInfo;
  if (!mData->FindByName(name)) return nullptr;
  const char* bundle = GetBundleIdentifier();
  CGameParams* params = CSingleton<CGameParams>::Get();
  const char* suffix = params ? params->GetString(TName("IAP_default_suffix"), "") : "";
  sal::SPrintf(mData->mDefaultProductId, s32(kProductIdSize), "%s.%s%s", bundle ? bundle : "", name,
               suffix ? suffix : "");
  mData->mDefaultProduct.mConsumable = -1;
  mData->mDefaultProduct.mPrice = 0.0f;
  return &mData->mDefaultProduct;
}

bool CompareShopOrder(const CShopDesc* a, const CShopDesc* b) {
  if (!a || !b) return false;
  return ComesBefore(MakeCandidate(a), MakeCandidate(b));
}

}  // namespace qoz::game
