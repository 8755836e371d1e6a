// The live-events game module inside an application with game states and the shop: asking the
// online services (played here on "Application") for the active event and launching it, the events
// data of user-profile slot 2 across a restart, prizes of completed tiers with their expiry and
// reminders, claims through the shop, and the event's completion in the players' match info.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Events/CEventsGameModule.h"
#include "Modules/Shop/CShopGameModule.h"
#include "Modules/Notifications/LocalPushNotificationMessages.h"
#include "Modules/Profile/OnlineProfileMessages.h"
#include "Data/CGameParams.h"
#include "Data/CLoadingScreenManager.h"
#include "Data/EventQueries.h"
#include "Data/StatIds.h"
#include "Events/CEvent.h"
#include "Events/CEventInfo.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingletonRepository.h"
#include "Game/OnlineMessages.h"
#include "Level/CNetAdapter.h"
#include "Level/MatchMessages.h"
#include "Missions/CObjectiveCondition.h"
#include "Missions/ObjectiveTypes.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "com/comPlayerInfo.h"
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

constexpr u32 kNever = 0xFFFFFFFFu;
constexpr u32 kDay = 86400;

const char kCatalogue[] = R"({ .shop_items {
  .rifle { .name "rifle" .level 1 .price 100 .coin Grind .slot weapon .unique true }
  .vest { .name "vest" .level 1 .price 15 .coin Premium .slot armor }
  .grenade { .name "grenade" .level 1 .price 5 .coin Grind .slot gadget }
  .boost { .name "boost" .level 1 .price 5 .coin Grind .slot skill }
  .plate { .name "plate" .level 9 .price 40 .coin Premium .slot armor }
  .cloak { .name "cloak" .level 1 .price 9 .coin Premium .slot armor .hidden true }
  .vest_ink { .name "vest_ink" .level 1 .price 2 .coin Premium .slot armor_skin .bundles [ "vest" ] } } })";

// Four tiers, completed by steps of the keys 'a', 'b' (two), 'c' and 'd'. Tier 1's prizes run out 48
// hours after it, tier 2's never; tier 3 plays team deathmatch only.
const char kEvents[] = R"({ .events { .rally {
  .game_mode all .match_mode all .tier_progress_stat ev_progress .tier_max_progress_stat ev_max
  .recommended_items [ "vest" "grenade" ]
  .shop_changes [ { .name "vest" .price 3 } ]
  .tip_screens { .screens [ @"data/ui/tips/dodge.png" ] .priority 5 .probability 1 }
  .tiers {
    .t1 { .type event .tier 1 .prize_items { .vest 1 .rifle 1 .grenade 3 } .prize_duration 48
          .conditions { .a1 { .type run .count 1 } } }
    .t2 { .type event .tier 2 .prize_items { .grenade 2 .plate 1 } .prize_duration -1
          .conditions { .b2 { .type run .count 1 .save_progress true } } }
    .t3 { .type event .tier 3 .match_mode TEAM_DEATHMATCH .conditions { .c1 { .type run .count 1 } } }
    .t4 { .type event .tier 4 .conditions { .d1 { .type run .count 1 } } } } } } })";

struct TMsgStep {
  char mKey = 'a';
};

// The "run" condition named "<key><target>" counts TMsgStep messages of its key on "Application".
class CStepCondition final : public CObjectiveCondition {
 public:
  static CObjectiveCondition* Make() { return cfg::CreateObject<CStepCondition>(0); }
  bool Init(const CObjectiveConditionInfo* description, CChannel* channel) override {
    if (!CObjectiveCondition::Init(description, channel)) return false;
    const char* name = description->GetName();
    mKey = char(std::tolower(static_cast<unsigned char>(name[0])));
    mTarget = name[1] - '0';
    if (CChannel* application = GetApplicationChannel())
      application->RegisterCallback<TMsgStep>(this, &CStepCondition::OnStep);
    return true;
  }
  bool GetProgress(s32* current, s32* target) const override {
    *current = mCount;
    *target = mTarget;
    return true;
  }
  bool SaveProgress(res::CEditResRef& node) override {
    node.AddPair(NS("count"), mCount);
    return true;
  }
  bool LoadProgress(const resLock& node) override {
    mCount = node.DictFind("count").AsInt(mCount);
    return true;
  }
  void OnStep(const TMsgStep* msg) {
    if (msg->mKey != mKey || IsSatisfied()) return;
    ++mCount;
    NotifyProgress();
    if (mCount >= mTarget) SetSatisfied(true);
  }

 private:
  char mKey = '?';
  s32 mCount = 0;
  s32 mTarget = 1;
};

// The rest of the game on "Application": the profile's slot data, the reference clock, the online
// services' request, and what the module sends.
struct TGameSide : CWeakRefTarget {
  CUserProfile* user = nullptr;
  u32 time = 100000;
  bool fromServer = true;
  std::vector<s32> requests;
  std::vector<TMsgSetTutorialCompleted> tutorials;
  std::vector<TMsgClaimableItemResult> claims;
  std::vector<TMsgAddLocalPushNotification> reminders;
  u32 reminderDeletes = 0;
  std::vector<TMsgEventResult> passedOn;
  std::vector<TMsgBuyResponse> responses;

  void OnQueryData(const TMsgQueryUserProfileData* m) { user->GetStoredTree(s32(m->mSlot), m->mData); }
  void OnSetData(const TMsgSetUserProfileData* m) {
    user->SetStoredTree(s32(m->mSlot), const_cast<res::CEditResRef*>(m->mRoot), s32(m->mSavePriority));
  }
  void OnRefTime(const TMsgQueryRefTime* m) {
    auto* q = const_cast<TMsgQueryRefTime*>(m);
    q->mAnswered = true;
    q->mFromServer = fromServer;
    q->mTime = time;
  }
  void OnRequest(const TMsgGetActiveEventsRequest* m) { requests.push_back(m->mRequestId); }
  void OnTutorial(const TMsgSetTutorialCompleted* m) { tutorials.push_back(*m); }
  void OnClaim(const TMsgClaimableItemResult* m) { claims.push_back(*m); }
  void OnReminder(const TMsgAddLocalPushNotification* m) { reminders.push_back(*m); }
  void OnDelete(const TMsgDeleteLocalPushNotificationByTags*) { ++reminderDeletes; }
  void OnResult(const TMsgEventResult* m) { passedOn.push_back(*m); }
  void OnResponse(const TMsgBuyResponse* m) { responses.push_back(*m); }
  void Attach(CChannel& c) {
    c.RegisterCallback<TMsgQueryUserProfileData>(this, &TGameSide::OnQueryData);
    c.RegisterCallback<TMsgSetUserProfileData>(this, &TGameSide::OnSetData);
    c.RegisterCallback<TMsgQueryRefTime>(this, &TGameSide::OnRefTime);
    c.RegisterCallback<TMsgGetActiveEventsRequest>(this, &TGameSide::OnRequest);
    c.RegisterCallback<TMsgSetTutorialCompleted>(this, &TGameSide::OnTutorial);
    c.RegisterCallback<TMsgClaimableItemResult>(this, &TGameSide::OnClaim);
    c.RegisterCallback<TMsgAddLocalPushNotification>(this, &TGameSide::OnReminder);
    c.RegisterCallback<TMsgDeleteLocalPushNotificationByTags>(this, &TGameSide::OnDelete);
    c.RegisterCallback<TMsgEventResult>(this, &TGameSide::OnResult);
    c.RegisterCallback<TMsgBuyResponse>(this, &TGameSide::OnResponse);
  }
};

// The network adapter and the match controller: each player's match info, by id.
struct TMatchSide : CWeakRefTarget {
  std::vector<std::pair<qotNetInt64, std::unique_ptr<comPlayerInfo>>> players;
  CPropTable lastSent;
  u32 playerQueries = 0;
  comPlayerInfo& Add(u32 low) {
    players.emplace_back(qotNetInt64(), std::make_unique<comPlayerInfo>());
    players.back().first = qotNetInt64((7ull << 32) | low);
    players.back().second->mProperties.CreateBody();
    return *players.back().second;
  }
  void OnPlayers(const TMsgQueryMatchPlayers* m) {
    auto* q = const_cast<TMsgQueryMatchPlayers*>(m);
    for (const auto& p : players)
      if (q->mCount < kMaxMatchPlayers) q->mPlayers[q->mCount++] = p.first;
  }
  void OnQuery(const TMsgQueryPlayerGameInfo* m) {
    ++playerQueries;
    auto* q = const_cast<TMsgQueryPlayerGameInfo*>(m);
    const qotNetInt64 id =
        q->mPlayerId == CNetAdapter::OfflinePlayerId() && !players.empty() ? players[0].first : q->mPlayerId;
    for (const auto& p : players)
      if (p.first == id) q->mResult = p.second.get();
  }
  void OnSet(const TMsgSetMyPlayerGameInfo* m) { lastSent = m->mInfo->Clone(); }
};

class EventsModuleTest : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
    SetObjectiveConditionMaker(CONDITION_TYPE_RUN, &CStepCondition::Make);
    mApplication = std::make_unique<CChannel>("Application");
    CPlayerProgression::Get()->Load(Doc("{ .levels [ { .xp 0 } { .xp 100 } { .xp 200 } ] .match_bonus { } }"));
    ASSERT_TRUE(CShopInventory::Get()->Load(Doc(kCatalogue)));
    ASSERT_EQ(CEventsLibrary::Get()->Load(Doc(kEvents)), 1);
    mUser = std::make_unique<CUserProfile>();
    CUserProfile::SetDeviceProfile(mUser.get());
    mUser->AddPlayerProfile(Doc("{ .name \"ada\" .Alias \"Ada\" .body_type female .stats { } }"));
    mUser->SetActivePlayerProfile(0);
    mSide.user = mUser.get();
    mSide.Attach(*mApplication);
    mShop = std::make_unique<CShopGameModule>();
    ASSERT_EQ(mShop->Init(), 1);
    MakeModule();
  }
  void TearDown() override {
    mModule.reset();
    mShop.reset();
    CUserProfile::SetDeviceProfile(nullptr);
    mUser.reset();
    mApplication.reset();
    SetObjectiveConditionMaker(CONDITION_TYPE_RUN, nullptr);
    CEventsLibrary::Get()->Clear();
    CSingletonRepository::GetInstance().DestroyAll();
    StatesAppTest::TearDown();
  }
  // A restart: the module made again, the profile's data read as the profiles module announces it.
  void MakeModule() {
    if (mModule) mModule->End();
    mModule.reset();
    mModule = std::make_unique<CEventsGameModule>();
    ASSERT_EQ(mModule->Init(), 1);
    mApplication->SendMessage(TMsgUserProfileSet{1, mUser.get()});
  }
  resLock Doc(const std::string& text) {
    mDocs.emplace_back(std::make_unique<datatest::TextRes>(text));
    EXPECT_TRUE(mDocs.back()->ok) << text;
    return mDocs.back()->root();
  }
  u32 Id(const char* name) { return CShopInventory::Get()->FindItemByName(name)->GetId(); }
  void Trigger(const char* name, const CPropTable& arguments = CPropTable()) {
    Raised().clear();
    states->GetRootGraph()->ExecuteTrigger(NS(name), arguments);
  }
  static CPropTable Args(std::initializer_list<std::pair<const char*, const char*>> values) {
    CPropTable table;
    table.CreateBody();
    for (const auto& [key, value] : values) table.Add(NS(key), NS(value));
    return table;
  }
  void Answer(const char* name, u32 start, u32 end, s32 result = 0) {
    ASSERT_FALSE(mSide.requests.empty());
    TMsgGetActiveEventsResponse answer;
    answer.mResult = result;
    answer.mRequestId = mSide.requests.back();
    answer.mEventId = NS(name);
    answer.mStartTime = start;
    answer.mEndTime = end;
    Raised().clear();
    mApplication->SendMessage(answer);
  }
  // The rally launched, running from a day ago for a week.
  void Launch() {
    Trigger("TARVOCK_GetActiveEvent");
    Answer("rally", mSide.time - kDay, mSide.time + 7 * kDay);
    ASSERT_EQ(Count("TARVOCK_GetActiveEvents_EVENT_LAUNCHED"), 1u);
  }
  void Step(char key) {
    mApplication->SendMessage(TMsgStep{key});
    CChannelRegistry::Get()->Update(0);
  }
  CEvent* Event() { return mModule->GetCurrentEvent(); }
  dtl::vector<TClaimableItem>& Claims() { return mModule->GetData()->mClaimable; }
  resLock Slot2() {
    mSlot.Clear();
    mUser->GetStoredTree(2, &mSlot);
    return resLock(&mSlot);
  }
  TClaimableItem Claim(const char* item, u32 expiration, u32 tier = 1) {
    TClaimableItem c;
    c.mEvent = NS("rally");
    c.mTier = tier;
    c.mItem = Id(item);
    c.mAmount = 1;
    c.mExpiration = expiration;
    return c;
  }

  std::unique_ptr<CChannel> mApplication;
  std::unique_ptr<CUserProfile> mUser;
  std::unique_ptr<CShopGameModule> mShop;
  std::unique_ptr<CEventsGameModule> mModule;
  TGameSide mSide;
  res::CRes mSlot;
  std::vector<std::unique_ptr<datatest::TextRes>> mDocs;
  AssertCapture mAsserts;
};

// The answers of the online services and what each raises; one request at a time, and a lost answer
// gives up after 30 s of engine time.
TEST_F(EventsModuleTest, TheOnlineServicesAnswerLaunchesTheEventOrSaysWhyNot) {
  const u32 now = mSide.time;
  struct {
    const char* what;
    const char* name;
    u32 start, end;
    s32 result;
    const char* raised;
  } cases[] = {
      {"an empty Events array", "", 0, 0, 0, "TARVOCK_GetActiveEvents_NO_ACTIVE_EVENT"},
      {"an unusable answer (a start time 0)", "", 0, 0, 1, "TARVOCK_GetActiveEvents_ERR"},
      {"an event the library does not know", "spring_cup", now - 10, now + 10, 0, "TARVOCK_GetActiveEvents_ERR"},
      {"an event already over", "rally", now - 100, now - 10, 0, "TARVOCK_GetActiveEvents_NO_ACTIVE_EVENT"},
      {"the rally, running", "RALLY", now - 10, now + 10, 0, "TARVOCK_GetActiveEvents_EVENT_LAUNCHED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Trigger("TARVOCK_GetActiveEvent");
    Answer(c.name, c.start, c.end, c.result);
    EXPECT_EQ(Raised(), std::vector<std::string>{c.raised});
    EXPECT_EQ(mModule->GetPendingRequest(), -1);
  }
  TMsgQueryActiveEvent query;
  mApplication->SendMessage(query);
  ASSERT_NE(query.mEvent, nullptr);
  EXPECT_STREQ(query.mEvent->mDescription->mName, "rally");
  // A first launch shows the event tutorial again; the launch is passed on to "Application".
  ASSERT_EQ(mSide.tutorials.size(), 1u);
  EXPECT_EQ(mSide.tutorials[0].mTutorial, NS("event_tutorial"));
  EXPECT_FALSE(mSide.tutorials[0].mCompleted);
  EXPECT_EQ(mSide.passedOn.back().mResult, u32(EventLaunched));
  // The event's shop changes and tip screens hold while it runs.
  EXPECT_EQ(CShopInventory::Get()->FindItemByName("vest")->GetPrice(), 3u);
  EXPECT_TRUE(CLoadingScreenManager::Get()->HasBatch(NS("rally")));

  // Two calls before an answer: one request, and the running event is not released by the second.
  const size_t sent = mSide.requests.size();
  Trigger("TARVOCK_GetActiveEvent");
  EXPECT_EQ(Event(), nullptr);
  EXPECT_EQ(CShopInventory::Get()->FindItemByName("vest")->GetPrice(), 15u);
  EXPECT_FALSE(CLoadingScreenManager::Get()->HasBatch(NS("rally")));
  Trigger("TARVOCK_GetActiveEvent");
  EXPECT_EQ(mSide.requests.size(), sent + 1);
  // An answer to an older request is ignored.
  TMsgGetActiveEventsResponse old;
  old.mRequestId = mSide.requests.back() - 1;
  mApplication->SendMessage(old);
  EXPECT_NE(mModule->GetPendingRequest(), -1);
  // No answer comes: after 30 s of engine steps the request fails and another may be made.
  Raised().clear();
  for (u32 ms = 0; ms < CEventsGameModule::kRequestTimeOutMs - 1000; ms += 500) mModule->Update(500);
  EXPECT_TRUE(Raised().empty());
  for (u32 i = 0; i < 2; ++i) mModule->Update(1000);
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_GetActiveEvents_ERR"});
  Trigger("TARVOCK_GetActiveEvent");
  EXPECT_EQ(mSide.requests.size(), sent + 2);
}

// Progress, completed events and claimable prizes go to slot 2 and come back after a restart.
TEST_F(EventsModuleTest, ProgressAndPrizesSurviveARestartInSlotTwo) {
  Launch();
  Step('a');
  // Tier 1's prizes: the rifle (unique, not owned), the vest and three grenades, 48 hours on.
  ASSERT_EQ(Claims().size(), 3u);
  for (const TClaimableItem& c : Claims()) {
    EXPECT_EQ(c.mExpiration, mSide.time + 48u * 3600u);
    EXPECT_TRUE(c.mNew);
  }
  u32 granted = 0;
  for (const TMsgClaimableItemResult& r : mSide.claims)
    granted += r.mResult == CLAIMABLE_ITEM_GRANTED && r.mTime == mSide.time;
  EXPECT_EQ(granted, 3u);
  Step('b');
  const resLock saved = Slot2();
  EXPECT_FALSE(saved.DictFind("active").DictFind("rally").DictFind("completed_tiers").IsEmpty());
  EXPECT_EQ(saved.DictFind("claimable_prizes").GetSize(), 3u);

  // The program starts again: the prizes are read back (not new), the event resumes at tier 2 with
  // its step counted, and the tutorial is not shown again.
  mModule.reset();
  mSide.tutorials.clear();
  MakeModule();
  ASSERT_EQ(Claims().size(), 3u);
  EXPECT_FALSE(Claims()[0].mNew);
  Launch();
  EXPECT_EQ(Event()->GetCurrentTierNumber(), 2u);
  EXPECT_TRUE(mSide.tutorials.empty());
  float completion = 0.0f;
  Event()->GetCompletion(&completion);
  EXPECT_FLOAT_EQ(completion, 0.375f);
  // A second step completes tier 2 and grants its never-expiring grenades (the plate too: a prize
  // is claimed, not bought); they sort first.
  Step('b');
  ASSERT_EQ(Claims().size(), 5u);
  EXPECT_EQ(Claims()[0].mExpiration, kNever);
  EXPECT_EQ(Claims()[1].mExpiration, kNever);
  // "completed" keeps the events completed, also across a restart.
  Step('c');
  Step('d');
  EXPECT_EQ(Slot2().DictFind("completed").GetSize(), 1u);
  MakeModule();
  EXPECT_EQ(mModule->GetData()->mCompletedEvents.size(), 1u);
}

// A unique prize already owned is not granted again; a tier completed while the module launches
// does not drop the saved progress.
TEST_F(EventsModuleTest, AUniquePrizeOwnedIsNotGrantedAgain) {
  mUser->GetActivePlayerProfile()->AddOwnedItem(SLOT_TYPE_WEAPON, Id("rifle"), 1);
  Launch();
  Step('a');
  ASSERT_EQ(Claims().size(), 2u);
  for (const TClaimableItem& c : Claims()) EXPECT_NE(c.mItem, Id("rifle"));
}

// Expiry on a synchronised time update: the first run-out prize reports, it and every later one go
// to the expired list in order, the others are still claimable.
TEST_F(EventsModuleTest, ClaimsRunOutOnTheReferenceClock) {
  for (const TClaimableItem& c :
       {Claim("grenade", kNever), Claim("vest", 500), Claim("rifle", 300), Claim("boost", 100)})
    Claims().push_back(c);
  mSide.claims.clear();
  mApplication->SendMessage(TMsgRefTimeUpdated{false, 350});
  EXPECT_TRUE(mSide.claims.empty());
  EXPECT_EQ(Claims().size(), 4u);
  mApplication->SendMessage(TMsgRefTimeUpdated{true, 350});
  std::vector<std::pair<u32, u32>> got;
  for (const TMsgClaimableItemResult& r : mSide.claims) got.push_back({r.mResult, r.mItem});
  EXPECT_EQ(got, (std::vector<std::pair<u32, u32>>{{CLAIMABLE_ITEM_EXPIRED, Id("rifle")},
                                                   {CLAIMABLE_ITEM_STILL_CLAIMABLE, Id("grenade")},
                                                   {CLAIMABLE_ITEM_STILL_CLAIMABLE, Id("vest")}}));
  EXPECT_EQ(mModule->GetData()->mExpired, (dtl::vector<u32>{Id("rifle"), Id("boost")}));
  ASSERT_EQ(Claims().size(), 2u);
  // Queries: claimable with a count, expired, neither.
  Claims().push_back(Claim("grenade", 200, 2));
  TMsgQueryItemClaimable q;
  q.mItem = Id("grenade");
  q.mCountWanted = true;
  mApplication->SendMessage(q);
  EXPECT_TRUE(q.mClaimable);
  EXPECT_EQ(q.mCount, 2u);
  EXPECT_EQ(q.mExpiration, kNever);
  TMsgQueryItemClaimable expired;
  expired.mItem = Id("rifle");
  expired.mAmount = 7;
  mApplication->SendMessage(expired);
  EXPECT_FALSE(expired.mClaimable);
  EXPECT_EQ(expired.mAmount, -1);
  EXPECT_TRUE(expired.mExpired);
  TMsgQueryItemClaimable neither;
  neither.mItem = Id("plate");
  neither.mAmount = 7;
  neither.mExpiration = 9;
  mApplication->SendMessage(neither);
  EXPECT_EQ(neither.mAmount, 7);
  EXPECT_EQ(neither.mExpiration, 9u);
  EXPECT_FALSE(neither.mExpired);
}

// The shop's slot pages ask this module what a live event offers: each listed item carries its
// claim's amount, a claimable skin stands in for its base item (skins are asked first, also while
// the base is claimable too), and an item listed only while owned shows while it is claimable.
TEST_F(EventsModuleTest, TheShopPagesShowTheLiveEventsVariantsAndAmounts) {
  game::CShopProvider& page = mShop->GetData()->mShop;
  using Listed = std::vector<std::pair<u32, s32>>;
  const auto armor = [&] {
    mShop->ShowSlotItems(SLOT_TYPE_ARMOR, true, nullptr, false);
    Listed got;
    for (u32 i = 0; i < page.GetItemCount(); ++i) {
      page.SetCurrentItem(s32(i));
      got.push_back({u32(page.GetItemIdAt(s32(i))), page.GetCurrentItemAmount()});
    }
    std::sort(got.begin(), got.end());
    return got;
  };
  const auto sorted = [](Listed list) {
    std::sort(list.begin(), list.end());
    return list;
  };
  EXPECT_EQ(armor(), sorted({{Id("vest"), -1}, {Id("plate"), -1}}));
  TClaimableItem vest = Claim("vest", kNever);
  vest.mAmount = 3;
  Claims().push_back(vest);
  EXPECT_EQ(armor(), sorted({{Id("vest"), 3}, {Id("plate"), -1}}));
  TClaimableItem skin = Claim("vest_ink", kNever, 2);
  skin.mAmount = 2;
  Claims().push_back(skin);
  Claims().push_back(Claim("cloak", kNever));
  EXPECT_EQ(armor(), sorted({{Id("vest_ink"), 2}, {Id("plate"), -1}, {Id("cloak"), 1}}));
  // Run out on the reference clock: the page is the catalogue's again.
  for (TClaimableItem& c : Claims()) c.mExpiration = 100;
  mApplication->SendMessage(TMsgRefTimeUpdated{true, 200});
  EXPECT_EQ(armor(), sorted({{Id("vest"), -1}, {Id("plate"), -1}}));
}

// Reminders for the prize that runs out last: one a day before its end, latest first.
TEST_F(EventsModuleTest, RemindersAreScheduledDailyForTheLastClaim) {
  const u32 end = 2000000;
  Claims().push_back(Claim("vest", end));
  Claims().push_back(Claim("grenade", end - 5000));
  struct {
    u32 now;
    std::vector<u32> dates;
  } cases[] = {
      {end - 259700, {end - kDay, end - 2 * kDay, end - 3 * kDay}},
      {end - kDay, {}},
      {0, {}},
  };
  for (const auto& c : cases) {
    mSide.time = c.now;
    mSide.reminders.clear();
    mSide.reminderDeletes = 0;
    mApplication->SendMessage(TMsgClaimableItemResult{NS("rally"), Id("vest"), 1, 1, CLAIMABLE_ITEM_GRANTED, 0, end});
    std::vector<u32> dates;
    for (const auto& r : mSide.reminders) dates.push_back(r.mDate);
    EXPECT_EQ(dates, c.dates) << c.now;
    EXPECT_EQ(mSide.reminderDeletes, 1u);
  }
  // A claim running out near the end of the 32-bit clock: one reminder a day, and the count ends.
  Claims().clear();
  Claims().push_back(Claim("vest", kNever - 1));
  mSide.time = 1000;
  mSide.reminders.clear();
  mApplication->SendMessage(
      TMsgClaimableItemResult{NS("rally"), Id("vest"), 1, 1, CLAIMABLE_ITEM_GRANTED, 0, kNever - 1});
  ASSERT_EQ(mSide.reminders.size(), (kNever - 1 - 1000 - 1) / kDay);
  EXPECT_GT(mSide.reminders.back().mDate, 1000u);
  Claims().push_back(Claim("grenade", end - 5000));
  // Not the last one to run out, or one that never does: nothing changes.
  mSide.reminderDeletes = 0;
  mApplication->SendMessage(
      TMsgClaimableItemResult{NS("rally"), Id("grenade"), 1, 1, CLAIMABLE_ITEM_GRANTED, 0, end - 5000});
  mApplication->SendMessage(
      TMsgClaimableItemResult{NS("rally"), Id("grenade"), 1, 1, CLAIMABLE_ITEM_GRANTED, 0, kNever});
  EXPECT_EQ(mSide.reminderDeletes, 0u);
}

// Claiming through the shop: a free purchase; the claim goes on success, stays when the purchase
// failed, and the tier filter of the prizes list picks the tier.
TEST_F(EventsModuleTest, AClaimIsAFreePurchaseAndAFailedOneKeepsThePrize) {
  Launch();
  Step('a');
  Step('b');
  Step('b');
  game::CShopProvider& items = mModule->GetData()->mEventItems;
  ASSERT_TRUE(items.ContainsItem(Id("grenade")));
  items.SelectItemById(Id("grenade"));
  // The grenade is a prize of tiers 1 and 2; "event_items" claims the first in list order (tier 2's,
  // which never runs out).
  Trigger("TARVOCK_ClaimSelectedPrize", Args({{"source", "event_items"}}));
  ASSERT_FALSE(mSide.responses.empty());
  EXPECT_EQ(mSide.responses.back().mResult, 0);
  EXPECT_EQ(mSide.responses.back().mFlags & 0x1Cu, 0x1Cu);
  ASSERT_EQ(Claims().size(), 4u);
  u32 grenades = 0;
  for (const TClaimableItem& c : Claims()) grenades += c.mItem == Id("grenade") ? c.mTier : 0;
  EXPECT_EQ(grenades, 1u);
  mSide.claims.clear();
  CChannelRegistry::Get()->Update(0);
  ASSERT_EQ(mSide.claims.size(), 1u);
  EXPECT_EQ(mSide.claims[0].mResult, u32(CLAIMABLE_ITEM_CLAIMED));
  EXPECT_EQ(mSide.claims[0].mTier, 2u);
  // A purchase that fails (nothing but 0, bought, and 1, owned already) leaves the prize to claim.
  auto& d = *mModule->GetData();
  const auto claimOf = [&](const char* item) {
    for (u32 i = 0; i < Claims().size(); ++i)
      if (Claims()[i].mItem == Id(item)) return s32(i);
    return -1;
  };
  for (const s32 result : {5, 1}) {
    d.mPendingClaim = claimOf("plate");
    ASSERT_NE(d.mPendingClaim, -1);
    TMsgBuyResponse response;
    response.mItemId = s32(Id("plate"));
    response.mResult = result;
    mApplication->SendMessage(response);
    d.mPendingClaim = -1;
    EXPECT_EQ(claimOf("plate") != -1, result == 5) << result;
  }
  // Equip pop-up: a weapon asks, a skill does not.
  items.Clear();
  items.AddItem(Id("rifle"), -1);
  items.AddItem(Id("boost"), -1);
  items.SelectItemById(Id("rifle"));
  Trigger("TARVOCK_CheckIfNeedsEquipPopup", Args({{"source", "event_items"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"NeedsEquipPopup"});
  items.SelectItemById(Id("boost"));
  Trigger("TARVOCK_CheckIfNeedsEquipPopup", Args({{"source", "event_items"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_AutoEquipClaimedItemYES"});
}

// The completion in the local player's match info, and the match leaderboard from every player's.
TEST_F(EventsModuleTest, TheEventsCompletionTravelsInTheMatchInfo) {
  Launch();
  Step('a');
  Step('b');
  CChannel input("NetInputChannel");
  CChannel level("Level");
  TMatchSide match;
  level.RegisterCallback<TMsgQueryMatchPlayers>(&match, &TMatchSide::OnPlayers);
  input.RegisterCallback<TMsgQueryPlayerGameInfo>(&match, &TMatchSide::OnQuery);
  input.RegisterCallback<TMsgSetMyPlayerGameInfo>(&match, &TMatchSide::OnSet);
  Trigger("TARVOCK_SendEventProgress", Args({{"param_id", "ev_end"}}));
  ASSERT_TRUE(match.lastSent.HasBody());
  const float* sent = match.lastSent.FindValue<float>(NS("ev_end"));
  ASSERT_NE(sent, nullptr);
  EXPECT_FLOAT_EQ(*sent, 0.375f);
  const NS* name = match.lastSent.FindValue<NS>(NS("ActiveEvent"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(*name, NS("rally"));

  // Four players: one follows another event, one sends a value that is no number, one values out of
  // range (clamped).
  const auto set = [](comPlayerInfo& p, const char* event, float start, float end) {
    p.mProperties.Add(NS("ActiveEvent"), NS(event));
    p.mProperties.Add(NS("ev_start"), start);
    p.mProperties.Add(NS("ev_end"), end);
  };
  set(match.Add(1), "rally", 0.25f, 0.375f);
  set(match.Add(2), "spring_cup", 0.0f, 1.0f);
  set(match.Add(3), "rally", 0.0f, std::nanf(""));
  set(match.Add(4), "RALLY", -3.0f, 7.0f);
  Trigger("TARVOCK_FillEventLeaderboard", Args({{"start_param", "ev_start"}, {"end_param", "ev_end"}}));
  const auto* entries = mModule->GetData()->mMatchLeaderboard.GetEntries();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].mStart, 0.0f);
  EXPECT_EQ((*entries)[0].mEnd, 1.0f);
  EXPECT_EQ((*entries)[1].mEnd, 0.375f);
  // An empty key clears the board and it stays empty.
  Trigger("TARVOCK_FillEventLeaderboard", Args({{"start_param", "ev_start"}}));
  EXPECT_EQ(entries->size(), 0u);

  // Progress is available in deathmatch (tier 3 is team deathmatch only: not there).
  Trigger("TARVOCK_CheckEventProgressAvailable", Args({{"match_mode", "DEATHMATCH"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_CheckEventProgress_AVAILABLE"});
  Step('b');
  EXPECT_EQ(Event()->GetCurrentTierNumber(), 3u);
  const u32 asked = match.playerQueries;
  Trigger("TARVOCK_CheckEventProgressAvailable", Args({{"match_mode", "DEATHMATCH"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_CheckEventProgress_NOT_AVAILABLE"});
  EXPECT_EQ(match.playerQueries, asked);
  // An expired event answers "not available".
  Event()->Finish(CEvent::Expired, mSide.time);
  CChannelRegistry::Get()->Update(0);
  Trigger("TARVOCK_CheckEventProgressAvailable", Args({{"match_mode", "TEAM_DEATHMATCH"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_CheckEventProgress_NOT_AVAILABLE"});
}

// States, the remaining time and the developers' shortcuts, which need "developer_mode".
TEST_F(EventsModuleTest, StatesRemainingTimeAndDeveloperActions) {
  char text[CEventsGameModule::kRemainingTextSize];
  CEventsGameModule::TEventProvider::FormatRemaining(90061, text, sizeof text);
  EXPECT_STREQ(text, "1d 01h 01m 01s");
  CEventsGameModule::TEventProvider::FormatRemaining(0, text, sizeof text);
  EXPECT_STREQ(text, "0d 00h 00m 00s");

  Trigger("TARVOCK_CheckEventIsSynched");
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_CheckEventIsSynched_NO_ACTIVE_EVENT"});
  Launch();
  // The page's heading: the name the online services gave the running event; none without one.
  CEventsGameModule::TEventProvider active;
  gui::CGameDataQuery name;
  name.mKey = qot::HashStringNS("name");
  EXPECT_STREQ(active.GetString(name), "");
  active.mEvent = Event();
  EXPECT_STREQ(active.GetString(name), "rally");
  Trigger("TARVOCK_CheckEventIsActive", Args({{"game_mode", "no_such_mode"}}));
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_CheckEventIsActive_EVENT_ACTIVE"});
  // Without developer mode the shortcuts do nothing.
  Trigger("TARVOCK_EventDeveloperActions", Args({{"action", "CompleteEvent"}}));
  EXPECT_EQ(Event()->GetCurrentTierNumber(), 1u);
  EXPECT_TRUE(Claims().empty());
  CGameParams::Get()->CreateData();
  ASSERT_TRUE(CGameParams::Get()->Load(
      Doc("{ .developer_mode 1 .unlock_price_mods { } .stats { .develop_ai_disabled [ 0 ] } }")));
  ASSERT_TRUE(CGameParams::Get()->IsDeveloperMode());
  Trigger("TARVOCK_EventDeveloperActions", Args({{"action", "CompleteCurrentTier"}}));
  CChannelRegistry::Get()->Update(0);
  EXPECT_EQ(Event()->GetCurrentTierNumber(), 2u);
  Trigger("TARVOCK_EventDeveloperActions", Args({{"action", "EventExpired"}}));
  CChannelRegistry::Get()->Update(0);
  EXPECT_EQ(Count("TARVOCK_EventExpired"), 1u);
  Trigger("TARVOCK_CheckEventIsSynched");
  EXPECT_EQ(Raised(), std::vector<std::string>{"TARVOCK_CheckEventIsSynched_SYNCHED"});
  // "ClearEvent" releases only an event in the named state, without regard to case.
  Trigger("TARVOCK_ClearEvent", Args({{"status", "Active"}}));
  EXPECT_NE(Event(), nullptr);
  Trigger("TARVOCK_ClearEvent", Args({{"status", "expired"}}));
  EXPECT_EQ(Event(), nullptr);
  EXPECT_EQ(CShopInventory::Get()->FindItemByName("vest")->GetPrice(), 15u);
}

// The end of an event arrives at the next flush: when another event runs by then, that one stays.
TEST_F(EventsModuleTest, AQueuedEndOfAReleasedEventLeavesTheNextOneAlone) {
  Launch();
  Event()->Finish(CEvent::OutOfSynch, mSide.time);
  Launch();
  CChannelRegistry::Get()->Update(0);
  EXPECT_EQ(Count("TARVOCK_EventOutOfSynch"), 0u);
  EXPECT_TRUE(Event()->IsActiveOrComplete());
  EXPECT_EQ(CShopInventory::Get()->FindItemByName("vest")->GetPrice(), 3u);
  // Without the sanitizers' quarantine the new event may take the released one's address: a queued
  // end naming the running event, which did not end, leaves it alone too.
  mModule->GetEventsChannel()->DelayMessage(TMsgEventResult{Event(), EventOutOfSynch, 0, mSide.time}, 0);
  CChannelRegistry::Get()->Update(0);
  EXPECT_EQ(Count("TARVOCK_EventOutOfSynch"), 0u);
  EXPECT_EQ(CShopInventory::Get()->FindItemByName("vest")->GetPrice(), 3u);
}

// Slot-2 data from outside: bounded, unknown items dropped, sorted.
TEST_F(EventsModuleTest, SlotTwoDataIsCheckedBeforeUse) {
  std::string prizes;
  for (u32 i = 0; i < CEventsGameModule::kMaxSavedPrizes + 10; ++i)
    prizes += "{ .itemName \"vest\" .eventName rally .tier 1 .amount 1 .expirationTime " + std::to_string(i) + " } ";
  CEventsGameModule::TData data;
  CEventsGameModule::ReadEventsData(
      Doc("{ .completed [ rally \"\" ] .claimable_prizes [ { .itemName \"no_such\" } 7 "
          "{ .itemName \"vest\" .amount -5 } " + prizes + " ] }"),
      data);
  EXPECT_EQ(data.mCompletedEvents.size(), 1u);
  ASSERT_EQ(data.mClaimable.size(), CEventsGameModule::kMaxSavedPrizes - 3);
  EXPECT_GT(data.mClaimable.front().mExpiration, data.mClaimable.back().mExpiration);
  CEventsGameModule::ReadEventsData(Doc("[ 1 2 ]"), data);
  EXPECT_TRUE(data.mClaimable.empty());
}

}  // namespace
}  // namespace qoz::test
