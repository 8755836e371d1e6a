#include "Modules/Profile/CPlayerOutfitProvider.h"
#include "Data/GameTranslate.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Shop/CShopDesc.h"
#include "Shop/CShopInventory.h"
#include "qot/strings/HashString.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

struct TRow {
  s32 mSlot;
  const char* mLabel;  // translation key of the slot's name (the shop's category names)
};

constexpr TRow kRows[CPlayerOutfitProvider::kRowCount] = {
    {SLOT_TYPE_WEAPON, "WEAPONS"}, {SLOT_TYPE_HEAD, "HEAD"},       {SLOT_TYPE_BODY, "BODY"},
    {SLOT_TYPE_LEGS, "LEGS"},      {SLOT_TYPE_GADGET, "GADGETS"}, {SLOT_TYPE_ARMOR, "ARMOR"},
};

const qot::HashStringConst kSlot("slot");
const qot::HashStringConst kItem("item");
const qot::HashStringConst kIcon("icon");
const qot::HashStringConst kWorn("worn");

}  // namespace

CPlayerOutfitProvider::CPlayerOutfitProvider() { Register(TKey("PlayerOutfitProvider"), this); }

CPlayerOutfitProvider::~CPlayerOutfitProvider() { Unregister(this); }

void CPlayerOutfitProvider::SetPlayer(const CPlayerProfile* player) {
  mPlayer = player;
  MarkChanged();
}

s32 CPlayerOutfitProvider::SlotOfRow(s32 row) { return row >= 0 && row < kRowCount ? kRows[row].mSlot : -1; }

// Item ids are CRCs of the names carried in an s32: half of them are negative, and only -1 means none.
s32 CPlayerOutfitProvider::WornItem() const {
  const s32 slot = SlotOfRow(mRow);
  return mPlayer && slot >= 0 ? mPlayer->GetEquippedItem(slot, 0, false) : -1;
}

float CPlayerOutfitProvider::GetValue(const TKey& key) {
  if (key != kWorn.Get()) return 0.0f;
  const s32 id = WornItem();
  const CShopInventory* shop = CShopInventory::Get();
  return id != -1 && shop && shop->FindItemById(u32(id)) ? 1.0f : 0.0f;
}

const char* CPlayerOutfitProvider::GetText(const TKey& key) {
  if (mRow < 0 || mRow >= kRowCount) return "";
  if (key == kSlot.Get()) return kRows[mRow].mLabel;
  if (key != kItem.Get() && key != kIcon.Get()) return key.c_str();
  const s32 id = WornItem();
  const CShopInventory* shop = CShopInventory::Get();
  const CShopDesc* item = id != -1 && shop ? shop->FindItemById(u32(id)) : nullptr;
  if (id != -1 && !item && !mUnknownReported) {
    // A save from another build (or a damaged one) may name an item this catalogue lacks.
    mUnknownReported = true;
    sal::SPrintf(mText, s32(sizeof mText), "profile screen: worn item %d is not in the catalogue", int(id));
    sal::PrintLine(mText);
  }
  if (key == kIcon.Get()) return item && item->GetIcon() ? item->GetIcon() : "";
  const char* name = item && item->GetDisplayName() && item->GetDisplayName()[0] ? item->GetDisplayName()
                                                                                  : "PROFILE_NOTHING_WORN";
  sal::SPrintf(mText, s32(sizeof mText), "%s", TranslateGameText(name));
  return mText;
}

u32 CPlayerOutfitProvider::GetChangeStamp() const {
  u64 stamp = mStamp;
  if (mPlayer && mPlayer->GetLastChangeTime() > stamp) stamp = mPlayer->GetLastChangeTime();
  return u32(stamp);
}

}  // namespace qoz::game
