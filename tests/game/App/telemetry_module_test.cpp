// The game's telemetry module: record metrics become telemetry events with their name, date and user
// id; the settings are read leniently; disabled uploads keep the events; the queue is parked when
// saving is allowed and it is full, and on focus loss; the force switch.
#include <memory>
#include <string>

#include "App/AppMessages.h"
#include "Modules/Metrics/CTarvockTelemetryModule.h"
#include "Modules/Metrics/MetricsMessages.h"
#include "Game/CChannel.h"
#include "game/Data/DataTestRes.h"
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/EType.h"
#include "res/StrData.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;

struct TDate {
  static inline u32 sNow = 1765000000;
  static inline bool sSave = false;
  static u32 Now() { return sNow; }
  static bool Save() { return sSave; }
};

class TelemetryModuleTest : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    TDate::sSave = false;
    CTarvockTelemetryModule::SetDateClock(&TDate::Now);
    CTarvockTelemetryModule::SetSaveAllowedCheck(&TDate::Save);
    mApplication = std::make_unique<CChannel>("Application");
  }
  void TearDown() override {
    mModule.reset();
    mApplication.reset();
    CTarvockTelemetryModule::SetDateClock(nullptr);
    CTarvockTelemetryModule::SetSaveAllowedCheck(nullptr);
    StatesAppTest::TearDown();
  }
  CTarvockTelemetryModule& Make(const char* settings) {
    datatest::TextRes doc(settings);
    EXPECT_TRUE(doc.ok) << settings;
    mModule = std::make_unique<CTarvockTelemetryModule>(doc.root());
    return *mModule;
  }
  // A record metric with the given parameters (pairs of texts).
  void Send(const char* name, std::initializer_list<std::pair<const char*, const char*>> params, bool record = true) {
    res::EditRes dict;
    dict.NewCell(res::TYPE_DICT);
    for (const auto& p : params) dict.GetRoot().AddPair(res::StrData(p.first), res::StrData(p.second));
    dtl::svector<dtl::string> list;
    TMsgSendMetric message;
    message.mName = name;
    message.mDict = record ? &dict : nullptr;
    message.mParams = record ? nullptr : &list;
    mApplication->SendMessage(message);
  }
  void SetUser(const char* id, s32 type = TOKEN_TYPE_USER_ID) {
    TMsgTokenSet token;
    token.mType = type;
    token.mToken = qot::HashStringCS(id);
    mApplication->SendMessage(token);
  }
  // The queued event of that id: its parameter as text ("" when absent) and its user id.
  std::string Param(u32 id, const char* key) {
    const TTelemetryEvent* event = mModule->GetProvider().Find(id);
    if (!event) return "<no event>";
    const resLock root(const_cast<res::CRes*>(&event->mParams));
    for (u32 i = 0; i < root.GetSize(); ++i) {
      if (std::string(root.DictKey(i).AsString("")) != key) continue;
      const resLock v = root.DictVal(i);
      return v.GetType() == res::TYPE_UINT ? std::to_string(v.GetUInt()) : std::string(v.AsString(""));
    }
    return "";
  }
  std::string Uid(u32 id) {
    const TTelemetryEvent* event = mModule->GetProvider().Find(id);
    return event ? event->mUid.c_str() : "<no event>";
  }

  std::unique_ptr<CChannel> mApplication;
  std::unique_ptr<CTarvockTelemetryModule> mModule;
};

TEST_F(TelemetryModuleTest, RecordMetricsBecomeEventsAndTheUserIdFollows) {
  Make("{ }");
  Send("om_load", {{"XP", "5"}, {"event", "mine"}});
  Send("Session Started", {}, false);  // a text event is not sent to the telemetry server
  TDate::sNow += 0;
  Send("MODE_ENTERED", {{"Mode", "arena"}});
  ASSERT_EQ(mModule->GetProvider().GetEventCount(), 2u);
  EXPECT_EQ(Param(0, "XP"), "5");
  EXPECT_EQ(Param(0, "event"), "mine");  // the parameters' own value stays
  EXPECT_EQ(Param(1, "event"), "MODE_ENTERED");
  EXPECT_EQ(Param(0, "event_date"), std::to_string(TDate::sNow));
  EXPECT_EQ(Param(0, "event_date"), Param(1, "event_date"));
  EXPECT_EQ(Uid(0), "");
  // Only the user id token counts; it reaches the events already queued.
  SetUser("G:1", TOKEN_TYPE_GAME_CENTER);
  EXPECT_EQ(Uid(0), "");
  SetUser("ink-1");
  EXPECT_EQ(Uid(0), "ink-1");
  EXPECT_EQ(Uid(1), "ink-1");
  Send("GENERAL_ACTION", {});
  EXPECT_EQ(Uid(2), "ink-1");
  EXPECT_EQ(Param(2, "uid"), "");  // kept apart from the parameters
}

TEST_F(TelemetryModuleTest, SettingsAreReadLenientlyWithBoundedValues) {
  struct Case {
    const char* text;
    const char* url;
    u16 port;
    u32 timeOut, items, minTime, queued;
    bool enabled;
  } cases[] = {
      {"{ }", "http://127.0.0.1/", 3001, 5000, 10, 5000, 100, false},
      {"{ .Url \"https://t.example/up\" .Port 8443 .timeout 2000 .max_items_to_send 50 .min_time_to_upload 100"
       " .max_queued_items 5000 .module_enabled true }",
       "https://t.example/up", 8443, 2000, 50, 100, 5000, true},
      {"{ .Url \"ftp://x\" .Port 70000 .timeout 0 .max_items_to_send 0 .min_time_to_upload -5 .max_queued_items 0"
       " .module_enabled 1 }",
       "http://127.0.0.1/", 3001, 5000, 10, 5000, 100, true},
      {"{ .Url 5 .Port -1 .timeout 999999999 .max_items_to_send 1001 .max_queued_items 100001 .module_enabled \"no\" }",
       "http://127.0.0.1/", 3001, 5000, 10, 5000, 100, false},
      {"{ .Url \"\" .Port \"80\" .max_items_to_send 1000 .max_queued_items 100000 .module_enabled 0 }",
       "http://127.0.0.1/", 3001, 5000, 1000, 5000, 100000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    datatest::TextRes doc(c.text);
    ASSERT_TRUE(doc.ok);
    CTarvockTelemetryModule::TSettings s;
    CTarvockTelemetryModule::ReadSettings(doc.root(), s);
    EXPECT_STREQ(s.mUrl.c_str(), c.url);
    EXPECT_EQ(s.mPort, c.port);
    EXPECT_EQ(s.mTimeOut, c.timeOut);
    EXPECT_EQ(s.mMaxItems, c.items);
    EXPECT_EQ(s.mMinTime, c.minTime);
    EXPECT_EQ(s.mMaxQueued, c.queued);
    EXPECT_EQ(s.mEnabled, c.enabled);
  }
}

TEST_F(TelemetryModuleTest, DisabledUploadsKeepEveryEvent) {
  CTarvockTelemetryModule& module = Make("{ .max_queued_items 2 }");
  EXPECT_EQ(module.Init(), 0);
  SetUser("ink-1");
  ASSERT_EQ(states->GetRootGraph()->ExecuteTrigger(NS("TARVOCK_ForceEventsUpload"), CPropTable()), 1);
  EXPECT_TRUE(module.IsFlushing());
  for (int i = 0; i < 5; ++i) Send("GENERAL_ACTION", {{"Action", "x"}});
  for (int i = 0; i < 10; ++i) module.Update(6000);
  EXPECT_FALSE(module.IsUploading());
  EXPECT_EQ(module.GetProvider().GetEventCount(), 5u);
  ASSERT_EQ(states->GetRootGraph()->ExecuteTrigger(NS("TARVOCK_CancelForceEventsUpload"), CPropTable()), 1);
  EXPECT_FALSE(module.IsFlushing());
}

TEST_F(TelemetryModuleTest, AFullQueueIsParkedOnlyWhenSavingIsAllowed) {
  CTarvockTelemetryModule& module = Make("{ .max_queued_items 3 }");
  SetUser("ink-1");
  for (int i = 0; i < 5; ++i) Send("GENERAL_ACTION", {});
  module.Update(33);
  EXPECT_TRUE(module.GetProvider().GetPendingFiles().empty());
  EXPECT_EQ(module.GetProvider().GetEventCount(), 5u);
  TDate::sSave = true;
  module.Update(33);
  EXPECT_EQ(module.GetProvider().GetPendingFiles().size(), 1u);
  EXPECT_LT(module.GetProvider().GetEventCount(), 5u);
}

TEST_F(TelemetryModuleTest, FocusLossWritesTheQueueAtOnce) {
  CTarvockTelemetryModule& module = Make("{ }");
  Send("SESSION_FINISHED", {{"XP", "0"}});
  mApplication->SendMessage(TMsgOnAppFocusChanged{true});
  EXPECT_TRUE(module.GetProvider().GetPendingFiles().empty());
  mApplication->SendMessage(TMsgOnAppFocusChanged{false});
  EXPECT_EQ(module.GetProvider().GetPendingFiles().size(), 1u);
  EXPECT_EQ(module.GetProvider().GetEventCount(), 0u);
  // A module destroyed leaves nothing registered: the triggers and handlers are gone.
  mModule.reset();
  EXPECT_EQ(states->GetRootGraph()->ExecuteTrigger(NS("TARVOCK_ForceEventsUpload"), CPropTable()), 0);
  Send("GENERAL_ACTION", {});
}

}  // namespace
}  // namespace qoz::test
