// The online road between processes: the program as a room server ("quillbrawler -server -cfg
// server/RoomServer.cfg" with the rooms and statistics frameworks on 127.0.0.1, any free port) and
// two headless runs of the program in development mode (online_quickmatch.states, an application
// configuration of the test's own naming that server, UPnP and NAT type detection off). Each run logs
// in through the networking-kit back end (connection states 10, 11, 5, 6, 7, 9, 16, 17, 0), asks for
// a quick match and lands in "Quick Join 1" (rooms code 34), linked directly to the other run; the
// room's moderator hosts the deathmatch and both print the same final scoreboard. A run killed mid
// match leaves the host playing to its end; a room server killed under logged-in runs is heard by
// both as a lost connection.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/PeerProcesses.h"
#include "support/ProgramRoomServer.h"

namespace {
using namespace qoz::test;

struct TRun {
  TPeerProcess process;
  std::string out;
  bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& path) {
    out = path;
    process = SpawnProgram(program, args, out);
    return process.pid > 0;
  }
  std::string Output() const { return ReadWholeFile(out); }
  bool Says(const std::string& text) const { return Output().find(text) != std::string::npos; }
  bool Entered(const std::string& state) const { return Says("quillbrawler: entered state \"" + state + "\"\n"); }
  std::string Trace(const char* who) const { return std::string(who) + "'s output:\n" + Output(); }
  ~TRun() { KillPeer(process); }
};

// The final board, one sorted row per player, the run's own player "me" and the other run's "peer".
std::vector<std::string> FinalBoard(const std::string& output) {
  std::vector<std::string> rows;
  const size_t start = output.find("quillbrawler: final scoreboard");
  if (start == std::string::npos) return rows;
  std::istringstream lines(output.substr(start));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    const std::string lead = "quillbrawler:   ";
    if (line.compare(0, lead.size(), lead) != 0) break;
    const size_t dot = line.find(". ", lead.size());
    const size_t team = line.find(" (team ");
    const size_t values = line.find("): score ");
    if (dot == std::string::npos || team == std::string::npos || values == std::string::npos) break;
    std::string who = line.substr(dot + 2, team - dot - 2);
    if (who == "local player") who = "me";
    else if (who.compare(0, 7, "player ") == 0) who = "peer";
    rows.push_back(who + ": " + line.substr(values + 3));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> FromTheOtherSide(std::vector<std::string> rows) {
  for (std::string& row : rows) {
    if (row.compare(0, 4, "me: ") == 0) row = "peer: " + row.substr(4);
    else if (row.compare(0, 6, "peer: ") == 0) row = "me: " + row.substr(6);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The connection states a run printed, in order.
std::vector<int> States(const std::string& output) {
  std::vector<int> states;
  const std::regex line("CMultiplayer_RakNet: connection state ([0-9]+) ");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
    states.push_back(std::stoi((*it)[1]));
  return states;
}

class ProgramOnlineMatch : public ::testing::Test {
 protected:
  std::string program, dir;
  TRun server, host, client;

  void SetUp() override {
    const char* p = std::getenv("QOZ_PROGRAM");
    if (!p || !*p) GTEST_SKIP() << "QOZ_PROGRAM does not name the program";
    program = p;
    dir = ::testing::TempDir() + "qz_online_" + std::to_string(getpid());
    std::filesystem::create_directories(dir + "/save");
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  // The room server on any free port (its save folder the test's own); its port, 0 when it did not
  // start.
  int StartServer() {
    server.out = dir + "/server.txt";
    return StartRoomServer(server.process, program, dir, dir + "/save", server.out);
  }

  std::string ClientConfig(int port) { return RoomServerClientConfig(QOZ_DATA_SOURCE, port, dir + "/OnlineApp.cfg"); }

  std::vector<std::string> Options(const std::string& config) {
    return {"-headless", "-frames", "4000", "-cfg", config, "-GameStates", "online_quickmatch.states"};
  }

  // The server up, the first run hosting the room it quick-matched into, the second joined and both
  // playing the match.
  void StartTheMatch() {
    const int port = StartServer();
    ASSERT_NE(port, 0) << server.Trace("server");
    const std::string config = ClientConfig(port);
    ASSERT_FALSE(config.empty());
    ASSERT_TRUE(host.Start(program, Options(config), dir + "/host.txt"));
    ASSERT_TRUE(WaitUntil([&] { return host.Entered("hostlobby") || host.Entered("onlineerror") || ReapPeer(host.process); }, 40))
        << host.Trace("host") << server.Trace("server");
    ASSERT_TRUE(host.Entered("hostlobby")) << host.Trace("host") << server.Trace("server");
    ASSERT_TRUE(client.Start(program, Options(config), dir + "/client.txt"));
    ASSERT_TRUE(WaitUntil([&] { return client.Entered("clientlobby") || client.Entered("onlineerror") || ReapPeer(client.process); }, 40))
        << client.Trace("client") << server.Trace("server");
    ASSERT_TRUE(client.Entered("clientlobby")) << client.Trace("client");
    ASSERT_TRUE(WaitUntil([&] { return host.Entered("match") && client.Entered("match"); }, 20))
        << host.Trace("host") << client.Trace("client");
  }
};

TEST_F(ProgramOnlineMatch, TwoRunsLogInQuickMatchIntoOneRoomAndEndWithTheSameScoreboard) {
  StartTheMatch();
  if (IsSkipped() || HasFatalFailure()) return;
  const std::vector<int> road = {10, 11, 5, 6, 7, 9, 16, 17, 0};
  for (TRun* run : {&host, &client}) {
    const std::string out = run->Output();
    std::vector<int> states = States(out);
    if (states.size() > road.size()) states.resize(road.size());
    EXPECT_EQ(states, road) << out;
    EXPECT_NE(out.find("CMultiplayer_RakNet: rooms code 34, entered room \"Quick Join 1\""), std::string::npos) << out;
  }
  // The joining run links to the host directly.
  EXPECT_TRUE(std::regex_search(client.Output(), std::regex("CMultiplayer_RakNet: link to [0-9]+ state 2 "))) << client.Output();
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("results") && client.Entered("results"); }, 30))
      << host.Trace("host") << client.Trace("client");
  ASSERT_TRUE(WaitUntil([&] { return !FinalBoard(host.Output()).empty() && !FinalBoard(client.Output()).empty(); }, 10))
      << host.Trace("host") << client.Trace("client");
  const std::vector<std::string> hostBoard = FinalBoard(host.Output()), clientBoard = FinalBoard(client.Output());
  EXPECT_EQ(1, std::count_if(hostBoard.begin(), hostBoard.end(), [](const std::string& r) { return r.rfind("peer: ", 0) == 0; }))
      << host.Trace("host");
  EXPECT_EQ(hostBoard, FromTheOtherSide(clientBoard)) << host.Trace("host") << client.Trace("client");
  EXPECT_FALSE(host.Entered("onlineerror"));
  EXPECT_FALSE(client.Entered("onlineerror"));
}

TEST_F(ProgramOnlineMatch, AKilledClientLeavesTheHostPlayingToTheEnd) {
  StartTheMatch();
  if (IsSkipped() || HasFatalFailure()) return;
  KillPeer(client.process);
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("results") || host.Entered("onlineerror"); }, 40)) << host.Trace("host");
  EXPECT_TRUE(host.Entered("results")) << host.Trace("host");
  // The host prints its board once its match has ended; the killed run's row is gone from it.
  EXPECT_TRUE(WaitUntil([&] { return !FinalBoard(host.Output()).empty(); }, 10)) << host.Trace("host");
}

TEST_F(ProgramOnlineMatch, AKilledRoomServerIsALostConnectionForALoggedInRun) {
  const int port = StartServer();
  ASSERT_NE(port, 0) << server.Trace("server");
  const std::string config = ClientConfig(port);
  ASSERT_TRUE(host.Start(program, Options(config), dir + "/host.txt"));
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("hostlobby") || ReapPeer(host.process); }, 40)) << host.Trace("host");
  KillPeer(server.process);
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("onlineerror") || ReapPeer(host.process); }, 30)) << host.Trace("host");
  EXPECT_TRUE(host.Says("CMultiplayer_RakNet: result 1 CONNECTION_CLOSED_OR_LOST (ID_CONNECTION_LOST)")) << host.Trace("host");
}

}  // namespace
