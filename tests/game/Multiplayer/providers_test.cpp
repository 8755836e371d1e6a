// The lobby and match-list providers and the module's own values: rows and cells as a GUI asks for
// them, with the cases that used to divide by zero or had no answer.
#include "Multiplayer/CMatchMakingBrowser.h"
#include "com/CMatchBrowser.h"
#include "Multiplayer/MultiplayerProviders.h"
#include "MultiplayerTest.h"
#include "gut/CGameDataQuery.h"
#include "support/SampleDocument.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using namespace qoz::test::mp;

class Providers : public MultiplayerTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Start("{ .Multiplayer { .Local [ { .type Fake } ] } }");
    session = New<FakeGameSession>();
    handle = comGameSession(session);
    session->Init({}, nullptr);
  }
  void AddPlayer(u64 id, const char* name, u16 faction, bool ready) {
    CPropTable t;
    t.CreateBody();
    comPlayerInfo::SetPlayerId(t, qotNetInt64((unsigned long long)id));
    comPlayerInfo::SetPlayerName(t, HashStringCS(name));
    comPlayerInfo::SetFaction(t, faction);
    comPlayerInfo::SetIsReadyToLoad(t, ready);
    comPlayerInfo::SetLoadState(t, ePlayer_Lobby);
    session->AddPlayer(t, qotNetInt64(), qotNetInt64(), -1);
  }
  // A query bound by its description, as a layout binds it: [provider key row column].
  std::string Ask(gui::IGameDataProvider& p, const char* description) {
    TSampleDoc doc(description);
    EXPECT_TRUE(doc.ok) << description;
    gui::CGameDataQuery q;
    p.BindQuery(&q, doc.Lock());
    return p.GetString(q);
  }
  float Number(gui::IGameDataProvider& p, const char* description) {
    TSampleDoc doc(description);
    gui::CGameDataQuery q;
    p.BindQuery(&q, doc.Lock());
    return p.GetFloat(q);
  }
  FakeGameSession* session = nullptr;
  comGameSession handle;
};

TEST_F(Providers, LobbyRowsAndCells) {
  AddPlayer(10, "Ana", 1, true);
  AddPlayer(11, "Bea", 2, false);
  gut::CLobbyPlayersProvider lobby(handle, 2, 1, -1, -1);
  EXPECT_STREQ(lobby.GetName().c_str(), "lobby_players");
  EXPECT_EQ(Number(lobby, "[ lobby_players rows ]"), 3.0f);
  const char* cells[][3] = {
      {"[ p cell 0 0 ]", "Player Name"}, {"[ p cell 0 1 ]", "Ready"}, {"[ p cell 1 0 ]", "Ana"},
      {"[ p cell 1 1 ]", "READY"},       {"[ p cell 2 0 ]", "Bea"},   {"[ p cell 2 1 ]", "NOT READY"},
      // Rows past the list have no player: the empty text (they had no answer).
      {"[ p cell 3 0 ]", ""},            {"[ p cell 40 1 ]", ""},
  };
  for (const auto& c : cells) EXPECT_EQ(Ask(lobby, c[0]), c[1]) << c[0];
  // Any other key reads the property of the player at that row.
  EXPECT_EQ(Ask(lobby, "[ p PlayerName ]"), "Ana");
  EXPECT_EQ(Ask(lobby, "[ p Nothing ]"), "");

  // A player leaves: the rows close up.
  comPlayerInfo* ana = session->FindPlayer(qotNetInt64((unsigned long long)10));
  session->Notify(comGameSession::eResult_PlayerRemoved, ana, HashStringCS());
  ASSERT_EQ(lobby.GetShown().size(), 1u);
  EXPECT_EQ(lobby.GetAll().size(), 1u);
  EXPECT_EQ(Ask(lobby, "[ p cell 1 0 ]"), "Bea");
  EXPECT_EQ(Ask(lobby, "[ p cell 2 0 ]"), "");
}

TEST_F(Providers, ColumnsAreBoundedAndZeroColumnsAnswerEmpty) {
  AddPlayer(10, "Ana", 1, true);
  // Three asked for: two kept, "Ping" never shown.
  gut::CLobbyPlayersProvider three(handle, 3, 1, -1, -1);
  EXPECT_EQ(Number(three, "[ p columns ]"), 2.0f);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column)
      EXPECT_NE(Ask(three, ("[ p cell " + std::to_string(row) + " " + std::to_string(column) + " ]").c_str()), "Ping");
  EXPECT_EQ(Number(three, "[ p columnwidth ]"), 158.0f);
  EXPECT_EQ(Number(three, "[ p cell 0 1 ]"), 0.0f);
  // No columns: no cell, and no division (it used to divide by zero).
  gut::CLobbyPlayersProvider none(handle, 0, 1, 2, -1);
  EXPECT_EQ(Ask(none, "[ p cell 1 0 ]"), "");
  EXPECT_EQ(Ask(none, "[ p cell 0 0 ]"), "");
  gui::CGameDataQuery width;
  width.mKey = qot::HashStringNS("columnwidth");
  width.mData = 5;
  EXPECT_EQ(none.GetFloat(width), 40.0f);
}

TEST_F(Providers, FactionFilterAndFakePlayers) {
  AddPlayer(10, "Ana", 2, true);
  AddPlayer(11, "Bea", 1, false);
  gut::CLobbyPlayersProvider faction(handle, 2, 0, 2, -1);
  EXPECT_STREQ(faction.GetName().c_str(), "lobby_players_faction_2");
  ASSERT_EQ(faction.GetShown().size(), 1u);
  EXPECT_EQ(faction.GetAll().size(), 2u);
  // Ana moves to faction 1: gone from the shown list at her next update, still among all players.
  comPlayerInfo* ana = session->FindPlayer(qotNetInt64((unsigned long long)10));
  comPlayerInfo::SetFaction(ana->mProperties, 1);
  session->Notify(comGameSession::eResult_PlayerUpdated, ana, HashStringCS());
  EXPECT_TRUE(faction.GetShown().empty());
  EXPECT_EQ(faction.GetAll().size(), 2u);
  // An update of a player not listed changes nothing.
  comPlayerInfo stranger;
  stranger.mProperties.CreateBody();
  comPlayerInfo::SetPlayerId(stranger.mProperties, qotNetInt64((unsigned long long)99));
  comPlayerInfo::SetFaction(stranger.mProperties, 2);
  session->Notify(comGameSession::eResult_PlayerUpdated, &stranger, HashStringCS());
  EXPECT_TRUE(faction.GetShown().empty());

  gut::CLobbyPlayersProvider zero(handle, 2, 0, -1, 0);
  EXPECT_TRUE(zero.GetShown().empty());
  gut::CLobbyPlayersProvider fake(handle, 2, 0, -1, 3);
  ASSERT_EQ(fake.GetShown().size(), 3u);
  const u64 ids[] = {10, 1, 2};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(fake.GetShown()[i].mPlayerId.GetValue(), ids[i]);
    EXPECT_EQ(comPlayerInfo::GetPlayerName(fake.GetShown()[i].mPlayer).c_str(),
              std::string("lobby_players (") + std::to_string(i) + ")");
  }
}

TEST_F(Providers, MatchListFollowsTheModule) {
  gut::CMultiplayerGameModule* m = AddModule();
  gut::CMatchesProvider matches(m);
  EXPECT_EQ(Number(matches, "[ MatchesProvider rows ]"), 1.0f);
  EXPECT_EQ(Ask(matches, "[ p cell 0 1 ]"), "PLAYERS");
  CPropTable match;
  match.CreateBody();
  comTableInfo::SetMatchId(match, qotNetInt64((unsigned long long)5));
  comTableInfo::SetMatchName(match, HashStringCS("Sala"));
  comTableInfo::SetPlayersCount(match, 3);
  comTableInfo::SetMaxFactions(match, 2);
  comTableInfo::SetMaxPlayersForFaction(match, 4);
  comMatchBrowser none;
  m->OnMatchBrowserResult(none, com::IMatchBrowser::eResult_MatchAdded, match);
  m->OnMatchBrowserResult(none, com::IMatchBrowser::eResult_MatchAdded, match);
  EXPECT_EQ(matches.GetMatches().size(), 1u);
  EXPECT_EQ(Ask(matches, "[ p cell 1 0 ]"), "Sala");
  EXPECT_EQ(Ask(matches, "[ p cell 1 1 ]"), "3/8");
  EXPECT_EQ(Ask(matches, "[ p cell 2 0 ]"), "");
  EXPECT_EQ(Ask(matches, "[ p MatchName ]"), "Sala");
  EXPECT_EQ(Number(matches, "[ p columnwidth ]"), 158.0f);
  // An unknown match removed leaves the change time alone.
  const u32 stamp = matches.GetChangeStamp();
  CPropTable other;
  other.CreateBody();
  comTableInfo::SetMatchId(other, qotNetInt64((unsigned long long)6));
  m->OnMatchBrowserResult(none, com::IMatchBrowser::eResult_MatchRemoved, other);
  EXPECT_EQ(matches.GetChangeStamp(), stamp);
  m->OnMatchBrowserResult(none, com::IMatchBrowser::eResult_MatchRemoved, match);
  EXPECT_TRUE(matches.GetMatches().empty());
  // A browser connection error is a notification, not a row.
  m->OnMatchBrowserResult(none, com::IMatchBrowser::eResult_ConnectionError, match);
  EXPECT_EQ(Detail(*m), "en MatchBrowserResults se recibio eResponseMatchBrowser_ConnectionError");
}

// A LAN host may announce its match again under other ids: the list follows it and does not keep
// the old match for good (each such change used to leave one more row behind).
TEST_F(Providers, AnAnnouncedMatchThatChangesItsIdsIsNotKeptUnderTheOldOnes) {
  gut::CMultiplayerGameModule* m = AddModule();
  gut::CMatchesProvider matches(m);
  comMatchBrowser browser;
  comMatchMaking lan;
  ASSERT_TRUE(com::CMatchMakingLocal::Create(lan, {}));
  ASSERT_TRUE(lan.CreateBrowser(browser, CPropTable(),
                                com::IMatchBrowser::TResultDelegate(m, &gut::CMultiplayerGameModule::OnMatchBrowserResult)));
  auto* local = static_cast<com::CMatchBrowserLocal*>(browser.Get());
  qotNetServiceBrowser discovery;
  qotNetServiceDesc desc;
  desc.mId = qotNetInt64((unsigned long long)77);
  desc.mPort = 4000;
  auto announce = [&](unsigned long long matchId, NetServiceBrowser::EResult result) {
    desc.mUserData = CPropTable();
    desc.mUserData.CreateBody();
    comTableInfo::SetMatchId(desc.mUserData, qotNetInt64(matchId));
    comTableInfo::SetServerId(desc.mUserData, qotNetInt64((unsigned long long)9));
    comTableInfo::SetMatchName(desc.mUserData, HashStringCS("Sala"));
    local->OnService(discovery, &desc, result);
  };
  announce(1, NetServiceBrowser::eFound);
  ASSERT_EQ(matches.GetMatches().size(), 1u);
  // The same ids: an update in place.
  announce(1, NetServiceBrowser::eChanged);
  ASSERT_EQ(matches.GetMatches().size(), 1u);
  for (unsigned long long id = 2; id < 6; ++id) {
    announce(id, NetServiceBrowser::eChanged);
    ASSERT_EQ(matches.GetMatches().size(), 1u) << id;
    EXPECT_EQ(matches.GetMatches()[0].mMatchId, qotNetInt64(id));
    ASSERT_EQ(local->GetResults().size(), 1u);
  }
  local->OnService(discovery, &desc, NetServiceBrowser::eRemoved);
  EXPECT_TRUE(local->GetResults().empty());
  EXPECT_TRUE(matches.GetMatches().empty());
}

TEST_F(Providers, ModuleValues) {
  gut::CMultiplayerGameModule* m = AddModule();
  auto text = [&](const char* key) {
    gui::CGameDataQuery q;
    q.mKey = qot::HashStringNS(key);
    return std::string(m->GetString(q));
  };
  EXPECT_EQ(text("text_m_buttom"), "-");
  EXPECT_EQ(text("Game_Mode"), "");
  EXPECT_EQ(text("State"), "STATE: Connecting Multiplayer");
  FakeBackEnd::sLast->Notify(comMultiplayer::EResult(0), HashStringCS(), HashStringCS(), HashStringCS());
  m->DoCreateGame();
  EXPECT_EQ(text("text_m_buttom"), "S");
  m->DoCheckStateIsReady();
  m->DoJoinGameInvited();
  EXPECT_EQ(text("text_m_buttom"), "C");
  gui::CGameDataQuery selected;
  selected.mKey = qot::HashStringNS("Selected_Match");
  m->SetFloat(selected, 3.0f);
  EXPECT_EQ(m->GetSelectedMatchRow(), 2);
  m->SetFloat(selected, 1e30f);
  EXPECT_EQ(m->GetSelectedMatchRow(), 2);
}

}  // namespace
