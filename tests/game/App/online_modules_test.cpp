// The game's online modules: the reference time, the online game services, the server status
// message and the unique id; first each on its own (answers handed to it as the REST module hands
// them), then against the services of quillbrawler_services run in this process.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Modules/Online/CHttpStatusMesgModule.h"
#include "Modules/Online/COnlineGameServicesModule.h"
#include "Modules/Profile/CProfilesGameModule.h"
#include "Modules/Online/CTarvockRemoteTimeModule.h"
#include "Modules/Online/CUniqueIdModule.h"
#include "Social/CPriorityQueues.h"
#include "Social/CURLServicesExecutor.h"
#include "Game/CChannel.h"
#include "Game/OnlineMessages.h"
#include "Game/WeakPtr.h"
#include "Profile/ProfileMessages.h"
#include "engine/online/OnlineFixture.h"
#include "game/Data/DataTestRes.h"
#include "gut/CGameDataQuery.h"
#include "gut/CStateGraph.h"
#include "qot/io/CFileSystem.h"
#include "qot/ptable/CPropTable.h"
#include "res/CRes.h"
#include "sal/device.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using namespace game;

struct TClocks {
  static inline u64 sMs = 0;
  static inline s64 sUnix = 0;
  static u64 Ms() { return sMs; }
  static s64 Unix() { return sUnix; }
};

// What the modules send on "Application".
struct TRecorder : CWeakRefTarget {
  std::vector<TMsgRefTimeUpdated> updates;
  std::vector<TMsgGetOnlineServerTimeResponse> times;
  std::vector<TMsgGetActiveEventsResponse> events;
  std::vector<std::string> extra;          // result and the content's keys
  std::vector<std::string> announcements;  // result and whether the lock was usable
  void OnUpdate(const TMsgRefTimeUpdated* m) { updates.push_back(*m); }
  void OnTime(const TMsgGetOnlineServerTimeResponse* m) { times.push_back(*m); }
  void OnEvents(const TMsgGetActiveEventsResponse* m) { events.push_back(*m); }
  void OnExtra(const TMsgGetOnlineExtraContentResponse* m) {
    std::string line = std::to_string(m->mResult) + (m->mContent ? " content" : " null");
    if (m->mContent) line += resLock(m->mContent).DictFind("ExtraContent").IsValid() ? " ExtraContent" : "";
    extra.push_back(line);
  }
  void OnAnnouncement(const TMsgGetOnlineNotificationsConfigResponse* m) {
    announcements.push_back(std::to_string(m->mResult) + (m->mConfig.IsValid() ? " lock" : " empty"));
  }
};

class OnlineModules : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    TClocks::sMs = 100000;
    TClocks::sUnix = 900;
    CTarvockRemoteTimeModule::SetClocks(&TClocks::Ms, &TClocks::Unix);
    application = std::make_unique<CChannel>("Application");
    application->RegisterCallback<TMsgRefTimeUpdated>(&recorder, &TRecorder::OnUpdate);
    application->RegisterCallback<TMsgGetOnlineServerTimeResponse>(&recorder, &TRecorder::OnTime);
    application->RegisterCallback<TMsgGetActiveEventsResponse>(&recorder, &TRecorder::OnEvents);
    application->RegisterCallback<TMsgGetOnlineExtraContentResponse>(&recorder, &TRecorder::OnExtra);
    application->RegisterCallback<TMsgGetOnlineNotificationsConfigResponse>(&recorder, &TRecorder::OnAnnouncement);
  }
  void TearDown() override {
    application->RemoveAllCallbacks(&recorder);
    application.reset();
    CTarvockRemoteTimeModule::SetClocks(nullptr, nullptr);
    StatesAppTest::TearDown();
  }
  TMsgQueryRefTime Query() {
    TMsgQueryRefTime q;
    application->SendMessage(q);
    return q;
  }
  // A saved "ShopOnlineProvider" dictionary handed to the module as the save file's load does.
  void LoadSaved(CTarvockRemoteTimeModule& m, const char* text) {
    datatest::TextRes saved(text);
    ASSERT_TRUE(saved.ok) << text;
    m.GetData().Load(saved.root());
  }
  // A JSON answer handed to a handler.
  template <class F>
  void Answer(const char* json, bool error, F&& handler) {
    TJsonTree tree(json);
    res::CEditResRef root = tree.Root();
    handler(root, error);
  }
  // Runs a trigger as a state's action list runs it.
  void Trigger(const char* name) {
    ASSERT_EQ(states->GetRootGraph()->ExecuteTrigger(qot::HashStringNS(name), CPropTable()), 1) << name;
  }
  const char* Url(CRestModule& m, u32 i) {
    CRestApi* r = m.GetAdded(i);
    return r ? r->GetUrl() : "(none)";
  }

  std::unique_ptr<CChannel> application;
  TRecorder recorder;
};

// ---- the reference time ----

TEST_F(OnlineModules, ReferenceTimeRoundsHalvesUpAndTellsEachNewSecondOnce) {
  CTarvockRemoteTimeModule m;
  ASSERT_EQ(m.Init(), 0);
  EXPECT_EQ(Query().mTime, 0u) << "unknown until the save is read";
  // A saved 1000 and a device clock at 900: the saved time holds, and runs with the game clock.
  LoadSaved(m, "{ .reference_time 1000 .elapsed_msecs 0 }");
  TMsgQueryRefTime q = Query();
  EXPECT_TRUE(q.mAnswered);
  EXPECT_FALSE(q.mFromServer);
  EXPECT_EQ(q.mTime, 1000u);
  const size_t updates = recorder.updates.size();
  struct Step {
    u64 at;
    u32 time;
    size_t updates;
  } steps[] = {{499, 1000, 0}, {1499, 1001, 1}, {1500, 1002, 2}, {1600, 1002, 2}, {2499, 1002, 2}, {2500, 1003, 3}};
  const u64 start = TClocks::sMs;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    TClocks::sMs = start + s.at;
    m.Update(16);
    EXPECT_EQ(Query().mTime, s.time);
    EXPECT_EQ(recorder.updates.size() - updates, s.updates);
  }
  EXPECT_EQ(recorder.updates.back().mTime, 1003u);
  m.End();
}

TEST_F(OnlineModules, ADeviceClockSetBackNeverMovesTheReferenceTimeBackwards) {
  CTarvockRemoteTimeModule m;
  m.Init();
  // Saved after 5 s past a base of 1000: the game's time was 1005, and it stays so with the device
  // clock behind it.
  LoadSaved(m, "{ .reference_time 1000 .elapsed_msecs 5000 }");
  EXPECT_EQ(Query().mTime, 1005u);
  TClocks::sMs += 3000;
  m.Update(16);
  EXPECT_EQ(Query().mTime, 1008u);
  application->SendMessage(TMsgOnAppToForeground{});
  EXPECT_EQ(Query().mTime, 1008u);
  // A device clock ahead is taken.
  TClocks::sUnix = 2000;
  application->SendMessage(TMsgOnAppToForeground{});
  EXPECT_EQ(Query().mTime, 2000u);
  // Weeks without a synchronisation: the elapsed milliseconds would pass the 32-bit range.
  for (int day = 0; day < 30; ++day) {
    TClocks::sMs += 86400000ull;
    m.Update(16);
  }
  EXPECT_EQ(Query().mTime, 2000u + 30u * 86400u);
  res::EditRes tree;
  res::CEditResRef saved = tree.GetRoot();
  m.GetData().Save(saved);
  // What is saved reads back as the same time.
  const u32 reference = saved.Find("reference_time").AsUInt(0);
  const s32 elapsed = saved.Find("elapsed_msecs").AsInt(-1);
  ASSERT_GE(elapsed, 0);
  EXPECT_EQ(reference + u32((elapsed + 500) / 1000), 2000u + 30u * 86400u);
  m.End();
}

TEST_F(OnlineModules, TheServerTimePinsTheReferenceTimeUntilTheAppComesBack) {
  CTarvockRemoteTimeModule m;
  m.Init();
  m.ConfigureServer("http://127.0.0.1:9/online", 0, "");
  LoadSaved(m, "{ .reference_time 1000 }");
  Trigger("TARVOCK_GetOnlineServerTime");
  ASSERT_EQ(m.GetAddedCount(), 1u);
  EXPECT_STREQ(Url(m, 0), "http://127.0.0.1:9/online/time");
  const s32 id = m.GetPendingRequest();
  EXPECT_GT(id, 0);
  // A second ask while the first is out sends nothing more.
  Trigger("TARVOCK_GetOnlineServerTime");
  EXPECT_EQ(m.GetAddedCount(), 1u);
  Answer(R"({"serverTime": 1700000000})", false, [&](res::CEditResRef& r, bool e) { m.OnRestTime(r, e, id); });
  TMsgQueryRefTime q = Query();
  EXPECT_TRUE(q.mFromServer);
  EXPECT_EQ(q.mTime, 1700000000u);
  ASSERT_EQ(recorder.times.size(), 1u);
  EXPECT_EQ(recorder.times[0].mRequestId, id);
  EXPECT_FALSE(recorder.times[0].mFailed);
  EXPECT_EQ(recorder.times[0].mTime, 1700000000u);
  EXPECT_EQ(Count("TARVOCK_OnlineServerTimeRetrieved_OK"), 1u);
  // Known: answered at once, without a request.
  Trigger("TARVOCK_GetOnlineServerTime");
  EXPECT_EQ(Count("TARVOCK_OnlineServerTimeRetrieved_OK"), 2u);
  EXPECT_EQ(m.GetAddedCount(), 1u);
  // The shop's request is answered under its own id.
  application->SendMessage(TMsgGetOnlineServerTimeRequest{4242});
  ASSERT_EQ(recorder.times.size(), 2u);
  EXPECT_EQ(recorder.times[1].mRequestId, 4242);
  EXPECT_EQ(recorder.times[1].mTime, 1700000000u);
  // Back in the foreground the server time is forgotten and asked for again.
  application->SendMessage(TMsgOnAppToForeground{});
  q = Query();
  EXPECT_FALSE(q.mFromServer);
  EXPECT_EQ(q.mTime, 1700000000u);
  EXPECT_EQ(m.GetAddedCount(), 2u);
  // The server's time wins even when it is behind: a device clock once set ahead is undone by it.
  const s32 again = m.GetPendingRequest();
  Answer(R"({"serverTime": 1600000000})", false, [&](res::CEditResRef& r, bool e) { m.OnRestTime(r, e, again); });
  q = Query();
  EXPECT_TRUE(q.mFromServer);
  EXPECT_EQ(q.mTime, 1600000000u);
  m.End();
}

TEST_F(OnlineModules, AnUnusableTimeAnswerFailsAndKeepsTheTimeRunning) {
  CTarvockRemoteTimeModule m;
  m.Init();
  m.ConfigureServer("http://127.0.0.1:9/online", 0, "");
  LoadSaved(m, "{ .reference_time 1000 }");
  const struct {
    const char* json;
    bool error;
  } cases[] = {{R"({"serverTime": -5})", false},
               {R"({"serverTime": 1.5})", false},
               {R"({"serverTime": "1700000000"})", false},
               {R"({"serverTime": 0})", false},
               {R"({})", false},
               {R"({"serverTime": 1700000000})", true},
               {R"({"serverTime": 1e300})", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    recorder.times.clear();
    Answer(c.json, c.error, [&](res::CEditResRef& r, bool e) { m.OnRestTime(r, e, 7); });
    ASSERT_EQ(recorder.times.size(), 1u);
    EXPECT_TRUE(recorder.times[0].mFailed);
    EXPECT_EQ(recorder.times[0].mTime, 0u);
    EXPECT_EQ(Query().mTime, 1000u);
    EXPECT_FALSE(Query().mFromServer);
  }
  EXPECT_EQ(Count("TARVOCK_OnlineServerTimeRetrieved_ERR"), std::size(cases));
  m.End();
}

TEST_F(OnlineModules, WithoutAUsableTimeServerTheFetchFailsAtOnce) {
  CTarvockRemoteTimeModule m;
  m.Init();
  EXPECT_FALSE(m.IsConfigured());
  Trigger("TARVOCK_GetOnlineServerTime");
  EXPECT_EQ(Count("TARVOCK_OnlineServerTimeRetrieved_ERR"), 1u);
  EXPECT_EQ(m.GetAddedCount(), 0u);
  for (const char* refused : {"http://example.com/online", "http://127.0.0.1.example.com/", "ftp://127.0.0.1/"}) {
    m.ConfigureServer(refused, 80, "");
    EXPECT_FALSE(m.IsConfigured()) << refused;
  }
  for (const char* taken : {"https://time.example.com", "http://localhost:8310/online", "http://127.0.0.1/online"}) {
    m.ConfigureServer(taken, 80, "");
    EXPECT_TRUE(m.IsConfigured()) << taken;
  }
  m.End();
}

TEST_F(OnlineModules, TheReferenceTimeProviderShowsTheDateAndWhereItCameFrom) {
  CTarvockRemoteTimeModule m;
  m.Init();
  LoadSaved(m, "{ .reference_time 1700000000 }");
  gui::CGameDataQuery q;
  q.mKey = qot::HashStringNS("reference_time");
  auto& display = m.GetData().mDisplay;
  EXPECT_STREQ(display.GetString(q), "22:13:20 14/11/2023");
  EXPECT_EQ(display.GetColor(q).r, 1.0f);
  Answer(R"({"serverTime": 1700000001})", false, [&](res::CEditResRef& r, bool e) { m.OnRestTime(r, e, 1); });
  EXPECT_STREQ(display.GetString(q), "22:13:21 14/11/2023");
  EXPECT_EQ(display.GetColor(q).g, 1.0f);
  EXPECT_EQ(display.GetColor(q).r, 0.0f);
  q.mKey = qot::HashStringNS("other");
  EXPECT_STREQ(display.GetString(q), "");
  m.End();
}

// ---- the online game services ----

class GameServices : public OnlineModules {
 protected:
  void SetUp() override {
    OnlineModules::SetUp();
    m = std::make_unique<COnlineGameServicesModule>();
    m->Init();
    m->GetData().mParams.SetTexts("iOS", "2.1", "en", "sgx");
  }
  void TearDown() override {
    m.reset();
    OnlineModules::TearDown();
  }
  void Stats(s64 date, std::vector<std::string> segments) {
    TMsgProfileStatsChanged msg;
    msg.mRegisterDate = u64(date);
    for (const std::string& s : segments) msg.mSegments.push_back(dtl::basic_string<char>(s.c_str()));
    application->SendMessage(msg);
  }
  std::unique_ptr<COnlineGameServicesModule> m;
};

TEST_F(GameServices, UrlsCarryTheCommonParameters) {
  Stats(12345, {"A", "B"});
  const std::string query = "?platform=iOS&gameVersion=2.1&lang=en&gpuPlatform=sgx&registerDate=12345&segments=A,B";
  m->ConfigureServer("http://127.0.0.1/online", 8310, "");
  application->SendMessage(TMsgGetActiveEventsRequest{5});
  m->ConfigureServer("http://127.0.0.1/online", 8310, "V");
  application->SendMessage(TMsgGetActiveEventsRequest{6});
  application->SendMessage(TMsgGetOnlineNotificationsConfigRequest{7});
  application->SendMessage(TMsgGetOnlineExtraContentRequest{8});
  ASSERT_EQ(m->GetAddedCount(), 4u);
  EXPECT_EQ(Url(*m, 0), "http://127.0.0.1/online/event" + query);
  EXPECT_EQ(Url(*m, 1), "http://127.0.0.1/online/V/event" + query);
  EXPECT_EQ(Url(*m, 2), "http://127.0.0.1/online/V/announcement" + query);
  EXPECT_EQ(Url(*m, 3), "http://127.0.0.1/online/V/extraContent" + query);
  EXPECT_EQ(m->GetAdded(3)->GetTag(), 8);
  EXPECT_EQ(m->GetAdded(3)->GetPort(), 8310u);
  EXPECT_EQ(m->GetAdded(3)->GetTimeOut(), 5000);
}

TEST_F(GameServices, TheQueryFollowsTheProfileStats) {
  const struct {
    s64 date;
    std::vector<std::string> segments;
    const char* tail;
  } cases[] = {
      {0, {}, "gpuPlatform=sgx"},
      {0, {"A"}, "gpuPlatform=sgx&segments=A"},
      {-7, {"A", "B", "C"}, "gpuPlatform=sgx&registerDate=-7&segments=A,B,C"},
      // Values are encoded: a segment cannot add a parameter of its own or split itself.
      {0, {"a&b=c", "d,e", "f g"}, "gpuPlatform=sgx&segments=a%26b%3Dc,d%2Ce,f%20g"},
  };
  for (const auto& c : cases) {
    Stats(c.date, c.segments);
    const std::string query = m->GetData().mParams.mQuery.c_str();
    EXPECT_EQ(query, std::string("?platform=iOS&gameVersion=2.1&lang=en&") + c.tail);
  }
  m->GetData().mParams.SetTexts("iOS", "2.1 beta", "pt-BR", "sgx");
  EXPECT_STREQ(m->GetData().mParams.mQuery.c_str(),
               "?platform=iOS&gameVersion=2.1%20beta&lang=pt-BR&gpuPlatform=sgx&segments=a%26b%3Dc,d%2Ce,f%20g");
}

TEST_F(GameServices, TheActiveEventIsTheFirstOfTheAnswer) {
  const struct {
    const char* json;
    bool error;
    s32 result;
    const char* id;
    u32 start, end;
  } cases[] = {
      {R"({"Events": []})", false, 0, "", 0, 0},
      {R"({"Events": [{"eventId": "E", "startTime": 10, "endTime": 20}, {"eventId": "F"}]})", false, 0, "E", 10, 20},
      {R"({"Events": [{"eventId": "E", "startTime": 10, "endTime": 0}]})", false, 1, "E", 10, 0},
      {R"({"Events": [{"startTime": 10, "endTime": 20}]})", false, 1, "", 10, 20},
      {R"({"Events": [{"eventId": "E", "startTime": -10, "endTime": 20}]})", false, 1, "E", 0, 20},
      {R"({"Events": {"eventId": "E"}})", false, 1, "", 0, 0},
      {R"({"Events": [7]})", false, 1, "", 0, 0},
      {R"({})", false, 1, "", 0, 0},
      {R"({"Events": [{"eventId": "E", "startTime": 10, "endTime": 20}]})", true, 1, "", 0, 0},
  };
  // The longest id an event may have is taken; one more character is no event's.
  const std::string longest(COnlineGameServicesModule::kMaxEventIdLength, 'e');
  for (const std::string& id : {longest, longest + "e"}) {
    recorder.events.clear();
    const std::string json = R"({"Events": [{"eventId": ")" + id + R"(", "startTime": 10, "endTime": 20}]})";
    Answer(json.c_str(), false, [&](res::CEditResRef& r, bool e) { m->OnActiveEvents(r, e, 32); });
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].mResult, id == longest ? 0 : 1);
    EXPECT_EQ(std::string(recorder.events[0].mEventId.c_str()), id == longest ? longest : "");
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    recorder.events.clear();
    Answer(c.json, c.error, [&](res::CEditResRef& r, bool e) { m->OnActiveEvents(r, e, 31); });
    ASSERT_EQ(recorder.events.size(), 1u);
    const TMsgGetActiveEventsResponse& got = recorder.events[0];
    EXPECT_EQ(got.mRequestId, 31);
    EXPECT_EQ(got.mResult, c.result);
    EXPECT_STREQ(got.mEventId.c_str(), c.id);
    EXPECT_EQ(got.mStartTime, c.start);
    EXPECT_EQ(got.mEndTime, c.end);
  }
}

TEST_F(GameServices, DocumentsAreDeliveredAsResourcesOrNotAtAll) {
  Answer(R"({"ExtraContent": [{"file": "x"}]})", false,
         [&](res::CEditResRef& r, bool e) { m->OnExtraContent(r, e, 1); });
  Answer(R"({"ExtraContent": []})", true, [&](res::CEditResRef& r, bool e) { m->OnExtraContent(r, e, 2); });
  EXPECT_EQ(recorder.extra, (std::vector<std::string>{"0 content ExtraContent", "1 null"}));
  Answer(R"({"located_notifications": {}})", false,
         [&](res::CEditResRef& r, bool e) { m->OnNotificationsConfig(r, e, 3); });
  Answer(R"({})", true, [&](res::CEditResRef& r, bool e) { m->OnNotificationsConfig(r, e, 4); });
  EXPECT_EQ(recorder.announcements, (std::vector<std::string>{"0 lock", "1 empty"}));
  // Without a usable address every request fails at once.
  m->ConfigureServer("http://203.0.113.5/online", 80, "");
  application->SendMessage(TMsgGetActiveEventsRequest{9});
  EXPECT_EQ(m->GetAddedCount(), 0u);
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events.back().mRequestId, 9);
  EXPECT_EQ(recorder.events.back().mResult, 1);
}

// ---- the server status message ----

class StatusMessage : public OnlineModules {
 protected:
  std::string AppConfig() const override { return config; }
  static inline std::string config = "{ }";
};

TEST_F(StatusMessage, TheUrlEndsWithTheVersionAndTheLanguageWhole) {
  EXPECT_EQ(std::string(CHttpStatusMesgModule::MakeUrl("http://127.0.0.1/status?", "1.2.3", "en").c_str()),
            "http://127.0.0.1/status?v=1_2_3&lang=en");
  EXPECT_EQ(std::string(CHttpStatusMesgModule::MakeUrl("", "1.2.3", "en").c_str()), "");
  // A long configured text keeps its language: the whole URL is asked for.
  const std::string base = "http://127.0.0.1/" + std::string(150, 'p') + "?";
  const std::string url = CHttpStatusMesgModule::MakeUrl(base.c_str(), std::string(80, '9').c_str(), "e&n").c_str();
  EXPECT_EQ(url, base + "v=" + std::string(63, '9') + "&lang=e%26n");
}

TEST_F(StatusMessage, AnswersDecideTheLoginAndTheMessage) {
  const struct {
    const char* body;
    const char* fetched;
    const char* login;
    const char* display;
    const char* message;
  } cases[] = {
      {R"({"can_login": false, "mesg": "Down for ink"})", "HttpMesgOk", "ServerMsg_LoginKo", "ServerMsg_ShowMsgOk",
       "Down for ink"},
      {R"({"can_login": true, "mesg": ""})", "HttpMesgOk", "ServerMsg_LoginOk", "ServerMsg_ShowMsgKo", ""},
      {R"({"can_login": 7, "mesg": "x"})", "HttpMesgOk", "ServerMsg_LoginOk", "ServerMsg_ShowMsgOk", "x"},
      {R"({"can_login": false})", "HttpMesgKo", "ServerMsg_LoginOk", "ServerMsg_ShowMsgKo", ""},
      {R"(not json)", "HttpMesgKo", "ServerMsg_LoginOk", "ServerMsg_ShowMsgKo", ""},
      // Past the document's bound: not read at all.
      {nullptr, "HttpMesgKo", "ServerMsg_LoginOk", "ServerMsg_ShowMsgKo", ""},
  };
  // A long message within the bound is read whole.
  {
    const std::string text(60000, 'm');
    const std::string body = R"({"can_login": true, "mesg": ")" + text + "\"}";
    CHttpStatusMesgModule m;
    m.Init();
    EXPECT_TRUE(m.TakeAnswer(reinterpret_cast<const u8*>(body.data()), u32(body.size())));
    EXPECT_EQ(std::string(m.GetMessage()), text);
    m.End();
  }
  for (const auto& c : cases) {
    const std::string body = c.body ? c.body : R"({"can_login": false, "mesg": ")" + std::string(70000, 'm') + "\"}";
    SCOPED_TRACE(body.substr(0, 60));
    CHttpStatusMesgModule m;
    m.Init();
    EXPECT_EQ(m.GetState(), CHttpStatusMesgModule::kFailed) << "no URL is configured";
    gui::CGameDataQuery q;
    q.mKey = qot::HashStringNS("mesg");
    EXPECT_EQ(m.GetProvider()->GetString(q), nullptr);
    // Before any answer the login passes and nothing is shown.
    Raised().clear();
    Trigger("TARVOCK_CheckServerMsgCanLogin");
    Trigger("TARVOCK_CheckServerMsgToDisplay");
    EXPECT_EQ(Raised(), (std::vector<std::string>{"ServerMsg_LoginOk", "ServerMsg_ShowMsgKo"}));
    Raised().clear();
    m.TakeAnswer(reinterpret_cast<const u8*>(body.data()), u32(body.size()));
    m.Update(16);
    m.Update(16);
    EXPECT_EQ(Raised(), std::vector<std::string>{c.fetched});
    Raised().clear();
    Trigger("TARVOCK_CheckServerMsgCanLogin");
    Trigger("TARVOCK_CheckServerMsgToDisplay");
    EXPECT_EQ(Raised(), (std::vector<std::string>{c.login, c.display}));
    EXPECT_STREQ(m.GetProvider()->GetString(q), c.message);
    m.End();
  }
}

TEST_F(StatusMessage, WithoutAnAddressTheFirstUpdateFailsAndLetsThePlayerIn) {
  CHttpStatusMesgModule m;
  m.Init();
  m.Update(16);
  EXPECT_EQ(Count("HttpMesgKo"), 1u);
  EXPECT_TRUE(m.IsReceived());
  EXPECT_TRUE(m.CanLogin());
  m.Update(16);
  EXPECT_EQ(Count("HttpMesgKo"), 1u) << "once";
  m.End();
}

// ---- the unique id ----

class UniqueId : public OnlineModules {
 protected:
  void WriteRecord(const qot::io::CFileId& file, const char* text) {
    datatest::TextRes record(text);
    ASSERT_TRUE(record.ok);
    ASSERT_TRUE(GetGameDataManager()->WriteRecord(file, record.res));
  }
  qot::io::CFileId Settings() { return qot::io::MakeInstanceFileId(qot::io::CFileId(CUniqueIdModule::kSettingsFile)); }
  bool Exists(const qot::io::CFileId& file) { return qot::io::CFileSystem::Instance()->Exists(file); }
};

TEST_F(UniqueId, TheRequestNamesTheProfilesUserWhenItHasOne) {
  const struct {
    const char* profile;  // null: no file
    const char* url;
    const char* exists;
    const char* bearer;  // the credential the request carries
  } cases[] = {
      {nullptr, "http://127.0.0.1:9/online/register", "PROFILE_EXIST_KO", ""},
      {"{ .profile_stats { } }", "http://127.0.0.1:9/online/register", "PROFILE_EXIST_OK", ""},
      // The user's own id is asked for with the secret the file keeps beside it.
      {"{ .user_id \"ab12/c\" .user_secret \"5ec\" }", "http://127.0.0.1:9/online/register/ab12%2Fc/ab12%2Fc",
       "PROFILE_EXIST_OK", "5ec"},
      // Without it (an older build's file) the device cannot speak for the user: it gets an identity of its own.
      {"{ .user_id \"ab12/c\" }", "http://127.0.0.1:9/online/register", "PROFILE_EXIST_OK", ""},
      // Not an id a service gives: a new identity is asked for.
      {"{ .user_id \"two words\" .user_secret \"5ec\" }", "http://127.0.0.1:9/online/register", "PROFILE_EXIST_OK", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    std::filesystem::remove_all(mTmp / "save");
    if (c.profile) WriteRecord(CProfilesGameModule::GetProfileFile(), c.profile);
    CUniqueIdModule m;
    m.Init();
    m.ConfigureServer("http://127.0.0.1:9/online", 0, "");
    Raised().clear();
    Trigger("CheckProfileExist");
    Trigger("RequestUniqueId");
    ASSERT_EQ(m.GetAddedCount(), 1u);
    EXPECT_STREQ(Url(m, 0), c.url);
    EXPECT_EQ(m.GetAdded(0)->GetMethod(), c.bearer[0] ? CRestApi::eMethod_POST : CRestApi::eMethod_GET);
    EXPECT_STREQ(m.GetAdded(0)->GetBearer(), c.bearer);
    EXPECT_EQ(Raised(), std::vector<std::string>{c.exists});
    m.End();
  }
}

TEST_F(UniqueId, AnAnswerGivesTheIdOnlyWhenItIsOne) {
  CUniqueIdModule m;
  m.Init();
  const struct {
    const char* json;
    bool error;
    const char* action;
  } cases[] = {{R"({"_id": "0badc0de"})", false, "UNIQUEID_RECEIVED"},
               {R"({})", false, "UNIQUEID_ERROR"},
               {R"({"_id": ""})", false, "UNIQUEID_ERROR"},
               {R"({"_id": "line\nbreak"})", false, "UNIQUEID_ERROR"},
               {R"({"_id": 5})", false, "UNIQUEID_ERROR"},
               {R"({"_id": "feed"})", true, "UNIQUEID_ERROR"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    Raised().clear();
    Answer(c.json, c.error, [&](res::CEditResRef& r, bool e) { m.OnRestGetRegister(r, e, 0); });
    EXPECT_EQ(Raised(), std::vector<std::string>{c.action});
    EXPECT_STREQ(m.GetUniqueId().c_str(), "0badc0de") << "an error leaves the id as it was";
  }
  m.End();
}

TEST_F(UniqueId, FixSettingsKeepsTheIdAndRewritesOnlyTheFilesThatExist) {
  WriteRecord(Settings(), "{ .GlobalSettings { .Volume 3 } }");
  CUniqueIdModule m;
  m.Init();
  Raised().clear();
  Trigger("FixSettings");
  EXPECT_EQ(Raised(), std::vector<std::string>{"SETTINGS_ERROR"}) << "no id yet";
  Answer(R"({"_id": "c0ffee01"})", false, [&](res::CEditResRef& r, bool e) { m.OnRestRegisterId(r, e, 0); });
  Raised().clear();
  Trigger("FixSettings");
  Trigger("CheckUniqueId");
  EXPECT_EQ(Raised(), (std::vector<std::string>{"SETTINGS_OK", "UNIQUEID_YES"}));
  EXPECT_STREQ(sal::GetUniqueId(), "c0ffee01");
  EXPECT_FALSE(Exists(CProfilesGameModule::GetProfileFile()));
  // The settings carry the new identity and what they held: the device reads them, flag 1 and all.
  res::CRes read;
  ASSERT_TRUE(GetGameDataManager()->LoadFile(Settings(), 1, read));
  EXPECT_EQ(resLock(&read).DictFind("GlobalSettings").DictFind("Volume").AsInt(0), 3);
  m.End();
}

TEST_F(UniqueId, AFailedRewriteLeavesBothFilesReadable) {
  // Both files bound to this device as it is now; the profile's copy cannot be written.
  ASSERT_TRUE(sal::SetUniqueId("0dd1d"));
  dtl::string device;
  ASSERT_TRUE(gui::CGameDataManager::GetDeviceId(device));
  const std::string identity = std::string(" .device_id { .uniqueid \"") + device.c_str() + "\" } }";
  WriteRecord(Settings(), ("{ .GlobalSettings { .Volume 3 }" + identity).c_str());
  WriteRecord(CProfilesGameModule::GetProfileFile(), ("{ .user_id \"u1\"" + identity).c_str());
  std::filesystem::path backup;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(mTmp.Path()))
    if (entry.path().filename() == "profile.bak") backup = entry.path();
  ASSERT_FALSE(backup.empty());
  std::filesystem::remove(backup);
  std::filesystem::create_directory(backup);
  CUniqueIdModule m;
  m.Init();
  Answer(R"({"_id": "c0ffee01"})", false, [&](res::CEditResRef& r, bool e) { m.OnRestRegisterId(r, e, 0); });
  Raised().clear();
  Trigger("FixSettings");
  EXPECT_EQ(Raised(), std::vector<std::string>{"SETTINGS_ERROR"});
  // The device reads both as before, each with what it held.
  res::CRes read;
  ASSERT_TRUE(GetGameDataManager()->LoadFile(Settings(), 1, read));
  EXPECT_EQ(resLock(&read).DictFind("GlobalSettings").DictFind("Volume").AsInt(0), 3);
  ASSERT_TRUE(GetGameDataManager()->LoadFile(CProfilesGameModule::GetProfileFile(), 1, read));
  EXPECT_STREQ(resLock(&read).DictFind("user_id").AsString(""), "u1");
  m.End();
}

// ---- against the services ----

class AgainstServices : public OnlineModules {
 protected:
  void SetUp() override {
    OnlineModules::SetUp();
    ASSERT_TRUE(svc->Start(mTmp / "services.db"));
  }
  void TearDown() override {
    svc.reset();
    OnlineModules::TearDown();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(svc->port) + "/online"; }
  bool Pump(IGameModule& module, const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      qot::NetUpdate();
      qot::CQueueManager::Update(qot::GetQueueManager());
      module.Update(1);
      sal::SleepMs(1);
    }
    return done();
  }
  std::unique_ptr<TServicesInProcess> svc = std::make_unique<TServicesInProcess>();
};

TEST_F(AgainstServices, TheModulesGetTheTimeTheStatusAnIdAndTheActiveEvent) {
  // The time, one day ahead of this machine's by the services' clock.
  svc->Admin("POST", "/admin/clock", R"({"offset": 86400})");
  TClocks::sUnix = sal::GetUnixTime();
  CTarvockRemoteTimeModule time;
  time.Init();
  time.ConfigureServer(Base().c_str(), 0, "");
  Trigger("TARVOCK_GetOnlineServerTime");
  ASSERT_TRUE(Pump(time, [&] { return !recorder.times.empty(); }));
  EXPECT_FALSE(recorder.times[0].mFailed);
  EXPECT_NEAR(double(Query().mTime), double(sal::GetUnixTime() + 86400), 5.0);
  EXPECT_TRUE(Query().mFromServer);
  time.End();

  // The active event of the events table.
  const s64 now = sal::GetUnixTime() + 86400;
  const std::string events = R"({"events": [{"eventId": "later", "startTime": )" + std::to_string(now + 1000) +
                             R"(, "endTime": )" + std::to_string(now + 2000) +
                             R"(}, {"eventId": "InkRush", "startTime": )" + std::to_string(now - 100) +
                             R"(, "endTime": )" + std::to_string(now + 3600) + "}]}";
  EXPECT_NE(svc->Admin("POST", "/admin/online/events", events).find("\"events\":2"), std::string::npos);
  COnlineGameServicesModule services;
  services.Init();
  services.ConfigureServer(Base().c_str(), 0, "");
  application->SendMessage(TMsgGetActiveEventsRequest{51});
  application->SendMessage(TMsgGetOnlineExtraContentRequest{52});
  ASSERT_TRUE(Pump(services, [&] { return !recorder.events.empty() && !recorder.extra.empty(); }));
  EXPECT_EQ(recorder.events[0].mResult, 0);
  EXPECT_STREQ(recorder.events[0].mEventId.c_str(), "InkRush");
  EXPECT_EQ(recorder.events[0].mStartTime, u32(now - 100));
  EXPECT_EQ(recorder.events[0].mEndTime, u32(now + 3600));
  EXPECT_EQ(recorder.extra[0], "0 content ExtraContent");
  services.End();
}

// The configured text is long: the request is the whole URL, whose end names the language.
TEST_F(AgainstServices, TheStatusMessageComesFromTheServicesSettings) {
  svc->Admin("POST", "/admin/online/status", R"({"can_login": false, "mesg": "Maintenance until noon"})");
  CHttpStatusMesgModule status;
  const std::string configured = Base() + "/status?campaign=" + std::string(120, 'c') + "&";
  status.Configure(configured.c_str(), "1.0", "en");
  ASSERT_GT(std::string(status.GetUrl()).size(), 160u);
  status.Init();
  ASSERT_TRUE(Pump(status, [&] { return Count("HttpMesgOk") + Count("HttpMesgKo") > 0; }));
  EXPECT_EQ(Count("HttpMesgOk"), 1u);
  Trigger("TARVOCK_CheckServerMsgCanLogin");
  EXPECT_EQ(Raised().back(), "ServerMsg_LoginKo");
  EXPECT_STREQ(status.GetMessage(), "Maintenance until noon");
  status.End();
}

TEST_F(AgainstServices, AUsersUniqueIdOutlivesARestartOfTheServices) {
  CUniqueIdModule m;
  m.Init();
  m.ConfigureServer(Base().c_str(), 0, "");
  // A device without a profile gets a new id.
  Trigger("RequestUniqueId");
  ASSERT_TRUE(Pump(m, [&] { return Count("UNIQUEID_RECEIVED") == 1; }));
  const std::string fresh = m.GetUniqueId().c_str();
  EXPECT_EQ(fresh.size(), 32u);
  // A device of an online user (one the services registered) gets the user's.
  std::string user, secret;
  ASSERT_TRUE(svc->services.RegisterProfile("d1", "{}", "{}", user, secret));
  datatest::TextRes profile("{ .user_id \"" + user + "\" .user_secret \"" + secret + "\" }");
  ASSERT_TRUE(GetGameDataManager()->WriteRecord(CProfilesGameModule::GetProfileFile(), profile.res));
  Trigger("RequestUniqueId");
  ASSERT_TRUE(Pump(m, [&] { return Count("UNIQUEID_RECEIVED") == 2; }));
  const std::string users = m.GetUniqueId().c_str();
  EXPECT_NE(users, fresh);
  m.End();

  svc.reset();
  svc = std::make_unique<TServicesInProcess>();
  ASSERT_TRUE(svc->Start(mTmp / "services.db"));
  CUniqueIdModule again;
  again.Init();
  again.ConfigureServer(Base().c_str(), 0, "");
  Trigger("RequestUniqueId");
  ASSERT_TRUE(Pump(again, [&] { return Count("UNIQUEID_RECEIVED") == 3; }));
  EXPECT_EQ(again.GetUniqueId().c_str(), users);
  again.End();
}

}  // namespace
// ---- the reference time from the network time client alone ----

TEST_F(OnlineModules, WithOnlyTheNetworkTimeClientAFetchFailsOnceAfterTenSeconds) {
  // The queue with its time client set up; no time server configured, and the client never answers.
  datatest::TextRes community("{ .PriorityQueue [ [ NTP 0 ] ] }");
  ASSERT_TRUE(community.ok);
  social::CURLServicesExecutor executor;
  social::CPriorityQueues& queue = *social::CPriorityQueues::GetInstance();
  queue.SetService(social::CPriorityQueues::kNTP, &executor);
  queue.ReadConfiguration(community.root());
  ASSERT_TRUE(queue.IsServiceSetUp(social::CPriorityQueues::kNTP));
  struct TQueueEnd {
    ~TQueueEnd() { social::CPriorityQueues::Shutdown(); }
  } queueEnd;
  CTarvockRemoteTimeModule m;
  ASSERT_EQ(m.Init(), 0);
  ASSERT_FALSE(m.IsConfigured());
  Raised().clear();
  Trigger("TARVOCK_GetOnlineServerTime");
  const auto failures = [&] {
    return std::count(Raised().begin(), Raised().end(), std::string("TARVOCK_OnlineServerTimeRetrieved_ERR"));
  };
  struct Step {
    u32 ms;
    size_t answers;
  } steps[] = {{16, 0}, {4000, 0}, {5983, 0}, {1, 1}, {16, 1}, {20000, 1}};
  u32 waited = 0;
  for (const Step& s : steps) {
    waited += s.ms;
    SCOPED_TRACE(waited);
    m.Update(s.ms);
    EXPECT_EQ(recorder.times.size(), s.answers);
    EXPECT_EQ(size_t(failures()), s.answers);
  }
  ASSERT_EQ(recorder.times.size(), 1u);
  EXPECT_TRUE(recorder.times[0].mFailed);
  EXPECT_EQ(Query().mFromServer, false);
  m.End();
}

}  // namespace qoz::test
