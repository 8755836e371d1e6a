#include "Modules/Shop/CBuySuggestionsLibrary.h"

#include "Shop/CShopInventory.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

void AppendItem(dtl::vector<u32>& items, const NS& name) {
  const CShopInventory* shop = CShopInventory::Get();
  const CShopDesc* item = shop && !name.IsEmpty() ? shop->FindItemByName(name.c_str()) : nullptr;
  if (item && items.size() < TSuggestionsPack::kMaxItems) items.push_back(item->GetId());
}

}  // namespace

NS RuleName(const resLock& cell) {
  if (cell.GetType() == res::TYPE_ID) return cell.GetId();
  if (cell.GetType() == res::TYPE_STRING) return NS(cell.GetString());
  return NS();
}

bool TSuggestionsPack::Load(const char*, const resLock& entry) {
  mMinLevel = entry.DictFind("min_level").AsUInt(mMinLevel);
  mMaxLevel = entry.DictFind("max_level").AsUInt(mMaxLevel);
  mCheckTier = entry.DictFind("check_tier").AsBool(mCheckTier);
  const resLock items = entry.DictFind("items");
  if (items.GetType() == res::TYPE_ARRAY) {
    for (u32 i = 0; i < items.GetSize() && i < kMaxItems; ++i) AppendItem(mItems, RuleName(items.Item(i)));
  } else {
    AppendItem(mItems, RuleName(items));
  }
  return !mItems.empty();
}

CBuySuggestionsLibrary::CBuySuggestionsLibrary() : mData(cfg::CreateObject<TData>(0)) {}

CBuySuggestionsLibrary::~CBuySuggestionsLibrary() {
  if (!mData) return;
  for (auto& entry : mData->mPacks) cfg::DestroyObject(0, entry.second);
  cfg::DestroyObject(0, mData);
}

bool CBuySuggestionsLibrary::Load(const resLock& dictionary) {
  if (!mData) return false;
  const u32 count = dictionary.GetType() == res::TYPE_DICT ? dictionary.GetSize() : 0;
  for (u32 i = 0; i < count; ++i) {
    const NS name = RuleName(dictionary.DictKey(i));
    if (name.IsEmpty()) continue;
    TSuggestionsPack* pack = cfg::CreateObject<TSuggestionsPack>(0);
    if (!pack) continue;
    if (!pack->Load(name.c_str(), dictionary.DictVal(i))) {
      cfg::DestroyObject(0, pack);
      continue;
    }
    if (TSuggestionsPack** old = mData->mPacks.get(name)) {
      cfg::DestroyObject(0, *old);
      *old = pack;
    } else if (mData->mPacks.size() < kMaxPacks) {
      mData->mPacks.insert(name, pack);
    } else {
      cfg::DestroyObject(0, pack);
    }
  }
  return !mData->mPacks.empty();
}

const TSuggestionsPack* CBuySuggestionsLibrary::Find(const NS& name) const {
  if (!mData) return nullptr;
  TSuggestionsPack* const* pack = mData->mPacks.get(name);
  return pack ? *pack : nullptr;
}

bool CBuySuggestionsLibrary::GetPackItems(const NS& name, dtl::vector<u32>* out) const {
  const TSuggestionsPack* pack = Find(name);
  if (!pack || !out) return false;
  for (u32 item : pack->mItems) out->push_back(item);
  return !out->empty();
}

u32 CBuySuggestionsLibrary::GetMinLevel(const NS& name) const {
  const TSuggestionsPack* pack = Find(name);
  return pack ? pack->mMinLevel : 0;
}

u32 CBuySuggestionsLibrary::GetMaxLevel(const NS& name) const {
  const TSuggestionsPack* pack = Find(name);
  return pack ? pack->mMaxLevel : 0xFFFFFFFFu;
}

bool CBuySuggestionsLibrary::GetCheckTier(const NS& name) const {
  const TSuggestionsPack* pack = Find(name);
  return pack && pack->mCheckTier;
}

}  // namespace qoz::game
