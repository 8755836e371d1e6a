// The online road between processes: the program as a room server ("quillbrawler -server -cfg
// server/RoomServer.cfg" with the rooms and statistics frameworks on 127.0.0.1, any free port) and
// two headless runs of the program in development mode (online_quickmatch.states, an application
// configuration of the test's own naming that server, UPnP and NAT type detection off). Each run logs
// in through the networking-kit back end (connection states 10, 11, 5, 6, 7, 9, 16, 17, 0), asks for
// a quick match and lands in "Quick Join 1" (rooms code 34), linked directly to the other run; the
// room's moderator hosts the deathmatch and both print the same final scoreboard. A run killed mid
// match leaves the host playing to its end; a room server killed under logged-in runs is heard by
// both as a lost connection. A run that creates a game online (online_host.states) has its room
// listed by another run's rooms browser (online_browse.states), which joins it and plays it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/PeerProcesses.h"
#include "support/ProgramRoomServer.h"
#include "support/ProgramScoreBoard.h"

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
  for (const TPrintedBoardRow& row : PrintedBoard(output, "final scoreboard")) {
    // The run's own player is printed by its profile's name ("local player" without one).
    std::string who = row.who;
    if (who.compare(0, 7, "player ") == 0) who = "peer";
    else if (who.compare(0, 4, "bot ") != 0) who = "me";
    rows.push_back(who + ": " + row.values);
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

  // The sample application configuration with the remote back end in development mode, naming the
  // server; keys added to the "Multiplayer" section and to its back end's entry.
  std::string ClientConfig(int port, const std::string& multiplayer = "", const std::string& backEnd = "") {
    return RoomServerClientConfig(QOZ_DATA_SOURCE, port, dir + "/OnlineApp.cfg", multiplayer, backEnd);
  }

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

TEST_F(ProgramOnlineMatch, ARoomHostedOnlineIsListedByTheRoomsBrowserJoinedAndPlayed) {
  const int port = StartServer();
  ASSERT_NE(port, 0) << server.Trace("server");
  const std::string config = ClientConfig(port);
  ASSERT_FALSE(config.empty());
  std::vector<std::string> hosting = Options(config), browsing = Options(config);
  hosting.back() = "online_host.states";
  browsing.back() = "online_browse.states";
  ASSERT_TRUE(host.Start(program, hosting, dir + "/host.txt"));
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("hosting") || host.Entered("onlineerror") || ReapPeer(host.process); }, 40))
      << host.Trace("host") << server.Trace("server");
  ASSERT_TRUE(host.Entered("hosting")) << host.Trace("host") << server.Trace("server");
  ASSERT_TRUE(client.Start(program, browsing, dir + "/client.txt"));
  ASSERT_TRUE(WaitUntil([&] {
    return client.Entered("joining") || client.Entered("nomatchfound") || client.Entered("onlineerror") ||
           ReapPeer(client.process);
  }, 60)) << client.Trace("client") << server.Trace("server");
  // The search's answer names the one room, and the match picked from the list is it.
  EXPECT_TRUE(client.Says("CMultiplayer_RakNet: rooms code 27, rooms found: 1\n")) << client.Trace("client");
  ASSERT_TRUE(client.Entered("joining")) << client.Trace("client");
  ASSERT_TRUE(WaitUntil([&] { return client.Entered("joined") || client.Entered("onlineerror"); }, 30))
      << client.Trace("client") << host.Trace("host");
  ASSERT_TRUE(client.Entered("joined")) << client.Trace("client");
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("match") && client.Entered("match"); }, 40))
      << host.Trace("host") << client.Trace("client");
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("results") && client.Entered("results"); }, 40))
      << host.Trace("host") << client.Trace("client");
  EXPECT_FALSE(host.Entered("onlineerror")) << host.Trace("host");
  EXPECT_FALSE(client.Entered("onlineerror")) << client.Trace("client");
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

namespace {
using namespace qoz::test;

// The developer screen's buttons where a headless run's view shows them.
constexpr const char* kTraceButton = "t100:700";
constexpr const char* kNextButton = "t1100:700";

// The developer screen's table as a development run prints it: the rows of every print of each page
// (the title row first), as cells.
std::map<int, std::vector<std::vector<std::string>>> DeveloperPages(const std::string& output) {
  std::map<int, std::vector<std::vector<std::string>>> pages;
  std::istringstream lines(output);
  std::string line;
  int page = -1;
  const std::regex head("^Multiplayer: developer page ([0-9]+) ");
  const std::string rowLead = "Multiplayer:   row ";
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_search(line, m, head)) {
      page = std::stoi(m[1]);
    } else if (page >= 0 && line.compare(0, rowLead.size(), rowLead) == 0) {
      std::vector<std::string> cells;
      const size_t colon = line.find(':', rowLead.size());
      std::string rest = colon == std::string::npos ? "" : line.substr(colon + 1);
      for (size_t at = 0; (at = rest.find(" |")) != std::string::npos; rest.erase(0, at + 2))
        cells.push_back(rest.substr(rest[0] == ' ' ? 1 : 0, at - (rest[0] == ' ' ? 1 : 0)));
      pages[page].push_back(cells);
    }
  }
  return pages;
}

// Pixels of an uncompressed true-colour TGA in rows `top` to `bottom` (exclusive, from the top) whose
// colour passes the test; -1 when the file is not one.
long CountPixels(const std::string& path, int top, int bottom, const std::function<bool(int r, int g, int b)>& test) {
  const std::string d = ReadWholeFile(path);
  if (d.size() < 18 || d[2] != 2) return -1;
  const auto u8at = [&](size_t i) { return int(static_cast<unsigned char>(d[i])); };
  const int w = u8at(12) | u8at(13) << 8, h = u8at(14) | u8at(15) << 8, bytes = u8at(16) / 8;
  const bool topDown = (u8at(17) & 0x20) != 0;
  const size_t start = 18 + size_t(u8at(0));
  if (bytes < 3 || d.size() < start + size_t(w) * size_t(h) * size_t(bytes)) return -1;
  long n = 0;
  for (int y = 0; y < h; ++y) {
    const int row = topDown ? y : h - 1 - y;
    if (row < top || row >= bottom) continue;
    for (int x = 0; x < w; ++x) {
      const size_t i = start + (size_t(y) * size_t(w) + size_t(x)) * size_t(bytes);
      n += test(u8at(i + 2), u8at(i + 1), u8at(i));
    }
  }
  return n;
}

bool HasRow(const std::vector<std::vector<std::string>>& rows, const std::function<bool(const std::vector<std::string>&)>& match) {
  return std::any_of(rows.begin(), rows.end(), match);
}
}  // namespace

// Two quick-matched runs with the multiplayer developer screen ("Develop" and "DevelopPopPup"): each
// turns the trace on with the screen's "Trace" button, hides and shows the screen with key 35, and
// goes through its eight pages with ">>". Page 0 shows the room server's connection, the run's own
// row and the other run's link, NAT type, ports, direction and address; every page prints its table.
// The packet log (level 1) names the session's messages.
TEST_F(ProgramOnlineMatch, TheDeveloperScreenShowsEveryPageOfBothRunsAndThePacketLogNamesTheSessionsMessages) {
  const int port = StartServer();
  ASSERT_NE(port, 0) << server.Trace("server");
  const std::string config = ClientConfig(port, ".DevelopPopPup 1", ".LogMsgsLevel 1");
  ASSERT_FALSE(config.empty());
  // In "Results", where both runs stay with their session once the match is over.
  std::string keys = std::string("results,20,") + kTraceButton + ";results,40,35;results,60,35";
  for (int i = 1; i <= 8; ++i) keys += ";results," + std::to_string(60 + 12 * i) + "," + kNextButton;
  const auto start = [&](TRun& run, const char* name) {
    const std::string save = dir + "/save_" + name;
    std::filesystem::create_directories(save);
    setenv("QOZ_SAVE_DIR", save.c_str(), 1);
    std::vector<std::string> options = Options(config);
    // The test ends both runs once each has shown what it reads: a run must not end by itself while the
    // other, slower on a loaded machine, still has to show it on its page 0. The second frame, far off,
    // only keeps the run going after its match (written "<name>-180.tga" and "<name>-90000.tga").
    options[2] = "100000";
    options.insert(options.end(), {"-ScriptKey", keys, "-FrameDump", "results,180:90000," + dir + "/" + name + ".tga"});
    const bool started = run.Start(program, options, dir + "/" + name + ".txt");
    unsetenv("QOZ_SAVE_DIR");
    return started;
  };
  ASSERT_TRUE(start(host, "host"));
  ASSERT_TRUE(WaitUntil([&] { return host.Entered("hostlobby") || host.Entered("onlineerror") || ReapPeer(host.process); }, 40))
      << host.Trace("host");
  ASSERT_TRUE(start(client, "client"));
  // The last page shown is page 0 again, after page 7, and the frame is written.
  const auto wentRound = [](const std::string& out) {
    const size_t last = out.find("Multiplayer: developer page 7 ");
    return last != std::string::npos && out.find("Multiplayer: developer page 0 ", last) != std::string::npos &&
           out.find("quillbrawler: frame written to ", last) != std::string::npos;
  };
  const std::vector<std::string> titles = {"CONNECTED WITH", "NET", "GAME", "STATUS", "SL", "NAT RESULT",
                                           "CONEXION TYPE", "MY PORT", "DIR", "ADDRESS"};
  // The room server: its address and zone; no member index, no direction.
  const auto serverRow = [&](const std::vector<std::string>& r) {
    return r.size() == 10 && r[0] == "Server RakNet " && r[4].empty() && r[8].empty() &&
           r[9] == "127.0.0.1|" + std::to_string(port) + " Zone(-1)";
  };
  // The run itself: no pings, its member index and NAT type.
  const auto selfRow = [](const std::vector<std::string>& r) {
    return r.size() == 10 && r[0].rfind("SELF (", 0) == 0 && r[1].empty() && r[2].empty() && !r[4].empty() &&
           !r[5].empty() && r[8].empty();
  };
  // The other run, linked directly: its link, the ports, the direction and its address.
  const auto otherRow = [](const std::vector<std::string>& r) {
    return r.size() == 10 && r[0].rfind("SELF (", 0) != 0 && r[0].rfind("Server ", 0) != 0 &&
           r[6].rfind("UPNP o NAT permisive", 0) == 0 && std::regex_match(r[7], std::regex("[0-9]+( [0-9]+)?")) &&
           (r[8] == "  <<----" || r[8] == "  ---->>") && r[9].rfind("127.0.0.1|", 0) == 0;
  };
  // The session messages a run's traffic log names (the log is flushed a few times a second).
  const auto namedInLog = [&](const char* name) {
    std::string log;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/save_" + name, error))
      if (entry.path().filename().string().rfind("Raknet_traffic_", 0) == 0) log += ReadWholeFile(entry.path().string());
    const std::regex named(";ID_USER_PACKET_GAME_MSG;([A-Za-z][A-Za-z0-9_]*);");
    int names = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), named); it != std::sregex_iterator(); ++it)
      names += (*it)[1] != "ERROR" && (*it)[1].str().rfind("MSGID_", 0) != 0;
    return names;
  };
  const auto showedAll = [&](const TRun& run, const char* name) {
    const std::string out = run.Output();
    if (!wentRound(out)) return false;
    const auto pages = DeveloperPages(out);
    return pages.count(0) && HasRow(pages.at(0), otherRow) && namedInLog(name) > 0;
  };
  // Both runs stay in their session (page 0 is printed again each second) until each has shown the
  // other; a run that ended or failed ends the wait too.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return (showedAll(host, "host") && showedAll(client, "client")) || ReapPeer(host.process) || ReapPeer(client.process);
      },
      300))
      << host.Trace("host") << client.Trace("client");
  KillPeer(host.process);
  KillPeer(client.process);
  for (TRun* run : {&host, &client}) {
    const std::string out = run->Output();
    EXPECT_TRUE(wentRound(out)) << out;
    const auto pages = DeveloperPages(out);
    for (int page = 0; page < 8; ++page) EXPECT_EQ(pages.count(page), 1u) << "page " << page << "\n" << out;
    if (pages.count(0) == 0) continue;
    const auto& ping = pages.at(0);
    ASSERT_FALSE(ping.empty()) << out;
    EXPECT_EQ(ping[0], titles) << out;
    EXPECT_TRUE(HasRow(ping, serverRow)) << out;
    EXPECT_TRUE(HasRow(ping, selfRow)) << out;
    EXPECT_TRUE(HasRow(ping, otherRow)) << out;
    // The players' page lists the run's own player, marked.
    if (pages.count(7))
      EXPECT_TRUE(HasRow(pages.at(7), [](const std::vector<std::string>& r) { return !r.empty() && r[0].rfind("(*) ", 0) == 0; }))
          << out;
  }
  // The host's last frame (1280 x 720) shows the table: its gold titles right below the screen's
  // heading (at the top of the table, not halfway down it), and its rows' dark blue beneath.
  const std::string frame = dir + "/host-180.tga";
  const auto gold = [](int r, int g, int b) { return r > 220 && g > 170 && g < 220 && b < 60; };
  EXPECT_GT(CountPixels(frame, 45, 200, gold), 1000) << "no table titles below the heading in " << frame;
  EXPECT_GT(CountPixels(frame, 60, 720, [](int r, int g, int b) { return std::abs(r - 28) < 8 && std::abs(g - 34) < 8 && std::abs(b - 58) < 10; }),
            20000)
      << "no table rows in " << frame;
  // The traffic log of a run names session messages in its extra column.
  for (const char* name : {"host", "client"}) {
    EXPECT_TRUE(std::filesystem::exists(dir + "/save_" + name)) << name << ": no save folder";
    EXPECT_GT(namedInLog(name), 0) << name << "'s log names no session message";
  }
}
