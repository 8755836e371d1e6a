#include "Shop/CItemMetadataDict.h"

#include "Game/CSingleton.h"
#include "Shop/CShopInventory.h"
#include "qot/dtl/vector.h"
#include "qot/mem/CreateObjects.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

const qot::HashStringConst kExpires("expires");
const qot::HashStringConst kPushTime("time_limit_push_sched");

const CShopInventory* Catalogue() { return CSingleton<CShopInventory>::Get(); }

}  // namespace

bool CItemMetadata::Load(const resLock& dictionary) {
  if (dictionary.GetType() != res::TYPE_DICT) return false;
  // A timer the shop already started this run outranks what was saved before it.
  if (mExpiry != 0) return true;
  // Times are unsigned seconds: a negative, non-finite or overflowing one (a hand-edited or damaged
  // save) would wrap to a deal that never ends. Such an entry is not read: its timer starts afresh.
  u32 expiry = kNeverEnds, push = 0;
  const resLock expires = dictionary.DictFind(kExpires.Get()), pushTime = dictionary.DictFind(kPushTime.Get());
  if (!expires.IsEmpty() && !CShopDesc::ReadNumber(expires, 0xFFFFFFFFu, &expiry)) return false;
  if (!pushTime.IsEmpty() && !CShopDesc::ReadNumber(pushTime, 0xFFFFFFFFu, &push)) return false;
  mExpiry = expiry;
  mPushTime = push;
  return true;
}

bool CItemMetadata::Save(res::CEditResRef& dictionary) const {
  if (!dictionary.AddPair(kExpires.Get(), mExpiry).ok) return false;
  return dictionary.AddPair(kPushTime.Get(), mPushTime).ok;
}

struct CItemMetadataDict::TData {
  struct TPair {
    u32 mItem;
    CItemMetadata mMetadata;
  };
  dtl::vector<TPair> mPairs;  // in the order added
  // Positions + 1 by item id, open addressing over a power of two of slots kept at most half full:
  // a stored table as long as the catalogue reads in time proportional to its length.
  dtl::vector<u32> mSlots;

  static u32 Mix(u32 id) {
    id ^= id >> 16;
    id *= 0x7FEB352Du;
    id ^= id >> 15;
    return id;
  }

  s32 IndexOf(u32 item) const {
    if (mSlots.empty()) return -1;
    const u32 mask = mSlots.size() - 1;
    for (u32 at = Mix(item) & mask;; at = (at + 1) & mask) {
      const u32 slot = mSlots[at];
      if (slot == 0) return -1;
      if (mPairs[slot - 1].mItem == item) return s32(slot - 1);
    }
  }

  void Place(u32 position) {
    const u32 mask = mSlots.size() - 1;
    u32 at = Mix(mPairs[position].mItem) & mask;
    while (mSlots[at] != 0) at = (at + 1) & mask;
    mSlots[at] = position + 1;
  }

  bool Grow() {
    u32 size = mSlots.empty() ? 16 : mSlots.size() * 2;
    if (size < mSlots.size()) return false;
    dtl::vector<u32> slots;
    if (!slots.resize(size, 0u)) return false;
    mSlots.swap(slots);
    for (u32 i = 0; i < mPairs.size(); ++i) Place(i);
    return true;
  }

  CItemMetadata* Add(u32 item) {
    if ((u64(mPairs.size()) + 1) * 2 > mSlots.size() && !Grow()) return nullptr;
    TPair pair{item, CItemMetadata()};
    if (!mPairs.push_back(pair)) return nullptr;
    Place(mPairs.size() - 1);
    return &mPairs[mPairs.size() - 1].mMetadata;
  }
};

CItemMetadataDict::CItemMetadataDict() : mData(cfg::CreateObject<TData>(0)) {}

CItemMetadataDict::~CItemMetadataDict() { cfg::DestroyObject(0, mData); }

CItemMetadata* CItemMetadataDict::GetOrAdd(u32 itemId, bool create) {
  if (!mData) return nullptr;
  const s32 at = mData->IndexOf(itemId);
  if (at >= 0) return &mData->mPairs[u32(at)].mMetadata;
  return create ? mData->Add(itemId) : nullptr;
}

CItemMetadata* CItemMetadataDict::Find(u32 itemId) { return GetOrAdd(itemId, false); }

u32 CItemMetadataDict::GetCount() const { return mData ? mData->mPairs.size() : 0; }

s32 CItemMetadataDict::GetItemIdAt(u32 index) const {
  if (!mData || index >= mData->mPairs.size()) return -1;
  return s32(mData->mPairs[index].mItem);
}

bool CItemMetadataDict::HasChanges() const {
  if (!mData) return false;
  for (const TData::TPair& pair : mData->mPairs)
    if (pair.mMetadata.mChanged) return true;
  return false;
}

void CItemMetadataDict::ClearChanges() {
  if (!mData) return;
  for (TData::TPair& pair : mData->mPairs) pair.mMetadata.mChanged = false;
}

bool CItemMetadataDict::Load(const resLock& dictionary) {
  if (dictionary.GetType() != res::TYPE_DICT) return false;
  const CShopInventory* catalogue = Catalogue();
  bool result = true;
  const u32 count = dictionary.GetSize();
  for (u32 i = 0; i < count; ++i) {
    // A pair that cannot be read is skipped, and the ones after it still are: stopping there would
    // restart every later deal at its full time.
    const char* name = dictionary.DictKey(i).AsString(nullptr);
    const bool named = name && sal::StrLen(name) < CShopDesc::kMaxTextLength;
    const CShopDesc* item = named && catalogue ? catalogue->FindItemByName(name) : nullptr;
    if (!item) {
      result = false;
      continue;
    }
    CItemMetadata* entry = GetOrAdd(item->GetId(), true);
    if (!entry || !entry->Load(dictionary.DictVal(i))) result = false;
  }
  return result;
}

bool CItemMetadataDict::Save(res::CEditResRef& dictionary) const {
  if (dictionary.IsEmpty()) return false;
  if (!mData) return true;
  const CShopInventory* catalogue = Catalogue();
  bool result = true;
  for (const TData::TPair& pair : mData->mPairs) {
    // An entry whose item left the catalogue is left out; the entries after it are still written.
    const CShopDesc* item = catalogue ? catalogue->FindItemById(pair.mItem) : nullptr;
    if (!item || !item->GetName()) {
      result = false;
      continue;
    }
    res::CEditResRef value = dictionary.GetRes()->NewCell(res::TYPE_DICT);
    if (value.IsEmpty() || !pair.mMetadata.Save(value) || !dictionary.AddPairCell(TName(item->GetName()), value).ok) result = false;
  }
  return result;
}

}  // namespace qoz::game
