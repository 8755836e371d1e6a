// The program as a room server: "quillbrawler -server -cfg server/RoomServer.cfg" (the sample of the
// data folder, with a ServersConf.cfg of the test's own that asks for any free port) started as a
// process on 127.0.0.1. Two clients with rooms plug-ins on kit peers log in and quick-match into one
// room (each hears code 34); the console's "RoomElo" writes the Elo report and prints its mail command
// without the password; "SHUTDOWN" waits for the players to leave, and the run then ends with 0. A
// run whose configuration starts no room server fails with 3; SIGTERM ends a server with 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "com/rooms/RoomsPlugin.h"
#include "engine/com/KitPeerTest.h"
#include "engine/com/RoomsTest.h"
#include "engine/sal/TempDir.h"
#include "support/PeerProcesses.h"

extern char** environ;

namespace {
using namespace qoz;
using namespace qoz::com::kit;
namespace kt = qoz::com::kit::test;
using qoz::test::ReadWholeFile;
using qoz::test::WaitUntil;

// The server process: its standard input is a pipe the test writes commands into.
struct TServer {
  pid_t pid = -1;
  int input = -1;
  int status = -1;
  bool done = false;
  std::string outPath;

  // closedInput: the process starts with no standard input at all (a daemon's parent closed it).
  bool Start(const std::vector<std::string>& args, const std::string& out, const std::string& saveDir,
             bool closedInput = false) {
    outPath = out;
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::vector<std::string> all{std::getenv("QOZ_PROGRAM")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"QOZ_SAVE_DIR=" + saveDir};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("QOZ_SAVE_DIR=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (closedInput) {
      posix_spawn_file_actions_addclose(&actions, 0);
    } else {
      posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    }
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    input = fds[1];
    if (!started) pid = -1;
    return started;
  }
  void Type(const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(write(input, text.data(), text.size()), ssize_t(text.size()));
  }
  std::string Output() const { return ReadWholeFile(outPath); }
  bool Ended() {
    if (!done && pid > 0 && waitpid(pid, &status, WNOHANG) == pid) done = true;
    return done;
  }
  ~TServer() {
    if (input >= 0) close(input);
    if (pid > 0 && !Ended()) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
};

// A client: its peer, its rooms plug-in as a client of the server, and the codes it heard.
struct TClient : RoomsCallback {
  RoomsPlugin plugin;
  kt::TPeer peer;
  std::vector<std::pair<u32, u32>> heard;

  TClient() {
    // As the sample server does: scrambled messages with checksums.
    peer.peer.Shutdown(0);
    const SocketDescriptor socket(0, "127.0.0.1");
    EXPECT_EQ(peer.peer.Startup(true, true, 8, &socket, 1), RAKNET_STARTED);
    peer.peer.AttachPlugin(&plugin);
    plugin.AddRoomsCallback(this);
  }
  ~TClient() override { peer.peer.DetachPlugin(&plugin); }
  u32 Result(u32 code) const {
    for (const auto& h : heard)
      if (h.first == code) return h.second;
    return ~0u;
  }
  void Login_Callback(const SystemAddress&, Login_Func* r) override { heard.push_back({RPO_LOGIN, r->resultCode}); }
  void AddUserToQuickJoin_Callback(const SystemAddress&, AddUserToQuickJoin_Func* r) override {
    heard.push_back({RPO_ADD_USER_TO_QUICK_JOIN, r->resultCode});
  }
  void QuickJoinEnteredRoom_Callback(const SystemAddress&, QuickJoinEnteredRoom_Notification*) override {
    heard.push_back({RPN_QUICK_JOIN_ENTERED_ROOM, 0});
  }
};

struct RoomServerProgram : qoz::test::ComTest {
  qoz::test::TempDir tmp;

  void SetUp() override {
    ComTest::SetUp();
    ASSERT_NE(std::getenv("QOZ_PROGRAM"), nullptr);
    std::filesystem::create_directories(tmp / "save");
  }
  std::string ServersConf(const std::string& modules) {
    const std::string path = tmp / "ServersConf.cfg";
    std::ofstream(path) << "{ .LogFile \"RoomServer.log\" .LogPath \"save/logs\" .Sleep 1 " << modules << " }\n";
    return path;
  }
  // The port the server says it listens on; 0 when it did not say so in time.
  static u16 ListeningPort(TServer& server) {
    u16 port = 0;
    WaitUntil(
        [&] {
          std::smatch m;
          const std::string out = server.Output();
          if (std::regex_search(out, m,
                                std::regex("RakNetServerModule: listening on 127\\.0\\.0\\.1:([0-9]+) with 2 "
                                           "frameworks: Statistics_Server RoomServer")))
            port = u16(std::stoi(m[1]));
          return port != 0 || server.Ended();
        },
        60);
    return port;
  }
};

TEST_F(RoomServerProgram, TwoClientsQuickMatchThenShutdownEndsTheRun) {
  TServer server;
  ASSERT_TRUE(server.Start({"-server", "-cfg", "server/RoomServer.cfg", "-FileServersConf",
                            ServersConf(".RakNetServerModule { .Port 0 .Plugings [ ROOMS_SERVER STATISTICS_SERVER ] "
                                        ".SendEmailError { .Host \"smtp.example\" .Password \"mail-pw-secret\" } }"),
                            "-NumVecesLanzado", "3"},
                           tmp / "server.out", tmp / "save"));
  const u16 port = ListeningPort(server);
  ASSERT_NE(port, 0) << server.Output();
  // A command nobody takes is answered with the commands there are; SHOWMSGS shows each message.
  server.Type("NOSUCH");
  server.Type("SHOWMSGS");
  ASSERT_TRUE(WaitUntil([&] { return server.Output().find("command \"SHOWMSGS\"") != std::string::npos; }, 20));
  EXPECT_NE(server.Output().find("RakNetServerModule: no such command \"NOSUCH\"; the commands are: SHUTDOWN CLOSE "),
            std::string::npos)
      << server.Output();
  EXPECT_NE(server.Output().find("closeconnectionsmonitor RoomElo<address>"), std::string::npos) << server.Output();
  EXPECT_EQ(server.Output().find("no such command \"SHOWMSGS\""), std::string::npos) << server.Output();

  std::vector<std::unique_ptr<TClient>> clients;
  std::vector<kt::TPeer*> peers;
  for (int i = 0; i < 2; ++i) {
    clients.push_back(std::make_unique<TClient>());
    TClient& c = *clients.back();
    peers.push_back(&c.peer);
    ASSERT_EQ(c.peer.peer.Connect("127.0.0.1", port, nullptr, 0), CONNECTION_ATTEMPT_STARTED);
    ASSERT_TRUE(kt::PumpUntil(
        {&c.peer}, [&] { return c.peer.Find(ID_CONNECTION_REQUEST_ACCEPTED) != nullptr; }, 10000));
    c.plugin.SetServerAddress(SystemAddress(0x7F000001u, port));
    Login_Func login;
    login.userGuid = c.peer.peer.GetMyGUID();
    login.userName = i ? "ink" : "quill";
    login.userInfo = qoz::test::Rated(1000 + 20 * i);
    ASSERT_TRUE(c.plugin.ExecuteFunc(&login));
    ASSERT_TRUE(kt::PumpUntil(
        {&c.peer}, [&] { return c.Result(RPO_LOGIN) != ~0u; }, 10000));
    // The sample's ExternalMsgs.cfg lets users in with its welcome message.
    EXPECT_EQ(c.Result(RPO_LOGIN), u32(REC_SUCCESS));
  }
  for (auto& c : clients) {
    AddUserToQuickJoin_Func join;
    join.userGuid = c->peer.peer.GetMyGUID();
    join.gameIdentifier = "QUILLBRAWLER";
    join.networkedQuickJoinUser.timeout = 15000;
    join.networkedQuickJoinUser.minimumPlayers = 2;
    join.networkedQuickJoinUser.userInfo = qoz::test::Rated(1000);
    join.networkedRoomCreationParameters.slots = {2, 0, 0};
    ASSERT_TRUE(c->plugin.ExecuteFunc(&join));
  }
  ASSERT_TRUE(kt::PumpUntil(
      peers,
      [&] {
        return clients[0]->Result(RPN_QUICK_JOIN_ENTERED_ROOM) == 0 &&
               clients[1]->Result(RPN_QUICK_JOIN_ENTERED_ROOM) == 0;
      },
      20000))
      << server.Output();
  EXPECT_EQ(clients[0]->Result(RPO_ADD_USER_TO_QUICK_JOIN), u32(REC_SUCCESS));
  // Each message by its name: the players' arrivals and their calls to the rooms.
  for (const char* shown : {"ID_NEW_INCOMING_CONNECTION \\(19\\)", "ID_ROOMS_EXECUTE_FUNC \\(81\\)"})
    EXPECT_TRUE(std::regex_search(server.Output(), std::regex(std::string("RakNetServerModule: message ") + shown +
                                                              " from 127\\.0\\.0\\.1:[0-9]+, [0-9]+ bytes")))
        << shown << "\n" << server.Output();

  // The Elo report of the room, and the mail command an outside tool would take, without the password.
  server.Type("RoomEloops@example.com");
  ASSERT_TRUE(WaitUntil([&] { return server.Output().find("Elo report written") != std::string::npos; }, 20));
  const std::string report = ReadWholeFile(tmp / "save/RoomElo.txt");
  EXPECT_NE(report.find("ELO INFO  QUILLBRAWLER"), std::string::npos) << report;
  EXPECT_NE(server.Output().find("-smtp smtp.example -user  -pass *** -from  -t ops@example.com"), std::string::npos)
      << server.Output();
  EXPECT_EQ(server.Output().find("mail-pw-secret"), std::string::npos);

  // Players are in a room: the shutdown waits for them.
  server.Type("SHUTDOWN");
  ASSERT_TRUE(WaitUntil([&] { return server.Output().find("command \"SHUTDOWN\"") != std::string::npos; }, 20));
  kt::PumpUntil(
      peers, [] { return false; }, 300);
  EXPECT_FALSE(server.Ended());
  // ... and says so.
  EXPECT_NE(server.Output().find("RakNetServerModule: SHUTDOWN waits for RoomServer: 2 players in rooms"),
            std::string::npos)
      << server.Output();
  for (auto& c : clients) c->peer.peer.CloseConnection(AddressOrGUID(SystemAddress(0x7F000001u, port)), true);
  ASSERT_TRUE(kt::PumpUntil(
      peers, [&] { return server.Ended(); }, 20000))
      << server.Output();
  ASSERT_TRUE(WIFEXITED(server.status)) << server.Output();
  EXPECT_EQ(WEXITSTATUS(server.status), 0) << server.Output();
  const std::string out = server.Output();
  EXPECT_NE(out.find("every framework can close"), std::string::npos) << out;
  EXPECT_NE(out.find("server: \"CLOSE\" heard; the run ends"), std::string::npos) << out;
  // The process's log file, named with the start's second, holds what the servers printed.
  std::string logged;
  for (const auto& entry : std::filesystem::directory_iterator(tmp / "save/logs"))
    if (std::regex_match(entry.path().filename().string(), std::regex("RoomServer_[0-9]+\\.log")))
      logged = ReadWholeFile(entry.path());
  EXPECT_NE(logged.find("RakNetServerModule: listening on 127.0.0.1:" + std::to_string(port)), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("RakNetServerModule: SHUTDOWN waits for RoomServer: 2 players in rooms"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("RakNetServerModule: every framework can close"), std::string::npos) << logged;
}

TEST_F(RoomServerProgram, AFailedStartEndsWith3AndASignalWith0) {
  {
    // No room server in the list's configuration: nothing started, and the run says so.
    TServer server;
    ASSERT_TRUE(server.Start({"-server", "-cfg", "server/RoomServer.cfg", "-FileList", tmp / "nosuch.cfg"},
                             tmp / "failed.out", tmp / "save"));
    ASSERT_TRUE(WaitUntil([&] { return server.Ended(); }, 60));
    ASSERT_TRUE(WIFEXITED(server.status));
    EXPECT_EQ(WEXITSTATUS(server.status), 3) << server.Output();
    EXPECT_NE(server.Output().find("no room server is running"), std::string::npos) << server.Output();
  }
  {
    // A servers' configuration that is there but does not parse starts nothing on the defaults.
    const std::string broken = tmp / "Broken.cfg";
    std::ofstream(broken) << "{ .RakNetServerModule { .Port 0 .Plugings [ ROOMS_SERVER }\n";
    TServer server;
    ASSERT_TRUE(server.Start({"-server", "-cfg", "server/RoomServer.cfg", "-FileServersConf", broken},
                             tmp / "broken.out", tmp / "save"));
    ASSERT_TRUE(WaitUntil([&] { return server.Ended(); }, 60)) << server.Output();
    ASSERT_TRUE(WIFEXITED(server.status));
    EXPECT_EQ(WEXITSTATUS(server.status), 3) << server.Output();
    EXPECT_NE(server.Output().find("Broken.cfg\" could not be read"), std::string::npos) << server.Output();
  }
  TServer server;
  ASSERT_TRUE(
      server.Start({"-server", "-cfg", "server/RoomServer.cfg", "-FileServersConf",
                    ServersConf(".RakNetServerModule { .Port 0 .Plugings [ STATISTICS_SERVER ROOMS_SERVER ] }")},
                   tmp / "signal.out", tmp / "save"));
  ASSERT_NE(ListeningPort(server), 0) << server.Output();
  // A closed standard input ends only the console.
  close(server.input);
  server.input = -1;
  ASSERT_TRUE(WaitUntil([&] { return server.Output().find("console's input ended") != std::string::npos; }, 20));
  EXPECT_FALSE(server.Ended());
  kill(server.pid, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return server.Ended(); }, 30));
  ASSERT_TRUE(WIFEXITED(server.status));
  EXPECT_EQ(WEXITSTATUS(server.status), 0) << server.Output();
}

// A UDP port nobody holds now.
u16 FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  u16 port = 0;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

TEST_F(RoomServerProgram, TheSampleServerListensOnThePortTheEnvironmentNames) {
  // The sample's own server configuration (port 4300) beside another server of the machine.
  const u16 port = FreeUdpPort();
  ASSERT_NE(port, 0);
  setenv("QOZ_ROOM_SERVER_PORT", std::to_string(port).c_str(), 1);
  TServer server;
  const bool started = server.Start({"-server", "-cfg", "server/RoomServer.cfg"}, tmp / "sample.out", tmp / "save");
  unsetenv("QOZ_ROOM_SERVER_PORT");
  ASSERT_TRUE(started);
  ASSERT_TRUE(WaitUntil(
      [&] {
        return server.Output().find("listening on 127.0.0.1:" + std::to_string(port) + " ") != std::string::npos ||
               server.Ended();
      },
      60))
      << server.Output();
  EXPECT_FALSE(server.Ended()) << server.Output();
  kill(server.pid, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return server.Ended(); }, 30));
  ASSERT_TRUE(WIFEXITED(server.status));
  EXPECT_EQ(WEXITSTATUS(server.status), 0) << server.Output();
}

TEST_F(RoomServerProgram, AStandardInputClosedAtStartIsAnEndedConsole) {
  // Without a log file the server's socket is the first thing the process opens.
  const std::string conf = tmp / "NoLog.cfg";
  std::ofstream(conf) << "{ .Sleep 1 .RakNetServerModule { .Port 0 .Plugings [ STATISTICS_SERVER ROOMS_SERVER ] } }\n";
  TServer server;
  ASSERT_TRUE(server.Start({"-server", "-cfg", "server/RoomServer.cfg", "-FileServersConf", conf}, tmp / "closed.out",
                           tmp / "save", true));
  ASSERT_NE(ListeningPort(server), 0) << server.Output();
  ASSERT_TRUE(WaitUntil([&] { return server.Output().find("console's input ended") != std::string::npos; }, 20))
      << server.Output();
  kill(server.pid, SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return server.Ended(); }, 30));
  ASSERT_TRUE(WIFEXITED(server.status));
  EXPECT_EQ(WEXITSTATUS(server.status), 0) << server.Output();
}

}  // namespace
