// Two runs of the program on this machine meet on the local network: one hosts the arena's
// deathmatch with bots (lan_host.states), the other finds it by discovery and joins it
// (lan_join.states); the host starts the match's load on both and both play the one match. Played to
// its end, both print the same final scoreboard; with the joining run killed mid-match, the host plays
// on to the end of its match. The program's path comes in QOZ_PROGRAM; each run's output goes to a
// file the test reads as the run goes. By default the two runs meet over the machine's own interface
// (the address discovery announces); with QOZ_LAN_NETWORK=loopback they run on a private network of
// their own whose only interface is loop-back, so the match is announced, found and joined over
// 127.0.0.1.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackNetwork.h"
#include "support/MulticastLoopback.h"
#include "support/PeerProcesses.h"
#include "support/ProgramScoreBoard.h"

namespace {
using namespace qoz::test;

// A run of the program with its output (standard output and error) in a file of its own.
struct TRun {
  TPeerProcess process;
  std::string out;

  bool Start(const std::string& program, const std::vector<std::string>& options, const std::string& name) {
    out = ::testing::TempDir() + "qz_lan_" + std::to_string(getpid()) + "_" + name + ".txt";
    process = SpawnProgram(program, options, out);
    return process.pid > 0;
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

// The final scoreboard a run printed, one row per player as "who: score S, kills K, deaths D,
// dogtags G", sorted; the run's own player is "me", another peer's "peer" (each names the other by
// its network id, and the faction numbers are each run's own), bots by their slot. Empty when no
// board was printed.
std::vector<std::string> FinalBoard(const std::string& output, std::string* header = nullptr) {
  std::vector<std::string> rows;
  for (const TPrintedBoardRow& row : PrintedBoard(output, "final scoreboard", header)) {
    // The run's own player is printed by its profile's name ("local player" without one).
    std::string who = row.who;
    if (who.compare(0, 7, "player ") == 0) who = "peer";
    else if (who.compare(0, 4, "bot ") != 0) who = "me";
    rows.push_back(who + ": " + row.values);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The same board seen from the other run: its "me" is this run's "peer".
std::vector<std::string> FromTheOtherSide(std::vector<std::string> rows) {
  for (std::string& row : rows) {
    if (row.compare(0, 4, "me: ") == 0) row = "peer: " + row.substr(4);
    else if (row.compare(0, 6, "peer: ") == 0) row = "me: " + row.substr(6);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

// Both runs started, logged in, the client has found and joined the host's match and both play it.
// A fatal failure or a skip when they did not get there.
class ProgramLanMatch : public ::testing::Test {
 protected:
  TRun host, client;

  static bool OnLoopbackOnly() {
    const char* network = std::getenv("QOZ_LAN_NETWORK");
    return network && std::string(network) == "loopback";
  }

  // The program's path, once the network the runs need is there (the loop-back-only one when asked
  // for); a skip or a fatal failure otherwise.
  void PrepareTheNetwork(const char** program) {
    *program = std::getenv("QOZ_PROGRAM");
    if (!*program || !**program) GTEST_SKIP() << "QOZ_PROGRAM does not name the program";
    if (OnLoopbackOnly()) {
      if (const char* why = EnterLoopbackOnlyNetwork()) GTEST_SKIP() << "loop-back-only network left out: " << why;
      ASSERT_EQ(InterfacesUp(), "lo");
    }
    if (const char* missing = MulticastMissing()) GTEST_SKIP() << "discovery left out: " << missing;
  }

  // hostOptions and clientOptions: more of each run's command line.
  void StartTheMatch(const std::vector<std::string>& hostOptions = {}, const std::vector<std::string>& clientOptions = {}) {
    const char* program = nullptr;
    PrepareTheNetwork(&program);
    if (IsSkipped() || HasFatalFailure()) return;
    // Both start together: the joining run searches for eight seconds of its states clock. The frame
    // counts only bound the runs; the host ends its match itself.
    std::vector<std::string> hostArgs = Options("lan_host.states", "3000"), clientArgs = Options("lan_join.states", "3000");
    hostArgs.insert(hostArgs.end(), hostOptions.begin(), hostOptions.end());
    clientArgs.insert(clientArgs.end(), clientOptions.begin(), clientOptions.end());
    ASSERT_TRUE(host.Start(program, hostArgs, "host"));
    ASSERT_TRUE(client.Start(program, clientArgs, "client"));

    // Both log in to the LAN back end: the host asks for its match, the client searches.
    ASSERT_TRUE(WaitUntil([&] { return host.Entered("host") || ReapPeer(host.process); }, 12)) << host.Trace("host");
    ASSERT_TRUE(WaitUntil([&] { return client.Entered("searching") || ReapPeer(client.process); }, 12))
        << client.Trace("client");
    ASSERT_TRUE(host.Entered("host")) << host.Trace("host");
    ASSERT_TRUE(client.Entered("searching")) << client.Trace("client");

    // The match the host asks for is the match configuration's, handed to the module as its create
    // request.
    ASSERT_TRUE(WaitUntil([&] { return host.Entered("hosting") || host.Entered("lanerror") || ReapPeer(host.process); }, 6))
        << host.Trace("host");
    ASSERT_TRUE(host.Entered("hosting")) << host.Trace("host");

    // The client finds it by discovery and joins; the host hears the player.
    ASSERT_TRUE(WaitUntil([&] { return client.Entered("joined") || client.Entered("nomatchfound") ||
                                       client.Entered("lanerror") || ReapPeer(client.process); },
                          12))
        << client.Trace("client");
    ASSERT_TRUE(client.Entered("joined")) << client.Trace("client");
    ASSERT_TRUE(WaitUntil([&] { return host.Entered("playerjoined"); }, 6)) << host.Trace("host");

    // The client says it is ready, the host starts the load, and both enter the match with the
    // session handed to the network adapter.
    ASSERT_TRUE(WaitUntil([&] { return host.Entered("match") && client.Entered("match"); }, 8))
        << host.Trace("host") << client.Trace("client");
  }
};

TEST_F(ProgramLanMatch, BothRunsPlayTheHostsMatchAndEndWithTheSameScoreboard) {
  StartTheMatch();
  if (IsSkipped() || HasFatalFailure()) return;
  // The host ends the match a few seconds in; the end and the board's last changes reach the client.
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("results") && client.Entered("results"); }, 12))
      << host.Trace("host") << client.Trace("client");
  EXPECT_FALSE(host.Entered("lanerror")) << host.Trace("host");
  EXPECT_FALSE(client.Entered("lanerror")) << client.Trace("client");
  // Each prints its board once the other's last changes are in, a little after the end.
  ASSERT_TRUE(WaitUntil([&] { return !FinalBoard(host.Output()).empty() && !FinalBoard(client.Output()).empty(); }, 8))
      << host.Trace("host") << client.Trace("client");

  std::string hostHeader, clientHeader;
  const std::vector<std::string> hostBoard = FinalBoard(host.Output(), &hostHeader);
  const std::vector<std::string> clientBoard = FinalBoard(client.Output(), &clientHeader);
  // Both players and the host's bots, on both boards: as many as the multiplayer deathmatch's
  // configuration asks for (data/qzb/game_params.txt: 4), not the single-player arena's that each run
  // played while it waited.
  const auto bots = [](const std::vector<std::string>& board) {
    return std::count_if(board.begin(), board.end(), [](const std::string& r) { return r.compare(0, 4, "bot ") == 0; });
  };
  EXPECT_EQ(bots(hostBoard), 4) << host.Trace("host");
  EXPECT_EQ(bots(clientBoard), 4) << client.Trace("client");
  EXPECT_EQ(1, std::count_if(hostBoard.begin(), hostBoard.end(), [](const std::string& r) { return r.compare(0, 4, "me: ") == 0; }));
  EXPECT_EQ(1, std::count_if(hostBoard.begin(), hostBoard.end(), [](const std::string& r) { return r.compare(0, 6, "peer: ") == 0; }));
  EXPECT_EQ(hostHeader, clientHeader);
  // Scores and dogtags too: each run counts its own player's awards and tells the other.
  EXPECT_EQ(Joined(hostBoard), Joined(FromTheOtherSide(clientBoard))) << host.Trace("host") << client.Trace("client");
  // Then both runs end by themselves.
  ASSERT_TRUE(WaitUntil([&] { return ReapPeer(host.process) && ReapPeer(client.process); }, 10))
      << host.Trace("host") << client.Trace("client");
  EXPECT_TRUE(WIFEXITED(host.process.status) && WEXITSTATUS(host.process.status) == 0) << host.Trace("host");
  EXPECT_TRUE(WIFEXITED(client.process.status) && WEXITSTATUS(client.process.status) == 0) << client.Trace("client");
}

TEST_F(ProgramLanMatch, TheHostPlaysOnToTheEndOfItsMatchWhenTheClientIsKilled) {
  StartTheMatch();
  if (IsSkipped() || HasFatalFailure()) return;
  // The client vanishes mid-match; the host goes on, with no error, and ends its match.
  KillPeer(client.process);
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("results") || ReapPeer(host.process); }, 12)) << host.Trace("host");
  EXPECT_TRUE(host.Entered("results")) << host.Trace("host");
  EXPECT_FALSE(host.Entered("lanerror")) << host.Trace("host");
  EXPECT_TRUE(WaitUntil([&] { return !FinalBoard(host.Output()).empty(); }, 8)) << host.Trace("host");
  // What the host sees of the player vanishing: its session drops the player, and with it the match
  // its fighter and its row of the board; no notification, no state of its own (the flow goes from
  // "match" to "results" only).
  const std::vector<std::string> board = FinalBoard(host.Output());
  const auto rows = [&](const std::string& who) {
    return std::count_if(board.begin(), board.end(), [&](const std::string& r) { return r.rfind(who, 0) == 0; });
  };
  EXPECT_EQ(rows("peer: "), 0) << host.Trace("host");
  EXPECT_EQ(rows("me: "), 1) << host.Trace("host");
  const std::string output = host.Output();
  const size_t match = output.find("quillbrawler: entered state \"match\"\n");
  ASSERT_NE(match, std::string::npos);
  EXPECT_EQ(output.find("quillbrawler: entered state \"", match + 1),
            output.find("quillbrawler: entered state \"results\"\n"))
      << host.Trace("host");
  kill(host.process.pid, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return ReapPeer(host.process); }, 10)) << host.Trace("host");
  ASSERT_TRUE(WIFEXITED(host.process.status)) << host.Trace("host");
  EXPECT_EQ(WEXITSTATUS(host.process.status), 0) << host.Trace("host");
  EXPECT_TRUE(host.Says("states entered, the last \"results\"")) << host.Trace("host");
}

// A host slow to answer a join (stopped, here, as the client starts it): the client waits for the
// answer, seconds of its clock going by, rather than asking for the join again (which the module
// refuses while one runs, a failure that ended the run); once the host answers, the client is in.
TEST_F(ProgramLanMatch, TheClientWaitsForTheAnswerOfAHostSlowToAnswerItsJoin) {
  const char* program = nullptr;
  PrepareTheNetwork(&program);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(host.Start(program, Options("lan_host.states", "3000"), "host"));
  ASSERT_TRUE(client.Start(program, Options("lan_join.states", "3000"), "client"));
  ASSERT_TRUE(
      WaitUntil([&] { return host.Entered("hosting") || host.Entered("lanerror") || ReapPeer(host.process); }, 20))
      << host.Trace("host");
  ASSERT_TRUE(host.Entered("hosting")) << host.Trace("host");

  // The host stops as soon as the client picks its match and asks to join (the output is watched
  // closely: the join takes the host a few frames).
  const auto asked = [&] {
    return client.Entered("joining") || client.Entered("joined") || client.Entered("lanerror") ||
           client.Entered("nomatchfound") || ReapPeer(client.process);
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!asked() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(client.Entered("joining")) << client.Trace("client");
  ASSERT_EQ(0, kill(host.process.pid, SIGSTOP));
  if (client.Entered("joined")) {
    kill(host.process.pid, SIGCONT);
    GTEST_SKIP() << "the host answered the join before it could be stopped";
  }
  // Two and a half seconds of the client's clock with no answer: still waiting, no failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const bool failed = client.Entered("lanerror");
  const bool joined = client.Entered("joined");
  ASSERT_EQ(0, kill(host.process.pid, SIGCONT));
  EXPECT_FALSE(failed) << client.Trace("client");
  EXPECT_FALSE(joined) << client.Trace("client");
  ASSERT_TRUE(
      WaitUntil([&] { return client.Entered("joined") || client.Entered("lanerror") || ReapPeer(client.process); }, 15))
      << client.Trace("client");
  EXPECT_TRUE(client.Entered("joined")) << client.Trace("client");
  EXPECT_TRUE(WaitUntil([&] { return host.Entered("playerjoined"); }, 10)) << host.Trace("host");
}

// What a run's closing summary says of one kind of network message: sent, received, refused, and of
// those about the level's own entities, sent and received. All -1 when the kind is not listed.
struct TKindCounts {
  int sent = -1, received = -1, refused = -1, levelSent = -1, levelReceived = -1;
};
TKindCounts Relayed(const std::string& output, const std::string& kind) {
  TKindCounts c;
  const size_t line = output.find("quillbrawler:   " + kind + ": sent ");
  if (line == std::string::npos || output.find("network messages by kind") > line) return c;
  int passed = 0;
  if (std::sscanf(output.c_str() + line + 16 + kind.size(),
                  ": sent %d, received %d, refused %d, passed on %d; level entities sent %d, received %d", &c.sent,
                  &c.received, &c.refused, &passed, &c.levelSent, &c.levelReceived) != 6)
    return TKindCounts();
  return c;
}

// The match controller's relays between two devices, as each run's closing summary counts them. Once
// the match plays with both players in it, the client asks the host's player for a resupply and
// gives up its life to respawn at once (the console's "Resupply" and "Respawn", run by
// -ScriptCommand), and the host's player hits an ink barrel of the level for its whole life
// ("Damage"). Each relayed message is counted once sent by one run and once received by the other,
// and none is refused: the client's respawn request reaches the host, which decides respawns and
// sends the respawned player back; the resupply request reaches the supplier's device; the hit on
// the level's barrel reaches the client's copy of it.
TEST_F(ProgramLanMatch, TheControllersRelaysOfRespawnResupplyAndLevelEntitiesReachTheOtherRun) {
  StartTheMatch({"-ScriptCommand", "match,1,Damage .entity barrel_west"},
                {"-ScriptCommand", "match,1,Resupply; Respawn"});
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(WaitUntil([&] { return ReapPeer(host.process) && ReapPeer(client.process); }, 40))
      << host.Trace("host") << client.Trace("client");
  const std::string hostOut = host.Output(), clientOut = client.Output();
  ASSERT_NE(hostOut.find("dealt 30 damage to entity"), std::string::npos) << host.Trace("host");
  ASSERT_NE(clientOut.find("for a resupply"), std::string::npos) << client.Trace("client");

  const TKindCounts respawnHost = Relayed(hostOut, "RespawnPlayer"), respawnClient = Relayed(clientOut, "RespawnPlayer");
  EXPECT_GE(respawnClient.sent, 1) << client.Trace("client");
  EXPECT_GE(respawnHost.received, 1) << host.Trace("host");
  const TKindCounts resupplyHost = Relayed(hostOut, "ResupplyRequest"),
                    resupplyClient = Relayed(clientOut, "ResupplyRequest");
  EXPECT_EQ(resupplyClient.sent, 1) << client.Trace("client");
  EXPECT_EQ(resupplyHost.received, 1) << host.Trace("host");
  // The client says its own level is ready and nothing of the host's bots: their presentation and
  // respawns are the host's, which refuses a client's word on them.
  const TKindCounts readyHost = Relayed(hostOut, "LevelStatusChanged"), readyClient = Relayed(clientOut, "LevelStatusChanged");
  EXPECT_EQ(readyClient.sent, 1) << client.Trace("client");
  EXPECT_EQ(readyHost.received, 1) << host.Trace("host");
  // Kill reports for drops come from the peer simulating the killer: the host's bots are the host's.
  const TKindCounts dropsHost = Relayed(hostOut, "CreatePickUpRequest");
  const TKindCounts hitHost = Relayed(hostOut, "ReceiveDamage"), hitClient = Relayed(clientOut, "ReceiveDamage");
  EXPECT_EQ(hitHost.levelSent, 1) << host.Trace("host");
  EXPECT_EQ(hitClient.levelReceived, 1) << client.Trace("client");
  for (const TKindCounts* c :
       {&respawnHost, &respawnClient, &resupplyHost, &resupplyClient, &readyHost, &readyClient, &dropsHost, &hitHost,
        &hitClient})
    EXPECT_LE(c->refused, 0) << host.Trace("host") << client.Trace("client");
}

// The host vanishes while the client waits in its lobby, before any match to carry on (mid-match the
// survivors carry it on: tests/program/host_migration_test.cpp): the client's flow takes the lost
// session as a failure, and the headless run says what failed and ends at once with exit code 4, not
// after its ticks with 0.
TEST_F(ProgramLanMatch, TheClientSaysItLostTheHostAndFailsWhenTheHostIsKilled) {
  const char* program = nullptr;
  PrepareTheNetwork(&program);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(host.Start(program, Options("lan_host.states", "3000"), "host"));
  ASSERT_TRUE(client.Start(program, Options("lan_join.states", "3000"), "client"));
  // Killed as soon as it heard the player, within the two seconds before it starts the load.
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("playerjoined") || ReapPeer(host.process) || ReapPeer(client.process); }, 30))
      << host.Trace("host") << client.Trace("client");
  ASSERT_TRUE(host.Entered("playerjoined")) << host.Trace("host");
  KillPeer(host.process);
  ASSERT_FALSE(client.Entered("matchload")) << "the load started before the host could be killed\n" << client.Trace("client");
  ASSERT_TRUE(WaitUntil([&] { return ReapPeer(client.process); }, 20)) << client.Trace("client");
  ASSERT_TRUE(WIFEXITED(client.process.status)) << client.Trace("client");
  EXPECT_EQ(WEXITSTATUS(client.process.status), 4) << client.Trace("client");
  EXPECT_TRUE(client.Says("quillbrawler: multiplayer failure: \"CONNECTION_CLOSED_OR_LOST\"")) << client.Trace("client");
  EXPECT_TRUE(client.Entered("lanerror")) << client.Trace("client");
}

// A joining run alone on a network where nobody hosts: it searches its eight seconds, then ends with
// the failure it took (no match to join) and exit code 4. Only on the private network: on the
// machine's interface another run's match could be found.
TEST_F(ProgramLanMatch, AJoiningRunThatFindsNoMatchSaysSoAndFails) {
  const char* program = std::getenv("QOZ_PROGRAM");
  if (!program || !*program) GTEST_SKIP() << "QOZ_PROGRAM does not name the program";
  if (!OnLoopbackOnly()) GTEST_SKIP() << "runs on the loop-back-only network only (QOZ_LAN_NETWORK=loopback)";
  if (const char* why = EnterLoopbackOnlyNetwork()) GTEST_SKIP() << "loop-back-only network left out: " << why;
  ASSERT_EQ(InterfacesUp(), "lo");
  if (const char* missing = MulticastMissing()) GTEST_SKIP() << "discovery left out: " << missing;
  ASSERT_TRUE(client.Start(program, Options("lan_join.states", "3000"), "client"));
  ASSERT_TRUE(WaitUntil([&] { return ReapPeer(client.process); }, 40)) << client.Trace("client");
  ASSERT_TRUE(WIFEXITED(client.process.status)) << client.Trace("client");
  EXPECT_EQ(WEXITSTATUS(client.process.status), 4) << client.Trace("client");
  EXPECT_TRUE(client.Entered("nomatchfound")) << client.Trace("client");
  EXPECT_TRUE(client.Says("quillbrawler: multiplayer failure: \"NOT_VALID_GAME_TO_JOIN\"")) << client.Trace("client");
  EXPECT_FALSE(client.Says("(frame budget spent)")) << client.Trace("client");
}

// Three runs gather in a team deathmatch lobby (lobby_host.states, lobby_join.states twice): the host's
// faction balancer places each player who joins, the host's lobby counts down once both teams have a
// player, and its end starts the load on all three. Each prints what it leaves the lobby with: the
// same location, limits, mode and teams (2 against 1) on all three.
TEST_F(ProgramLanMatch, ThreeRunsLeaveATeamLobbyForTheSameMatch) {
  const char* program = nullptr;
  PrepareTheNetwork(&program);
  if (IsSkipped() || HasFatalFailure()) return;
  TRun second;
  ASSERT_TRUE(host.Start(program, Options("lobby_host.states", "3000"), "lobby_host"));
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("lobby") || ReapPeer(host.process); }, 15)) << host.Trace("host");
  ASSERT_TRUE(host.Entered("lobby")) << host.Trace("host");
  ASSERT_TRUE(client.Start(program, Options("lobby_join.states", "3000"), "lobby_client"));
  ASSERT_TRUE(second.Start(program, Options("lobby_join.states", "3000"), "lobby_second"));
  const auto left = [](const TRun& run) {
    const std::string out = run.Output();
    const size_t at = out.find("lobby: leaving for ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  ASSERT_TRUE(WaitUntil([&] { return !left(host).empty() && !left(client).empty() && !left(second).empty(); }, 40))
      << host.Trace("host") << client.Trace("client") << second.Trace("second");
  EXPECT_NE(left(host).find("mode TEAM_DEATHMATCH, factions [0:2 1:1]"), std::string::npos) << left(host);
  EXPECT_EQ(left(client), left(host));
  EXPECT_EQ(left(second), left(host));
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("match") && client.Entered("match") && second.Entered("match"); }, 10))
      << host.Trace("host") << client.Trace("client") << second.Trace("second");
  // Each flow reads the locations list again at its start (start-up read it first): no run says it
  // could not, the list was there.
  for (const TRun* run : {&host, &client, &second})
    EXPECT_FALSE(run->Says("TARVOCK_ReloadLocations:")) << run->Trace("a run");
}

}  // namespace

namespace {

// Each "lobby: leaving for ..." line a run printed, in order.
std::vector<std::string> LobbyLeavings(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t at = output.find("lobby: leaving for "); at != std::string::npos; at = output.find("lobby: leaving for ", at + 1))
    lines.push_back(output.substr(at, output.find('\n', at) - at));
  return lines;
}

// The share of the lower half of an uncompressed true-colour TGA that is the blue of the Inkpot
// arena's floor and walls (blue well above red, at least green); -1 when the file is not one. The
// Inkwell's sepia floor and brown walls have next to none of it.
double ArenaBlueShare(const std::string& path) {
  const std::string d = ReadWholeFile(path);
  if (d.size() < 18 || d[2] != 2) return -1;
  const auto at = [&](size_t i) { return int(static_cast<unsigned char>(d[i])); };
  const int w = at(12) | at(13) << 8, h = at(14) | at(15) << 8, bytes = at(16) / 8;
  const bool topDown = (at(17) & 0x20) != 0;
  const size_t start = 18 + size_t(at(0));
  if (w <= 0 || h <= 1 || bytes < 3 || d.size() < start + size_t(w) * size_t(h) * size_t(bytes)) return -1;
  long blue = 0, all = 0;
  for (int y = 0; y < h; ++y) {
    const int row = topDown ? y : h - 1 - y;
    if (row < h / 2) continue;
    for (int x = 0; x < w; x += 2) {
      const size_t i = start + (size_t(y) * size_t(w) + size_t(x)) * size_t(bytes);
      const int b = at(i), g = at(i + 1), r = at(i + 2);
      blue += b > r + 20 && b >= g;
      ++all;
    }
  }
  return double(blue) / double(all);
}

std::string LocationOf(const std::string& leaving) {
  const size_t at = leaving.find("location ");
  return at == std::string::npos ? std::string() : leaving.substr(at + 9, leaving.find(',', at) - at - 9);
}

}  // namespace

// The same three runs after their first match: each ends it, goes back to the lobby with the session
// (the host's own player too), and the host's lobby counts down again and starts the next match at
// the other location of the public rotation (the Inkpot arena and the Inkwell, the two with level
// files). All three leave for the same second match and play it: the first match's board lists the
// three players and the host's bots (a level that loaded), and each run draws a frame of the second,
// at the location the host picked.
TEST_F(ProgramLanMatch, ThreeRunsGoBackToTheLobbyAfterTheMatchAndTheNextMatchIsElsewhere) {
  const char* program = nullptr;
  PrepareTheNetwork(&program);
  if (IsSkipped() || HasFatalFailure()) return;
  TRun second;
  const std::string frames = ::testing::TempDir() + "qz_lobby_" + std::to_string(getpid());
  // The frame of the second match keeps each run going past its first (a headless run ends after its
  // match otherwise); the frame written ends it. The host's comes last, its run ending the session.
  const auto options = [&](const char* states, const char* name) {
    std::vector<std::string> o = Options(states, "20000");
    const char* ticks = std::string(name) == "host" ? "400" : "60";
    o.insert(o.end(), {"-FrameDump", std::string("match#2,") + ticks + "," + frames + "_" + name + ".tga"});
    return o;
  };
  ASSERT_TRUE(host.Start(program, options("lobby_host.states", "host"), "lobby2_host"));
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("lobby") || ReapPeer(host.process); }, 30)) << host.Trace("host");
  ASSERT_TRUE(host.Entered("lobby")) << host.Trace("host");
  ASSERT_TRUE(client.Start(program, options("lobby_join.states", "client"), "lobby2_client"));
  ASSERT_TRUE(second.Start(program, options("lobby_join.states", "second"), "lobby2_second"));
  const std::vector<TRun*> runs = {&host, &client, &second};
  const char* names[] = {"host", "client", "second"};
  const auto trace = [&] { return host.Trace("host") + client.Trace("client") + second.Trace("second"); };
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (TRun* run : runs)
          if (LobbyLeavings(run->Output()).size() < 2 && !ReapPeer(run->process)) return false;
        return true;
      },
      150))
      << trace();
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string out = runs[i]->Output();
    const std::vector<std::string> left = LobbyLeavings(out);
    ASSERT_GE(left.size(), 2u) << names[i] << ":\n" << out;
    EXPECT_EQ(left[0], LobbyLeavings(host.Output())[0]) << names[i];
    EXPECT_EQ(left[1], LobbyLeavings(host.Output())[1]) << names[i];
    EXPECT_NE(left[1].find("mode TEAM_DEATHMATCH, factions [0:2 1:1]"), std::string::npos) << left[1];
    // Out of the first match's results and back into the lobby, before the second leaving.
    const size_t firstResults = out.find("quillbrawler: entered state \"results\"\n");
    ASSERT_NE(firstResults, std::string::npos) << out;
    EXPECT_NE(out.find("quillbrawler: entered state \"lobby\"\n", firstResults), std::string::npos) << out;
    EXPECT_FALSE(runs[i]->Entered("lanerror")) << out;
    // The first match's level held the three players and the host's six bots.
    std::string header;
    EXPECT_FALSE(FinalBoard(out, &header).empty()) << out;
    EXPECT_NE(header.find("(9 players)"), std::string::npos) << header;
  }
  const std::string firstAt = LocationOf(LobbyLeavings(host.Output())[0]);
  const std::string secondAt = LocationOf(LobbyLeavings(host.Output())[1]);
  EXPECT_TRUE((firstAt == "0" && secondAt == "1") || (firstAt == "1" && secondAt == "0")) << firstAt << " then " << secondAt;
  // The second match is played: each run draws a frame of it (the first run to write its frame ends,
  // and the others may then lose their host: only the frames are read).
  const auto drew = [&](size_t i) {
    return runs[i]->Says("quillbrawler: frame written to " + frames + "_" + names[i] + ".tga");
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (size_t i = 0; i < runs.size(); ++i)
          if (!drew(i) && !ReapPeer(runs[i]->process)) return false;
        return true;
      },
      90))
      << trace();
  // And each draws the second match's location, the same as the host's: the arena's blue, or the
  // Inkwell without it (a joining run that loaded another location than the host's shows here).
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_TRUE(drew(i)) << runs[i]->Trace(names[i]);
    const std::string frame = frames + "_" + names[i] + ".tga";
    const double blue = ArenaBlueShare(frame);
    if (secondAt == "0") EXPECT_GT(blue, 0.4) << names[i] << ": " << frame << " does not show the Inkpot arena";
    else EXPECT_TRUE(blue >= 0 && blue < 0.2) << names[i] << ": " << frame << " does not show the Inkwell (" << blue << ")";
    unlink(frame.c_str());
  }
}
