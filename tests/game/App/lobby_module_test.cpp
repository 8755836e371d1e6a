// The lobby module on a host's and a client's session: when the countdown starts and stops, the
// session results it reacts to, the countdown's last stretch and its end, the location rotation,
// the client's mirror of what the host published, the host role moving, and the team lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Multiplayer/CLobbyModule.h"
#include "Modules/Multiplayer/LobbyMessages.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "Data/GameMath.h"
#include "Data/MatchNames.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Game/WeakPtr.h"
#include "Level/CNetAdapter.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "com/comPlayerInfo.h"
#include "game/Data/DataTestRes.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CTranslate.h"
#include "qot/mem/CreateObjects.h"
#include "support/FakeGameSession.h"
#include "support/FakeGuiSystem.h"
#include "support/GutRuntime.h"

namespace qoz::test {
namespace {

using namespace game;
using NS = qot::HashStringNS;
constexpr u16 X = 0xFFFF;

// A session whose match table takes what it is given, and which writes down each "NextMatchTimer".
class LobbySession : public FakeGameSession {
 public:
  std::vector<s32> timers;
  void SetMatchInfo(const CPropTable& table) override {
    CPropTable::Merge(mMatch, table);
    if (const s32* t = table.FindValue<s32>(NS("NextMatchTimer"))) timers.push_back(*t);
  }
  void Player(u64 id, u16 faction) {
    Add(id, ePlayer_Lobby, id == 1);
    if (faction != X) comPlayerInfo::SetFaction(FindPlayer(qotNetInt64((unsigned long long)id))->mProperties, faction);
  }
  comPlayerInfo* Find(u64 id) { return FindPlayer(qotNetInt64((unsigned long long)id)); }
};

struct Application : CWeakRefTarget {
  TMatchConfig config;
  std::vector<TMsgSetMatchConfig> sets;
  std::vector<std::string> friendRequests;
  void OnQuery(const TMsgQueryMatchConfig* msg) {
    if (msg->mConfig) *msg->mConfig = config;
  }
  void OnSet(const TMsgSetMatchConfig* msg) { sets.push_back(*msg); }
  void OnAddFriend(const TMsgAddFriendRequest* msg) { friendRequests.push_back(msg->mUserId.c_str()); }
  void OnIsFriend(const TMsgQueryIsFriend* msg) { msg->mAnswer = msg->mUserId == HashStringCS("friend-7"); }
};

int gDraw = 0;
int Draws() { return gDraw; }

class LobbyTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    channel = std::make_unique<CChannel>("Application");
    channel->RegisterCallback<TMsgQueryMatchConfig>(&app, &Application::OnQuery);
    channel->RegisterCallback<TMsgSetMatchConfig>(&app, &Application::OnSet);
    channel->RegisterCallback<TMsgAddFriendRequest>(&app, &Application::OnAddFriend);
    channel->RegisterCallback<TMsgQueryIsFriend>(&app, &Application::OnIsFriend);
    app.config.mGameMode = GAME_MODE_MULTIPLAYER;
    app.config.mMatchMode = MATCH_MODE_TEAM_DEATHMATCH;
    app.config.mPrivacy = 1;  // private: no location pick unless a test asks
    app.config.mLocation = 0;
    app.config.mTimeLimit = 2;
    app.config.mScoreLimit = 3;
    gui = std::make_unique<FakeGuiSystem>();
    gameApp = new CGameApp(qot::io::CFileId("GameApp.cfg"), false);
    translate = new CTranslate(GetGameDataManager());
    gameApp->AddService(translate);
    states = new CGameStates(nullptr);
    gameApp->AddService(states);
    states->AddActionFilter(CGameStates::TFilter(this, &LobbyTest::OnAction));
    params = std::make_unique<datatest::TextRes>("{ .stats { .next_match_timer [ 12.9 ] } .unlock_price_mods { } }");
    CGameParams::Get()->CreateData();
    ASSERT_TRUE(CGameParams::Get()->Load(params->root()));
    CDeviceProfiles::Get()->Load();
    ASSERT_FLOAT_EQ(CGameParams::Get()->GetParamByName("next_match_timer"), 12.9f);
    fake = cfg::CreateObject<LobbySession>(0);
    session = comGameSession(fake);
    ASSERT_TRUE(fake->Init(comGameSession::TResultDelegate(), nullptr));
    CNetAdapter::Get()->AttachGameSession(session);
    SetRandomSource(&Draws);
  }
  void TearDown() override {
    SetRandomSource(nullptr);
    lobby.reset();
    CNetAdapter::Get()->DetachGameSession();
    session.Reset();
    states->RemoveActionFilter(CGameStates::TFilter(this, &LobbyTest::OnAction));
    gameApp->RemoveService(states);
    gameApp->RemoveService(translate);
    delete states;
    delete translate;
    delete gameApp;
    params.reset();
    CSingletonRepository::GetInstance().DestroyAll();
    gui.reset();
    channel.reset();
    RuntimeTest::TearDown();
  }
  bool OnAction(const NS& action) {
    actions.push_back(action.c_str());
    return true;
  }
  void Enable() {
    if (!lobby) lobby = std::make_unique<CLobbyModule>();
    ASSERT_EQ(lobby->Init(), 1);
  }
  int Count(const std::string& action) const {
    int n = 0;
    for (const std::string& a : actions) n += a == action;
    return n;
  }
  void Locations(int count) {
    std::filesystem::create_directories(mTmp / "data/levels");
    std::string text = "{ .locations [";
    for (int i = 0; i < count; ++i) text += " { .name L" + std::to_string(i) + " }";
    WriteFile("data/levels/locations.bin", text + " ] }");
    ASSERT_TRUE(CLocationsRegistry::Get()->Load());
    ASSERT_EQ(CLocationsRegistry::Get()->GetNumAvailableLocations(), u32(count));
  }

  std::unique_ptr<CChannel> channel;
  Application app;
  std::unique_ptr<FakeGuiSystem> gui;
  CGameApp* gameApp = nullptr;
  CTranslate* translate = nullptr;
  CGameStates* states = nullptr;
  std::unique_ptr<datatest::TextRes> params;
  LobbySession* fake = nullptr;
  comGameSession session;
  std::unique_ptr<CLobbyModule> lobby;
  std::vector<std::string> actions;
};

TEST_F(LobbyTest, TheCountdownStartsWithTwoOccupiedFactions) {
  const struct {
    const char* name;
    std::vector<u16> factions;  // players 1, 2, ...
    u64 excluded;
    s32 timer;
  } rows[] = {
      {"nobody", {}, 0, -1},
      {"one faction of two", {0, 0}, 0, -1},
      {"a player without a faction counts nowhere", {0, X}, 0, -1},
      {"two factions: 12.9 s gives 12000 ms", {0, 1}, 0, 12000},
      {"factions other than 0 and 1", {3, 7, X}, 0, 12000},
      {"the excluded leaver", {0, 1}, 2, -1},
  };
  Enable();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto* s = cfg::CreateObject<LobbySession>(0);
    comGameSession other(s);
    ASSERT_TRUE(s->Init(comGameSession::TResultDelegate(), nullptr));
    for (u32 i = 0; i < r.factions.size(); ++i) s->Player(i + 1, r.factions[i]);
    lobby->CheckEnoughPlayersToStart(other, r.excluded ? qotNetInt64((unsigned long long)r.excluded) : qotNetInt64());
    EXPECT_EQ(lobby->GetTimer(), r.timer);
    // Stopped again for the next row.
    lobby->CheckEnoughPlayersToStart(comGameSession(), qotNetInt64());
  }
}

// Whatever "next_match_timer" says, the countdown stays within 32 bits of milliseconds and runs to
// its end: nothing, 0 or a negative value leave one millisecond, and the load starts at the next
// update.
TEST_F(LobbyTest, TheCountdownParameterIsBoundedAndAlwaysEnds) {
  const struct {
    const char* value;
    s32 timer;
  } rows[] = {{"0", 1}, {"-5", 1}, {"0.5", 1}, {"3599.9", 3599000}, {"99999", 3600000}, {"1000000000", 3600000}};
  fake->Player(1, 0);
  fake->Player(2, 1);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.value);
    params = std::make_unique<datatest::TextRes>(std::string("{ .stats { .next_match_timer [ ") + r.value +
                                                 " ] } .unlock_price_mods { } }");
    CGameParams::Get()->CreateData();
    ASSERT_TRUE(CGameParams::Get()->Load(params->root()));
    actions.clear();
    Enable();
    EXPECT_EQ(lobby->GetTimer(), r.timer);
    lobby->Update(u32(r.timer));
    EXPECT_EQ(lobby->GetTimer(), 0);
    lobby->Update(16);
    EXPECT_EQ(Count("TARVOCK_StartLoad"), 1);
    lobby->End();
  }
}

TEST_F(LobbyTest, TheHostReactsToLeavesJoinsUpdatesAndTheHostMoving) {
  const struct {
    comGameSession::EResult result;
    bool passLeaver;
    s32 timer;
  } rows[] = {
      {comGameSession::eResult_PlayerAdded, false, 12000},
      {comGameSession::eResult_PlayerUpdated, false, 12000},
      {comGameSession::eResult_MigrationFinished, false, 12000},
      // Player 3 leaves faction 0 to player 1.
      {comGameSession::eResult_PlayerRemoved, false, 12000},
      // The leaver is still listed while the result is delivered.
      {comGameSession::eResult_PlayerRemoved, true, -1},
      {comGameSession::eResult_SessionReady, false, -1},
      {comGameSession::eResult_ReadyChanged, false, -1},
      {comGameSession::eResult_GameEnded, false, -1},
      {comGameSession::eResult_BackToLobby, false, -1},
  };
  fake->Player(1, 0);
  fake->Player(2, X);
  fake->Player(3, 0);
  Enable();
  ASSERT_EQ(lobby->GetTimer(), -1);
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.result));
    comPlayerInfo::SetFaction(fake->Find(2)->mProperties, 1);
    fake->timers.clear();
    fake->Notify(r.result, r.passLeaver ? fake->Find(2) : fake->Find(3), HashStringCS());
    EXPECT_EQ(lobby->GetTimer(), r.timer);
    if (r.timer != -1) EXPECT_EQ(fake->timers, std::vector<s32>{12000});
    // Back to one occupied faction.
    comPlayerInfo::SetFaction(fake->Find(2)->mProperties, X);
    lobby->CheckEnoughPlayersToStart(session, qotNetInt64());
  }
  // Off the host, nothing.
  fake->host = false;
  comPlayerInfo::SetFaction(fake->Find(2)->mProperties, 1);
  fake->Notify(comGameSession::eResult_PlayerAdded, fake->Find(2), HashStringCS());
  EXPECT_EQ(lobby->GetTimer(), -1);
}

TEST_F(LobbyTest, TheCountdownCallsBackAt5000MsAndStartsTheLoadOnceAtItsEnd) {
  fake->Player(1, 0);
  fake->Player(2, 1);
  Enable();
  ASSERT_EQ(lobby->GetTimer(), 12000);
  EXPECT_EQ(lobby->GetMatchConfigProvider()->GetCountdown(), 12);
  lobby->Update(6999);
  EXPECT_EQ(lobby->GetTimer(), 5001);
  EXPECT_EQ(Count("TARVOCK_GoToLobby_Forced"), 0);
  EXPECT_EQ(lobby->GetMatchConfigProvider()->GetCountdown(), 6);
  EXPECT_TRUE(lobby->GetMatchConfigProvider()->IsBuyButtonVisible());
  lobby->Update(1);
  EXPECT_EQ(Count("TARVOCK_GoToLobby_Forced"), 1);
  EXPECT_EQ(lobby->GetMatchConfigProvider()->GetCountdown(), 5);
  EXPECT_FALSE(lobby->GetMatchConfigProvider()->IsBuyButtonVisible());

  states->RaiseAction(NS("unrelated"));
  CPropTable dest;
  dest.CreateBody();
  dest.Add<NS>(NS("dest"), NS("lobby"));
  lobby->CheckMatchStarting(dest);
  EXPECT_EQ(actions.back(), "TARVOCK_LobbyMatchAboutToStart_lobby");

  for (int i = 0; i < 4; ++i) lobby->Update(1000);
  EXPECT_EQ(Count("TARVOCK_StartLoad"), 0);
  lobby->Update(5000);  // past the end: clamped at 0
  EXPECT_EQ(lobby->GetTimer(), 0);
  lobby->Update(16);
  EXPECT_EQ(Count("TARVOCK_StartLoad"), 1);
  EXPECT_EQ(Count("TARVOCK_GoToLobby_Forced"), 1);
  // Published about once a second, and the final 0.
  EXPECT_EQ(fake->timers, (std::vector<s32>{5001, 4000, 3000, 2000, 1000, 0}));

  // Stopped: the waiting action, and leaving the lobby publishes -1.
  lobby->CheckEnoughPlayersToStart(comGameSession(), qotNetInt64());
  lobby->CheckMatchStarting(dest);
  EXPECT_EQ(actions.back(), "TARVOCK_LobbyWaiting_lobby");
  lobby->End();
  EXPECT_EQ(fake->timers.back(), -1);
}

TEST_F(LobbyTest, AClientMirrorsTheHostAndCarriesTheCountdownOnWhenItBecomesHost) {
  fake->host = false;
  fake->Player(1, 0);
  fake->Player(2, 1);
  Enable();
  EXPECT_EQ(lobby->GetTimer(), -1);
  CPropTable table;
  table.CreateBody();
  table.Add<s32>(NS("MatchParam_TimeLimit"), 4);
  table.Add<s32>(NS("MatchParam_ScoreLimit"), 5);
  table.Add<s32>(NS("MatchParam_MatchMode"), MATCH_MODE_TEAM_DEATHMATCH);
  table.Add<s32>(NS("MatchParam_LocationIdx"), 1);
  table.Add<s32>(NS("MatchParam_AimAssist"), 2);  // only exactly 1 is set
  table.Add<s32>(NS("NextMatchTimer"), 8000);
  CPropTable::Merge(fake->GetMatchInfo(), table);
  app.sets.clear();
  lobby->Update(16);
  EXPECT_EQ(lobby->GetTimer(), 8000);
  const TMatchConfig& c = lobby->GetMatchConfig();
  EXPECT_EQ(std::vector<s32>({c.mTimeLimit, c.mScoreLimit, c.mLocation, c.mAutoAssist ? 1 : 0}),
            std::vector<s32>({4, 5, 1, 0}));
  ASSERT_FALSE(app.sets.empty());
  EXPECT_EQ(app.sets.back().mLocation, 1);
  EXPECT_FALSE(app.sets.back().mApply);
  EXPECT_TRUE(fake->timers.empty());

  // The host leaves: this device takes over and goes on from where the countdown was.
  fake->host = true;
  fake->Notify(comGameSession::eResult_MigrationFinished, fake->Find(1), HashStringCS());
  EXPECT_EQ(lobby->GetTimer(), 8000);
  EXPECT_EQ(fake->timers, std::vector<s32>{8000});
  lobby->Update(1000);
  EXPECT_EQ(lobby->GetTimer(), 7000);
}

TEST_F(LobbyTest, PublicMatchesRotateTheirLocation) {
  app.config.mPrivacy = 0;
  Locations(3);
  Enable();
  ASSERT_EQ(lobby->GetLocationCounters().size(), 3u);
  s32 last = lobby->GetLastPickedLocation();
  bool reset = false;
  for (int i = 0; i < 400; ++i) {
    gDraw = (i * 7919) % 2147483647;
    const std::vector<u32> before(lobby->GetLocationCounters().begin(), lobby->GetLocationCounters().end());
    u64 sum = 0;
    for (u32 k = 0; k < before.size(); ++k)
      if (s32(k) != last) sum += before[k];
    const s32 pick = lobby->PickRandomLocation();
    EXPECT_NE(pick, last);
    const std::vector<u32> after(lobby->GetLocationCounters().begin(), lobby->GetLocationCounters().end());
    if (sum >= 100) {
      reset = true;
      EXPECT_EQ(after, std::vector<u32>(3, 1u));
    } else {
      EXPECT_EQ(after[u32(pick)], before[u32(pick)] + 1);
    }
    last = pick;
  }
  EXPECT_TRUE(reset);
  // The rotation survives leaving and entering the lobby again.
  lobby->End();
  const std::vector<u32> kept(lobby->GetLocationCounters().begin(), lobby->GetLocationCounters().end());
  const s32 keptLast = lobby->GetLastPickedLocation();
  app.config.mPrivacy = 1;
  Enable();
  EXPECT_EQ(std::vector<u32>(lobby->GetLocationCounters().begin(), lobby->GetLocationCounters().end()), kept);
  EXPECT_EQ(lobby->GetLastPickedLocation(), keptLast);
  // A location added later has its counter.
  Locations(5);
  lobby->PickRandomLocation();
  EXPECT_EQ(lobby->GetLocationCounters().size(), 5u);
}

TEST_F(LobbyTest, WithOneLocationThePickIsAlwaysItAndWithTwoTheyAlternate) {
  Locations(1);
  Enable();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lobby->PickRandomLocation(), 0);
  lobby.reset();
  Locations(2);
  Enable();
  std::vector<s32> picks;
  for (int i = 0; i < 6; ++i) picks.push_back(lobby->PickRandomLocation());
  EXPECT_EQ(picks, (std::vector<s32>{0, 1, 0, 1, 0, 1}));
}

TEST_F(LobbyTest, TeamListsFollowTheLocalPlayersFaction) {
  fake->local = qotNetInt64(2ull);
  fake->Player(1, 0);
  fake->Player(2, 1);
  fake->Player(3, 1);
  Enable();
  CLobbyProvider* mine = lobby->FindLobbyProvider(NS("LobbyProvider_MyTeam"));
  CLobbyProvider* enemy = lobby->FindLobbyProvider(NS("LobbyProvider_EnemyTeam1"));
  CLobbyProvider* all = lobby->FindLobbyProvider(NS("LobbyProvider_UnorderedPlayers"));
  ASSERT_TRUE(mine && enemy && all);
  EXPECT_EQ(gui::IInformationProvider::Find(NS("LobbyProvider_MyTeam")), mine);
  EXPECT_EQ(mine->GetCount(), 2);
  EXPECT_EQ(enemy->GetCount(), 1);
  EXPECT_EQ(all->GetCount(), 3);
  // Rows: the local player is marked; is_player_squad needs a party of two or more.
  std::vector<float> local;
  for (s32 r = 0; r < mine->GetCount(); ++r) {
    mine->SetCurrentItem(r);
    local.push_back(mine->GetValue(NS("is_player")));
    EXPECT_EQ(mine->GetValue(NS("is_player_squad")), 0.0f);
  }
  EXPECT_EQ(local, (std::vector<float>{1.0f, 0.0f}));
  enemy->SetCurrentItem(5);
  EXPECT_EQ(enemy->GetValue(NS("is_player")), 0.0f);
  EXPECT_STREQ(enemy->GetText(NS("UserId")), "");

  // A local player missing from the session leaves both team lists empty.
  fake->local = qotNetInt64(9ull);
  EXPECT_EQ(mine->GetCount(), 0);
  EXPECT_EQ(enemy->GetCount(), 0);
  EXPECT_EQ(all->GetCount(), 3);

  // Adding a friend takes the selected row's "UserId".
  fake->local = qotNetInt64(2ull);
  CPropTable user;
  user.CreateBody();
  user.Add<HashStringCS>(NS("UserId"), HashStringCS("friend-7"));
  CPropTable::Merge(fake->Find(1)->mProperties, user);
  fake->Notify(comGameSession::eResult_PlayerUpdated, fake->Find(1), HashStringCS());
  enemy->SetCurrentItem(0);
  EXPECT_EQ(enemy->GetValue(NS("friend")), 1.0f);
  mine->SetCurrentItem(1);  // player 3: no "UserId"
  EXPECT_EQ(mine->GetValue(NS("friend")), 0.0f);
  mine->SetCurrentItem(0);  // the local player
  EXPECT_EQ(mine->GetValue(NS("friend")), 1.0f);
  enemy->SetCurrentItem(3);
  enemy->SetHighlightObject(0);
  CPropTable arguments;
  arguments.CreateBody();
  arguments.Add<NS>(NS("provider"), NS("LobbyProvider_EnemyTeam1"));
  lobby->AddFriend(arguments);
  EXPECT_EQ(app.friendRequests, std::vector<std::string>{"friend-7"});
  // The query read the selected row and left the current one as it was.
  EXPECT_EQ(enemy->GetValue(NS("is_player")), 0.0f);

  // The session released: the lists show nothing.
  channel->SendMessage(TMsgFreeSession{});
  EXPECT_EQ(all->GetCount(), 0);
}

}  // namespace
}  // namespace qoz::test
