// Two multiplayer modules of one process on the LAN back end, over 127.0.0.1: one hosts, the other
// joins; then every way out of the match as the joining side sees it: leaving, being kicked, and
// the host going away.
#include <algorithm>

#include "Multiplayer/MultiplayerProviders.h"
#include "MultiplayerTest.h"
#include "com/game_session/CGameSessionServer.h"
#include "gut/CGameDataQuery.h"
#include "support/LoopbackNetwork.h"
#include "support/MulticastLoopback.h"
#include "support/SampleDocument.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using namespace qoz::test::mp;
using Module = gut::CMultiplayerGameModule;

class LanMatch : public MultiplayerTest {
 protected:
  void SetUp() override {
    // Where a private loop-back network can be made (root), the two modules meet there: a search or
    // quick match takes the first match announced on the link, which another suite's host, running
    // at the same time, could be. Elsewhere they meet on the machine's link as before.
    (void)EnterLoopbackOnlyNetwork();
    RuntimeTest::SetUp();
    Start("{ .Multiplayer { .Local [ { .type Qozavia } ] } }");
    // The joining module answers to game states of its own.
    clientStates = New<CGameStates>(app->GetModuleManager());
    clientStates->AddActionFilter(CGameStates::TFilter(this, &LanMatch::OnClientAction));
    host = AddModule(false);
    client = New<Module>(clientStates);
    CGameModuleManager* modules = app->GetModuleManager();
    modules->AddModule(client);
    for (Module* m : {host, client}) {
      CPropTable player;
      player.CreateBody();
      comPlayerInfo::SetPlayerName(player, HashStringCS(m == host ? "Host" : "Ana"));
      m->MergeLocalPlayerInfo(player);
      modules->EnableModule(modules->FindModule(m));
    }
    ASSERT_TRUE(Pump([&] { return host->GetRunState() == Module::eReady && client->GetRunState() == Module::eReady; }));
  }
  void TearDown() override {
    // The client module goes before the game states it answers to.
    if (client) {
      CGameModuleManager* modules = app->GetModuleManager();
      modules->RemoveModule(modules->FindModule(client));
      cfg::DestroyObject(0, client);
    }
    if (clientStates) cfg::DestroyObject(0, clientStates);
    MultiplayerTest::TearDown();
  }
  bool OnClientAction(const NS& action) {
    clientActions.push_back(action.c_str());
    return false;
  }
  bool ClientRaised(const std::string& action) const {
    for (const std::string& a : clientActions)
      if (a == action) return true;
    return false;
  }
  // The host's match, in its lobby.
  void HostMatch(const char* name) {
    CPropTable create;
    create.CreateBody();
    comTableInfo::SetMatchName(create, HashStringCS(name));
    comTableInfo::SetGameMode(create, HashStringNS("dm"));
    comTableInfo::SetMaxFactions(create, 2);
    comTableInfo::SetMaxPlayersForFaction(create, 2);
    host->SetCreateGameParams(create);
    Trigger("MULTIPLAYER_DoCreateGame");
    ASSERT_TRUE(Pump([&] { return Raised("MULTIPLAYER_CreateGame_end"); }));
    ASSERT_TRUE(host->GetGameSession().IsHost());
  }
  // The client asks to join the host's match, invited to its address on 127.0.0.1.
  void JoinTheHostsMatch() {
    const auto* server = static_cast<const com::CGameSessionServer*>(host->GetGameSession().Get());
    CPropTable invited = host->GetGameSession().GetMatchInfo().Clone();
    comTableInfo::SetServerEndpoint(invited, HashStringNS("127.0.0.1"), u16(server->GetListener().GetPort()), qotNetInt64());
    client->SetJoinInvitedParams(invited);
    client->DoJoinGameInvited();
  }
  // The host's match, joined by the client; both ends in the lobby.
  void Meet() {
    HostMatch("Sala de Ana");
    JoinTheHostsMatch();
    EXPECT_EQ(client->GetRunState(), Module::eJoiningGame);
    ASSERT_TRUE(Pump([&] { return ClientRaised("MULTIPLAYER_JoinGame_end") && host->GetGameSession().GetPlayers().size() == 2; }));
    EXPECT_EQ(client->GetRunState(), Module::eGameRunning);
    EXPECT_TRUE(Raised("MULTIPLAYER_NewPlayerAdded_end"));
    EXPECT_EQ(client->GetGameSession().GetHostId(), host->GetGameSession().GetLocalPlayerId());
  }

  CGameStates* clientStates = nullptr;
  Module* host = nullptr;
  Module* client = nullptr;
  std::vector<std::string> clientActions;
};

// A value of a GUI provider, bound by its description as a layout binds it: [provider key].
std::string Ask(gui::IGameDataProvider& provider, const char* description) {
  TSampleDoc doc(description);
  gui::CGameDataQuery query;
  provider.BindQuery(&query, doc.Lock());
  return provider.GetString(query);
}

TEST_F(LanMatch, TheClientLeaves) {
  Meet();
  // The host's lobby: its players' names in the first column, a row each.
  gut::CLobbyPlayersProvider lobby(host->GetGameSession(), 2, 0, -1, -1);
  EXPECT_EQ(Ask(*host, "[ Multiplayer connected_players ]"), "2");
  EXPECT_EQ(Ask(lobby, "[ lobby_players cell 1 0 ]"), "Ana");
  const size_t raised = actions.size();
  client->DoGameSessionCancel();
  ASSERT_TRUE(Pump([&] { return ClientRaised("MULTIPLAYER_GameSessionCancel_end"); }));
  EXPECT_EQ(client->GetRunState(), Module::eReady);
  // What the host sees of it: the player leaves its session, its lobby's list and its count of
  // players; the host stays in its match, with no notification and no action of its own.
  ASSERT_TRUE(Pump([&] { return host->GetGameSession().GetPlayers().size() == 1; }));
  EXPECT_EQ(host->GetRunState(), Module::eGameRunning);
  EXPECT_EQ(Ask(*host, "[ Multiplayer connected_players ]"), "1");
  EXPECT_EQ(Ask(lobby, "[ lobby_players cell 1 0 ]"), "");
  EXPECT_EQ(Ask(lobby, "[ lobby_players cell 0 0 ]"), "Host");
  EXPECT_EQ(actions.size(), raised);
  EXPECT_FALSE(Raised("MULTIPLAYER_DoMultiplayerNotification"));
}

TEST_F(LanMatch, LoadingStartsOnBothEnds) {
  Meet();
  client->DoReadyToLoad();
  // The host hears that the client is ready.
  const qotNetInt64 ana = client->GetGameSession().GetLocalPlayerId();
  ASSERT_TRUE(Pump([&] {
    const comPlayerInfo* p = host->GetGameSession().FindPlayer(ana);
    return p && comPlayerInfo::IsReadyToLoad(p->mProperties);
  }));
  Trigger("MULTIPLAYER_DoStartLoad");
  EXPECT_EQ(host->GetRunState(), Module::eStartingLoadGame);
  ASSERT_TRUE(Pump([&] { return Raised("MULTIPLAYER_StartLoad_ready") && ClientRaised("MULTIPLAYER_StartLoad_ready"); }));
  EXPECT_EQ(host->GetRunState(), Module::eStartLoadReady);
  EXPECT_EQ(client->GetRunState(), Module::eStartLoadReady);
  EXPECT_FALSE(host->HasTimeOut());
}

// The joining flow waits for the answer to its join before it follows the host's start: a start
// reaching a client whose join is not answered yet would find no state to take it. It cannot: the
// host starts a player's load only once that player said it is in the lobby, which a client says in
// the step that answers its join. So even a host starting the load the moment it hears the player
// reaches the client after the answer.
TEST_F(LanMatch, TheHostsStartReachesTheClientAfterTheAnswerToItsJoin) {
  HostMatch("Sala de Ana");
  JoinTheHostsMatch();
  bool started = false;
  ASSERT_TRUE(Pump([&] {
    if (!started && Raised("MULTIPLAYER_NewPlayerAdded_end")) {
      Trigger("MULTIPLAYER_DoStartLoad");
      started = true;
    }
    return ClientRaised("MULTIPLAYER_StartLoad_ready");
  }));
  const auto at = [this](const char* action) {
    return std::find(clientActions.begin(), clientActions.end(), std::string(action)) - clientActions.begin();
  };
  EXPECT_LT(at("MULTIPLAYER_JoinGame_end"), at("MULTIPLAYER_StartLoad_ready"));
  EXPECT_EQ(client->GetRunState(), Module::eStartLoadReady);
}

TEST_F(LanMatch, TheClientIsKicked) {
  Meet();
  ASSERT_TRUE(host->GetGameSession().KickPlayer(client->GetGameSession().GetLocalPlayerId(), 0));
  ASSERT_TRUE(Pump([&] { return ClientRaised("MULTIPLAYER_DoMultiplayerNotification"); }));
  EXPECT_STREQ(client->GetNotification().mCode.c_str(), "KICKED_BY_HOST");
  EXPECT_STREQ(client->GetNotification().mCategory.c_str(), "MultiplayerNotificationCategory_ErrorClassB");
  EXPECT_EQ(client->GetRunState(), Module::eReady);
}

TEST_F(LanMatch, TheHostGoesAway) {
  Meet();
  Trigger("MULTIPLAYER_DoGameSessionCancel");
  ASSERT_TRUE(Pump([&] { return ClientRaised("MULTIPLAYER_DoMultiplayerNotification"); }));
  EXPECT_STREQ(client->GetNotification().mCode.c_str(), "CONNECTION_CLOSED_OR_LOST");
  EXPECT_EQ(client->GetRunState(), Module::eError);
  ASSERT_TRUE(Pump([&] { return Raised("MULTIPLAYER_GameSessionCancel_end"); }));
  EXPECT_EQ(host->GetRunState(), Module::eReady);
  // Both log out; each ends when its back end reports that it closed.
  Trigger("MULTIPLAYER_DoLogout");
  client->DoLogout();
  ASSERT_TRUE(Pump([&] { return Raised("MULTIPLAYER_DoLogout_end") && ClientRaised("MULTIPLAYER_DoLogout_end"); }));
  EXPECT_EQ(host->GetClosingBackEndCount(), 0u);
}

// The road of the program: the host's match is announced on the local network, the client's
// search finds it, picks it and joins it; a quick match finds it too.
TEST_F(LanMatch, FoundByDiscoveryAndJoined) {
  if (const char* missing = test::MulticastMissing()) GTEST_SKIP() << "discovery left out: " << missing;
  // A name of this run: other games on the link may announce their own.
  const std::string name = "Sala " + std::to_string(sal::GetTimeMs());
  HostMatch(name.c_str());
  client->DoBeginHostsSearch();
  ASSERT_TRUE(ClientRaised("MULTIPLAYER_BeginHostsSearch_end"));
  const qotNetInt64 matchId = comTableInfo::GetMatchId(host->GetGameSession().GetMatchInfo());
  auto listed = [&] {
    for (const CPropTable& m : client->GetMatches())
      if (comTableInfo::GetMatchId(m) == matchId) return &m;
    return static_cast<const CPropTable*>(nullptr);
  };
  ASSERT_TRUE(Pump([&] { return listed() != nullptr; }, 1000));
  EXPECT_STREQ(comTableInfo::GetMatchName(*listed()).c_str(), name.c_str());
  // Any listed game may be picked; the one picked carries both ids.
  client->DoSelectAnyGame();
  EXPECT_TRUE(ClientRaised("MULTIPLAYER_SelectAnyGame_end"));
  EXPECT_TRUE(comTableInfo::GetMatchId(client->GetSelectedMatch()).IsValid());
  client->SetSelectedMatch(*listed());
  client->DoJoinGame();
  EXPECT_EQ(client->GetRunState(), Module::eJoiningGame);
  ASSERT_TRUE(Pump([&] { return ClientRaised("MULTIPLAYER_JoinGame_end"); }));
  ASSERT_TRUE(Pump([&] { return host->GetGameSession().GetPlayers().size() == 2; }));
  client->DoStopHostsSearch();
  EXPECT_TRUE(ClientRaised("MULTIPLAYER_StopHostsSearch_end"));
}

TEST_F(LanMatch, QuickMatchJoinsAnAnnouncedMatch) {
  if (const char* missing = test::MulticastMissing()) GTEST_SKIP() << "discovery left out: " << missing;
  HostMatch(("Rapida " + std::to_string(sal::GetTimeMs())).c_str());
  client->DoQuickMatch();
  EXPECT_EQ(client->GetRunState(), Module::eFoundQuickMatch);
  // The LAN back end sets no quick-match time-out.
  EXPECT_FALSE(client->HasTimeOut());
  ASSERT_TRUE(Pump([&] { return ClientRaised("MULTIPLAYER_QuickMatch_end"); }, 1000));
  EXPECT_FALSE(client->GetGameSession().IsHost());
  ASSERT_TRUE(Pump([&] { return host->GetGameSession().GetPlayers().size() == 2; }));
}

}  // namespace
