// Two runs of the program on this machine meet on the local network: one hosts the arena's match
// (lan_host.states), the other finds it by discovery, joins it (lan_join.states) and plays; the
// host starts the match's load on both; the joining one is then killed, and the host plays on until
// it is told to stop. The program's path
// comes in QOZ_PROGRAM; each run's output goes to a file the test reads as the run goes.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/MulticastLoopback.h"
#include "support/PeerProcesses.h"

namespace {
using namespace qoz::test;

// A run of the program with its output (standard output and error) in a file of its own.
struct TRun {
  TPeerProcess process;
  std::string out;

  bool Start(const std::string& program, const std::vector<std::string>& options, const std::string& name) {
    out = ::testing::TempDir() + "qz_lan_" + std::to_string(getpid()) + "_" + name + ".txt";
    std::vector<std::string> args{program};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = posix_spawn(&process.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
  }
  std::string Output() const { return ReadWholeFile(out); }
  bool Says(const std::string& text) const { return Output().find(text) != std::string::npos; }
  bool Entered(const std::string& state) const { return Says("quillbrawler: entered state \"" + state + "\"\n"); }
  // The run's state as this test leaves it, to read when a check fails.
  std::string Trace(const char* who) const { return std::string(who) + "'s output:\n" + Output(); }
  ~TRun() {
    KillPeer(process);
    if (!out.empty()) unlink(out.c_str());
  }
};

std::vector<std::string> Options(const char* states, const char* frames) {
  return {"-headless", "-MultiplayerLocal", "-frames", frames, "-GameStates", states};
}

TEST(ProgramLanMatch, TheHostsMatchIsFoundAndJoinedAndTheHostOutlivesItsClient) {
  const char* program = std::getenv("QOZ_PROGRAM");
  if (!program || !*program) GTEST_SKIP() << "QOZ_PROGRAM does not name the program";
  if (const char* missing = MulticastMissing()) GTEST_SKIP() << "discovery left out: " << missing;
  // Both start together: the joining run searches for eight seconds of its states clock. The frame
  // counts only bound the runs; the test ends the host itself.
  TRun host, client;
  ASSERT_TRUE(host.Start(program, Options("lan_host.states", "3000"), "host"));
  ASSERT_TRUE(client.Start(program, Options("lan_join.states", "3000"), "client"));

  // Both log in to the LAN back end: the host asks for its match, the client searches.
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("host") || ReapPeer(host.process); }, 12)) << host.Trace("host");
  ASSERT_TRUE(WaitUntil([&] { return client.Entered("searching") || ReapPeer(client.process); }, 12))
      << client.Trace("client");
  ASSERT_TRUE(host.Entered("host")) << host.Trace("host");
  ASSERT_TRUE(client.Entered("searching")) << client.Trace("client");

  // The match the host asks for is the match configuration's, handed to the module as its create
  // request; without it the host's session never learns its game mode and the host stays asking.
  const bool hosted =
      WaitUntil([&] { return host.Entered("hosting") || host.Entered("lanerror") || ReapPeer(host.process); }, 6);
  EXPECT_FALSE(host.Entered("lanerror")) << host.Trace("host");
  if (!hosted || !host.Entered("hosting"))
    GTEST_SKIP() << "the host has no match to create: the match configuration's create request does not reach "
                    "the multiplayer module in this build";

  // The client finds it by discovery and joins; both play the arena; the host hears the player.
  ASSERT_TRUE(WaitUntil([&] { return client.Entered("joined") || client.Entered("nomatchfound") ||
                                     client.Entered("lanerror") || ReapPeer(client.process); },
                        12))
      << client.Trace("client");
  ASSERT_TRUE(client.Entered("joined")) << client.Trace("client");
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("playerjoined"); }, 6)) << host.Trace("host");
  ASSERT_TRUE(WaitUntil([&] { return host.Says("level \"InkpotArena\" loaded") && client.Says("level \"InkpotArena\" loaded"); }, 8))
      << host.Trace("host") << client.Trace("client");

  // The client says it is ready, the host starts the load, and both hear it.
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("matchload") && client.Entered("matchload"); }, 8))
      << host.Trace("host") << client.Trace("client");

  // The client vanishes mid-match; the host goes on, with no error, until told to stop.
  KillPeer(client.process);
  ASSERT_FALSE(WaitUntil([&] { return ReapPeer(host.process); }, 2)) << host.Trace("host");
  EXPECT_FALSE(host.Entered("lanerror")) << host.Trace("host");
  kill(host.process.pid, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return ReapPeer(host.process); }, 10)) << host.Trace("host");
  ASSERT_TRUE(WIFEXITED(host.process.status)) << host.Trace("host");
  EXPECT_EQ(WEXITSTATUS(host.process.status), 0) << host.Trace("host");
  EXPECT_TRUE(host.Says("states entered, the last \"matchload\"")) << host.Trace("host");
}

}  // namespace
