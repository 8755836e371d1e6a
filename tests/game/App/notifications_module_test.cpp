// The notifications module driven headless: indicator and banner timing read through its queues and
// providers, located notifications and their conditions, the configuration with its checks of what
// it names, the rental alerts' levels, and the texts made without printf.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Notifications/CNotificationsGameModule.h"
#include "Modules/Profile/OnlineProfileMessages.h"
#include "Data/StatIds.h"
#include "Game/CChannel.h"
#include "Game/OnlineMessages.h"
#include "Game/WeakPtr.h"
#include "GuiControls/GuiControlMessages.h"
#include "Hud/NotificationMessages.h"
#include "Profile/ProfileMessages.h"
#include "game/Data/DataTestRes.h"
#include "qot/io/CFileSystem.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/ResFile.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;

u32 gRefTime = 0;
u32 gLaunches = 0;
u32 RefTime() { return gRefTime; }
u32 Launches() { return gLaunches; }

struct TPopups : CWeakRefTarget {
  std::vector<std::string> shown, hidden;
  static std::string Name(const CPropTable& t) {
    const auto* text = t.HasBody() ? t.FindValue<qot::HashStringCS>(NS("name")) : nullptr;
    return text ? text->c_str() : "?";
  }
  void OnShow(const TMsgShowPopup* m) { shown.push_back(Name(m->mArguments)); }
  void OnHide(const TMsgHidePopup* m) { hidden.push_back(Name(m->mArguments)); }
  std::vector<s32> rentalRequests;
  void OnRentalRequest(const TMsgGetOnlineRentingAlertsConfigRequest* m) { rentalRequests.push_back(m->mRequestId); }
};

class NotificationsTest : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    gRefTime = 1000000;
    gLaunches = 0;
    CLocatedNotificationCondition::SetSources({&RefTime, &Launches});
    application = std::make_unique<CChannel>("Application");
    application->RegisterCallback<TMsgShowPopup>(&popups, &TPopups::OnShow);
    application->RegisterCallback<TMsgHidePopup>(&popups, &TPopups::OnHide);
    application->RegisterCallback<TMsgGetOnlineRentingAlertsConfigRequest>(&popups, &TPopups::OnRentalRequest);
    module = std::make_unique<CNotificationsGameModule>();
    ASSERT_EQ(module->Init(), 1);
  }
  void TearDown() override {
    module.reset();
    application->RemoveAllCallbacks(&popups);
    application.reset();
    CLocatedNotificationCondition::SetSources({});
    CRentalAlerts::SetLookups({});
    StatesAppTest::TearDown();
  }
  void Show(s32 kind, const char* text = nullptr, const char* argument = nullptr) {
    TMsgShowNotification msg;
    msg.mText = text;
    msg.mArgument = argument;
    msg.mKind = kind;
    application->SendMessage(msg);
  }
  void Check(const char* location) {
    CPropTable args;
    args.CreateBody();
    args.Add<NS>(NS("location"), NS(location));
    args.Add<NS>(NS("on_none_pending"), NS("NONE_PENDING"));
    module->CheckNotificationOnLocation(args);
  }

  std::unique_ptr<CChannel> application;
  TPopups popups;
  std::unique_ptr<CNotificationsGameModule> module;
};

TEST_F(NotificationsTest, IndicatorsFollowTheirRules) {
  // Two "done" in a row: the second restarts the first's visible time instead of queueing.
  Show(7);
  module->Update(1000);
  ASSERT_EQ(module->GetIndicators().size(), 1u);
  EXPECT_EQ(module->GetIndicators()[0].mPhase, 1);
  Show(7);
  ASSERT_EQ(module->GetIndicators().size(), 1u);
  EXPECT_EQ(module->GetIndicators()[0].mElapsed, 0u);
  module->Update(1000);  // 1000 of 1500 since the restart: still shown
  EXPECT_EQ(module->GetIndicators()[0].mPhase, 1);
  module->Update(600);
  EXPECT_EQ(module->GetIndicators()[0].mPhase, 2);
  module->Update(600);
  EXPECT_TRUE(module->GetIndicators().empty());

  // "Failed" stays until another indicator comes.
  Show(8);
  for (int i = 0; i < 100; ++i) module->Update(100);
  ASSERT_EQ(module->GetIndicators().size(), 1u);
  EXPECT_EQ(module->GetIndicators()[0].mType, 8);
  Show(6);
  ASSERT_EQ(module->GetIndicators().size(), 1u);
  EXPECT_EQ(module->GetIndicators()[0].mType, 6);
  EXPECT_EQ(module->GetIndicators()[0].mPhase, 0);

  // A "waiting" below 1500 ms is kept and the new one queued behind it; one shown longer is replaced.
  module->Update(700);
  Show(7);
  ASSERT_EQ(module->GetIndicators().size(), 2u);
  EXPECT_EQ(module->GetIndicators()[1].mType, 7);
  module->Update(1000);
  module->Update(1000);
  EXPECT_EQ(module->GetIndicators().size(), 2u);
  // Shown past its visible time with another queued: it jumps to the end of its fade-out.
  module->Update(10);
  ASSERT_EQ(module->GetIndicators().size(), 1u);
  EXPECT_EQ(module->GetIndicators()[0].mType, 7);
}

// The developer keys ";", "<" and "=" show the waiting, done and failed indicators with empty texts,
// on a press only, and leave the key to the others; the same codes without the developer bit (Delete
// is 60 in a match) show nothing.
TEST_F(NotificationsTest, DeveloperKeysShowTheIndicators) {
  const auto key = [&](s32 code, s32 action, u32 modifiers) {
    qot::input::TInputEventButton event;
    event.mKind = qot::input::EInputEventKind_Button;
    event.mAction = action;
    event.mKey = code;
    event.mModifiers = modifiers;
    return module->OnKey(event);
  };
  const s32 press = qot::input::EButtonAction_Pressed, release = qot::input::EButtonAction_Released;
  EXPECT_EQ(key(';', press, 0), 0);
  EXPECT_EQ(key('<', press, 0), 0);
  EXPECT_EQ(key('=', release, 1), 0);
  EXPECT_EQ(key(':', press, 1), 0);
  EXPECT_EQ(key('>', press, 1), 0);
  EXPECT_TRUE(module->GetIndicators().empty());
  const struct {
    s32 code;
    s32 type;
  } cases[] = {{';', 6}, {'<', 7}, {'=', 8}};
  for (const auto& c : cases) {
    module->Update(2000);  // a waiting indicator past its visible time is replaced
    EXPECT_EQ(key(c.code, press, 1), 0) << c.code;
    ASSERT_FALSE(module->GetIndicators().empty()) << c.code;
    EXPECT_EQ(module->GetIndicators().back().mType, c.type);
    EXPECT_STREQ(module->GetIndicators().back().mText, "");
  }
}

TEST_F(NotificationsTest, BannersOneAtATimeAndTypeNineEmptiesTheQueue) {
  gui::IInformationProvider* info = gui::IInformationProvider::Find(NS("NotificationsProvider"));
  ASSERT_NE(info, nullptr);
  Show(2, "Level %s reached!", "7");
  Show(0, "%s unlocked", "Sharp quill");
  module->Update(10);
  EXPECT_STREQ(info->GetText(NS("text")), "Level 7 reached!");
  EXPECT_STREQ(info->GetText(NS("background")), "data/gui/uncompressed/HUD_levelup_lateral_panel.tex");
  EXPECT_EQ(info->GetValue(NS("achievement")), 0.0f);
  const float whole = module->GetInTime(2) + module->GetVisibleTime(2) + module->GetOutTime(2);
  for (float t = 0; t < whole + 100; t += 50) module->Update(50);
  EXPECT_STREQ(info->GetText(NS("text")), "Sharp quill unlocked");
  EXPECT_EQ(info->GetValue(NS("achievement")), 1.0f);
  Show(9);
  EXPECT_TRUE(module->GetBanners().empty());
  EXPECT_STRCASEEQ(info->GetText(NS("text")), "text");  // no banner: the key's own text
  EXPECT_EQ(info->GetValue(NS("achievement")), 0.0f);
}

TEST(NotificationTextTest, TranslationsAreNeverPrintfFormats) {
  struct {
    const char* format;
    const char* argument;
    const char* expected;
  } cases[] = {
      {"Level %s reached!", "7", "Level 7 reached!"},
      {"Level %d reached!", "12", "Level 12 reached!"},
      {"%d coins", "many", "%d coins"},  // a number asked, no number given: shown as it stands
      {"%s and %s", "a", "%s and %s"},   // two conversions for one argument
      {"%n%s%x", "a", "%n%s%x"},
      {"100%% done %s", "now", "100% done now"},
      {"trailing %", "x", "trailing %"},
      {"no conversion", "x", "no conversion"},
  };
  for (const auto& c : cases) {
    char out[256];
    FormatNotificationText(c.format, c.argument, out, sizeof out);
    EXPECT_STREQ(out, c.expected) << c.format;
  }
  char small[6];
  FormatNotificationText("%s", "abcdefghij", small, sizeof small);
  EXPECT_STREQ(small, "abcde");
}

TEST_F(NotificationsTest, ConditionsAsATable) {
  datatest::TextRes doc(R"({
    .max2 { .type count .max_count 2 }
    .delay3 { .type count .delay_count 3 }
    .launches { .type count .launch_count 2 .initial_value 1 }
    .daily { .type time .time_interval 24 }
    .cmp { .type stat_value .player_stat level .value [ gteq 5 ] }
    .eq { .type stat_value .user_stat level .value 3 }
    .badcmp { .type stat_value .player_stat level .value [ around 5 ] }
    .unknownstat { .type stat_value .player_stat no_such_stat_anywhere .value 1 }
    .nocount { .type count }
    .nocoin { .type coin_gained .coin NoSuchCoin .sources [ GameGrindSP ] }
    .nosource { .type coin_gained .coin Grind .sources [ NotASource ] }
    .unknown { .type teleport }
  })");
  ASSERT_TRUE(doc.ok);
  InitStatIds();
  auto make = [&](const char* name) {
    return std::unique_ptr<CLocatedNotificationCondition>(CLocatedNotificationCondition::Create(NS(name), doc[name]));
  };
  for (const char* dropped : {"badcmp", "unknownstat", "nocount", "nocoin", "nosource", "unknown"})
    EXPECT_EQ(make(dropped), nullptr) << dropped;

  auto max2 = make("max2");
  EXPECT_TRUE(max2->IsMet());
  max2->OnShown();
  EXPECT_TRUE(max2->IsMet());
  max2->OnShown();
  EXPECT_FALSE(max2->IsMet());

  auto delay3 = make("delay3");
  EXPECT_FALSE(delay3->IsMet());
  EXPECT_FALSE(delay3->IsMet());
  EXPECT_TRUE(delay3->IsMet());  // the third check
  delay3->OnShown();
  EXPECT_FALSE(delay3->IsMet());

  auto launches = make("launches");
  gLaunches = 2;
  EXPECT_FALSE(launches->IsMet());
  gLaunches = 3;
  EXPECT_TRUE(launches->IsMet());
  launches->OnShown();
  EXPECT_FALSE(launches->IsMet());

  auto daily = make("daily");
  gRefTime = 0;
  EXPECT_FALSE(daily->IsMet());  // no reference time yet
  gRefTime = 1000000;
  EXPECT_TRUE(daily->IsMet());
  daily->OnShown();
  gRefTime += 86399;
  EXPECT_FALSE(daily->IsMet());
  gRefTime += 1;
  EXPECT_TRUE(daily->IsMet());

  auto cmp = make("cmp");
  ASSERT_NE(cmp, nullptr);
  auto* stat = static_cast<CLocatedNotificationConditionStatValue*>(cmp.get());
  EXPECT_EQ(stat->mComparison, CLocatedNotificationConditionStatValue::kGtEq);
  EXPECT_EQ(stat->mValue, 5.0f);
  EXPECT_EQ(stat->mSource, 1);
  EXPECT_FALSE(cmp->IsMet());  // no profile: false
  auto eq = make("eq");
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(static_cast<CLocatedNotificationConditionStatValue*>(eq.get())->mComparison,
            CLocatedNotificationConditionStatValue::kEq);
  EXPECT_TRUE(CLocatedNotificationConditionStatValue::Compare(3, 5.0f, 5.0f));
  EXPECT_FALSE(CLocatedNotificationConditionStatValue::Compare(4, 5.0f, 5.0f));
  EXPECT_FALSE(CLocatedNotificationConditionStatValue::Compare(9, 5.0f, 5.0f));
}

TEST_F(NotificationsTest, CoinGainedHearsOnlyItsCoinAndSources) {
  datatest::TextRes doc(R"({ .c { .type coin_gained .coin Grind .sources [ GameGrindSP MissionsReward Nonsense ] } })");
  std::unique_ptr<CLocatedNotificationCondition> c(CLocatedNotificationCondition::Create(NS("c"), doc["c"]));
  ASSERT_NE(c, nullptr);
  TMsgAddCoins coins;
  coins.mCoinType = COIN_TYPE_PREMIUM;
  coins.mSource = COIN_SOURCE_GAME_GRIND_SP;
  application->SendMessage(coins);
  EXPECT_FALSE(c->IsMet());
  coins.mCoinType = COIN_TYPE_GRIND;
  application->SendMessage(coins);
  EXPECT_TRUE(c->IsMet());
  c->OnShown();
  EXPECT_FALSE(c->IsMet());
}

TEST_F(NotificationsTest, ConfigurationLocationsAndWhatADownloadedCopyMayName) {
  datatest::TextRes data(R"({ .located_notifications {
    .first { .locations [ Home Home Shop ] .text "FIRST" .title "T1" .popup_params { .name "first" }
             .conditions { .twice { .type count .max_count 2 } .odd { .type teleport } } }
    .second { .locations [ Home ] .url "https://example.com/x" .popup_params { .name "second" } }
    .textless { .text "NO_PLACE" }
    .replaced { .locations [ Shop ] .text "OLD" }
  } })");
  module->LoadConfiguration(data.root());
  ASSERT_EQ(module->GetLocatedNotifications().size(), 3u);
  EXPECT_EQ(module->GetLocatedNotifications()[0]->GetLocationCount(), 2u);
  EXPECT_EQ(module->GetLocatedNotifications()[0]->GetConditionCount(), 1u);
  ASSERT_NE(module->FindLocation(NS("Home")), nullptr);
  EXPECT_EQ(module->FindLocation(NS("Home"))->GetCount(), 2u);

  // The downloaded copy: a failing definition removes the data's one of its name; a pop-up layout
  // outside the game's, a script action or a plain-HTTP link is refused.
  datatest::TextRes copy(R"({ .located_notifications {
    .replaced { .text "NEW" }
    .evil_file { .locations [ Home ] .text "X" .popup_params { .file @"save/profile.dat" } }
    .evil_action { .locations [ Home ] .text "X" .popup_params { .on_accept_action "EraseGameData;X" } }
    .evil_url { .locations [ Home ] .url "http://example.com/" }
  } })");
  module->LoadConfiguration(copy.root());
  ASSERT_EQ(module->GetLocatedNotifications().size(), 2u);
  EXPECT_EQ(module->FindLocation(NS("Shop"))->GetCount(), 1u);

  // Checking walks on through the location; a notification whose conditions fail is skipped.
  Check("Home");
  EXPECT_EQ(popups.shown, std::vector<std::string>{"first"});
  EXPECT_STREQ(module->GetData().TextFor(NS("text")), "FIRST");
  Check("Home");
  EXPECT_EQ(popups.shown, (std::vector<std::string>{"first", "second"}));
  EXPECT_STREQ(module->GetData().TextFor(NS("url")), "https://example.com/x");
  Raised().clear();
  Check("Home");
  EXPECT_EQ(Count("NONE_PENDING"), 1u);
  EXPECT_EQ(module->GetSelectedLocation(), nullptr);
  Check("Home");  // a fresh walk: "first" (its second and last showing), "second", then none
  Check("Home");
  Check("Home");
  EXPECT_EQ(popups.shown, (std::vector<std::string>{"first", "second", "first", "second"}));
  Check("Nowhere");
  EXPECT_EQ(Count("NONE_PENDING"), 3u);
}

// The downloaded copy is read only up to a bound in bytes: a copy as large as the game services'
// largest answer (256 definitions, every text at its bound) loads whole; a file past the bound is
// not read at all.
TEST_F(NotificationsTest, TheDownloadedCopyIsBoundedInBytes) {
  const std::string text(CLocatedNotification::kMaxTextBytes, 't');
  const auto definitions = [&](u32 count, const char* prefix, const char* location) {
    std::string out;
    for (u32 i = 0; i < count; ++i) {
      out += "." + std::string(prefix) + std::to_string(i) + " { .locations [ " + location;
      for (u32 l = 1; l < CLocatedNotification::kMaxLocations; ++l) out += " Place" + std::to_string(l);
      out += " ] .text \"" + text + "\" .title \"" + text + "\" .url \"https://" + text.substr(8) + "\" .popup_params {";
      for (u32 p = 0; p < 12; ++p) out += " .p" + std::to_string(p) + " \"" + text + "\"";
      out += " } .conditions { .a { .type count .max_count 2 } .b { .type time .time_interval 24 } } }\n";
    }
    return out;
  };
  const auto write = [](const char* name, const std::string& body) {
    datatest::TextRes doc(body);
    return doc.ok && res::SaveResFile(resFileId(name), doc.res, res::ECompressionType::NONE);
  };
  ASSERT_TRUE(write("largest.bin", "{ .located_notifications {\n" + definitions(CNotificationsGameModule::kMaxDefinitions, "d", "Home") + "} }"));
  ASSERT_TRUE(write("oversized.bin", "{ .located_notifications {\n" + definitions(1, "huge", "Huge") + "} .padding \"" +
                                         std::string(CNotificationsGameModule::kMaxConfigBytes, 'x') + "\" }"));
  u32 largest = 0, oversized = 0;
  ASSERT_TRUE(qot::io::CFileSystem::Instance()->GetFileSize(qot::io::CFileId("largest.bin"), &largest));
  ASSERT_TRUE(qot::io::CFileSystem::Instance()->GetFileSize(qot::io::CFileId("oversized.bin"), &oversized));
  EXPECT_GT(largest, 3u << 20);
  EXPECT_GT(oversized, CNotificationsGameModule::kMaxConfigBytes);

  EXPECT_TRUE(module->LoadDownloadedConfiguration(resFileId("largest.bin")));
  ASSERT_NE(module->FindLocation(NS("Home")), nullptr);
  EXPECT_EQ(module->FindLocation(NS("Home"))->GetCount(), CNotificationsGameModule::kMaxDefinitions);
  EXPECT_FALSE(module->LoadDownloadedConfiguration(resFileId("oversized.bin")));
  EXPECT_EQ(module->FindLocation(NS("Huge")), nullptr);
  EXPECT_FALSE(module->LoadDownloadedConfiguration(resFileId("absent.bin")));
}

TEST_F(NotificationsTest, ConditionStateGoesThroughTheSave) {
  datatest::TextRes data(R"({ .located_notifications {
    .n { .locations [ Home ] .text "N" .conditions { .max { .type count .max_count 1 } .daily { .type time .time_interval 24 } } }
    .plain { .locations [ Home ] .text "P" }
  } })");
  module->LoadConfiguration(data.root());
  Check("Home");  // shows "n": its count and display time move
  res::EditRes tree;
  res::CEditResRef root = tree.GetRoot();
  ASSERT_TRUE(root.SetType(res::TYPE_DICT));
  module->GetData().Save(root);
  res::CRes saved;
  ASSERT_TRUE(res::EditRes::ToRes(tree, saved));
  const resLock state = resLock(&saved).DictFind("located_notifications");
  ASSERT_EQ(state.GetType(), u32(res::TYPE_DICT));
  EXPECT_FALSE(state.DictFind("plain").IsValid());  // nothing to keep
  EXPECT_EQ(state.DictFind("n").DictFind("conditions").DictFind("max").DictFind("count").AsUInt(9), 1u);
  EXPECT_EQ(state.DictFind("n").DictFind("conditions").DictFind("daily").DictFind("last_display_time").AsUInt(0), gRefTime);

  module->LoadConfiguration(data.root());  // reloaded: the conditions start again...
  module->GetData().Load(resLock(&saved));  // ...until their state is read back
  Check("Home");
  EXPECT_STREQ(module->GetData().TextFor(NS("text")), "P");
}

// ---- rental alerts ----

// The entry of the key, which the test knows to be there.
template <class TMap>
const auto& At(const TMap& map, u32 key) {
  const auto found = map.find(key);
  EXPECT_NE(found, map.end()) << key;
  return found->second;
}

// "ih" stands for the many catalogue items whose id (the CRC of the name) has the high bit.
constexpr u32 kHighBitItem = 0x9A3C0F21u;
s32 ItemId(const char* name) {
  if (std::string(name) == "ih") return s32(kHighBitItem);
  return name[0] == 'i' ? s32(name[1] - '0') : -1;
}
const char* ItemName(u32 id) {
  static const char* const names[] = {"i0", "i1", "i2", "i3"};
  if (id == kHighBitItem) return "ih";
  return id < 4 ? names[id] : nullptr;
}
s32 Language(const char* iso) { return std::string(iso) == "en" ? 0 : std::string(iso) == "es" ? 1 : -1; }
const char* Iso(u32 index) { return index == 0 ? "en" : index == 1 ? "es" : nullptr; }

class RentalTest : public ::testing::Test {
 protected:
  void SetUp() override { CRentalAlerts::SetLookups({&Language, &Iso, &ItemId, &ItemName}); }
  void TearDown() override { CRentalAlerts::SetLookups({}); }
  void Configure(const char* text) { Configure(text, alerts); }
  static void Configure(const char* text, CRentalAlerts& into) {
    datatest::TextRes doc(text);
    ASSERT_TRUE(doc.ok);
    into.Read(doc.root());
  }
  // What the alerts write in the save, read into back.
  static void ThroughTheSave(const CRentalAlerts& from, CRentalAlerts& back) {
    res::EditRes tree;
    res::CEditResRef root = tree.GetRoot();
    ASSERT_TRUE(root.SetType(res::TYPE_DICT));
    from.Write(root);
    res::CRes saved;
    ASSERT_TRUE(res::EditRes::ToRes(tree, saved));
    back.Read(resLock(&saved));
  }
  CRentalAlerts alerts;
};

TEST_F(RentalTest, LevelsQueueingAndHistory) {
  Configure(R"({ .alerts [ { .timeToAlert 86400 .title { .en "Soon" } } { .timeToAlert 3600 .title { .en "Now" .xx "?" } } ] })");
  ASSERT_EQ(alerts.GetAlerts().size(), 2u);
  EXPECT_EQ(alerts.GetAlerts()[0].mTimeToAlert, 3600);  // sorted
  EXPECT_EQ(alerts.GetAlerts()[0].mTitle.size(), 1u);   // the unknown language skipped
  const u32 now = 2000000000u;
  alerts.OnEvent(2, 1, now, now + 5000);
  ASSERT_EQ(alerts.GetPending().size(), 1u);
  EXPECT_EQ(alerts.GetPending()[0].second, 86400);
  alerts.OnEvent(2, 1, now, now + 90000);  // beyond every alert: nothing
  ASSERT_TRUE(alerts.Next());
  EXPECT_EQ(alerts.GetCurrentLevel(), 86400);
  EXPECT_STREQ(At(alerts.CurrentAlert()->mTitle, 0).c_str(), "Soon");
  alerts.OnEvent(2, 1, now, now + 5000);  // the same level as displayed: nothing
  EXPECT_TRUE(alerts.GetPending().empty());
  alerts.OnEvent(2, 1, now, now + 3000);
  ASSERT_EQ(alerts.GetPending().size(), 1u);
  EXPECT_EQ(alerts.GetPending()[0].second, 3600);
  alerts.OnEvent(3, 1, now, 0);  // expiry: level 0, one pending entry with the smaller level
  ASSERT_EQ(alerts.GetPending().size(), 1u);
  EXPECT_EQ(alerts.GetPending()[0].second, 0);
  ASSERT_TRUE(alerts.Next());
  EXPECT_FALSE(alerts.Next());
  EXPECT_EQ(alerts.GetCurrentItem(), -1);
  // An expired rental is queued even after higher levels were displayed... but not twice.
  alerts.OnEvent(3, 1, now, 0);
  EXPECT_TRUE(alerts.GetPending().empty());
  // An extension clears the history and answers that the storage should hear of it.
  EXPECT_TRUE(alerts.OnEvent(1, 1, now, now + 5000));
  ASSERT_EQ(alerts.GetPending().size(), 1u);
  EXPECT_EQ(alerts.GetPending()[0].second, 86400);
  EXPECT_TRUE(alerts.OnEvent(0, 1, now, now + 500));
  EXPECT_TRUE(alerts.GetPending().empty());
  // An end before now is no time left, not a huge unsigned remainder.
  alerts.OnEvent(2, 2, now, now - 10);
  ASSERT_EQ(alerts.GetPending().size(), 1u);
  EXPECT_EQ(alerts.GetPending()[0].second, 3600);
}

// Only -1 is no item: an id with the high bit is alerted, shown and remembered like any other.
TEST_F(RentalTest, ItemIdsWithTheHighBitAreItems) {
  const char* const oneAlert = R"({ .alerts [ { .timeToAlert 3600 .title { .en "Soon" } } ] })";
  Configure(oneAlert);
  const struct {
    const char* what;
    s32 item;
    bool alerted;
  } rows[] = {
      {"a small id", 1, true},
      {"an id with the high bit", s32(kHighBitItem), true},
      {"the smallest id", s32(0x80000000u), true},
      {"no item", -1, false},
  };
  const u32 now = 2000000000u;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    CRentalAlerts fresh;
    Configure(oneAlert, fresh);
    EXPECT_EQ(fresh.OnEvent(0, r.item, now, now + 5000), r.alerted);  // started: the storage hears of it
    fresh.OnEvent(2, r.item, now, now + 3000);
    EXPECT_EQ(fresh.GetPending().size(), r.alerted ? 1u : 0u);
    EXPECT_EQ(fresh.Next(), r.alerted);
    EXPECT_EQ(fresh.GetCurrentItem(), r.item);
    EXPECT_EQ(fresh.CurrentAlert() != nullptr, r.alerted);
  }
  // What was shown of the high-bit item goes through the save and is not shown again.
  alerts.OnEvent(2, s32(kHighBitItem), now, now + 3000);
  ASSERT_TRUE(alerts.Next());
  CRentalAlerts back;
  ThroughTheSave(alerts, back);
  ASSERT_EQ(back.GetDisplayed().size(), 1u);
  EXPECT_EQ(back.GetDisplayed()[0].first, kHighBitItem);
  back.OnEvent(2, s32(kHighBitItem), now, now + 3000);
  EXPECT_TRUE(back.GetPending().empty());
}

TEST_F(RentalTest, WithoutAConfigurationOnlyExpiriesQueue) {
  alerts.OnEvent(2, 1, 100, 150);
  EXPECT_TRUE(alerts.GetPending().empty());
  alerts.OnEvent(3, 1, 100, 0);
  EXPECT_EQ(alerts.GetPending().size(), 1u);
}

TEST_F(RentalTest, TheSavedFormReadsBackAndOutsideDataIsBounded) {
  Configure(R"({ .displayed { .i1 3600 .unknown 5 } .alerts [ { .timeToAlert 60 .message { .en [ "Your " " ends" ] .es [ "solo" ] } .title { .es "Ya" } } ] })");
  EXPECT_EQ(alerts.GetDisplayed().size(), 1u);
  ASSERT_EQ(alerts.GetAlerts().size(), 1u);
  EXPECT_EQ(alerts.GetAlerts()[0].mMessage.size(), 1u);  // "es" has no pair of texts
  CRentalAlerts back;
  ThroughTheSave(alerts, back);
  ASSERT_EQ(back.GetDisplayed().size(), 1u);
  EXPECT_EQ(back.GetDisplayed()[0].second, 3600);
  ASSERT_EQ(back.GetAlerts().size(), 1u);
  EXPECT_STREQ(At(back.GetAlerts()[0].mMessage, 0).first.c_str(), "Your ");
  EXPECT_STREQ(At(back.GetAlerts()[0].mTitle, 1).c_str(), "Ya");

  // Many alerts: the first kMaxAlerts are kept; a long text is cut.
  std::string many = "{ .alerts [ ";
  for (int i = 0; i < 100; ++i) many += "{ .timeToAlert " + std::to_string(i) + " .title { .en \"" + std::string(1000, 'x') + "\" } } ";
  many += "] }";
  CRentalAlerts big;
  datatest::TextRes doc(many);
  ASSERT_TRUE(doc.ok);
  big.Read(doc.root());
  EXPECT_EQ(big.GetAlerts().size(), CRentalAlerts::kMaxAlerts);
  EXPECT_EQ(At(big.GetAlerts()[0].mTitle, 0).size(), CRentalAlerts::kMaxTextBytes);
}

TEST_F(NotificationsTest, RentalTriggersAndTheOnlineConfiguration) {
  CRentalAlerts::SetLookups({&Language, &Iso, &ItemId, &ItemName});
  TMsgRentalItemEvent expired;
  expired.mEvent = TMsgRentalItemEvent::kExpired;
  expired.mItemId = 2;
  application->SendMessage(expired);
  module->ShowNextRentalNotifications();
  EXPECT_EQ(Count("TARVOCK_RentalNotifications_AVAILABLE"), 1u);
  module->ShowNextRentalNotifications();
  EXPECT_EQ(Count("TARVOCK_RentalNotifications_NOT_AVAILABLE"), 1u);

  module->GetOnlineRentingAlertsConfig();
  module->GetOnlineRentingAlertsConfig();  // one pending at a time
  ASSERT_EQ(popups.rentalRequests.size(), 1u);
  datatest::TextRes config(R"({ .alerts [ { .timeToAlert 3600 } ] })");
  const resLock lock = config.root();
  application->SendMessage(TMsgGetOnlineRentingAlertsConfigResponse{popups.rentalRequests[0] + 1, 0, &lock});
  EXPECT_EQ(module->GetRentalAlerts().GetAlerts().size(), 0u);  // another id: ignored
  application->SendMessage(TMsgGetOnlineRentingAlertsConfigResponse{popups.rentalRequests[0], 0, &lock});
  EXPECT_EQ(module->GetRentalAlerts().GetAlerts().size(), 1u);
  EXPECT_EQ(Count("TARVOCK_GetOnlineRentingAlertsConfig_OK"), 1u);
  EXPECT_EQ(module->GetPendingRentingAlertsConfig(), -1);
}

}  // namespace
}  // namespace qoz::test
