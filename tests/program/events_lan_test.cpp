// Two runs of the program that follow the same live event meet in a LAN match and each lists both
// players with how far they got in the event. One quillbrawler_services plays the online services
// for both, on the port of the sample's "LOCAL" online settings, with the sample's "inkpot_rally" in
// its events table. Each run has a save folder and a player of its own: "Cy", who hosts, is new to
// the rally; "Ada", who joins, first plays the single-player event match (event_match.states) and
// completes its first tier. Then the host (event_lan_host.states) and the joining run
// (event_lan_join.states) each ask the services for the active event, meet by discovery and play
// the host's match, publishing their completion in their match info; as the match ends each fills
// the match leaderboard from both players' match info and prints it.
// All of it runs on a private network whose only interface is loop-back (the services' fixed port
// and the discovery heard by nobody else); where such a network cannot be made (it needs root) the
// test is skipped with the reason. Programs: QOZ_PROGRAM, QOZ_SERVICES, QOZ_GAME_SUITE (the game
// suite, which writes the players' profiles).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/LoopbackNetwork.h"
#include "support/MulticastLoopback.h"
#include "support/PeerProcesses.h"
#include "support/ServicesProcess.h"

namespace {
using namespace qoz::test;

// The port of the sample's "LOCAL" online settings (data/qzb/online_settings).
constexpr unsigned kServicesPort = 8310;
const char* const kLeaderboard = "quillbrawler: live event \"inkpot_rally\" match leaderboard:";

struct TRun {
  TPeerProcess process;
  std::string out;
  ~TRun() { KillPeer(process); }
  std::string Output() const { return ReadWholeFile(out); }
  bool Entered(const std::string& state) const {
    return Output().find("quillbrawler: entered state \"" + state + "\"\n") != std::string::npos;
  }
  // Its output and, once it has ended, how it ended.
  std::string Trace(const char* who) const {
    std::string ended;
    if (process.pid <= 0) ended = " (never started)";
    else if (process.done && WIFEXITED(process.status))
      ended = " (exited " + std::to_string(WEXITSTATUS(process.status)) + ")";
    else if (process.done && WIFSIGNALED(process.status))
      ended = " (killed by signal " + std::to_string(WTERMSIG(process.status)) + ")";
    return std::string(who) + "'s output" + ended + ":\n" + Output();
  }
};

// One row of a printed match leaderboard.
struct TRow {
  std::string who;
  double start = -1.0, end = -1.0;
};

// The rows of the last match leaderboard a run printed ("N. NAME START to END", separated by ";");
// empty when none was printed.
std::vector<TRow> Leaderboard(const std::string& output) {
  std::vector<TRow> rows;
  const size_t at = output.rfind(kLeaderboard);
  if (at == std::string::npos) return rows;
  const size_t from = at + std::string(kLeaderboard).size();
  std::stringstream line(output.substr(from, output.find('\n', from) - from));
  std::string item;
  while (std::getline(line, item, ';')) {
    const size_t dot = item.find(". "), to = item.rfind(" to ");
    if (dot == std::string::npos || to == std::string::npos || to < dot) return {};
    const size_t space = item.rfind(' ', to - 1);
    TRow row;
    row.who = item.substr(dot + 2, space - dot - 2);
    row.start = std::atof(item.c_str() + space + 1);
    row.end = std::atof(item.c_str() + to + 4);
    rows.push_back(row);
  }
  return rows;
}

// The completion a run launched the rally with; -1 when it did not launch it.
double LaunchedAt(const std::string& output) {
  const size_t at = output.find("quillbrawler: live event \"inkpot_rally\" launched (Active): tier ");
  if (at == std::string::npos) return -1.0;
  const size_t completion = output.find(", completion ", at);
  return completion == std::string::npos ? -1.0 : std::atof(output.c_str() + completion + 13);
}

class ProgramEventsLan : public ::testing::Test {
 protected:
  std::string program, work;
  TServicesProcess services;
  int mRuns = 0;

  void SetUp() override {
    program = Env("QOZ_PROGRAM");
    if (program.empty() || Env("QOZ_SERVICES").empty() || Env("QOZ_GAME_SUITE").empty())
      GTEST_SKIP() << "QOZ_PROGRAM, QOZ_SERVICES and QOZ_GAME_SUITE name the programs";
    if (const char* why = EnterLoopbackOnlyNetwork()) GTEST_SKIP() << "loop-back-only network left out: " << why;
    ASSERT_EQ(InterfacesUp(), "lo");
    if (const char* missing = MulticastMissing()) GTEST_SKIP() << "discovery left out: " << missing;
    work = ::testing::TempDir() + "qz_events_lan_" + std::to_string(getpid());
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    services.db = work + "/services.db";
    services.out = work + "/services.txt";
    services.extra = {"--game-port", "0", "--directory-port", "0"};
    ASSERT_TRUE(services.Start(kServicesPort)) << ReadWholeFile(services.out);
    ASSERT_EQ(services.port, kServicesPort);
  }
  void TearDown() override {
    services.Stop();
    // A failed run leaves its folder (outputs, saves, the services' database and output) to read.
    if (HasFailure()) std::printf("events_lan: the runs' files are kept in %s\n", work.c_str());
    else if (!work.empty()) std::filesystem::remove_all(work);
  }

  // The run's own save and cache folders and the sample's "LOCAL" services, for what it starts next.
  void UseFolders(const std::string& name) {
    const std::string save = work + "/" + name + "_save/", cache = work + "/" + name + "_cache/";
    std::filesystem::create_directories(save);
    std::filesystem::create_directories(cache);
    setenv("QOZ_SAVE_DIR", save.c_str(), 1);
    setenv("QOZ_CACHE_DIR", cache.c_str(), 1);
    setenv("QOZ_PROFILE_OUT", save.c_str(), 1);
    setenv("QOZ_ONLINE_ENVIRONMENT", "LOCAL", 1);
  }

  // The game suite writes a player's profile (one of its disabled writers) into the save folder.
  void WritePlayer(const std::string& name, const char* writer) {
    UseFolders(name);
    TRun suite;
    suite.out = work + "/" + name + "_writer.txt";
    suite.process = SpawnProgram(Env("QOZ_GAME_SUITE"),
                                 {"--gtest_also_run_disabled_tests", std::string("--gtest_filter=") + writer}, suite.out);
    ASSERT_TRUE(WaitUntil([&] { return ReapPeer(suite.process); }, 300)) << suite.Trace("the game suite");
    ASSERT_TRUE(WIFEXITED(suite.process.status) && WEXITSTATUS(suite.process.status) == 0) << suite.Trace("the game suite");
  }

  // seeded: the stepped clock of "-seed", for the single-player match whose kills the test counts on.
  // The two runs of a LAN match are paced instead: a stepped run without a window runs its frames
  // back to back, so its seconds (its frame budget, the host's twelve-second match, the joining
  // run's eight seconds of search, every time-out of its links) go by at whatever speed its frames
  // take, and two such runs share no time at all.
  void Start(TRun& run, const std::string& name, const std::string& player, const char* states, const char* frames,
             bool seeded) {
    UseFolders(name);
    run.out = work + "/" + name + "_" + states + "_" + std::to_string(++mRuns) + ".txt";
    std::vector<std::string> options = {"-headless", "-MultiplayerLocal", "-frames", frames, "-ActiveProfile", player,
                                        "-GameStates", states};
    if (seeded) options.insert(options.end(), {"-seed", "7"});
    run.process = SpawnProgram(program, options, run.out);
    ASSERT_GT(run.process.pid, 0);
  }
};

TEST_F(ProgramEventsLan, BothRunsListBothPlayersWithTheirCompletion) {
  // The rally runs from an hour ago for a week, on the services' clock.
  const std::string time = services.Call("GET", "/online/time", "");
  const size_t at = time.find("\"serverTime\":");
  ASSERT_NE(at, std::string::npos) << time;
  const long long now = std::atoll(time.c_str() + at + 13);
  ASSERT_GT(now, 0) << time;
  const std::string events = "{\"events\":[{\"eventId\":\"inkpot_rally\",\"startTime\":" + std::to_string(now - 3600) +
                             ",\"endTime\":" + std::to_string(now + 7 * 86400) + "}]}";
  services.Call("POST", "/admin/online/events", events);
  ASSERT_NE(services.Call("GET", "/online/event", "").find("inkpot_rally"), std::string::npos);

  WritePlayer("host", "ProfilesModuleTest.DISABLED_WriteStreakPlayerForTheProgram");
  if (HasFatalFailure()) return;
  WritePlayer("client", "ProfilesModuleTest.DISABLED_WriteMissionPlayerForTheProgram");
  if (HasFatalFailure()) return;

  // Ada's single-player match completes the rally's first tier (three kills of the seeded match).
  {
    TRun solo;
    for (int attempt = 1;; ++attempt) {
      ASSERT_NO_FATAL_FAILURE(Start(solo, "client", "Ada", "event_match.states", "40000", true));
      ASSERT_TRUE(WaitUntil([&] { return solo.Entered("results") || ReapPeer(solo.process); }, 480))
          << solo.Trace("Ada's match");
      // The stepped clock runs the frames back to back: on a loaded machine the time request's
      // seconds can run out before the services answer, and the match is played without the event.
      // Once more then, from Ada's profile as it was written.
      if (attempt > 1 || solo.Output().find("quillbrawler: the time server did not answer") == std::string::npos) break;
      std::printf("events_lan: the services' time came too late for the stepped clock; Ada's match again\n");
      KillPeer(solo.process);
      std::filesystem::remove_all(work + "/client_save");
      std::filesystem::remove_all(work + "/client_cache");
      WritePlayer("client", "ProfilesModuleTest.DISABLED_WriteMissionPlayerForTheProgram");
      if (HasFatalFailure()) return;
    }
    ASSERT_NE(solo.Output().find("quillbrawler: live event \"inkpot_rally\": tier 1 completed"), std::string::npos)
        << solo.Trace("Ada's match");
    // Its end saves the progress; the run then ends by itself.
    ASSERT_TRUE(WaitUntil([&] { return ReapPeer(solo.process); }, 120)) << solo.Trace("Ada's match");
  }

  TRun host, client;
  ASSERT_NO_FATAL_FAILURE(Start(host, "host", "Cy", "event_lan_host.states", "12000", false));
  // The joining run searches for eight seconds of its clock: it starts once the host has its event
  // and logs in to the LAN back end, as the match is about to be announced.
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("host") || ReapPeer(host.process); }, 300)) << host.Trace("host");
  ASSERT_TRUE(host.Entered("host")) << host.Trace("host");
  ASSERT_NO_FATAL_FAILURE(Start(client, "client", "Ada", "event_lan_join.states", "6000", false));
  // A run that ends before its results ends the wait: the other would only wait out its frames.
  const auto lost = [](TRun& run) { return ReapPeer(run.process) && !run.Entered("results"); };
  ASSERT_TRUE(WaitUntil(
      [&] { return (host.Entered("results") && client.Entered("results")) || lost(host) || lost(client); }, 300))
      << host.Trace("host") << client.Trace("client");
  ASSERT_TRUE(host.Entered("results")) << host.Trace("host") << client.Trace("client");
  ASSERT_TRUE(client.Entered("results")) << host.Trace("host") << client.Trace("client");

  // Each took the event from the services: Ada from her saved progress (past tier 1), Cy new, so
  // the two rows differ.
  const double cy = LaunchedAt(host.Output()), ada = LaunchedAt(client.Output());
  EXPECT_GE(cy, 0.0) << host.Trace("host");
  EXPECT_LT(cy, 0.5) << host.Trace("host");
  EXPECT_GE(ada, 0.5) << client.Trace("client");

  // Each lists both players by their profiles' names (the other's came with its network profile),
  // with the completion each published as the match started and the last it published.
  const std::vector<TRow> hostBoard = Leaderboard(host.Output()), clientBoard = Leaderboard(client.Output());
  ASSERT_EQ(hostBoard.size(), 2u) << host.Trace("host");
  ASSERT_EQ(clientBoard.size(), 2u) << client.Trace("client");
  const auto find = [](const std::vector<TRow>& board, const char* name) {
    for (const TRow& row : board)
      if (row.who == name) return row;
    return TRow();
  };
  const TRow hostSelf = find(hostBoard, "Cy"), hostPeer = find(hostBoard, "Ada");
  const TRow clientSelf = find(clientBoard, "Ada"), clientPeer = find(clientBoard, "Cy");
  for (const TRow* row : {&hostSelf, &hostPeer, &clientSelf, &clientPeer}) {
    EXPECT_GE(row->start, 0.0) << host.Trace("host") << client.Trace("client");
    EXPECT_GE(row->end, row->start) << host.Trace("host") << client.Trace("client");
    EXPECT_LE(row->end, 1.0) << host.Trace("host") << client.Trace("client");
  }
  // What each run shows of the other is what the other published of itself.
  EXPECT_DOUBLE_EQ(hostSelf.start, cy) << host.Trace("host");
  EXPECT_DOUBLE_EQ(clientSelf.start, ada) << client.Trace("client");
  EXPECT_DOUBLE_EQ(hostPeer.start, ada) << host.Trace("host") << client.Trace("client");
  EXPECT_DOUBLE_EQ(clientPeer.start, cy) << host.Trace("host") << client.Trace("client");
  EXPECT_GE(hostPeer.end, ada) << host.Trace("host");
  EXPECT_LE(hostPeer.end, clientSelf.end) << host.Trace("host") << client.Trace("client");
  EXPECT_LE(clientPeer.end, hostSelf.end) << host.Trace("host") << client.Trace("client");

  const auto line = [](const std::string& output) {
    const size_t at = output.rfind(kLeaderboard);
    return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
  };
  std::printf("host:   %s\nclient: %s\n", line(host.Output()).c_str(), line(client.Output()).c_str());
  ASSERT_TRUE(WaitUntil([&] { return ReapPeer(host.process) && ReapPeer(client.process); }, 60))
      << host.Trace("host") << client.Trace("client");
  EXPECT_TRUE(WIFEXITED(host.process.status) && WEXITSTATUS(host.process.status) == 0) << host.Trace("host");
  EXPECT_TRUE(WIFEXITED(client.process.status) && WEXITSTATUS(client.process.status) == 0) << client.Trace("client");
}

}  // namespace
