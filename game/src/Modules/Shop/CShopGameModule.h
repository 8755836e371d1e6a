#pragma once
// The shop ("ShopModule"): the one place every purchase of the game goes through. A TMsgBuyRequest
// on "Application" is checked (ownership, availability, price or the price of unlocking ahead of the
// level), paid through the player profile or handed to the engine's store module, and answered with
// a TMsgBuyResponse, which the profile grants. The module owns the shop's providers, raises the
// game-state events of a purchase and keeps what a purchase lacked for the pop-ups that offer it.
//
// Real money: the store reports each transaction; a completed or restored purchase is granted only
// when the store's receipt verifies against the store's public key ("Store" / "ReceiptKey" of the
// application configuration) and its transaction was never granted to this user profile. The
// granted transaction ids are kept in the user profile's "iap_status" tree, so a report replayed
// after a restart grants nothing.
#include "Modules/Shop/DealsProviders.h"
#include "Modules/Shop/ShopDataProviders.h"
#include "Game/WeakPtr.h"
#include "Profile/CCoinWallets.h"
#include "Shop/CItemMetadataDict.h"
#include "Shop/CRentalProvider.h"
#include "Shop/CShopProvider.h"
#include "gut/IGameModule.h"
#include "gut/online/CShopModule.h"
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"

namespace qoz {
class CGameStates;
class CPropTable;
}  // namespace qoz

namespace qoz::game {

class CChannel;
class CShopDesc;
class CTagList;
struct TMsgClaimableItemResult;
struct TMsgEquipResponse;
struct TMsgRefTimeUpdated;
struct TMsgRentalItemEvent;
struct TMsgSelectShopItem;
struct TMsgSetEquipmentSlotFilter;
struct TMsgBuyRequest;
struct TMsgBuyResponse;
struct TMsgGetIAPPrice;
struct TMsgGetOnlineServerTimeResponse;
struct TMsgGetSelectedItem;
struct TMsgGlobalDataLoaded;
struct TMsgPlayerLevelUp;
struct TMsgUpdateBankItems;

class CShopGameModule final : public IGameModule, public CWeakRefTarget {
 public:
  static constexpr const char* kName = "ShopModule";
  // The user-profile tree that keeps the granted transactions, and how many it keeps (the oldest go).
  static constexpr u32 kIapStatusSlot = 3;
  static constexpr u32 kMaxGrantedTransactions = 4096;
  static constexpr u32 kMaxTransactionLength = 128;
  // The user-profile tree that keeps the deal timers.
  static constexpr u32 kDealTimersSlot = 4;

  struct TData : CWeakRefTarget {
    explicit TData(CShopGameModule* owner);
    ~TData();

    CShopProvider mShop;
    TShopDataProvider mShopData;
    CShopProvider mBundle;
    CShopProvider mRentalItem;
    CShopProvider mBundleDeal;
    CRentalProvider mRentalOptions;
    dtl::vector<u32> mItems;
    CGameStates* mStates = nullptr;
    CShopGameModule* mOwner;
    CCoinWallets::TWithdrawList mWithdraws;
    CShopProvider mGrindPacks;
    CShopProvider mPremiumPacks;
    TDealsProvider mDeals;
    TDealsDataProvider mDealsData;
    CItemMetadataDict mDealTimers;
    TPurchaseResultProvider mResult;
    TPurchaseNeedProvider mNeed;
    qot::HashStringNS mShopReturn;
    qot::HashStringNS mBuyPopupReturn;
    s32 mServerTimeRequest = -1;
    s32 mLastFailedBuy = -1;
    s32 mPendingBuyItem = -1;
    bool mOpenRentalOptions = false;
    s32 mTimeLimitCount = 0;
    // The store's public key; unset, no real-money purchase is granted.
    u8 mReceiptKey[kStoreReceiptKeySize] = {};
    bool mReceiptKeySet = false;
    bool mLateProvidersRegistered = false;

    void OnGlobalDataLoaded(const TMsgGlobalDataLoaded* msg);
    void OnBuyResponse(const TMsgBuyResponse* msg);
    void OnGetIAPPrice(const TMsgGetIAPPrice* msg);
  };

  CShopGameModule();
  ~CShopGameModule() override;

  int Init() override;
  void End() override;
  void Update(u32 ms) override { (void)ms; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CShopGameModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS(kName); }

  TData* GetData() const { return mData; }

  // The engine's store module, when the game has one.
  static CShopModule* FindStore();
  // Reads the store's public key (64 hex digits); false, and no purchase granted, for anything else.
  bool SetReceiptKey(const char* hex);

  // ---- buying ----
  void OnBuyRequest(const TMsgBuyRequest* msg, CChannel* channel);
  // A store transaction's outcome (the store module's result delegate).
  void OnStoreBuyResult(const char* productName, EBuyResult outcome, const qot::HashStringCS& productId, s32 code,
                        const qot::HashStringCS& text);
  void GrantRealMoneyItem(const CShopDesc* item);
  // The item is sent for with the shop's flags; nothing without an item or a channel.
  void Buy(s32 item, u32 flags);

  // ---- script functions ----
  void OnBuyItem(const CPropTable& arguments);
  void OnBuyUnlockItem(const CPropTable& arguments);
  void OnBuyRentalOption();
  void OnRetryLastFailedBuy();
  void OnRestoreIAPs();
  void OnEnterShop(const CPropTable& arguments);
  void OnBackFromShop();
  void OnEnterBuyPopup(const CPropTable& arguments);
  void OnBackFromBuyPopup();
  void OnCheckPendingBuyItem();
  void OnSetPendingBuyItem(const CPropTable& arguments);
  void OnClearPendingBuyItem();
  void OnNeedPurchasePopup(const CPropTable& arguments);
  void OnPurchaseItemPopup();
  void OnPlaySoundPurchaseOk(const CPropTable& arguments);
  void OnSetShopDataProvider(const CPropTable& arguments);
  void OnGetShopServerTime();

  // ---- messages ----
  void OnGetOnlineServerTimeResponse(const TMsgGetOnlineServerTimeResponse* msg);
  void OnGetSelectedItem(const TMsgGetSelectedItem* msg);
  void OnPlayerLevelUp(const TMsgPlayerLevelUp* msg);
  void OnUpdateBankItems(const TMsgUpdateBankItems* msg);

  // ---- time-limited deals ----
  // Lists the deals the player may see at the level (-1: the active profile's), starting the timer
  // of each the first time it is offered; an expired deal is never listed again.
  void UpdateDealsProvider(s32 level);
  void OnRefTimeUpdated(const TMsgRefTimeUpdated* msg);
  void OnInitDealsProvider();
  void OnEnterTimeLimitManager();
  void OnLeaveTimeLimitManager();
  void OnBuyDealItem(const CPropTable& arguments);
  // The deal's reminder, withdrawn once the deal is bought.
  void WithdrawDealReminder(const CShopDesc* item);

  // ---- listing, equipping, previewing, renting ----
  void ShowSlotItems(s32 slot, bool force, const CTagList* tags, bool showAll);
  // The skin of the item (or the item) that a live event offers; -1 when none.
  s32 FindClaimableVariant(const CShopDesc* item, CChannel* channel);
  // Equips the bundle the player wears whole, else the item "no_bundle".
  void UpdateWornBundle();
  void OnSetEquipmentSlotFilter(const TMsgSetEquipmentSlotFilter* msg);
  void OnSelectShopItem(const TMsgSelectShopItem* msg);
  void OnEquipResponse(const TMsgEquipResponse* msg);
  void OnRentalItemEvent(const TMsgRentalItemEvent* msg);
  void OnClaimableItemResult(const TMsgClaimableItemResult* msg);
  void OnUpdateShopProvider(const CPropTable& arguments);
  void OnEquipItem(const CPropTable& arguments);
  void OnPreviewItem(const CPropTable& arguments);
  void OnResetPreview();
  void OnManualResetPreview();
  void OnSelectShopItemFunction(const CPropTable& arguments);
  void OnCheckRentalAvailable(const CPropTable& arguments);
  void OnCheckOpenRentalOptions();
  void OnGetNextSkin(const CPropTable& arguments);
  void OnGetPrevSkin(const CPropTable& arguments);
  void OnUpdateBundleProvider(const CPropTable& arguments);
  void OnCheckItemIsBundle(const CPropTable& arguments);
  void OnCheckItem(const CPropTable& arguments);

  // The item a script function's arguments name: "item" by name, else "source" (a shop provider's
  // selection, the pending buy item, the skills screen's or a buy suggestion's item); -1 when none.
  s32 ResolveItem(const CPropTable& arguments);

  // Whether this user profile was granted the transaction already; false without a profile.
  static bool IsTransactionGranted(const char* transaction);
  // Keeps the transaction among the granted ones; false when there is no profile to keep it in.
  static bool RememberTransaction(const char* transaction);

 private:
  void RegisterInitFunctions(bool on);
  void Respond(CChannel* channel, s32 item, s32 result, s32 amount, const CCoinWallets::TWithdrawList* withdraws,
               bool restored, u32 flags);
  void RaiseAction(const char* action);
  void RecordItem(const CShopDesc* item);
  // The completed or restored purchase's receipt checks out for the item; says why not otherwise.
  bool CheckReceipt(const CShopDesc* item, const char*& why);
  void ReportResult();
  void SendEquipRequest(s32 item, s32 kind, s32 value);
  void CycleSkin(const CPropTable& arguments, bool next);

  TData* mData = nullptr;
  CChannel* mChannel = nullptr;
  bool mInitFunctions = false;
};

}  // namespace qoz::game
