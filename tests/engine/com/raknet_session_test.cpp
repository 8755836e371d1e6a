// The networking-kit game session with kit peers on 127.0.0.1: a rooms server and the players' peers,
// each fed as the multiplayer back end feeds it (its packets to the direct-connection component and
// the session, its rooms answers through the plug-in). Creation and join by filter, quick match,
// member links, frames both ways, host migration and the close; then the session's own steps with no
// server: time-outs, the member list of a room, listener choice and migration edge cases.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ComTest.h"
#include "com/comNames.h"
#include "com/game_session/CGameSession_RakNet.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/kit/RakPeer.h"
#include "com/rooms/RoomsPlugin.h"
#include "support/RakNetSessionSide.h"

namespace {
using namespace qoz;
using namespace qoz::com;
using namespace qoz::com::kit;
using Session = CGameSession_RakNet;
using namespace qoz::test;

struct RakNetSession : test::ComTest {
  std::optional<TRoomsServer> rooms;
  std::vector<std::unique_ptr<TSide>> sides;

  void SetUp() override {
    ComTest::SetUp();
    rooms.emplace();
    ASSERT_TRUE(rooms->started);
  }
  void TearDown() override {
    sides.clear();
    rooms.reset();
    ComTest::TearDown();
  }
  SystemAddress ServerAddress() const { return SystemAddress(0x7F000001u, rooms->Port()); }
  bool Until(const std::function<bool()>& done, int ms = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      rooms->Drain();
      for (auto& s : sides) s->Pump();
      Round();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
    }
  }
  // A side connected to the rooms server and logged in, its own port its only port everywhere.
  TSide& AddSide(bool scramble = false) {
    sides.push_back(std::make_unique<TSide>(scramble));
    TSide& s = *sides.back();
    EXPECT_TRUE(s.started);
    s.server = ServerAddress();
    EXPECT_EQ(s.peer.Connect("127.0.0.1", s.server.port, nullptr, 0), CONNECTION_ATTEMPT_STARTED);
    EXPECT_TRUE(Until([&] { return s.peer.IsConnected(AddressOrGUID(s.server)); }));
    s.rooms.SetServerAddress(s.server);
    Login_Func login;
    login.userGuid = s.Guid();
    login.userName = RakString::FormatString("quill%u", unsigned(sides.size()));
    login.clientValue = 0;
    for (dtl::vector<u16>* list : {&login.list1, &login.list2, &login.list3}) list->push_back(s.Port());
    EXPECT_TRUE(s.rooms.ExecuteFunc(&login));
    EXPECT_TRUE(Until([&] { return s.loginResult != -1; }));
    EXPECT_EQ(s.loginResult, REC_SUCCESS);
    return s;
  }
  // Both in the room, linked, with the other as a player in the lobby and the session ready.
  bool Met(TSide& a, TSide& b) {
    return Until([&] {
      for (auto [x, y] : {std::pair<TSide*, TSide*>{&a, &b}, {&b, &a}}) {
        if (!x->S() || x->S()->GetMatchmakingState() != Session::eMM_Connected) return false;
        if (x->session.GetStatus() != CGameSession::eStatus_Ready) return false;
        const comPlayerInfo* p = x->Sees(*y);
        if (!p || p->GetState() != ePlayer_Lobby) return false;
      }
      return true;
    });
  }
};

TEST_F(RakNetSession, ARoomMadeThenJoinedByItsIdLinksThePlayersWhoTalkMigrateTheHostAndClose) {
  TSide& a = AddSide();
  TSide& b = AddSide();
  ASSERT_TRUE(a.Start(Session::eRequest_CreateRoom, Match(), "ana"));
  ASSERT_TRUE(Until([&] { return a.S()->GetMatchmakingState() == Session::eMM_Connected; }));
  EXPECT_TRUE(a.session.IsHost());
  EXPECT_EQ(a.session.GetHostId(), a.Id());
  // "MaxFactions" 2 x "MaxPlayersForFaction" 4: the moderator and 7 public slots.
  const qotNetInt64 matchId = comTableInfo::GetMatchId(a.session.GetMatchInfo());
  ASSERT_TRUE(matchId.IsValid());
  const Room* room = rooms->plugin.roomsContainer.GetRoomFromId(RoomID(matchId.GetValue()));
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->GetTotalSlots().publicSlots, 7);
  EXPECT_EQ(std::string(room->GetRoomName()), std::string("Room_ana_") + a.Guid().ToString());
  // A room of one: connected at once, progress full.
  EXPECT_NE(std::find(a.progress.begin(), a.progress.end(), "PROGRESS_MSG_GAME_SESSION_CONNECTING_OTHER_PLAYERS 1/1"),
            a.progress.end());

  // Joined by filter on "Room id": only the low 32 bits of "MatchId" name the room.
  CPropTable join = Match();
  comTableInfo::SetMatchId(join, qotNetInt64(static_cast<unsigned long long>((1ull << 32) | matchId.GetValue())));
  ASSERT_TRUE(b.Start(Session::eRequest_JoinByFilter, join, "bea"));
  ASSERT_TRUE(Met(a, b));
  EXPECT_FALSE(b.session.IsHost());
  EXPECT_EQ(b.session.GetHostId(), a.Id());
  EXPECT_TRUE(b.Sees(a)->IsLeader());
  EXPECT_EQ(comTableInfo::GetMatchId(b.session.GetMatchInfo()), matchId);
  // The greater GUID listens, the other talks; each link is direct.
  const bool aListens = a.Guid().g > b.Guid().g;
  EXPECT_EQ(a.S()->GetKitRecord(b.Id())->mListener, aListens ? 1 : 0);
  EXPECT_EQ(b.S()->GetKitRecord(a.Id())->mListener, aListens ? 0 : 1);
  EXPECT_EQ(a.S()->GetKitRecord(b.Id())->mLink, u32(Session::eLink_Direct));

  // Frames both ways, each from its sender's own GUID.
  a.ListenForChat();
  b.ListenForChat();
  ASSERT_TRUE(a.Chat(b, "hello bea"));
  ASSERT_TRUE(b.Chat(a, "hello ana"));
  ASSERT_TRUE(Until([&] { return !a.chats.empty() && !b.chats.empty(); }));
  EXPECT_EQ(b.chats[0], "hello bea");
  EXPECT_EQ(b.chatSenders[0], a.Guid().g);
  EXPECT_EQ(a.chats[0], "hello ana");
  // Nobody outside the session is sent to.
  EXPECT_FALSE(a.session.SendTo(qotNetInt64(0x1234ll), a.session.GetMsgDesc(a.chatKey, HashStringNS("Quill_Chat")),
                                qotNetData::CreateWithData(nullptr, -2, "x", 1), 0));

  // A message without payload is a 9-byte packet: 129, its id, its flags, a zero length.
  struct TPings {
    u32 count = 0;
    void On(const comMsgParams& p) { count += p.mData.IsValid() ? 100 : 1; }
  } pings;
  const comMsgReg::TIdTableData pingTable[] = {{"Quill_Ping", 202}};
  for (TSide* s : {&a, &b}) {
    s->session.AddIdTable(pingTable, 1);
    ASSERT_TRUE(s->S()->Subscribe(s->chatKey, HashStringNS("Quill_Ping"), TComMsgHandler(&pings, &TPings::On)));
  }
  b.gamePackets.clear();
  ASSERT_TRUE(a.session.SendTo(b.Id(), a.session.GetMsgDesc(a.chatKey, HashStringNS("Quill_Ping")), qotNetData(), 0));
  ASSERT_TRUE(Until([&] { return pings.count == 1; }));
  ASSERT_EQ(b.gamePackets.size(), 1u);
  EXPECT_EQ(b.gamePackets[0], (std::vector<u8>{129, 202, 0, 0, 0, 0, 0, 0, 0}));

  // A payload that does not fit its message is not sent, and the send says so.
  const comMsgDesc chat = a.session.GetMsgDesc(a.chatKey, HashStringNS("Quill_Chat"));
  EXPECT_FALSE(a.session.SendTo(b.Id(), chat, qotNetData::CreateWithData(dtl::TypeId<CPropTable>::Get(), -2, "x", 1), 0));

  // The link to bea is reported lost: what ana sends meanwhile is kept (an unreliable message is
  // dropped), up to the bound of bytes a player may hold, and goes again in order once the link is back.
  auto reportLost = [&] {
    Packet* lost = RakPeer::AllocatePacket(1);
    lost->data[0] = ID_CONNECTION_LOST;
    lost->guid = b.Guid();
    lost->systemAddress = b.peer.GetMyBoundAddress(0);
    a.S()->OnKitPacket(lost);
    a.peer.DeallocatePacket(lost);
  };
  reportLost();
  EXPECT_EQ(a.S()->GetKitRecord(b.Id())->mLink, u32(Session::eLink_Lost));
  for (const char* text : {"kept 1", "kept 2", "kept 3"}) EXPECT_TRUE(a.Chat(b, text));
  EXPECT_TRUE(a.session.SendTo(b.Id(), chat, qotNetData::CreateWithData(nullptr, -2, "gone", 4), 2));
  EXPECT_EQ(a.S()->GetKitRecord(b.Id())->mUnsent.GetCount(), 3u);
  a.config.mMaxUnsentBytesPerPlayer = 3 * 14;
  EXPECT_FALSE(a.Chat(b, "kept 4"));
  EXPECT_EQ(a.S()->GetKitRecord(b.Id())->mUnsent.GetCount(), 3u);
  TResultConexion back;
  back.guid = b.Guid();
  back.address = b.peer.GetMyBoundAddress(0);
  back.result = Session::eLink_Direct;
  a.S()->OnDirectConnectResult(back);
  EXPECT_EQ(a.S()->GetKitRecord(b.Id())->mUnsent.GetCount(), 0u);
  ASSERT_TRUE(Until([&] { return b.chats.size() == 4; }));
  EXPECT_EQ(b.chats, (std::vector<std::string>{"hello bea", "kept 1", "kept 2", "kept 3"}));

  // The load: the host starts it (10), bea is told through the room server (11) and loads; once
  // both finished the host moves bea to playing.
  EXPECT_FALSE(b.session.StartLoad());
  ASSERT_TRUE(a.session.StartLoad());
  ASSERT_TRUE(Until([&] { return a.Heard(comGameSession::eResult_LoadStarted) && b.Heard(comGameSession::eResult_StartLoadReceived); }));
  EXPECT_EQ(b.Sees(b)->GetState(), ePlayer_Loading);
  b.session.LoadFinished();
  a.session.LoadFinished();
  ASSERT_TRUE(Until([&] { return a.Sees(b)->GetState() == ePlayer_Playing && b.Sees(b)->GetState() == ePlayer_Playing; }));

  // The moderator leaves: the room server makes bea its moderator, and ana's close ends in 19.
  a.session.RequestClose();
  ASSERT_TRUE(Until([&] { return b.Heard(comGameSession::eResult_MigrationFinished) && a.Heard(comGameSession::eResult_Closed); }));
  EXPECT_TRUE(b.session.IsHost());
  EXPECT_EQ(b.session.GetHostId(), b.Id());
  EXPECT_TRUE(b.Heard(comGameSession::eResult_MigrationFinished, "#" + std::to_string(b.Guid().g)));
  EXPECT_EQ(a.S()->GetCloseState(), Session::eClose_Closed);
  ASSERT_TRUE(Until([&] { return b.Sees(a) == nullptr; }));
  EXPECT_TRUE(b.Heard(comGameSession::eResult_PlayerRemoved, "#" + std::to_string(a.Guid().g)));
  // 19 is told once.
  Rounds(5);
  u32 closed = 0;
  for (const auto& r : a.results) closed += r.first == comGameSession::eResult_Closed;
  EXPECT_EQ(closed, 1u);
}

TEST_F(RakNetSession, TwoQuickMatchesMeetInAQuickJoinRoomAndTalkScrambled) {
  TSide& a = AddSide(true);
  TSide& b = AddSide(true);
  // "MinFactions" 1 x "MinPlayersForFaction" 2: two players make a match.
  ASSERT_TRUE(a.Start(Session::eRequest_QuickJoin, Match(), "ana"));
  ASSERT_TRUE(b.Start(Session::eRequest_QuickJoin, Match(), "bea"));
  EXPECT_EQ(a.progress.front(), "PROGRESS_MSG_GAME_SESSION_LOOKING_FOR_MATCH 0/1");
  ASSERT_TRUE(Met(a, b));
  EXPECT_NE(rooms->plugin.roomsContainer.GetRoomFromName("Quick Join 1"), nullptr);
  EXPECT_NE(std::find(a.progress.begin(), a.progress.end(), "PROGRESS_MSG_GAME_SESSION_LOOKING_FOR_MATCH 1/1"), a.progress.end());
  ASSERT_NE(a.S()->GetScrambler(), nullptr);
  EXPECT_TRUE(a.S()->GetKitRecord(b.Id())->mScramble);
  EXPECT_EQ(a.session.IsHost() + b.session.IsHost(), 1);
  // The room server may announce a member the room's list already held: its link is left alone.
  kit::RoomMemberJoinedRoom_Notification again;
  again.roomId = RoomID(comTableInfo::GetMatchId(a.session.GetMatchInfo()).GetValue());
  again.joinedRoomResult = JoinedRoom({Member(b.Guid().g, RMM_PUBLIC, 1, 0, {b.Port()})}, again.roomId);
  again.joinedRoomResult.joiningMemberGuid = b.Guid();
  a.S()->RoomMemberJoinedRoom_Callback(SystemAddress(), &again);
  EXPECT_TRUE(a.S()->GetPending().empty());
  EXPECT_EQ(a.S()->GetKitRecord(b.Id())->mLink, u32(Session::eLink_Direct));
  Rounds(20);
  ASSERT_NE(a.S()->GetKitRecord(b.Id()), nullptr);
  EXPECT_TRUE(Session::IsLinked(a.S()->GetKitRecord(b.Id())->mLink));
  a.ListenForChat();
  b.ListenForChat();
  ASSERT_TRUE(a.Chat(b, "scrambled hello"));
  ASSERT_TRUE(b.Chat(a, "and back"));
  ASSERT_TRUE(Until([&] { return !a.chats.empty() && !b.chats.empty(); }));
  EXPECT_EQ(b.chats[0], "scrambled hello");
  EXPECT_EQ(a.chats[0], "and back");

  // Development traffic: each period 3 "testing_RakNet" messages of 1 to 2,000 bytes (2,000 bytes
  // a second over 1,000 ms), from the engine's generator.
  struct TSizes {
    std::vector<s32> sizes;
    void On(const comMsgParams& p) { sizes.push_back(p.mData.GetSize()); }
  } got;
  std::vector<s32>& sizes = got.sizes;
  const comMsgDesc testing = b.S()->GetMsgReg().FindMsgById(Session::kTestingMsgId);
  ASSERT_TRUE(testing.IsValid());
  const TComMsgHandler count(&got, &TSizes::On);
  testing.AddHandler(count);
  a.config.mRandomTrafficEnabled = true;
  a.config.mRandomTrafficPeriodMs = 100;
  a.config.mRandomTrafficPacketMinCount = a.config.mRandomTrafficPacketMaxCount = 3;
  a.config.mRandomTrafficBytesPerSecondMin = a.config.mRandomTrafficBytesPerSecondMax = 20000;
  ASSERT_TRUE(Until([&] { return sizes.size() >= 6; }));
  for (s32 size : sizes) {
    EXPECT_GE(size, 1);
    EXPECT_LE(size, 2000);
  }
  testing.RemoveHandler(count);
  // Leaving the room lets its key go at once, not only when the session ends.
  a.session.RequestClose();
  EXPECT_EQ(a.S()->GetScrambler(), nullptr);
}

TEST_F(RakNetSession, AQuickMatchAsksForTheMinimumAndOnlyThePartyLeaderMayQueue) {
  TSide& a = AddSide();
  // "MinFactions" 2 x "MinPlayersForFaction" 4: at least 8 players, for 15 s.
  ASSERT_TRUE(a.Start(Session::eRequest_QuickJoin, Match("deathmatch", 2, 4, 2, 4), "ana"));
  PerGameRoomsContainer* title = rooms->plugin.roomsContainer.GetPerGameRoomsContainer("QUILLBRAWLER");
  ASSERT_NE(title, nullptr);
  ASSERT_TRUE(Until([&] { return title->quickJoinList.size() == 1; }));
  EXPECT_EQ(title->quickJoinList[0]->networkedQuickJoinUser.minimumPlayers, 8);
  EXPECT_EQ(title->quickJoinList[0]->networkedQuickJoinUser.timeout, 15000u);
  // A party quick match naming a party that does not queue: 24, then 22.
  TSide& b = AddSide();
  b.party = RakNetGUID(987654);
  ASSERT_TRUE(b.Start(Session::eRequest_PartyQuickJoin, Match(), "bea"));
  ASSERT_TRUE(Until([&] { return b.Heard(comGameSession::eResult_NoMatchesFound); }));
  ASSERT_GE(b.results.size(), 2u);
  EXPECT_EQ(b.results[b.results.size() - 2].first, comGameSession::eResult_InvitedMatchNotJoinable);
  EXPECT_EQ(b.S()->GetMatchmakingState(), Session::eMM_Over);
}

// ---- without a server ----

struct RakNetSessionAlone : test::ComTest {
  std::unique_ptr<TSide> side;
  void SetUp() override {
    ComTest::SetUp();
    side = std::make_unique<TSide>();
  }
  void TearDown() override {
    side.reset();
    ComTest::TearDown();
  }
};

TEST_F(RakNetSessionAlone, MatchmakingThatGetsNoAnswerTimesOut) {
  UseTestClock(1000);
  struct TCase {
    s32 request;
    s32 result;
    const char* text;
  } cases[] = {{Session::eRequest_CreateRoom, comGameSession::eResult_ConnectionError, "Timeout"},
               {Session::eRequest_JoinByFilter, comGameSession::eResult_ConnectionError, "Timeout"},
               {Session::eRequest_QuickJoin, comGameSession::eResult_NoMatchesFound, "QuickJoinExpired"}};
  for (const TCase& c : cases) {
    side->results.clear();
    ASSERT_TRUE(side->Start(c.request, Match(), "ana"));
    Rounds(4);
    EXPECT_TRUE(side->results.empty()) << c.request;
    Rounds(20);
    ASSERT_EQ(side->results.size(), 1u) << c.request;
    EXPECT_EQ(side->results[0], std::make_pair(c.result, std::string(c.text)));
    EXPECT_EQ(side->S()->GetMatchmakingState(), Session::eMM_Over);
  }
}

TEST_F(RakNetSessionAlone, EnteringARoomWaitsForTheMembersBeforeItAndTheHost) {
  ASSERT_TRUE(side->Start(Session::eRequest_QuickJoin, Match(), "ana"));
  Session& s = *side->S();
  const u64 me = side->Guid().g;
  // The moderator first, then a member, then this player (index 2), then one after it. Every other
  // member opened a UPnP port (so is reachable); this player has none and NAT type 4.
  std::vector<RoomMemberDescriptor> members = {
      Member(me + 1, RMM_MODERATOR, 0, 1, {5000, 5001, 5002}), Member(me - 1, RMM_PUBLIC, 1, 2, {6000}),
      Member(me, RMM_PUBLIC, 2, 4, {}), Member(me + 2, RMM_PUBLIC, 3, 4, {})};
  side->progress.clear();
  kit::QuickJoinEnteredRoom_Notification entered;
  entered.joinedRoomResult = JoinedRoom(members);
  s.QuickJoinEnteredRoom_Callback(SystemAddress(), &entered);
  EXPECT_EQ(s.GetMatchmakingState(), Session::eMM_InRoom);
  EXPECT_EQ(comTableInfo::GetMatchId(side->session.GetMatchInfo()).GetValue(), 5u);
  EXPECT_EQ(s.GetExpectedConnections(), 2);
  EXPECT_EQ(side->progress.back(), "PROGRESS_MSG_GAME_SESSION_CONNECTING_OTHER_PLAYERS 0/2");
  ASSERT_EQ(s.GetPending().size(), 3u);
  EXPECT_EQ(s.CountDone(), 2u);
  ASSERT_NE(s.FindPlayer(side->Id()), nullptr);
  EXPECT_TRUE(s.FindPlayer(side->Id())->IsReadyToLoad());
  EXPECT_FALSE(side->session.IsHost());
  struct TExpect {
    u64 guid;
    bool beforeMe, host, listener;
  } expect[] = {
      // Only the member is reachable: it listens.
      {me + 1, true, true, false},
      {me - 1, true, false, false},
      // Neither reachable, the same NAT type: the greater GUID listens.
      {me + 2, false, false, false},
  };
  for (const TExpect& e : expect) {
    bool found = false;
    for (const auto& p : s.GetPending())
      if (p.mGuid.GetValue() == e.guid) {
        found = true;
        EXPECT_EQ(p.mBeforeMe, e.beforeMe) << e.guid - me;
        EXPECT_EQ(p.mHost, e.host) << e.guid - me;
        EXPECT_EQ(p.mListener, e.listener) << e.guid - me;
      }
    EXPECT_TRUE(found) << e.guid - me;
  }
  // A member who joins later is not waited for.
  kit::RoomMemberJoinedRoom_Notification joined;
  joined.roomId = 5;
  joined.joinedRoomResult = JoinedRoom({Member(me + 3, RMM_PUBLIC, 4, 0, {})});
  joined.joinedRoomResult.joiningMemberGuid = RakNetGUID(me + 3);
  s.RoomMemberJoinedRoom_Callback(SystemAddress(), &joined);
  EXPECT_EQ(s.GetPending().size(), 4u);
  EXPECT_EQ(s.CountDone(), 2u);
  // Migration to a member still pending tells nothing; to an unknown one, result 5.
  side->results.clear();
  kit::ModeratorChanged_Notification moved;
  moved.roomId = 5;
  moved.newModerator = RakNetGUID(me - 1);
  s.ModeratorChanged_Callback(SystemAddress(), &moved);
  EXPECT_TRUE(side->results.empty());
  EXPECT_EQ(side->session.GetHostId().GetValue(), me - 1);
  moved.newModerator = RakNetGUID(me + 77);
  s.ModeratorChanged_Callback(SystemAddress(), &moved);
  ASSERT_EQ(side->results.size(), 1u);
  EXPECT_EQ(side->results[0],
            std::make_pair(s32(comGameSession::eResult_ConnectionError), std::string("Migracion a un player que no tengo en la lista de players")));
  // Migration to this player: it becomes the host and is told with its own record; moved on to
  // another member, it hosts no more (the room has one host).
  moved.newModerator = RakNetGUID(me);
  s.ModeratorChanged_Callback(SystemAddress(), &moved);
  EXPECT_TRUE(side->session.IsHost());
  EXPECT_EQ(side->results.back().first, comGameSession::eResult_MigrationFinished);
  moved.newModerator = RakNetGUID(me - 1);
  s.ModeratorChanged_Callback(SystemAddress(), &moved);
  EXPECT_FALSE(side->session.IsHost());
  EXPECT_EQ(side->session.GetHostId().GetValue(), me - 1);
  // A link that fails leaves its member pending, to be tried again.
  TResultConexion failed;
  failed.guid = RakNetGUID(me + 2);
  failed.result = 1;
  s.OnDirectConnectResult(failed);
  for (const auto& p : s.GetPending())
    if (p.mGuid.GetValue() == me + 2) EXPECT_EQ(p.mState, 1);
}

TEST_F(RakNetSessionAlone, TheLocalMemberFirstIsConnectedAtOnce) {
  ASSERT_TRUE(side->Start(Session::eRequest_CreateRoom, Match(), "ana"));
  Session& s = *side->S();
  const u64 me = side->Guid().g;
  side->progress.clear();
  s.EnterRoom(JoinedRoom({Member(me, RMM_MODERATOR, 0, 0, {}), Member(me + 5, RMM_PUBLIC, 1, 0, {})}));
  EXPECT_EQ(s.GetExpectedConnections(), 1);
  EXPECT_EQ(side->progress.back(), "PROGRESS_MSG_GAME_SESSION_CONNECTING_OTHER_PLAYERS 1/1");
  EXPECT_TRUE(side->session.IsHost());
  EXPECT_EQ(side->session.GetHostId(), side->Id());
  // Both reachable (NAT type 0): the greater GUID listens.
  EXPECT_EQ(s.GetPending()[0].mListener, me > me + 5);
  Rounds(2);
  EXPECT_EQ(s.GetMatchmakingState(), Session::eMM_Connected);
}

TEST_F(RakNetSessionAlone, OperationsThatDoNotApplyChangeNothing) {
  ASSERT_TRUE(side->Start(Session::eRequest_CreateRoom, Match(), "ana"));
  Session& s = *side->S();
  const u64 me = side->Guid().g;
  s.EnterRoom(JoinedRoom({Member(me + 9, RMM_MODERATOR, 0, 0, {}), Member(me, RMM_PUBLIC, 1, 0, {})}));
  comPlayerInfo* local = s.FindPlayer(side->Id());
  ASSERT_NE(local, nullptr);
  const s32 state = local->GetState();
  // Not the host: no start of the load, and no ready flag refused to a client.
  EXPECT_FALSE(side->session.StartLoad());
  side->session.EndGame();
  side->session.BackToLobby();
  EXPECT_EQ(s.FindPlayer(side->Id())->GetState(), state);
  // A send to all with only the local player sends nothing and answers 1.
  side->ListenForChat();
  EXPECT_EQ(s.SendMsgToAll(side->session.GetMsgDesc(side->chatKey, HashStringNS("Quill_Chat")),
                           qotNetData::CreateWithData(nullptr, -2, "x", 1), 0, 0),
            1);
}

}  // namespace

namespace {

TEST_F(RakNetSessionAlone, AListenerMayDropTheLastHandleWhileTheSessionStillHasMoreToTell) {
  ASSERT_TRUE(side->Start(Session::eRequest_QuickJoin, Match(), "ana"));
  // Code 159: 23 then 22; the game lets its handle go at the first.
  side->dropOnResult = true;
  kit::AddUserToQuickJoin_Func refused;
  refused.userGuid = side->Guid();
  refused.resultCode = REC_ADD_TO_QUICK_JOIN_YOU_MUST_BE_THE_LEADER;
  const u32 callbacks = side->rooms.GetRoomsCallbackCount();
  side->S()->AddUserToQuickJoin_Callback(SystemAddress(), &refused);
  // The session held itself through the call, and went when it returned.
  ASSERT_EQ(side->results.size(), 2u);
  EXPECT_EQ(side->results[0].first, comGameSession::eResult_PartyLeaderRequired);
  EXPECT_EQ(side->results[1].first, comGameSession::eResult_NoMatchesFound);
  EXPECT_FALSE(side->session.IsValid());
  // The session left the plug-in's callbacks as it went.
  EXPECT_EQ(side->rooms.GetRoomsCallbackCount(), callbacks - 1);
}

TEST_F(RakNetSessionAlone, AHandleKeptPastItsBackEndSeesTheBackEndGone) {
  ASSERT_TRUE(side->Start(Session::eRequest_CreateRoom, Match(), "ana"));
  const comGameSession kept = side->session;
  const qotNetInt64 me = side->Id();
  side.reset();
  ASSERT_TRUE(kept.IsValid());
  EXPECT_FALSE(kept.GetLocalPlayerId().IsValid());
  EXPECT_FALSE(kept.SendTo(me, comMsgDesc(), qotNetData(), 0));
  qotNetInt64 matchId, serverId, remoteId;
  dtl::string address;
  u16 port = 1;
  kept.GetConnectionInfo(matchId, serverId, address, port, remoteId);
  EXPECT_EQ(port, 0u);
  kept.RequestClose();
}

}  // namespace
