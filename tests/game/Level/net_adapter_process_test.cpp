// Three devices of a LAN match as three processes on 127.0.0.1 (this test binary started again as a
// host and two clients), each with the process-wide network adapter and its input channel found by
// name. The clients tell the host they are ready; the host names the players' entities; each
// client moves its own entity and forges a move of the host's and a kill-all; the host ends the
// match once both real moves came. Each peer writes what it heard to a report file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "Game/CChannelRegistry.h"
#include "Game/CSingletonRepository.h"
#include "Level/CNetAdapter.h"
#include "com/game_session/CGameSessionClient.h"
#include "com/game_session/CGameSessionServer.h"
#include "engine/com/ComTest.h"
#include "support/MessageRecorder.h"
#include "support/PeerProcesses.h"

namespace qoz::game {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPeerTest = "NetAdapterPeer.DISABLED_Run";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Hex(u32 v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", v);
  return b;
}

struct NetAdapterPeer : test::ComTest {
  std::string dir, name;
  comGameSession session;
  test::Recorder heard;

  void Report(const std::string& line) { test::AppendLine(dir + "/" + name + ".report", line); }
  bool Until(const char* step, const std::function<bool()>& done, int seconds = 40) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (Clock::now() > end) {
        Report(std::string("timeout ") + step);
        return false;
      }
      Round();
    }
    return true;
  }
  CPropTable Named() const {
    CPropTable t;
    t.CreateBody();
    comPlayerInfo::SetPlayerName(t, HashStringCS(name.c_str()));
    return t;
  }
  // The adapter and its input channel as any game code finds them.
  CNetAdapter* Attach() {
    CNetAdapter* adapter = CNetAdapter::Get();
    adapter->AttachGameSession(session);
    CChannel* in = CChannelRegistry::Get()->FindChannel("NetInputChannel");
    heard.Listen<TMsgLevelStatusChanged>(in, "status");
    heard.Listen<TMsgCreatePlayer>(in, "create");
    heard.Listen<TMsgEntityMovedNetwork>(in, "moved");
    heard.Listen<TMsgKillEmAll>(in, "kill");
    heard.Listen<TMsgEndMatch>(in, "end");
    return adapter;
  }
  std::string Moves() {
    std::string out;
    for (const TMsgEntityMovedNetwork& m : heard.Got<TMsgEntityMovedNetwork>()) out += " " + Hex(m.mEntityId);
    return out;
  }

  void RunHost() {
    CPropTable match;
    match.CreateBody();
    comTableInfo::SetMatchName(match, HashStringCS("Partida"));
    comTableInfo::SetGameMode(match, HashStringNS("dm"));
    comTableInfo::SetMaxFactions(match, 3);
    comTableInfo::SetMaxPlayersForFaction(match, 1);
    ASSERT_TRUE(com::CGameSessionServer::Create(session, comMatchBrowser(), 0, match, Named(),
                                                comGameSession::TResultDelegate(), nullptr));
    CNetAdapter* adapter = Attach();
    {
      const std::string tmp = dir + "/port.tmp";
      std::ofstream(tmp) << static_cast<com::CGameSessionServer*>(session.Get())->GetListener().GetPort() << "\n";
      std::rename(tmp.c_str(), (dir + "/port").c_str());
    }
    ASSERT_TRUE(Until("ready", [&] { return heard.Got<TMsgLevelStatusChanged>().size() == 2; }));
    Report("ready 2");
    u32 slot = 1;
    for (const comPlayerInfo& p : session.GetPlayers()) {
      TMsgCreatePlayer create;
      create.mPlayerId = p.GetPlayerId();
      create.mEntityId = slot++ << 28;
      adapter->SendMessageToPlayer(adapter->GetLocalPlayerId(), create);
      adapter->BroadcastMessage(create, true, 0);
    }
    ASSERT_TRUE(Until("moves", [&] { return heard.Got<TMsgEntityMovedNetwork>().size() >= 2; }));
    Rounds(20);
    Report("moves" + Moves());
    Report("kills " + std::to_string(heard.Got<TMsgKillEmAll>().size()));
    adapter->BroadcastMessage(TMsgEndMatch{0, 0}, true, 0);
    ASSERT_TRUE(Until("alone", [&] { return session.GetPlayers().size() == 1; }));
    Report("done");
  }

  void RunClient() {
    CPropTable where;
    where.CreateBody();
    comTableInfo::SetServerEndpoint(where, HashStringNS("127.0.0.1"), u16(std::atoi(Env("QOZ_NETPEER_PORT").c_str())), qotNetInt64());
    ASSERT_TRUE(com::CGameSessionClient::Create(session, where, Named(), comGameSession::TResultDelegate(), nullptr));
    ASSERT_TRUE(Until("joined", [&] { return session.GetStatus() == 3 && session.GetPlayers().size() == 3; }));
    CNetAdapter* adapter = Attach();
    adapter->SendMessageToPlayer(CNetAdapter::HostAddress(), TMsgLevelStatusChanged{kLevelReady, adapter->GetLocalPlayerId(), nullptr});
    ASSERT_TRUE(Until("players", [&] { return heard.Got<TMsgCreatePlayer>().size() == 3; }));
    u32 own = 0;
    for (const TMsgCreatePlayer& c : heard.Got<TMsgCreatePlayer>())
      if (c.mPlayerId == adapter->GetLocalPlayerId()) own = c.mEntityId;
    Report("own " + Hex(own));
    TMsgEntityMovedNetwork forged, mine;
    forged.mEntityId = 0x10000000u;
    mine.mEntityId = own | 1u;
    adapter->BroadcastMessage(forged, true, 0);
    adapter->BroadcastMessage(TMsgKillEmAll{1}, true, 0);
    adapter->SendMessageToPlayer(CNetAdapter::HostAddress(), TMsgKillEmAll{1});
    adapter->GetOutputChannel().SendMessage(mine);
    ASSERT_TRUE(Until("end", [&] { return !heard.Got<TMsgEndMatch>().empty(); }));
    Report("moves" + Moves());
    Report("kills " + std::to_string(heard.Got<TMsgKillEmAll>().size()));
    adapter->DetachGameSession();
    session.Reset();
    Rounds(20);
    Report("done");
  }
};

TEST_F(NetAdapterPeer, DISABLED_Run) {
  dir = Env("QOZ_NETPEER_DIR");
  name = Env("QOZ_NETPEER_NAME");
  ASSERT_FALSE(dir.empty());
  if (name == "Host") RunHost();
  else RunClient();
  if (HasFailure()) Report("failed");
  // The adapter goes before the runtime it uses.
  CSingletonRepository::GetInstance().DestroyAll();
  session.Reset();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(NetAdapterProcesses, PeersHearOnlyWhatTheSenderOwns) {
  char pattern[] = "/tmp/qoz_netpeer_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::map<std::string, test::TPeerProcess> peers;
  const auto spawn = [&](const std::string& name, const std::string& port) {
    peers[name].pid = test::SpawnPeer(kPeerTest, "QOZ_NETPEER_",
                                      {"QOZ_NETPEER_DIR=" + dir, "QOZ_NETPEER_NAME=" + name, "QOZ_NETPEER_PORT=" + port},
                                      dir + "/" + name + ".out");
    return peers[name].pid > 0;
  };
  const auto reports = [&] {
    std::string all;
    for (const char* n : {"Host", "Ana", "Bea"})
      all += std::string("--- ") + n + "\n" + test::ReadWholeFile(dir + "/" + n + ".report") +
             test::ReadWholeFile(dir + "/" + n + ".out");
    return all;
  };
  const auto killAll = [&] {
    for (auto& [n, p] : peers) test::KillPeer(p);
  };
  ASSERT_TRUE(spawn("Host", "0"));
  std::string port;
  const bool listening = test::WaitUntil([&] {
    port = test::ReadWholeFile(dir + "/port");
    return !port.empty() || test::ReapPeer(peers["Host"]);
  }, 60);
  if (!listening || port.empty()) {
    killAll();
    FAIL() << "the host did not start\n" << reports();
  }
  port = port.substr(0, port.find('\n'));
  ASSERT_TRUE(spawn("Ana", port));
  ASSERT_TRUE(spawn("Bea", port));
  const bool ended = test::WaitUntil([&] {
    bool all = true;
    for (auto& [n, p] : peers) all = test::ReapPeer(p) && all;
    return all;
  }, 90);
  killAll();
  const std::string all = reports();
  ASSERT_TRUE(ended) << all;
  for (auto& [n, p] : peers) EXPECT_TRUE(WIFEXITED(p.status) && WEXITSTATUS(p.status) == 0) << n << "\n" << all;

  // The host heard each client's own move; nobody took a forged move of the host's entity or a
  // client's kill-all. Each client heard the other's move, passed on by the host.
  const std::vector<std::string> host = Lines(test::ReadWholeFile(dir + "/Host.report"));
  ASSERT_EQ(host.size(), 4u) << all;
  EXPECT_EQ(host[0], "ready 2");
  EXPECT_TRUE(host[1] == "moves 20000001 30000001" || host[1] == "moves 30000001 20000001") << all;
  EXPECT_EQ(host[2], "kills 0");
  EXPECT_EQ(host[3], "done");
  std::map<std::string, std::string> ownOf;
  for (const char* n : {"Ana", "Bea"}) {
    const std::vector<std::string> lines = Lines(test::ReadWholeFile(dir + "/" + n + ".report"));
    ASSERT_EQ(lines.size(), 4u) << n << "\n" << all;
    ownOf[n] = lines[0].substr(4);
    EXPECT_TRUE(lines[0] == "own 20000000" || lines[0] == "own 30000000") << all;
    EXPECT_EQ(lines[2], "kills 0") << all;
    EXPECT_EQ(lines[3], "done") << all;
  }
  EXPECT_NE(ownOf["Ana"], ownOf["Bea"]);
  for (const auto& [n, other] : std::map<std::string, std::string>{{"Ana", "Bea"}, {"Bea", "Ana"}}) {
    const std::vector<std::string> lines = Lines(test::ReadWholeFile(dir + "/" + n + ".report"));
    std::string expected = "moves " + ownOf[other];
    expected[expected.size() - 1] = '1';
    EXPECT_EQ(lines[1], expected) << n << "\n" << all;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qoz::game
