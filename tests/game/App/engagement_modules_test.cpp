// The daily rewards, achievements and buy suggestions modules inside an application with game
// states: the reward cycle against a set calendar, the achievements' hand-over from the local save to
// the user profile, and the buy-suggestion rules (detectors, triggers, the dry-run test and the
// weighted choice) against a shop that answers the dry run as the test says.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Engagement/AchievementMessages.h"
#include "App/AppMessages.h"
#include "Modules/Engagement/CAchievementsModule.h"
#include "Modules/Shop/CBuySuggestionsModule.h"
#include "Modules/Engagement/CDailyRewardsModule.h"
#include "FrontEnd/TutorialMessages.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Hud/NotificationMessages.h"
#include "Missions/CObjectivesLibrary.h"
#include "Missions/ObjectiveMessages.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "Shop/CShopInventory.h"
#include "Shop/ShopMessages.h"
#include "Social/PlatformUtilities.h"
#include "game/Data/DataTestRes.h"
#include "gut/CSaveStore.h"
#include "gut/CTelephonyService.h"
#include "qot/modules/OsEventQueue.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;

sal::TDateTime gNow;
sal::TDateTime Now() { return gNow; }

const char kCatalogue[] = R"({ .shop_items {
  .a { .name "a" .level 1 .price 100 .coin Grind .slot weapon }
  .b { .name "b" .level 1 .price 200 .coin Grind .slot head }
  .c { .name "c" .level 1 .price 300 .coin Grind .slot armor }
  .hidden_one { .name "hidden_one" .level 1 .price 5 .coin Grind .slot body .hidden always }
  .tagged { .name "tagged" .level 1 .price 5 .coin Grind .slot legs .tags [ free_look ] } } })";

// The profiles module's and the shop's side of "Application": balances, the dry run's answer by
// item, the user profile's data slots, and what the modules send.
struct TSide : CWeakRefTarget {
  CUserProfile* user = nullptr;
  s32 grind = 0;
  std::map<s32, s32> dryRun;  // item -> result code; absent: no answer
  std::vector<TMsgAddCoins> coins;
  std::vector<TMsgAchievementEvent> events;
  std::vector<std::string> notifications;
  u32 profileWrites = 0;
  void OnQueryCoins(const TMsgQueryCoins* m) { const_cast<TMsgQueryCoins*>(m)->mBalance = grind; }
  void OnAddCoins(const TMsgAddCoins* m) { coins.push_back(*m); }
  void OnBuyRequest(const TMsgBuyRequest* m) {
    auto it = dryRun.find(m->mItem);
    if (it == dryRun.end() || !(m->mFlags & kBuyFlagCheckOnly) || !m->mReplyChannel) return;
    TMsgBuyResponse response;
    response.mItemId = m->mItem;
    response.mResult = it->second;
    m->mReplyChannel->SendMessage(response);
  }
  void OnEvent(const TMsgAchievementEvent* m) {
    TMsgAchievementEvent copy = *m;
    names.push_back(m->mName ? m->mName : "");
    copy.mName = names.back().c_str();
    events.push_back(copy);
  }
  void OnNotification(const TMsgShowNotification* m) { notifications.push_back(std::string(m->mText) + " " + m->mArgument); }
  void OnQueryData(const TMsgQueryUserProfileData* m) { user->GetStoredTree(s32(m->mSlot), m->mData); }
  void OnSetData(const TMsgSetUserProfileData* m) {
    ++profileWrites;
    user->SetStoredTree(s32(m->mSlot), const_cast<res::CEditResRef*>(m->mRoot), s32(m->mSavePriority));
  }
  void Attach(CChannel& c) {
    c.RegisterCallback<TMsgQueryCoins>(this, &TSide::OnQueryCoins);
    c.RegisterCallback<TMsgAddCoins>(this, &TSide::OnAddCoins);
    c.RegisterCallback<TMsgBuyRequest>(this, &TSide::OnBuyRequest);
    c.RegisterCallback<TMsgAchievementEvent>(this, &TSide::OnEvent);
    c.RegisterCallback<TMsgShowNotification>(this, &TSide::OnNotification);
    c.RegisterCallback<TMsgQueryUserProfileData>(this, &TSide::OnQueryData);
    c.RegisterCallback<TMsgSetUserProfileData>(this, &TSide::OnSetData);
  }
  std::vector<std::string> names;
};

class EngagementTest : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    InitStatIds();
    mApplication = std::make_unique<CChannel>("Application");
    CPlayerProgression::Get()->Load(Doc("{ .levels [ { .xp 0 } { .xp 100 } ] .match_bonus { } }"));
    ASSERT_TRUE(CShopInventory::Get()->Load(Doc(kCatalogue)));
    mUser = std::make_unique<CUserProfile>();
    CUserProfile::SetDeviceProfile(mUser.get());
    mUser->AddPlayerProfile(Doc("{ .name \"ada\" .Alias \"Ada\" .body_type female .stats { } }"));
    mUser->SetActivePlayerProfile(0);
    mSide.names.reserve(256);
    mSide.user = mUser.get();
    mSide.Attach(*mApplication);
    social::Platform_SetClock(&Now);
  }
  void TearDown() override {
    social::Platform_SetClock(nullptr);
    CUserProfile::SetDeviceProfile(nullptr);
    mUser.reset();
    mApplication.reset();
    CSingletonRepository::GetInstance().DestroyAll();
    StatesAppTest::TearDown();
  }
  resLock Doc(const std::string& text) {
    mDocs.emplace_back(std::make_unique<datatest::TextRes>(text));
    EXPECT_TRUE(mDocs.back()->ok) << text;
    return mDocs.back()->root();
  }
  u32 Id(const char* name) { return CShopInventory::Get()->FindItemByName(name)->GetId(); }

  std::unique_ptr<CChannel> mApplication;
  std::unique_ptr<CUserProfile> mUser;
  std::vector<std::unique_ptr<datatest::TextRes>> mDocs;
  TSide mSide;
};

// ---- daily rewards ----

TEST_F(EngagementTest, TheRewardCycleFollowsTheCalendar) {
  struct TCase {
    const char* what;
    u32 lastIndex, lastDay;  // lastDay 0: no claim yet (December 2026)
    u32 day, hour, minute;
    s32 paid;  // amount credited, -1 none
    s32 coinType;
    u32 index;  // the index stored afterwards
    s32 hours;
  };
  const TCase cases[] = {
      {"first claim", 0, 0, 10, 9, 0, 100, COIN_TYPE_GRIND, 0, 15},
      {"the next day", 0, 10, 11, 12, 0, 250, COIN_TYPE_GRIND, 1, 12},
      {"day 4 after day 3", 2, 10, 11, 12, 0, 1000, COIN_TYPE_GRIND, 3, 12},
      {"day 5 pays premium", 3, 10, 11, 12, 0, 5, COIN_TYPE_PREMIUM, 4, 12},
      {"after day 5 the cycle restarts", 4, 10, 11, 12, 0, 100, COIN_TYPE_GRIND, 0, 12},
      {"same day: nothing", 1, 11, 11, 20, 0, -1, 0, 1, 4},
      {"a missed day restarts", 3, 8, 11, 12, 0, 100, COIN_TYPE_GRIND, 0, 12},
      {"00:30 gives 24 hours", 0, 0, 11, 0, 30, 100, COIN_TYPE_GRIND, 0, 24},
      {"23:30 gives 1 hour", 0, 0, 11, 23, 30, 100, COIN_TYPE_GRIND, 0, 1},
      // A saved index from outside the cycle (the profile file is outside input) starts it again.
      {"a damaged index", 0xFFFFFFFFu, 10, 11, 12, 0, 100, COIN_TYPE_GRIND, 0, 12},
      {"an index past day 5", 7, 10, 11, 12, 0, 100, COIN_TYPE_GRIND, 0, 12},
      // A stored date that is no calendar day would otherwise read as "today" for ever.
      {"a stored date that is no day", 2, 40, 11, 12, 0, 100, COIN_TYPE_GRIND, 0, 12},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    mUser->SetDailyReward(c.lastIndex, c.lastDay, c.lastDay ? 12 : 0, c.lastDay ? 2026 : 0);
    gNow.Set(2026, 12, c.day, c.hour, c.minute, 0);
    mSide.coins.clear();
    CDailyRewardsModule module;
    module.CheckReward();
    if (c.paid < 0) {
      EXPECT_TRUE(mSide.coins.empty());
      EXPECT_FALSE(module.IsPopUpShown());
    } else {
      ASSERT_EQ(mSide.coins.size(), 1u);
      EXPECT_EQ(mSide.coins[0].mAmount, u32(c.paid));
      EXPECT_EQ(mSide.coins[0].mCoinType, c.coinType);
      EXPECT_EQ(mSide.coins[0].mSource, s32(COIN_SOURCE_DAILY_REWARD));
      EXPECT_TRUE(module.IsPopUpShown());
    }
    EXPECT_EQ(mUser->GetDailyReward(), c.index);
    EXPECT_EQ(module.GetHoursToNextReward(), c.hours);
    EXPECT_EQ(GetDailyRewardDay(), s32(c.index));
  }
}

// Sequences of checks on the local calendar, each starting with no claim: what each check pays (0:
// nothing). Days count as calendar dates whatever the hour; a claim dated after today pays nothing
// until its day has passed, so setting the clock back and forth never pays more than once a day.
TEST_F(EngagementTest, ClaimSequencesOverTheCalendar) {
  struct TCheck {
    u32 year, month, day, hour;
    s32 paid;
  };
  struct TSequence {
    const char* what;
    std::vector<TCheck> checks;
  };
  const TSequence sequences[] = {
      {"over a month end", {{2026, 1, 31, 23, 100}, {2026, 2, 1, 0, 250}, {2026, 2, 2, 12, 500}}},
      {"over a year end", {{2026, 12, 31, 22, 100}, {2027, 1, 1, 1, 250}}},
      {"over 29 February", {{2028, 2, 28, 12, 100}, {2028, 2, 29, 12, 250}, {2028, 3, 1, 12, 500}}},
      {"28 February to 1 March of a common year is the next day", {{2027, 2, 28, 12, 100}, {2027, 3, 1, 12, 250}}},
      {"a missed day starts the cycle again", {{2026, 6, 10, 12, 100}, {2026, 6, 11, 12, 250}, {2026, 6, 13, 12, 100}}},
      {"the same day twice", {{2026, 6, 10, 8, 100}, {2026, 6, 10, 23, 0}, {2026, 6, 11, 0, 250}}},
      {"a late claim, then early the next day", {{2026, 6, 10, 23, 100}, {2026, 6, 11, 1, 250}}},
      // The clock set back: the claim lies in the future, nothing is paid, and the claim stays.
      {"a day back", {{2026, 6, 10, 10, 100}, {2026, 6, 9, 10, 0}, {2026, 6, 10, 20, 0}, {2026, 6, 11, 9, 250}}},
      {"a day back by a few hours", {{2026, 6, 11, 0, 100}, {2026, 6, 10, 23, 0}}},
      {"a week back", {{2026, 6, 10, 10, 100}, {2026, 6, 3, 10, 0}, {2026, 6, 11, 10, 250}}},
      {"back and forth for five launches",
       {{2026, 6, 10, 10, 100}, {2026, 6, 9, 10, 0}, {2026, 6, 10, 10, 0}, {2026, 6, 9, 10, 0}, {2026, 6, 10, 10, 0}}},
  };
  for (const TSequence& sequence : sequences) {
    SCOPED_TRACE(sequence.what);
    mUser->SetDailyReward(0, 0, 0, 0);
    for (const TCheck& check : sequence.checks) {
      SCOPED_TRACE(std::to_string(check.day) + "-" + std::to_string(check.month) + "-" + std::to_string(check.year));
      gNow.Set(check.year, check.month, check.day, check.hour, 0, 0);
      mSide.coins.clear();
      CDailyRewardsModule module;
      module.CheckReward();
      if (check.paid == 0) {
        EXPECT_TRUE(mSide.coins.empty());
      } else {
        ASSERT_EQ(mSide.coins.size(), 1u);
        EXPECT_EQ(mSide.coins[0].mAmount, u32(check.paid));
      }
    }
  }
}

// The calendar page's days from the last claim, today being 1 March 2028 (after a 29 February): the
// days the running streak paid, and whether today's is among them. A claim older than yesterday, a
// finished cycle, an index outside the cycle or a date that is no day leaves nothing paid; a claim
// dated after today (the clock set back) keeps its streak without counting as today's.
TEST_F(EngagementTest, TheCalendarShowsTheRunningStreak) {
  gNow.Set(2028, 3, 1, 10, 0, 0);
  struct TCase {
    const char* what;
    u32 index, day, month, year;
    s32 paidThrough;
    bool today;
  };
  const TCase cases[] = {
      {"no claim yet", 0, 0, 0, 0, -1, false},
      {"day 1 today", 0, 1, 3, 2028, 0, true},
      {"day 3 today", 2, 1, 3, 2028, 2, true},
      {"day 2 yesterday, the 29th of February", 1, 29, 2, 2028, 1, false},
      {"day 5 yesterday: the cycle starts again", 4, 29, 2, 2028, -1, false},
      {"a day missed", 3, 28, 2, 2028, -1, false},
      {"a year back", 3, 1, 3, 2027, -1, false},
      {"tomorrow: the clock set back", 2, 2, 3, 2028, 2, false},
      {"an index outside the cycle", 5, 1, 3, 2028, -1, false},
      {"the 30th of February", 1, 30, 2, 2028, -1, false},
  };
  for (const TCase& c : cases) {
    const CDailyRewardsProvider::TStreak streak = CDailyRewardsProvider::StreakOf(c.index, c.day, c.month, c.year);
    EXPECT_EQ(streak.mPaidThrough, c.paidThrough) << c.what;
    EXPECT_EQ(streak.mPaidToday, c.today) << c.what;
  }
  // What the page's rows read from the user profile: day 2 paid today.
  mUser->SetDailyReward(1, 1, 3, 2028);
  CDailyRewardsProvider calendar;
  ASSERT_EQ(calendar.GetCount(), 5);
  std::string rows;
  for (s32 row = 0; row < 5; ++row) {
    calendar.SetCurrentItem(row);
    rows += std::string(calendar.GetText(qot::HashStringNS("amount"))) +
            (calendar.GetValue(qot::HashStringNS("paid")) != 0.0f ? " paid" : "") +
            (calendar.GetValue(qot::HashStringNS("today")) != 0.0f ? " today" : "") +
            (calendar.GetValue(qot::HashStringNS("premium")) != 0.0f ? " premium" : "") + ";";
  }
  EXPECT_EQ(rows, "+100 paid;+250 paid today;+500;+1000;+5 premium;");
}

TEST_F(EngagementTest, TheCheckWaitsForTheStatesAndALeftStateCancelsIt) {
  gNow.Set(2026, 12, 10, 9, 0, 0);
  CDailyRewardsModule module;
  ASSERT_EQ(module.Init(), 1);
  module.Update(16);  // armed, but not active
  EXPECT_TRUE(module.IsCheckPending());
  EXPECT_TRUE(mSide.coins.empty());
  CPropTable active;
  active.Add(NS("active"), NS("true"));
  module.OnSetActive(active);
  module.Update(16);
  ASSERT_EQ(mSide.coins.size(), 1u);
  EXPECT_FALSE(module.IsCheckPending());
  // The continue function closes the pop-up; no second reward the same day after the foreground.
  module.OnContinue();
  EXPECT_FALSE(module.IsPopUpShown());
  module.OnForeground();
  module.Update(16);
  EXPECT_EQ(mSide.coins.size(), 1u);
  EXPECT_FALSE(module.IsCheckPending());
  module.End();
  // Without a user profile nothing happens and the check stays due.
  CUserProfile::SetDeviceProfile(nullptr);
  CDailyRewardsModule none;
  none.OnSetActive(active);
  none.Update(16);
  EXPECT_TRUE(none.IsCheckPending());
  EXPECT_EQ(GetDailyRewardDay(), -1);
}

// The return to the foreground arms a new check; once the module is gone the platform calls nothing
// of it (its handler would otherwise outlive it).
TEST_F(EngagementTest, TheForegroundHandlerLivesAsLongAsTheModule) {
  std::unique_ptr<CTelephonyService> own;
  if (!app->GetService<CTelephonyService>()) {
    own = std::make_unique<CTelephonyService>();
    app->AddService(own.get());
  }
  auto foreground = [] {
    sal::PushOsEvent(sal::EEvent_EnterForeground);
    sal::ClearEvents(false);
    CTelephonyService::ProcessEvents();
  };
  gNow.Set(2026, 12, 10, 9, 0, 0);
  {
    CDailyRewardsModule module;
    ASSERT_EQ(module.Init(), 1);
    ASSERT_EQ(module.Init(), 1);  // enabled again: still one handler
    EXPECT_FALSE(module.IsCheckPending());
    foreground();
    EXPECT_TRUE(module.IsCheckPending());
    module.End();
  }
  foreground();
  if (own) app->RemoveService(own.get());
}

// The read-back of program_daily-reward: the profile file the program wrote ($QOZ_PROFILE_IN) holds
// the claim's keys.
TEST_F(EngagementTest, DISABLED_PrintDailyRewardAfterTheProgram) {
  const char* in = std::getenv("QOZ_PROFILE_IN");
  ASSERT_NE(in, nullptr);
  std::filesystem::create_directories(mTmp / "save");
  std::filesystem::copy_file(in, mTmp / "save/program.dat", std::filesystem::copy_options::overwrite_existing);
  res::CRes record;
  // The sample configuration's keys, as the store keeps them.
  gui::CGameDataManager keys;
  ASSERT_TRUE(keys.SetCryptKeys("qzSample", "sample body key of the quillbrawler"));
  ASSERT_TRUE(gut::CSaveStore::ReadOne(qot::io::CFileId("save/program.dat"), record, keys.GetBodyKey(), keys.GetHeaderKey()));
  const resLock reward = resLock(&record).DictFind("profile").DictFind("daily_reward");
  std::printf("daily reward: index %u date %u-%u-%u\n", reward.DictFind("daily_reward_reward").AsUInt(99),
              reward.DictFind("daily_reward_date_year").AsUInt(0), reward.DictFind("daily_reward_date_month").AsUInt(0),
              reward.DictFind("daily_reward_date_day").AsUInt(0));
}

// ---- achievements ----

class AchievementsTest : public EngagementTest {
 protected:
  void SetUp() override {
    EngagementTest::SetUp();
    CAchievementsLibrary::Get()->Clear();
    ASSERT_TRUE(CAchievementsLibrary::Get()->Load(Doc(R"({
      .first { .type achievement .score 10 .conditions { .k { .type kills .kills 1 } } }
      .counted { .type achievement .score 20 .conditions { .k { .type kills .kills 5 .save_progress true } } }
      .quest { .type mission .conditions { .k { .type kills .kills 1 } } } })")));
    mModule = std::make_unique<CAchievementsModule>();
    ASSERT_EQ(mModule->Init(), 1);
  }
  void TearDown() override {
    mModule.reset();
    EngagementTest::TearDown();
  }
  void Status(s32 status) { mApplication->SendMessage(TMsgOnlineProfileStatusChanged{status, qot::HashStringCS()}); }
  const CObjectiveInfo* Find(const char* name) { return CAchievementsLibrary::Get()->Find(OBJECTIVE_TYPE_ACHIEVEMENT, name); }
  void Complete(const char* name) {
    mModule->GetData()->mChannel.SendMessage(TMsgObjectiveEvent{TMsgObjectiveEvent::kCompleted, Find(name)});
  }
  std::unique_ptr<CAchievementsModule> mModule;
};

TEST_F(AchievementsTest, ALocalRunMovesIntoTheProfileOnceItIsReady) {
  // Status 1 without profile data: the achievements run locally.
  Status(1);
  auto* d = mModule->GetData();
  EXPECT_EQ(d->mActive.size(), 2u);
  EXPECT_TRUE(d->mLocalOnly);
  EXPECT_TRUE(d->IsPersistent());
  ASSERT_EQ(mSide.events.size(), 2u);
  EXPECT_EQ(mSide.events[0].mType, s32(TMsgAchievementEvent::kLoadedProgress));
  Complete("first");
  EXPECT_EQ(d->mActive.size(), 1u);
  ASSERT_EQ(d->mCompleted.size(), 1u);
  ASSERT_EQ(mSide.notifications.size(), 1u);
  EXPECT_EQ(mSide.notifications[0], "XX_UNLOCKED first");
  EXPECT_EQ(mSide.events.back().mType, s32(TMsgAchievementEvent::kUnlocked));
  EXPECT_EQ(mSide.profileWrites, 0u);
  // Status 3 with an empty profile: the state run so far is pushed into the profile once, and the
  // completed achievement is neither run again nor lost.
  mSide.events.clear();
  Status(3);
  EXPECT_EQ(mSide.profileWrites, 1u);
  EXPECT_FALSE(d->mLocalOnly);
  ASSERT_EQ(d->mCompleted.size(), 1u);
  EXPECT_EQ(d->mActive.size(), 1u);
  res::CRes stored;
  ASSERT_TRUE(mUser->GetStoredTree(0, &stored));
  const resLock completed = resLock(&stored).DictFind("completed");
  ASSERT_EQ(completed.GetSize(), 1u);
  EXPECT_STREQ(completed.Item(0u).AsId(NS()).c_str(), "first");
  ASSERT_EQ(mSide.events.size(), 2u);
  EXPECT_EQ(mSide.events[1].mType, s32(TMsgAchievementEvent::kAlreadyCompleted));
  // Once in the profile, every save goes there.
  Complete("counted");
  EXPECT_EQ(mSide.profileWrites, 2u);
}

TEST_F(AchievementsTest, TheLocalSaveIsHeldUntilAStatusAndUnknownNamesAreDropped) {
  auto* d = mModule->GetData();
  d->Load(Doc(R"({ .active { .counted { } .nosuch { } } .completed [ first nosuch first ] })"));
  // Held and written back as it was read, while nothing runs.
  EXPECT_TRUE(d->mActive.empty());
  res::CRes written;
  {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    ASSERT_TRUE(root.SetType(res::TYPE_DICT));
    d->Save(root);
    ASSERT_TRUE(res::EditRes::ToRes(tree, written));
  }
  EXPECT_TRUE(resLock(&written).DictFind("active").DictFind("nosuch").IsValid());
  Status(1);
  EXPECT_EQ(d->mActive.size(), 1u);
  EXPECT_EQ(d->mCompleted.size(), 2u);  // listed twice in the save: kept twice, as read
  // A progress event of an achievement without saved progress sends nothing.
  mSide.events.clear();
  mModule->GetData()->mChannel.SendMessage(TMsgObjectiveEvent{TMsgObjectiveEvent::kProgressChanged, Find("first")});
  EXPECT_TRUE(mSide.events.empty());
  // The request lists every achievement with target 1 and progress 0, the earned ones marked.
  TMsgAchievementRequest request;
  mApplication->SendMessage(request);
  ASSERT_EQ(request.mAchievements.size(), 2u);
  EXPECT_EQ(request.mAchievements[1].mTarget, 1);
  EXPECT_EQ(request.mAchievements[1].mProgress, 0);
  EXPECT_EQ(request.mAchievements[1].mPoints, 20);
  EXPECT_STREQ(request.mAchievements[1].mDescriptionKey.c_str(), "counted_desc");
  // The earned one is marked (the menus show it earned), its progress still 0 as registered.
  EXPECT_TRUE(request.mAchievements[0].mCompleted);
  EXPECT_EQ(request.mAchievements[0].mProgress, 0);
  EXPECT_FALSE(request.mAchievements[1].mCompleted);
}

TEST_F(AchievementsTest, AnEventPostedBeforeTheLibraryIsReadAgainIsDropped) {
  Status(1);
  // An objective's report waits for the next flush; erasing the game data reads the library again
  // before it.
  mModule->GetData()->mChannel.DelayMessage(TMsgObjectiveEvent{TMsgObjectiveEvent::kCompleted, Find("first")}, 0);
  mModule->DropAchievements();
  CAchievementsLibrary::Get()->Clear();
  ASSERT_TRUE(CAchievementsLibrary::Get()->Load(
      Doc("{ .other { .type achievement .score 5 .conditions { .k { .type kills .kills 1 } } } }")));
  mSide.notifications.clear();
  mModule->GetData()->mChannel.FlushDelayedMessages();
  EXPECT_TRUE(mSide.notifications.empty());
  EXPECT_TRUE(mModule->GetData()->mCompleted.empty());
}

// ---- buy suggestions ----

class BuySuggestionsTest : public EngagementTest {
 protected:
  void SetUp() override {
    EngagementTest::SetUp();
    mModule = std::make_unique<CBuySuggestionsModule>();
    ASSERT_EQ(mModule->Init(), 1);
  }
  void TearDown() override {
    mModule.reset();
    EngagementTest::TearDown();
  }
  CBuySuggestionSlot* Slot(const std::string& entry) {
    mSlots.emplace_back(std::make_unique<CBuySuggestionSlot>(&mModule->GetData()->mLibrary));
    EXPECT_EQ(mSlots.back()->Load("respawn", Doc(entry)), 1) << entry;
    return mSlots.back().get();
  }
  std::vector<std::unique_ptr<CBuySuggestionSlot>> mSlots;
  std::unique_ptr<CBuySuggestionsModule> mModule;
};

TEST_F(BuySuggestionsTest, TheWeightedChoiceFavoursItemsChosenLess) {
  CBuySuggestionSlot* slot = Slot("{ .detectors none .default_suggestions none }");
  auto* d = slot->GetData();
  const u32 a = Id("a"), b = Id("b"), c = Id("c");
  d->mCounts.insert(a, 3u);
  d->mCounts.insert(b, 1u);
  d->mCounts.insert(c, 2u);
  SeedRandom(7);
  u32 picks[3] = {};
  for (u32 i = 0; i < 4000; ++i) {
    d->mLastChoice = c;
    const u32 pick = slot->ChooseWeighted({a, b, c});
    ASSERT_NE(pick, c);
    ++picks[pick == a ? 0 : 1];
  }
  EXPECT_NEAR(double(picks[1]) / double(picks[0]), 3.0, 0.4);
  // Candidates [A, C], last C, counts {A:2, C:1}: A weighs 0, so the pick is uniform, C included.
  d->mCounts.clear();
  d->mCounts.insert(a, 2u);
  d->mCounts.insert(c, 1u);
  u32 seenC = 0;
  for (u32 i = 0; i < 400; ++i) {
    d->mLastChoice = c;
    seenC += slot->ChooseWeighted({a, c}) == c;
  }
  EXPECT_GT(seenC, 100u);
  EXPECT_LT(seenC, 300u);
}

TEST_F(BuySuggestionsTest, CoinIntervalsPickTheFirstThresholdAtOrAboveTheBalance) {
  CBuySuggestionSlot* slot =
      Slot("{ .detectors { .g { .type coins .currency Grind .intervals [ [ 500 b ] [ 100 a ] [ 7 ] [ 9 nosuch ] ] } } "
           ".default_suggestions none }");
  const struct {
    s32 balance;
    u32 item;
  } cases[] = {{50, Id("a")}, {100, Id("a")}, {101, Id("b")}, {600, kNoSuggestion}};
  for (const auto& c : cases) {
    mSide.grind = c.balance;
    EXPECT_EQ(slot->GetBestSuggestion(), c.item) << c.balance;
  }
}

TEST_F(BuySuggestionsTest, TheDryRunDecidesByItsCodeAndTheSlotsChecks) {
  const u32 a = Id("a");
  const struct {
    const char* flags;
    s32 code;  // -1: the shop does not answer
    bool accepted;
  } cases[] = {
      {"", 0, true},          {"", 2, true},       {".check_money true", 2, false}, {".check_money true", 3, false},
      {"", 5, true},          {".check_level true", 5, false}, {"", 1, false},       {"", -1, false},
  };
  for (const auto& c : cases) {
    CBuySuggestionSlot* slot = Slot(std::string("{ ") + c.flags + " .detectors none .default_suggestions none }");
    mSide.dryRun.clear();
    if (c.code >= 0) mSide.dryRun[s32(a)] = c.code;
    EXPECT_EQ(slot->CheckItem(a), c.accepted) << c.flags << " code " << c.code;
  }
  // Hidden items are refused unless "ignore_hidden" is false; a tag of ignore_check_item_tags skips
  // the shop altogether.
  mSide.dryRun.clear();
  mSide.dryRun[s32(Id("hidden_one"))] = 0;
  EXPECT_FALSE(Slot("{ .detectors none .default_suggestions none }")->CheckItem(Id("hidden_one")));
  EXPECT_TRUE(Slot("{ .ignore_hidden false .detectors none .default_suggestions none }")->CheckItem(Id("hidden_one")));
  EXPECT_TRUE(Slot("{ .ignore_check_item_tags [ free_look ] .detectors none .default_suggestions none }")
                  ->CheckItem(Id("tagged")));
}

TEST_F(BuySuggestionsTest, RulesFileSlotsTriggersAndDefaults) {
  mModule->Load(Doc(R"({
    .library { .pack { .items [ a nosuch b ] } .empty { .items [ nosuch ] } }
    .slot_config {
      .match_results_left { .detectors none .triggers { .on_start_match { .count 2 .game_mode SINGLEPLAYER }
                                                        .bogus { .count 1 } }
                            .default_suggestions [ pack ] }
      .match_results_right { .default_suggestions [ pack ] }
      .respawn { .detectors none .default_suggestions [ empty pack c ] }
      .play_singleplayer { .detectors none .default_suggestions [ ] }
      .MissionSkill { .detectors none .default_suggestions [ none empty ] }
      .not_a_slot { .detectors none .default_suggestions none } } })"));
  EXPECT_NE(mModule->GetSlot(0), nullptr);
  EXPECT_EQ(mModule->GetSlot(1), nullptr);  // "detectors" is required
  EXPECT_NE(mModule->GetSlot(2), nullptr);
  EXPECT_EQ(mModule->GetSlot(3), nullptr);  // no defaults and no "none"
  EXPECT_NE(mModule->GetSlot(5), nullptr);
  mSide.dryRun[s32(Id("a"))] = 0;
  mSide.dryRun[s32(Id("b"))] = 0;
  // The trigger waits for two single-player starts; multiplayer starts do not count.
  TMsgStartMatch single, multi;
  single.mSetup.mGameMode = GAME_MODE_SINGLEPLAYER;
  multi.mSetup.mGameMode = GAME_MODE_MULTIPLAYER;
  CBuySuggestionSlot* left = mModule->GetSlot(0);
  mApplication->SendMessage(single);
  mApplication->SendMessage(multi);
  EXPECT_EQ(left->GetBestSuggestion(), kNoSuggestion);
  mApplication->SendMessage(single);
  const u32 first = left->GetBestSuggestion();
  EXPECT_TRUE(first == Id("a") || first == Id("b"));
  EXPECT_EQ(left->GetBestSuggestion(), kNoSuggestion);  // re-armed by the success
  // "empty" is not a pack (all its items unknown): looked up as an item and skipped; the plain item
  // name "c" then ends the evaluation without a dry run.
  EXPECT_EQ(mModule->GetSlot(2)->GetBestSuggestion(), Id("c"));
  // The script functions and the query.
  CPropTable arguments;
  arguments.Add(NS("slot"), NS("respawn"));
  states->GetRootGraph()->ExecuteTrigger(NS("GetBestSuggestion"), arguments);
  TMsgQueryBestBuySuggestion query;
  query.mSlot = 2;
  mApplication->SendMessage(query);
  EXPECT_EQ(query.mItemId, s32(Id("c")));
  Raised().clear();
  states->GetRootGraph()->ExecuteTrigger(NS("CheckBestSuggestionAvailable"), arguments);
  EXPECT_EQ(Count("BestSuggestion_respawn_Available"), 1);
  // A purchase of the recommendation raises the bought action for that slot.
  TMsgBuyResponse bought;
  bought.mItemId = s32(Id("c"));
  bought.mResult = 0;
  mApplication->SendMessage(bought);
  EXPECT_EQ(Count("BUY_SUGGESTION_respawn_BOUGHT"), 1);
  states->GetRootGraph()->ExecuteTrigger(NS("ClearSuggestedItem"), arguments);
  EXPECT_EQ(mModule->GetBest(2), kNoSuggestion);
  query.mSlot = 9;
  mApplication->SendMessage(query);
  EXPECT_EQ(query.mItemId, -1);
}

}  // namespace
}  // namespace qoz::test
