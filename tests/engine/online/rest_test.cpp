// The REST client against the services program's own code run here, and against scripted servers.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "OnlineFixture.h"
#include "gut/online/CRestProfileModule.h"
#include "gut/online/CShopModule.h"
#include "gut/online/CTelemetryRestModule.h"
#include "support/AssertCapture.h"
#include "support/HttpTestServer.h"
#include "sal/clock.h"

namespace qoz::test {
namespace {

// Keys of answers are case-blind ids: their printed case is whichever spelling came first.
bool Contains(std::string text, std::string part) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : part) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text.find(part) != std::string::npos;
}

struct TAnswer {
  std::string json;
  bool error = false;
  s32 tag = -1;
};

class CTestProfileModule : public CRestProfileModule {
 public:
  int Init() override { return 1; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CTestProfileModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS("TestProfileModule"); }

  void Record(const char* kind, res::CEditResRef& r, bool e, s32 tag) {
    answers.push_back({ToJson(r), e, tag});
    kinds.push_back(kind);
  }
  void OnRestRegister(res::CEditResRef& r, bool e, s32 t) override { Record("register", r, e, t); }
  void OnRestSaveProfile(res::CEditResRef& r, bool e, s32 t) override { Record("save", r, e, t); }
  void OnRestProfile(res::CEditResRef& r, bool e, s32 t) override { Record("profile", r, e, t); }
  void OnRestGetRegister(res::CEditResRef& r, bool e, s32 t) override { Record("getregister", r, e, t); }

  std::vector<TAnswer> answers;
  std::vector<std::string> kinds;
};

class CTestTimeModule : public CRestTimeModule {
 public:
  int Init() override { return 1; }
  TTypeKey GetTypeId() override { return dtl::TypeId<CTestTimeModule>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS("TestTimeModule"); }
  void OnRestTime(res::CEditResRef& r, bool e, s32 t) override { answers.push_back({ToJson(r), e, t}); }
  std::vector<TAnswer> answers;
};

class CTestTelemetry : public CTelemetryRestModule {
 public:
  TTypeKey GetTypeId() override { return dtl::TypeId<CTestTelemetry>::Id(); }
  qot::HashStringNS GetName() override { return qot::HashStringNS("TestTelemetry"); }
};

using RestRequests = OnlineTest;

// What each operation asks for: the URL and body it prepares, or nothing at all.
TEST_F(RestRequests, OperationsBuildTheirUrlsAndBodiesOrSendNothing) {
  CTestProfileModule m;
  m.Configure("http://127.0.0.1/online", 4000, "/v2", "1.4");
  TJsonTree tokens(R"({"tokens":["a","b"]})");
  TJsonTree plain(R"({"x":1})");
  TJsonTree profile(R"({"name":"ann"})");
  TJsonTree reduced(R"({"n":"a"})");
  const res::CEditResRef none;
  struct TCase {
    const char* what;
    std::function<void()> call;
    const char* url;   // null: nothing is sent
    const char* body;  // null: a GET
  } cases[] = {
      {"profile", [&] { m.RestGetProfile(1, "p1"); }, "http://127.0.0.1/online/profiles/v2/p1", nullptr},
      {"profile, empty id", [&] { m.RestGetProfile(1, ""); }, nullptr, nullptr},
      {"profile, id with path characters", [&] { m.RestGetProfile(1, "a/b?c#d e"); },
       "http://127.0.0.1/online/profiles/v2/a%2Fb%3Fc%23d%20e", nullptr},
      {"reduced profile", [&] { m.RestGetReducedProfile(1, "p1"); }, "http://127.0.0.1/online/reducedprofiles/v2/p1",
       nullptr},
      {"reduced profiles, no body", [&] { m.RestGetReducedProfiles(1, none); }, nullptr, nullptr},
      {"token, primary", [&] { m.RestPostToken(1, "p1", plain.Root(), true); },
       "http://127.0.0.1/online/token/v2/p1/primary", R"({"x":1})"},
      {"token, secondary", [&] { m.RestPostToken(1, "p1", plain.Root(), false); },
       "http://127.0.0.1/online/token/v2/p1/secondary", R"({"x":1})"},
      {"friends", [&] { m.RestGetFriends(1, "p1"); }, "http://127.0.0.1/online/friends/v2/p1", nullptr},
      {"add friends", [&] { m.RestAddFriends(1, "p1", "facebook", tokens.Root()); },
       "http://127.0.0.1/online/friends/v2/p1/facebook", R"({"tokens":["a","b"]})"},
      {"add friends without tokens", [&] { m.RestAddFriends(1, "p1", "facebook", plain.Root()); }, nullptr, nullptr},
      {"merge, kind 0", [&] { m.RestMerge(1, "p1", "p2", 0, plain.Root()); },
       "http://127.0.0.1/online/merge/v2/p1/p2/1", R"({"x":1})"},
      {"merge, kind 1", [&] { m.RestMerge(1, "p1", "p2", 1, plain.Root()); },
       "http://127.0.0.1/online/merge/v2/p1/p2/2", R"({"x":1})"},
      {"merge, kind 7", [&] { m.RestMerge(1, "p1", "p2", 7, plain.Root()); },
       "http://127.0.0.1/online/merge/v2/p1/p2/", R"({"x":1})"},
      {"merge, empty other id", [&] { m.RestMerge(1, "p1", "", 0, plain.Root()); }, nullptr, nullptr},
      {"register", [&] { m.RestRegister(1, profile.Root(), reduced.Root(), "dev"); },
       "http://127.0.0.1/online/register/v2",
       R"({"profile":{"name":"ann"},"reducedprofile":{"n":"a"},"info":{"uniqueDeviceId":"dev"}})"},
      {"save", [&] { m.RestSaveProfile(1, "p1", profile.Root(), reduced.Root(), "s3cr/t"); },
       "http://127.0.0.1/online/profiles/v2/p1/s3cr%2Ft",
       R"({"profile":{"name":"ann"},"profilereduced":{"n":"a"},"game_version":"1.4","seq":"<clock>"})"},
      {"save, empty id", [&] { m.RestSaveProfile(1, "", profile.Root(), reduced.Root(), "s"); }, nullptr, nullptr},
      {"stats", [&] { m.RestPostStats(1, "p1"); }, "http://127.0.0.1/online/stats/v2/p1", R"({"_id":"p1"})"},
      {"get stats", [&] { m.RestGetStats(1, "p1"); }, "http://127.0.0.1/online/stats/v2/p1", nullptr},
      {"get stats, empty id", [&] { m.RestGetStats(1, ""); }, nullptr, nullptr},
      {"register id", [&] { m.RestRegisterId(1, "p1", "s"); }, "http://127.0.0.1/online/register/v2/p1/s", "{}"},
      {"get register", [&] { m.RestGetRegister(1, "p1"); }, "http://127.0.0.1/online/register/v2/p1", nullptr},
      {"get register, empty id", [&] { m.RestGetRegister(1, ""); }, "http://127.0.0.1/online/register/v2", nullptr},
      {"alerts", [&] { m.RestGetAlerts(1); }, "http://127.0.0.1/online/alerts/v2", nullptr},
      {"set alerts, no body", [&] { m.RestSetAlerts(1, none); }, "http://127.0.0.1/online/alerts/v2", "{}"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    m.End();
    c.call();
    if (!c.url) {
      EXPECT_EQ(m.GetAddedCount(), 0u);
      continue;
    }
    ASSERT_EQ(m.GetAddedCount(), 1u);
    const CRestApi* r = m.GetAdded(0);
    EXPECT_STREQ(r->GetUrl(), c.url);
    EXPECT_EQ(r->GetPort(), 4000);
    EXPECT_EQ(r->GetTimeOut(), 5000);
    EXPECT_EQ(r->GetMethod(), c.body ? CRestApi::eMethod_POST : CRestApi::eMethod_GET);
    // Keys are ids without case, written as the process met them first. An upload's number follows
    // the wall clock (its milliseconds): it is checked apart from the rest of the body.
    std::string body = c.body ? r->GetBodyText() : "";
    const size_t seq = body.find("\"seq\":\"");
    if (c.body && seq != std::string::npos) {
      const size_t from = seq + 7, to = body.find('"', from);
      ASSERT_NE(to, std::string::npos) << body;
      const std::string number = body.substr(from, to - from);
      EXPECT_GE(std::strtoull(number.c_str(), nullptr, 10), u64(sal::GetUnixTime()) * 1000 - 60000) << body;
      body.replace(from, to - from, "<clock>");
    }
    if (c.body) EXPECT_STRCASEEQ(body.c_str(), c.body);
  }
  m.End();
}

TEST_F(RestRequests, TimeServerUrlAndTheDefaults) {
  CTestTimeModule t;
  EXPECT_EQ(t.GetPort(), 3000);
  EXPECT_STREQ(t.GetBaseUrl(), "http://127.0.0.1");
  t.Configure("http://127.0.0.1/online", 81, "/x");
  t.RestGetTime(4);
  ASSERT_EQ(t.GetAddedCount(), 1u);
  EXPECT_STREQ(t.GetAdded(0)->GetUrl(), "http://127.0.0.1/online/time/x");
  CTestProfileModule p;
  EXPECT_EQ(p.GetPort(), 3000);
  EXPECT_STREQ(p.GetGameVersion(), "0.0");
}

TEST_F(RestRequests, PlainHttpToAnotherMachineIsReportedAtConfigure) {
  struct {
    const char* url;
    bool reported;
  } cases[] = {{"http://127.0.0.1:3000/online", false}, {"http://localhost/online", false},
               {"http://127.8.9.10", false},            {"https://example.org/online", false},
               {"http://[::1]:80/x", false},            {"http://example.org/online", true},
               {"http://127.0.0.1.example.org/", true}, {"HTTP://10.0.0.1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    AssertCapture capture;
    CTestProfileModule m;
    m.Configure(c.url, 80, "", "1");
    EXPECT_EQ(capture.Reports().size(), c.reported ? 1u : 0u);
    CTestTimeModule t;
    t.Configure(c.url, 80, "");
    EXPECT_EQ(capture.Reports().size(), c.reported ? 2u : 0u);
    CTestTelemetry telemetry;
    telemetry.Configure(c.url, 80, 5000, 10, 5000, true, res::CEditResRef(), 100);
    CShopModule shop;
    CShopModule::TStoreSettings settings;
    settings.mUrl = c.url;
    shop.Configure(settings, CShopModule::TBuyResultDelegate());
    EXPECT_EQ(capture.Reports().size(), c.reported ? 4u : 0u);
  }
}

// Answers of a scripted server: the error flag and what the handler gets.
TEST_F(RestRequests, AnswersReachTheHandlerWithTheirErrorFlag) {
  const auto answer = [](const char* status, const std::string& body) {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  struct {
    const char* what;
    std::string response;
    bool error;
    const char* has;  // a key the handler's tree holds
    u32 bound = 0;    // the module's answer bound; 0: the engine's
  } cases[] = {
      {"plain answer", answer("200 OK", R"({"a":1})"), false, "a"},
      {"SERVER_ERROR", answer("200 OK", R"({"SERVER_ERROR":"no","keep":1})"), true, "keep"},
      {"status 500", answer("500 Oops", R"({"a":1})"), true, "a"},
      {"not JSON", answer("200 OK", "hello"), true, nullptr},
      {"nesting too deep", answer("200 OK", std::string(100, '[') + std::string(100, ']')), true, nullptr},
      {"within the module's bound", answer("200 OK", R"({"a":")" + std::string(900, 'x') + "\"}"), false, "a", 1000},
      {"past the module's bound", answer("200 OK", R"({"a":")" + std::string(1000, 'x') + "\"}"), true, nullptr, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    THttpTestServer server;
    server.pieces = {c.response};
    ASSERT_TRUE(server.Start());
    CTestProfileModule m;
    m.Configure("http://127.0.0.1", u16(server.port), "", "1");
    if (c.bound) m.SetMaxAnswerBytes(c.bound);
    m.RestGetProfile(9, "p");
    ASSERT_TRUE(Pump(m, [&] { return !m.answers.empty(); }));
    EXPECT_EQ(m.answers[0].error, c.error);
    EXPECT_EQ(m.answers[0].tag, 9);
    if (c.has) EXPECT_TRUE(Contains(m.answers[0].json, c.has)) << m.answers[0].json;
    ASSERT_EQ(server.RequestCount(), 1u);
    // The handler ran once; the request leaves on the next update.
    m.Update(1);
    EXPECT_EQ(m.answers.size(), 1u);
    EXPECT_EQ(m.GetRunningCount(), 0u);
    server.stop = true;
    shutdown(server.fd, SHUT_RDWR);
    if (server.thread.joinable()) server.thread.join();
  }
}

// A listener that never answers: the connection is made and the request waits.
struct TSilentListener {
  int fd = -1;
  unsigned port = 0;
  TSilentListener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd, 8) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port = ntohs(a.sin_port);
  }
  ~TSilentListener() { close(fd); }
};

// The time-out counts the milliseconds the module's updates are given: an answer within 4999 ms is
// the answer; without one the handler hears of the failure once the total exceeds 5000.
TEST_F(RestRequests, TimeOutCountsUpdateTime) {
  StartServices();
  CTestProfileModule answered;
  answered.Configure(Base("/online").c_str(), 0, "", "1");
  answered.RestGetRegister(1, "");
  answered.Update(0);
  answered.Update(4999);
  ASSERT_TRUE(Pump(answered, [&] { return !answered.answers.empty(); }, 0));
  ASSERT_EQ(answered.answers.size(), 1u);
  EXPECT_FALSE(answered.answers[0].error);
  EXPECT_TRUE(Contains(answered.answers[0].json, "profiles")) << answered.answers[0].json;

  TSilentListener silent;
  ASSERT_NE(silent.port, 0u);
  CTestProfileModule waiting;
  waiting.Configure("http://127.0.0.1", u16(silent.port), "", "1");
  waiting.RestGetProfile(2, "p");
  waiting.Update(0);
  waiting.Update(2500);
  waiting.Update(2500);
  EXPECT_TRUE(waiting.answers.empty()) << "5000 ms is not past the time-out";
  waiting.Update(1);
  waiting.Update(0);
  ASSERT_EQ(waiting.answers.size(), 1u);
  EXPECT_TRUE(waiting.answers[0].error);
  EXPECT_EQ(waiting.answers[0].json, "{}");
  EXPECT_TRUE(waiting.GetRunning(0)->HasFailed());
}

TEST_F(RestRequests, RequestsOfOneFrameStartInTheirOrderAndTakeThreeUpdates) {
  StartServices();
  CTestProfileModule m;
  m.Configure(Base("/online").c_str(), 0, "", "1");
  m.RestGetRegister(1, "");
  m.RestGetAlerts(2);
  CRestApi* first = m.GetAdded(0);
  CRestApi* second = m.GetAdded(1);
  m.Update(1);
  ASSERT_EQ(m.GetRunningCount(), 2u);
  EXPECT_EQ(m.GetRunning(0), first);
  EXPECT_EQ(m.GetRunning(1), second);
  EXPECT_EQ(first->GetState(), CRestApi::eState_Waiting);
  EXPECT_EQ(second->GetState(), CRestApi::eState_Waiting);
  EXPECT_STREQ(first->GetUrl(), "");
  ASSERT_TRUE(Pump(m, [&] { return m.GetRunningCount() == 0; }));
  ASSERT_EQ(m.kinds.size(), 1u);  // the alerts answer has no recording handler
  EXPECT_EQ(m.kinds[0], "getregister");
}

// A profile registered, saved with the secret it was given and read back; a save with another
// secret is refused; an unknown profile answers not found.
TEST_F(RestRequests, ProfileRoundTripThroughTheServices) {
  StartServices();
  CTestProfileModule m;
  m.Configure(Base("/online").c_str(), 0, "", "2.0");
  TJsonTree profile(R"({"name":"ann","level":3})");
  TJsonTree reduced(R"({"name":"ann"})");
  m.RestRegister(1, profile.Root(), reduced.Root(), "device-1");
  ASSERT_TRUE(Pump(m, [&] { return m.answers.size() == 1; }));
  ASSERT_FALSE(m.answers[0].error) << m.answers[0].json;
  TJsonTree reg(m.answers[0].json.c_str());
  const std::string id = reg.Root().Find("_id").AsString("");
  const std::string secret = reg.Root().Find("secret").AsString("");
  ASSERT_FALSE(id.empty());
  // The database keeps no secret in the clear.
  for (const char* file : {"services.db", "services.db-wal"}) {
    std::ifstream in(mTmp / file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(Contains(bytes, secret)) << file;
  }
  TJsonTree changed(R"({"name":"ann","level":4})");
  m.RestSaveProfile(2, id.c_str(), changed.Root(), reduced.Root(), "wrong");
  ASSERT_TRUE(Pump(m, [&] { return m.answers.size() == 2; }));
  m.RestSaveProfile(3, id.c_str(), changed.Root(), reduced.Root(), secret.c_str());
  ASSERT_TRUE(Pump(m, [&] { return m.answers.size() == 3; }));
  EXPECT_TRUE(m.answers[1].error);
  EXPECT_TRUE(Contains(m.answers[1].json, "wrong_mac"));
  EXPECT_FALSE(m.answers[2].error) << m.answers[2].json;
  m.RestGetProfile(4, id.c_str(), secret.c_str());
  ASSERT_TRUE(Pump(m, [&] { return m.answers.size() == 4; }));
  m.RestGetProfile(5, "nobody");
  ASSERT_TRUE(Pump(m, [&] { return m.answers.size() == 5; }));
  // Without the secret the same profile comes in its reduced form only.
  m.RestGetProfile(6, id.c_str());
  ASSERT_TRUE(Pump(m, [&] { return m.answers.size() == 6; }));
  EXPECT_FALSE(m.answers[3].error) << m.answers[3].json;
  EXPECT_TRUE(Contains(m.answers[3].json, "\"level\":4")) << m.answers[3].json;
  EXPECT_TRUE(m.answers[4].error);
  EXPECT_TRUE(Contains(m.answers[4].json, "not_found"));
  EXPECT_FALSE(m.answers[5].error) << m.answers[5].json;
  EXPECT_TRUE(Contains(m.answers[5].json, "\"profilereduced\"")) << m.answers[5].json;
  EXPECT_FALSE(Contains(m.answers[5].json, "\"level\"")) << m.answers[5].json;
}

TEST_F(RestRequests, TimeComesFromTheServices) {
  StartServices();
  svc.Admin("POST", "/admin/clock", R"({"offset":-1000})");
  CTestTimeModule t;
  t.Configure(Base("/online").c_str(), 0, "");
  t.RestGetTime(7);
  ASSERT_TRUE(Pump(t, [&] { return !t.answers.empty(); }));
  EXPECT_FALSE(t.answers[0].error);
  TJsonTree a(t.answers[0].json.c_str());
  const u32 now = u32(time(nullptr));
  const u32 server = a.Root().Find("serverTime").AsUInt(0);
  EXPECT_GE(server + 1000, now - 5);
  EXPECT_LE(server + 1000, now + 5);
}

TEST_F(RestRequests, EndDropsEveryRequestWithoutHandlers) {
  StartServices();
  CTestProfileModule m;
  m.Configure(Base("/online").c_str(), 0, "", "1");
  m.RestGetRegister(1, "");
  m.Update(1);
  m.RestGetRegister(2, "");
  m.End();
  EXPECT_EQ(m.GetRunningCount() + m.GetAddedCount(), 0u);
  Pump(m, [] { return false; }, 1, 50);
  EXPECT_TRUE(m.answers.empty());
}

}  // namespace
}  // namespace qoz::test
