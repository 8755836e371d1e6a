// The player profile's equipment list: its storage and its node of the save tree.
#include <math.h>

#include "Data/DataReaders.h"
#include "Data/MatchNames.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Shop/CShopInventory.h"
#include "qot/dtl/set.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/EditRes.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;
using TEquipmentList = CPlayerProfile::TEquipmentList;

// The keys of an owned item, looked up and written once per item: interned once per list.
struct TOwnedKeys {
  TName mOwned{"owned"};
  TName mCount{"count"};
  TName mSkin{"skin"};
  TName mEquippedSlot{"equipped_slot"};
};

// The item the shop knows by the cell's name, with a slot type of the table; null otherwise. An id
// cell (a dictionary's key) is looked up as the interned name it already is.
const CShopDesc* KnownItem(const CShopInventory* shop, const resLock& name) {
  const CShopDesc* item = !shop                             ? nullptr
                          : name.GetType() == res::TYPE_ID ? shop->FindItemByName(name.AsId(CShopDesc::TName()))
                                                           : shop->FindItemByName(name.AsString(nullptr));
  return item && u32(item->GetSlot()) < TEquipmentList::kSlotCount ? item : nullptr;
}

const char* ItemName(const CShopInventory* shop, u32 id) {
  const CShopDesc* item = shop ? shop->FindItemById(id) : nullptr;
  return item ? item->GetName() : nullptr;
}

void ReadExpiries(const CShopInventory* shop, const resLock& node, dtl::map<u32, u32>& out) {
  for (u32 i = 0; node.GetType() == res::TYPE_DICT && i < node.GetSize(); ++i) {
    const CShopDesc* item = KnownItem(shop, node.DictKey(i));
    const u32 expiry = ResReadUInt(node.DictVal(i), 0);
    if (item && expiry != 0) out.set(item->GetId(), expiry);
  }
}

void WriteExpiries(const CShopInventory* shop, const dtl::map<u32, u32>& expiries, const TName& key,
                   res::CEditResRef& equipment) {
  res::CEditResRef node = equipment.GetRes()->NewCell(res::TYPE_DICT);
  for (const auto& entry : expiries)
    if (const char* name = ItemName(shop, entry.first)) node.AddPair(TName(name), entry.second);
  equipment.AddPairCell(key, node);
}

}  // namespace

TEquipmentList::TEquipmentList() {
  for (u32 slot = 0; slot < kSlotCount; ++slot) {
    mPreview[slot] = -1;
    for (u32 p = 0; p < kMaxPositions; ++p) {
      mPositions[slot][p] = kEmpty;
      mResolved[slot][p] = nullptr;
    }
  }
}

u32 TEquipmentList::GetPositionCount(s32 slot) { return GetSlotTypePositionCount(slot); }

const float* TEquipmentList::FindOwned(s32 slot, u32 id) const {
  if (u32(slot) >= kSlotCount) return nullptr;
  const TOwned& owned = mOwned[slot];
  u32 lo = 0, hi = owned.size();
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    if (owned[mid].first < id) lo = mid + 1;
    else hi = mid;
  }
  return lo < owned.size() && owned[lo].first == id ? &owned[lo].second : nullptr;
}

void TEquipmentList::SetOwnedCount(s32 slot, u32 id, float count) {
  if (u32(slot) >= kSlotCount) return;
  TOwned& owned = mOwned[slot];
  if (const float* found = FindOwned(slot, id)) {
    *const_cast<float*>(found) = count;
    return;
  }
  // Saved lists come in ascending id order: appending is the common case.
  u32 at = owned.size();
  while (at > 0 && owned[at - 1].first > id) --at;
  owned.insert(owned.begin() + at, dtl::pair<u32, float>(id, count));
}

void TEquipmentList::SetPosition(s32 slot, u32 position, u32 id) {
  if (position < GetPositionCount(slot)) mPositions[slot][position] = id;
}

s32 TEquipmentList::FindPosition(s32 slot, u32 id) const {
  for (u32 p = 0; p < GetPositionCount(slot); ++p)
    if (mPositions[slot][p] == id) return s32(p);
  return -1;
}

bool TEquipmentList::Load(const resLock& node, s32 full) {
  if (node.GetType() != res::TYPE_DICT) return false;
  const bool isFull = full == 1;
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  const TOwnedKeys keys;
  const resLock owned = node.DictFind(keys.mOwned);
  for (u32 i = 0; owned.GetType() == res::TYPE_DICT && i < owned.GetSize(); ++i) {
    const CShopDesc* item = KnownItem(shop, owned.DictKey(i));
    if (!item) continue;
    const resLock entry = owned.DictVal(i);
    const float count = ResReadFloat(entry.DictFind(keys.mCount), 1.0f);
    const s32 position = ResReadInt(entry.DictFind(keys.mEquippedSlot), -1);
    if (!isFull && position == -1) continue;
    const resLock skinName = entry.DictFind(keys.mSkin);
    if (skinName.IsValid())
      if (const CShopDesc* skin = KnownItem(shop, skinName)) mSkins.set(item->GetId(), skin->GetId());
    // A count that is no number would be saved back for good: it reads as none.
    SetOwnedCount(item->GetSlot(), item->GetId(), isfinite(count) ? count : 0.0f);
    if (position >= 0) SetPosition(item->GetSlot(), u32(position), item->GetId());
  }
  if (!isFull) return true;
  // An item is unlocked once: repeats in a saved list would lengthen every availability check of the
  // shop's screens, and be saved back again.
  dtl::set<u32> seen;
  const resLock unlocked = node.DictFind("unlocked");
  for (u32 i = 0; unlocked.GetType() == res::TYPE_ARRAY && i < unlocked.GetSize(); ++i) {
    const CShopDesc* item = KnownItem(shop, unlocked.Item(i));
    if (!item || seen.contains(item->GetId())) continue;
    seen.insert(item->GetId());
    mUnlocked[item->GetSlot()].push_back(item->GetId());
  }
  ReadExpiries(shop, node.DictFind("active_rentals"), mActiveRentals);
  ReadExpiries(shop, node.DictFind("expired_rentals_pending"), mExpiredRentalsPending);
  const resLock kept = node.DictFind("rentals_kept");
  for (u32 i = 0; kept.GetType() == res::TYPE_ARRAY && i < kept.GetSize(); ++i)
    if (const CShopDesc* item = KnownItem(shop, kept.Item(i))) mRentalsKept.insert(item->GetId());
  return true;
}

bool TEquipmentList::Save(res::CEditResRef& parent, s32 full) const {
  res::EditRes* tree = parent.GetRes();
  if (!tree) return false;
  const bool isFull = full == 1;
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  const TOwnedKeys keys;
  res::CEditResRef equipment = tree->NewCell(res::TYPE_DICT);
  res::CEditResRef owned = tree->NewCell(res::TYPE_DICT);
  for (u32 slot = 0; slot < kSlotCount; ++slot) {
    for (const auto& entry : mOwned[slot]) {
      const s32 position = FindPosition(s32(slot), entry.first);
      if (!isFull && position < 0) continue;
      // The name as the catalogue interned it: the key is not looked up again.
      TName name;
      if (!shop || !shop->FindItemById(entry.first, &name)) continue;
      res::CEditResRef record = tree->NewCell(res::TYPE_DICT);
      record.AddPair(keys.mCount, entry.second);
      if (const u32* skin = mSkins.get(entry.first))
        if (const char* skinName = ItemName(shop, *skin)) record.AddPair(keys.mSkin, res::StrData(skinName));
      if (position >= 0) record.AddPair(keys.mEquippedSlot, position);
      owned.AddPairCell(name, record);
    }
  }
  equipment.AddPairCell(keys.mOwned, owned);
  if (isFull) {
    res::CEditResRef unlocked = tree->NewCell(res::TYPE_ARRAY);
    for (u32 slot = 0; slot < kSlotCount; ++slot)
      for (u32 id : mUnlocked[slot])
        if (const char* name = ItemName(shop, id)) unlocked.Add(res::StrData(name));
    equipment.AddPairCell(TName("unlocked"), unlocked);
    WriteExpiries(shop, mActiveRentals, TName("active_rentals"), equipment);
    WriteExpiries(shop, mExpiredRentalsPending, TName("expired_rentals_pending"), equipment);
    // Written only when there is one, so a save without it reads as the saves before it.
    if (!mRentalsKept.empty()) {
      res::CEditResRef kept = tree->NewCell(res::TYPE_ARRAY);
      for (u32 id : mRentalsKept)
        if (const char* name = ItemName(shop, id)) kept.Add(res::StrData(name));
      equipment.AddPairCell(TName("rentals_kept"), kept);
    }
  }
  return parent.AddPairCell(TName("equipment"), equipment).ok;
}

}  // namespace qoz::game
