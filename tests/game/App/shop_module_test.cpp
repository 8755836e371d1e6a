// The shop game module inside an application with game states and the engine's store module: every
// purchase request and its answer, the events it raises and what it takes; the store's outcomes as
// the purchase result provider shows them; receipts that must verify and transactions granted once,
// also after the module is made again; and the need and shop data providers.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Shop/CShopGameModule.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Data/StatIds.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "ServicesStoreKey.h"
#include "game/Data/DataTestRes.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameModuleManager.h"
#include "qot/ptable/CPropTable.h"
#include "res/CRes.h"
#include "support/AssertCapture.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;

const char kCatalogue[] = R"({ .shop_items {
  .rifle { .name "rifle" .level 1 .price 100 .coin Grind .slot weapon }
  .vest { .name "vest" .display_name "VEST" .level 1 .price 15 .coin Premium .slot armor .icon "gui/vest" }
  .free_hat { .name "free_hat" .level 1 .coin Grind .slot head }
  .plate { .name "plate" .level 2 .price 40 .coin Premium .slot armor }
  .cash_small_pack { .name "cash_small_pack" .level 0 .price 2000 .coin Grind .slot bank }
  .premium_small_pack { .name "premium_small_pack" .level 0 .price 50 .coin Premium .slot bank }
  .hidden_pack { .name "hidden_pack" .level 0 .price 9 .coin Grind .slot bank .hidden true }
  .golden { .name "golden" .display_name "GOLDEN" .level 1 .coin RealMoney .slot weapon_skin .bundles [ "rifle" ] } } })";

// What the profiles module answers and receives on "Application", recorded.
struct TProfileSide : CWeakRefTarget {
  CUserProfile* user = nullptr;
  s32 grind = 0, premium = 0;
  u32 queries = 0;
  std::vector<std::pair<u32, s32>> removed, added;
  std::vector<TMsgBuyResponse> responses;
  std::vector<TMsgBuyRequest> requests;
  void OnQueryCoins(const TMsgQueryCoins* m) {
    ++queries;
    const_cast<TMsgQueryCoins*>(m)->mBalance = m->mCoinType == COIN_TYPE_PREMIUM ? premium : grind;
  }
  void OnRemoveCoins(const TMsgRemoveCoins* m) { removed.push_back({m->mAmount, m->mCoinType}); }
  void OnAddCoins(const TMsgAddCoins* m) { added.push_back({m->mAmount, m->mCoinType}); }
  void OnBuyResponse(const TMsgBuyResponse* m) { responses.push_back(*m); }
  void OnBuyRequest(const TMsgBuyRequest* m) { requests.push_back(*m); }
  void OnQueryData(const TMsgQueryUserProfileData* m) { user->GetStoredTree(s32(m->mSlot), m->mData); }
  void OnSetData(const TMsgSetUserProfileData* m) {
    user->SetStoredTree(s32(m->mSlot), const_cast<res::CEditResRef*>(m->mRoot), s32(m->mSavePriority));
  }
  void Attach(CChannel& c) {
    c.RegisterCallback<TMsgQueryCoins>(this, &TProfileSide::OnQueryCoins);
    c.RegisterCallback<TMsgRemoveCoins>(this, &TProfileSide::OnRemoveCoins);
    c.RegisterCallback<TMsgAddCoins>(this, &TProfileSide::OnAddCoins);
    c.RegisterCallback<TMsgBuyResponse>(this, &TProfileSide::OnBuyResponse);
    c.RegisterCallback<TMsgBuyRequest>(this, &TProfileSide::OnBuyRequest);
    c.RegisterCallback<TMsgQueryUserProfileData>(this, &TProfileSide::OnQueryData);
    c.RegisterCallback<TMsgSetUserProfileData>(this, &TProfileSide::OnSetData);
  }
  void Clear() {
    queries = 0;
    removed.clear();
    added.clear();
    responses.clear();
    requests.clear();
  }
};

// The store's key for the whole run: made once in a file of the temporary folder.
quill::services::CStoreSigner& Signer() {
  static quill::services::CStoreSigner signer;
  static const bool loaded = [] {
    const std::string path = ::testing::TempDir() + "shop_module_test_" + std::to_string(getpid()) + ".pem";
    std::remove(path.c_str());
    std::string error;
    const bool ok = signer.Load(path, error);
    std::remove(path.c_str());
    return ok;
  }();
  EXPECT_TRUE(loaded);
  return signer;
}

class ShopModuleTest : public StatesAppTest {
 protected:
  std::string AppConfig() const override { return "{ .Store { .ReceiptKey \"" + Signer().PublicHex() + "\" } }"; }

  void SetUp() override {
    StatesAppTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
    mApplication = std::make_unique<CChannel>("Application");
    CPlayerProgression::Get()->Load(Doc("{ .levels [ { .xp 0 } { .xp 100 } { .xp 200 } ] .match_bonus { } }"));
    ASSERT_TRUE(CShopInventory::Get()->Load(Doc(kCatalogue)));
    ASSERT_TRUE(CShopInventory::Get()->GetItemCount() >= 8);
    mUser = std::make_unique<CUserProfile>();
    CUserProfile::SetDeviceProfile(mUser.get());
    mUser->AddPlayerProfile(Doc("{ .name \"ada\" .Alias \"Ada\" .body_type female .stats { } }"));
    mUser->SetActivePlayerProfile(0);
    mSide.user = mUser.get();
    mSide.Attach(*mApplication);
    mStore = cfg::CreateObject<CShopModule>(0);
    app->GetModuleManager()->AddModule(mStore);
    MakeModule();
  }
  void TearDown() override {
    mModule.reset();
    app->GetModuleManager()->RemoveModule(app->GetModuleManager()->FindModule(mStore));
    cfg::DestroyObject(0, mStore);
    CUserProfile::SetDeviceProfile(nullptr);
    mUser.reset();
    mApplication.reset();
    CSingletonRepository::GetInstance().DestroyAll();
    StatesAppTest::TearDown();
  }
  void MakeModule() {
    if (mModule) mModule->End();
    mModule.reset();
    mModule = std::make_unique<CShopGameModule>();
    ASSERT_EQ(mModule->Init(), 1);
    mApplication->SendMessage(TMsgGlobalDataLoaded{});
  }
  resLock Doc(const std::string& text) {
    mDocs.emplace_back(std::make_unique<datatest::TextRes>(text));
    EXPECT_TRUE(mDocs.back()->ok) << text;
    return mDocs.back()->root();
  }
  s32 Id(const char* name) { return s32(CShopInventory::Get()->FindItemByName(name)->GetId()); }
  void Trigger(const char* name, const CPropTable& arguments = CPropTable()) {
    Raised().clear();
    states->GetRootGraph()->ExecuteTrigger(NS(name), arguments);
  }
  void Request(const char* item, u32 flags) {
    Raised().clear();
    mSide.Clear();
    mApplication->SendMessage(TMsgBuyRequest{Id(item), flags, -1, nullptr});
  }
  // A store report, told to the shop by the store's next update.
  TStoreReceipt Receipt(const std::string& product, const char* transaction) {
    TStoreReceipt r;
    r.mProductId = product.c_str();
    r.mTransaction = transaction;
    const std::string text =
        quill::services::CStoreSigner::ReceiptText(mStore->GetDeviceId(), product, transaction, 1700000000);
    r.mReceipt = text.c_str();
    r.mSignature = Signer().Sign(text).c_str();
    return r;
  }
  void Report(const std::function<void(CInappPurchaseDelegate&)>& report) {
    Raised().clear();
    mSide.Clear();
    report(*mStore->GetPurchaseDelegate());
    mStore->Update(0);
  }
  // Copied: the catalogue's default product answer is one record that the next question overwrites.
  std::string Product(const char* item) { return CShopInventory::Get()->GetIAPInfo(item)->mProductId; }
  TPurchaseResultProvider& Result() { return mModule->GetData()->mResult; }
  std::string ResultText(const char* key) { return Result().GetText(NS(key)); }
  float ResultValue(const char* key) { return Result().GetValue(NS(key)); }
  bool ResultBool(const char* key) {
    gui::CGameDataQuery q;
    q.mKey = NS(key);
    return Result().GetBool(q);
  }
  CPlayerProfile* Player() { return mUser->GetActivePlayerProfile(); }

  std::unique_ptr<CChannel> mApplication;
  std::unique_ptr<CUserProfile> mUser;
  std::unique_ptr<CShopGameModule> mModule;
  CShopModule* mStore = nullptr;
  TProfileSide mSide;
  std::vector<std::unique_ptr<datatest::TextRes>> mDocs;
  AssertCapture mAsserts;
};

// Flags against results: what is answered, what is taken and which events are raised.
TEST_F(ShopModuleTest, RequestsAnswerTheirResultAndRaiseTheirEvents) {
  Player()->AddOwnedItem(SLOT_TYPE_WEAPON, u32(Id("rifle")), 1);
  struct {
    const char* what;
    const char* item;
    u32 flags;
    s32 grind, premium;
    s32 result;
    u32 responseFlags;
    std::vector<std::pair<u32, s32>> removed;
    std::vector<std::string> raised;
  } cases[] = {
      {"owned unique, even free", "rifle", 0x04, 0, 0, 1, 1, {}, {}},
      {"owned unique, check only", "rifle", 0x02, 0, 0, 1, 1, {}, {}},
      {"locked by level", "plate", 9, 0, 99, 5, 1, {}, {"TARVOCK_NeedPurchase"}},
      // The unlock price: one level to climb at the default rate (1), and the item's own 40.
      // The profile wears what it was granted with "equip": its answer raises the equip events again.
      {"locked, unlocked with Premium", "plate", 41, 0, 99, 0, 41, {{41, COIN_TYPE_PREMIUM}},
       {"TARVOCK_EQUIPOK_armor", "TARVOCK_BUYOK_armor", "TARVOCK_BUYOK", "TARVOCK_EQUIPOK_armor", "SHOP_EQUIP_OK",
        "TARVOCK_BUYOK_plate"}},
      {"Premium short", "vest", 9, 0, 14, 3, 9, {}, {"TARVOCK_NeedPurchase"}},
      {"Premium enough", "vest", 9, 0, 15, 0, 9, {{15, COIN_TYPE_PREMIUM}},
       {"TARVOCK_EQUIPOK_armor", "TARVOCK_BUYOK_armor", "TARVOCK_BUYOK", "TARVOCK_EQUIPOK_armor", "SHOP_EQUIP_OK",
        "TARVOCK_BUYOK_vest"}},
      {"check only, enough: nothing taken, no BUYOK", "vest", 0x02, 0, 15, 0, 0x02, {}, {"TARVOCK_BUYOK_vest"}},
      {"check only, short: the need is still recorded", "vest", 0x02, 0, 1, 3, 0x02, {}, {"TARVOCK_NeedPurchase"}},
      {"free", "vest", 0x04, 0, 0, 0, 0x04, {},
       {"TARVOCK_EQUIPOK_armor", "TARVOCK_BUYOK_armor", "TARVOCK_BUYOK", "TARVOCK_BUYOK_vest"}},
      {"a pack given free is granted like any item", "cash_small_pack", 0x04, 0, 0, 0, 0x04, {},
       {"TARVOCK_EQUIPOK_bank", "TARVOCK_BUYOK_bank", "TARVOCK_BUYOK", "TARVOCK_BUYOK_cash_small_pack"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mSide.grind = c.grind;
    mSide.premium = c.premium;
    Request(c.item, c.flags);
    ASSERT_EQ(mSide.responses.size(), 1u);
    const TMsgBuyResponse& r = mSide.responses[0];
    EXPECT_EQ(r.mItemId, Id(c.item));
    EXPECT_EQ(r.mResult, c.result);
    EXPECT_EQ(r.mFlags, c.responseFlags);
    EXPECT_EQ(r.mRestored, 0);
    EXPECT_EQ(mSide.removed, c.removed);
    EXPECT_TRUE(mSide.added.empty());
    EXPECT_EQ(Raised(), c.raised);
    // What the profile was granted goes again, for the next case.
    if (Id(c.item) != Id("rifle")) Player()->RemoveOwnedItem(u32(Id(c.item)));
  }
  // A price of 0 asks for no balance.
  Request("free_hat", 9);
  ASSERT_EQ(mSide.responses.size(), 1u);
  EXPECT_EQ(mSide.responses[0].mResult, 0);
  EXPECT_EQ(mSide.queries, 0u);
  // 0x10 marks the shop list changed.
  const u32 before = mModule->GetData()->mShop.GetChangeStamp();
  Request("vest", 0x04 | 0x10);
  EXPECT_NE(mModule->GetData()->mShop.GetChangeStamp(), before);
  // Real money goes to the store and waits: no answer yet; with 0x02 nothing at all.
  Request("cash_small_pack", 9);
  EXPECT_TRUE(mSide.responses.empty());
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_WaitingIAP"}));
  EXPECT_STREQ(mStore->GetPurchaseUnderWay(), "cash_small_pack");
  mStore->End();
  Request("golden", 0x02);
  EXPECT_TRUE(mSide.responses.empty());
  EXPECT_TRUE(Raised().empty());
  // Unknown items end without an answer.
  Raised().clear();
  mApplication->SendMessage(TMsgBuyRequest{12345, 9, -1, nullptr});
  EXPECT_TRUE(mSide.responses.empty());
}

// A completed coin pack is granted once per transaction, also by a shop made again (a restart): the
// granted ids live in the user profile.
TEST_F(ShopModuleTest, CompletedPacksAreGrantedOncePerTransaction) {
  const TStoreReceipt receipt = Receipt(Product("cash_small_pack"), "t-1");
  Report([&](CInappPurchaseDelegate& d) { d.OnPurchased(1, receipt.mProductId.c_str(), &receipt); });
  EXPECT_EQ(mSide.added, (std::vector<std::pair<u32, s32>>{{2000, COIN_TYPE_GRIND}}));
  ASSERT_EQ(mSide.responses.size(), 1u);
  EXPECT_EQ(mSide.responses[0].mResult, 0);
  EXPECT_EQ(mSide.responses[0].mQuantity, -1);
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_BUYOK_cash_small_pack", "TARVOCK_IAP_Result"}));
  EXPECT_EQ(Result().GetCode(), 5);
  EXPECT_EQ(ResultValue("result_ok"), 1.0f);
  EXPECT_TRUE(ResultBool("result_icon"));

  Report([&](CInappPurchaseDelegate& d) { d.OnPurchased(1, receipt.mProductId.c_str(), &receipt); });
  EXPECT_TRUE(mSide.added.empty()) << "the same transaction again";
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_IAP_Result"}));
  // The pop-up tells the replay, not a purchase.
  EXPECT_EQ(Result().GetCode(), 6);
  EXPECT_EQ(ResultValue("result_ok"), 0.0f);
  EXPECT_EQ(ResultText("result_errorcode"), "RECEIPT_REPLAYED");
  MakeModule();
  Report([&](CInappPurchaseDelegate& d) { d.OnPurchased(1, receipt.mProductId.c_str(), &receipt); });
  EXPECT_TRUE(mSide.added.empty()) << "replayed after a restart";
  // The granted ids go with the user profile's save.
  res::EditRes saved;
  res::CEditResRef root = saved.GetRoot();
  ASSERT_TRUE(mUser->Save(root, 1));
  res::CRes tree;
  ASSERT_TRUE(root.ToRes(tree));
  CUserProfile loaded;
  ASSERT_TRUE(loaded.Load(resLock(&tree), 1));
  CUserProfile::SetDeviceProfile(&loaded);
  mSide.user = &loaded;
  EXPECT_TRUE(CShopGameModule::IsTransactionGranted("t-1"));
  EXPECT_FALSE(CShopGameModule::IsTransactionGranted("t-2"));
  CUserProfile::SetDeviceProfile(mUser.get());
  mSide.user = mUser.get();

  const TStoreReceipt premium = Receipt(Product("premium_small_pack"), "t-2");
  Report([&](CInappPurchaseDelegate& d) { d.OnPurchased(1, premium.mProductId.c_str(), &premium); });
  EXPECT_EQ(mSide.added, (std::vector<std::pair<u32, s32>>{{50, COIN_TYPE_PREMIUM}}));
}

// A receipt grants only what it names, signed by the store's key, for this device.
TEST_F(ShopModuleTest, ReceiptsThatDoNotVerifyGrantNothing) {
  const std::string packId = Product("cash_small_pack");
  const char* pack = packId.c_str();
  struct {
    const char* what;
    std::function<void(TStoreReceipt&)> spoil;
  } cases[] = {
      {"no receipt at all", [](TStoreReceipt& r) { r = TStoreReceipt(); }},
      {"no transaction", [](TStoreReceipt& r) { r.mTransaction = ""; }},
      {"a signature over other bytes", [](TStoreReceipt& r) { r.mReceipt = (std::string(r.mReceipt.c_str()) + "0").c_str(); }},
      {"a broken signature", [](TStoreReceipt& r) { r.mSignature = "00"; }},
      {"another transaction's receipt", [](TStoreReceipt& r) { r.mTransaction = "t-other"; }},
      {"another device's receipt",
       [](TStoreReceipt& r) {
         const std::string text = quill::services::CStoreSigner::ReceiptText("elsewhere", r.mProductId.c_str(), "t-9", 1);
         r.mReceipt = text.c_str();
         r.mSignature = Signer().Sign(text).c_str();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TStoreReceipt r = Receipt(pack, "t-9");
    c.spoil(r);
    Report([&](CInappPurchaseDelegate& d) { d.OnPurchased(1, pack, &r); });
    EXPECT_TRUE(mSide.added.empty());
    EXPECT_TRUE(mSide.responses.empty());
    EXPECT_EQ(Result().GetCode(), 6);
    EXPECT_EQ(ResultText("result_errorcode"), "RECEIPT_REFUSED");
    EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_IAP_Result"}));
    // The store was paid: a retry would charge the player again.
    Trigger("RetryLastFailedBuy");
    EXPECT_TRUE(mSide.requests.empty());
  }
  // A good receipt of the cheap pack does not buy the dearer one.
  const TStoreReceipt cheap = Receipt(pack, "t-10");
  TStoreReceipt swapped = cheap;
  swapped.mProductId = Product("premium_small_pack").c_str();
  Report([&](CInappPurchaseDelegate& d) { d.OnPurchased(1, swapped.mProductId.c_str(), &cheap); });
  EXPECT_TRUE(mSide.added.empty());
  // An unknown product grants nothing and still tells the screen.
  const TStoreReceipt unknown = Receipt("com.nobody", "t-11");
  Report([&](CInappPurchaseDelegate& d) { d.OnPurchased(1, "com.nobody", &unknown); });
  EXPECT_TRUE(mSide.added.empty());
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_IAP_Result"}));
  // Without the key nothing verifies.
  ASSERT_FALSE(mModule->SetReceiptKey("12"));
  const TStoreReceipt good = Receipt(pack, "t-12");
  Report([&](CInappPurchaseDelegate& d) { d.OnPurchased(1, pack, &good); });
  EXPECT_TRUE(mSide.added.empty());
  ASSERT_TRUE(mModule->SetReceiptKey(Signer().PublicHex().c_str()));
  Report([&](CInappPurchaseDelegate& d) { d.OnPurchased(1, pack, &good); });
  EXPECT_EQ(mSide.added.size(), 1u);
}

// Each outcome as the pop-up reads it.
TEST_F(ShopModuleTest, OutcomesReachThePurchaseResultProvider) {
  const std::string packId = Product("cash_small_pack");
  const char* pack = packId.c_str();
  // Cancelled.
  Report([&](CInappPurchaseDelegate& d) { d.OnBuyResult4(pack); });
  EXPECT_EQ(Result().GetCode(), 1);
  EXPECT_EQ(ResultValue("result_ok"), 0.0f);
  EXPECT_EQ(ResultValue("result_show_name"), 1.0f);
  EXPECT_EQ(ResultText("result_text_with_name"), "RESULT_CANCELED");
  EXPECT_EQ(ResultText("item_bought_name"), "cash_small_pack");
  EXPECT_EQ(ResultText("slot"), "bank");
  EXPECT_FALSE(ResultBool("result_icon"));
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_IAP_Result"}));
  // Failed with the store's code: plain ASCII, in decimal; the retry buys that item again.
  Report([&](CInappPurchaseDelegate& d) {
    d.GetData()->mFailed.push_back(dtl::pair<dtl::string, dtl::string>(dtl::string("cash_small_pack"), dtl::string("21")));
  });
  EXPECT_EQ(Result().GetCode(), 6);
  EXPECT_EQ(ResultText("result_errorcode"), "Error code " + std::to_string(kBuyFailedCode));
  EXPECT_EQ(ResultText("result_text_without_name"), "RESULT_ERROR");
  mSide.Clear();
  Trigger("RetryLastFailedBuy");
  ASSERT_EQ(mSide.requests.size(), 1u);
  EXPECT_EQ(mSide.requests[0].mItem, Id("cash_small_pack"));
  EXPECT_EQ(mSide.requests[0].mFlags, 9u);
  // Deferred.
  Report([&](CInappPurchaseDelegate& d) { d.OnBuyResult10(pack); });
  EXPECT_EQ(Result().GetCode(), 9);
  EXPECT_EQ(ResultText("result_text_without_name"), "RESULT_DEFERRED");
  // Restoring finished: the item stays the last one named.
  Report([&](CInappPurchaseDelegate& d) { d.OnRestoreFinished(); });
  EXPECT_EQ(Result().GetCode(), 8);
  EXPECT_EQ(ResultValue("is_restore"), 1.0f);
  EXPECT_EQ(ResultValue("result_ok"), 1.0f);
  EXPECT_EQ(ResultValue("result_show_name"), 0.0f);
  EXPECT_EQ(ResultText("result_text_title"), "RESTORE_PURCHASED_ITEM_POPUP_TITLE");
  EXPECT_EQ(ResultText("item_bought_name"), "cash_small_pack");
  EXPECT_FALSE(ResultBool("result_icon"));
  // The purchase sound plays only after a success.
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_IAP_Result"}));
}

// A restored purchase of an item kept for good is answered once, marked restored; restoring again
// grants nothing new, and restored coin packs are not granted again at all.
TEST_F(ShopModuleTest, RestoringTwiceGrantsNothingNew) {
  const TStoreReceipt skin = Receipt(Product("golden"), "t-g");
  const TStoreReceipt pack = Receipt(Product("cash_small_pack"), "t-p");
  const auto restore = [&](CInappPurchaseDelegate& d) {
    d.OnRestored(skin.mProductId.c_str(), &skin);
    d.OnRestored(pack.mProductId.c_str(), &pack);
    d.OnRestoreFinished();
  };
  // The shop's own answers (the profile answers for the rifle the skin dresses).
  const auto golden = [&] {
    std::vector<TMsgBuyResponse> out;
    for (const TMsgBuyResponse& r : mSide.responses)
      if (r.mItemId == Id("golden")) out.push_back(r);
    return out;
  };
  Report(restore);
  ASSERT_EQ(golden().size(), 1u);
  EXPECT_EQ(golden()[0].mRestored, 1);
  EXPECT_EQ(golden()[0].mFlags, 0u);
  EXPECT_TRUE(mSide.added.empty());
  EXPECT_TRUE(Player()->IsItemOwned(SLOT_TYPE_WEAPON_SKIN, u32(Id("golden"))));
  EXPECT_EQ(Count("TARVOCK_IAP_Result"), 1u);
  Report(restore);
  EXPECT_TRUE(golden().empty());
  EXPECT_TRUE(mSide.added.empty());
}

TEST_F(ShopModuleTest, NamesAreFilledOnlyWhereTheTranslationSaysSo) {
  struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"%s is yours", "Ink is yours"}, {"100%% %s", "100% Ink"},     {"%d coins", "%d coins"},
      {"%s and %s", "%s and %s"},      {"%n%s", "%n%s"},            {"no name", "no name"},
  };
  for (const auto& c : cases) {
    char out[256];
    FormatWithName(c.text, "Ink", out, sizeof out);
    EXPECT_STREQ(out, c.expected) << c.text;
  }
  char small[4];
  FormatWithName("%s!", "Inkwell", small, sizeof small);
  EXPECT_STREQ(small, "Ink");
}

TEST_F(ShopModuleTest, NeedPopupsAndTheirProvider) {
  TPurchaseNeedProvider& need = mModule->GetData()->mNeed;
  const auto text = [&](const char* key) {
    gui::CGameDataQuery q;
    q.mKey = NS(key);
    return std::string(need.GetString(q));
  };
  EXPECT_EQ(text("purchase_title"), "") << "no need, no level";
  struct {
    const char* error;
    const char* title;
    std::vector<std::string> popup;
  } cases[] = {
      {"not_enough_grind_coins", "purchase_title_grind", {"TARVOCK_BuyGrind_Popup"}},
      {"not_enough_premium_coins", "purchase_title_premium", {"TARVOCK_BuyPremium_Popup"}},
      {"not_enough_level", "purchase_title_XPBooster", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    CPropTable arguments;
    arguments.Add(NS("error_type"), NS(c.error));
    Trigger("TARVOCK_NeedPurchasePopup", arguments);
    EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_NeedPurchase"}));
    EXPECT_EQ(text("purchase_title"), c.title);
    Trigger("TARVOCK_PurchaseItemPopup");
    EXPECT_EQ(Raised(), c.popup);
  }
  CPropTable other;
  other.Add(NS("error_type"), NS("something"));
  Trigger("TARVOCK_NeedPurchasePopup", other);
  EXPECT_TRUE(Raised().empty());
}

TEST_F(ShopModuleTest, ItemArgumentsNavigationPendingItemAndServerTime) {
  CPropTable both;
  both.Add(NS("item"), NS("nothing_such"));
  both.Add(NS("source"), NS("pending_buy_item"));
  CPropTable pendingVest;
  pendingVest.Add(NS("item"), NS("VEST"));
  Trigger("SetPendingBuyItem", pendingVest);
  EXPECT_EQ(mModule->ResolveItem(both), -1) << "an unknown \"item\" wins over the source";
  CPropTable pending;
  pending.Add(NS("source"), NS("pending_buy_item"));
  EXPECT_EQ(mModule->ResolveItem(pending), Id("vest"));
  Trigger("CheckPendingBuyItem");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_PendingBuyItem_AVAILABLE_Shop"}));
  Trigger("ClearPendingBuyItem");
  Trigger("CheckPendingBuyItem");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_PendingBuyItem_NOT_AVAILABLE"}));

  CPropTable enter;
  enter.Add(NS("back"), NS("LeaveShop"));
  Trigger("TARVOCK_EnterShop", enter);
  Trigger("TARVOCK_BackFromShop");
  EXPECT_TRUE(Raised().empty()) << "no destination: nothing kept";
  enter.Add(NS("dest"), NS("OpenShop"));
  Trigger("TARVOCK_EnterShop", enter);
  EXPECT_EQ(Raised(), (std::vector<std::string>{"OpenShop"}));
  Trigger("TARVOCK_BackFromShop");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"LeaveShop"}));
  Trigger("TARVOCK_BackFromShop");
  EXPECT_TRUE(Raised().empty());

  // One request at a time; an answer to another request changes nothing.
  struct TTimeSide : CWeakRefTarget {
    std::vector<s32> ids;
    void On(const TMsgGetOnlineServerTimeRequest* m) { ids.push_back(m->mRequestId); }
  } time;
  mApplication->RegisterCallback<TMsgGetOnlineServerTimeRequest>(&time, &TTimeSide::On);
  Trigger("GetShopServerTime");
  Trigger("GetShopServerTime");
  ASSERT_EQ(time.ids.size(), 1u);
  Raised().clear();
  mApplication->SendMessage(TMsgGetOnlineServerTimeResponse{time.ids[0] + 1, false, 5});
  EXPECT_TRUE(Raised().empty());
  mApplication->SendMessage(TMsgGetOnlineServerTimeResponse{time.ids[0], true, 0});
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_GetShopServerTime_ERR"}));
  Trigger("GetShopServerTime");
  EXPECT_EQ(time.ids.size(), 2u);
  mApplication->RemoveAllCallbacks(&time);
}

TEST_F(ShopModuleTest, PackProvidersAndTheSelectedItemsData) {
  const auto ids = [](game::CShopProvider& p) {
    std::vector<s32> out;
    for (u32 i = 0; i < p.GetItemCount(); ++i) out.push_back(p.GetItemIdAt(s32(i)));
    return out;
  };
  mApplication->SendMessage(TMsgUpdateBankItems{});
  EXPECT_EQ(ids(mModule->GetData()->mGrindPacks), (std::vector<s32>{Id("cash_small_pack")})) << "the hidden pack stays out";
  EXPECT_EQ(ids(mModule->GetData()->mPremiumPacks), (std::vector<s32>{Id("premium_small_pack")}));
  // The products went to the store under the items' names.
  EXPECT_NE(mStore->GetProductInfo(qot::HashStringCS("golden")), nullptr);

  TShopDataProvider& data = mModule->GetData()->mShopData;
  CPropTable source;
  source.Add(NS("provider"), NS("BuyGrindProvider"));
  Trigger("SetShopDataProvider", source);
  ASSERT_EQ(data.GetSource(), &mModule->GetData()->mGrindPacks);
  mModule->GetData()->mGrindPacks.SelectItemById(u32(Id("cash_small_pack")));
  const auto text = [&](const std::string& description) {
    gui::CGameDataQuery q;
    datatest::TextRes doc(description);
    data.BindQuery(&q, doc.root());
    return std::string(data.GetString(q));
  };
  EXPECT_EQ(text("[ ShopDataProvider SelectedItemName ]"), "cash_small_pack");
  EXPECT_EQ(text("[ ShopDataProvider SelectedItemName \"nothing_such\" ]"), "cash_small_pack");
  EXPECT_EQ(text("[ ShopDataProvider SelectedItemName \"vest\" ]"), "VEST");
  EXPECT_EQ(text("[ ShopDataProvider SelectedItemBuyTag \"vest\" ]"), "BUY");
  // Unlocking an item whose level the player has reached costs only the item.
  EXPECT_EQ(text("[ ShopDataProvider UnlockItemPrice \"vest\" ]"), "15");
}

}  // namespace
}  // namespace qoz::test
