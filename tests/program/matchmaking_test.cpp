// The directory road between program runs: the outside-services program's directory names the
// matchmaking server ("quillbrawler -MatchmakingServer 0") as its "MatchMaking" entry; a host run
// (mm_host.states) announces its match there through its match server, a joining run
// (mm_join.states) lists it through a remote browser and joins it at its "ServerAddr" and
// "ServerPort", and both play it. This test follows the server's list with a remote browser of its
// own: the match is listed while it is hosted and lost once the host is killed. Two quick-match runs
// (mm_quick.states) are placed by the server: one hosts, the other joins its match. Without a
// "MatchMaking" entry the host's match is hosted behind the relay the "Bridge_Balance" entry names
// (a relay of this test's own, which sees the host register its listener); without either entry the
// host says hosting is not available and fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "com/CMatchBrowser.h"
#include "com/comMatchMaking.h"
#include "com/comPlayerInfo.h"
#include "engine/com/ComTest.h"
#include "support/NetTestBridge.h"
#include "support/ServicesProcess.h"

namespace qoz::test {
namespace {

struct TRun {
  TPeerProcess process;
  std::string out;
  bool Start(const std::string& program, const std::vector<std::string>& options, const std::string& file) {
    out = file;
    process = SpawnProgram(program, options, out);
    return process.pid > 0;
  }
  std::string Output() const { return ReadWholeFile(out); }
  bool Says(const std::string& text) const { return Output().find(text) != std::string::npos; }
  bool Entered(const std::string& state) const { return Says("quillbrawler: entered state \"" + state + "\"\n"); }
  std::string Trace(const char* who) const { return std::string(who) + "'s output:\n" + Output(); }
  ~TRun() { KillPeer(process); }
};

struct TListed {
  std::vector<int> seen;
  std::vector<CPropTable> tables;
  void On(comMatchBrowser&, com::IMatchBrowser::EResult r, const CPropTable& t) {
    seen.push_back(int(r));
    tables.push_back(t.Clone());
  }
};

class ProgramMatchMaking : public ComTest {
 protected:
  std::filesystem::path dir;
  std::string program;
  TServicesProcess services;
  TRun server;
  unsigned serverPort = 0;

  void SetUp() override {
    ComTest::SetUp();
    program = Env("QOZ_PROGRAM");
    if (program.empty() || Env("QOZ_SERVICES").empty()) GTEST_SKIP() << "QOZ_PROGRAM or QOZ_SERVICES not set";
    dir = std::filesystem::temp_directory_path() / ("qoz_mm_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(server.Start(program, {"-MatchmakingServer", "0"}, (dir / "server.txt").string()));
    ASSERT_TRUE(WaitUntil([&] { return server.Says("listening on 127.0.0.1:") || ReapPeer(server.process); }, 15))
        << server.Trace("server");
    const std::string said = server.Output();
    serverPort = unsigned(std::atoi(said.c_str() + said.find("127.0.0.1:") + 10));
    ASSERT_NE(serverPort, 0u) << said;
    services.db = (dir / "services.db").string();
    services.out = (dir / "services.txt").string();
    ASSERT_TRUE(services.Start(0)) << ReadWholeFile(services.out);
    const std::string entry = R"({"services":[{"service":"MatchMaking","params":{"Ip":"127.0.0.1","Port":)" +
                              std::to_string(serverPort) + "}}]}";
    ASSERT_NE(services.Call("POST", "/admin/directory/services", entry).find("\"ok\""), std::string::npos);
    // The sample configuration with the LAN back end as the online one, so that it logs in to the
    // directory's matchmaking server (the sample names the networking-kit back end there).
    std::string app = ReadWholeFile(std::string(QOZ_DATA_SOURCE) + "/GameApp.cfg");
    const size_t at = app.find("  .Multiplayer {");
    const size_t end = app.find("\n  .Community", at);
    ASSERT_TRUE(at != std::string::npos && end != std::string::npos);
    app.replace(at, end - at, "  .Multiplayer { .Local [ { .type Qozavia } ] .Remoto [ { .type Qozavia } ] }");
    std::ofstream(dir / "MatchMakingApp.cfg") << app;
    std::ofstream(dir / "DirectoryConn.cfg") << "{ .Country \"ES\" .Language \"es\" .Program \"quillbrawler\" "
                                                ".Subkey \"main\" .IpPort [ { .Ip \"127.0.0.1\" .Port "
                                             << services.directoryPort << " } ] }\n";
  }
  void TearDown() override {
    browser.Reset();
    matchMaking.Reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
    ComTest::TearDown();
  }
  std::vector<std::string> Options(const char* states) const {
    return {"-headless", "-frames", "4000", "-cfg", (dir / "MatchMakingApp.cfg").string(), "-GameStates", states,
            "-FileDirectoryConn", (dir / "DirectoryConn.cfg").string()};
  }
  // The test's own remote browser on the server's list: every game and mode.
  void Browse() {
    com::CMatchMakingRemote::Create(matchMaking, "127.0.0.1", u16(serverPort), {});
    ASSERT_TRUE(matchMaking.CreateBrowser(browser, CPropTable(), {&listed, &TListed::On}));
    ASSERT_TRUE(Pump([&] { return matchMaking.GetConnection().IsValid() && Refreshed(); }, 5000));
  }
  bool Refreshed() {
    // Asked once the connection is up: a request before it would be queued all the same.
    if (!asked) asked = browser.Refresh();
    return asked;
  }
  // Pumps this process's network while waiting on the runs.
  bool Wait(const std::function<bool()>& done, int seconds) {
    return WaitUntil([&] {
      Rounds(20);
      return done();
    }, seconds);
  }
  comMatchMaking matchMaking;
  comMatchBrowser browser;
  TListed listed;
  bool asked = false;
};

TEST_F(ProgramMatchMaking, AHostedMatchIsListedJoinedByItsAddressAndLostWithItsHost) {
  Browse();
  TRun host, join;
  ASSERT_TRUE(host.Start(program, Options("mm_host.states"), (dir / "host.txt").string()));
  ASSERT_TRUE(Wait([&] { return host.Entered("hosting") || host.Entered("lanerror") || ReapPeer(host.process); }, 40))
      << host.Trace("host");
  ASSERT_TRUE(host.Entered("hosting")) << host.Trace("host");
  // Announced through the host's match server: listed with the address players reach it at.
  ASSERT_TRUE(Wait([&] { return !listed.seen.empty(); }, 15)) << host.Trace("host");
  ASSERT_EQ(listed.seen[0], 0);
  const CPropTable& match = listed.tables[0];
  EXPECT_NE(std::string(comTableInfo::GetServerAddr(match)), "");
  EXPECT_NE(comTableInfo::GetServerPort(match), 0xFFFF);
  EXPECT_TRUE(comTableInfo::GetMatchId(match).IsValid());

  ASSERT_TRUE(join.Start(program, Options("mm_join.states"), (dir / "join.txt").string()));
  ASSERT_TRUE(Wait([&] { return join.Entered("joined") || join.Entered("lanerror") || join.Entered("nomatchfound") ||
                                ReapPeer(join.process); },
                   40))
      << join.Trace("join") << host.Trace("host");
  ASSERT_TRUE(join.Entered("joined")) << join.Trace("join");
  ASSERT_TRUE(Wait([&] { return host.Entered("playerjoined"); }, 10)) << host.Trace("host");
  // The host's players reach the list: the joined player counts.
  ASSERT_TRUE(Wait([&] { return !browser.GetMatches().empty() && comTableInfo::GetPlayersCount(browser.GetMatches()[0]) >= 2; }, 10))
      << host.Trace("host");

  // The host goes without a word: its connection to the server is lost, and so is its match.
  kill(host.process.pid, SIGKILL);
  ASSERT_TRUE(Wait([&] { return ReapPeer(host.process); }, 10));
  ASSERT_TRUE(Wait([&] { return listed.seen.back() == 1; }, 20)) << server.Trace("server");
  EXPECT_TRUE(browser.GetMatches().empty());
  ASSERT_TRUE(Wait([&] { return join.Entered("lanerror") || ReapPeer(join.process); }, 20)) << join.Trace("join");
  EXPECT_TRUE(join.Says("CONNECTION_CLOSED_OR_LOST")) << join.Trace("join");
}

TEST_F(ProgramMatchMaking, TwoQuickMatchesMeetInOneMatchTheFirstHosts) {
  Browse();
  TRun first, second;
  ASSERT_TRUE(first.Start(program, Options("mm_quick.states"), (dir / "first.txt").string()));
  ASSERT_TRUE(second.Start(program, Options("mm_quick.states"), (dir / "second.txt").string()));
  // Whichever asks first hosts; the other is placed in its match once it is announced.
  ASSERT_TRUE(Wait([&] {
    return (first.Entered("quickhostjoined") && second.Entered("inquickmatch")) ||
           (second.Entered("quickhostjoined") && first.Entered("inquickmatch")) || first.Entered("lanerror") ||
           second.Entered("lanerror") || ReapPeer(first.process) || ReapPeer(second.process);
  }, 90)) << first.Trace("first") << second.Trace("second") << server.Trace("server");
  EXPECT_FALSE(first.Entered("lanerror")) << first.Trace("first");
  EXPECT_FALSE(second.Entered("lanerror")) << second.Trace("second");
  const bool firstHosts = first.Entered("quickhostjoined");
  EXPECT_NE(firstHosts, second.Entered("quickhostjoined"));
  // One match on the server, with both players.
  ASSERT_TRUE(Wait([&] { return browser.GetMatches().size() == 1 && comTableInfo::GetPlayersCount(browser.GetMatches()[0]) == 2; }, 10));
}

// The directory names only the relay's balancer: the host's match registers its listener there.
TEST_F(ProgramMatchMaking, WithoutAMatchmakingServerTheMatchIsHostedBehindTheRelay) {
  CNetTestBridge bridge;
  ASSERT_TRUE(bridge.Start());
  ASSERT_TRUE(Wait([&] { return bridge.IsListening(); }, 10));
  const std::string entry = R"({"services":[{"service":"Bridge_Balance","params":{"Ip":"127.0.0.1","Port":)" +
                            std::to_string(bridge.GetDirectoryPort()) + "}}]}";
  ASSERT_NE(services.Call("POST", "/admin/directory/services", entry).find("\"ok\""), std::string::npos);
  TRun host;
  ASSERT_TRUE(host.Start(program, Options("mm_host.states"), (dir / "host.txt").string()));
  ASSERT_TRUE(Wait([&] { return (host.Entered("hosting") && bridge.FindListener()) || host.Entered("lanerror") ||
                                ReapPeer(host.process); },
                   40))
      << host.Trace("host");
  EXPECT_TRUE(host.Entered("hosting")) << host.Trace("host");
  EXPECT_NE(bridge.FindListener(), nullptr) << host.Trace("host");
  EXPECT_FALSE(host.Says("hosting behind the relay is not available")) << host.Trace("host");
}

// Neither entry: hosting fails, and says why.
TEST_F(ProgramMatchMaking, WithoutTheRelaysEntryHostingSaysItIsNotAvailable) {
  ASSERT_NE(services.Call("POST", "/admin/directory/services", R"({"services":[]})").find("\"ok\""), std::string::npos);
  TRun host;
  ASSERT_TRUE(host.Start(program, Options("mm_host.states"), (dir / "host.txt").string()));
  ASSERT_TRUE(Wait([&] { return host.Entered("hosting") || host.Entered("lanerror") || ReapPeer(host.process); }, 40))
      << host.Trace("host");
  EXPECT_TRUE(host.Entered("lanerror")) << host.Trace("host");
  EXPECT_TRUE(host.Says("CMultiplayer_Qozavia: hosting behind the relay is not available: the directory names no "
                        "\"Bridge_Balance\"\n"))
      << host.Trace("host");
  EXPECT_TRUE(host.Says("CANT_CREATE_GAME")) << host.Trace("host");
}

}  // namespace
}  // namespace qoz::test
