// The directory client against quillbrawler_services' directory service in its own process:
// servers tried in order, the version check and its message for the player, the services kept by
// name, starting again, and the failures the result delegates hear.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "com/comDirectory.h"
#include "engine/com/ComTest.h"
#include "support/ServicesProcess.h"

namespace qoz::test {
namespace {

struct THeard {
  std::vector<int> results;
  void On(comDirectory&, comDirectory::EResult result) { results.push_back(int(result)); }
  comDirectory::TResultDelegate Delegate() { return comDirectory::TResultDelegate(this, &THeard::On); }
};

class Directory : public ComTest {
 protected:
  static void SetUpTestSuite() {
    dir = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                    ("qoz_directory_" + std::to_string(getpid())));
    std::filesystem::remove_all(*dir);
    std::filesystem::create_directories(*dir);
    services = new TServicesProcess();
    services->db = (*dir / "services.db").string();
    services->out = (*dir / "services.txt").string();
    ASSERT_TRUE(services->Start(0)) << ReadWholeFile(services->out);
    ASSERT_NE(services->directoryPort, 0u);
  }
  static void TearDownTestSuite() {
    delete services;
    services = nullptr;
    std::filesystem::remove_all(*dir);
    delete dir;
  }
  void SetUp() override {
    ComTest::SetUp();
    SetVersion(R"({"version":"0.9.4","text":"","type":3,"refuse":false})");
    SetServices(R"({"services":[{"service":"Online","params":{"Url":"http://127.0.0.1:1/online/"}},
                                {"service":"Store","params":{"Url":"http://127.0.0.1:1/store/"}}]})");
  }
  void TearDown() override {
    client.Reset();
    ComTest::TearDown();
  }
  static void SetVersion(const std::string& body) {
    ASSERT_NE(services->Call("POST", "/admin/directory/version", body).find("\"ok\""), std::string::npos) << body;
  }
  static void SetServices(const std::string& body) {
    ASSERT_NE(services->Call("POST", "/admin/directory/services", body).find("\"ok\""), std::string::npos) << body;
  }
  static comDirectory::TDirectoyIpPort Live() { return {qot::HashStringNS("127.0.0.1"), u16(services->directoryPort)}; }
  static comDirectory::TDirectoyIpPort Dead() { return {qot::HashStringNS("127.0.0.1"), u16(UnusedLoopbackPort())}; }
  bool Make(const std::vector<comDirectory::TDirectoyIpPort>& servers) {
    dtl::vector<comDirectory::TDirectoyIpPort> list;
    for (const auto& s : servers) list.push_back(s);
    // A client of its own: its delegates stay across an Init.
    client.Reset();
    if (!client.Init(qot::HashStringNS("ES"), qot::HashStringNS("es"), list, qot::HashStringNS("quillbrawler"),
                     qot::HashStringNS("main")))
      return false;
    client.AddResultDelegate(heard.Delegate());
    return true;
  }
  // Run until the client is no longer working, or it has spoken to its delegates.
  bool Settle() {
    return Pump([&] { return client.GetResult() != 0 || !heard.results.empty(); }, 20000);
  }
  static std::string Url(const comDirectory::TDirectoryData* data) {
    if (!data) return "(none)";
    res::CRes copy(data->mParams);
    return resLock(&copy).DictFind("Url").AsString("");
  }

  static inline std::filesystem::path* dir = nullptr;
  static inline TServicesProcess* services = nullptr;
  comDirectory client;
  THeard heard;
};

TEST_F(Directory, TheLastOfThreeServersAnswersWithoutADelegateCall) {
  ASSERT_TRUE(Make({Dead(), Dead(), Live()}));
  ASSERT_TRUE(client.Start(false));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(client.GetResult(), 1);
  EXPECT_TRUE(heard.results.empty());
  EXPECT_EQ(Url(client.FindService(qot::HashStringNS("Online"))), "http://127.0.0.1:1/online/");
  EXPECT_EQ(Url(client.FindService(qot::HashStringNS("store"))), "http://127.0.0.1:1/store/");
  EXPECT_EQ(client.FindService(qot::HashStringNS("Telemetry")), nullptr);
  EXPECT_EQ(comDirectory().FindService(qot::HashStringNS("Online")), nullptr);
  EXPECT_EQ(comDirectory().GetResult(), 2);
  EXPECT_EQ(comDirectory().GetMessageType(), 3u);
}

TEST_F(Directory, EveryServerFailingTellsTheLastFailureOnce) {
  struct {
    const char* what;
    std::vector<bool> live;  // false: a dead port
    const char* version;
    int heard;
  } cases[] = {
      // The engine's connection gives up on a refused port after its retries (its event 4), which
      // the client counts as a time-out.
      {"refused connections", {false, false}, nullptr, com::eDirectoryResult_TimeOut},
      {"a version of another protocol", {true}, R"({"version":"1.0"})", com::eDirectoryResult_VersionRejected},
      {"the version refused", {false, true}, R"({"refuse":true})", com::eDirectoryResult_VersionRejected},
      {"no servers at all", {}, nullptr, com::eDirectoryResult_CouldNotConnect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.version) SetVersion(c.version);
    std::vector<comDirectory::TDirectoyIpPort> servers;
    for (bool live : c.live) servers.push_back(live ? Live() : Dead());
    heard = THeard();
    ASSERT_TRUE(Make(servers));
    ASSERT_TRUE(client.Start(false));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(client.GetResult(), 2);
    EXPECT_EQ(heard.results, std::vector<int>{c.heard});
    EXPECT_EQ(client.FindService(qot::HashStringNS("Online")), nullptr);
    SetVersion(R"({"version":"0.9.4","type":3,"refuse":false})");
  }
}

TEST_F(Directory, AVersionMessageWaitsForTheGamesDecision) {
  SetVersion(R"({"text":"Hay una version nueva","type":1})");
  for (int stop : {0, 1}) {
    SCOPED_TRACE(stop);
    heard = THeard();
    ASSERT_TRUE(Make({Live()}));
    ASSERT_TRUE(client.Start(false));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(heard.results, std::vector<int>{com::eDirectoryResult_VersionMessage});
    EXPECT_EQ(client.GetResult(), 0);
    EXPECT_EQ(client.Get()->mState, com::CDirectory::eState_WaitDecision);
    EXPECT_EQ(client.GetMessageType(), 1u);
    EXPECT_STREQ(client.GetMessage().c_str(), "Hay una version nueva");
    // Nothing moves while the game has not decided; a value other than 0 and 1 decides nothing.
    Rounds(50);
    client.Decide(7);
    Rounds(50);
    EXPECT_EQ(client.Get()->mState, com::CDirectory::eState_WaitDecision);
    client.Decide(stop);
    if (stop == 0) {
      ASSERT_TRUE(Pump([&] { return client.GetResult() != 0; }, 20000));
      EXPECT_EQ(client.GetResult(), 1);
      EXPECT_NE(client.FindService(qot::HashStringNS("Online")), nullptr);
    } else {
      EXPECT_EQ(client.GetResult(), 2);
      EXPECT_EQ(client.Get()->mState, com::CDirectory::eState_Failed);
    }
    EXPECT_EQ(heard.results.size(), 1u);
  }
}

TEST_F(Directory, StartingAgainAndServicesOfOneName) {
  ASSERT_TRUE(Make({Live()}));
  ASSERT_TRUE(client.Start(false));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(client.GetResult(), 1);
  // Done: not forced, nothing changes, even with new services on the server.
  SetServices(R"({"services":[{"service":"Online","params":{"Url":"first"}},{"service":"Online","params":{"Url":"second"}},
                              {"service":"Bare"}]})");
  EXPECT_TRUE(client.Start(false));
  Rounds(100);
  EXPECT_EQ(client.Get()->mState, com::CDirectory::eState_Done);
  EXPECT_EQ(Url(client.FindService(qot::HashStringNS("Online"))), "http://127.0.0.1:1/online/");
  // Forced: from the first server again, and the later of two services of one name is found.
  EXPECT_TRUE(client.Start(true));
  EXPECT_EQ(client.GetResult(), 0);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(client.GetResult(), 1);
  EXPECT_EQ(Url(client.FindService(qot::HashStringNS("Online"))), "second");
  ASSERT_NE(client.FindService(qot::HashStringNS("Bare")), nullptr);
  EXPECT_EQ(client.FindService(qot::HashStringNS("Bare"))->mParams.GetCellCount(), 0u);
  EXPECT_TRUE(heard.results.empty());
}

// A server that takes the connection and never answers: the client gives up 15 s after asking.
TEST_F(Directory, ASilentServerTimesOut) {
  struct TListening {
    bool up = false;
    void On(qotNetConnection&, qotNetConnection&, NetConnection::EResult r) { up = up || r == NetConnection::eResult_Connected; }
  } listening;
  qotNetConnection silent;
  ASSERT_TRUE(silent.Listen(0, qotNetConnection::TResultDelegate(&listening, &TListening::On), 0));
  ASSERT_TRUE(Pump([&] { return listening.up; }));
  UseTestClock(100);
  ASSERT_TRUE(Make({{qot::HashStringNS("127.0.0.1"), u16(silent.GetPort())}}));
  ASSERT_TRUE(client.Start(false));
  ASSERT_TRUE(Pump([&] { return client.Get()->mState == com::CDirectory::eState_WaitVersion; }));
  const u64 asked = TTestClock::Now();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(heard.results, std::vector<int>{com::eDirectoryResult_TimeOut});
  EXPECT_GE(TTestClock::Now() - asked, com::CDirectory::kAnswerTimeOutMs - 100);
  EXPECT_LE(TTestClock::Now() - asked, com::CDirectory::kAnswerTimeOutMs + 200);
  client.Reset();
  silent.Reset();
  clock.reset();
}

// The framework's directory connection service starts this client through the hooks the program
// installs: past a message for the player it goes on by itself, and a failed client starts again.
TEST_F(Directory, TheFrameworksStartAsksTheConfiguredServers) {
  gut::TDirectoryConfig config;
  config.mCountry = qot::HashStringNS("ES");
  config.mLanguage = qot::HashStringNS("es");
  config.mProgram = qot::HashStringNS("quillbrawler");
  config.mServers.push_back({qot::HashStringNS("127.0.0.1"), u16(UnusedLoopbackPort())});
  config.mServers.push_back({qot::HashStringNS("127.0.0.1"), services->directoryPort});
  const gut::TDirectoryClientHooks hooks = com::GetDirectoryClientHooks();
  SetVersion(R"({"refuse":true})");
  const dtl::CRefPtr<dtl::CRefCount> started(hooks.mStart(config));
  ASSERT_TRUE(started);
  started->Release();
  EXPECT_EQ(hooks.mResult(started.get()), 0);
  ASSERT_TRUE(Pump([&] { return hooks.mResult(started.get()) != 0; }, 20000));
  EXPECT_EQ(hooks.mResult(started.get()), 2);
  SetVersion(R"({"refuse":false,"text":"Hay una version nueva","type":1})");
  hooks.mRestart(started.get());
  ASSERT_TRUE(Pump([&] { return hooks.mResult(started.get()) != 0; }, 20000));
  EXPECT_EQ(hooks.mResult(started.get()), 1);
  EXPECT_EQ(static_cast<com::CDirectory*>(started.get())->mMessageType, 1u);
  EXPECT_NE(static_cast<com::CDirectory*>(started.get())->mServices.size(), 0u);
}

}  // namespace
}  // namespace qoz::test
