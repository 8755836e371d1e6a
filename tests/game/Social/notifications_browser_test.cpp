// The social core's local notifications (templates, the platform store's entries, the listener and
// the launch's notifications), the Notifications executor's "schedule now", the in-game browser's
// frames, filter and close path, the rate-app prompt's set-up and conditions, and the connection
// checker's states.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SocialAppTest.h"
#include "Social/CBrowser.h"
#include "Social/CConnectionCheckerModule.h"
#include "Social/CLocalNotificationsModule.h"
#include "Social/CNotificationsService.h"
#include "Social/CPriorityQueues.h"
#include "Social/CRateAppNotificationsModule.h"
#include "gut/CGameDataQuery.h"
#include "qot/ptable/CPropTable.h"
#include "sal/clock.h"
#include "sal/local_notifications.h"
#include "sal/native_views.h"
#include "sal/open_url.h"
#include "shell/AppMain.h"
#include "support/SampleDocument.h"

namespace qoz::test {
namespace {

using namespace qoz::social;
using namespace qoz::social::notifications;
using url::CBrowser;
using url::CURLBrowser;
using url::TTexts;

// 2026-03-10 12:00:00 in the test's time zone (UTC).
s64 FixedNow() { return 1773144000; }

struct TEntry {
  std::string body, sound, image;
  s32 badge = 0;
  s64 date = 0;
  std::vector<std::pair<std::string, std::string>> info;
};
void Collect(void* self, const sal::TLocalNotification& e) {
  TEntry entry{e.mBody, e.mSound, e.mLaunchImage, e.mBadge, e.mFireDate, {}};
  for (u32 i = 0; i < e.mUserInfoCount; ++i) entry.info.emplace_back(e.mUserInfoKeys[i], e.mUserInfoValues[i]);
  static_cast<std::vector<TEntry>*>(self)->push_back(entry);
}
std::vector<TEntry> Pending() {
  std::vector<TEntry> all;
  sal::TakeDueLocalNotifications(s64(1) << 40, 1000, &Collect, &all);
  return all;
}

class NotificationsTest : public SocialAppTest {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    SocialAppTest::SetUp();
    const std::string bundle = mTmp / "bundle";
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle + "/ding.caf") << "x";
    setenv("QOZ_DATA_DIR", bundle.c_str(), 1);
    utils::SNotificationDate::SetNowSource(&FixedNow);
    sDelivered.clear();
  }
  void TearDown() override {
    DestroyLocalNotificationsListener();
    CLocalNotification::DestroyInstance();
    utils::SNotificationDate::SetNowSource(nullptr);
    sal::CloseLocalNotificationStore();
    unsetenv("QOZ_DATA_DIR");
    SocialAppTest::TearDown();
  }
  static void Delegate(const CPropTable& notification) {
    const qot::HashStringCS* body = notification.FindValue<qot::HashStringCS>(qot::HashStringNS("alertBody"));
    sDelivered.push_back(body ? body->c_str() : "");
  }
  static std::vector<std::string> sDelivered;
};
std::vector<std::string> NotificationsTest::sDelivered;

TEST_F(NotificationsTest, TemplatesTakeTheFirstNameTheirBadgesAndCalendarOffsets) {
  TSampleDoc doc(R"({ .NotificationsConfiguration { .LocalNotifications [
      { .Name a .Body "first" .OffsetDate { .Day 1 .Hour 25 } }
      { .Name a .Body "second" }
      { .Name b .BadgeCount 0 .SoundName "" .CustomData [ { .Key k .Object v } { .Key lonely } ] }
      { .Name c .BadgeCount "many" } ] } })");
  ASSERT_TRUE(doc.ok);
  CLocalNotificationsModule module;
  module.LoadConfiguration(doc.Lock(), &Delegate);
  ASSERT_EQ(module.GetTemplates().size(), 3u);
  const utils::SNotificationInfo* a = module.FindTemplate(qot::HashStringNS("a"));
  ASSERT_TRUE(a);
  EXPECT_EQ(std::string(a->mBody.c_str()), "first");
  EXPECT_EQ(a->mBadgeCount, 1);
  // Now + 25 hours (13:00 the next day), then one calendar day more.
  EXPECT_EQ(a->mDate.ToUnixTime(), FixedNow() + 25 * 3600 + 86400);
  const utils::SNotificationInfo* b = module.FindTemplate(qot::HashStringNS("b"));
  EXPECT_EQ(b->mBadgeCount, 0);
  ASSERT_EQ(b->mCustomKeys.size(), 1u);
  EXPECT_EQ(module.FindTemplate(qot::HashStringNS("c"))->mBadgeCount, 0);
}

TEST_F(NotificationsTest, ScheduleCountsBadgesKeepsItsOwnNamesAndChecksTheBundle) {
  CLocalNotification* facade = CLocalNotification::GetInstance();
  utils::SNotificationDate later;
  later.FromUnixTime(FixedNow() + 3600);
  const TTexts none;
  // Three of any owner with badges 1, 1 and 2.
  for (s32 badge : {1, 1, 2}) {
    sal::TLocalNotification other;
    other.mFireDate = FixedNow() + 60;
    other.mBadge = badge;
    const char* keys[] = {CLocalNotification::kNameKey};
    const char* values[] = {"shared"};
    other.mUserInfoCount = 1, other.mUserInfoKeys = keys, other.mUserInfoValues = values;
    ASSERT_GT(sal::ScheduleLocalNotificationEntry(other), 0);
  }
  ASSERT_GT(facade->Schedule("shared", "", "mine", "Open", "", "", 0, later, none, none), 0);
  // Replacing "shared" withdraws the game's own only: the three strangers stay.
  ASSERT_GT(facade->Schedule("next", "shared", "replacer", "Open", "nosuch.caf", "ding.caf", 3, later, TTexts{"k"},
                             TTexts{}), 0);
  const std::vector<TEntry> all = Pending();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3].body, "replacer");
  // 1 + 1 + 2 + 3 (the strangers and the new one's own badge).
  EXPECT_EQ(all[3].badge, 7);
  EXPECT_EQ(all[3].sound, "default");
  EXPECT_EQ(all[3].image, "ding.caf");
  // Lists of unequal length: no name, the owner only.
  ASSERT_EQ(all[3].info.size(), 1u);
  EXPECT_EQ(all[3].info[0].second, "Quillbrawler");
  EXPECT_EQ(all[3].date, FixedNow() + 3600);

  // Badge 5 from 1, 1 and 2 with the argument 0; an empty sound name is kept empty.
  for (s32 badge : {1, 1, 2}) {
    sal::TLocalNotification other;
    other.mFireDate = FixedNow() + 60;
    other.mBadge = badge;
    ASSERT_GT(sal::ScheduleLocalNotificationEntry(other), 0);
  }
  ASSERT_GT(facade->Schedule("x", "", "b", "", "", "", 0, later, none, none), 0);
  const std::vector<TEntry> again = Pending();
  ASSERT_EQ(again.size(), 4u);
  EXPECT_EQ(again[3].badge, 5);
  EXPECT_EQ(again[3].sound, "");
}

TEST_F(NotificationsTest, TheListenerHearsOnlyTheGamesOwnAndTheLaunchNotifications) {
  // Due before the listener exists: the shell keeps it as the launch's notification.
  CLocalNotification::GetInstance();
  utils::SNotificationDate past;
  past.FromUnixTime(sal::GetUnixTime() - 5);
  ASSERT_GT(CLocalNotification::GetInstance()->Schedule("n", "", "came due", "", "", "", 1, past, {}, {}), 0);
  struct TAny final : sal::ILocalNotificationListener {
    void didReceiveLocalNotification(const CPropTable&) override {}
  } any;
  sal::AddLocalNotificationListener(&any);
  EXPECT_EQ(sal::DeliverLaunchLocalNotifications(), 1u);
  sal::RemoveLocalNotificationListener(&any);
  CLocalNotification::SetApplicationIconBadgeNumber(3);
  InstallLocalNotificationsListener(&Delegate);
  EXPECT_EQ(sDelivered, std::vector<std::string>({"came due"}));
  EXPECT_EQ(CLocalNotification::GetApplicationIconBadgeNumber(), 0);

  // Another owner's, or one without user information: neither badge nor delegate.
  CLocalNotification::SetApplicationIconBadgeNumber(2);
  CPropTable stranger;
  stranger.CreateBody();
  sal::DeliverLocalNotification(stranger);
  CPropTable info;
  info.CreateBody();
  info.Add<qot::HashStringCS>(qot::HashStringNS(CLocalNotification::kOwnerKey), qot::HashStringCS("Someone"));
  stranger.Add<CPropTable>(qot::HashStringNS("userInfo"), info);
  sal::DeliverLocalNotification(stranger);
  EXPECT_EQ(sDelivered.size(), 1u);
  EXPECT_EQ(CLocalNotification::GetApplicationIconBadgeNumber(), 2);
  // Withdrawn with End: nothing reaches it after.
  DestroyLocalNotificationsListener();
  sal::ClearLaunchLocalNotifications();
}

// A queue with the Notifications service and another request in flight.
TEST_F(NotificationsTest, SchedulingNowLeavesTheRequestInFlightAlone) {
  TSampleDoc doc(R"({ .PriorityQueue [ [ Notifications 0 ] [ Friends 0 ] ]
                      .NotificationsConfiguration { .Services [ LocalNotifications ] } })");
  struct TStarts : IRequestService {
    void Execute(CPriorityQueues& queue, u32 service) override { queue.BeginRequest(service); }
    ECompletion OnCompletion(CPriorityQueues&, const qot::HashStringNS&, const qot::HashStringNS&) override { return kNoMatch; }
  } friends;
  CNotificationsService notificationsService;
  CPriorityQueues queue;
  queue.SetService(CPriorityQueues::kNotifications, &notificationsService);
  queue.SetService(CPriorityQueues::kFriends, &friends);
  queue.SetNetworkProbe(dtl::delegate<bool()>([] { return true; }));
  queue.ReadConfiguration(doc.Lock(), &Delegate);
  ASSERT_TRUE(app->GetModuleManager()->FindModule<CLocalNotificationsModule>());
  queue.AppendRecord(CPriorityQueues::kFriends, cfg::CreateObject<queue::TFriendsRequest>(0));
  queue.Update(0);
  ASSERT_EQ(queue.GetState(), u32(CPriorityQueues::kInFlight));
  const char* texts[5] = {"", "Ink is dry", "Write", "", ""};
  const s32 date[6] = {0, 0, 0, 1, 0, 0};
  queue.ScheduleLocalNotification("ink", texts, 1, date, nullptr, nullptr, true);
  EXPECT_EQ(queue.GetState(), u32(CPriorityQueues::kInFlight));
  EXPECT_EQ(queue.GetCurrentService(), u32(CPriorityQueues::kFriends));
  EXPECT_TRUE(queue.GetList(CPriorityQueues::kNotifications).empty());
  const std::vector<TEntry> all = Pending();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].body, "Ink is dry");
  EXPECT_EQ(all[0].date, FixedNow() + 3600);
  CPriorityQueues::Shutdown();
}

// ---- the browser ----

class BrowserTest : public SocialAppTest {
 protected:
  void TearDown() override {
    CURLBrowser::Release();
    CBrowser::Release();
    sal::SetOpenURLHandler(nullptr);
    SocialAppTest::TearDown();
  }
  static std::vector<std::string>& Opened() {
    static std::vector<std::string> opened;
    return opened;
  }
  static void Open(const char* url) { Opened().push_back(url); }
};

TEST_F(BrowserTest, FramesOfTheDefaultsAndOfAConfiguration) {
  const url::TBrowserFrames frames = url::ComputeBrowserFrames(CBrowser(), 480, 320);
  EXPECT_EQ(std::vector<s32>(frames.mWebView, frames.mWebView + 4), std::vector<s32>({30, 30, 420, 260}));
  EXPECT_TRUE(frames.mRounded);
  EXPECT_EQ(frames.mCornerRadius, 10u);
  EXPECT_FLOAT_EQ(frames.mBorderWidth, 2.75f);
  EXPECT_FLOAT_EQ(frames.mBorderColor[0], 0.43f);
  EXPECT_EQ(std::vector<s64>(frames.mButton, frames.mButton + 4), std::vector<s64>({425, 7, 48, 48}));
  EXPECT_STREQ(frames.mNormalImage, "webview_close_pressed.png");

  TSampleDoc doc(R"({ .BrowserConfiguration { .WindowRoundedCorners { .Enabled 2 } .WhenToCallPopUp Sometimes } })");
  CBrowser browser;
  browser.LoadConfiguration(doc.Lock());
  const url::TBrowserFrames configured = url::ComputeBrowserFrames(browser, 480, 320);
  EXPECT_FALSE(configured.mRounded);
  EXPECT_FLOAT_EQ(configured.mBorderWidth, 0.0f);
  EXPECT_STREQ(configured.mNormalImage, "");
  EXPECT_STREQ(configured.mHighlightedImage, "");
  EXPECT_EQ(browser.GetWhenToCallPopUp(), u32(CBrowser::kPopUpNever));
}

TEST_F(BrowserTest, TheNavigationFilter) {
  const TTexts prefixes{"https://store.example/"}, full{"https://example.org/exact"};
  EXPECT_EQ(url::FilterNavigation("qoz:close", prefixes, full, true), url::kNavigationRefuse);
  EXPECT_EQ(url::FilterNavigation("https://store.example/item", prefixes, full, true), url::kNavigationOpenOutside);
  EXPECT_EQ(url::FilterNavigation("https://store.example/item", prefixes, full, false), url::kNavigationRefuse);
  EXPECT_EQ(url::FilterNavigation("https://example.org/exact", prefixes, full, false), url::kNavigationRefuse);
  EXPECT_EQ(url::FilterNavigation("https://example.org/exact/more", prefixes, full, false), url::kNavigationLoad);
  EXPECT_EQ(url::FilterNavigation("https://store.exampl", prefixes, full, true), url::kNavigationLoad);
  // The longest legitimate address loads; one beyond the bound is refused.
  const std::string longest = "https://a.example/" + std::string(url::kMaxNavigationURL - 18, 'x');
  EXPECT_EQ(url::FilterNavigation(longest.c_str(), prefixes, full, false), url::kNavigationLoad);
  EXPECT_EQ(url::FilterNavigation((longest + "x").c_str(), prefixes, full, false), url::kNavigationRefuse);
  EXPECT_FALSE(sal::IsOpenableURL("file:///etc/passwd"));
  EXPECT_FALSE(sal::IsOpenableURL("https://a.example/\nrm"));
  EXPECT_TRUE(sal::IsOpenableURL("https://store.example/item"));
}

TEST_F(BrowserTest, BrowseEndsThroughTheClosePathOnceAndASecondPageIsNotOpened) {
  CBrowser::GetInstance()->mActionWhenClosed = qot::HashStringNS("BrowserClosed");
  CURLBrowser* browser = CURLBrowser::GetInstance();
  browser->Browse("https://example.org/", {}, {}, false);
  browser->Browse("https://example.org/second", {}, {}, false);
  EXPECT_TRUE(CURLBrowser::IsViewOpen());
  EXPECT_EQ(Count("URLBrowse_Ko"), 0u);
  sal::DeliverNativeViewEvents();
  EXPECT_EQ(Count("BrowserClosed"), 1u);
  EXPECT_EQ(Count("URLBrowse_Ko"), 1u);
  EXPECT_EQ(Count("URLBrowse_Ok"), 0u);
  EXPECT_FALSE(CURLBrowser::IsViewOpen());
  EXPECT_FALSE(browser->IsBusy());
  sal::DeliverNativeViewEvents();
  EXPECT_EQ(Count("URLBrowse_Ko"), 1u);
  url::TText out("stale");
  browser->RetrieveFromJavascript("document.title", out);
  EXPECT_TRUE(out.empty());
}

// The service goes (the queue's shutdown) before the page's own close arrives: the close reaches
// nothing that is gone, and a service made again opens pages again.
TEST_F(BrowserTest, ReleasedWithAPageOpenTheServiceLeavesNoCallbackBehind) {
  CURLBrowser::GetInstance()->Browse("https://example.org/", {}, {}, false);
  CURLBrowser::Release();
  EXPECT_FALSE(CURLBrowser::IsViewOpen());
  sal::DeliverNativeViewEvents();
  EXPECT_EQ(Count("URLBrowse_Ko"), 0u);
  CURLBrowser::GetInstance()->Browse("https://example.org/again", {}, {}, false);
  EXPECT_TRUE(CURLBrowser::IsViewOpen());
  sal::DeliverNativeViewEvents();
  EXPECT_EQ(Count("URLBrowse_Ko"), 1u);
}

// ---- the rate-app prompt ----

class RateAppTest : public SocialAppTest {
 protected:
  void SetUp() override {
    SocialAppTest::SetUp();
    CRatingPrompt::SetClock(&Clock);
    sNow = 1773144000;
  }
  void TearDown() override {
    CRatingPrompt::DestroyInstance();
    CRatingPrompt::SetClock(nullptr);
    SocialAppTest::TearDown();
  }
  static s64 Clock() { return sNow; }
  static s64 sNow;
};
s64 RateAppTest::sNow = 0;

TEST_F(RateAppTest, ConfigurationDefaultsAndWhatIsNotAnAppId) {
  struct TCase {
    const char* doc;
    bool setUp;
    s32 events;
  } cases[] = {
      {R"({ .NotificationsConfiguration { .RateApplication { .AppId 42 } } })", true, -1},
      {R"({ .NotificationsConfiguration { .RateApplication { .AppId 42 .SignificalUntilPrompt 5.0 } } })", true, -1},
      {R"({ .NotificationsConfiguration { .RateApplication { .AppId 42 .SignificalUntilPrompt 5 } } })", true, 5},
      {R"({ .NotificationsConfiguration { .RateApplication { .AppId "42" } } })", false, -1},
      {R"({ })", false, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.doc);
    CRatingPrompt::DestroyInstance();
    TSampleDoc doc(c.doc);
    CRateAppNotificationsModule module;
    module.Init();
    module.LoadConfiguration(doc.Lock(), false);
    EXPECT_EQ(CRatingPrompt::Exists() && CRatingPrompt::GetInstance()->IsSetUp(), c.setUp);
    if (!c.setUp) {
      EXPECT_EQ(module.GetAppId(), -1);
      continue;
    }
    const TRatingPromptSetup& setup = CRatingPrompt::GetInstance()->GetSetup();
    EXPECT_EQ(setup.mAppId, 42);
    EXPECT_EQ(std::string(setup.mTitle.c_str()), "Rate %@");
    EXPECT_EQ(std::string(setup.mCancelButton.c_str()), "No, Thanks");
    EXPECT_EQ(setup.mDaysUntilPrompt, 30u);
    EXPECT_EQ(setup.mUsesUntilPrompt, 20u);
    EXPECT_EQ(setup.mDaysBeforeReminding, 1u);
    EXPECT_EQ(setup.mSignificantEventsUntilPrompt, c.events);
    EXPECT_GE(CRatingPrompt::GetInstance()->GetCounters().mUses, 1u);
  }
}

TEST_F(RateAppTest, ThePromptShowsAfterItsDaysAndUsesAndRemindsLater) {
  CRateAppNotificationsModule module;
  module.Init();
  for (u32 use = 1; use <= 3; ++use) {
    module.SetUpRatingPrompt(7, "Rate %@", "Enjoying %@?", "No", "Rate", "Later", 2, 3, 1, -1, false);
    EXPECT_FALSE(CRatingPrompt::GetInstance()->IsShown()) << use;
  }
  // Three uses, but not yet two days since the first.
  sNow += 2 * 86400;
  module.SetUpRatingPrompt(7, "Rate %@", "Enjoying %@?", "No", "Rate", "Later", 2, 3, 1, -1, false);
  CRatingPrompt* prompt = CRatingPrompt::GetInstance();
  ASSERT_TRUE(prompt->IsShown());
  gui::CGameDataQuery query;
  query.mKey = qot::HashStringNS("message");
  EXPECT_STREQ(prompt->GetString(query), "Enjoying The Quillbrawler?");
  EXPECT_TRUE(prompt->OnAction(qot::HashStringNS(CRatingPrompt::kRemindAction)));
  EXPECT_FALSE(prompt->IsShown());
  EXPECT_FALSE(prompt->ShouldShow(sNow + 3600));
  EXPECT_TRUE(prompt->ShouldShow(sNow + 86400));
  // The counters live in the save folder's file, read back bounded.
  CRatingPrompt::TCounters counters;
  const std::string text = "first_use 12\nuses 99999999999\nrated 1\nversion 1.0\ngarbage\n";
  ASSERT_TRUE(CRatingPrompt::ParseCounters(text.data(), u32(text.size()), counters));
  EXPECT_EQ(counters.mFirstUse, 12);
  EXPECT_EQ(counters.mUses, 0u);
  EXPECT_TRUE(counters.mRated);
  EXPECT_STREQ(counters.mVersion, "1.0");
}

// ---- the connection checker ----

bool gUp = false, gNetwork = true;
bool Up() { return gUp; }
bool Network() { return gNetwork; }

TEST_F(BrowserTest, TheConnectionCheckersStates) {
  modules::CConnectionCheckerModule::SetProbes(&Up, &Network);
  modules::CConnectionCheckerModule checker;
  EXPECT_EQ(checker.Check(), 0);
  struct TCase {
    bool up, network;
    s32 state;
    bool shown;
    u32 raised;
  } steps[] = {
      {false, true, 1, true, 0},   // armed, waiting: the pop-up opens
      {false, true, 1, true, 0},   // and stays
      {true, true, 0, true, 1},    // the service is up: closed, the action raised
  };
  checker.Arm("data/gui/ui/connection_checker.ui.bin", qot::HashStringNS("WallUp"));
  for (const TCase& s : steps) {
    gUp = s.up, gNetwork = s.network;
    EXPECT_EQ(checker.Check(), s.state);
    EXPECT_EQ(checker.IsPopupShown(), s.shown);
    EXPECT_EQ(Count("WallUp"), s.raised);
  }
  // Without network: ends at once, no action.
  gUp = false, gNetwork = false;
  checker.Arm("", qot::HashStringNS("WallUp"));
  EXPECT_EQ(checker.Check(), 0);
  EXPECT_EQ(Count("WallUp"), 1u);
  modules::CConnectionCheckerModule::SetProbes(nullptr, nullptr);
}

}  // namespace
}  // namespace qoz::test
