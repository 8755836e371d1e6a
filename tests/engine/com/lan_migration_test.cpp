// A LAN match whose host is lost, with the host and its clients in this process on 127.0.0.1: the
// host shares where each client would take the match over, the survivors of a match being played
// elect the same one of them, that one hosts the rest and the others join it again as the same
// players, the game's handles and subscriptions going on unchanged; what cannot go on (a lobby, a
// host other than the elected one) fails with a clear text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ComTest.h"
#include "support/PeerProcesses.h"
#include "LanTestKit.h"
#include "com/game_session/CGameSessionClient.h"
#include "com/game_session/CGameSessionServer.h"
#include "qot/mem/CreateObjects.h"

namespace {
using namespace qoz;
using namespace qoz::test::lan;
using com::CGameSessionClient;
using com::CGameSessionServer;

const comMsgReg::TIdTableData kChatTable[] = {{"Chat", 201}};

struct TPeer {
  comGameSession session;
  TLog log;
  s32 key = -1;
  std::vector<std::string> chats;
  std::vector<qotNetInt64> senders;

  void OnChat(const comMsgParams& p) {
    chats.emplace_back(reinterpret_cast<const char*>(p.mData.GetBuffer()), size_t(p.mData.GetSize()));
    senders.push_back(p.mSender);
  }
  // What the game does with a session: its own id table, a container and a subscription in it.
  void Subscribe() {
    session.AddIdTable(kChatTable, 1);
    key = session.AddMsgDescContainer();
    ASSERT_TRUE(session.SubscribeData(key, HashStringNS("Chat"), TComMsgHandler(this, &TPeer::OnChat)));
  }
  bool SayTo(const qotNetInt64& to, const std::string& text) const {
    return session.SendTo(to, session.GetMsgDesc(key, HashStringNS("Chat")),
                          qotNetData::CreateWithData(nullptr, -2, text.data(), s32(text.size())), 0);
  }
  qotNetInt64 Id() const { return session.GetLocalPlayerId(); }
  s32 State() const {
    const comPlayerInfo* p = session.FindPlayer(Id());
    return p ? p->GetState() : 0;
  }
  const TEvent* Last(EResult result) const {
    for (size_t i = log.events.size(); i-- > 0;)
      if (log.events[i].result == result) return &log.events[i];
    return nullptr;
  }
};

struct LanMigration : test::ComTest {
  TPeer host, a, b;

  void TearDown() override {
    for (TPeer* p : {&host, &a, &b}) p->session.Reset();
    ComTest::TearDown();
  }
  u32 HostPort() const { return static_cast<CGameSessionServer*>(host.session.Get())->GetListener().GetPort(); }
  CPropTable Named(const char* name) const {
    CPropTable t;
    t.CreateBody();
    comPlayerInfo::SetPlayerName(t, HashStringCS(name));
    return t;
  }
  CPropTable MatchAt(u32 port) const {
    CPropTable match;
    match.CreateBody();
    comTableInfo::SetServerEndpoint(match, HashStringNS("127.0.0.1"), u16(port), qotNetInt64());
    return match;
  }
  // A deathmatch for four.
  CPropTable Deathmatch() const {
    CPropTable match;
    match.CreateBody();
    comTableInfo::SetGameMode(match, HashStringNS("dm"));
    comTableInfo::SetMaxFactions(match, 1);
    comTableInfo::SetMaxPlayersForFaction(match, 4);
    return match;
  }
  void Host() {
    CPropTable match = Deathmatch();
    comTableInfo::SetMatchName(match, HashStringCS("Sala"));
    ASSERT_TRUE(CGameSessionServer::Create(host.session, comMatchBrowser(), 0, match, Named("Host"), host.log.Delegate(), nullptr));
    host.Subscribe();
    ASSERT_TRUE(Pump([&] { return host.session.GetStatus() == 3; }));
  }
  void Join(TPeer& peer, const char* name) {
    ASSERT_TRUE(CGameSessionClient::Create(peer.session, MatchAt(HostPort()), Named(name), peer.log.Delegate(), nullptr));
    peer.Subscribe();
    ASSERT_TRUE(Pump([&] {
      const comPlayerInfo* seen = host.session.FindPlayer(peer.Id());
      return peer.session.GetStatus() == 3 && peer.State() == ePlayer_Lobby && seen && seen->GetState() == ePlayer_Lobby;
    }));
  }
  // Everyone plays the host's match.
  void Play(const std::vector<TPeer*>& clients) {
    ASSERT_TRUE(host.session.StartLoad());
    ASSERT_TRUE(Pump([&] {
      return std::all_of(clients.begin(), clients.end(), [](TPeer* c) { return c->State() == ePlayer_Loading; });
    }));
    for (TPeer* c : clients) c->session.LoadFinished();
    host.session.LoadFinished();
    ASSERT_TRUE(Pump([&] {
      return host.State() == ePlayer_Playing &&
             std::all_of(clients.begin(), clients.end(), [](TPeer* c) { return c->State() == ePlayer_Playing; });
    }));
  }
  static bool StartsWith(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }
};

TEST_F(LanMigration, TheHostSharesWhereEachClientWouldTakeTheMatchOver) {
  Host();
  Join(a, "Ana");
  Join(b, "Bea");
  const auto* bea = static_cast<const CGameSessionClient*>(b.session.Get());
  ASSERT_TRUE(bea->GetStandbyListener().IsValid());
  const u32 standby = bea->GetStandbyListener().GetPort();
  EXPECT_NE(standby, 0u);
  EXPECT_NE(standby, HostPort());
  // Ana knows Bea's record as the host passed it on: the address the host sees Bea at, and Bea's port.
  ASSERT_TRUE(Pump([&] {
    const comPlayerInfo* seen = a.session.FindPlayer(b.Id());
    return seen && comPlayerInfo::GetMigrationPort(seen->mProperties) == standby;
  }));
  EXPECT_STREQ(comPlayerInfo::GetMigrationAddr(a.session.FindPlayer(b.Id())->mProperties), "127.0.0.1");
  // Bea's own word on that address is not taken: the others would be sent elsewhere.
  CPropTable claim;
  claim.CreateBody();
  comPlayerInfo::SetMigrationAddr(claim, HashStringNS("10.9.9.9"));
  comPlayerInfo::SetPlayerName(claim, HashStringCS("Bea B."));
  b.session.SetLocalPlayerInfo(claim);
  ASSERT_TRUE(Pump([&] { return host.session.FindPlayer(b.Id())->GetPlayerName() == HashStringCS("Bea B."); }));
  EXPECT_STREQ(comPlayerInfo::GetMigrationAddr(host.session.FindPlayer(b.Id())->mProperties), "127.0.0.1");
  Rounds(20);
  EXPECT_STREQ(comPlayerInfo::GetMigrationAddr(a.session.FindPlayer(b.Id())->mProperties), "127.0.0.1");
}

TEST_F(LanMigration, TheSurvivorsElectOneNewHostAndPlayOnWithIt) {
  Host();
  Join(a, "Ana");
  Join(b, "Bea");
  Play({&a, &b});
  const qotNetInt64 lost = host.Id();
  // The lower id takes the match over on both sides.
  TPeer& elected = a.Id().GetValue() < b.Id().GetValue() ? a : b;
  TPeer& other = &elected == &a ? b : a;
  const comGameSession before = other.session;
  host.session.Reset();
  ASSERT_TRUE(Pump([&] {
    return elected.log.Count(comGameSession::eResult_MigrationFinished) == 1 &&
           other.log.Count(comGameSession::eResult_MigrationFinished) == 1;
  }, 8000));
  for (TPeer* p : {&a, &b}) {
    EXPECT_EQ(p->log.Count(comGameSession::eResult_ConnectionError), 0) << p->Last(comGameSession::eResult_ConnectionError)->text;
    // The lost host left the match on each side.
    const TEvent* removed = p->Last(comGameSession::eResult_PlayerRemoved);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(u64(removed->player), lost.GetValue());
    EXPECT_EQ(p->session.FindPlayer(lost), nullptr);
    EXPECT_EQ(p->session.GetHostId(), elected.Id());
  }
  EXPECT_TRUE(elected.session.IsHost());
  EXPECT_FALSE(other.session.IsHost());
  EXPECT_EQ(u64(elected.Last(comGameSession::eResult_MigrationFinished)->player), elected.Id().GetValue());
  EXPECT_EQ(u64(other.Last(comGameSession::eResult_MigrationFinished)->player), elected.Id().GetValue());
  // The handle taken before the change reaches the session that carries the match now.
  EXPECT_TRUE(before == other.session);
  EXPECT_EQ(before.GetHostId(), elected.Id());
  // Both survivors are in the new host's match, which loads again.
  ASSERT_TRUE(Pump([&] { return elected.session.GetPlayers().size() == 2 && other.session.GetPlayers().size() == 2; }));
  EXPECT_EQ(elected.State(), ePlayer_Loading);
  // The game's subscriptions carried over, with senders as the new host knows them: each way.
  ASSERT_TRUE(other.SayTo(elected.Id(), "sigo aqui"));
  ASSERT_TRUE(Pump([&] { return !elected.chats.empty(); }));
  EXPECT_EQ(elected.chats.back(), "sigo aqui");
  EXPECT_EQ(elected.senders.back(), other.Id());
  ASSERT_TRUE(elected.SayTo(other.Id(), "y yo"));
  ASSERT_TRUE(Pump([&] { return !other.chats.empty(); }));
  EXPECT_EQ(other.chats.back(), "y yo");
  EXPECT_EQ(other.senders.back(), elected.Id());
  // And the continued match plays.
  other.session.LoadFinished();
  elected.session.LoadFinished();
  EXPECT_TRUE(Pump([&] { return elected.State() == ePlayer_Playing && other.State() == ePlayer_Playing; }));
}

TEST_F(LanMigration, AClientLeftAloneHostsTheRestOfTheMatchItself) {
  Host();
  Join(a, "Ana");
  Play({&a});
  host.session.Reset();
  ASSERT_TRUE(Pump([&] { return a.log.Count(comGameSession::eResult_MigrationFinished) == 1; }, 8000));
  EXPECT_TRUE(a.session.IsHost());
  EXPECT_EQ(a.session.GetHostId(), a.Id());
  EXPECT_EQ(a.session.GetPlayers().size(), 1u);
  EXPECT_EQ(a.log.Count(comGameSession::eResult_ConnectionError), 0);
}

// What cannot go on ends the session with a clear text, never a wait for ever.
TEST_F(LanMigration, AHostLostInTheLobbyIsAFailure) {
  Host();
  Join(a, "Ana");
  host.session.Reset();
  ASSERT_TRUE(Pump([&] { return a.log.Count(comGameSession::eResult_ConnectionError) == 1; }, 8000));
  EXPECT_EQ(a.Last(comGameSession::eResult_ConnectionError)->text, "Connection Error with the server");
  EXPECT_EQ(a.log.Count(comGameSession::eResult_MigrationFinished), 0);
  EXPECT_EQ(a.session.GetStatus(), 4);
}

TEST_F(LanMigration, AHostOtherThanTheElectedOneIsRefused) {
  Host();
  // A survivor that elected somebody else reaches a match hosted by another player.
  CGameSessionClient* client = cfg::CreateObject<CGameSessionClient>(0);
  ASSERT_NE(client, nullptr);
  a.session = comGameSession(client);
  client->RejoinAfterHostLost(qotNetInt64(0x1234567ull));
  ASSERT_TRUE(client->Init(MatchAt(HostPort()), Named("Ana"), false, a.log.Delegate(), nullptr));
  ASSERT_TRUE(Pump([&] { return a.log.Count(comGameSession::eResult_ConnectionError) > 0; }, 8000));
  EXPECT_TRUE(StartsWith(a.Last(comGameSession::eResult_ConnectionError)->text, com::CGameSession::kMigrationFailedText))
      << a.Last(comGameSession::eResult_ConnectionError)->text;
  Rounds(50);
  EXPECT_EQ(a.log.Count(comGameSession::eResult_MigrationFinished), 0);
  EXPECT_FALSE(a.session.GetHostId() == host.Id());
}

TEST_F(LanMigration, ASurvivorWhoseNewHostIsGoneFails) {
  // Its elected host listens nowhere: the survivor says so once the connection gives up.
  const u16 nobody = u16(test::UnusedLoopbackPort());
  CGameSessionClient* client = cfg::CreateObject<CGameSessionClient>(0);
  ASSERT_NE(client, nullptr);
  a.session = comGameSession(client);
  client->RejoinAfterHostLost(qotNetInt64(0x1234567ull));
  ASSERT_TRUE(client->Init(MatchAt(nobody), Named("Ana"), false, a.log.Delegate(), nullptr));
  ASSERT_TRUE(Pump([&] { return a.log.Count(comGameSession::eResult_ConnectionError) > 0; }, 20000));
  EXPECT_TRUE(StartsWith(a.Last(comGameSession::eResult_ConnectionError)->text, com::CGameSession::kMigrationFailedText));
  EXPECT_EQ(a.log.Count(comGameSession::eResult_ConnectionError), 1);
}

// The survivors learn of the loss each on its own: one may reach the elected player before it
// listens, and gets in once it does.
TEST_F(LanMigration, ASurvivorEarlierThanItsNewHostGetsInOnceItListens) {
  const u16 port = u16(test::UnusedLoopbackPort());
  ASSERT_NE(port, 0);
  const qotNetInt64 newHost(0x1234567ull);
  CGameSessionClient* client = cfg::CreateObject<CGameSessionClient>(0);
  ASSERT_NE(client, nullptr);
  a.session = comGameSession(client);
  client->RejoinAfterHostLost(newHost);
  ASSERT_TRUE(client->Init(MatchAt(port), Named("Ana"), false, a.log.Delegate(), nullptr));
  Rounds(300);
  EXPECT_EQ(a.log.Count(comGameSession::eResult_ConnectionError), 0);
  const CPropTable match = Deathmatch();
  CPropTable bea = Named("Bea");
  comPlayerInfo::SetPlayerId(bea, newHost);
  ASSERT_TRUE(CGameSessionServer::Create(host.session, comMatchBrowser(), port, match, bea, host.log.Delegate(), nullptr));
  ASSERT_TRUE(Pump([&] { return a.log.Count(comGameSession::eResult_MigrationFinished) == 1; }, 8000));
  EXPECT_EQ(a.session.GetHostId(), newHost);
  EXPECT_EQ(a.log.Count(comGameSession::eResult_ConnectionError), 0);
  EXPECT_NE(host.session.FindPlayer(a.Id()), nullptr);
}

TEST_F(LanMigration, TheTakenOverMatchTakesInItsSurvivorsOnly) {
  Host();
  Join(a, "Ana");
  Play({&a});
  host.session.Reset();
  ASSERT_TRUE(Pump([&] { return a.log.Count(comGameSession::eResult_MigrationFinished) == 1; }, 8000));
  const auto* server = static_cast<const CGameSessionServer*>(a.session.Get());
  ASSERT_TRUE(server->IsTakeOver());
  TRawPeer stranger;
  ASSERT_TRUE(stranger.Connect(server->GetListener().GetPort()));
  ASSERT_TRUE(Pump([&] { return stranger.log.Has(NetConnection::eResult_Connected); }));
  stranger.Send("AskJoinGame", Table(Named("Intrusa")), 0);
  ASSERT_TRUE(Pump([&] { return stranger.Count("ResJoinGame") > 0; }));
  com::TJoinGameResult answer;
  ASSERT_TRUE(com::ReadJoinGameResult(stranger.Last("ResJoinGame")->data, answer));
  EXPECT_EQ(answer.mCode, com::eJoinGame_Closed);
  EXPECT_EQ(a.session.GetPlayers().size(), 1u);
}

// The new host waits a while for the survivors and then goes on with those that are in: one that
// comes later is refused and fails its change of host, told, instead of joining a match that went on
// (and may end) without it.
TEST_F(LanMigration, ASurvivorLaterThanItsNewHostsWaitIsRefusedAndFails) {
  const u16 port = u16(test::UnusedLoopbackPort());
  ASSERT_NE(port, 0);
  const qotNetInt64 newHost(0x1234567ull), late(0x1234568ull);
  const CPropTable match = Deathmatch();
  CPropTable bea = Named("Bea");
  comPlayerInfo::SetPlayerId(bea, newHost);
  CGameSessionServer* server = cfg::CreateObject<CGameSessionServer>(0);
  ASSERT_NE(server, nullptr);
  host.session = comGameSession(server);
  server->TakeOverFrom({newHost, late});
  ASSERT_TRUE(server->Init(comMatchBrowser(), nullptr, port, match, bea, false, host.log.Delegate(), nullptr));
  ASSERT_TRUE(Pump([&] { return host.log.Count(comGameSession::eResult_MigrationFinished) == 1; },
                   CGameSessionServer::kSurvivorsWaitMs + 8000));
  CGameSessionClient* client = cfg::CreateObject<CGameSessionClient>(0);
  ASSERT_NE(client, nullptr);
  a.session = comGameSession(client);
  client->RejoinAfterHostLost(newHost);
  CPropTable ana = Named("Ana");
  comPlayerInfo::SetPlayerId(ana, late);
  ASSERT_TRUE(client->Init(MatchAt(port), ana, false, a.log.Delegate(), nullptr));
  ASSERT_TRUE(Pump([&] { return a.log.Count(comGameSession::eResult_ConnectionError) > 0; }, 8000));
  EXPECT_TRUE(StartsWith(a.Last(comGameSession::eResult_ConnectionError)->text, com::CGameSession::kMigrationFailedText))
      << a.Last(comGameSession::eResult_ConnectionError)->text;
  Rounds(50);
  EXPECT_EQ(a.log.Count(comGameSession::eResult_ConnectionError), 1);
  EXPECT_EQ(a.log.Count(comGameSession::eResult_MigrationFinished), 0);
  EXPECT_EQ(host.session.FindPlayer(late), nullptr);
}

}  // namespace
