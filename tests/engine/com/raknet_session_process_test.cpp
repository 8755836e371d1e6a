// Networking-kit sessions across processes: this test binary started again as a rooms server and as
// players, all on 127.0.0.1. Two players quick-match into a "Quick Join" room; then one makes a room
// and another joins it by its id. In each match both reach every member connected and the session
// ready, chat both ways, the room's moderator leaves (the other becomes the host) and both close. Each
// process writes what it saw to a report file, line by line, which the test reads at the end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ComTest.h"
#include "support/PeerProcesses.h"
#include "support/RakNetSessionSide.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using Session = com::CGameSession_RakNet;
using Clock = std::chrono::steady_clock;

constexpr const char* kPeerTest = "RakNetSessionPeer.DISABLED_Run";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct RakNetSessionPeer : ComTest {
  std::string dir, name;

  void Report(const std::string& line) { AppendLine(dir + "/" + name + ".report", line); }
  bool Until(const char* step, const std::function<void()>& pump, const std::function<bool()>& done, int seconds = 30) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (Clock::now() > end) {
        Report(std::string("timeout ") + step);
        return false;
      }
      pump();
      Round();
    }
    return true;
  }

  // The rooms server: it runs until told to stop, and says which rooms it saw made.
  void RunServer() {
    TRoomsServer server;
    ASSERT_TRUE(server.started);
    {
      const std::string tmp = dir + "/port.tmp";
      std::ofstream(tmp) << server.Port() << "\n";
      std::rename(tmp.c_str(), (dir + "/port").c_str());
    }
    std::set<std::string> seen;
    Until("stop", [&] {
      server.Drain();
      dtl::vector<RakString> names;
      if (PerGameRoomsContainer* title = server.plugin.roomsContainer.GetPerGameRoomsContainer("QUILLBRAWLER")) title->GetRoomNames(names);
      for (const RakString& n : names) {
        std::string text = n.C_String();
        if (text.rfind("Room_", 0) == 0) text = "Room_" + text.substr(5, text.find('_', 5) - 5);
        if (seen.insert(text).second) Report("room " + text);
      }
    }, [&] { return std::ifstream(dir + "/stop").good(); }, 120);
  }

  void RunPlayer() {
    TSide side;
    ASSERT_TRUE(side.started);
    const u16 port = u16(std::atoi(Env("QOZ_RKS_PORT").c_str()));
    side.server = SystemAddress(0x7F000001u, port);
    const auto pump = [&] { side.Pump(); };
    ASSERT_EQ(side.peer.Connect("127.0.0.1", port, nullptr, 0), CONNECTION_ATTEMPT_STARTED);
    ASSERT_TRUE(Until("server", pump, [&] { return side.peer.IsConnected(AddressOrGUID(side.server)); }));
    side.rooms.SetServerAddress(side.server);
    Login_Func login;
    login.userGuid = side.Guid();
    login.userName = name.c_str();
    for (dtl::vector<u16>* list : {&login.list1, &login.list2, &login.list3}) list->push_back(side.Port());
    ASSERT_TRUE(side.rooms.ExecuteFunc(&login));
    ASSERT_TRUE(Until("login", pump, [&] { return side.loginResult == REC_SUCCESS; }));

    const std::string mode = Env("QOZ_RKS_MODE");
    if (mode == "create") {
      ASSERT_TRUE(side.Start(Session::eRequest_CreateRoom, Match(), name.c_str()));
      ASSERT_TRUE(Until("room", pump, [&] { return side.S()->GetMatchmakingState() == Session::eMM_Connected; }));
      const std::string tmp = dir + "/room.tmp";
      std::ofstream(tmp) << comTableInfo::GetMatchId(side.session.GetMatchInfo()).GetValue() << "\n";
      std::rename(tmp.c_str(), (dir + "/room").c_str());
    } else if (mode == "join") {
      CPropTable match = Match();
      comTableInfo::SetMatchId(match, qotNetInt64(std::atoll(ReadWholeFile(dir + "/room").c_str())));
      ASSERT_TRUE(side.Start(Session::eRequest_JoinByFilter, match, name.c_str()));
    } else {
      ASSERT_TRUE(side.Start(Session::eRequest_QuickJoin, Match(), name.c_str()));
    }
    side.ListenForChat();
    // Met: the other member a player in the lobby, every member connected, the session ready.
    const comPlayerInfo* other = nullptr;
    ASSERT_TRUE(Until("met", pump, [&] {
      other = nullptr;
      for (const comPlayerInfo& p : side.session.GetPlayers())
        if (!(p.GetPlayerId() == side.Id()) && p.GetState() == ePlayer_Lobby) other = &p;
      return other && side.S()->GetMatchmakingState() == Session::eMM_Connected &&
             side.session.GetStatus() == CGameSession::eStatus_Ready;
    }));
    const qotNetInt64 otherId = other->GetPlayerId();
    const std::string otherName = other->GetPlayerName().c_str();
    Report("met " + otherName);
    const std::string hello = "hello from " + name;
    side.session.Broadcast(side.session.GetMsgDesc(side.chatKey, HashStringNS("Quill_Chat")),
                           qotNetData::CreateWithData(nullptr, -2, hello.data(), s32(hello.size())), 0);
    if (!Until("chat", pump, [&] { return !side.chats.empty(); })) {
      const auto* r = side.S()->GetKitRecord(otherId);
      Report("link " + std::to_string(r ? r->mLink : 99) + " unsent " + std::to_string(r ? r->mUnsent.GetCount() : 0) +
             " pending " + std::to_string(side.S()->GetPending().size()) + " peers " + std::to_string(side.peer.NumberOfConnections()));
      FAIL();
    }
    Report("chat " + side.chats[0]);
    if (side.session.IsHost()) {
      // The moderator leaves once the other has its word.
      ASSERT_TRUE(Until("heard", pump, [&] {
        return ReadWholeFile(dir + "/" + otherName + ".report").find("chat hello from " + name) != std::string::npos;
      }));
      side.session.RequestClose();
      ASSERT_TRUE(Until("close", pump, [&] { return side.Heard(comGameSession::eResult_Closed); }));
      Report("left as host, closed");
      return;
    }
    ASSERT_TRUE(Until("migration", pump, [&] { return side.Heard(comGameSession::eResult_MigrationFinished); }));
    Report(side.session.IsHost() && side.session.GetHostId() == side.Id() ? "became host" : "migration to another");
    ASSERT_TRUE(Until("removed", pump, [&] { return side.session.FindPlayer(otherId) == nullptr; }));
    Report("removed " + otherName);
    side.session.RequestClose();
    ASSERT_TRUE(Until("close", pump, [&] { return side.Heard(comGameSession::eResult_Closed); }));
    Report("closed");
  }
};

TEST_F(RakNetSessionPeer, DISABLED_Run) {
  dir = Env("QOZ_RKS_DIR");
  name = Env("QOZ_RKS_NAME");
  if (Env("QOZ_RKS_ROLE") == "server") RunServer();
  else RunPlayer();
  Report("done");
}

// ---- the driver ----

using TProcess = TPeerProcess;

pid_t Spawn(const std::string& dir, const std::string& role, const std::string& name, const std::string& port,
            const std::string& mode) {
  return SpawnPeer(kPeerTest, "QOZ_RKS_",
                   {"QOZ_RKS_DIR=" + dir, "QOZ_RKS_ROLE=" + role, "QOZ_RKS_NAME=" + name, "QOZ_RKS_PORT=" + port,
                    "QOZ_RKS_MODE=" + mode},
                   dir + "/" + name + ".out");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(RakNetSessionProcesses, QuickMatchThenARoomJoinedByIdEachMigrateAndClose) {
  char pattern[] = "/tmp/qoz_rks_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::map<std::string, TProcess> peers;
  const auto killAll = [&] {
    for (auto& [n, p] : peers)
      if (!ReapPeer(p)) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, &p.status, 0);
        p.done = true;
      }
  };
  const auto reports = [&] {
    std::string all;
    for (auto& [n, p] : peers)
      all += "--- " + n + "\n" + ReadWholeFile(dir + "/" + n + ".report") + ReadWholeFile(dir + "/" + n + ".out");
    return all;
  };
  peers["Server"].pid = Spawn(dir, "server", "Server", "0", "");
  ASSERT_GT(peers["Server"].pid, 0);
  std::string port;
  if (!WaitUntil([&] { return !(port = ReadWholeFile(dir + "/port")).empty() || ReapPeer(peers["Server"]); }, 60) ||
      port.empty()) {
    killAll();
    FAIL() << "the rooms server did not start\n" << reports();
  }
  port = port.substr(0, port.find('\n'));

  peers["cai"].pid = Spawn(dir, "player", "cai", port, "quick");
  peers["dan"].pid = Spawn(dir, "player", "dan", port, "quick");
  const bool quick = WaitUntil([&] { return ReapPeer(peers["cai"]) && ReapPeer(peers["dan"]); }, 90);
  peers["ana"].pid = Spawn(dir, "player", "ana", port, "create");
  const bool made = quick && WaitUntil([&] { return !ReadWholeFile(dir + "/room").empty() || ReapPeer(peers["ana"]); }, 60);
  peers["bea"].pid = Spawn(dir, "player", "bea", port, "join");
  const bool joined = made && WaitUntil([&] { return ReapPeer(peers["ana"]) && ReapPeer(peers["bea"]); }, 90);
  std::ofstream(dir + "/stop") << "stop\n";
  const bool stopped = WaitUntil([&] { return ReapPeer(peers["Server"]); }, 30);
  killAll();
  const std::string all = reports();
  ASSERT_TRUE(quick && made && joined && stopped) << all;
  for (auto& [n, p] : peers) EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0) << n << "\n" << all;

  EXPECT_EQ(Lines(ReadWholeFile(dir + "/Server.report")), (std::vector<std::string>{"room Quick Join 1", "room Room_ana", "done"}))
      << all;
  // The room's maker is its moderator; in the quick match either may be.
  EXPECT_EQ(Lines(ReadWholeFile(dir + "/ana.report")),
            (std::vector<std::string>{"met bea", "chat hello from bea", "left as host, closed", "done"}))
      << all;
  EXPECT_EQ(Lines(ReadWholeFile(dir + "/bea.report")),
            (std::vector<std::string>{"met ana", "chat hello from ana", "became host", "removed ana", "closed", "done"}))
      << all;
  const std::vector<std::string> cai = Lines(ReadWholeFile(dir + "/cai.report"));
  const std::vector<std::string> dan = Lines(ReadWholeFile(dir + "/dan.report"));
  for (auto [mine, me, other] : {std::tuple{&cai, "cai", "dan"}, std::tuple{&dan, "dan", "cai"}}) {
    ASSERT_GE(mine->size(), 2u) << all;
    EXPECT_EQ((*mine)[0], std::string("met ") + other) << all;
    EXPECT_EQ((*mine)[1], std::string("chat hello from ") + other) << all;
  }
  const bool caiLeft = cai.size() > 2 && cai[2] == "left as host, closed";
  const std::vector<std::string>& stayer = caiLeft ? dan : cai;
  const std::string leaverName = caiLeft ? "cai" : "dan";
  EXPECT_EQ(std::vector<std::string>(stayer.begin() + std::min<size_t>(2, stayer.size()), stayer.end()),
            (std::vector<std::string>{"became host", "removed " + leaverName, "closed", "done"}))
      << all;
  EXPECT_EQ((caiLeft ? cai : dan).back(), "done") << all;
}

}  // namespace
