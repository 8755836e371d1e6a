// The LAN session server against peers scripted here on 127.0.0.1: joining in order, capacity,
// what a client may and may not say about players, which messages are passed on, and kicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComTest.h"
#include "LanTestKit.h"
#include "com/game_session/CGameSessionClient.h"
#include "com/game_session/CGameSessionServer.h"
#include "sal/net/interfaces.h"
#include "support/NetTestBridge.h"

namespace {
using namespace qoz;
using namespace qoz::test::lan;
using com::CGameSessionServer;

CPropTable MatchTable(int maxFactions, int perFaction) {
  CPropTable match;
  match.CreateBody();
  comTableInfo::SetMatchName(match, HashStringCS("Sala de Ana"));
  comTableInfo::SetGameMode(match, HashStringNS("dm"));
  if (maxFactions > 0) comTableInfo::SetMaxFactions(match, u16(maxFactions));
  if (perFaction > 0) comTableInfo::SetMaxPlayersForFaction(match, u16(perFaction));
  return match;
}

// The talker reports a socket the other side closed as an error.
bool Dropped(const TRawPeer& peer) {
  return peer.log.Has(NetConnection::eResult_Lost) || peer.log.Has(NetConnection::eResult_Error);
}

com::TJoinGameResult JoinAnswer(const TRawPeer& peer) {
  com::TJoinGameResult answer;
  answer.mCode = -1;
  if (const TReceived* r = peer.Last("ResJoinGame")) com::ReadJoinGameResult(r->data, answer);
  return answer;
}

struct LanServer : test::ComTest {
  comGameSession session;
  TLog log;
  std::vector<std::unique_ptr<TRawPeer>> peers;

  CGameSessionServer* Server() const { return static_cast<CGameSessionServer*>(session.Get()); }
  void Host(const CPropTable& match, const com::TGameSessionServerSettings& settings = {}) {
    CPropTable local;
    local.CreateBody();
    comPlayerInfo::SetPlayerName(local, HashStringCS("Host"));
    ASSERT_TRUE(CGameSessionServer::Create(session, comMatchBrowser(), 0, match, local, log.Delegate(), nullptr));
    Server()->SetSettings(settings);
    ASSERT_TRUE(Pump([&] { return session.GetStatus() == 3; }));
  }
  void TearDown() override {
    session.Reset();
    peers.clear();
    ComTest::TearDown();
  }
  TRawPeer& Connect() {
    peers.push_back(std::make_unique<TRawPeer>());
    TRawPeer& peer = *peers.back();
    EXPECT_TRUE(peer.Connect(Server()->GetListener().GetPort()));
    // The host may still be reading an earlier peer's megabyte table on a loaded machine: a connect
    // gets a longer wait than a message, and stops at once when it fails.
    EXPECT_TRUE(Pump([&] { return peer.log.Has(NetConnection::eResult_Connected) || Dropped(peer); }, 20000));
    EXPECT_TRUE(peer.log.Has(NetConnection::eResult_Connected));
    peer.c.EnableBroadcast(true);
    return peer;
  }
  // Asks to join with that table and waits for the answer.
  com::TJoinGameResult Ask(TRawPeer& peer, const CPropTable& table) {
    const size_t before = peer.Count("ResJoinGame");
    peer.Send("AskJoinGame", Table(table), 0);
    EXPECT_TRUE(Pump([&] { return size_t(peer.Count("ResJoinGame")) > before; }));
    return JoinAnswer(peer);
  }
  CPropTable Ask(const char* name) {
    CPropTable t;
    t.CreateBody();
    comPlayerInfo::SetPlayerName(t, HashStringCS(name));
    return t;
  }
  size_t Everyone() const { return Server()->GetPlayers().size() + Server()->GetJoiningPlayers().size(); }
};

TEST_F(LanServer, HostAnnouncesItsMatchAndIsTheLeader) {
  Host(MatchTable(2, 2));
  const CGameSessionServer* server = Server();
  ASSERT_EQ(server->GetPlayers().size(), 1u);
  const comPlayerInfo& host = server->GetPlayers()[0];
  EXPECT_TRUE(host.IsHost());
  EXPECT_EQ(host.GetState(), ePlayer_Lobby);
  EXPECT_EQ(session.GetHostId(), host.GetPlayerId());
  EXPECT_TRUE(session.GetHostId().IsValid());
  EXPECT_EQ(comTableInfo::GetServerId(session.GetMatchInfo()), server->GetServerId());
  EXPECT_TRUE(comTableInfo::GetMatchId(session.GetMatchInfo()).IsValid());
  EXPECT_EQ(log.events.back().result, comGameSession::eResult_SessionReady);

  // The match is offered as a local service under its name, on the listener's port, with the
  // match table as its description.
  ASSERT_TRUE(server->GetService().IsValid());
  const auto* service = static_cast<const qot::CNetServiceLocal*>(server->GetService().Get());
  EXPECT_STREQ(service->mType.c_str(), "_qvagamev1._tcp");
  EXPECT_STREQ(service->mDomain.c_str(), "local");
  EXPECT_STREQ(service->mName.c_str(), "Sala de Ana");
  EXPECT_EQ(u32(service->mPort), server->GetListener().GetPort());
  EXPECT_NE(server->GetListener().GetPort(), 0u);
  EXPECT_EQ(comTableInfo::GetGameMode(service->mDesc), HashStringNS("dm"));

  qotNetInt64 matchId, serverId, remoteId;
  dtl::string address;
  u16 port = 0;
  ASSERT_TRUE(session.GetConnectionInfo(matchId, serverId, address, port, remoteId));
  EXPECT_EQ(port, u16(server->GetListener().GetPort()));
  EXPECT_EQ(serverId, server->GetServerId());
  char list[512] = {};
  sal::GetLocalIpAddressList(list, sizeof(list));
  EXPECT_STREQ(address.c_str(), list);
}

// The host's own player goes through the match as the others do: loading, its level in, playing
// (the host's update moves it on), the match ended, and back in the lobby for the next one.
TEST_F(LanServer, TheHostsOwnPlayerPlaysEndsTheMatchAndGoesBackToTheLobby) {
  Host(MatchTable(2, 2));
  const auto state = [&] { return Server()->GetPlayers()[0].GetState(); };
  ASSERT_TRUE(session.StartLoad());
  ASSERT_TRUE(Pump([&] { return state() == ePlayer_Loading; }));
  session.LoadFinished();
  ASSERT_TRUE(Pump([&] { return state() == ePlayer_Playing; })) << comPlayerInfo::GetStateName(state());
  session.EndGame();
  ASSERT_TRUE(Pump([&] { return log.Count(comGameSession::eResult_GameEnded) == 1; }));
  EXPECT_EQ(state(), ePlayer_EndGame);
  session.BackToLobby();
  ASSERT_TRUE(Pump([&] { return log.Count(comGameSession::eResult_BackToLobby) == 1; }));
  EXPECT_EQ(state(), ePlayer_Lobby);
  // And the next match loads from there.
  ASSERT_TRUE(session.StartLoad());
  EXPECT_TRUE(Pump([&] { return state() == ePlayer_Loading; }));
}

TEST_F(LanServer, JoinsAreAnsweredInOrderAndClientsCannotSetHostKeys) {
  Host(MatchTable(2, 2));
  const qotNetInt64 hostId = session.GetHostId();
  TRawPeer& ana = Connect();
  // A client that claims the lead, a late state and the host's ids.
  CPropTable ask = Ask("Ana");
  comPlayerInfo::SetIsLeader(ask, true);
  comPlayerInfo::SetLoadState(ask, ePlayer_Playing);
  comPlayerInfo::SetServerId(ask, qotNetInt64(5ll));
  comPlayerInfo::SetMatchId(ask, qotNetInt64(6ll));
  const com::TJoinGameResult joined = Ask(ana, ask);
  ASSERT_EQ(joined.mCode, 1);
  const qotNetInt64 anaId = joined.mPlayerId;
  ASSERT_TRUE(anaId.IsValid());
  const comPlayerInfo* record = session.FindPlayer(anaId);
  ASSERT_NE(record, nullptr);
  EXPECT_FALSE(record->IsHost());
  EXPECT_EQ(record->GetState(), ePlayer_Connecting);
  EXPECT_EQ(comPlayerInfo::GetServerId(record->mProperties), Server()->GetServerId());
  EXPECT_EQ(comPlayerInfo::GetMatchId(record->mProperties), comTableInfo::GetMatchId(session.GetMatchInfo()));

  // The joiner learns the host first, then the match, then itself.
  ASSERT_TRUE(Pump([&] { return ana.Count("InfPlayerAdded") == 2; }));
  std::vector<std::string> order;
  for (const TReceived& r : ana.got)
    if (r.name == "InfPlayerAdded" || r.name == "RefreshMatchInfo") order.push_back(r.name);
  EXPECT_EQ(order, (std::vector<std::string>{"InfPlayerAdded", "RefreshMatchInfo", "InfPlayerAdded"}));
  CPropTable first;
  for (const TReceived& r : ana.got)
    if (r.name == "InfPlayerAdded") {
      ASSERT_TRUE(r.data.ToPropTable(first));
      break;
    }
  EXPECT_EQ(comPlayerInfo::GetPlayerId(first), hostId);
  EXPECT_TRUE(comPlayerInfo::IsLeader(first));
  EXPECT_EQ(comPlayerInfo::GetLoadState(first), ePlayer_Lobby);

  // One connection is one player: asking again takes no second place.
  EXPECT_EQ(Ask(ana, Ask("Ana otra vez")).mCode, 5);
  EXPECT_EQ(Everyone(), 2u);

  // Another connection cannot take a player's id.
  TRawPeer& bea = Connect();
  CPropTable stolen = Ask("Bea");
  comPlayerInfo::SetPlayerId(stolen, anaId);
  EXPECT_EQ(Ask(bea, stolen).mCode, 5);
  comPlayerInfo::SetPlayerId(stolen, hostId);
  EXPECT_EQ(Ask(bea, stolen).mCode, 5);
  const com::TJoinGameResult beaJoined = Ask(bea, Ask("Bea"));
  ASSERT_EQ(beaJoined.mCode, 1);
  const qotNetInt64 beaId = beaJoined.mPlayerId;

  // Ana moves herself to the lobby: the host takes it and passes it on as its own word.
  bea.got.clear();
  CPropTable lobby;
  lobby.CreateBody();
  comPlayerInfo::SetPlayerId(lobby, anaId);
  comPlayerInfo::SetLoadState(lobby, ePlayer_Lobby);
  ana.Send("RefreshInfoPlayer", Table(lobby), 1);
  ASSERT_TRUE(Pump([&] { return session.FindPlayer(anaId)->GetState() == ePlayer_Lobby; }));
  ASSERT_TRUE(Pump([&] { return bea.Count("RefreshInfoPlayer") > 0; }));
  for (const TReceived& r : bea.got) {
    if (r.name == "RefreshInfoPlayer") {
      EXPECT_EQ(r.flags & 1u, 0u);
    }
  }

  // The host places Ana in a faction; she may not move herself.
  CPropTable placed;
  placed.CreateBody();
  comPlayerInfo::SetFaction(placed, 0);
  session.UpdatePlayerInfo(anaId, placed);

  // What Ana may not say: another player's table, the lead, a state of her choice, the host's ids,
  // her faction.
  CPropTable forged;
  forged.CreateBody();
  comPlayerInfo::SetPlayerId(forged, beaId);
  comPlayerInfo::SetPlayerName(forged, HashStringCS("Hacked"));
  ana.Send("RefreshInfoPlayer", Table(forged), 1);
  ana.Send("ReadyToLoad", Table(forged), 0);
  CPropTable greedy;
  greedy.CreateBody();
  comPlayerInfo::SetPlayerId(greedy, anaId);
  comPlayerInfo::SetIsLeader(greedy, true);
  comPlayerInfo::SetLoadState(greedy, ePlayer_Playing);
  comPlayerInfo::SetServerId(greedy, qotNetInt64(99ll));
  comPlayerInfo::SetFaction(greedy, 1);
  greedy.Add<s32>(qot::HashStringNS("Faction"), 1);
  comPlayerInfo::SetPlayerName(greedy, HashStringCS("Ana2"));
  ana.Send("RefreshInfoPlayer", Table(greedy), 1);
  ana.Send("ReadyToLoad", Table(greedy), 0);
  ana.Send("LoadFinished", com::MakePlayerIdData(beaId), 0);
  ana.Send("EndGame", com::MakePlayerIdData(beaId), 0);
  ASSERT_TRUE(Pump([&] { return session.FindPlayer(anaId)->GetPlayerName() == HashStringCS("Ana2"); }));
  Rounds(20);
  const comPlayerInfo* ana2 = session.FindPlayer(anaId);
  EXPECT_FALSE(ana2->IsHost());
  EXPECT_EQ(ana2->GetState(), ePlayer_Lobby);
  EXPECT_EQ(comPlayerInfo::GetLoadState(ana2->mProperties), ePlayer_Lobby);
  EXPECT_EQ(comPlayerInfo::GetServerId(ana2->mProperties), Server()->GetServerId());
  EXPECT_EQ(ana2->GetFaction(), 0);
  u32 factions = 0;
  for (u32 pos = 0; pos < ana2->mProperties.Size(); ++pos)
    factions += ana2->mProperties.GetName(pos) == qot::HashStringNS("Faction");
  EXPECT_EQ(factions, 1u);
  const comPlayerInfo* bea2 = session.FindPlayer(beaId);
  EXPECT_EQ(bea2->GetPlayerName(), HashStringCS("Bea"));
  EXPECT_EQ(bea2->GetState(), ePlayer_Connecting);
  EXPECT_EQ(session.GetPlayers()[0].GetPlayerId(), hostId);
  EXPECT_EQ(log.Count(comGameSession::eResult_ReadyChanged), 1);
}

// A joining player's table is held by the host and passed on to everyone: past the bounds (a huge
// name, thousands of keys, big texts) the join is refused with code 6 and takes no place, while a
// table at the bounds joins. Updates may not pile up keys past them either.
TEST_F(LanServer, JoinTablesPastTheBoundsAreRefused) {
  Host(MatchTable(4, 4));
  CPropTable texts = Ask("Big texts");
  for (int i = 0; i < 10; ++i)
    test::AddKey<HashStringCS>(texts, ("t" + std::to_string(i)).c_str(), HashStringCS(std::string(8000, 'a' + i).c_str()));
  struct TCase {
    const char* name;
    CPropTable table;
    s32 code;
  };
  const TCase cases[] = {
      {"a 1 MiB name", Bloated(Ask("x"), 0, 1 << 20), com::eJoinGame_TableRefused},
      {"5000 keys", Bloated(Ask("Many"), 5000, 0), com::eJoinGame_TableRefused},
      {"a name one past the bound", Bloated(Ask("x"), 0, com::kMaxPlayerNameBytes + 1), com::eJoinGame_TableRefused},
      {"big texts", texts, com::eJoinGame_TableRefused},
      {"at the bounds", Bloated(Ask("x"), int(com::kMaxPeerTableKeys) - 8, com::kMaxPlayerNameBytes),
       com::eJoinGame_Accepted},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TRawPeer& peer = Connect();
    const size_t before = Everyone();
    const com::TJoinGameResult answer = Ask(peer, c.table);
    EXPECT_EQ(answer.mCode, c.code);
    EXPECT_EQ(Everyone(), before + (c.code == com::eJoinGame_Accepted));
  }
  // The player at the bounds adds a few keys, then many more: the second update is dropped whole.
  TRawPeer& full = *peers.back();
  const qotNetInt64 id = JoinAnswer(full).mPlayerId;
  CPropTable few;
  few.CreateBody();
  comPlayerInfo::SetPlayerId(few, id);
  test::AddKey<u16>(few, "few", 1);
  full.Send("RefreshInfoPlayer", Table(few), 1);
  CPropTable more = Bloated(few, 0, 0);
  for (int i = 0; i < 40; ++i) test::AddKey<u16>(more, ("m" + std::to_string(i)).c_str(), 1);
  test::AddKey<u16>(more, "last", 1);
  full.Send("RefreshInfoPlayer", Table(more), 1);
  ASSERT_TRUE(Pump([&] { return session.FindPlayer(id)->mProperties.FindByName(HashStringNS("few")) >= 0; }));
  Rounds(30);
  EXPECT_LT(session.FindPlayer(id)->mProperties.FindByName(HashStringNS("last")), 0);
  EXPECT_LE(session.FindPlayer(id)->mProperties.Size(), com::kMaxPeerTableKeys);
}

TEST_F(LanServer, ClientBroadcastsOfTheHostsMessagesAreNotPassedOn) {
  Host(MatchTable(4, 1));
  TChatLog chat;
  const s32 key = chat.Subscribe(session);
  ASSERT_GE(key, 0);
  const std::vector<comMsgParams>& chats = chat.got;
  TRawPeer& ana = Connect();
  TRawPeer& bea = Connect();
  const qotNetInt64 anaId = Ask(ana, Ask("Ana")).mPlayerId;
  ASSERT_EQ(Ask(bea, Ask("Bea")).mCode, 1);
  Rounds(10);
  bea.got.clear();
  ana.got.clear();

  ana.Send("KickPlayer", com::MakeKickPlayerData(com::TTypeKickPlayer{}), 1);
  ana.Send("InfPlayerAdded", Table(Player(123, true, 2, "Mallory")), 1);
  ana.Send("InfPlayerRemoved", com::MakePlayerIdData(session.GetHostId()), 1);
  ana.Send("StartLoadNow", Table(MatchTable(1, 1)), 1);
  ana.Send("RefreshMatchInfo", Table(MatchTable(1, 1)), 1);
  ana.Send("CancelLoad", qotNetData(), 1);
  ana.Send("ResJoinGame", com::MakeJoinGameResultData(com::TJoinGameResult{3, qotNetInt64()}), 1);
  ana.Send("Chat", qotNetData::CreateWithData(nullptr, -2, "hola", 4), 1);
  ASSERT_TRUE(Pump([&] { return bea.Count("Chat") == 1 && !chats.empty(); }));
  Rounds(20);
  for (const TReceived& r : bea.got) EXPECT_EQ(r.name, "Chat");
  // Not back to the sender; the host's own handlers hear it from Ana's player.
  EXPECT_EQ(ana.Count("Chat"), 0);
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].mSender, anaId);
  EXPECT_EQ(session.FindPlayer(qotNetInt64(123ll)), nullptr);
  EXPECT_EQ(session.GetPlayers().size() + session.Get()->GetJoiningPlayers().size(), 3u);

  // The host's own broadcast reaches both.
  EXPECT_TRUE(session.Broadcast(session.GetMsgDesc(key, HashStringNS("Chat")), qotNetData::CreateWithData(nullptr, -2, "hi", 2), 0));
  ASSERT_TRUE(Pump([&] { return ana.Count("Chat") == 1 && bea.Count("Chat") == 2; }));
}

// A message its owner keeps from the relay reaches the host's handlers from the sender's player and
// no other client; the host's own broadcast of it still reaches all.
TEST_F(LanServer, AMessageKeptFromTheRelayReachesOnlyTheHost) {
  Host(MatchTable(4, 1));
  TChatLog chat;
  const s32 key = chat.Subscribe(session);
  ASSERT_GE(key, 0);
  session.KeepFromRelay(HashStringNS("Chat"));
  const std::vector<comMsgParams>& chats = chat.got;
  TRawPeer& ana = Connect();
  TRawPeer& bea = Connect();
  const qotNetInt64 anaId = Ask(ana, Ask("Ana")).mPlayerId;
  ASSERT_EQ(Ask(bea, Ask("Bea")).mCode, 1);
  Rounds(10);
  bea.got.clear();
  ana.Send("Chat", qotNetData::CreateWithData(nullptr, -2, "hola", 4), 1);
  ASSERT_TRUE(Pump([&] { return !chats.empty(); }));
  Rounds(20);
  EXPECT_EQ(bea.Count("Chat"), 0);
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].mSender, anaId);
  EXPECT_TRUE(session.Broadcast(session.GetMsgDesc(key, HashStringNS("Chat")), qotNetData::CreateWithData(nullptr, -2, "hi", 2), 0));
  ASSERT_TRUE(Pump([&] { return ana.Count("Chat") == 1 && bea.Count("Chat") == 1; }));
}

TEST_F(LanServer, CapacityCountsJoiningPlayers) {
  struct TCase {
    int maxFactions, perFaction;
    size_t admitted;
  };
  // Absent keys count as 1: the host alone fills the match.
  const TCase cases[] = {{0, 0, 0}, {2, 2, 3}, {1, 3, 2}};
  for (const TCase& c : cases) {
    Host(MatchTable(c.maxFactions, c.perFaction));
    size_t admitted = 0;
    for (int i = 0; i < 5; ++i) {
      // Nobody reaches the lobby: they all stay in the joining list.
      TRawPeer& peer = Connect();
      const com::TJoinGameResult answer = Ask(peer, Ask("Joiner"));
      if (answer.mCode == 1) ++admitted;
      else EXPECT_EQ(answer.mCode, 3);
    }
    EXPECT_EQ(admitted, c.admitted) << c.maxFactions << "x" << c.perFaction;
    EXPECT_EQ(Everyone(), 1 + c.admitted);
    session.Reset();
    peers.clear();
    Rounds(5);
  }
  // Closed to new players: code 4.
  Host(MatchTable(2, 2));
  Server()->SetClosedToNewPlayers(true);
  TRawPeer& late = Connect();
  EXPECT_EQ(Ask(late, Ask("Late")).mCode, 4);
}

TEST_F(LanServer, KickedOrStalledClientsAreCutOff) {
  com::TGameSessionServerSettings settings;
  settings.mKickGraceMs = 150;
  settings.mJoinTimeOutMs = 60000;
  Host(MatchTable(2, 2), settings);
  TRawPeer& ana = Connect();
  TRawPeer& bea = Connect();
  const qotNetInt64 anaId = Ask(ana, Ask("Ana")).mPlayerId;
  const qotNetInt64 beaId = Ask(bea, Ask("Bea")).mPlayerId;
  // Nobody by that id: nothing sent, still true.
  EXPECT_TRUE(session.KickPlayer(qotNetInt64(4242ll), 0));
  EXPECT_TRUE(session.KickPlayer(anaId, 0));
  ASSERT_TRUE(Pump([&] { return ana.Count("KickPlayer") == 1; }));
  EXPECT_EQ(bea.Count("KickPlayer"), 0);
  com::TTypeKickPlayer kick;
  ASSERT_TRUE(com::ReadKickPlayer(ana.Last("KickPlayer")->data, kick));
  EXPECT_EQ(kick.mType, 0);
  // Ana stays; after the grace the host closes her connection and she is lost like any player.
  ASSERT_TRUE(Pump([&] { return Dropped(ana); }));
  ASSERT_TRUE(Pump([&] { return session.FindPlayer(anaId) == nullptr; }));
  EXPECT_EQ(log.Count(comGameSession::eResult_PlayerRemoved), 1);
  ASSERT_TRUE(Pump([&] { return bea.Count("InfPlayerRemoved") == 1; }));
  qotNetInt64 removed;
  ASSERT_TRUE(com::ReadPlayerId(bea.Last("InfPlayerRemoved")->data, removed));
  EXPECT_EQ(removed, anaId);
  EXPECT_EQ(Server()->GetClients().size(), 1u);

  // A joiner that never reaches the lobby is cut off after the join time-out.
  settings.mJoinTimeOutMs = 100;
  Server()->SetSettings(settings);
  TRawPeer& cid = Connect();
  const qotNetInt64 cidId = Ask(cid, Ask("Cid")).mPlayerId;
  ASSERT_TRUE(cidId.IsValid());
  ASSERT_TRUE(Pump([&] { return session.FindPlayer(cidId) == nullptr; }));
  EXPECT_TRUE(Pump([&] { return Dropped(cid); }));
  // Bea was admitted with the long time-out.
  EXPECT_NE(session.FindPlayer(beaId), nullptr);
}

// Strangers (connections that have not asked to join) are bounded: closed after the time-out,
// held at most so many at once, and kept out of the match's broadcasts both ways.
TEST_F(LanServer, ConnectionsThatNeverAskToJoinAreClosedInTime) {
  com::TGameSessionServerSettings settings;
  settings.mAskTimeOutMs = 150;
  Host(MatchTable(2, 2), settings);
  TRawPeer& silent = Connect();
  TRawPeer& ana = Connect();
  const qotNetInt64 anaId = Ask(ana, Ask("Ana")).mPlayerId;
  ASSERT_TRUE(anaId.IsValid());
  ASSERT_TRUE(Pump([&] { return Dropped(silent); }));
  Rounds(300);
  // The player that asked in time stays, well past the strangers' time-out.
  EXPECT_FALSE(Dropped(ana));
  EXPECT_NE(session.FindPlayer(anaId), nullptr);
  EXPECT_EQ(Server()->GetListener().GetClientCount(), 1);
}

TEST_F(LanServer, AFloodOfIdleConnectionsIsCappedWhilePlayersStillJoin) {
  com::TGameSessionServerSettings settings;
  settings.mMaxUnjoined = 4;
  Host(MatchTable(2, 2), settings);
  std::vector<TRawPeer*> flood;
  for (int i = 0; i < 12; ++i) {
    flood.push_back(&Connect());
    EXPECT_LE(Server()->GetListener().GetClientCount(), 4);
  }
  const auto dropped = [&] {
    int n = 0;
    for (const TRawPeer* p : flood) n += Dropped(*p);
    return n;
  };
  ASSERT_TRUE(Pump([&] { return dropped() == 8; }));
  // Three players connect together (within the cap) while four strangers are still held, and all
  // of them join.
  TRawPeer* players[] = {&Connect(), &Connect(), &Connect()};
  const char* names[] = {"Ana", "Bea", "Cid"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Ask(*players[i], Ask(names[i])).mCode, 1) << names[i];
  Rounds(20);
  for (TRawPeer* p : players) EXPECT_FALSE(Dropped(*p));
  EXPECT_EQ(Everyone(), 4u);
  EXPECT_EQ(dropped(), 11);
  EXPECT_EQ(Server()->GetListener().GetClientCount(), 4);
}

TEST_F(LanServer, ConnectionsThatHaveNotJoinedGetNoBroadcasts) {
  Host(MatchTable(2, 2));
  TChatLog chat;
  const s32 key = chat.Subscribe(session);
  ASSERT_GE(key, 0);
  const std::vector<comMsgParams>& chats = chat.got;
  TRawPeer& stranger = Connect();
  TRawPeer& ana = Connect();
  TRawPeer& bea = Connect();
  ASSERT_EQ(Ask(ana, Ask("Ana")).mCode, 1);
  ASSERT_EQ(Ask(bea, Ask("Bea")).mCode, 1);
  // The host's word (the match information sent on each join) and a chat of its own.
  EXPECT_TRUE(session.Broadcast(session.GetMsgDesc(key, HashStringNS("Chat")), qotNetData::CreateWithData(nullptr, -2, "hi", 2), 0));
  ana.Send("Chat", qotNetData::CreateWithData(nullptr, -2, "hola", 4), 1);
  // The stranger's own broadcast is passed to nobody.
  stranger.Send("Chat", qotNetData::CreateWithData(nullptr, -2, "spam", 4), 1);
  ASSERT_TRUE(Pump([&] { return ana.Count("Chat") == 1 && bea.Count("Chat") == 2 && chats.size() == 1; }));
  Rounds(30);
  EXPECT_EQ(bea.Count("Chat"), 2);
  EXPECT_EQ(chats.size(), 1u);
  EXPECT_GE(bea.Count("RefreshMatchInfo"), 1);
  std::string heard;
  for (const TReceived& r : stranger.got) heard += r.name + " ";
  EXPECT_TRUE(stranger.got.empty()) << heard;
}

TEST_F(LanServer, SessionClientsJoinAndMeetInTheLobby) {
  Host(MatchTable(2, 2));
  comGameSession clients[2];
  TLog logs[2];
  for (int i = 0; i < 2; ++i) {
    CPropTable match;
    match.CreateBody();
    comTableInfo::SetServerEndpoint(match, HashStringNS("127.0.0.1"), u16(Server()->GetListener().GetPort()), qotNetInt64());
    ASSERT_TRUE(com::CGameSessionClient::Create(clients[i], match, Ask(i ? "Bea" : "Ana"), logs[i].Delegate(), nullptr));
  }
  const bool met = Pump([&] {
    for (const comGameSession& c : clients)
      if (c.GetStatus() != 3 || c.GetPlayers().size() != 3) return false;
    return session.GetPlayers().size() == 3;
  });
  for (const comGameSession& c : clients) {
    std::string who;
    for (const comPlayerInfo& p : c.GetPlayers()) who += std::string(p.GetPlayerName().c_str()) + ":" + std::to_string(p.GetState()) + " ";
    EXPECT_TRUE(met) << c.GetStatus() << " " << who << " joining " << c.Get()->GetJoiningPlayers().size();
  }
  ASSERT_TRUE(met);
  for (const comGameSession& c : clients) {
    EXPECT_EQ(c.GetHostId(), session.GetHostId());
    EXPECT_EQ(c.FindPlayer(c.GetLocalPlayerId())->GetState(), ePlayer_Lobby);
  }
}

TEST_F(LanServer, RemoteModeMeetsItsClientThroughTheRelay) {
  test::CNetTestBridge bridge;
  ASSERT_TRUE(bridge.Start());
  ASSERT_TRUE(Pump([&] { return bridge.IsListening(); }));
  CGameSessionServer::TRelayAddress relay;
  std::snprintf(relay.mHost, sizeof(relay.mHost), "127.0.0.1");
  relay.mPort = u16(bridge.GetDirectoryPort());
  CPropTable local = Ask("Host");
  ASSERT_TRUE(CGameSessionServer::CreateRemote(session, comMatchBrowser(), relay, MatchTable(2, 2), local, log.Delegate(),
                                               nullptr));
  EXPECT_TRUE(session.Get()->GetConnectMode());
  EXPECT_FALSE(Server()->GetService().IsValid());
  ASSERT_TRUE(Pump([&] { return session.GetStatus() == 3 && bridge.FindListener(); }));

  CPropTable match;
  match.CreateBody();
  comTableInfo::SetServerEndpoint(match, HashStringNS("127.0.0.1"), u16(bridge.GetBridgePort()),
                                  Server()->GetListener().GetId());
  comGameSession client;
  TLog clientLog;
  ASSERT_TRUE(com::CGameSessionClient::CreateRemote(client, match, Ask("Ana"), clientLog.Delegate(), nullptr));
  ASSERT_TRUE(Pump([&] { return client.GetStatus() == 3 && session.GetPlayers().size() == 2; }));
  EXPECT_EQ(client.GetHostId(), session.GetHostId());
  EXPECT_EQ(session.FindPlayer(client.GetLocalPlayerId())->GetState(), ePlayer_Lobby);
  client.Reset();
  session.Reset();
  Rounds(5);
}

}  // namespace
