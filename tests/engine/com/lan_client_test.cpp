// The LAN session client against a host scripted here on 127.0.0.1: the join answers, the whole
// road to a ready session, kicks, removals, the application's messages both ways, and a second
// client's relayed broadcasts that must not pass for the host's word.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ComTest.h"
#include "LanTestKit.h"
#include "com/comNames.h"
#include "com/game_session/CGameSessionClient.h"
#include "com/game_session/LanProtocol.h"
#include "qot/dtl/TypeId.h"
#include "qot/net/CNetDispatcher.h"
#include "qot/net/qotNetSocket.h"
#include "qot/net/qotNetMsgReg.h"

namespace {
using namespace qoz;
using namespace qoz::test::lan;
using com::CGameSessionClient;

void Answer(const qotNetConnection& to, s32 code, long long id) {
  com::TJoinGameResult r;
  r.mCode = code;
  r.mPlayerId = qotNetInt64(id);
  to.Send(Desc(to, "ResJoinGame"), com::MakeJoinGameResultData(r), 0);
}

struct LanClient : test::ComTest {
  qotNetConnection server;
  TConnLog serverLog;
  std::vector<TReceived> received;

  void OnHost(qotNetResponseParams* p) {
    received.push_back({p->mDesc.GetName().c_str(), u32(p->mHeader[2]) | u32(p->mHeader[3]) << 8, p->mData});
  }
  void SetUp() override {
    ComTest::SetUp();
    ASSERT_TRUE(server.Listen(0, serverLog.Delegate(), 0));
    ASSERT_TRUE(Pump([&] { return serverLog.Has(NetConnection::eResult_Connected); }));
    // Registered before any client: every accepted registry is bridged from this one.
    for (const TMsg& m : Messages())
      server.FindMsg(HashStringNS(m.name), m.type, m.size).AddHandler(TNetMsgHandler(this, &LanClient::OnHost));
  }
  void TearDown() override {
    server.Reset();
    ComTest::TearDown();
  }
  CPropTable Match() {
    CPropTable match;
    match.CreateBody();
    comTableInfo::SetServerEndpoint(match, HashStringNS("127.0.0.1"), u16(server.GetPort()), qotNetInt64());
    comTableInfo::SetServerId(match, qotNetInt64(77ll));
    return match;
  }
  // A client session joining the host; its accepted connection on the host side.
  bool Join(comGameSession& session, TLog& log, qotNetConnection& accepted) {
    CPropTable local;
    local.CreateBody();
    comPlayerInfo::SetPlayerName(local, HashStringCS("Ana"));
    const size_t before = serverLog.Clients().size();
    if (!CGameSessionClient::Create(session, Match(), local, log.Delegate(), nullptr)) return false;
    if (!Pump([&] { return serverLog.Clients().size() > before && Count("AskJoinGame") > 0; })) return false;
    accepted = serverLog.Clients().back();
    return true;
  }
  // Joined and accepted as player 7.
  bool Joined(comGameSession& session, TLog& log, qotNetConnection& accepted) {
    if (!Join(session, log, accepted)) return false;
    Answer(accepted, 1, 7);
    return Pump([&] { return session.GetStatus() == 2; });
  }
  int Count(const std::string& name) const {
    return int(std::count_if(received.begin(), received.end(), [&](const TReceived& r) { return r.name == name; }));
  }
  const TReceived* Last(const std::string& name) const {
    for (size_t i = received.size(); i-- > 0;)
      if (received[i].name == name) return &received[i];
    return nullptr;
  }
};

TEST_F(LanClient, JoinAnswersOtherThanAcceptanceEndTheSession) {
  struct TCase {
    s32 code;
    EResult result;
    const char* text;
  };
  const TCase cases[] = {{3, comGameSession::eResult_JoinRefusedFull, ""},
                         {4, comGameSession::eResult_JoinRefusedClosed, ""},
                         {5, comGameSession::eResult_JoinRefusedDuplicate, ""},
                         {6, comGameSession::eResult_ConnectionError, "Player table refused by the host"},
                         {9, comGameSession::eResult_ConnectionError, "Respuesta ResJoinGame desconocida"}};
  for (const TCase& c : cases) {
    comGameSession session;
    TLog log;
    qotNetConnection accepted;
    ASSERT_TRUE(Join(session, log, accepted));
    EXPECT_EQ(session.GetStatus(), 1);
    Answer(accepted, c.code, -1);
    ASSERT_TRUE(Pump([&] { return !log.events.empty(); })) << c.code;
    EXPECT_EQ(log.events[0].result, c.result);
    EXPECT_EQ(log.events[0].text, c.text);
    EXPECT_EQ(session.GetStatus(), 4);
    EXPECT_FALSE(session.GetLocalPlayerId().IsValid());
  }
}

// Tables from the host past the bounds are not taken; one at the bounds is.
TEST_F(LanClient, TablesPastTheBoundsAreNotTaken) {
  comGameSession session;
  TLog log;
  qotNetConnection accepted;
  ASSERT_TRUE(Joined(session, log, accepted));
  accepted.Send(Desc(accepted, "InfPlayerAdded"), Table(Bloated(Player(2, false, 2, "Bea"), 5000, 0)), 0);
  accepted.Send(Desc(accepted, "InfPlayerAdded"), Table(Bloated(Player(3, false, 2, "Cid"), 0, 1 << 20)), 0);
  CPropTable match;
  match.CreateBody();
  comTableInfo::SetMatchName(match, HashStringCS(std::string(200000, 'm').c_str()));
  accepted.Send(Desc(accepted, "RefreshMatchInfo"), Table(match), 0);
  const size_t atTheBounds = com::kMaxPeerTableKeys - 8;
  accepted.Send(Desc(accepted, "InfPlayerAdded"),
                Table(Bloated(Player(4, false, 2, "Dan"), int(atTheBounds), com::kMaxPlayerNameBytes)), 0);
  ASSERT_TRUE(Pump([&] { return session.FindPlayer(qotNetInt64(4ll)) != nullptr; }));
  EXPECT_EQ(session.FindPlayer(qotNetInt64(2ll)), nullptr);
  EXPECT_EQ(session.FindPlayer(qotNetInt64(3ll)), nullptr);
  EXPECT_TRUE(comTableInfo::GetMatchName(session.GetMatchInfo()).IsEmpty());
  EXPECT_EQ(comPlayerInfo::GetPlayerName(session.FindPlayer(qotNetInt64(4ll))->mProperties).GetLength(),
            com::kMaxPlayerNameBytes);
}

TEST_F(LanClient, ClientFollowsTheHostThroughTheWholeSession) {
  comGameSession session;
  TLog log;
  qotNetConnection accepted;
  ASSERT_TRUE(Join(session, log, accepted));
  {
    CPropTable ask;
    ASSERT_TRUE(Last("AskJoinGame")->data.ToPropTable(ask));
    EXPECT_EQ(comPlayerInfo::GetPlayerName(ask), HashStringCS("Ana"));
    EXPECT_FALSE(comPlayerInfo::IsLeader(ask));
    bool ready = true;
    EXPECT_TRUE(ask.GetValue<bool>(HashStringNS("IsReadyToLoad"), ready));
    EXPECT_FALSE(ready);
  }
  com::CGameSessionClient* client = static_cast<com::CGameSessionClient*>(session.Get());
  TChatLog chat;
  const s32 key = chat.Subscribe(session);
  ASSERT_GE(key, 0);
  const std::vector<comMsgParams>& chats = chat.got;

  Answer(accepted, 1, 7);
  ASSERT_TRUE(Pump([&] { return session.GetStatus() == 2; }));
  EXPECT_EQ(session.GetLocalPlayerId(), qotNetInt64(7ll));
  // No host yet: nothing can be addressed.
  EXPECT_FALSE(session.GetHostId().IsValid());
  EXPECT_FALSE(session.SendTo(qotNetInt64(1ll), session.GetMsgDesc(key, HashStringNS("Chat")), qotNetData(), 0));

  accepted.Send(Desc(accepted, "InfPlayerAdded"), Table(Player(1, true, 2, "Host")), 0);
  CPropTable match;
  match.CreateBody();
  comTableInfo::SetGameMode(match, HashStringNS("dm"));
  comTableInfo::SetMatchId(match, qotNetInt64(5ll));
  accepted.Send(Desc(accepted, "RefreshMatchInfo"), Table(match), 0);
  accepted.Send(Desc(accepted, "InfPlayerAdded"), Table(Player(7, false, -1, "Ana")), 0);
  ASSERT_TRUE(Pump([&] { return session.GetStatus() == 3; }));
  EXPECT_EQ(session.GetHostId(), qotNetInt64(1ll));
  ASSERT_EQ(session.GetPlayers().size(), 2u);
  EXPECT_EQ(log.Count(comGameSession::eResult_PlayerAdded), 2);
  EXPECT_EQ(log.events.back().result, comGameSession::eResult_SessionReady);
  EXPECT_EQ(comTableInfo::GetGameMode(session.GetMatchInfo()), HashStringNS("dm"));
  // Its own move to Lobby went to the host as a broadcast of the player's table.
  ASSERT_TRUE(Pump([&] { return Count("RefreshInfoPlayer") > 0; }));
  {
    const TReceived* refresh = Last("RefreshInfoPlayer");
    EXPECT_EQ(refresh->flags & 1u, 1u);
    CPropTable table;
    ASSERT_TRUE(refresh->data.ToPropTable(table));
    EXPECT_EQ(comPlayerInfo::GetPlayerId(table), qotNetInt64(7ll));
    EXPECT_EQ(comPlayerInfo::GetLoadState(table), ePlayer_Lobby);
  }

  // A second client's broadcasts reach this one relayed by the host, with flag bit 0: they are
  // not the host's word, whatever they claim.
  TConnLog otherLog;
  qotNetConnection other;
  ASSERT_TRUE(other.Connect("127.0.0.1", server.GetPort(), otherLog.Delegate(), true));
  ASSERT_TRUE(Pump([&] { return otherLog.Has(NetConnection::eResult_Connected); }));
  other.Send(Desc(other, "InfPlayerAdded"), Table(Player(99, true, 2, "Mallory")), 1);
  com::TTypeKickPlayer kick;
  other.Send(Desc(other, "KickPlayer"), com::MakeKickPlayerData(kick), 1);
  other.Send(Desc(other, "StartLoadNow"), Table(match), 1);
  other.Send(Desc(other, "CancelLoad"), qotNetData(), 1);
  other.Send(Desc(other, "Chat"), qotNetData::CreateWithData(nullptr, -2, "hi", 2), 1);
  ASSERT_TRUE(Pump([&] { return !chats.empty(); }));
  Rounds(20);
  EXPECT_EQ(session.GetHostId(), qotNetInt64(1ll));
  EXPECT_EQ(session.FindPlayer(qotNetInt64(99ll)), nullptr);
  EXPECT_EQ(log.Count(comGameSession::eResult_KickedByHost), 0);
  EXPECT_EQ(log.Count(comGameSession::eResult_StartLoadReceived), 0);
  EXPECT_EQ(log.Count(comGameSession::eResult_LoadCancelled), 0);
  // The application's own messages do come that way, attributed to the host.
  EXPECT_EQ(chats[0].mSender, qotNetInt64(1ll));
  EXPECT_EQ(chats[0].GetFlags() & 1u, 1u);
  EXPECT_EQ(chats[0].mHeader & 0xFFFF, 201u);  // the id of the application's table

  // A client addresses nobody but the host.
  const comMsgDesc chatDesc = session.GetMsgDesc(key, HashStringNS("Chat"));
  EXPECT_FALSE(session.SendTo(qotNetInt64(7ll), chatDesc, qotNetData::CreateWithData(nullptr, -2, "x", 1), 0));
  EXPECT_TRUE(session.SendTo(qotNetInt64(1ll), chatDesc, qotNetData::CreateWithData(nullptr, -2, "to", 2), 0));
  EXPECT_TRUE(session.Broadcast(chatDesc, qotNetData::CreateWithData(nullptr, -2, "all", 3), 0));
  ASSERT_TRUE(Pump([&] { return Count("Chat") >= 3; }));
  std::vector<u32> chatFlags;
  for (const TReceived& r : received)
    if (r.name == "Chat" && r.data.GetSize() > 0 && std::string(reinterpret_cast<const char*>(r.data.GetBuffer()),
                                                                 size_t(r.data.GetSize())) != "hi")
      chatFlags.push_back(r.flags & 1u);
  EXPECT_EQ(chatFlags, (std::vector<u32>{0u, 1u}));

  // Kicks: an unknown kind changes nothing; 1 is for ping, 0 by the host.
  for (s32 type : {2, 1, 0}) {
    kick.mType = type;
    accepted.Send(Desc(accepted, "KickPlayer"), com::MakeKickPlayerData(kick), 0);
  }
  ASSERT_TRUE(Pump([&] { return log.Count(comGameSession::eResult_KickedByHost) == 1; }));
  const size_t kicks = log.events.size();
  EXPECT_EQ(log.events[kicks - 2].result, comGameSession::eResult_KickedByPing);
  EXPECT_EQ(log.events[kicks - 1].result, comGameSession::eResult_KickedByHost);

  // The host's own messages: load cancelled, start loading with the match table.
  accepted.SendEmpty(Desc(accepted, "CancelLoad"), 0);
  accepted.Send(Desc(accepted, "StartLoadNow"), Table(match), 0);
  ASSERT_TRUE(Pump([&] { return log.Count(comGameSession::eResult_StartLoadReceived) == 1; }));
  EXPECT_EQ(log.Count(comGameSession::eResult_LoadCancelled), 1);

  // Removals: an unknown id is ignored, a known one is told once and leaves the lists.
  accepted.Send(Desc(accepted, "InfPlayerRemoved"), com::MakePlayerIdData(qotNetInt64(55ll)), 0);
  accepted.Send(Desc(accepted, "InfPlayerRemoved"), com::MakePlayerIdData(qotNetInt64(1ll)), 0);
  ASSERT_TRUE(Pump([&] { return session.FindPlayer(qotNetInt64(1ll)) == nullptr; }));
  EXPECT_EQ(log.Count(comGameSession::eResult_PlayerRemoved), 1);

  // Local moves go to the host; with the host gone there is no one to tell.
  client->EndGame();
  client->Update();
  EXPECT_EQ(log.Count(comGameSession::eResult_GameEnded), 1);

  session.RequestClose();
  ASSERT_TRUE(Pump([&] { return log.Count(comGameSession::eResult_Closed) == 1; }));

  // The host going away is a connection error.
  accepted.Reset();
  serverLog.others.clear();
  server.Reset();
  ASSERT_TRUE(Pump([&] { return log.Count(comGameSession::eResult_ConnectionError) > 0; }, 8000));
  EXPECT_EQ(log.events.back().text, "Connection Error with the server");
}

TEST_F(LanClient, OwnRecordArrivingFramesAfterTheMatchTableStillLeadsToTheLobby) {
  comGameSession session;
  TLog log;
  qotNetConnection accepted;
  ASSERT_TRUE(Joined(session, log, accepted));
  accepted.Send(Desc(accepted, "InfPlayerAdded"), Table(Player(1, true, 2, "Host")), 0);
  CPropTable match;
  match.CreateBody();
  comTableInfo::SetGameMode(match, HashStringNS("dm"));
  accepted.Send(Desc(accepted, "RefreshMatchInfo"), Table(match), 0);
  ASSERT_TRUE(Pump([&] { return session.GetHostId().IsValid() && session.GetMatchInfo().Size() > 0 &&
                                 comTableInfo::GetGameMode(session.GetMatchInfo()) == HashStringNS("dm"); }));
  Rounds(10);
  accepted.Send(Desc(accepted, "InfPlayerAdded"), Table(Player(7, false, -1, "Ana")), 0);
  ASSERT_TRUE(Pump([&] { return session.GetStatus() == 3; }));
  ASSERT_NE(session.FindPlayer(qotNetInt64(7ll)), nullptr);
  EXPECT_EQ(session.FindPlayer(qotNetInt64(7ll))->GetState(), ePlayer_Lobby);
  ASSERT_TRUE(Pump([&] { return Count("RefreshInfoPlayer") > 0; }));
}

// A host that speaks another protocol version: the connection refuses it, and the session says so
// instead of waiting for ever for the join answer.
TEST_F(LanClient, HostOfAnotherProtocolVersionEndsTheSession) {
  // The far end of the mixed socket, speaking the connection's control frames by hand: "ready",
  // then a version answer one past the client's.
  struct TFakeHost {
    qotNetSocket listening, link;
    std::vector<u8> bytes;
    void OnEvent(qotNetSocket& s, qotNetSocket& other, qotNetSocket::EResult result, unsigned channel) {
      if (result == qotNetSocket::eResult_Accepted) link = other;
      if (s == listening) return;
      if (result == qotNetSocket::eResult_Ready) Send(1, {});
      if (result != qotNetSocket::eResult_Data || channel != 0) return;
      u8 chunk[4096];
      for (s32 n; (n = s.Receive(0, chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
      while (bytes.size() >= 8) {
        const u32 length = u32(bytes[4]) | u32(bytes[5]) << 8 | u32(bytes[6]) << 16 | u32(bytes[7]) << 24;
        if (bytes.size() < 8 + length) break;
        const u16 id = u16(bytes[0] | bytes[1] << 8);
        bytes.erase(bytes.begin(), bytes.begin() + 8 + length);
        // "AskVersionOk" (10) answered by "ResVersionOk" (11).
        if (id == 10) {
          const u32 other = u32(qot::CNetDispatcher::kProtocolVersion + 1);
          Send(11, {u8(other), u8(other >> 8), u8(other >> 16), u8(other >> 24)});
        }
      }
    }
    void Send(u16 id, const std::vector<u8>& payload) {
      std::vector<u8> f = {u8(id), u8(id >> 8), 0, 0, u8(payload.size()), 0, 0, 0};
      f.insert(f.end(), payload.begin(), payload.end());
      link.Send(f.data(), s32(f.size()), 0);
    }
  } host;
  const qotNetSocket::TEventDelegate events(&host, &TFakeHost::OnEvent);
  ASSERT_TRUE(host.listening.CreateMIX("", 0, 0, events, events, 0));
  ASSERT_TRUE(Pump([&] { return host.listening.GetPort() != 0; }));
  CPropTable match;
  match.CreateBody();
  comTableInfo::SetServerEndpoint(match, HashStringNS("127.0.0.1"), u16(host.listening.GetPort()), qotNetInt64());
  CPropTable local;
  local.CreateBody();
  comGameSession session;
  TLog log;
  ASSERT_TRUE(CGameSessionClient::Create(session, match, local, log.Delegate(), nullptr));
  ASSERT_TRUE(Pump([&] { return !log.events.empty(); }));
  EXPECT_EQ(log.events[0].result, comGameSession::eResult_ConnectionError);
  EXPECT_EQ(log.events[0].text, "Incompatible connection with the server");
  EXPECT_FALSE(session.GetLocalPlayerId().IsValid());
  session.Reset();
  host.link.Reset();
  host.listening.Reset();
}

TEST_F(LanClient, ConnectionThatCannotStartLeavesTheHandleEmpty) {
  comGameSession session;
  TLog log;
  CPropTable match;
  match.CreateBody();
  comTableInfo::SetServerEndpoint(match, HashStringNS("127.0.0.1"), 0, qotNetInt64());
  CPropTable local;
  local.CreateBody();
  const bool made = CGameSessionClient::Create(session, match, local, log.Delegate(), nullptr);
  EXPECT_EQ(made, session.IsValid());
  EXPECT_TRUE(log.events.empty());
}

}  // namespace
