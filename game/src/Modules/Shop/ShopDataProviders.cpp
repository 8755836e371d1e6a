#include "Modules/Shop/ShopDataProviders.h"

#include "Data/GameTranslate.h"
#include "Data/MatchNames.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/UnlockPrice.h"
#include "Shop/CShopInventory.h"
#include "Shop/CShopProvider.h"
#include "gut/CGameDataQuery.h"
#include "qot/mem/memory.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

const qot::HashStringConst kResultShowName("result_show_name");
const qot::HashStringConst kIsRestore("is_restore");
const qot::HashStringConst kResultOk("result_ok");
const qot::HashStringConst kSlot("slot");
const qot::HashStringConst kResultTextTitle("result_text_title");
const qot::HashStringConst kResultTextWithName("result_text_with_name");
const qot::HashStringConst kResultTextWithoutName("result_text_without_name");
const qot::HashStringConst kResultErrorCode("result_errorcode");
const qot::HashStringConst kItemBoughtName("item_bought_name");
const qot::HashStringConst kItemBoughtIcon("item_bought_icon");
const qot::HashStringConst kIsSlot("is_slot");
const qot::HashStringConst kResultIcon("result_icon");
const qot::HashStringConst kPurchaseTitle("purchase_title");
const qot::HashStringConst kPurchaseDescription("purchase_description");
const qot::HashStringConst kSelectedItemOwned("SelectedItemOwned");
const qot::HashStringConst kSelectedItemEquipped("SelectedItemEquipped");
const qot::HashStringConst kSelectedItemRentable("SelectedItemRentable");
const qot::HashStringConst kSelectedItemSkinnable("SelectedItemSkinnable");
const qot::HashStringConst kPreviewLabelAlpha("PreviewLabelAlpha");
const qot::HashStringConst kSelectedItemPrice("SelectedItemPrice");
const qot::HashStringConst kSelectedItemLevel("SelectedItemLevel");
const qot::HashStringConst kUnlockItemPrice("UnlockItemPrice");
const qot::HashStringConst kSelectedItemName("SelectedItemName");
const qot::HashStringConst kSelectedItemCoinIcon("SelectedItemCoinIcon");
const qot::HashStringConst kSelectedItemBuyTag("SelectedItemBuyTag");
const qot::HashStringConst kIcon("icon");

char* Duplicate(const char* text) {
  if (!text) return nullptr;
  const u32 length = sal::StrLen(text);
  char* copy = static_cast<char*>(qot::mem::Alloc(length + 1, 0, nullptr));
  if (copy) sal::MemCopy(copy, text, length + 1);
  return copy;
}

void Release(char*& text) {
  if (text) qot::mem::Free(text, nullptr);
  text = nullptr;
}

const CShopDesc* FindItem(s32 id) {
  const CShopInventory* shop = CSingleton<CShopInventory>::Get();
  return shop && id != -1 ? shop->FindItemById(u32(id)) : nullptr;
}

const CPlayerProfile* ActivePlayer() {
  const CUserProfile* user = CUserProfile::GetDeviceProfile();
  return user ? user->GetActivePlayerProfileConst() : nullptr;
}

// An element of a query's description read as a key or a name (an id or a string).
NS DescriptionName(const resLock& description, u32 index) {
  const resLock element = description.Item(index);
  const u32 type = element.GetType();
  return type == res::TYPE_ID || type == res::TYPE_STRING ? element.AsId(NS()) : NS();
}

}  // namespace

void FormatWithName(const char* text, const char* name, char* out, u32 capacity) {
  if (!out || capacity == 0) return;
  if (!text) text = "";
  if (!name) name = "";
  u32 o = 0;
  bool used = false;
  const auto put = [&](char c) {
    if (o + 1 < capacity) out[o++] = c;
  };
  for (u32 i = 0; text[i]; ++i) {
    if (text[i] != '%') {
      put(text[i]);
      continue;
    }
    if (text[i + 1] == '%') {
      put('%');
      ++i;
      continue;
    }
    if (text[i + 1] != 's' || used) {
      // Not a text this function fills: shown as the translation has it.
      u32 n = 0;
      for (; text[n] && n + 1 < capacity; ++n) out[n] = text[n];
      out[n] = 0;
      return;
    }
    for (u32 k = 0; name[k]; ++k) put(name[k]);
    used = true;
    ++i;
  }
  out[o] = 0;
}

// ---- the purchase result ----

TPurchaseResultProvider::~TPurchaseResultProvider() {
  Release(mErrorText);
  Release(mIcon);
  Release(mItemName);
  Release(mFormatted);
}

void TPurchaseResultProvider::Replace(char*& field, const char* text) {
  Release(field);
  field = Duplicate(text);
}

void TPurchaseResultProvider::SetItemBought(const char* name, const char* icon, s32 slot) {
  mCode = kBought;
  Release(mErrorText);
  Release(mFormatted);
  Replace(mItemName, name);
  Replace(mIcon, icon);
  mSlot = slot;
}

void TPurchaseResultProvider::SetErrorCode(s32 code) {
  mCode = kFailed;
  char text[100];
  sal::SPrintf(text, s32(sizeof text), "Error code %d", code);
  Replace(mErrorText, text);
}

void TPurchaseResultProvider::SetErrorText(const char* text) {
  mCode = kFailed;
  Replace(mErrorText, text);
}

void TPurchaseResultProvider::Changed() {
  IInformationProvider::MarkChanged();
  Touch();
}

float TPurchaseResultProvider::GetValue(const TKey& key) {
  if (key == kResultShowName.Get())
    return mCode == kBought || mCode == kCancelled || mCode == kCompleted || mCode == kFailed ? 1.0f : 0.0f;
  if (key == kIsRestore.Get()) return mCode == kRestoreFinished ? 1.0f : 0.0f;
  if (key == kResultOk.Get()) return mCode == kBought || mCode == kCompleted || mCode == kRestoreFinished ? 1.0f : 0.0f;
  return 0.0f;
}

const char* TPurchaseResultProvider::GetText(const TKey& key) {
  if (key == kSlot.Get()) return mSlot >= 0 ? GetEquipmentSlotTypeName(mSlot) : "";
  if (key == kResultTextTitle.Get())
    return mCode == kRestoreFinished ? "RESTORE_PURCHASED_ITEM_POPUP_TITLE" : "BUYING_PROCESS";
  if (key == kResultTextWithName.Get()) {
    const char* textKey = mCode == kBought || mCode == kCompleted ? "RESULT_OK"
                          : mCode == kCancelled                   ? "RESULT_CANCELED"
                                                                  : "RESULT_ERROR";
    // The translation is data, so it fills the name only where it says "%s": never a printf format.
    char name[kTextSize];
    sal::SPrintf(name, s32(sizeof name), "%s", TranslateGameText(GetItemName()));
    char text[kTextSize];
    FormatWithName(TranslateGameText(textKey), name, text, sizeof text);
    Replace(mFormatted, text);
    return mFormatted ? mFormatted : "";
  }
  if (key == kResultTextWithoutName.Get())
    return TranslateGameText(mCode == kRestoreFinished ? "RESTORE_PURCHASED_ITEM_POPUP_TEXT"
                             : mCode == kDeferred      ? "RESULT_DEFERRED"
                                                       : "RESULT_ERROR");
  if (key == kResultErrorCode.Get()) return GetErrorText();
  if (key == kItemBoughtName.Get()) return GetItemName();
  if (key == kItemBoughtIcon.Get()) return mIcon ? mIcon : "";
  return "";
}

void TPurchaseResultProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  query->mKey = DescriptionName(description, 1);
  query->mKind = 0;
  if (description.GetSize() >= 3) mParameter = DescriptionName(description, 2);
}

bool TPurchaseResultProvider::GetBool(const gui::CGameDataQuery& query) {
  if (query.mKey == kIsSlot.Get())
    return !mParameter.IsEmpty() && mSlot >= 0 && FindEquipmentSlotType(mParameter.c_str()) == mSlot;
  if (query.mKey == kResultIcon.Get()) return mCode == kBought || mCode == kCompleted;
  return false;
}

const char* TPurchaseResultProvider::GetString(const gui::CGameDataQuery& query) {
  if (query.mKey == kItemBoughtName.Get()) return GetItemName();
  return query.mKey.c_str();
}

// ---- the purchase need ----

const char* TPurchaseNeedProvider::GetString(const gui::CGameDataQuery& query) {
  const bool title = query.mKey == kPurchaseTitle.Get();
  if (!title && query.mKey != kPurchaseDescription.Get()) return "";
  if (mNeed == kGrind) return title ? "purchase_title_grind" : "purchase_description_grind";
  if (mNeed == kPremium) return title ? "purchase_title_premium" : "purchase_description_premium";
  if (mNeed == kNone && mLevel) return title ? "purchase_title_XPBooster" : "purchase_description_XPBooster";
  return "";
}

// ---- the selected item ----

void TShopDataProvider::SetSource(CShopProvider* source) {
  mSource = source;
  mQueryItem = -1;
  Touch();
}

u32 TShopDataProvider::GetChangeStamp() {
  const s32 selected = mSource ? mSource->GetSelectedItemId() : -1;
  if (selected != mSeenSelected) {
    mSeenSelected = selected;
    Touch();
  }
  return mStamp;
}

s32 TShopDataProvider::ItemId() const {
  if (mQueryItem != -1) return mQueryItem;
  return mSource ? mSource->GetSelectedItemId() : -1;
}

void TShopDataProvider::BindQuery(gui::CGameDataQuery* query, const resLock& description) {
  if (!query) return;
  // One query item for the provider: the query bound last decides it.
  mQueryItem = -1;
  if (description.GetSize() >= 3) {
    const resLock name = description.Item(2u);
    const CShopInventory* shop = CSingleton<CShopInventory>::Get();
    const u32 type = name.GetType();
    const CShopDesc* item = shop && (type == res::TYPE_ID || type == res::TYPE_STRING)
                                ? shop->FindItemByName(name.AsString(""))
                                : nullptr;
    if (item) mQueryItem = s32(item->GetId());
  }
  query->mKey = DescriptionName(description, 1);
  query->mKind = 0;
}

bool TShopDataProvider::GetBool(const gui::CGameDataQuery& query) {
  const CShopDesc* item = FindItem(ItemId());
  const CPlayerProfile* player = ActivePlayer();
  if (!item || !player) return false;
  if (query.mKey == kSelectedItemOwned.Get()) return player->IsItemOwned(item->GetSlot(), item->GetId());
  if (query.mKey == kSelectedItemEquipped.Get())
    return player->GetEquippedItem(item->GetSlot(), 0, true) == s32(item->GetId());
  // What the buttons under a list act on: a rental offer for the item, a skin of it to step to.
  if (query.mKey == kSelectedItemRentable.Get()) {
    const CShopInventory* shop = CSingleton<CShopInventory>::Get();
    return shop && shop->IsRentable(item->GetId());
  }
  if (query.mKey == kSelectedItemSkinnable.Get())
    return CShopProvider::GetNextSkin(item) != -1 || CShopProvider::GetPrevSkin(item) != -1;
  return false;
}

float TShopDataProvider::GetFloat(const gui::CGameDataQuery& query) {
  if (query.mKey == kPreviewLabelAlpha.Get()) {
    if (const CPlayerProfile* player = ActivePlayer()) return player->HasPreview() ? 1.0f : 0.0f;
  }
  const CShopDesc* item = FindItem(ItemId());
  if (!item) return 0.0f;
  if (query.mKey == kSelectedItemPrice.Get()) return float(item->GetPrice());
  if (query.mKey == kSelectedItemLevel.Get()) return float(item->GetLevel());
  return 0.0f;
}

const char* TShopDataProvider::GetString(const gui::CGameDataQuery& query) {
  const s32 id = ItemId();
  if (query.mKey == kUnlockItemPrice.Get()) {
    sal::SPrintf(mText, s32(sizeof mText), "%d", id == -1 ? -1 : GetEarlyUnlockPrice(u32(id)));
    return mText;
  }
  const CShopDesc* item = FindItem(id);
  if (!item) return "";
  if (query.mKey == kSelectedItemName.Get()) {
    const char* name = item->GetDisplayName() ? item->GetDisplayName() : item->GetName();
    return name ? name : "";
  }
  if (query.mKey == kSelectedItemCoinIcon.Get()) return CoinTypeIcon(item->GetCoin());
  if (query.mKey == kSelectedItemBuyTag.Get()) {
    if (item->GetCoin() == COIN_TYPE_REAL_MONEY && mSource) {
      const char* price = mSource->GetStorePriceText(s32(item->GetId()));
      const CShopInventory* shop = CSingleton<CShopInventory>::Get();
      if (price && price[0] && !(shop && shop->IsRentable(item->GetId()))) return price;
    }
    return "BUY";
  }
  if (query.mKey == kIcon.Get()) return item->GetIcon() ? item->GetIcon() : "";
  return "";
}

}  // namespace qoz::game
