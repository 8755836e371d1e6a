// The game session base: the empty handle, player bookkeeping, the status rule and notification
// delivery while listeners change the session under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ComTest.h"
#include "com/comNames.h"
#include "com/game_session/CGameSession.h"
#include "qot/mem/CreateObjects.h"
#include "support/AssertCapture.h"

namespace {
using namespace qoz;
using com::CGameSession;
using EResult = comGameSession::EResult;

// A session whose back-end operations only keep the tables.
class TestSession : public CGameSession {
 public:
  bool host = false;
  qotNetInt64 local;
  qotNetInt64 hostId;
  bool arrived = true;

  void RequestClose() override {}
  qotNetInt64 GetHostId() const override { return hostId; }
  bool IsHost() const override { return host; }
  bool GetConnectMode() const override { return false; }
  qotNetConnectionStats* GetConnectionStats() const override { return nullptr; }
  void LoadFinished() override {}
  bool SendTo(const qotNetInt64&, const comMsgDesc&, u32) override { return false; }
  bool SendTo(const qotNetInt64&, const comMsgDesc&, const qotNetData&, u32) override { return false; }
  bool Broadcast(const comMsgDesc&, u32) override { return false; }
  bool Broadcast(const comMsgDesc&, const qotNetData&, u32) override { return false; }
  void SetLocalPlayerInfo(const CPropTable& table) override { UpdatePlayerInfo(FindPlayer(local), table); }
  comPlayerInfo* UpdatePlayerInfoById(const qotNetInt64& id, const CPropTable& table) override {
    UpdatePlayerInfo(FindPlayer(id), table);
    return FindPlayer(id);
  }
  void UpdatePlayerInfo(comPlayerInfo* player, const CPropTable& table) override {
    if (!player) return;
    CPropTable::Merge(player->mProperties, table);
    PromotePlayer(player);
  }
  qotNetInt64 GetLocalPlayerId() const override { return local; }
  int Update() override {
    UpdateClient(arrived);
    return 0;
  }
  using CGameSession::UpdateMatchInfoWait;
};

CPropTable Player(s64 id, s32 loadState = -1, const char* name = "p") {
  CPropTable t;
  t.CreateBody();
  comPlayerInfo::SetPlayerId(t, qotNetInt64(static_cast<long long>(id)));
  comPlayerInfo::SetPlayerName(t, HashStringCS(name));
  if (loadState >= 0) comPlayerInfo::SetLoadState(t, loadState);
  return t;
}

struct TEvent {
  EResult result;
  s64 player;
  std::string name;
  std::string text;
};

struct TLog {
  std::vector<TEvent> events;
  void On(comGameSession&, comPlayerInfo* p, EResult r, const HashStringCS& text) {
    events.push_back({r, p ? s64(p->GetPlayerId().GetValue()) : -1, p ? p->GetPlayerName().c_str() : "", text.c_str()});
  }
  comGameSession::TResultDelegate Delegate() { return {this, &TLog::On}; }
  int Count(EResult r) const {
    int n = 0;
    for (const TEvent& e : events) n += e.result == r;
    return n;
  }
};

struct GameSession : test::ComTest {
  comGameSession handle;
  TestSession* session = nullptr;
  TLog log;
  void SetUp() override {
    ComTest::SetUp();
    session = cfg::CreateObject<TestSession>(0);
    handle = comGameSession(session);
    ASSERT_TRUE(session->Init(log.Delegate(), nullptr));
  }
  void TearDown() override {
    handle.Reset();
    ComTest::TearDown();
  }
};

TEST_F(GameSession, EmptyHandleAnswersNeutrallyAndAssertsWhereASessionIsRequired) {
  test::AssertCapture asserts;
  const comGameSession empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_FALSE(empty.IsHost());
  EXPECT_FALSE(empty.GetHostId().IsValid());
  EXPECT_FALSE(empty.GetLocalPlayerId().IsValid());
  EXPECT_TRUE(empty.GetPlayers().empty());
  EXPECT_EQ(empty.FindPlayer(qotNetInt64(1ll)), nullptr);
  EXPECT_EQ(empty.AddMsgDescContainer(), -1);
  EXPECT_EQ(empty.GetMsgDesc(0, HashStringNS("x")).GetId(), 0xFFFF);
  EXPECT_FALSE(empty.StartLoad());
  EXPECT_FALSE(empty.SendTo(qotNetInt64(1ll), comMsgDesc(), qotNetData(), 0));
  EXPECT_TRUE(asserts.Reports().empty());
  CPropTable table;
  empty.SetReadyToLoad(true);
  empty.LoadFinished();
  empty.RequestClose();
  empty.SetMatchInfo(table);
  empty.SetLocalPlayerInfo(table);
  empty.UpdatePlayerInfo(qotNetInt64(1ll), table);
  EXPECT_EQ(asserts.Reports().size(), 6u);
}

TEST_F(GameSession, PlayersAreAddedOncePromotedOnceAndNeedAnId) {
  ASSERT_NE(session->AddPlayer(Player(1, 2), qotNetInt64(), qotNetInt64(), -1), nullptr);
  EXPECT_EQ(session->AddPlayer(Player(1, 2, "again"), qotNetInt64(), qotNetInt64(), -1), nullptr);
  CPropTable anonymous;
  anonymous.CreateBody();
  EXPECT_EQ(session->AddPlayer(anonymous, qotNetInt64(), qotNetInt64(), -1), nullptr);
  EXPECT_EQ(session->GetPlayers().size(), 1u);
  EXPECT_EQ(session->GetPlayers()[0].GetPlayerName(), HashStringCS("p"));

  // Without "LoadState" the player waits in the joining list until its state says Lobby.
  comPlayerInfo* joining = session->AddPlayer(Player(2), qotNetInt64(), qotNetInt64(), -1);
  ASSERT_NE(joining, nullptr);
  EXPECT_EQ(joining->GetState(), ePlayer_Connecting);
  EXPECT_EQ(session->GetJoiningPlayers().size(), 1u);
  EXPECT_EQ(log.Count(comGameSession::eResult_PlayerAdded), 1);
  CPropTable lobby;
  lobby.CreateBody();
  comPlayerInfo::SetLoadState(lobby, ePlayer_Lobby);
  handle.UpdatePlayerInfo(qotNetInt64(2ll), lobby);
  handle.UpdatePlayerInfo(qotNetInt64(2ll), lobby);
  EXPECT_EQ(session->GetJoiningPlayers().size(), 0u);
  EXPECT_EQ(session->GetPlayers().size(), 2u);
  EXPECT_EQ(log.Count(comGameSession::eResult_PlayerAdded), 2);
  EXPECT_EQ(log.events.back().player, 2);
}

TEST_F(GameSession, StatusFollowsResultsDeliveredAtOnceOrFromTheQueue) {
  struct TCase {
    EResult result;
    s32 status;
  };
  const TCase cases[] = {{comGameSession::eResult_SessionReady, 3},    {comGameSession::eResult_ConnectionError, 4},
                         {comGameSession::eResult_PeersUnreachable, 4}, {comGameSession::eResult_JoinRefusedFull, 4},
                         {comGameSession::eResult_JoinRefusedClosed, 4}, {comGameSession::eResult_JoinRefusedDuplicate, 4},
                         {comGameSession::eResult_NoMatchesFound, 4},   {comGameSession::eResult_PartyLeaderRequired, 4},
                         {comGameSession::eResult_InvitedMatchNotJoinable, 4}, {comGameSession::eResult_PlayerUpdated, 2},
                         {comGameSession::eResult_KickedByHost, 2},    {comGameSession::eResult_Closed, 2}};
  for (const TCase& c : cases) {
    for (bool queued : {false, true}) {
      // Every case starts joined (2); results outside the rule leave it there.
      session->SetStatusJoined();
      if (queued) {
        session->QueueNotification(c.result, nullptr, HashStringCS());
        EXPECT_EQ(session->GetStatus(), 2) << c.result;
        session->FlushNotifications();
      } else {
        session->Notify(c.result, nullptr, HashStringCS());
      }
      const s32 expected = c.status;
      EXPECT_EQ(session->GetStatus(), expected) << "result " << c.result << (queued ? " queued" : "");
    }
  }
}

TEST_F(GameSession, QueuedNotificationOfARemovedPlayerIsDropped) {
  session->AddPlayer(Player(1, 2), qotNetInt64(), qotNetInt64(), -1);
  session->AddPlayer(Player(2, 2), qotNetInt64(), qotNetInt64(), -1);
  session->QueueNotification(comGameSession::eResult_PlayerUpdated, session->FindPlayer(qotNetInt64(1ll)), HashStringCS());
  session->QueueNotification(comGameSession::eResult_PlayerUpdated, session->FindPlayer(qotNetInt64(2ll)), HashStringCS());
  session->QueueNotification(comGameSession::eResult_LoadCancelled, nullptr, HashStringCS());
  log.events.clear();
  session->RemovePlayer(qotNetInt64(1ll));
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[0].player, 2);
  EXPECT_EQ(log.events[1].result, comGameSession::eResult_LoadCancelled);
  EXPECT_EQ(session->FindPlayer(qotNetInt64(1ll)), nullptr);
}

// Listeners that change the session while they are told.
struct TMeddler {
  TMeddler(GameSession* owner, const char* name) : t(owner), tag(name) {}
  GameSession* t;
  std::string tag;
  std::vector<std::string> calls;
  comGameSession::TResultDelegate self;
  comGameSession::TResultDelegate other;
  comGameSession::TResultDelegate added;
  bool removePlayer = false;
  bool floodPlayers = false;
  bool queue = false;
  void On(comGameSession& s, comPlayerInfo* p, EResult r, const HashStringCS&) {
    calls.push_back(tag);
    if (!self.is_null()) s.RemoveResultDelegate(self);
    if (!other.is_null()) s.RemoveResultDelegate(other);
    if (!added.is_null()) s.AddResultDelegate(added);
    if (p && removePlayer) t->session->RemovePlayer(p->GetPlayerId());
    if (p && floodPlayers && !(floodPlayers = false))
      for (int i = 0; i < 64; ++i) t->session->AddPlayer(Player(1000 + i, 2), qotNetInt64(), qotNetInt64(), -1);
    if (queue && r == comGameSession::eResult_LoadCancelled)
      t->session->QueueNotification(comGameSession::eResult_LoadStarted, nullptr, HashStringCS());
    // The record handed over must stay readable whatever the listener did.
    if (p) calls.push_back(p->GetPlayerName().c_str());
  }
  comGameSession::TResultDelegate Delegate() { return {this, &TMeddler::On}; }
};

TEST_F(GameSession, ListenersRemovedDuringAPassAreNotCalledAndAddedOnesWait) {
  TMeddler a(this, "a"), b(this, "b"), c(this, "c");
  a.self = a.Delegate();
  a.other = b.Delegate();
  a.added = c.Delegate();
  handle.AddResultDelegate(a.Delegate());
  handle.AddResultDelegate(b.Delegate());
  session->Notify(comGameSession::eResult_LoadCancelled, nullptr, HashStringCS());
  EXPECT_EQ(a.calls, std::vector<std::string>{"a"});
  EXPECT_TRUE(b.calls.empty());
  EXPECT_TRUE(c.calls.empty());
  session->Notify(comGameSession::eResult_LoadCancelled, nullptr, HashStringCS());
  EXPECT_EQ(a.calls.size(), 1u);
  EXPECT_EQ(c.calls, std::vector<std::string>{"c"});

  // One that removes only itself leaves the next one its call.
  TMeddler d(this, "d"), e(this, "e");
  d.self = d.Delegate();
  handle.AddResultDelegate(d.Delegate());
  handle.AddResultDelegate(e.Delegate());
  session->Notify(comGameSession::eResult_LoadCancelled, nullptr, HashStringCS());
  EXPECT_EQ(d.calls, std::vector<std::string>{"d"});
  EXPECT_EQ(e.calls, std::vector<std::string>{"e"});
}

TEST_F(GameSession, RecordHandedToListenersSurvivesTheirChangesToThePlayers) {
  TMeddler remover(this, "remove"), flooder(this, "flood"), reader(this, "read");
  remover.removePlayer = true;
  flooder.floodPlayers = true;
  handle.AddResultDelegate(remover.Delegate());
  handle.AddResultDelegate(flooder.Delegate());
  handle.AddResultDelegate(reader.Delegate());
  session->AddPlayer(Player(7, 2, "seven"), qotNetInt64(), qotNetInt64(), -1);
  // The players the flood added are told first, inside the pass for "seven".
  EXPECT_NE(std::find(reader.calls.begin(), reader.calls.end(), "seven"), reader.calls.end());
  EXPECT_NE(std::find(remover.calls.begin(), remover.calls.end(), "seven"), remover.calls.end());
  EXPECT_EQ(session->FindPlayer(qotNetInt64(7ll)), nullptr);
}

TEST_F(GameSession, NotificationsQueuedWhileFlushingWaitForTheNextFlush) {
  TMeddler q(this, "q");
  q.queue = true;
  handle.AddResultDelegate(q.Delegate());
  for (int i = 0; i < 8; ++i) session->QueueNotification(comGameSession::eResult_LoadCancelled, nullptr, HashStringCS());
  session->FlushNotifications();
  EXPECT_EQ(log.Count(comGameSession::eResult_LoadCancelled), 8);
  EXPECT_EQ(log.Count(comGameSession::eResult_LoadStarted), 0);
  session->FlushNotifications();
  EXPECT_EQ(log.Count(comGameSession::eResult_LoadStarted), 8);
}

TEST_F(GameSession, MatchInformationWaitEndsReadyOrTimesOut) {
  UseTestClock(0);
  for (bool modeArrives : {true, false}) {
    log.events.clear();
    session->local = qotNetInt64(1ll);
    session->hostId = qotNetInt64(2ll);
    session->GetMatchInfo() = CPropTable();
    session->GetMatchInfo().CreateBody();
    comTableInfo::SetMatchId(session->GetMatchInfo(), qotNetInt64(5ll));
    session->SetStatusJoined();
    for (int i = 0; i < 12; ++i) session->Update();
    EXPECT_EQ(log.events.size(), 0u);
    test::TTestClock::Advance(10001);
    // The game mode comes in the update in which the time-out expires: only ready is told.
    if (modeArrives) comTableInfo::SetGameMode(session->GetMatchInfo(), HashStringNS("dm"));
    session->Update();
    ASSERT_EQ(log.events.size(), 1u);
    if (modeArrives) {
      EXPECT_EQ(log.events[0].result, comGameSession::eResult_SessionReady);
      EXPECT_EQ(session->GetStatus(), 3);
    } else {
      EXPECT_EQ(log.events[0].result, comGameSession::eResult_ConnectionError);
      EXPECT_EQ(log.events[0].text, "Not GameModeName");
      EXPECT_EQ(session->GetStatus(), 4);
    }
  }
}

}  // namespace
