// The lobby over the networking-kit back end, between processes: the program as a room server
// ("quillbrawler -server", as online_match_test.cpp starts it) and three headless runs of the
// program in development mode (online_lobby.states) quick-matched into one deathmatch room. The
// room's moderator hosts the lobby: its faction balancer places each player in a faction of his own,
// and once two are in it counts down "next_match_timer". Killed in the lobby while it counts, the host
// leaves the room to the other two: the room server makes one of them its moderator, that run's
// lobby takes the host role (session result 21) and carries the countdown on from what it mirrored,
// and its end starts the load of the match for both.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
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

// The first line of the output that matches, empty when none does; its groups in `m`.
std::string FirstMatch(const std::string& output, const std::regex& line, std::smatch* m = nullptr) {
  std::smatch found;
  if (!std::regex_search(output, found, line)) return std::string();
  if (m) *m = found;
  return found[0];
}

class ProgramOnlineLobby : public ::testing::Test {
 protected:
  std::string program, dir;
  TRun server;
  TRun runs[3];

  void SetUp() override {
    const char* p = std::getenv("QOZ_PROGRAM");
    if (!p || !*p) GTEST_SKIP() << "QOZ_PROGRAM does not name the program";
    program = p;
    dir = ::testing::TempDir() + "qz_online_lobby_" + std::to_string(getpid());
    std::filesystem::create_directories(dir + "/save");
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::string Traces() const {
    return runs[0].Trace("host") + runs[1].Trace("first client") + runs[2].Trace("second client") +
           server.Trace("server");
  }
  bool Start(TRun& run, const std::string& config, const char* name) {
    const std::string save = dir + "/save_" + name;
    std::filesystem::create_directories(save);
    setenv("QOZ_SAVE_DIR", save.c_str(), 1);
    const bool started = run.Start(
        program, {"-headless", "-frames", "20000", "-cfg", config, "-GameStates", "online_lobby.states"},
        dir + "/" + name + ".txt");
    unsetenv("QOZ_SAVE_DIR");
    return started;
  }
};

TEST_F(ProgramOnlineLobby, TheHostKilledInTheLobbyLeavesANewHostThatCarriesTheCountdownOn) {
  server.out = dir + "/server.txt";
  const int port = StartRoomServer(server.process, program, dir, dir + "/save", server.out);
  ASSERT_NE(port, 0) << server.Trace("server");
  const std::string config = RoomServerClientConfig(QOZ_DATA_SOURCE, port, dir + "/OnlineApp.cfg");
  ASSERT_FALSE(config.empty());
  TRun& host = runs[0];
  // The first run in makes the room and moderates it: it hosts the lobby, alone at first.
  ASSERT_TRUE(Start(host, config, "host"));
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("lobby") || host.Entered("onlineerror") || ReapPeer(host.process); }, 60))
      << Traces();
  ASSERT_TRUE(host.Says("lobby: 1 players in 1 factions, countdown -1 ms\n")) << Traces();
  // The other two together: the countdown starts with the first of them and runs its ten seconds
  // while the second comes in.
  ASSERT_TRUE(Start(runs[1], config, "client1"));
  ASSERT_TRUE(Start(runs[2], config, "client2"));
  const std::regex three("lobby: 3 players in 3 factions, countdown ([0-9]+) ms\n");
  ASSERT_TRUE(WaitUntil(
      [&] {
        return !FirstMatch(host.Output(), three).empty() || host.Entered("matchload") || ReapPeer(host.process) ||
               ReapPeer(runs[1].process) || ReapPeer(runs[2].process);
      },
      90))
      << Traces();
  ASSERT_FALSE(FirstMatch(host.Output(), three).empty()) << Traces();
  // Both others in their lobby, mirroring the host, before the host goes.
  ASSERT_TRUE(WaitUntil([&] { return runs[1].Entered("lobby") && runs[2].Entered("lobby"); }, 30)) << Traces();
  ASSERT_FALSE(host.Entered("matchload")) << "the countdown ended before the host could be killed\n" << Traces();
  KillPeer(host.process);

  // One of the two becomes the host: its lobby says so with the countdown it carries on (what it
  // mirrored: never more than the parameter's ten seconds, never restarted), then counts the two
  // players left.
  const std::regex moved("lobby: the host role moved here \\(result 21\\), countdown ([0-9]+) ms\n");
  ASSERT_TRUE(WaitUntil(
      [&] {
        return !FirstMatch(runs[1].Output(), moved).empty() || !FirstMatch(runs[2].Output(), moved).empty() ||
               (ReapPeer(runs[1].process) && ReapPeer(runs[2].process));
      },
      90))
      << Traces();
  const int next = FirstMatch(runs[1].Output(), moved).empty() ? 2 : 1;
  const int other = 3 - next;
  TRun& newHost = runs[next];
  std::smatch m;
  const std::string output = newHost.Output();
  ASSERT_FALSE(FirstMatch(output, moved, &m).empty());
  const int carried = std::stoi(m[1]);
  EXPECT_GT(carried, 0) << output;
  EXPECT_LE(carried, 10000) << output;
  EXPECT_TRUE(FirstMatch(runs[other].Output(), moved).empty()) << runs[other].Trace("the other client");
  // The new host's countdown ends and starts the load for both: both leave the lobby for the same
  // match, one player each in two factions, and play it.
  const auto left = [](const TRun& run) {
    const std::string out = run.Output();
    const size_t at = out.find("lobby: leaving for ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        return (!left(runs[1]).empty() && !left(runs[2]).empty()) || ReapPeer(runs[1].process) ||
               ReapPeer(runs[2].process);
      },
      60))
      << Traces();
  EXPECT_EQ(left(runs[1]), left(runs[2]));
  EXPECT_TRUE(std::regex_search(left(newHost), std::regex("mode DEATHMATCH, factions \\[[0-9]+:1 [0-9]+:1\\]$")))
      << left(newHost);
  EXPECT_TRUE(WaitUntil([&] { return runs[1].Entered("match") && runs[2].Entered("match"); }, 60)) << Traces();
  EXPECT_FALSE(runs[1].Entered("onlineerror")) << runs[1].Trace("first client");
  EXPECT_FALSE(runs[2].Entered("onlineerror")) << runs[2].Trace("second client");
}

}  // namespace
