// The shop game module's time-limited deals (timers on a reference clock the test drives, kept in
// the user profile's slot 4 across a new module), its slot pages with equipping, previewing, skins,
// bundles and rentals against a real player profile, and the content, new-data and price-campaign
// script functions.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Profile/CPlayerProgressionModule.h"
#include "Modules/Shop/CShopGameModule.h"
#include "Modules/Notifications/LocalPushNotificationMessages.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "Modules/Script/TarvockScriptFunctions.h"
#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "Data/EventQueries.h"
#include "Data/StatIds.h"
#include "FrontEnd/MainMenuMessages.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Game/OnlineMessages.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "game/Data/DataTestRes.h"
#include "gut/CGameDataQuery.h"
#include "gut/CSaveStore.h"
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
  .golden { .name "golden" .level 1 .price 5 .coin Premium .slot weapon_skin .bundles [ "rifle" ] }
  .silver { .name "silver" .level 1 .price 3 .coin Premium .slot weapon_skin .bundles [ "rifle" ] }
  .no_weapon_skin { .name "no_weapon_skin" .level 0 .coin Grind .slot weapon_skin .hidden always }
  .no_head { .name "no_head" .level 0 .coin Grind .slot head .hidden always }
  .hood { .name "hood" .level 1 .price 30 .coin Grind .slot head }
  .cap { .name "cap" .level 1 .price 20 .coin Grind .slot head }
  .veil { .name "veil" .level 1 .price 20 .coin Grind .slot head .hidden true }
  .breeches { .name "breeches" .level 1 .price 10 .coin Grind .slot legs }
  .set { .name "set" .level 1 .price 50 .coin Grind .slot bundle .sort_priority 1 .bundles [ "hood" "breeches" ] }
  .ghost_set { .name "ghost_set" .level 1 .price 50 .coin Grind .slot bundle .bundles [ "nothing_like_it" ] }
  .no_bundle { .name "no_bundle" .level 0 .coin Grind .slot bundle .hidden always }
  .rifle_day { .name "rifle_day" .level 1 .price 8 .coin Premium .slot rental .bundles [ "rifle" ] .lifetime_secs 86400 }
  .day_deal { .name "day_deal" .level 1 .price 9 .coin Premium .slot deals .lifetime_secs 86400 .sort_priority 3 }
  .twin_deal { .name "twin_deal" .level 1 .price 9 .coin Premium .slot deals .lifetime_secs 86400 .sort_priority 2 }
  .elite_deal { .name "elite_deal" .level 10 .price 9 .coin Premium .slot deals .lifetime_secs 7200 .sort_priority 1 }
  .flash_deal { .name "flash_deal" .level 1 .price 9 .coin Premium .slot deals .lifetime_secs 600 }
  .always_deal { .name "always_deal" .level 1 .price 9 .coin Premium .slot deals } } })";

constexpr u32 kT = 1700000000;

// What the other modules answer and receive on "Application", recorded: the reference clock, the
// user profile's data slots, the local push notifications, the equip requests, the events' claims.
struct TSide : CWeakRefTarget {
  CUserProfile* user = nullptr;
  bool clock = true;
  u32 now = kT;
  std::vector<u32> claimable;  // the items the live events offer
  u32 updates = 0;
  std::vector<TMsgAddLocalPushNotification> pushes;
  std::vector<std::string> withdrawn;
  std::vector<TMsgEquipRequest> equips;
  std::vector<s32> menuPages;
  void OnQueryTime(const TMsgQueryRefTime* m) {
    if (!clock) return;
    auto* q = const_cast<TMsgQueryRefTime*>(m);
    q->mAnswered = true;
    q->mTime = now;
  }
  void OnQueryData(const TMsgQueryUserProfileData* m) { user->GetStoredTree(s32(m->mSlot), m->mData); }
  void OnSetData(const TMsgSetUserProfileData* m) {
    user->SetStoredTree(s32(m->mSlot), const_cast<res::CEditResRef*>(m->mRoot), s32(m->mSavePriority));
  }
  void OnPush(const TMsgAddLocalPushNotification* m) { pushes.push_back(*m); }
  void OnWithdraw(const TMsgDeleteLocalPushNotificationById* m) { withdrawn.push_back(m->mId.c_str()); }
  void OnEquip(const TMsgEquipRequest* m) { equips.push_back(*m); }
  void OnMenu(const TMsgSetMainMenuOption* m) { menuPages.push_back(m->mSlot); }
  void OnClaimable(const TMsgQueryItemClaimable* m) {
    if (std::find(claimable.begin(), claimable.end(), m->mItem) == claimable.end()) return;
    auto* q = const_cast<TMsgQueryItemClaimable*>(m);
    q->mClaimable = true;
    q->mAmount = 1;
  }
  void OnBankItems(const TMsgUpdateBankItems*) { ++updates; }
  void Attach(CChannel& c) {
    c.RegisterCallback<TMsgQueryRefTime>(this, &TSide::OnQueryTime);
    c.RegisterCallback<TMsgQueryUserProfileData>(this, &TSide::OnQueryData);
    c.RegisterCallback<TMsgSetUserProfileData>(this, &TSide::OnSetData);
    c.RegisterCallback<TMsgAddLocalPushNotification>(this, &TSide::OnPush);
    c.RegisterCallback<TMsgDeleteLocalPushNotificationById>(this, &TSide::OnWithdraw);
    c.RegisterCallback<TMsgEquipRequest>(this, &TSide::OnEquip);
    c.RegisterCallback<TMsgSetMainMenuOption>(this, &TSide::OnMenu);
    c.RegisterCallback<TMsgQueryItemClaimable>(this, &TSide::OnClaimable);
    c.RegisterCallback<TMsgUpdateBankItems>(this, &TSide::OnBankItems);
  }
};

class ShopListingTest : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
    mApplication = std::make_unique<CChannel>("Application");
    CPlayerProgression::Get()->Load(Doc("{ .levels [ { .xp 0 } { .xp 100 } { .xp 200 } ] .match_bonus { } }"));
    ASSERT_TRUE(CShopInventory::Get()->Load(Doc(kCatalogue)));
    CGameParams::Get()->CreateData();
    ASSERT_TRUE(CGameParams::Get()->Load(Doc("{ .timeLimit_pushFrame 3600.0 .unlock_price_mods { } }")));
    mUser = std::make_unique<CUserProfile>();
    CUserProfile::SetDeviceProfile(mUser.get());
    mUser->AddPlayerProfile(Doc("{ .name \"ada\" .Alias \"Ada\" .body_type female .stats { } }"));
    mSide.user = mUser.get();
    mSide.Attach(*mApplication);
    // The profile answers the equip requests after the side has recorded them.
    mUser->SetActivePlayerProfile(0);
    Player()->SetStat(STAT_LEVEL, 9.0f);
    MakeModule();
  }
  void TearDown() override {
    mModule.reset();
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
  }
  resLock Doc(const std::string& text) {
    mDocs.emplace_back(std::make_unique<datatest::TextRes>(text));
    EXPECT_TRUE(mDocs.back()->ok) << text;
    return mDocs.back()->root();
  }
  static u32 Id(const char* name) { return CShopInventory::Get()->FindItemByName(name)->GetId(); }
  void Trigger(const char* name, const CPropTable& arguments = CPropTable()) {
    Raised().clear();
    states->GetRootGraph()->ExecuteTrigger(NS(name), arguments);
  }
  CPropTable Args(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    CPropTable table;
    for (const auto& [key, value] : pairs) table.Add(NS(key), NS(value));
    return table;
  }
  CPlayerProfile* Player() { return mUser->GetActivePlayerProfile(); }
  CShopGameModule::TData& Data() { return *mModule->GetData(); }
  std::vector<std::string> Listed(game::CShopProvider& provider) {
    std::vector<std::string> names;
    for (u32 i = 0; i < provider.GetItemCount(); ++i)
      names.push_back(CShopInventory::Get()->FindItemById(u32(provider.GetItemIdAt(s32(i))))->GetName());
    return names;
  }
  std::string Selected(game::CShopProvider& provider) {
    const CShopDesc* item = CShopInventory::Get()->FindItemById(u32(provider.GetSelectedItemId()));
    return item ? item->GetName() : "";
  }
  std::string DealText(const char* key) {
    gui::CGameDataQuery q;
    q.mKey = NS(key);
    return Data().mDealsData.GetString(q);
  }
  // The countdown the deals list shows for one of its deals.
  std::string TimeLeftOf(const char* deal) {
    TDealsProvider& deals = Data().mDeals;
    for (u32 i = 0; i < deals.GetItemCount(); ++i)
      if (u32(deals.GetItemIdAt(s32(i))) == Id(deal)) {
        deals.SetCurrentItem(s32(i));
        return deals.GetText(NS("visible_time_left"));
      }
    return "not listed";
  }
  void Tick(u32 now) {
    mSide.now = now;
    mApplication->SendMessage(TMsgRefTimeUpdated{true, now});
  }
  void Own(const char* item) { Player()->AddOwnedItem(CShopInventory::Get()->FindItemById(Id(item))->GetSlot(), Id(item), 1); }
  void Equip(const char* item) { mApplication->SendMessage(TMsgEquipRequest{s32(Id(item)), TMsgEquipRequest::kEquip, 0}); }

  std::unique_ptr<CChannel> mApplication;
  std::unique_ptr<CUserProfile> mUser;
  std::unique_ptr<CShopGameModule> mModule;
  TSide mSide;
  std::vector<std::unique_ptr<datatest::TextRes>> mDocs;
  AssertCapture mAsserts;
};

// ---- deals ----

// A day's deal offered first at T: a whole day less a second at once, its reminder an hour before the
// end, a second left just before the end, gone at the end and never offered again, also after a
// restart of the module, which finds the timer in the user profile.
TEST_F(ShopListingTest, ADealCountsDownFromItsFirstOfferAndNeverComesBack) {
  Trigger("TARVOCK_InitDealsProvider");
  EXPECT_EQ(Listed(Data().mDeals), (std::vector<std::string>{"day_deal", "twin_deal", "always_deal", "flash_deal"}));
  EXPECT_EQ(TimeLeftOf("always_deal"), "");
  EXPECT_EQ(Data().mDeals.GetValue(NS("visible_time_limit")), 0.0f);
  EXPECT_EQ(TimeLeftOf("day_deal"), "00d 23h 59m 59s");
  EXPECT_EQ(Data().mDeals.GetValue(NS("visible_time_limit")), 1.0f);
  EXPECT_EQ(Data().mDeals.GetValue(NS("locked")), 0.0f);
  // The flash deal ends first: the banner shows it.
  EXPECT_EQ(Selected(Data().mDeals), "flash_deal");
  EXPECT_EQ(DealText("deal_time_left"), "00d 00h 09m 59s");
  EXPECT_EQ(DealText("deal_name"), "flash_deal");
  gui::CGameDataQuery has;
  has.mKey = NS("has_time_limited_deal");
  EXPECT_TRUE(Data().mDealsData.GetBool(has));
  // Reminders an hour ahead; the flash deal's lifetime is shorter than that: none.
  ASSERT_EQ(mSide.pushes.size(), 2u);
  EXPECT_EQ(mSide.pushes[0].mDate, kT + 86400 - 3600);
  EXPECT_STREQ(mSide.pushes[0].mId.c_str(), (std::string(mSide.pushes[0].mText.c_str()) + std::to_string(kT + 82800)).c_str());
  EXPECT_TRUE(mSide.pushes[0].mTags.Contains(NS("DealPush")));

  Trigger("EnterTimeLimitManager");
  Tick(kT + 86399);
  EXPECT_EQ(TimeLeftOf("day_deal"), "00d 00h 00m 00s");
  Tick(kT + 86400);
  EXPECT_EQ(Listed(Data().mDeals), (std::vector<std::string>{"always_deal"}));
  EXPECT_EQ(DealText("deal_time_left"), "");

  // A new module reads the timers from slot 4: the deals stay ended.
  MakeModule();
  mSide.now = kT + 90000;
  Trigger("TARVOCK_InitDealsProvider");
  EXPECT_EQ(Listed(Data().mDeals), (std::vector<std::string>{"always_deal"}));
}

TEST_F(ShopListingTest, ARestartedModuleCountsFromTheFirstOffer) {
  Trigger("TARVOCK_InitDealsProvider");
  MakeModule();
  mSide.now = kT + 3600;
  mSide.pushes.clear();
  Trigger("TARVOCK_InitDealsProvider");
  EXPECT_EQ(TimeLeftOf("day_deal"), "00d 22h 59m 59s");
  EXPECT_TRUE(mSide.pushes.empty()) << "a timer read back is not started again";
}

// A reminder lead longer than a deal's lifetime, or than the clock has run, schedules no reminder: its
// push time lies before the offer and must not wrap round into the far future.
TEST_F(ShopListingTest, AReminderLeadLongerThanTheDealSchedulesNoReminder) {
  for (const char* lead : {"90000.0", "1800000000.0", "5000000000.0"}) {
    CGameParams::Get()->CreateData();
    ASSERT_TRUE(CGameParams::Get()->Load(Doc(std::string("{ .timeLimit_pushFrame ") + lead + " .unlock_price_mods { } }")));
    for (const char* deal : {"day_deal", "twin_deal", "flash_deal"})
      if (CItemMetadata* timer = Data().mDealTimers.Find(Id(deal))) timer->mExpiry = 0;
    mSide.pushes.clear();
    mModule->UpdateDealsProvider(-1);
    EXPECT_TRUE(mSide.pushes.empty()) << lead;
    EXPECT_EQ(TimeLeftOf("day_deal"), "00d 23h 59m 59s") << lead;
  }
}

TEST_F(ShopListingTest, ALevelledDealStartsWithTheLevelUp) {
  Trigger("TARVOCK_InitDealsProvider");
  EXPECT_EQ(TimeLeftOf("elite_deal"), "not listed");
  EXPECT_EQ(Data().mDealTimers.Find(Id("elite_deal")), nullptr);
  mSide.now = kT + 500;
  mApplication->SendMessage(TMsgPlayerLevelUp{9, 10, 0, nullptr});
  EXPECT_EQ(TimeLeftOf("elite_deal"), "00d 01h 59m 59s");
  ASSERT_NE(Data().mDealTimers.Find(Id("elite_deal")), nullptr);
  EXPECT_EQ(Data().mDealTimers.Find(Id("elite_deal"))->mExpiry, kT + 500 + 7200);
}

TEST_F(ShopListingTest, OfTwoDealsEndingTogetherTheEarlierInTheListIsSelected) {
  // day_deal and twin_deal end together; the flash deal, owned, is not offered.
  Own("flash_deal");
  Trigger("TARVOCK_InitDealsProvider");
  EXPECT_EQ(TimeLeftOf("flash_deal"), "not listed");
  EXPECT_EQ(Selected(Data().mDeals), "day_deal");
}

TEST_F(ShopListingTest, WithoutAReferenceTimeNoDealIsListedAndNoTimerStarts) {
  mSide.clock = false;
  Trigger("TARVOCK_InitDealsProvider");
  EXPECT_EQ(Data().mDeals.GetItemCount(), 0u);
  EXPECT_EQ(Data().mDealTimers.GetCount(), 0u);
  mSide.clock = true;
  Trigger("TARVOCK_InitDealsProvider");
  EXPECT_EQ(TimeLeftOf("day_deal"), "00d 23h 59m 59s");
}

TEST_F(ShopListingTest, TheTimeLimitManagerFollowsTheClockBetweenTheFirstEnterAndTheLastLeave) {
  Trigger("TARVOCK_InitDealsProvider");
  // More leaves than enters keep the count at 0: one enter subscribes.
  Trigger("LeaveTimeLimitManager");
  Trigger("LeaveTimeLimitManager");
  Trigger("EnterTimeLimitManager");
  Tick(kT + 600);
  EXPECT_EQ(TimeLeftOf("flash_deal"), "not listed");
  Trigger("EnterTimeLimitManager");
  Trigger("LeaveTimeLimitManager");
  Tick(kT + 700);
  EXPECT_EQ(TimeLeftOf("day_deal"), "00d 23h 48m 19s");
  Trigger("LeaveTimeLimitManager");
  Tick(kT + 800);
  EXPECT_EQ(TimeLeftOf("day_deal"), "00d 23h 48m 19s") << "no longer subscribed";
}

TEST_F(ShopListingTest, BuyingADealWithdrawsItsReminderAndBuyDealItemSelectsIt) {
  Trigger("TARVOCK_InitDealsProvider");
  ASSERT_FALSE(mSide.pushes.empty());
  mApplication->SendMessage(TMsgBuyResponse{.mItemId = s32(Id("day_deal")), .mResult = 0});
  ASSERT_EQ(mSide.withdrawn.size(), 1u);
  EXPECT_EQ(mSide.withdrawn[0], mSide.pushes[0].mId.c_str());

  Trigger("TARVOCK_BuyDealItem", Args({{"item", "twin_deal"}}));
  EXPECT_EQ(Selected(Data().mDeals), "twin_deal");
  EXPECT_EQ(Count("tarvock_confirmbuyselecteddealitem"), 1u);
  Trigger("TARVOCK_BuyDealItem", Args({{"item", "no_such_item"}}));
  EXPECT_EQ(Count("tarvock_confirmbuyselecteddealitem"), 1u) << "raised also for no item";
}

// ---- listing ----

TEST_F(ShopListingTest, ASlotPageListsForTheBodySelectsTheWornItemAndResetsThePreviewOnSwitching) {
  Own("hood");
  Equip("hood");
  mSide.equips.clear();
  CTagList tags;
  mApplication->SendMessage(TMsgSetEquipmentSlotFilter{SLOT_TYPE_HEAD, 0, &tags, 0});
  ASSERT_EQ(mSide.equips.size(), 1u);
  EXPECT_EQ(mSide.equips[0].mKind, TMsgEquipRequest::kClearPreview);
  EXPECT_EQ(Listed(Data().mShop), (std::vector<std::string>{"cap", "hood"}));
  EXPECT_EQ(Selected(Data().mShop), "hood");

  // The same page again without force: nothing is rebuilt (a list emptied meanwhile stays empty).
  Data().mShop.Clear();
  mSide.equips.clear();
  mApplication->SendMessage(TMsgSetEquipmentSlotFilter{SLOT_TYPE_HEAD, 0, nullptr, 0});
  EXPECT_EQ(Data().mShop.GetItemCount(), 0u);
  EXPECT_TRUE(mSide.equips.empty());
  // Show all lists the item shown only while owned.
  mApplication->SendMessage(TMsgSetEquipmentSlotFilter{SLOT_TYPE_HEAD, 0, nullptr, 1});
  EXPECT_EQ(Listed(Data().mShop), (std::vector<std::string>{"cap", "veil", "hood"}));
  // Without it, owned, it is listed too.
  Own("veil");
  mApplication->SendMessage(TMsgSetEquipmentSlotFilter{SLOT_TYPE_HEAD, 1, nullptr, 0});
  EXPECT_EQ(Listed(Data().mShop), (std::vector<std::string>{"cap", "veil", "hood"}));
}

TEST_F(ShopListingTest, UpdateShopProviderSelectsTheWornItemUnlessKeepingTheSelection) {
  Own("hood");
  Equip("hood");
  mApplication->SendMessage(TMsgSetEquipmentSlotFilter{SLOT_TYPE_HEAD, 1, nullptr, 0});
  Data().mShop.SetHighlightObject(0);
  CPropTable keep;
  keep.Add(NS("keep_selection"), NS("true"));
  Trigger("UpdateShopProvider", keep);
  EXPECT_EQ(Selected(Data().mShop), "cap");
  Trigger("UpdateShopProvider");
  EXPECT_EQ(Selected(Data().mShop), "hood");
}

TEST_F(ShopListingTest, ASkinAnEventOffersReplacesItsBaseItem) {
  // The rifle is offered too, but its skins are asked first.
  mSide.claimable = {Id("rifle"), Id("silver")};
  mApplication->SendMessage(TMsgSetEquipmentSlotFilter{SLOT_TYPE_WEAPON, 1, nullptr, 0});
  EXPECT_EQ(Listed(Data().mShop), (std::vector<std::string>{"silver"}));
  Data().mShop.SetCurrentItem(0);
  EXPECT_EQ(Data().mShop.GetCurrentItemAmount(), 1) << "the event's amount";
}

TEST_F(ShopListingTest, EquippingRaisesItsEventsAndFindsTheBundleWornWhole) {
  for (const char* item : {"hood", "cap", "breeches", "set", "no_bundle"}) Own(item);
  Equip("breeches");
  Trigger("EquipItem", Args({{"item", "hood"}}));
  // The hood's answer, then the set's.
  EXPECT_EQ(Count("TARVOCK_EQUIPOK_head"), 1u);
  EXPECT_EQ(Count("TARVOCK_EQUIPOK_bundle"), 1u);
  EXPECT_EQ(Count("SHOP_EQUIP_OK"), 2u);
  // The hood completes the set: the bundle is worn alone (mode 3).
  bool setWorn = false;
  for (const TMsgEquipRequest& r : mSide.equips)
    setWorn |= r.mItemId == s32(Id("set")) && r.mKind == TMsgEquipRequest::kEquipAlone;
  EXPECT_TRUE(setWorn);
  EXPECT_EQ(Player()->GetPositionItem(SLOT_TYPE_BUNDLE, 0), s32(Id("set")));
  // The ghost set, none of whose entries the catalogue holds, counts as worn whole, but comes after.
  mSide.equips.clear();
  Trigger("EquipItem", Args({{"item", "cap"}}));
  ASSERT_FALSE(mSide.equips.empty());
  bool ghost = false, noBundle = false;
  for (const TMsgEquipRequest& r : mSide.equips) {
    ghost |= r.mItemId == s32(Id("ghost_set"));
    noBundle |= r.mItemId == s32(Id("no_bundle"));
  }
  EXPECT_TRUE(ghost);
  EXPECT_FALSE(noBundle);
}

TEST_F(ShopListingTest, WithoutABundleWornTheNoBundleItemIsEquipped) {
  // Without the ghost set in the catalogue, the cap in place of the hood leaves no set worn.
  CShopInventory::Get()->Clear();
  std::string catalogue = kCatalogue;
  catalogue.replace(catalogue.find(".ghost_set"), catalogue.find(".no_bundle") - catalogue.find(".ghost_set"), "");
  ASSERT_TRUE(CShopInventory::Get()->Load(Doc(catalogue)));
  for (const char* item : {"hood", "cap", "breeches", "set", "no_bundle"}) Own(item);
  Equip("breeches");
  Equip("hood");
  mSide.equips.clear();
  Trigger("EquipItem", Args({{"item", "cap"}}));
  bool noBundle = false;
  for (const TMsgEquipRequest& r : mSide.equips)
    noBundle |= r.mItemId == s32(Id("no_bundle")) && r.mKind == TMsgEquipRequest::kEquip;
  EXPECT_TRUE(noBundle);
}

TEST_F(ShopListingTest, PreviewFillsTheBundleProviderAndResetAnswers) {
  Trigger("PreviewItem", Args({{"item", "set"}}));
  EXPECT_EQ(Count("TARVOCK_PREVIEWOK_bundle"), 1u);
  EXPECT_EQ(Listed(Data().mBundle), (std::vector<std::string>{"hood", "breeches"}));
  Trigger("ResetPreview");
  EXPECT_EQ(Count("TARVOCK_RESETPREVIEW_OK"), 1u);
  // No preview left: the profile answers nothing, and nothing is raised.
  Trigger("ManualResetPreview");
  EXPECT_EQ(Count("TARVOCK_RESETPREVIEW_OK"), 0u);
  Trigger("PreviewItem", Args({{"item", "no_such_item"}}));
  EXPECT_TRUE(Raised().empty());
}

TEST_F(ShopListingTest, SkinsCycleThroughTheOwnedOnes) {
  for (const char* item : {"rifle", "golden", "no_weapon_skin"}) Own(item);
  mApplication->SendMessage(TMsgSetEquipmentSlotFilter{SLOT_TYPE_WEAPON, 1, nullptr, 0});
  Data().mShop.SelectItemById(Id("rifle"));
  mSide.equips.clear();
  Trigger("GetNextSkin", Args({{"provider", "ShopProvider"}}));
  ASSERT_FALSE(mSide.equips.empty());
  EXPECT_EQ(mSide.equips[0].mItemId, s32(Id("golden")));
  EXPECT_EQ(mSide.equips[0].mPosition, s32(Id("rifle")));
  EXPECT_EQ(Player()->GetSkinOfItem(Id("rifle")), s32(Id("golden")));
  EXPECT_EQ(Count("SHOP_EQUIP_OK"), 1u);
  mSide.equips.clear();
  Trigger("GetPrevSkin", Args({{"provider", "NoSuchProvider"}}));
  EXPECT_TRUE(mSide.equips.empty());
}

TEST_F(ShopListingTest, RentalsBundlesAndOwnershipAnswerWithTheirActions) {
  struct {
    const char* function;
    std::vector<std::pair<const char*, const char*>> args;
    std::vector<std::string> raised;
  } cases[] = {
      {"CheckRentalAvailable", {{"item", "rifle"}, {"OnAvailable", "Rent"}, {"OnNotAvailable", "NoRent"}}, {"Rent"}},
      {"CheckRentalAvailable", {{"item", "hood"}, {"OnAvailable", "Rent"}, {"OnNotAvailable", "NoRent"}}, {"NoRent"}},
      {"CheckRentalAvailable", {{"item", "hood"}, {"OnAvailable", "Rent"}}, {}},
      {"CheckItemIsBundle", {{"item", "set"}, {"is_bundle", "BundleYes"}, {"not_bundle_prefix", "Single"}}, {"BundleYes"}},
      {"CheckItemIsBundle", {{"item", "cap"}, {"is_bundle", "BundleYes"}, {"not_bundle_prefix", "Single"}}, {"Single_cap"}},
      {"CheckItemIsBundle", {{"item", "no_such_item"}, {"is_bundle", "BundleYes"}}, {}},
      {"CheckItem", {{"item", "hood"}, {"owned", "Yes"}, {"not_owned", "No"}}, {"Yes"}},
      {"CheckItem", {{"item", "cap"}, {"owned", "Yes"}, {"not_owned", "No"}}, {"No"}},
  };
  Own("hood");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.function + std::string(" ") + c.args[0].second);
    CPropTable table;
    for (const auto& [key, value] : c.args) table.Add(NS(key), NS(value));
    Trigger(c.function, table);
    EXPECT_EQ(Raised(), c.raised);
  }
  // The rental offer names the rented item and its options.
  Trigger("CheckRentalAvailable", Args({{"item", "rifle"}, {"OnAvailable", "Rent"}}));
  EXPECT_EQ(Listed(Data().mRentalItem), (std::vector<std::string>{"rifle"}));
  EXPECT_EQ(Data().mRentalOptions.GetCount(), 1);
}

TEST_F(ShopListingTest, SelectingARentableItemOpensTheRentalOptionsOnce) {
  CPropTable select = Args({{"item", "rifle"}});
  select.Add(NS("show_rental_options"), 1u);
  Trigger("SelectShopItem", select);
  ASSERT_EQ(mSide.menuPages, (std::vector<s32>{SLOT_TYPE_WEAPON}));
  Trigger("CheckOpenRentalOptions");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_OpenRentalOptions"}));
  Trigger("CheckOpenRentalOptions");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_DO_NOT_OpenRentalOptions"}));
  // Not rentable: no rental screen.
  select = Args({{"item", "cap"}});
  select.Add(NS("show_rental_options"), 1u);
  Trigger("SelectShopItem", select);
  Trigger("CheckOpenRentalOptions");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"TARVOCK_DO_NOT_OpenRentalOptions"}));
}

TEST_F(ShopListingTest, RentalAndClaimTimesReachListedItemsOnly) {
  mApplication->SendMessage(TMsgSetEquipmentSlotFilter{SLOT_TYPE_HEAD, 1, nullptr, 0});
  mApplication->SendMessage(TMsgRentalItemEvent{TMsgRentalItemEvent::kStarted, s32(Id("cap")), kT, kT + 100});
  mApplication->SendMessage(TMsgRentalItemEvent{TMsgRentalItemEvent::kStarted, s32(Id("rifle")), kT, kT + 100});
  u32 left = 0;
  EXPECT_TRUE(Data().mShop.GetTimeLeft(s32(Id("cap")), left));
  EXPECT_EQ(left, 100u);
  EXPECT_FALSE(Data().mShop.GetTimeLeft(s32(Id("rifle")), left));
  TMsgClaimableItemResult claim;
  claim.mItem = Id("hood");
  claim.mTime = kT;
  claim.mExpiration = kT + 50;
  mApplication->SendMessage(claim);
  EXPECT_TRUE(Data().mShop.GetTimeLeft(s32(Id("hood")), left));
  EXPECT_EQ(left, 50u);
}

// ---- content, new data and the price campaign ----

TEST_F(ShopListingTest, TheCampaignsEntryElseDefaultChangesPricesOnly) {
  const resLock root = Doc(R"({
    .spring [ { .name "HOOD" .price 12 .slot bank .hidden 2 .level 40 .bundles [ "cap" ] .coin Premium } ]
    .odd { .name "hood" .price 1 }
    .default [ { .name "cap" .price 7 } { .name "nothing" .price 1 } { .name "breeches" .price -3 } ] })");
  struct {
    const char* campaign;
    s32 hood, cap;
  } cases[] = {
      {"spring", 12, 20},  // its own entry; "default" is not applied
      {"summer", 30, 7},   // no entry of that name: "default", over the catalogue's prices
      {"odd", 30, 20},     // an entry that is no list: nothing, and no fallback
      {"", 30, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.campaign);
    script::ApplyShopCampaign(root, c.campaign[0] ? NS(c.campaign) : NS());
    const CShopDesc* hood = CShopInventory::Get()->FindItemByName("hood");
    EXPECT_EQ(hood->GetPrice(), c.hood);
    EXPECT_EQ(CShopInventory::Get()->FindItemByName("cap")->GetPrice(), c.cap);
    EXPECT_EQ(hood->GetSlot(), SLOT_TYPE_HEAD);
    EXPECT_EQ(hood->GetHidden(), 0);
    EXPECT_EQ(hood->GetLevel(), 1u);
    EXPECT_EQ(hood->GetCoin(), COIN_TYPE_GRIND);
    EXPECT_EQ(hood->GetBundleInfo(), nullptr);
    EXPECT_EQ(CShopInventory::Get()->FindItemByName("breeches")->GetPrice(), 10) << "a negative price is refused";
  }
}

// A campaign changes the catalogue's own prices however often it is applied (each start, each new
// download); switching campaigns or applying none gives those prices back; a live event's change made
// over a campaign and reverted leaves the campaign's price.
TEST_F(ShopListingTest, CampaignsApplyToTheCataloguesPricesAgainAndAgain) {
  const resLock file = Doc(R"({ .default [ { .name "cap" .shop_stats { .price [ add 500 ] } } { .name "hood" .price 150 } ]
                                .spring [ { .name "hood" .price 200 } ]
                                .bad [ { .name "cap" .shop_stats { .price [ add -100 ] } } ] })");
  const resLock none = Doc("{ }");
  const resLock event = Doc(R"([ { .name "cap" .price 5 } ])");
  struct {
    const char* step;
    s32 cap, hood;
  } steps[] = {
      {"default", 520, 150}, {"default", 520, 150}, {"default", 520, 150},  // not 1020, 1520
      {"spring", 20, 200},   {"default", 520, 150}, {"none", 20, 30},
      {"event", 5, 150},     // over the default campaign, then reverted: the campaign's price again
      {"bad", 20, 30},       // a change that leaves a negative price is dropped: the catalogue's prices
      {"default", 520, 150},
  };
  CShopInventory* shop = CShopInventory::Get();
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    u32 override = 0;
    if (std::string(s.step) == "none") {
      script::ApplyShopCampaign(none, NS("default"));
    } else if (std::string(s.step) == "event") {
      script::ApplyShopCampaign(file, NS("default"));
      shop->ApplyOverrides(event, true, &override);
    } else {
      script::ApplyShopCampaign(file, NS(s.step));
    }
    EXPECT_EQ(shop->FindItemByName("cap")->GetPrice(), s.cap);
    EXPECT_EQ(shop->FindItemByName("hood")->GetPrice(), s.hood);
    if (std::string(s.step) == "event") {
      shop->RevertOverrides(override, event);
      EXPECT_EQ(shop->FindItemByName("cap")->GetPrice(), 520);
    }
  }
}

TEST_F(ShopListingTest, TheCampaignIsTheSettingOrInDeveloperModeTheDevelopCountry) {
  EXPECT_TRUE(script::ShopCampaignName().IsEmpty() || script::ShopCampaignName() == NS("Default"));
  CGameParams::Get()->Release();
  CGameParams::Get()->CreateData();
  ASSERT_TRUE(CGameParams::Get()->Load(Doc("{ .developer_mode true .unlock_price_mods { } }")));
  EXPECT_EQ(script::ShopCampaignName(), NS("dev"));
  CGameParams::Get()->Release();
  CGameParams::Get()->CreateData();
  ASSERT_TRUE(CGameParams::Get()->Load(Doc("{ .developer_mode true .develop_country \"es\" .unlock_price_mods { } }")));
  EXPECT_EQ(script::ShopCampaignName(), NS("es"));
}

TEST_F(ShopListingTest, LoadNewShopInfoReadsTheDownloadFolderAndAlwaysRefillsTheBank) {
  const std::string cache = mTmp / "cache/";
  setenv("QOZ_CACHE_DIR", cache.c_str(), 1);
  RegisterTarvockScriptFunctions(*states);
  Trigger("TARVOCK_LoadNewShopInfo");
  EXPECT_EQ(mSide.updates, 1u);
  EXPECT_EQ(CShopInventory::Get()->FindItemByName("cap")->GetPrice(), 20);

  std::filesystem::create_directories(cache);
  ASSERT_TRUE(gut::CSaveStore::WriteFile(resFileId((cache + "remote_cache.bin").c_str()),
                                         mDocs.emplace_back(std::make_unique<datatest::TextRes>(
                                                                "{ .default [ { .name \"cap\" .price 5 } ] }"))
                                             ->res));
  Trigger("TARVOCK_LoadNewShopInfo");
  EXPECT_EQ(mSide.updates, 2u);
  EXPECT_EQ(CShopInventory::Get()->FindItemByName("cap")->GetPrice(), 5);
  unsetenv("QOZ_CACHE_DIR");
}

TEST_F(ShopListingTest, NewDataAndGameContentAnswerTheirEvents) {
  RegisterTarvockScriptFunctions(*states);
  ResetNewDataAvailableForTests();
  Trigger("TARVOCK_CheckNewDataAvailable");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"NewDataAvailable_NO"}));
  SetNewDataAvailable();
  Trigger("TARVOCK_CheckNewDataAvailable");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"NewDataAvailable_YES"}));
  ResetNewDataAvailableForTests();
  // Without a registry, and with one that lists no location: available.
  Trigger("TARVOCK_CheckGameContentAvailable");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"GameContentAvailable"}));
  CLocationsRegistry::Get();
  Trigger("TARVOCK_CheckGameContentAvailable");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"GameContentAvailable"}));
}

// Run by the program test "deals": the sample price campaigns ($QOZ_CAMPAIGN_IN, a text document)
// written as the downloaded "remote_cache.bin" ($QOZ_CAMPAIGN_OUT).
class ShopCampaignFile : public RuntimeTest {};

TEST_F(ShopCampaignFile, DISABLED_WriteRemoteCacheForTheProgram) {
  const char* in = std::getenv("QOZ_CAMPAIGN_IN");
  const char* out = std::getenv("QOZ_CAMPAIGN_OUT");
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  std::ifstream file(in, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  datatest::TextRes document(text);
  ASSERT_TRUE(document.ok);
  ASSERT_TRUE(gut::CSaveStore::WriteFile(resFileId(out), document.res));
}

}  // namespace
}  // namespace qoz::test
