// A whole LAN match across processes: this test binary started three more times as a host and two
// clients on 127.0.0.1. The host announces its match on the local network and one client finds it
// there; they meet in the lobby, chat, load, play; one client is killed while playing and the
// others see it lost; the rest end the game and go back to the lobby, and the host withdraws its
// announcement. Each peer writes what it saw to a report file, line by line, which the test reads
// at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ComTest.h"
#include "LanTestKit.h"
#include "com/game_session/CGameSessionClient.h"
#include "com/game_session/CGameSessionServer.h"
#include "com/zeroconf/qotNetService.h"
#include "support/MulticastLoopback.h"
#include "support/PeerProcesses.h"

namespace {
using namespace qoz;
using namespace qoz::test::lan;
using Clock = std::chrono::steady_clock;

constexpr const char* kPeerTest = "LanSessionPeer.DISABLED_Run";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string ReadFile(const std::string& path) { return test::ReadWholeFile(path); }

// ---- the peers ----

struct LanSessionPeer : test::ComTest {
  std::string dir, name;
  comGameSession session;
  s32 key = -1;
  std::vector<std::string> chats;
  std::vector<std::string> lost;
  bool startLoad = false;
  std::string results;
  // Discovery runs only where multicast loops back (the test decides, and says so).
  bool mdns = false;
  std::string matchName;

  void Report(const std::string& line) {
    // Opened and closed per line: a peer killed midway keeps what it wrote.
    if (FILE* f = std::fopen((dir + "/" + name + ".report").c_str(), "a")) {
      std::fprintf(f, "%s\n", line.c_str());
      std::fclose(f);
    }
  }
  void OnResult(comGameSession&, comPlayerInfo* player, EResult result, const HashStringCS& text) {
    results += " " + std::to_string(result) + (text.IsEmpty() ? "" : std::string("(") + text.c_str() + ")");
    if (result == comGameSession::eResult_PlayerRemoved && player) lost.push_back(player->GetPlayerName().c_str());
    if (result == comGameSession::eResult_StartLoadReceived) startLoad = true;
  }
  void OnChat(const comMsgParams& p) {
    chats.emplace_back(reinterpret_cast<const char*>(p.mData.GetBuffer()), size_t(p.mData.GetSize()));
  }
  // Pumps until done, for at most the seconds given; reports the step that did not come.
  bool Until(const char* step, const std::function<bool()>& done, int seconds = 40) {
    if (!Env("QOZ_LAN_WAIT").empty()) seconds = std::atoi(Env("QOZ_LAN_WAIT").c_str());
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (Clock::now() > end) {
        Report(std::string("timeout ") + step + " " + Describe());
        return false;
      }
      Round();
    }
    return true;
  }
  // The session as this peer sees it, for a report that explains a time-out.
  std::string Describe() const {
    std::string out = "status " + std::to_string(session.GetStatus()) + " players";
    for (const comPlayerInfo& p : session.GetPlayers())
      out += std::string(" ") + p.GetPlayerName().c_str() + ":" + std::to_string(p.GetState());
    if (session.IsValid()) out += " joining " + std::to_string(session.Get()->GetJoiningPlayers().size());
    out += " results" + results;
    return out;
  }
  s32 StateOf(const qotNetInt64& id) const {
    const comPlayerInfo* p = session.FindPlayer(id);
    return p ? p->GetState() : 0;
  }
  bool AllPlayersIn(s32 state, size_t count) const {
    if (session.GetPlayers().size() != count) return false;
    for (const comPlayerInfo& p : session.GetPlayers())
      if (p.GetState() != state) return false;
    return true;
  }
  void Subscribe() {
    static const comMsgReg::TIdTableData kTable[] = {{"Chat", 201}};
    session.AddIdTable(kTable, 1);
    key = session.AddMsgDescContainer();
    ASSERT_TRUE(session.SubscribeData(key, HashStringNS("Chat"), TComMsgHandler(this, &LanSessionPeer::OnChat)));
  }
  void Say(const std::string& text) {
    session.Broadcast(session.GetMsgDesc(key, HashStringNS("Chat")),
                      qotNetData::CreateWithData(nullptr, -2, text.data(), s32(text.size())), 0);
  }
  comGameSession::TResultDelegate Delegate() { return {this, &LanSessionPeer::OnResult}; }
  CPropTable LoadState(s32 state) const {
    CPropTable t;
    t.CreateBody();
    comPlayerInfo::SetLoadState(t, state);
    return t;
  }

  void RunHost() {
    CPropTable match;
    match.CreateBody();
    comTableInfo::SetMatchName(match, HashStringCS(matchName.c_str()));
    comTableInfo::SetGameMode(match, HashStringNS("dm"));
    comTableInfo::SetMaxFactions(match, 2);
    comTableInfo::SetMaxPlayersForFaction(match, 2);
    CPropTable local;
    local.CreateBody();
    comPlayerInfo::SetPlayerName(local, HashStringCS(name.c_str()));
    ASSERT_TRUE(com::CGameSessionServer::Create(session, comMatchBrowser(), 0, match, local, Delegate(), nullptr));
    Subscribe();
    if (mdns) session.Advertise();
    const auto* server = static_cast<com::CGameSessionServer*>(session.Get());
    {
      const std::string tmp = dir + "/port.tmp";
      std::ofstream(tmp) << server->GetListener().GetPort() << "\n";
      std::rename(tmp.c_str(), (dir + "/port").c_str());
    }
    ASSERT_TRUE(Until("lobby", [&] { return AllPlayersIn(ePlayer_Lobby, 3); }));
    Report("lobby 3");
    ASSERT_TRUE(Until("chat", [&] { return chats.size() >= 2; }));
    Report("chats " + std::to_string(chats.size()));
    ASSERT_TRUE(session.StartLoad());
    // The others are told to load while the host itself is loading.
    ASSERT_TRUE(Until("loading", [&] {
      for (const comPlayerInfo& p : session.GetPlayers())
        if (p.GetState() == ePlayer_Lobby) return false;
      return true;
    }));
    session.LoadFinished();
    ASSERT_TRUE(Until("playing", [&] {
      size_t playing = 0;
      for (const comPlayerInfo& p : session.GetPlayers()) playing += p.GetState() == ePlayer_Playing;
      return playing == 2;
    }));
    session.SetLocalPlayerInfo(LoadState(ePlayer_Playing));
    Report("playing 3");
    ASSERT_TRUE(Until("lost", [&] { return !lost.empty(); }));
    Report("lost " + lost[0]);
    EXPECT_EQ(session.GetPlayers().size(), 2u);
    session.EndGame();
    const qotNetInt64 other = session.GetPlayers()[1].GetPlayerId();
    ASSERT_TRUE(Until("endgame", [&] { return StateOf(other) == ePlayer_EndGame; }));
    Report("endgame");
    session.BackToLobby();
    ASSERT_TRUE(Until("back", [&] { return AllPlayersIn(ePlayer_Lobby, 2); }));
    Report("back to lobby");
    if (mdns) session.Get()->StopAdvertising();
    // The client leaves once it is back; then the host is alone.
    ASSERT_TRUE(Until("alone", [&] { return session.GetPlayers().size() == 1; }));
    Report("done");
  }

  // The host's service as a browser on the local network sees it: its name, its port and the
  // match table it publishes.
  qotNetServiceBrowser browser;
  const qotNetServiceDesc* Listed() const {
    for (const qotNetServiceDesc& d : browser.GetServices())
      if (std::string(d.mName.c_str()) == matchName) return &d;
    return nullptr;
  }
  void OnBrowse(qotNetServiceBrowser&, qotNetServiceDesc*, NetServiceBrowser::EResult) {}
  void FindHost() {
    ASSERT_TRUE(qotNetServiceBrowser::Create(browser, com::CGameSessionServer::kServiceDomain,
                                             com::CGameSessionServer::kServiceType,
                                             qot::INetServiceBrowser::TListener(this, &LanSessionPeer::OnBrowse)));
    browser.Browse();
    ASSERT_TRUE(Until("found", [&] { return Listed() != nullptr; }));
    const qotNetServiceDesc& d = *Listed();
    std::string wrong;
    if (std::to_string(d.mPort) != Env("QOZ_LAN_PORT")) wrong += " port " + std::to_string(d.mPort);
    if (d.mHostName[0] == 0) wrong += " no host";
    if (std::string(comTableInfo::GetMatchName(d.mUserData).c_str()) != matchName) wrong += " txt MatchName";
    if (std::string(comTableInfo::GetGameMode(d.mUserData).c_str()) != "dm") wrong += " txt GameMode";
    if (comTableInfo::GetMaxFactions(d.mUserData) != 2 || comTableInfo::GetMaxPlayersForFaction(d.mUserData) != 2)
      wrong += " txt capacity";
    if (!comTableInfo::GetMatchId(d.mUserData).IsValid() || !comTableInfo::GetServerId(d.mUserData).IsValid())
      wrong += " txt ids";
    Report("found" + wrong);
  }
  // The ids the announcement gave are the match's, as the host tells its players.
  void CheckListedIds() {
    const qotNetServiceDesc* d = Listed();
    const CPropTable& info = session.GetMatchInfo();
    const bool same = d && comTableInfo::GetMatchId(d->mUserData) == comTableInfo::GetMatchId(info) &&
                      comTableInfo::GetServerId(d->mUserData) == comTableInfo::GetServerId(info);
    Report(same ? "listed ids match" : "listed ids differ");
  }

  void RunClient() {
    if (mdns) FindHost();
    if (HasFatalFailure()) return;
    CPropTable match;
    match.CreateBody();
    comTableInfo::SetServerEndpoint(match, HashStringNS("127.0.0.1"), u16(std::atoi(Env("QOZ_LAN_PORT").c_str())), qotNetInt64());
    CPropTable local;
    local.CreateBody();
    comPlayerInfo::SetPlayerName(local, HashStringCS(name.c_str()));
    ASSERT_TRUE(com::CGameSessionClient::Create(session, match, local, Delegate(), nullptr));
    Subscribe();
    ASSERT_TRUE(Until("ready", [&] {
      return session.GetStatus() == 3 && StateOf(session.GetLocalPlayerId()) == ePlayer_Lobby;
    }));
    Report("ready");
    if (mdns) CheckListedIds();
    // Said once everybody is in, so the other client is there to hear it.
    ASSERT_TRUE(Until("everybody", [&] { return session.GetPlayers().size() == 3; }));
    Say("hola de " + name);
    ASSERT_TRUE(Until("start", [&] { return startLoad; }));
    Report("loading");
    session.LoadFinished();
    ASSERT_TRUE(Until("playing", [&] { return StateOf(session.GetLocalPlayerId()) == ePlayer_Playing; }));
    for (const std::string& c : chats) Report("chat " + c);
    Report("playing");
    if (name == "Bea") {
      // Waits to be killed.
      Until("killed", [] { return false; }, 60);
      return;
    }
    ASSERT_TRUE(Until("lost", [&] { return !lost.empty(); }));
    Report("lost " + lost[0]);
    const qotNetInt64 host = session.GetHostId();
    ASSERT_TRUE(Until("host ends", [&] { return StateOf(host) == ePlayer_EndGame; }));
    session.EndGame();
    Report("endgame");
    ASSERT_TRUE(Until("host back", [&] { return StateOf(host) == ePlayer_Lobby; }));
    session.BackToLobby();
    ASSERT_TRUE(Until("back", [&] { return StateOf(session.GetLocalPlayerId()) == ePlayer_Lobby; }));
    Report("back to lobby");
    if (mdns) {
      // The host withdraws its announcement once the match is over.
      ASSERT_TRUE(Until("unlisted", [&] { return Listed() == nullptr; }));
      Report("unlisted");
      browser.StopBrowse();
      browser = qotNetServiceBrowser();
    }
    session.Reset();
    Rounds(20);
    Report("done");
  }
};

TEST_F(LanSessionPeer, DISABLED_Run) {
  dir = Env("QOZ_LAN_DIR");
  name = Env("QOZ_LAN_NAME");
  matchName = Env("QOZ_LAN_MATCH");
  mdns = Env("QOZ_LAN_MDNS") == "1";
  ASSERT_FALSE(dir.empty());
  if (Env("QOZ_LAN_ROLE") == "host") RunHost();
  else RunClient();
  if (HasFatalFailure() || HasNonfatalFailure()) Report("failed");
  session.Reset();
}

// ---- the match ----

using TProcess = test::TPeerProcess;

pid_t Spawn(const std::string& dir, const std::string& role, const std::string& name, const std::string& port,
            bool mdns) {
  return test::SpawnPeer(kPeerTest, "QOZ_LAN_",
                         {"QOZ_LAN_DIR=" + dir, "QOZ_LAN_ROLE=" + role, "QOZ_LAN_NAME=" + name, "QOZ_LAN_PORT=" + port,
                          // Unique on the machine: other runs of this test may announce at the same time.
                          "QOZ_LAN_MATCH=Partida LAN " + std::to_string(getpid()),
                          std::string("QOZ_LAN_MDNS=") + (mdns ? "1" : "0")},
                         dir + "/" + name + ".out");
}

bool Reap(TProcess& p) { return test::ReapPeer(p); }

bool WaitFor(const std::function<bool()>& done, int seconds) { return test::WaitUntil(done, seconds); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(LanSessionProcesses, HostAndTwoClientsPlayAMatchAndOneIsLost) {
  char pattern[] = "/tmp/qoz_lan_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::map<std::string, TProcess> peers;
  const auto killAll = [&] {
    for (auto& [n, p] : peers)
      if (!Reap(p)) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, &p.status, 0);
        p.done = true;
      }
  };
  const auto reports = [&] {
    std::string all;
    for (const char* n : {"Host", "Ana", "Bea"})
      all += std::string("--- ") + n + "\n" + ReadFile(dir + "/" + n + ".report") + ReadFile(dir + "/" + n + ".out");
    return all;
  };

  // Where multicast does not loop back the match runs without discovery, and says why.
  const char* noMulticast = test::MulticastMissing();
  const bool mdns = noMulticast == nullptr;
  if (!mdns) {
    std::printf("[  NOTE    ] discovery left out: %s\n", noMulticast);
    RecordProperty("discovery", noMulticast);
  }
  peers["Host"].pid = Spawn(dir, "host", "Host", "0", mdns);
  ASSERT_GT(peers["Host"].pid, 0);
  std::string port;
  const bool listening = WaitFor([&] {
    port = ReadFile(dir + "/port");
    return !port.empty() || Reap(peers["Host"]);
  }, 60);
  if (!listening || port.empty()) {
    killAll();
    FAIL() << "the host did not start\n" << reports();
  }
  port = port.substr(0, port.find('\n'));
  // Ana finds the host on the local network before she connects; Bea only knows its address.
  peers["Ana"].pid = Spawn(dir, "client", "Ana", port, mdns);
  peers["Bea"].pid = Spawn(dir, "client", "Bea", port, false);
  ASSERT_GT(peers["Ana"].pid, 0);
  ASSERT_GT(peers["Bea"].pid, 0);

  // Bea is killed while she plays: no goodbye, the link just drops.
  const bool playing = WaitFor([&] {
    return ReadFile(dir + "/Bea.report").find("playing\n") != std::string::npos || Reap(peers["Bea"]);
  }, 90);
  if (playing && !Reap(peers["Bea"])) {
    kill(peers["Bea"].pid, SIGKILL);
    waitpid(peers["Bea"].pid, &peers["Bea"].status, 0);
    peers["Bea"].done = true;
  }
  const bool ended = WaitFor([&] { return Reap(peers["Host"]) && Reap(peers["Ana"]); }, 90);
  killAll();
  const std::string all = reports();
  ASSERT_TRUE(playing && ended) << all;
  EXPECT_TRUE(WIFEXITED(peers["Host"].status) && WEXITSTATUS(peers["Host"].status) == 0) << all;
  EXPECT_TRUE(WIFEXITED(peers["Ana"].status) && WEXITSTATUS(peers["Ana"].status) == 0) << all;
  EXPECT_TRUE(WIFSIGNALED(peers["Bea"].status)) << all;

  EXPECT_EQ(Lines(ReadFile(dir + "/Host.report")),
            (std::vector<std::string>{"lobby 3", "chats 2", "playing 3", "lost Bea", "endgame", "back to lobby", "done"}))
      << all;
  // Each client hears the other's chat, relayed by the host, and never its own.
  std::vector<std::string> ana = {"ready", "loading", "chat hola de Bea", "playing", "lost Bea", "endgame", "back to lobby",
                                  "done"};
  if (mdns) {
    ana.insert(ana.begin() + 1, "listed ids match");
    ana.insert(ana.begin(), "found");
    ana.insert(ana.end() - 1, "unlisted");
  }
  EXPECT_EQ(Lines(ReadFile(dir + "/Ana.report")), ana) << all;
  EXPECT_EQ(Lines(ReadFile(dir + "/Bea.report")),
            (std::vector<std::string>{"ready", "loading", "chat hola de Ana", "playing"}))
      << all;
  for (const char* f : {"port", "Host.report", "Ana.report", "Bea.report", "Host.out", "Ana.out", "Bea.out"})
    std::remove((dir + "/" + f).c_str());
  rmdir(dir.c_str());
}

}  // namespace
