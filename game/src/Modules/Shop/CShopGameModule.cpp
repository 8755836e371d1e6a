#include "Modules/Shop/CShopGameModule.h"

#include <cstdio>

#include "App/AppMessages.h"
#include "Modules/Profile/CPlayerProgressionModule.h"
#include "App/CTarvockGameApp.h"
#include "Modules/Metrics/CTarvockMetrics.h"
#include "Modules/Sound/SoundMessages.h"
#include "Data/DataReaders.h"
#include "Data/EventQueries.h"
#include "Data/MatchNames.h"
#include "FrontEnd/MainMenuMessages.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/CChannelRegistry.h"
#include "Game/OnlineMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Profile/UnlockPrice.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/CGameStates.h"
#include "gut/GuiServices.h"
#include "qot/ptable/CPropTable.h"
#include "res/CRes.h"
#include "res/EType.h"
#include "res/EditRes.h"
#include "res/StrData.h"
#include "sal/device.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

using NS = qot::HashStringNS;
using TCallback = gut::TTriggerCallback;

// The flags of the shop's own buy functions: equip, and bought from a shop screen.
constexpr u32 kShopBuyFlags = kBuyFlagEquip | kBuyFlagShopFunction;
constexpr u32 kShopUnlockFlags = kShopBuyFlags | kBuyFlagUnlock;
// The answer of an owned or locked item carries only "equip".
constexpr u32 kRefusalFlags = kBuyFlagEquip;
constexpr s32 kMainMenuElitePage = 5;

constexpr const char* kBuySuggestionSlots[] = {"match_results_left", "match_results_right", "respawn",
                                               "play_singleplayer", "MissionFidelity",     "MissionSkill",
                                               "MissionWildcard"};

const CShopInventory* Catalogue() { return CSingleton<CShopInventory>::Get(); }

const CShopDesc* FindItem(s32 id) {
  const CShopInventory* shop = Catalogue();
  return shop && id != -1 ? shop->FindItemById(u32(id)) : nullptr;
}

CPlayerProfile* ActivePlayer() {
  CUserProfile* user = CUserProfile::GetDeviceProfile();
  return user ? user->GetActivePlayerProfile() : nullptr;
}

CTarvockMetrics* Metrics() { return CSingleton<CTarvockMetrics>::Get(); }

bool HasActivePlayer() { return ActivePlayer() != nullptr; }
bool ActivePlayerOwns(s32 slot, u32 item) {
  const CPlayerProfile* player = ActivePlayer();
  return player && player->IsItemOwned(slot, item);
}
s32 ActivePlayerSkin(u32 item) {
  const CPlayerProfile* player = ActivePlayer();
  return player ? player->GetSkinOfItem(item) : -1;
}
float ActivePlayerCount(s32 slot, u32 item) {
  const CPlayerProfile* player = ActivePlayer();
  return player ? player->GetItemCount(slot, item) : 0.0f;
}
bool ActivePlayerNew(u32 item) {
  const CPlayerProfile* player = ActivePlayer();
  return player && player->IsNewItem(item);
}
bool ActivePlayerRents(u32 item) {
  const CPlayerProfile* player = ActivePlayer();
  return player && player->IsRentalActive(item);
}
bool ActivePlayerWears(s32 slot, u32 item) {
  const CPlayerProfile* player = ActivePlayer();
  if (!player) return false;
  const u32 positions = CPlayerProfile::TEquipmentList::GetPositionCount(slot);
  for (u32 position = 0; position < positions; ++position)
    if (player->GetPositionItem(slot, position) == s32(item)) return true;
  return false;
}
bool ActivePlayerPreviews(s32 slot, u32 item) {
  const CPlayerProfile* player = ActivePlayer();
  return player && player->IsPreviewed(slot, s32(item));
}
bool ActivePlayerMayHave(s32 slot, u32 item) {
  const CPlayerProfile* player = ActivePlayer();
  return player && player->IsItemAvailable(slot, item);
}

const char* ShownName(const CShopDesc* item) {
  const char* name = item->GetDisplayName() ? item->GetDisplayName() : item->GetName();
  return name ? name : "";
}

// A transaction id as the store makes them: printable ASCII, bounded.
bool IsUsableTransaction(const char* id) {
  const u32 length = id ? sal::StrLen(id) : 0;
  if (length == 0 || length > CShopGameModule::kMaxTransactionLength) return false;
  for (u32 i = 0; i < length; ++i)
    if (id[i] <= ' ' || id[i] > '~') return false;
  return true;
}

s32 QueryCoins(CChannel* channel, s32 coin) {
  TMsgQueryCoins query;
  query.mCoinType = coin;
  if (channel) channel->SendMessage(query);
  return query.mBalance;
}

const char* OutcomeName(EBuyResult outcome) {
  switch (outcome) {
    case eBuyResult_Completed: return "completed";
    case eBuyResult_Restored: return "restored";
    case eBuyResult_RestoreFinished: return "restoring finished";
    case eBuyResult_Cancelled: return "cancelled";
    case eBuyResult_Failed: return "failed";
    case eBuyResult_Deferred: return "deferred";
  }
  return "unknown";
}

}  // namespace

// ---- TData ----

CShopGameModule::TData::TData(CShopGameModule* owner) : mOwner(owner) {
  mRentalItem.SetOption(CShopProvider::OPTION_BUTTONS, false);
  mRentalItem.SetOption(CShopProvider::OPTION_RENTAL, true);
  mDeals.mTimers = &mDealTimers;
  mDealsData.mDeals = &mDeals;
  mStates = GetGameStatesService();
  if (CChannel* channel = owner->mChannel) {
    channel->RegisterCallback<TMsgGlobalDataLoaded>(this, &TData::OnGlobalDataLoaded);
    channel->RegisterCallback<TMsgBuyResponse>(this, &TData::OnBuyResponse);
    channel->RegisterCallback<TMsgGetIAPPrice>(this, &TData::OnGetIAPPrice);
  }
}

CShopGameModule::TData::~TData() {
  if (CChannel* channel = mOwner->mChannel) channel->RemoveAllCallbacks(this);
  if (mLateProvidersRegistered) {
    gui::IInformationProvider::Unregister(&mGrindPacks);
    gui::IInformationProvider::Unregister(&mPremiumPacks);
    gui::IInformationProvider::Unregister(&mDeals);
    gui::IInformationProvider::Unregister(&mResult);
  }
  // The store outlives the shop in some orders of teardown: it must not call a shop that is gone.
  if (CShopModule* store = FindStore()) store->SetBuyResultDelegate(CShopModule::TBuyResultDelegate());
}

void CShopGameModule::TData::OnGlobalDataLoaded(const TMsgGlobalDataLoaded*) {
  // 1.
  gui::IInformationProvider::Register(NS("BuyGrindProvider"), &mGrindPacks);
  gui::IInformationProvider::Register(NS("BuyPremiumProvider"), &mPremiumPacks);
  gui::IInformationProvider::Register(NS(TDealsProvider::kName), &mDeals);
  gui::IInformationProvider::Register(NS(TPurchaseResultProvider::kName), &mResult);
  mLateProvidersRegistered = true;
  const CShopInventory* shop = Catalogue();
  if (!shop) return;
  // 2. The coin packs, then every item sold for real money.
  mItems.clear();
  shop->GetItemsOfSlot(-1, SLOT_TYPE_BANK, &mItems, true, -1, -1, false, false, nullptr);
  shop->GetItemIdsByCoin(COIN_TYPE_REAL_MONEY, &mItems, false);
  CShopModule* store = FindStore();
  for (const u32 id : mItems) {
    const CShopDesc* item = shop->FindItemById(id);
    if (!item || !item->GetName()) continue;
    // 3.
    const IAPInfo* info = shop->GetIAPInfo(item->GetName());
    if (store && info && info->mProductId)
      store->RegisterProduct(qot::HashStringCS(item->GetName()), info->mProductId, info->mConsumable == 0);
    // 4.
    if (item->GetHidden() > 0 || item->GetPrice() == 0) continue;
    if (item->GetCoin() == COIN_TYPE_PREMIUM) mPremiumPacks.AddItem(id, -1);
    else if (item->GetCoin() == COIN_TYPE_GRIND) mGrindPacks.AddItem(id, -1);
  }
  // 5. The store reports to the shop from now on, for the device this install is.
  if (!store) return;
  CShopModule::TStoreSettings settings;
  resLock online;
  CTarvockGameApp::GetOnlineSettings(online, CTarvockGameApp::GetInstance(), CTarvockGameApp::kShopServerSettings);
  const char* url = online.DictFind("Url").AsString("");
  settings.mUrl = url;
  settings.mPort = u16(online.DictFind("Port").AsUInt(0));
  // Receipts are bound to this install, which has its id from its first run on, whether or not the
  // online services have handed the player one yet.
  const char* install = sal::GetInstallId();
  settings.mDeviceId = install ? install : "";
  store->Configure(settings, CShopModule::TBuyResultDelegate(mOwner, &CShopGameModule::OnStoreBuyResult));
  if (url[0] && !mReceiptKeySet)
    std::printf("quillbrawler: the store's receipt key is not configured (\"Store\" / \"ReceiptKey\"): no real-money "
                "purchase is granted\n");
}

void CShopGameModule::TData::OnBuyResponse(const TMsgBuyResponse* msg) {
  const CShopDesc* item = FindItem(msg->mItemId);
  switch (msg->mResult) {
    case 0: {
      if (!item || !item->GetName()) return;
      char action[64 + CShopDesc::kMaxTextLength];
      sal::SPrintf(action, s32(sizeof action), "TARVOCK_BUYOK_%s", item->GetName());
      if (mStates) mStates->RaiseAction(NS(action));
      mOwner->WithdrawDealReminder(item);
      return;
    }
    case 2: mNeed.Set(TPurchaseNeedProvider::kGrind, false); break;
    case 3: mNeed.Set(TPurchaseNeedProvider::kPremium, false); break;
    case 5: mNeed.Set(TPurchaseNeedProvider::kNone, true); break;
    default: return;
  }
  if (mStates) mStates->RaiseAction(NS("TARVOCK_NeedPurchase"));
}

void CShopGameModule::TData::OnGetIAPPrice(const TMsgGetIAPPrice* msg) {
  TMsgGetIAPPrice* query = const_cast<TMsgGetIAPPrice*>(msg);
  query->mAnswered = 1;
  query->mPriceText = "";
  CShopModule* store = FindStore();
  if (!store || !msg->mProductName) return;
  const TInAppProductInfo* info = store->GetProductInfo(qot::HashStringCS(msg->mProductName));
  if (info) query->mPriceText = info->GetPrice();
}

// ---- the module ----

CShopGameModule::CShopGameModule() {
  mChannel = ApplicationChannel();
  mData = cfg::CreateObject<TData>(0, cfg::TMemoryMonitorInfo(), this);
  if (!mData) return;
  SetPlayerView(TPlayerView{&HasActivePlayer, &ActivePlayerOwns, &ActivePlayerSkin, &ActivePlayerCount, &ActivePlayerNew,
                            &ActivePlayerRents, &ActivePlayerWears, &ActivePlayerPreviews, &ActivePlayerMayHave});
  gui::IInformationProvider::Register(NS("ShopProvider"), &mData->mShop);
  gui::IInformationProvider::Register(NS("BundleProvider"), &mData->mBundle);
  gui::IInformationProvider::Register(NS("RentalItemProvider"), &mData->mRentalItem);
  gui::IInformationProvider::Register(NS("RentalOptionsProvider"), &mData->mRentalOptions);
  gui::IInformationProvider::Register(NS("BundleDealProvider"), &mData->mBundleDeal);
  if (gui::CGameDataManager* manager = GetGameDataManager()) {
    manager->RegisterProvider(&mData->mShopData);
    manager->RegisterProvider(&mData->mNeed);
    manager->RegisterProvider(&mData->mResult);
    manager->RegisterProvider(&mData->mDealsData);
  }
  if (const char* key = CGameApp::GetInstance()
                            ? CGameApp::GetInstance()->GetConfigRoot().DictFind("Store").DictFind("ReceiptKey").AsString("")
                            : "";
      key[0] && !SetReceiptKey(key))
    std::printf("quillbrawler: the store's receipt key in the configuration is not 64 hex digits: it is not used\n");
  if (mChannel) {
    mChannel->RegisterCallback<TMsgBuyRequest>(this, &CShopGameModule::OnBuyRequest);
    mChannel->RegisterCallback<TMsgPlayerLevelUp>(this, &CShopGameModule::OnPlayerLevelUp);
    mChannel->RegisterCallback<TMsgUpdateBankItems>(this, &CShopGameModule::OnUpdateBankItems);
    mChannel->RegisterCallback<TMsgSetEquipmentSlotFilter>(this, &CShopGameModule::OnSetEquipmentSlotFilter);
    mChannel->RegisterCallback<TMsgEquipResponse>(this, &CShopGameModule::OnEquipResponse);
    mChannel->RegisterCallback<TMsgSelectShopItem>(this, &CShopGameModule::OnSelectShopItem);
  }
  if (CGameStates* states = mData->mStates) {
    const auto plain = [&](const char* name, void (CShopGameModule::*f)()) {
      states->RegisterTrigger(NS(name), TCallback(TCallback::TPlain(this, f)));
    };
    const auto table = [&](const char* name, void (CShopGameModule::*f)(const CPropTable&)) {
      states->RegisterTrigger(NS(name), TCallback(TCallback::TWithTable(this, f)));
    };
    plain("TARVOCK_PurchaseItemPopup", &CShopGameModule::OnPurchaseItemPopup);
    table("BuyItem", &CShopGameModule::OnBuyItem);
    table("TARVOCK_EnterShop", &CShopGameModule::OnEnterShop);
    plain("TARVOCK_BackFromShop", &CShopGameModule::OnBackFromShop);
    table("TARVOCK_EnterBuyPopup", &CShopGameModule::OnEnterBuyPopup);
    plain("TARVOCK_BackFromBuyPopup", &CShopGameModule::OnBackFromBuyPopup);
    plain("TARVOCK_RestoreIAPs", &CShopGameModule::OnRestoreIAPs);
    plain("CheckPendingBuyItem", &CShopGameModule::OnCheckPendingBuyItem);
    table("TARVOCK_PlaySoundPurchasOk", &CShopGameModule::OnPlaySoundPurchaseOk);
    plain("EnterTimeLimitManager", &CShopGameModule::OnEnterTimeLimitManager);
    plain("LeaveTimeLimitManager", &CShopGameModule::OnLeaveTimeLimitManager);
    table("GetNextSkin", &CShopGameModule::OnGetNextSkin);
    table("GetPrevSkin", &CShopGameModule::OnGetPrevSkin);
    plain("TARVOCK_InitDealsProvider", &CShopGameModule::OnInitDealsProvider);
    table("UpdateBundleProvider", &CShopGameModule::OnUpdateBundleProvider);
    table("CheckItemIsBundle", &CShopGameModule::OnCheckItemIsBundle);
    table("CheckItem", &CShopGameModule::OnCheckItem);
  }
}

CShopGameModule::~CShopGameModule() {
  RegisterInitFunctions(false);
  SetPlayerView(TPlayerView());
  if (mData) {
    if (CGameStates* states = mData->mStates)
      for (const char* name : {"TARVOCK_PurchaseItemPopup", "BuyItem", "TARVOCK_EnterShop", "TARVOCK_BackFromShop",
                               "TARVOCK_EnterBuyPopup", "TARVOCK_BackFromBuyPopup", "TARVOCK_RestoreIAPs",
                               "CheckPendingBuyItem", "TARVOCK_PlaySoundPurchasOk", "EnterTimeLimitManager",
                               "LeaveTimeLimitManager", "GetNextSkin", "GetPrevSkin", "TARVOCK_InitDealsProvider",
                               "UpdateBundleProvider", "CheckItemIsBundle", "CheckItem"})
        states->UnregisterTrigger(NS(name));
    gui::IInformationProvider::Unregister(&mData->mShop);
    gui::IInformationProvider::Unregister(&mData->mBundle);
    gui::IInformationProvider::Unregister(&mData->mRentalItem);
    gui::IInformationProvider::Unregister(&mData->mRentalOptions);
    gui::IInformationProvider::Unregister(&mData->mBundleDeal);
    if (gui::CGameDataManager* manager = GetGameDataManager()) {
      for (gui::IGameDataProvider* p : {static_cast<gui::IGameDataProvider*>(&mData->mShopData),
                                        static_cast<gui::IGameDataProvider*>(&mData->mNeed),
                                        static_cast<gui::IGameDataProvider*>(&mData->mResult),
                                        static_cast<gui::IGameDataProvider*>(&mData->mDealsData)})
        if (manager->IsRegistered(p)) manager->UnregisterProvider(p);
    }
    cfg::DestroyObject(0, mData);
    mData = nullptr;
  }
  if (mChannel) mChannel->RemoveAllCallbacks(this);
}

int CShopGameModule::Init() {
  RegisterInitFunctions(true);
  return 1;
}

void CShopGameModule::End() {
  RegisterInitFunctions(false);
  if (mChannel) mChannel->SendMessage(TMsgEquipRequest{-1, TMsgEquipRequest::kClearPreview, 0});
}

void CShopGameModule::RegisterInitFunctions(bool on) {
  if (!mData || on == mInitFunctions) return;
  mInitFunctions = on;
  CGameStates* states = mData->mStates;
  struct TFunction {
    const char* mName;
    void (CShopGameModule::*mPlain)();
    void (CShopGameModule::*mTable)(const CPropTable&);
  };
  static constexpr TFunction kFunctions[] = {
      {"SetShopDataProvider", nullptr, &CShopGameModule::OnSetShopDataProvider},
      {"BuyUnlockItem", nullptr, &CShopGameModule::OnBuyUnlockItem},
      {"BuyRentalOption", &CShopGameModule::OnBuyRentalOption, nullptr},
      {"GetShopServerTime", &CShopGameModule::OnGetShopServerTime, nullptr},
      {"RetryLastFailedBuy", &CShopGameModule::OnRetryLastFailedBuy, nullptr},
      {"SetPendingBuyItem", nullptr, &CShopGameModule::OnSetPendingBuyItem},
      {"ClearPendingBuyItem", &CShopGameModule::OnClearPendingBuyItem, nullptr},
      {"TARVOCK_NeedPurchasePopup", nullptr, &CShopGameModule::OnNeedPurchasePopup},
      {"UpdateShopProvider", nullptr, &CShopGameModule::OnUpdateShopProvider},
      {"EquipItem", nullptr, &CShopGameModule::OnEquipItem},
      {"PreviewItem", nullptr, &CShopGameModule::OnPreviewItem},
      {"ResetPreview", &CShopGameModule::OnResetPreview, nullptr},
      {"ManualResetPreview", &CShopGameModule::OnManualResetPreview, nullptr},
      {"SelectShopItem", nullptr, &CShopGameModule::OnSelectShopItemFunction},
      {"CheckRentalAvailable", nullptr, &CShopGameModule::OnCheckRentalAvailable},
      {"CheckOpenRentalOptions", &CShopGameModule::OnCheckOpenRentalOptions, nullptr},
      {"TARVOCK_BuyDealItem", nullptr, &CShopGameModule::OnBuyDealItem},
  };
  for (const TFunction& f : kFunctions) {
    if (!states) break;
    if (!on) states->UnregisterTrigger(NS(f.mName));
    else if (f.mPlain) states->RegisterTrigger(NS(f.mName), TCallback(TCallback::TPlain(this, f.mPlain)));
    else states->RegisterTrigger(NS(f.mName), TCallback(TCallback::TWithTable(this, f.mTable)));
  }
  if (!mChannel) return;
  if (on) {
    mChannel->RegisterCallback<TMsgGetOnlineServerTimeResponse>(this, &CShopGameModule::OnGetOnlineServerTimeResponse);
    mChannel->RegisterCallback<TMsgGetSelectedItem>(this, &CShopGameModule::OnGetSelectedItem);
    mChannel->RegisterCallback<TMsgRentalItemEvent>(this, &CShopGameModule::OnRentalItemEvent);
    mChannel->RegisterCallback<TMsgClaimableItemResult>(this, &CShopGameModule::OnClaimableItemResult);
  } else {
    mChannel->RemoveCallback(this, &CShopGameModule::OnGetOnlineServerTimeResponse);
    mChannel->RemoveCallback(this, &CShopGameModule::OnGetSelectedItem);
    mChannel->RemoveCallback(this, &CShopGameModule::OnRentalItemEvent);
    mChannel->RemoveCallback(this, &CShopGameModule::OnClaimableItemResult);
  }
}

CShopModule* CShopGameModule::FindStore() {
  CGameApp* app = CGameApp::GetInstance();
  CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
  return modules ? modules->FindModule<CShopModule>() : nullptr;
}

bool CShopGameModule::SetReceiptKey(const char* hex) {
  if (!mData) return false;
  mData->mReceiptKeySet = ReadStoreReceiptKey(hex, mData->mReceiptKey);
  return mData->mReceiptKeySet;
}

void CShopGameModule::RaiseAction(const char* action) {
  if (mData && mData->mStates) mData->mStates->RaiseAction(NS(action));
}

void CShopGameModule::Respond(CChannel* channel, s32 item, s32 result, s32 amount,
                              const CCoinWallets::TWithdrawList* withdraws, bool restored, u32 flags) {
  if (!channel) return;
  TMsgBuyResponse response;
  response.mItemId = item;
  response.mResult = result;
  response.mQuantity = amount;
  response.mWithdraws = withdraws;
  response.mFlags = flags;
  response.mRestored = restored ? 1 : 0;
  channel->SendMessage(response);
}

void CShopGameModule::RecordItem(const CShopDesc* item) {
  if (mData && item) mData->mResult.SetItemBought(ShownName(item), item->GetIcon(), item->GetSlot());
}

// ---- buying ----

void CShopGameModule::OnBuyRequest(const TMsgBuyRequest* msg, CChannel* channel) {
  // 1.
  const CShopDesc* item = FindItem(msg->mItem);
  CPlayerProfile* player = ActivePlayer();
  if (!mData || !item || !player) return;
  // 2.
  CChannel* reply = msg->mReplyChannel ? msg->mReplyChannel : channel;
  const s32 id = msg->mItem;
  const u32 flags = msg->mFlags;
  // 3.
  if (item->IsUnique() && player->IsItemOwned(item->GetSlot(), item->GetId()))
    return Respond(reply, id, 1, -1, nullptr, false, kRefusalFlags);
  // 4.
  if (!(flags & (kBuyFlagFree | kBuyFlagUnlock)) && !player->IsItemAvailable(item->GetSlot(), item->GetId())) {
    Respond(reply, id, 5, -1, nullptr, false, kRefusalFlags);
    if (!(flags & kBuyFlagCheckOnly))
      if (CTarvockMetrics* metrics = Metrics()) metrics->OnItemBuyLocked(item);
    return;
  }
  // 5.
  if (!(flags & kBuyFlagFree) && (item->GetSlot() == SLOT_TYPE_BANK || item->GetCoin() == COIN_TYPE_REAL_MONEY)) {
    if (flags & kBuyFlagCheckOnly) return;
    CShopModule* store = FindStore();
    if (!store || !item->GetName()) return;
    RaiseAction("TARVOCK_WaitingIAP");
    // The store knows this install by the device id it was configured with.
    store->Buy(qot::HashStringCS(item->GetName()));
    return;
  }
  // 6.
  RecordItem(item);
  mData->mWithdraws.clear();
  // 7.
  const bool unlock = (flags & kBuyFlagUnlock) != 0;
  const s32 coin = unlock ? COIN_TYPE_PREMIUM : item->GetCoin();
  const s32 price = unlock ? GetEarlyUnlockPrice(item->GetId(), player) : item->GetPrice();
  // 8.
  s32 result = 0;
  if (!(flags & kBuyFlagFree) && price != 0) {
    const s32 balance = QueryCoins(channel, coin);
    if (price > 0 && balance >= price) {
      if (!(flags & kBuyFlagCheckOnly) && channel)
        channel->SendMessage(TMsgRemoveCoins{u32(price), coin, COIN_SOURCE_BUY_ITEM, &mData->mWithdraws});
    } else {
      result = coin == COIN_TYPE_GRIND ? 2 : 3;
    }
  }
  // 9.
  if (result == 0 && !(flags & kBuyFlagCheckOnly) && mData->mStates) {
    mData->mLastFailedBuy = -1;
    const char* slot = GetEquipmentSlotTypeName(item->GetSlot());
    char action[64];
    sal::SPrintf(action, s32(sizeof action), "TARVOCK_EQUIPOK_%s", slot);
    RaiseAction(action);
    sal::SPrintf(action, s32(sizeof action), "TARVOCK_BUYOK_%s", slot);
    RaiseAction(action);
    RaiseAction("TARVOCK_BUYOK");
  }
  // 10.
  if (flags & kBuyFlagMarkShop) mData->mShop.MarkChanged();
  mData->mResult.Changed();
  // 11.
  Respond(reply, id, result, msg->mQuantity, &mData->mWithdraws, false, flags);
}

bool CShopGameModule::IsTransactionGranted(const char* transaction) {
  CChannel* channel = ApplicationChannel();
  if (!channel || !transaction) return false;
  res::CRes tree;
  channel->SendMessage(TMsgQueryUserProfileData{kIapStatusSlot, &tree});
  const resLock granted = resLock(&tree).DictFind("granted_transactions");
  for (u32 i = 0; i < granted.GetSize(); ++i)
    if (sal::StrCmp(granted.Item(i).AsString(""), transaction) == 0) return true;
  return false;
}

bool CShopGameModule::RememberTransaction(const char* transaction) {
  CChannel* channel = ApplicationChannel();
  if (!channel || !transaction || !CUserProfile::GetDeviceProfile()) return false;
  res::CRes old;
  channel->SendMessage(TMsgQueryUserProfileData{kIapStatusSlot, &old});
  const resLock kept = resLock(&old);
  const resLock granted = kept.DictFind("granted_transactions");
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  if (root.IsEmpty() || !root.SetType(res::TYPE_DICT)) return false;
  const auto list = root.AddPair(NS("granted_transactions"), res::TYPE_ARRAY);
  if (!list.ok) return false;
  res::CEditResRef ids = list.value;
  // The newest ones are kept: a store reports old transactions only when restoring, and a restore
  // grants only items sold for real money, which the profile owns for good.
  const u32 count = granted.GetSize();
  const u32 first = count + 1 > kMaxGrantedTransactions ? count + 1 - kMaxGrantedTransactions : 0;
  for (u32 i = first; i < count; ++i) ids.Add(res::StrData(granted.Item(i).AsString("")));
  if (!ids.Add(res::StrData(transaction)).ok) return false;
  channel->SendMessage(TMsgSetUserProfileData{kIapStatusSlot, 4, &root});
  return IsTransactionGranted(transaction);
}

bool CShopGameModule::CheckReceipt(const CShopDesc* item, const char*& why) {
  CShopModule* store = FindStore();
  const TStoreReceipt* receipt = store ? store->GetReportedReceipt() : nullptr;
  const CShopInventory* shop = Catalogue();
  const IAPInfo* info = shop && item->GetName() ? shop->GetIAPInfo(item->GetName()) : nullptr;
  if (!mData->mReceiptKeySet) {
    why = "no receipt key is configured";
    return false;
  }
  if (!receipt || !IsUsableTransaction(receipt->mTransaction.c_str())) {
    why = "the store gave no transaction";
    return false;
  }
  // The receipt must be for this item's product: a cheap product's receipt buys nothing dearer.
  if (!info || !info->mProductId || receipt->mProductId != info->mProductId) {
    why = "the receipt is for another product";
    return false;
  }
  if (!VerifyStoreReceipt(mData->mReceiptKey, *receipt, store->GetDeviceId())) {
    why = "the receipt does not verify";
    return false;
  }
  return true;
}

void CShopGameModule::ReportResult() {
  if (!mData) return;
  mData->mResult.Changed();
  TPurchaseResultProvider& r = mData->mResult;
  std::printf("quillbrawler: PurchaseResultProvider code %d result_ok %.0f result_show_name %.0f \"%s\" \"%s\" \"%s\"\n",
              r.GetCode(), r.GetValue(NS("result_ok")), r.GetValue(NS("result_show_name")),
              r.GetText(NS("result_text_with_name")), r.GetText(NS("result_text_without_name")), r.GetErrorText());
  RaiseAction("TARVOCK_IAP_Result");
}

void CShopGameModule::OnStoreBuyResult(const char* productName, EBuyResult outcome, const qot::HashStringCS& productId,
                                       s32 code, const qot::HashStringCS& text) {
  (void)productId;
  (void)text;
  if (!mData) return;
  // The name is the store's: only ever looked up, never used as a format.
  const CShopInventory* shop = Catalogue();
  const CShopDesc* item = shop && productName ? shop->FindItemByName(productName) : nullptr;
  const CShopModule* store = FindStore();
  const TStoreReceipt* receipt = store ? store->GetReportedReceipt() : nullptr;
  const char* transaction = receipt ? receipt->mTransaction.c_str() : "";
  switch (outcome) {
    case eBuyResult_Completed: {
      RecordItem(item);
      mData->mResult.SetCode(TPurchaseResultProvider::kCompleted);
      const char* why = nullptr;
      if (!item) {
        std::printf("quillbrawler: store: a completed purchase of an unknown product: nothing granted\n");
      } else if (!CheckReceipt(item, why)) {
        std::printf("quillbrawler: store: \"%s\" completed but %s: nothing granted\n", item->GetName(), why);
        // Not a failed buy to retry: the store took the payment, and buying again would charge twice.
        mData->mResult.SetErrorText("RECEIPT_REFUSED");
      } else if (IsTransactionGranted(transaction)) {
        std::printf("quillbrawler: store: \"%s\" transaction %s was granted already\n", item->GetName(), transaction);
        // A receipt shown again (a replay, or the store's second word on one purchase) grants nothing:
        // the pop-up says so rather than naming the item as bought.
        mData->mResult.SetErrorText("RECEIPT_REPLAYED");
      } else if (!RememberTransaction(transaction)) {
        std::printf("quillbrawler: store: \"%s\" transaction %s cannot be kept: nothing granted\n", item->GetName(),
                    transaction);
        mData->mResult.SetErrorText("PURCHASE_NOT_KEPT");
      } else {
        GrantRealMoneyItem(item);
        const s32 coin = item->GetCoin() == COIN_TYPE_PREMIUM ? COIN_TYPE_PREMIUM : COIN_TYPE_GRIND;
        std::printf("quillbrawler: store: \"%s\" granted (transaction %s), %s wallet %d\n", item->GetName(),
                    transaction, CoinTypeName(coin), QueryCoins(mChannel, coin));
        if (CTarvockMetrics* metrics = Metrics()) {
          const TInAppProductInfo* product = FindStore() ? FindStore()->GetProductInfo(qot::HashStringCS(productName))
                                                         : nullptr;
          const char* currency = product && product->mSecond ? product->mSecond->c_str() : "";
          metrics->OnInAppPurchase(item->GetName(), product ? product->GetPrice() : "", currency,
                                   product && product->mValid, item, transaction);
        }
      }
      return ReportResult();
    }
    case eBuyResult_Restored: {
      if (!item || item->GetCoin() != COIN_TYPE_REAL_MONEY) return;
      const char* why = nullptr;
      if (!CheckReceipt(item, why)) {
        std::printf("quillbrawler: store: restored \"%s\" but %s: nothing granted\n", item->GetName(), why);
      } else if (IsTransactionGranted(transaction)) {
        std::printf("quillbrawler: store: restored \"%s\" transaction %s was granted already\n", item->GetName(),
                    transaction);
      } else if (RememberTransaction(transaction)) {
        std::printf("quillbrawler: store: restored \"%s\" granted (transaction %s)\n", item->GetName(), transaction);
        Respond(mChannel, s32(item->GetId()), 0, -1, nullptr, true, 0);
      }
      return;
    }
    case eBuyResult_RestoreFinished:
      RecordItem(item);
      mData->mResult.SetCode(TPurchaseResultProvider::kRestoreFinished);
      return ReportResult();
    case eBuyResult_Cancelled:
      RecordItem(item);
      mData->mResult.SetCode(TPurchaseResultProvider::kCancelled);
      return ReportResult();
    case eBuyResult_Failed:
      RecordItem(item);
      // A restore the store did not answer names no item: the pop-up says nothing was restored.
      if (code == kRestoreFailedCode) mData->mResult.SetErrorText("RESTORE_FAILED");
      else mData->mResult.SetErrorCode(code);
      // What RetryLastFailedBuy buys again.
      if (item) mData->mLastFailedBuy = s32(item->GetId());
      return ReportResult();
    case eBuyResult_Deferred:
      RecordItem(item);
      mData->mResult.SetCode(TPurchaseResultProvider::kDeferred);
      return ReportResult();
  }
  std::printf("quillbrawler: store: outcome %d (%s) is not one the shop acts on\n", s32(outcome), OutcomeName(outcome));
}

void CShopGameModule::GrantRealMoneyItem(const CShopDesc* item) {
  if (!item) return;
  if (item->GetCoin() == COIN_TYPE_REAL_MONEY) {
    Respond(mChannel, s32(item->GetId()), 0, -1, nullptr, false, IsEquippableSlotType(item->GetSlot()) ? 1u : 0u);
  } else {
    // A coin pack: its price is the coins it gives.
    if (mChannel && item->GetPrice() > 0)
      mChannel->SendMessage(
          TMsgAddCoins{u32(item->GetPrice()), item->GetCoin(), CoinSourceFromPackName(item->GetName()), 0});
    Respond(mChannel, s32(item->GetId()), 0, -1, nullptr, false, kBuyFlagEquip);
  }
  if (item->GetSlot() == SLOT_TYPE_DEALS) UpdateDealsProvider(-1);
}

void CShopGameModule::Buy(s32 item, u32 flags) {
  if (item == -1 || !mChannel) return;
  mChannel->SendMessage(TMsgBuyRequest{item, flags, -1, nullptr});
}

// ---- script functions ----

s32 CShopGameModule::ResolveItem(const CPropTable& arguments) {
  const NS name = GetPropHashString(NS("item"), arguments, NS());
  if (!name.IsEmpty()) {
    const CShopInventory* shop = Catalogue();
    const CShopDesc* item = shop ? shop->FindItemByName(name.c_str()) : nullptr;
    return item ? s32(item->GetId()) : -1;
  }
  const NS source = GetPropHashString(NS("source"), arguments, NS());
  if (source == NS("provider")) {
    const NS providerName = GetPropHashString(NS("provider"), arguments, NS());
    gui::IInformationProvider* provider = providerName.IsEmpty() ? nullptr : gui::IInformationProvider::Find(providerName);
    if (!provider || provider->GetTypeId() != dtl::TypeId<CShopProvider>::Get()) return -1;
    return static_cast<CShopProvider*>(provider)->GetSelectedItemId();
  }
  if (source == NS("pending_buy_item")) return mData ? mData->mPendingBuyItem : -1;
  if (source == NS("skills")) {
    TMsgGetSelectedItem query{0, -1};
    if (mChannel) mChannel->SendMessage(query);
    return query.mItemId;
  }
  if (source == NS("buy_suggestion")) {
    const NS slot = GetPropHashString(NS("slot"), arguments, NS());
    for (s32 i = 0; i < s32(sizeof kBuySuggestionSlots / sizeof kBuySuggestionSlots[0]); ++i) {
      if (slot.IsEmpty() || sal::StrICmp(slot.c_str(), kBuySuggestionSlots[i]) != 0) continue;
      TMsgQueryBestBuySuggestion query{i, -1};
      if (mChannel) mChannel->SendMessage(query);
      return query.mItemId;
    }
  }
  return -1;
}

void CShopGameModule::OnBuyItem(const CPropTable& arguments) { Buy(ResolveItem(arguments), kShopBuyFlags); }

void CShopGameModule::OnBuyUnlockItem(const CPropTable& arguments) { Buy(ResolveItem(arguments), kShopUnlockFlags); }

void CShopGameModule::OnBuyRentalOption() {
  if (mData) Buy(mData->mRentalOptions.GetSelectedOptionId(), kShopBuyFlags);
}

void CShopGameModule::OnRetryLastFailedBuy() {
  if (mData) Buy(mData->mLastFailedBuy, kShopBuyFlags);
}

void CShopGameModule::OnRestoreIAPs() {
  if (CShopModule* store = FindStore()) store->RestorePurchases();
}

void CShopGameModule::OnEnterShop(const CPropTable& arguments) {
  if (CTarvockMetrics* metrics = Metrics()) {
    const NS state = mData && mData->mStates ? mData->mStates->GetCurrentState() : NS();
    metrics->OnShopEntered(state.IsEmpty() ? "" : state.c_str());
  }
  const NS back = GetPropHashString(NS("back"), arguments, NS());
  const NS dest = GetPropHashString(NS("dest"), arguments, NS());
  if (!mData || back.IsEmpty() || dest.IsEmpty()) return;
  mData->mShopReturn = back;
  if (mData->mStates) mData->mStates->RaiseAction(dest);
}

void CShopGameModule::OnBackFromShop() {
  if (!mData || mData->mShopReturn.IsEmpty()) return;
  const NS back = mData->mShopReturn;
  mData->mShopReturn = NS();
  if (mData->mStates) mData->mStates->RaiseAction(back);
  if (CTarvockMetrics* metrics = Metrics()) metrics->OnShopLeft();
}

void CShopGameModule::OnEnterBuyPopup(const CPropTable& arguments) {
  const NS back = GetPropHashString(NS("back"), arguments, NS());
  const NS dest = GetPropHashString(NS("dest"), arguments, NS());
  if (!mData || back.IsEmpty() || dest.IsEmpty()) return;
  mData->mBuyPopupReturn = back;
  if (mData->mStates) mData->mStates->RaiseAction(dest);
}

void CShopGameModule::OnBackFromBuyPopup() {
  if (!mData || mData->mBuyPopupReturn.IsEmpty()) return;
  const NS back = mData->mBuyPopupReturn;
  mData->mBuyPopupReturn = NS();
  if (mData->mStates) mData->mStates->RaiseAction(back);
}

void CShopGameModule::OnCheckPendingBuyItem() {
  const CShopDesc* item = mData ? FindItem(mData->mPendingBuyItem) : nullptr;
  if (!item) RaiseAction("TARVOCK_PendingBuyItem_NOT_AVAILABLE");
  else if (item->GetSlot() == SLOT_TYPE_SKILL) RaiseAction("TARVOCK_PendingBuyItem_AVAILABLE_Skills");
  else RaiseAction("TARVOCK_PendingBuyItem_AVAILABLE_Shop");
}

void CShopGameModule::OnSetPendingBuyItem(const CPropTable& arguments) {
  const s32 id = ResolveItem(arguments);
  if (mData && id != -1) mData->mPendingBuyItem = id;
}

void CShopGameModule::OnClearPendingBuyItem() {
  if (mData) mData->mPendingBuyItem = -1;
}

void CShopGameModule::OnNeedPurchasePopup(const CPropTable& arguments) {
  if (!mData) return;
  const NS kind = GetPropHashString(NS("error_type"), arguments, NS());
  if (kind == NS("not_enough_grind_coins")) mData->mNeed.Set(TPurchaseNeedProvider::kGrind, false);
  else if (kind == NS("not_enough_premium_coins")) mData->mNeed.Set(TPurchaseNeedProvider::kPremium, false);
  else if (kind == NS("not_enough_level")) mData->mNeed.Set(TPurchaseNeedProvider::kNone, true);
  else return;
  RaiseAction("TARVOCK_NeedPurchase");
}

void CShopGameModule::OnPurchaseItemPopup() {
  if (!mData) return;
  const s32 need = mData->mNeed.GetNeed();
  if (need == TPurchaseNeedProvider::kPremium) RaiseAction("TARVOCK_BuyPremium_Popup");
  else if (need == TPurchaseNeedProvider::kGrind) RaiseAction("TARVOCK_BuyGrind_Popup");
  else if (need == TPurchaseNeedProvider::kNone && mData->mNeed.GetLevelNeeded() && mChannel)
    mChannel->SendMessage(TMsgSetMainMenuOption{kMainMenuElitePage});
}

void CShopGameModule::OnPlaySoundPurchaseOk(const CPropTable& arguments) {
  if (!mData) return;
  const s32 code = mData->mResult.GetCode();
  if (code != TPurchaseResultProvider::kRestoreFinished && code != TPurchaseResultProvider::kCompleted &&
      code != TPurchaseResultProvider::kBought)
    return;
  const resFileId sound = GetPropFileId(NS("sound"), arguments, resFileId());
  CChannelRegistry* registry = CChannelRegistry::Get();
  CChannel* channel = registry ? registry->FindChannel("SoundManager") : nullptr;
  if (sound.IsEmpty() || !channel) return;
  TMsgPlaySound play;
  play.mFile = sound;
  play.mTag = NS("gui_effects");
  channel->SendMessage(play);
}

void CShopGameModule::OnSetShopDataProvider(const CPropTable& arguments) {
  if (!mData) return;
  const NS name = GetPropHashString(NS("provider"), arguments, NS());
  gui::IInformationProvider* provider = name.IsEmpty() ? nullptr : gui::IInformationProvider::Find(name);
  if (!provider || provider->GetTypeId() != dtl::TypeId<CShopProvider>::Get()) return;
  CShopProvider* shop = static_cast<CShopProvider*>(provider);
  if (shop != mData->mShopData.GetSource()) mData->mShopData.SetSource(shop);
}

void CShopGameModule::OnGetShopServerTime() {
  if (!mData || !mChannel || mData->mServerTimeRequest != -1) return;
  mData->mServerTimeRequest = s32(NextRequestId());
  mChannel->SendMessage(TMsgGetOnlineServerTimeRequest{mData->mServerTimeRequest});
}

// ---- messages ----

void CShopGameModule::OnGetOnlineServerTimeResponse(const TMsgGetOnlineServerTimeResponse* msg) {
  if (!mData || mData->mServerTimeRequest == -1 || msg->mRequestId != mData->mServerTimeRequest) return;
  mData->mServerTimeRequest = -1;
  RaiseAction(msg->mFailed ? "TARVOCK_GetShopServerTime_ERR" : "TARVOCK_GetShopServerTime_OK");
}

void CShopGameModule::OnGetSelectedItem(const TMsgGetSelectedItem* msg) {
  if (mData && msg->mKind == 1) const_cast<TMsgGetSelectedItem*>(msg)->mItemId = mData->mShop.GetSelectedItemId();
}

void CShopGameModule::OnPlayerLevelUp(const TMsgPlayerLevelUp* msg) {
  if (!mData) return;
  mData->mShop.MarkChanged();
  mData->mShopData.Stamp();
  UpdateDealsProvider(msg->mNewLevel > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(msg->mNewLevel));
}

void CShopGameModule::OnUpdateBankItems(const TMsgUpdateBankItems*) {
  const CShopInventory* shop = Catalogue();
  if (!mData || !shop) return;
  mData->mItems.clear();
  shop->GetItemsOfSlot(-1, SLOT_TYPE_BANK, &mData->mItems, true, -1, -1, false, false, nullptr);
  mData->mGrindPacks.Clear();
  mData->mPremiumPacks.Clear();
  for (const u32 id : mData->mItems) {
    const CShopDesc* item = shop->FindItemById(id);
    if (!item || item->GetHidden() > 0 || item->GetPrice() == 0) continue;
    if (item->GetCoin() == COIN_TYPE_GRIND) mData->mGrindPacks.AddItem(id, -1);
    else if (item->GetCoin() == COIN_TYPE_PREMIUM) mData->mPremiumPacks.AddItem(id, -1);
  }
  if (mData->mGrindPacks.GetItemCount() > 0) mData->mGrindPacks.SetReferencePack(0, COIN_TYPE_GRIND);
  if (mData->mPremiumPacks.GetItemCount() > 0) mData->mPremiumPacks.SetReferencePack(0, COIN_TYPE_PREMIUM);
}

}  // namespace qoz::game
