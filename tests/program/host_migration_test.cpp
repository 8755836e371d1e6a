// A change of host between processes, online and on the local network. Online: the program as a
// room server and two or three headless runs of the program in development mode quick-matched into
// one deathmatch with bots (online_quickmatch.states); the room's moderator hosts. On the local
// network: a run hosting the arena's deathmatch (lan_host.states) and one or two that find and join
// it (lan_join.states), on a private network whose only interface is loop-back; the survivors elect
// the one of them that hosts the rest (each shares where it would take the match over), that one
// listens there and the others join it again. The test kills the host at one moment of the match (a
// table of cases) and reads what the others print.
// Killed while the match plays or loads, the room server makes another run its moderator: each
// survivor stops its match, the new host reloads it at once and the others when it says it is ready,
// all carry on from what they saved and play on to the end, which the new host declares; every
// survivor prints the same final board, which holds what was counted before the change and more.
// Killed in the results, the match is over for everyone: the survivors' boards are the same and
// nothing migrates. Killed in the lobby, before its start of the load reached anyone, there is no
// match to carry on: the room's new moderator hosts the lobby and starts the load for whoever is left,
// and the survivors play that match to one end. When the change cannot complete (the run the room
// names the new host stops answering as it takes over, and so does the room server, so that nobody is
// named in its place), the other survivor gives up after its twenty-second wait: it says
// "HOST_MIGRATION_FAILED" and ends with the failure's status, it does not sit in a frozen match. Each
// run has its own save, cache and data folders; the server takes any free port.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackNetwork.h"
#include "support/MulticastLoopback.h"
#include "support/PeerProcesses.h"
#include "support/ProgramRoomServer.h"
#include "support/ProgramScoreBoard.h"

namespace {
using namespace qoz::test;

struct TRun {
  TPeerProcess process;
  std::string out;
  std::string Output() const { return ReadWholeFile(out); }
  bool Says(const std::string& text) const { return Output().find(text) != std::string::npos; }
  bool Entered(const std::string& state) const { return Says("quillbrawler: entered state \"" + state + "\"\n"); }
  std::string Trace(const std::string& who) const { return who + "'s output:\n" + Output(); }
  ~TRun() { KillPeer(process); }
};

// The rows of the first board printed under `title` ("final scoreboard", or "scoreboard at the change
// of host"), one per player as "who" -> "score S, kills K, deaths D, dogtags G"; the run's
// own player is "me", another run's as printed ("player <id>"), bots by their slot. Empty when none
// was printed.
std::map<std::string, std::string> Board(const std::string& output, const std::string& title) {
  std::map<std::string, std::string> rows;
  for (const TPrintedBoardRow& row : PrintedBoard(output, title)) {
    std::string who = row.who;
    if (who.compare(0, 4, "bot ") != 0 && who.compare(0, 7, "player ") != 0) who = "me";
    rows[who] = row.values;
  }
  return rows;
}

// The bots' names on the first board printed under `title`: "bot 2" -> "Penn Gallnut".
std::map<std::string, std::string> BotNames(const std::string& output, const std::string& title) {
  std::map<std::string, std::string> names;
  const size_t start = output.find("quillbrawler: " + title + " (");
  if (start == std::string::npos) return names;
  const std::regex row("^quillbrawler:   [0-9]+\\. (bot [0-9]+) \\((.*)\\) \\(team ");
  std::istringstream lines(output.substr(start));
  std::string line;
  std::getline(lines, line);
  std::smatch m;
  while (std::getline(lines, line) && line.compare(0, 16, "quillbrawler:   ") == 0)
    if (std::regex_search(line, m, row)) names[m[1]] = m[2];
  return names;
}

// The names of the bots a run drew last ("bot 1 profile: \"Penn Gallnut\", ..."): a host's lobby
// arena draws its own before the match's level does.
std::map<std::string, std::string> DrawnBotNames(const std::string& output) {
  std::map<std::string, std::string> names;
  const std::regex drawn("quillbrawler: bot ([0-9]+) profile: \"([^\"]*)\"");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), drawn); it != std::sregex_iterator(); ++it)
    names["bot " + (*it)[1].str()] = (*it)[2].str();
  return names;
}

// The lines of the match's log that name no one: a placeholder, or an empty name before "joined" or
// "left".
std::vector<std::string> UnnamedLogLines(const std::string& output) {
  std::vector<std::string> unnamed;
  const std::regex line("^quillbrawler: HUD log: (.*)$");
  std::istringstream lines(output);
  std::string text;
  std::smatch m;
  while (std::getline(lines, text))
    if (std::regex_search(text, m, line) && (m[1].str().find("<>") != std::string::npos ||
                                             (!m[1].str().empty() && m[1].str()[0] == ' ' &&
                                              (m[1].str().find(" joined") == 0 || m[1].str().find(" left") == 0))))
      unnamed.push_back(text);
  return unnamed;
}

// score, kills, deaths, dogtags of a row.
std::vector<long> Counts(const std::string& row) {
  std::vector<long> counts;
  const std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(row.begin(), row.end(), number); it != std::sregex_iterator(); ++it)
    counts.push_back(std::stol(it->str()));
  return counts;
}

long KillsAndDeaths(const std::map<std::string, std::string>& board) {
  long sum = 0;
  for (const auto& [who, row] : board) {
    const std::vector<long> c = Counts(row);
    if (c.size() == 4) sum += c[1] + c[2];
  }
  return sum;
}

// Two survivors' boards are the same when each one's own row is the other's row of it (the one
// player each lists that the other does not) and every other row, the bots' and any other
// player's (a host lost after the board was printed still stands on it), is equal.
bool SameBoards(std::map<std::string, std::string> a, std::map<std::string, std::string> b) {
  if (a.count("me") != 1 || b.count("me") != 1) return false;
  const auto onlyIn = [](const std::map<std::string, std::string>& x, const std::map<std::string, std::string>& y) {
    std::vector<std::string> only;
    for (const auto& [who, row] : x)
      if (who != "me" && !y.count(who)) only.push_back(who);
    return only;
  };
  const std::vector<std::string> bInA = onlyIn(a, b), aInB = onlyIn(b, a);
  if (bInA.size() != 1 || aInB.size() != 1) return false;
  if (a[bInA[0]] != b["me"] || b[aInB[0]] != a["me"]) return false;
  a.erase("me");
  a.erase(bInA[0]);
  b.erase("me");
  b.erase(aInB[0]);
  return a == b;
}

// kNewHostStopped: mid-match, and the new host and the room server stopped as the change begins.
// kSurvivorLate: mid-match, and the survivors stalled as the host goes; the one both elect is let go
// first, and the other only once the first plays the match on, long past its wait for the others.
enum EMoment { kLobby, kLoading, kMidMatch, kResults, kNewHostStopped, kSurvivorLate };
enum ETransport { kOnline, kLan };

struct TCase {
  const char* name;
  const char* states;
  int players;
  EMoment moment;
  ETransport transport = kOnline;
};

std::ostream& operator<<(std::ostream& out, const TCase& c) { return out << c.name; }

class ProgramHostMigration : public ::testing::TestWithParam<TCase> {
 protected:
  std::string program, dir;
  TRun server;
  TRun runs[3];

  void SetUp() override {
    const char* p = std::getenv("QOZ_PROGRAM");
    if (!p || !*p) GTEST_SKIP() << "QOZ_PROGRAM does not name the program";
    program = p;
    dir = ::testing::TempDir() + "qz_migration_" + std::to_string(getpid()) + "_" + GetParam().name;
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    for (TRun& run : runs) KillPeer(run.process);
    KillPeer(server.process);
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  std::string Traces() const {
    std::string all;
    for (int i = 0; i < GetParam().players; ++i) all += runs[i].Trace(i == 0 ? "the first host" : "run " + std::to_string(i));
    return all + server.Trace("the server");
  }
  // Each run with save, cache and data folders of its own.
  void Folders(const std::string& name) {
    for (const char* kind : {"save", "cache", "data"})
      std::filesystem::create_directories(dir + "/" + name + "/" + kind);
    setenv("QOZ_SAVE_DIR", (dir + "/" + name + "/save").c_str(), 1);
    setenv("QOZ_CACHE_DIR", (dir + "/" + name + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/" + name + "/data").c_str(), 1);
  }
  static void NoFolders() {
    unsetenv("QOZ_SAVE_DIR");
    unsetenv("QOZ_CACHE_DIR");
    unsetenv("XDG_DATA_HOME");
  }
  bool Start(TRun& run, const std::string& config, const std::string& name) {
    Folders(name);
    run.out = dir + "/" + name + ".txt";
    run.process = SpawnProgram(program, {"-headless", "-frames", "40000", "-cfg", config, "-GameStates", GetParam().states},
                               run.out);
    NoFolders();
    return run.process.pid > 0;
  }
  // A run on the local network: the host's flow or the joining one.
  bool StartLan(TRun& run, const char* states, const std::string& name) {
    Folders(name);
    run.out = dir + "/" + name + ".txt";
    run.process = SpawnProgram(program, {"-headless", "-MultiplayerLocal", "-frames", "40000", "-GameStates", states}, run.out);
    NoFolders();
    return run.process.pid > 0;
  }
  bool AnyEnded() {
    bool ended = false;
    for (int i = 0; i < GetParam().players; ++i) ended = ReapPeer(runs[i].process) || ended;
    return ended;
  }
};

TEST_P(ProgramHostMigration, TheSurvivorsPlayTheMatchOnToOneEnd) {
  const TCase& c = GetParam();
  TRun& host = runs[0];
  const char* failure = c.transport == kLan ? "lanerror" : "onlineerror";
  if (c.transport == kLan) {
    // Nothing outside hears the match, and no other match is found.
    if (const char* why = EnterLoopbackOnlyNetwork()) GTEST_SKIP() << "loop-back-only network left out: " << why;
    ASSERT_EQ(InterfacesUp(), "lo");
    if (const char* missing = MulticastMissing()) GTEST_SKIP() << "discovery left out: " << missing;
    ASSERT_TRUE(StartLan(host, "lan_host.states", "host"));
    ASSERT_TRUE(WaitUntil([&] { return host.Entered("hosting") || host.Entered("lanerror") || ReapPeer(host.process); }, 90))
        << Traces();
    ASSERT_TRUE(host.Entered("hosting")) << Traces();
    // Together: each finds the match within a second of its search, and the host starts the load
    // two seconds after the last of them joined.
    for (int i = 1; i < c.players; ++i) ASSERT_TRUE(StartLan(runs[i], "lan_join.states", "run" + std::to_string(i)));
  } else {
    Folders("server");
    server.out = dir + "/server.txt";
    const int port = StartRoomServer(server.process, program, dir, dir + "/server/save", server.out);
    NoFolders();
    ASSERT_NE(port, 0) << server.Trace("the server");
    const std::string config = RoomServerClientConfig(QOZ_DATA_SOURCE, port, dir + "/OnlineApp.cfg");
    ASSERT_FALSE(config.empty());
    if (c.moment == kNewHostStopped) {
      // Links that outlast the wait for the new host: the survivor must give up on its own wait, not
      // on a link's time-out.
      std::string text = ReadWholeFile(config);
      const std::string shortTimeOut = ".TimeOutConnections 4000";
      const size_t at = text.find(shortTimeOut);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, shortTimeOut.size(), ".TimeOutConnections 60000");
      std::ofstream(config) << text;
    }
    // The first run in makes the room and moderates it; the others join it together.
    ASSERT_TRUE(Start(host, config, "host"));
    const char* hostLobby = "hostlobby";
    ASSERT_TRUE(WaitUntil([&] { return host.Entered(hostLobby) || host.Entered("onlineerror") || ReapPeer(host.process); }, 90))
        << Traces();
    ASSERT_TRUE(host.Entered(hostLobby)) << Traces();
    // Together: the host starts the load two seconds after the last of them joined.
    for (int i = 1; i < c.players; ++i) ASSERT_TRUE(Start(runs[i], config, "run" + std::to_string(i)));
  }

  // The moment of the kill.
  const auto allIn = [&](const char* state) {
    for (int i = 0; i < c.players; ++i)
      if (!runs[i].Entered(state)) return false;
    return true;
  };
  if (c.moment == kLobby) {
    // Every other run ready in its lobby, and the host counting down to the load.
    ASSERT_TRUE(WaitUntil(
        [&] {
          bool ready = host.Entered("playerjoined");
          for (int i = 1; i < c.players; ++i) ready = ready && runs[i].Entered("clientlobby");
          return ready || AnyEnded();
        },
        120))
        << Traces();
  } else if (c.moment == kLoading) {
    // Every run has the start of the load and loads the match's level (nobody on the board yet).
    ASSERT_TRUE(WaitUntil([&] { return allIn("match") || AnyEnded(); }, 120)) << Traces();
  } else if (c.moment == kMidMatch || c.moment == kNewHostStopped || c.moment == kSurvivorLate) {
    ASSERT_TRUE(WaitUntil([&] { return allIn("match") || AnyEnded(); }, 120)) << Traces();
    ASSERT_TRUE(allIn("match")) << Traces();
    // Into the match's first five seconds, which the host ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  } else {
    ASSERT_TRUE(WaitUntil([&] { return host.Entered("results") || AnyEnded(); }, 150)) << Traces();
  }
  ASSERT_FALSE(AnyEnded()) << "a run ended before the host could be killed\n" << Traces();
  if (c.moment != kResults) ASSERT_FALSE(host.Entered("results")) << "the match ended before the host could be killed\n" << Traces();
  if (c.moment == kLobby) ASSERT_FALSE(host.Entered("matchload")) << "the load started before the host could be killed\n" << Traces();
  if (c.moment == kNewHostStopped) {
    // The host leaves (its links closed at once); the run the room names the new host is stopped the
    // moment it says so, before it can say it is ready, and the room server once the other has heard
    // of the change, so that it names nobody else.
    kill(host.process.pid, SIGTERM);
    TRun* named = nullptr;
    TRun* other = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (int i = 1; i < c.players && !named; ++i)
            if (runs[i].Says("host migration: the match stops; this run hosts it now")) {
              kill(runs[i].process.pid, SIGSTOP);
              named = &runs[i];
              other = &runs[i == 1 ? 2 : 1];
            }
          return named || AnyEnded();
        },
        120))
        << Traces();
    ASSERT_NE(named, nullptr) << Traces();
    ASSERT_TRUE(WaitUntil([&] { return other->Says("quillbrawler: host migration: the match stops; ") || ReapPeer(other->process); }, 60))
        << Traces();
    kill(server.process.pid, SIGSTOP);
    ASSERT_FALSE(named->Says("host migration: play resumed")) << "the new host was ready before it could be stopped\n" << Traces();
    // The survivor's wait runs out: told, and the run's end says so.
    ASSERT_TRUE(WaitUntil([&] { return ReapPeer(other->process); }, 150)) << Traces();
    EXPECT_TRUE(other->Says("quillbrawler: multiplayer failure: \"HOST_MIGRATION_FAILED\"")) << other->Trace("the survivor");
    EXPECT_TRUE(other->Entered("hostmigration")) << other->Trace("the survivor");
    EXPECT_TRUE(other->Entered("onlineerror")) << other->Trace("the survivor");
    EXPECT_FALSE(other->Says("host migration: play resumed")) << other->Trace("the survivor");
    EXPECT_TRUE(other->Says("quillbrawler: the headless run ends on the multiplayer failure")) << other->Trace("the survivor");
    ASSERT_TRUE(WIFEXITED(other->process.status)) << other->Trace("the survivor");
    EXPECT_EQ(WEXITSTATUS(other->process.status), 4) << other->Trace("the survivor");
    return;
  }
  if (c.moment == kSurvivorLate) {
    // Each survivor elects the one of them with the lowest id (as every run prints its own).
    std::vector<unsigned long long> ids;
    const std::regex plays("quillbrawler: this run plays as player ([0-9a-f]{16})");
    for (int i = 1; i <= 2; ++i) {
      std::smatch m;
      WaitUntil([&] { return runs[i].Says("quillbrawler: this run plays as player ") || ReapPeer(runs[i].process); }, 30);
      const std::string out = runs[i].Output();
      ASSERT_TRUE(std::regex_search(out, m, plays)) << runs[i].Trace("a joiner");
      ids.push_back(std::stoull(m[1].str(), nullptr, 16));
    }
    TRun& elected = ids[0] < ids[1] ? runs[1] : runs[2];
    TRun& late = ids[0] < ids[1] ? runs[2] : runs[1];
    kill(runs[1].process.pid, SIGSTOP);
    kill(runs[2].process.pid, SIGSTOP);
    KillPeer(host.process);
    kill(elected.process.pid, SIGCONT);
    ASSERT_TRUE(WaitUntil([&] { return elected.Says("host migration: play resumed") || ReapPeer(elected.process); }, 60))
        << Traces();
    ASSERT_TRUE(elected.Says("quillbrawler: host migration: the match stops; this run hosts it now")) << Traces();
    kill(late.process.pid, SIGCONT);
    ASSERT_TRUE(WaitUntil([&] { return ReapPeer(elected.process) && ReapPeer(late.process); }, 150)) << Traces();
    // The new host plays its match to the end without the late one.
    EXPECT_TRUE(elected.Entered("results")) << elected.Trace("the new host");
    EXPECT_FALSE(Board(elected.Output(), "final scoreboard").empty()) << elected.Trace("the new host");
    ASSERT_TRUE(WIFEXITED(elected.process.status)) << elected.Trace("the new host");
    EXPECT_EQ(WEXITSTATUS(elected.process.status), 0) << elected.Trace("the new host");
    // The late one is told its change of host failed, and never plays the match on by itself.
    EXPECT_TRUE(late.Says("quillbrawler: multiplayer failure: \"HOST_MIGRATION_FAILED\"")) << late.Trace("the late survivor");
    EXPECT_TRUE(late.Entered("lanerror")) << late.Trace("the late survivor");
    EXPECT_FALSE(late.Says("host migration: play resumed")) << late.Trace("the late survivor");
    EXPECT_FALSE(late.Says("this run hosts it now")) << late.Trace("the late survivor");
    EXPECT_FALSE(late.Says("final scoreboard")) << late.Trace("the late survivor");
    EXPECT_TRUE(late.Says("quillbrawler: the headless run ends on the multiplayer failure")) << late.Trace("the late survivor");
    ASSERT_TRUE(WIFEXITED(late.process.status)) << late.Trace("the late survivor");
    EXPECT_EQ(WEXITSTATUS(late.process.status), 4) << late.Trace("the late survivor");
    return;
  }
  KillPeer(host.process);

  // Every survivor comes to the match's end and then ends by itself.
  std::vector<TRun*> survivors;
  for (int i = 1; i < c.players; ++i) survivors.push_back(&runs[i]);
  const auto allDone = [&] {
    for (TRun* run : survivors)
      if (!ReapPeer(run->process)) return false;
    return true;
  };
  ASSERT_TRUE(WaitUntil(allDone, 150)) << Traces();
  int newHosts = 0;
  for (TRun* run : survivors) {
    const std::string out = run->Output();
    EXPECT_TRUE(WIFEXITED(run->process.status) && WEXITSTATUS(run->process.status) == 0) << run->Trace("a survivor");
    EXPECT_TRUE(run->Entered("results")) << run->Trace("a survivor");
    EXPECT_FALSE(run->Entered(failure)) << run->Trace("a survivor");
    // The match's log names every player who joins or leaves, a player without a profile too.
    EXPECT_EQ(UnnamedLogLines(out), std::vector<std::string>{}) << run->Trace("a survivor");
    if (c.moment == kResults) {
      EXPECT_FALSE(run->Says("host migration:")) << run->Trace("a survivor");
      continue;
    }
    if (c.moment == kLobby) {
      // No match ran to stop: the new host's load, played to its end.
      EXPECT_FALSE(run->Says("host migration:")) << run->Trace("a survivor");
      EXPECT_TRUE(run->Entered("match")) << run->Trace("a survivor");
      newHosts += run->Entered("lobbyhostchanged") && run->Entered("playerjoined") ? 1 : 0;
      EXPECT_GT(KillsAndDeaths(Board(out, "final scoreboard")), 0) << "nothing was played\n" << out;
      continue;
    }
    // The change of host, as the survivor took it.
    EXPECT_TRUE(run->Says("quillbrawler: host migration: the match stops; ")) << run->Trace("a survivor");
    EXPECT_TRUE(run->Says("quillbrawler: host migration: the new host is ready\n")) << run->Trace("a survivor");
    EXPECT_TRUE(run->Entered("continuedmatch")) << run->Trace("a survivor");
    newHosts += run->Says("host migration: the match stops; this run hosts it now") ? 1 : 0;
    std::smatch resumed;
    if (std::regex_search(out, resumed, std::regex("host migration: play resumed ([0-9]+) ms after the notice")))
      std::cout << "[ measure  ] " << c.name << ": play resumed " << resumed[1] << " ms after the migration notice\n";
    else
      ADD_FAILURE() << "play never resumed\n" << run->Trace("a survivor");
    // The end board counts what the stopped match had counted, and what was played after it.
    // (Killed while it loaded, nobody was on the board yet.)
    const auto before = Board(out, "scoreboard at the change of host");
    if (c.moment == kMidMatch) EXPECT_FALSE(before.empty()) << run->Trace("a survivor");
    const auto after = Board(out, "final scoreboard");
    ASSERT_FALSE(after.empty()) << run->Trace("a survivor");
    for (const auto& [who, row] : after) std::cout << "[ board    ] " << c.name << ": " << who << ": " << row << "\n";
    for (const auto& [who, row] : before) {
      if (!after.count(who)) continue;
      const std::vector<long> was = Counts(row), is = Counts(after.at(who));
      ASSERT_EQ(was.size(), 4u) << row;
      ASSERT_EQ(is.size(), 4u) << after.at(who);
      for (size_t i = 0; i < 4; ++i) EXPECT_GE(is[i], was[i]) << who << ": " << row << " then " << after.at(who) << "\n" << out;
    }
    EXPECT_GT(KillsAndDeaths(after), KillsAndDeaths(before)) << "nothing was played after the change of host\n" << out;
  }
  if (c.moment != kResults) EXPECT_EQ(newHosts, 1) << Traces();
  // Every survivor's board names the bots as the host that presented them did: the first host's draw
  // for its match once that match had them (its profiles came with them, and a change of host carries
  // them on), the same bots on every board whoever hosted.
  const std::map<std::string, std::string> firstHosts = DrawnBotNames(host.Output());
  for (TRun* run : survivors) {
    const auto names = BotNames(run->Output(), "final scoreboard");
    EXPECT_EQ(names.size(), 4u) << run->Trace("a survivor");
    if (c.moment == kMidMatch || c.moment == kResults) EXPECT_EQ(names, firstHosts) << run->Trace("a survivor") << host.Trace("the first host");
    if (c.moment == kMidMatch) EXPECT_EQ(BotNames(run->Output(), "scoreboard at the change of host"), names) << run->Trace("a survivor");
  }
  if (survivors.size() == 2)
    EXPECT_EQ(BotNames(survivors[0]->Output(), "final scoreboard"), BotNames(survivors[1]->Output(), "final scoreboard"))
        << Traces();
  // One end board for everyone left.
  if (survivors.size() == 2) {
    const auto a = Board(survivors[0]->Output(), "final scoreboard"), b = Board(survivors[1]->Output(), "final scoreboard");
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(SameBoards(a, b)) << Traces();
  }
}

// The sample's online road without the development keys, its room server not there (the sample's
// configuration, its port one nobody listens on): the quick match does not wait for ever saying
// nothing, it says what failed and the run ends with the failure's status.
TEST(ProgramOnlineRoad, WithNoRoomServerTheQuickMatchSaysWhatFailedAndTheRunEnds) {
  const char* program = std::getenv("QOZ_PROGRAM");
  if (!program || !*program) GTEST_SKIP() << "QOZ_PROGRAM does not name the program";
  const std::string dir = ::testing::TempDir() + "qz_online_road_" + std::to_string(getpid());
  for (const char* kind : {"save", "cache", "data"}) std::filesystem::create_directories(dir + "/" + kind);
  std::string config = ReadWholeFile(std::string(QOZ_DATA_SOURCE) + "/GameApp.cfg");
  const std::string sampleServer = ".ServerAddr \"127.0.0.1\" .ServerPort 4300";
  const size_t at = config.find(sampleServer);
  ASSERT_NE(at, std::string::npos) << "the sample names no room server";
  const int port = UnusedLoopbackPort();
  ASSERT_NE(port, 0);
  config.replace(at, sampleServer.size(), ".ServerAddr \"127.0.0.1\" .ServerPort " + std::to_string(port));
  std::ofstream(dir + "/GameApp.cfg") << config;
  setenv("QOZ_SAVE_DIR", (dir + "/save").c_str(), 1);
  setenv("QOZ_CACHE_DIR", (dir + "/cache").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  // The room servers' lookup of a run without the development keys ("DYNDNS_ROOMS") goes to that
  // port too: a sample room server of the machine on its own port is never found.
  setenv("QOZ_ROOM_SERVER_PORT", std::to_string(port).c_str(), 1);
  TRun run;
  run.out = dir + "/run.txt";
  run.process = SpawnProgram(program, {"-headless", "-frames", "40000", "-cfg", dir + "/GameApp.cfg", "-GameStates",
                                       "online_quickmatch.states"},
                             run.out);
  unsetenv("QOZ_SAVE_DIR");
  unsetenv("QOZ_CACHE_DIR");
  unsetenv("XDG_DATA_HOME");
  unsetenv("QOZ_ROOM_SERVER_PORT");
  ASSERT_GT(run.process.pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return ReapPeer(run.process); }, 240)) << run.Trace("the run");
  EXPECT_TRUE(run.Entered("quickmatch")) << run.Trace("the run");
  EXPECT_TRUE(run.Says("quillbrawler: multiplayer failure: \"")) << run.Trace("the run");
  EXPECT_TRUE(run.Says("quillbrawler: the headless run ends on the multiplayer failure")) << run.Trace("the run");
  EXPECT_FALSE(run.Says("(frame budget spent)")) << run.Trace("the run");
  ASSERT_TRUE(WIFEXITED(run.process.status)) << run.Trace("the run");
  EXPECT_EQ(WEXITSTATUS(run.process.status), 4) << run.Trace("the run");
  std::filesystem::remove_all(dir);
}

const TCase kCases[] = {
    {"OnlineTwoKilledInLobby", "online_quickmatch.states", 2, kLobby},
    {"OnlineThreeKilledInLobby", "online_quickmatch.states", 3, kLobby},
    {"OnlineThreeKilledLoading", "online_quickmatch.states", 3, kLoading},
    {"OnlineTwoKilledMidMatch", "online_quickmatch.states", 2, kMidMatch},
    {"OnlineThreeKilledMidMatch", "online_quickmatch.states", 3, kMidMatch},
    {"OnlineThreeKilledInResults", "online_quickmatch.states", 3, kResults},
    {"OnlineThreeNewHostStopped", "online_quickmatch.states", 3, kNewHostStopped},
    // On the local network the joining runs' flow is the one that carries the match on.
    {"LanTwoKilledMidMatch", "lan_join.states", 2, kMidMatch, kLan},
    {"LanThreeKilledMidMatch", "lan_join.states", 3, kMidMatch, kLan},
    {"LanThreeKilledLoading", "lan_join.states", 3, kLoading, kLan},
    {"LanThreeKilledInResults", "lan_join.states", 3, kResults, kLan},
    {"LanThreeSurvivorLate", "lan_join.states", 3, kSurvivorLate, kLan},
};

INSTANTIATE_TEST_SUITE_P(Kills, ProgramHostMigration, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.name); });

}  // namespace
