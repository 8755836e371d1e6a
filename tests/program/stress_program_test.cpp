// The server stress test between two processes on 127.0.0.1: the program as a room server
// ("quillbrawler -server -cfg server/RoomServer.cfg", any free port) and the program as the stress
// process ("quillbrawler -server -cfg server/StressBots.cfg" with a configuration of the test's own
// naming that server): 50 bots log in, quick-match two by two into matches, play the recorded traffic
// and end their games; the stress process prints its figures while it runs. SIGTERM ends both with
// status 0, and the stress process's last line gives its bots, the matches played and its events.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/PeerProcesses.h"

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
  std::string Trace(const char* who) const { return std::string(who) + "'s output:\n" + Output(); }
  // SIGTERM, then the exit status (-1 when it did not end by itself in time).
  int Terminate() {
    if (!ReapPeer(process)) kill(process.pid, SIGTERM);
    if (!WaitUntil([&] { return ReapPeer(process); }, 60)) return -1;
    return WIFEXITED(process.status) ? WEXITSTATUS(process.status) : 128 + WTERMSIG(process.status);
  }
  ~TRun() { KillPeer(process); }
};

// The last figures line of the stress process: when, bots, matches, events 6 and 8.
struct TFigures {
  std::string when;
  int bots = -1, matches = -1, failures = -1, lost = -1;
};
TFigures LastFigures(const std::string& output) {
  TFigures f;
  const std::regex line(
      "ServerStresserModule: (running|ended): ([0-9]+) bots, ([0-9]+) matches played, events 6: ([0-9]+), 8: ([0-9]+)");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it) {
    f.when = (*it)[1];
    f.bots = std::stoi((*it)[2]);
    f.matches = std::stoi((*it)[3]);
    f.failures = std::stoi((*it)[4]);
    f.lost = std::stoi((*it)[5]);
  }
  return f;
}

TEST(ProgramStress, FiftyBotsPlayMatchesOnARoomServerAndBothProcessesEndOnSigterm) {
  const char* p = std::getenv("QOZ_PROGRAM");
  if (!p || !*p) GTEST_SKIP() << "QOZ_PROGRAM does not name the program";
  const std::string program = p;
  const std::string dir = ::testing::TempDir() + "qz_stress_" + std::to_string(getpid());
  std::filesystem::create_directories(dir + "/save");
  TRun server, stress;

  std::ofstream(dir + "/ServersConf.cfg")
      << "{ .LogFile \"RoomServer.log\" .LogPath \"save/logs\" .Sleep 1 .RakNetServerModule { .Port 0 "
         ".Plugings [ ROOMS_SERVER STATISTICS_SERVER ] .TimeoutBackGround 5000 } }\n";
  setenv("QOZ_SAVE_DIR", (dir + "/save").c_str(), 1);
  ASSERT_TRUE(server.Start(program,
                           {"-server", "-cfg", "server/RoomServer.cfg", "-FileServersConf", dir + "/ServersConf.cfg"},
                           dir + "/server.txt"));
  int port = 0;
  WaitUntil(
      [&] {
        std::smatch m;
        const std::string out = server.Output();
        if (std::regex_search(out, m, std::regex("RakNetServerModule: listening on 127\\.0\\.0\\.1:([0-9]+)")))
          port = std::stoi(m[1]);
        return port != 0 || ReapPeer(server.process);
      },
      60);
  ASSERT_NE(port, 0) << server.Trace("server");

  // Two recorded game messages a quarter of a second apart: games of 5.25 s.
  const char* header =
      "Clock;;S|R;Typ;Reliable#;Frm #;PktID;EXTRA1;EXTRA2;ByteLn;ByteLn cab;Time     ;Local IP:Port   ;RemoteIP:Port;"
      "SPID;SPIN;SPCO;OI;Suffix;Miscellaneous\n";
  std::ofstream(dir + "/traffic.csv")
      << header << "\n"
      << "1;;Snd;Nrm;RELIABLE_ORDERED;1;ID_USER_PACKET_GAME_MSG;;;40;49;1500;127.0.0.1:1;127.0.0.1:2;-1;-1;-1;-1;;\n"
      << "1;;Snd;Nrm;RELIABLE_ORDERED;1;ID_USER_PACKET_GAME_MSG;;;64;73;1750;127.0.0.1:1;127.0.0.1:2;-1;-1;-1;-1;;\n";
  std::ofstream(dir + "/StressConf.cfg")
      << "{ .Sleep 1 .ServerStresserModule { .NumBots 50 .ElapsedTimeConnectingBots 10 .PercentGoBackLobby 50 "
         ".MaxFactions 2 .MinFactions 2 .MaxPlayersForFaction 1 .MinPlayersForFaction 1 "
         ".MatchFile \"" << dir << "/traffic.csv\" "
         ".Multiplayer [ { .type RakNet .Develop_DisableUPNP true .Develop_DisableNatTypeDetection true "
         ".TimeOutConnections 10000 .Develop_ServerTable { .ServerAddr \"127.0.0.1\" .ServerPort " << port << " } } ] "
         ".TimeParams { .Lobby_Time 200 .Loading_Time 200 .GameEnded_Time 300 } } }\n";
  ASSERT_TRUE(stress.Start(program, {"-server", "-cfg", "server/StressBots.cfg", "-FileServersConf", dir + "/StressConf.cfg"},
                           dir + "/stress.txt"));
  unsetenv("QOZ_SAVE_DIR");
  EXPECT_TRUE(WaitUntil([&] { return LastFigures(stress.Output()).matches >= 10 || ReapPeer(stress.process); }, 120))
      << stress.Trace("stress") << server.Trace("server");
  ASSERT_FALSE(ReapPeer(stress.process)) << stress.Trace("stress");
  EXPECT_NE(stress.Output().find("ServerStresserModule: 50 bots through \"RakNet\""), std::string::npos)
      << stress.Trace("stress");

  EXPECT_EQ(stress.Terminate(), 0) << stress.Trace("stress");
  EXPECT_EQ(server.Terminate(), 0) << server.Trace("server");
  const TFigures last = LastFigures(stress.Output());
  EXPECT_EQ(last.when, "ended") << stress.Trace("stress");
  EXPECT_EQ(last.bots, 50);
  EXPECT_GE(last.matches, 10);
  std::filesystem::remove_all(dir);
}

}  // namespace
