// The shop screens' lists: the items of one equipment slot for the player's body, with live-event
// variants and the worn item selected; the equip, preview and reset requests sent to the player
// profile and what the shop does with their answers; bundles worn whole; skins; the rental offer.
#include <cstdio>

#include "Modules/Shop/CShopGameModule.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Data/DataReaders.h"
#include "Data/EventQueries.h"
#include "FrontEnd/MainMenuMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CTagList.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "gut/CGameStates.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;

constexpr u32 kSlotFlags = CPlayerProfile::TEquipmentList::kSlotCount;

const CShopInventory* Shop() { return CSingleton<CShopInventory>::Get(); }

const CShopDesc* Item(s32 id) {
  const CShopInventory* shop = Shop();
  return shop && id != -1 ? shop->FindItemById(u32(id)) : nullptr;
}

CPlayerProfile* Profile() {
  CUserProfile* user = CUserProfile::GetDeviceProfile();
  return user ? user->GetActivePlayerProfile() : nullptr;
}

// The shop provider a script function's argument names; null for any other kind of provider.
CShopProvider* NamedShopProvider(const CPropTable& arguments, const char* argument) {
  const NS name = GetPropHashString(NS(argument), arguments, NS());
  gui::IInformationProvider* provider = name.IsEmpty() ? nullptr : gui::IInformationProvider::Find(name);
  if (!provider || provider->GetTypeId() != dtl::TypeId<CShopProvider>::Get()) return nullptr;
  return static_cast<CShopProvider*>(provider);
}

bool SameTags(const CTagList* a, const CTagList* b) {
  const bool aEmpty = !a || a->GetCount() == 0;
  const bool bEmpty = !b || b->GetCount() == 0;
  if (aEmpty || bEmpty) return aEmpty == bEmpty;
  return *a == *b;
}

// The catalogue's claimable question for an item, any event and tier.
TMsgQueryItemClaimable AskClaimable(CChannel* channel, u32 item) {
  TMsgQueryItemClaimable query;
  query.mItem = item;
  query.mAmount = -1;
  if (channel) channel->SendMessage(query);
  return query;
}

void FillWithBundle(CShopProvider& target, const CShopDesc* bundle) {
  target.Clear();
  if (const CShopDesc::TBundleInfo* entries = bundle ? bundle->GetBundleInfo() : nullptr)
    for (const CShopDesc::TBundleItem& entry : *entries) target.AddItem(entry.mId, entry.mAmount);
  target.SetContainerItem(bundle ? s32(bundle->GetId()) : -1);
  target.MarkChanged();
}

}  // namespace

// ---- the list ----

void CShopGameModule::ShowSlotItems(s32 slot, bool force, const CTagList* tags, bool showAll) {
  if (!mData) return;
  TData& d = *mData;
  CShopProvider& list = d.mShop;
  // 1.
  if (!force && list.GetShownSlot() == slot && list.GetShowAll() == showAll && SameTags(list.GetShownTags(), tags))
    return;
  // The tags may be the list's own record, which the list replaces below.
  CTagList shownTags;
  if (tags) shownTags = *tags;
  // 2.
  list.Clear();
  const CShopInventory* shop = Shop();
  CPlayerProfile* player = Profile();
  // 3.
  dtl::vector<u32> ids;
  if (shop)
    shop->GetItemsOfSlot(player ? player->GetBodyType() : -1, slot, &ids, true, -1, -1, false, false,
                         shownTags.GetCount() ? &shownTags : nullptr);
  CChannel* application = ApplicationChannel();
  // 4.
  for (u32 id : ids) {
    const CShopDesc* item = shop->FindItemById(id);
    if (!item) continue;
    const s32 variant = FindClaimableVariant(item, nullptr);
    if (variant != -1) {
      id = u32(variant);
      item = shop->FindItemById(id);
      if (!item) continue;
    }
    if (item->GetHidden() == 2) continue;
    if (!showAll && item->GetHidden() == 1 && variant == -1 && !(player && player->IsItemOwned(slot, id))) continue;
    list.AddItem(id, AskClaimable(application, id).mAmount);
  }
  // 5.
  if (player) {
    const s32 worn = player->GetEquippedItem(slot, 0, true);
    list.SelectItemById(worn == -1 ? CShopProvider::kNoItem : u32(worn));
  }
  // 6.
  if (const dtl::vector<u32>* seen = list.GetSeenItems()) {
    if (player)
      for (const u32 id : *seen) player->SetNewItem(id, false);
    list.ClearSeenItems();
  }
  // 7.
  if (slot == SLOT_TYPE_BANK && shop) {
    s32 number = 0;
    bool grind = false, premium = false;
    for (const u32 id : ids) {
      const CShopDesc* pack = shop->FindItemById(id);
      if (!pack || pack->GetHidden() > 0) continue;
      if (pack->GetPrice() != 0 && !grind && pack->GetCoin() == COIN_TYPE_GRIND) {
        list.SetReferencePack(number, COIN_TYPE_GRIND);
        grind = true;
      } else if (pack->GetPrice() != 0 && !premium && pack->GetCoin() == COIN_TYPE_PREMIUM) {
        list.SetReferencePack(number, COIN_TYPE_PREMIUM);
        premium = true;
      }
      ++number;
    }
  }
  // 8.
  list.SetShownSlot(slot);
  list.SetShownTags(shownTags.GetCount() ? &shownTags : nullptr);
  list.SetShowAll(showAll);
  list.MarkChanged();
  d.mShopData.Stamp();

  // What the page shows, for whoever watches the program.
  char line[512];
  s32 at = sal::SPrintf(line, s32(sizeof line), "quillbrawler: shop lists %s:", GetEquipmentSlotTypeName(slot));
  const s32 selected = list.GetSelectedItemId();
  const s32 worn = player ? player->GetEquippedItem(slot, 0, true) : -1;
  for (u32 i = 0; i < list.GetItemCount() && at > 0 && at < s32(sizeof line); ++i) {
    const s32 id = list.GetItemIdAt(s32(i));
    const CShopDesc* item = Item(id);
    at += sal::SPrintf(line + at, s32(sizeof line) - at, " %s:%d%s%s", item && item->GetName() ? item->GetName() : "?",
                       item ? item->GetPrice() : 0, id == worn ? " (worn)" : "", id == selected ? " (selected)" : "");
  }
  std::printf("%s\n", line);
}

s32 CShopGameModule::FindClaimableVariant(const CShopDesc* item, CChannel* channel) {
  const CShopInventory* shop = Shop();
  if (!item || !shop) return -1;
  if (!channel) channel = ApplicationChannel();
  dtl::vector<u32> candidates;
  if (GetSkinSlotType(item->GetSlot()) != -1) shop->GetSkinsForItem(item->GetId(), &candidates);
  candidates.push_back(item->GetId());
  for (const u32 id : candidates)
    if (AskClaimable(channel, id).mClaimable && shop->FindItemById(id)) return s32(id);
  return -1;
}

void CShopGameModule::UpdateWornBundle() {
  const CShopInventory* shop = Shop();
  if (!shop || !mChannel) return;
  const CPlayerProfile* player = Profile();
  dtl::vector<u32> bundles;
  shop->GetItemsOfSlot(-1, SLOT_TYPE_BUNDLE, &bundles, true, -1, -1, false, false, nullptr);
  for (const u32 id : bundles) {
    const CShopDesc* bundle = shop->FindItemById(id);
    const CShopDesc::TBundleInfo* entries = bundle ? bundle->GetBundleInfo() : nullptr;
    if (!entries || entries->empty()) continue;
    bool used[kSlotFlags] = {}, worn[kSlotFlags] = {};
    for (const CShopDesc::TBundleItem& entry : *entries) {
      const CShopDesc* part = shop->FindItemById(entry.mId);
      if (!part || u32(part->GetSlot()) >= kSlotFlags) continue;
      const s32 slot = part->GetSlot();
      used[slot] = true;
      if (player && player->GetPositionItem(slot, 0) == s32(part->GetId())) worn[slot] = true;
    }
    bool whole = true;
    for (u32 s = 0; s < kSlotFlags; ++s)
      if (used[s] && !worn[s]) whole = false;
    if (whole) {
      mChannel->SendMessage(TMsgEquipRequest{s32(id), TMsgEquipRequest::kEquipAlone, 0});
      return;
    }
  }
  if (const CShopDesc* none = shop->FindItemByName("no_bundle"))
    mChannel->SendMessage(TMsgEquipRequest{s32(none->GetId()), TMsgEquipRequest::kEquip, 0});
}

// ---- messages ----

void CShopGameModule::OnSetEquipmentSlotFilter(const TMsgSetEquipmentSlotFilter* msg) {
  if (!mData) return;
  if (msg->mSlot != mData->mShop.GetShownSlot() && mChannel) SendEquipRequest(-1, TMsgEquipRequest::kClearPreview, 0);
  ShowSlotItems(msg->mSlot, msg->mInitial != 0, msg->mTags, msg->mIncludeHidden != 0);
}

void CShopGameModule::OnSelectShopItem(const TMsgSelectShopItem* msg) {
  if (!mData) return;
  const CShopDesc* item = msg->mDescription ? msg->mDescription : Item(msg->mItem);
  if (!item) return;
  if (CChannel* application = ApplicationChannel()) application->SendMessage(TMsgSetMainMenuOption{item->GetSlot()});
  mData->mShop.SelectItemById(item->GetId());
  mData->mShopData.Stamp();
  const CShopInventory* shop = Shop();
  if (msg->mShowRentalOptions && shop && shop->IsRentable(item->GetId())) mData->mOpenRentalOptions = true;
}

void CShopGameModule::OnEquipResponse(const TMsgEquipResponse* msg) {
  if (!mData) return;
  TData& d = *mData;
  CShopProvider& list = d.mShop;
  const bool selected = msg->mItemId != -1 && msg->mItemId == list.GetSelectedItemId();
  char action[64];
  switch (msg->mResult) {
    case TMsgEquipResponse::kEquipped: {
      const CShopDesc* item = Item(msg->mItemId);
      if (item && item->GetName())
        std::printf("quillbrawler: shop: \"%s\" worn (%s)\n", item->GetName(), GetEquipmentSlotTypeName(msg->mSlot));
      if (item && item->GetSlot() != SLOT_TYPE_BUNDLE) UpdateWornBundle();
      sal::SPrintf(action, s32(sizeof action), "TARVOCK_EQUIPOK_%s", GetEquipmentSlotTypeName(msg->mSlot));
      RaiseAction(action);
      const bool skin = IsSkinSlotType(msg->mSlot);
      if (selected) {
        // The list's own tags are copied: the rebuild replaces them.
        CTagList tags;
        if (list.GetShownTags()) tags = *list.GetShownTags();
        ShowSlotItems(skin ? list.GetShownSlot() : msg->mSlot, true, &tags, list.GetShowAll());
      }
      d.mShopData.Stamp();
      d.mBundle.MarkChanged();
      if (skin) list.MarkChanged();
      RaiseAction("SHOP_EQUIP_OK");
      return;
    }
    case TMsgEquipResponse::kAlreadyEquipped:
      if (selected) ShowSlotItems(msg->mSlot, true, nullptr, false);
      d.mShopData.Stamp();
      return;
    case TMsgEquipResponse::kPreviewShown:
      if (msg->mSlot == SLOT_TYPE_BUNDLE) FillWithBundle(d.mBundle, Item(msg->mItemId));
      sal::SPrintf(action, s32(sizeof action), "TARVOCK_PREVIEWOK_%s", GetEquipmentSlotTypeName(msg->mSlot));
      RaiseAction(action);
      list.MarkChanged();
      d.mShopData.Stamp();
      return;
    case TMsgEquipResponse::kPreviewCleared:
      list.MarkChanged();
      d.mShopData.Stamp();
      RaiseAction("TARVOCK_RESETPREVIEW_OK");
      return;
    default: return;
  }
}

void CShopGameModule::OnRentalItemEvent(const TMsgRentalItemEvent* msg) {
  if (!mData || msg->mItemId == -1) return;
  // The rental offer shows the time left of the item it offers, as its page does.
  if (mData->mRentalItem.ContainsItem(u32(msg->mItemId))) {
    mData->mRentalItem.SetItemTimer(u32(msg->mItemId), msg->mNow, msg->mExpiry);
    mData->mRentalItem.MarkChanged();
  }
  if (!mData->mShop.ContainsItem(u32(msg->mItemId))) return;
  mData->mShop.SetItemTimer(u32(msg->mItemId), msg->mNow, msg->mExpiry);
  mData->mShop.MarkChanged();
}

void CShopGameModule::OnClaimableItemResult(const TMsgClaimableItemResult* msg) {
  if (!mData || !mData->mShop.ContainsItem(msg->mItem)) return;
  mData->mShop.SetItemTimer(msg->mItem, msg->mTime, msg->mExpiration);
  mData->mShop.MarkChanged();
}

// ---- script functions ----

void CShopGameModule::SendEquipRequest(s32 item, s32 kind, s32 value) {
  if (mChannel) mChannel->SendMessage(TMsgEquipRequest{item, kind, value});
}

void CShopGameModule::OnUpdateShopProvider(const CPropTable& arguments) {
  if (!mData) return;
  CShopProvider& list = mData->mShop;
  const bool keep = GetPropBool(NS("keep_selection"), arguments, false);
  const s32 highlighted = list.GetHighlightObject();
  CTagList tags;
  if (list.GetShownTags()) tags = *list.GetShownTags();
  ShowSlotItems(list.GetShownSlot(), true, &tags, list.GetShowAll());
  if (keep) {
    list.SetHighlightObject(highlighted);
    list.MarkChanged();
  }
}

void CShopGameModule::OnEquipItem(const CPropTable& arguments) {
  const s32 item = ResolveItem(arguments);
  if (item != -1) SendEquipRequest(item, TMsgEquipRequest::kEquip, s32(GetPropUInt(NS("slot"), arguments, 0)));
}

void CShopGameModule::OnPreviewItem(const CPropTable& arguments) {
  const s32 item = ResolveItem(arguments);
  if (item != -1) SendEquipRequest(item, TMsgEquipRequest::kPreview, 0);
}

void CShopGameModule::OnResetPreview() { SendEquipRequest(-1, TMsgEquipRequest::kClearPreview, 0); }

void CShopGameModule::OnManualResetPreview() {
  if (!mChannel) return;
  SendEquipRequest(-1, TMsgEquipRequest::kClearPreview, 0);
  if (CTarvockMetrics* metrics = CSingleton<CTarvockMetrics>::Get()) metrics->OnItemPreviewCancelled();
}

void CShopGameModule::OnSelectShopItemFunction(const CPropTable& arguments) {
  const s32 item = ResolveItem(arguments);
  if (item == -1) return;
  TMsgSelectShopItem select;
  select.mItem = item;
  select.mShowRentalOptions = GetPropUInt(NS("show_rental_options"), arguments, 0) != 0 ? 1 : 0;
  OnSelectShopItem(&select);
}

void CShopGameModule::OnCheckOpenRentalOptions() {
  if (!mData) return;
  RaiseAction(mData->mOpenRentalOptions ? "TARVOCK_OpenRentalOptions" : "TARVOCK_DO_NOT_OpenRentalOptions");
  mData->mOpenRentalOptions = false;
}

void CShopGameModule::OnCheckRentalAvailable(const CPropTable& arguments) {
  if (!mData) return;
  const NS available = GetPropHashString(NS("OnAvailable"), arguments, NS());
  const NS notAvailable = GetPropHashString(NS("OnNotAvailable"), arguments, NS());
  const s32 item = ResolveItem(arguments);
  const CShopInventory* shop = Shop();
  if (item == -1 || !shop) return;
  dtl::vector<u32> rentals;
  shop->GetItemsOfSlot(-1, SLOT_TYPE_RENTAL, &rentals, true, -1, -1, false, false, nullptr);
  for (const u32 id : rentals) {
    const CShopDesc* rental = shop->FindItemById(id);
    if (!rental || !rental->BundleContains(u32(item))) continue;
    mData->mRentalItem.Clear();
    mData->mRentalItem.AddItem(u32(item), -1);
    // An item rented already comes with the time it has left, which its page's list holds.
    u32 left = 0;
    if (mData->mShop.GetTimeLeft(item, left)) {
      const u32 now = mData->mShop.GetReferenceTime();
      mData->mRentalItem.SetItemTimer(u32(item), now, now + left);
    }
    mData->mRentalItem.MarkChanged();
    mData->mRentalOptions.SetItem(item);
    if (!available.IsEmpty()) RaiseAction(available.c_str());
    return;
  }
  if (!notAvailable.IsEmpty()) RaiseAction(notAvailable.c_str());
}

void CShopGameModule::CycleSkin(const CPropTable& arguments, bool next) {
  CShopProvider* provider = NamedShopProvider(arguments, "provider");
  const CShopDesc* item = provider ? Item(provider->GetSelectedItemId()) : nullptr;
  if (!item) return;
  const s32 skin = next ? CShopProvider::GetNextSkin(item) : CShopProvider::GetPrevSkin(item);
  if (skin != -1) SendEquipRequest(skin, TMsgEquipRequest::kEquip, s32(item->GetId()));
}

void CShopGameModule::OnGetNextSkin(const CPropTable& arguments) { CycleSkin(arguments, true); }

void CShopGameModule::OnGetPrevSkin(const CPropTable& arguments) { CycleSkin(arguments, false); }

void CShopGameModule::OnUpdateBundleProvider(const CPropTable& arguments) {
  CShopProvider* source = NamedShopProvider(arguments, "source");
  CShopProvider* target = NamedShopProvider(arguments, "provider");
  if (!source || !target) return;
  const s32 selected = source->GetSelectedItemId();
  // Read before the target empties: source and target may be one provider.
  const CShopDesc* bundle = Item(selected);
  FillWithBundle(*target, bundle);
  if (!bundle) target->SetContainerItem(selected);
}

void CShopGameModule::OnCheckItemIsBundle(const CPropTable& arguments) {
  const NS isBundle = GetPropHashString(NS("is_bundle"), arguments, NS());
  const NS prefix = GetPropHashString(NS("not_bundle_prefix"), arguments, NS());
  const CShopDesc* item = Item(ResolveItem(arguments));
  if (!item) return;
  const CShopDesc::TBundleInfo* entries = item->GetBundleInfo();
  if (entries && !entries->empty()) {
    if (!isBundle.IsEmpty()) RaiseAction(isBundle.c_str());
    return;
  }
  dtl::string action = prefix.IsEmpty() ? "" : prefix.c_str();
  action += "_";
  action += item->GetName() ? item->GetName() : "";
  RaiseAction(action.c_str());
}

void CShopGameModule::OnCheckItem(const CPropTable& arguments) {
  const NS owned = GetPropHashString(NS("owned"), arguments, NS());
  const NS notOwned = GetPropHashString(NS("not_owned"), arguments, NS());
  const CShopDesc* item = Item(ResolveItem(arguments));
  if (!item) return;
  const CPlayerProfile* player = Profile();
  const NS& action = player && player->IsItemOwned(item->GetSlot(), item->GetId()) ? owned : notOwned;
  if (!action.IsEmpty()) RaiseAction(action.c_str());
}

}  // namespace qoz::game
