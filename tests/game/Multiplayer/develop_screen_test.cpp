// The multiplayer module's developer screen over the scripted back end: its key and buttons, the
// pages of its table as the provider's "cell" keys give them (connections with the back end's own
// columns, the run state, the match table, the players), the bounds of the table, and when the
// change time moves.
#include "MultiplayerTest.h"
#include "gut/CGameDataQuery.h"
#include "qot/ptable/CPropTableArray.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using namespace qoz::test::mp;
using Module = gut::CMultiplayerGameModule;

const char* kDevelopConfig = "{ .Multiplayer { .Develop 1 .DevelopPopPup 1 .Local [ { .type Fake } ] } }";

class DevelopScreen : public MultiplayerTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    Start(kDevelopConfig);
  }
  Module* Ready() {
    Module* m = AddModule();
    back = FakeBackEnd::sLast;
    EXPECT_NE(back, nullptr);
    if (back) back->Notify(comMultiplayer::EResult(0), HashStringCS(), HashStringCS(), HashStringCS());
    return m;
  }
  // Ready, holding a created session with the local player "ana" (id 1) and "bea" (id 2).
  Module* WithSession() {
    Module* m = Ready();
    Trigger("MULTIPLAYER_DoCreateGame");
    session = back ? back->Session() : nullptr;
    EXPECT_NE(session, nullptr);
    if (!session) return m;
    session->Add(2, ePlayer_Lobby);
    Name(1, "ana");
    Name(2, "bea");
    return m;
  }
  comPlayerInfo* Player(u64 id) { return session->FindPlayer(qotNetInt64((unsigned long long)id)); }
  void Name(u64 id, const char* name) {
    if (comPlayerInfo* p = Player(id)) comPlayerInfo::SetPlayerName(p->mProperties, HashStringCS(name));
  }
  static int Key(Module* m, s32 code, s32 action = qot::input::EButtonAction_Pressed, u32 handled = 0) {
    qot::input::TInputEventButton key;
    key.mKind = qot::input::EInputEventKind_Button;
    key.mAction = action;
    key.mKey = code;
    key.mHandled = handled;
    return m->OnKey(key);
  }
  // The page's table as the GUI reads it through the provider.
  static std::vector<std::vector<std::string>> Table(Module* m) {
    gui::CGameDataQuery rows, columns, cell;
    rows.mKey = NS("Rows");
    columns.mKey = NS("Columns");
    cell.mKey = NS("cell");
    const int r = int(m->GetFloat(rows)), c = int(m->GetFloat(columns));
    std::vector<std::vector<std::string>> out(static_cast<size_t>(r));
    for (int i = 0; i < r * c; ++i) {
      cell.mData = uintptr_t(i);
      out[size_t(i / c)].push_back(m->GetString(cell));
    }
    return out;
  }
  static void Page(Module* m, s32 page) {
    while (m->GetDevelopPage() != page) m->OnInternalBUTTON_MULTIPLAYER_DEVELOP_NEXT();
    m->Update(33);
  }
  static void TraceOn(Module* m) {
    gui::CGameDataQuery shown;
    shown.mKey = NS("DevelopPopUpShowed");
    m->SetFloat(shown, 1.0f);
  }
  FakeBackEnd* back = nullptr;
  FakeGameSession* session = nullptr;
};

using TRows = std::vector<std::vector<std::string>>;

TEST_F(DevelopScreen, ButtonsGoRoundTheEightPagesAndTheTraceFollowsItsButton) {
  Module* m = Ready();
  // Both flags: Init shows the screen; the trace waits for its button or the provider.
  EXPECT_TRUE(m->IsDevelopScreenShown());
  EXPECT_FALSE(m->IsDevelopTraceActive());
  gui::CGameDataQuery name;
  name.mKey = NS("Develop_TrazaName");
  const char* names[] = {"Ping",      "Total Statictics", "PerSecond Statictics", "Max Statictics",
                         "Variables", "Match Params",     "My Player Params",     "Players Params"};
  for (int i = 1; i <= 8; ++i) {
    Trigger("BUTTON_MULTIPLAYER_DEVELOP_NEXT");
    EXPECT_EQ(m->GetDevelopPage(), i % 8);
    EXPECT_STREQ(m->GetString(name), names[i % 8]);
  }
  Trigger("BUTTON_MULTIPLAYER_DEVELOP_PREV");
  EXPECT_EQ(m->GetDevelopPage(), 7);
  Trigger("BUTTON_MULTIPLAYER_DEVELOP_PREV");
  EXPECT_EQ(m->GetDevelopPage(), 6);
  EXPECT_STREQ(Module::GetDevelopPageName(8), "UNDEF");
  // The trace button tells the back end the develop mode: trace and screen together.
  back->developModes.clear();
  Trigger("BUTTON_MULTIPLAYER_DEVELOP");
  EXPECT_TRUE(m->IsDevelopTraceActive());
  Trigger("BUTTON_MULTIPLAYER_DEVELOP");
  EXPECT_FALSE(m->IsDevelopTraceActive());
  EXPECT_EQ(back->developModes, (std::vector<bool>{true, false}));
  // The pop-up through the provider turns the trace on.
  TraceOn(m);
  EXPECT_TRUE(m->IsDevelopTraceActive());
  EXPECT_TRUE(back->developModes.back());
}

TEST_F(DevelopScreen, KeyThirtyFiveTogglesTheScreenOnlyWithBothFlags) {
  struct TCase {
    const char* config;
    bool toggles;
  } cases[] = {
      {kDevelopConfig, true},
      {"{ .Multiplayer { .Develop 1 .Local [ { .type Fake } ] } }", false},
      {"{ .Multiplayer { .DevelopPopPup 1 .Local [ { .type Fake } ] } }", false},
  };
  for (const TCase& c : cases) {
    app->Shutdown();
    app = nullptr;
    Start(c.config);
    Module* m = Ready();
    const bool shown = m->IsDevelopScreenShown();
    EXPECT_EQ(shown, c.toggles) << c.config;
    back->calls.clear();
    EXPECT_EQ(Key(m, Module::kDevelopKey), c.toggles ? 1 : 0) << c.config;
    EXPECT_EQ(m->IsDevelopScreenShown(), c.toggles ? !shown : shown) << c.config;
    // Passed on to the back end when not taken.
    EXPECT_EQ(back->calls, c.toggles ? std::vector<std::string>{} : std::vector<std::string>{"input"}) << c.config;
  }
}

TEST_F(DevelopScreen, OnlyAFreshPressIsTakenAndTheBackEndMayTakeTheOthers) {
  Module* m = Ready();
  EXPECT_EQ(Key(m, Module::kDevelopKey, qot::input::EButtonAction_Released), 0);
  EXPECT_EQ(Key(m, Module::kDevelopKey, qot::input::EButtonAction_Pressed, 1), 0);
  EXPECT_TRUE(m->IsDevelopScreenShown());
  back->calls.clear();
  EXPECT_EQ(Key(m, 40), 0);
  back->takesInput = true;
  EXPECT_EQ(Key(m, 40), 1);
  EXPECT_EQ(back->calls, (std::vector<std::string>{"input", "input"}));
}

TEST_F(DevelopScreen, ThePingPageShowsTheServerTheOtherPlayersAndTheLocalPlayerWithoutPings) {
  Module* m = WithSession();
  ASSERT_NE(session, nullptr);
  back->debugColumns = {"SL", "DIR"};
  back->quality = 2;
  comNetStats server;
  server.mNetworkPing = 42.0f;
  server.mGamePing = 51.4f;
  back->SetServerStats(server);
  Player(2)->mBackEnd.mStats.mNetworkPing = 7.0f;
  Player(2)->mBackEnd.mStats.mGamePing = 9.0f;
  Player(2)->mBackEnd.mQuality = 3;
  Player(1)->mBackEnd.mStats.mNetworkPing = 99.0f;
  // Before the first rebuild there are no columns: a cell answers empty (it used to divide by 0).
  gui::CGameDataQuery cell;
  cell.mKey = NS("cell");
  cell.mData = 5;
  EXPECT_STREQ(m->GetString(cell), "");
  TraceOn(m);
  m->Update(33);
  const TRows expected = {
      {"CONNECTED WITH", "NET", "GAME", "STATUS", "SL", "DIR"},
      {"Server Fake ", "   42", "   51", "Medium", "0:-1", "1:-1"},
      {"SELF (ana)", "", "", "", "0:1", "1:1"},
      {"bea", "    7", "    9", "Low", "0:2", "1:2"},
  };
  EXPECT_EQ(Table(m), expected);
  // A cell far past the table answers empty, not the row its index wraps onto in 32 bits.
  cell.mData = uintptr_t(6) * (uintptr_t(1) << 32) + 1;
  EXPECT_STREQ(m->GetString(cell), "");
  // Column widths: 100, then 50, and the back end's own for its columns.
  gui::CGameDataQuery width;
  width.mKey = NS("columnwidth");
  const float widths[] = {100, 50, 50, 50, 200, 201};
  for (u32 c = 0; c < 6; ++c) {
    width.mData = c;
    EXPECT_EQ(m->GetFloat(width), widths[c]) << c;
  }
  gui::CGameDataQuery title;
  title.mKey = NS("titlerows");
  EXPECT_EQ(m->GetFloat(title), 1.0f);
}

TEST_F(DevelopScreen, TheStatisticsPagesShowEveryConnectionButTheLocalPlayers) {
  Module* m = WithSession();
  ASSERT_NE(session, nullptr);
  comNetStats& s = Player(2)->mBackEnd.mStats;
  s = comNetStats{{1, 2, 3, 4}, {5, 6, 7}, {8, 9, 10}, 0.25f, 0.5f, {}, 0.0f, 0.0f, 0};
  TraceOn(m);
  const TRows pages[] = {
      {{"CONNECTED WITH", "READ", "WRITE", "USER WRITE", "USER RESENT", "LOST %"},
       {"Server Fake ", "0", "0", "0", "0", "  0"},
       {"bea", "1", "2", "3", "4", " 25"}},
      {{"CONNECTED WITH", "READ", "WRITE", "RESENT", "LOST %"},
       {"Server Fake ", "0", "0", "0", "  0"},
       {"bea", "5", "6", "7", " 50"}},
      {{"CONNECTED WITH", "READ", "WRITE", "RESENT"}, {"Server Fake ", "0", "0", "0"}, {"bea", "8", "9", "10"}},
  };
  for (s32 page = 1; page <= 3; ++page) {
    Page(m, page);
    EXPECT_EQ(Table(m), pages[page - 1]) << page;
  }
}

TEST_F(DevelopScreen, ThePlayersPageMarksTheLocalPlayerAndTheVariablesPageTheRunState) {
  Module* m = WithSession();
  ASSERT_NE(session, nullptr);
  comPlayerInfo::SetIsReadyToLoad(Player(2)->mProperties, true);
  comPlayerInfo::SetFaction(Player(2)->mProperties, 1);
  TraceOn(m);
  Page(m, 7);
  const TRows players = {
      {"PLAYER NAME", "STATE", "STATE II", "IS READY", "IS LEADER", "IS BOOT", "FACTION"},
      {"(*) ana", "Lobby", "Lobby", "NO", "YES", "NO", "65535"},
      {"bea", "Lobby", "Lobby", "YES", "NO", "NO", "1"},
  };
  EXPECT_EQ(Table(m), players);
  Page(m, 4);
  EXPECT_EQ(Table(m), (TRows{{"VARIABLE", "VALOR"}, {"Run State", "CreatingGame"}}));
  // Past the run states (14 and on) the name is "UNDEF".
  EXPECT_STREQ(Module::GetRunStateName(14), "UNDEF");
  EXPECT_STREQ(Module::GetRunStateName(-1), "UNDEF");
}

TEST_F(DevelopScreen, TablesAndPlayersPastTheTableAreDropped) {
  Module* m = WithSession();
  ASSERT_NE(session, nullptr);
  // A match table deeper than the rows left: nested tables indented, arrays by position, values as
  // the property-type catalogue writes them.
  CPropTable& match = session->GetMatchInfo();
  match = CPropTable();
  match.CreateBody();
  match.Add(NS("first"), s32(7));
  CPropTable nested;
  nested.CreateBody();
  nested.Add(NS("inner"), s32(8));
  CPropTableArray list;
  list.CreateBody();
  list.Add(NS("x"), s32(9));
  nested.Add(NS("list"), list);
  match.Add(NS("nested"), nested);
  for (int i = 0; i < 30; ++i) match.Add(NS(("k" + std::to_string(i)).c_str()), s32(i));
  TraceOn(m);
  Page(m, 5);
  const TRows table = Table(m);
  ASSERT_EQ(table.size(), 20u);
  EXPECT_EQ(table[1], (std::vector<std::string>{" first", "+7"}));
  EXPECT_EQ(table[2], (std::vector<std::string>{"      inner", "+8"}));
  EXPECT_EQ(table[3], (std::vector<std::string>{"           0", "+9"}));
  EXPECT_EQ(table[19], (std::vector<std::string>{" k15", "+15"}));
  // 25 players: the rows past the table's 20 are dropped, on every page.
  for (u64 id = 3; id < 27; ++id) session->Add(id, ePlayer_Lobby);
  for (s32 page : {0, 1, 7}) {
    Page(m, page);
    EXPECT_EQ(m->GetDevelopRowCount(), 20) << page;
  }
  gui::CGameDataQuery cell;
  cell.mKey = NS("cell");
  cell.mData = uintptr_t(20 * 7);
  EXPECT_STREQ(m->GetString(cell), "");
}

TEST_F(DevelopScreen, WithoutBackEndOrSessionThePagesShowOnlyTheirTitles) {
  Module* m = Ready();
  TraceOn(m);
  for (s32 page : {5, 6, 7}) {
    Page(m, page);
    EXPECT_EQ(m->GetDevelopRowCount(), 1) << page;
  }
  app->Shutdown();
  app = nullptr;
  Start("{ .Multiplayer { .Develop 1 .DevelopPopPup 1 } }");
  Module* alone = AddModule();
  EXPECT_FALSE(alone->GetMultiplayer().IsValid());
  TraceOn(alone);
  for (s32 page : {0, 1, 2, 3}) {
    Page(alone, page);
    EXPECT_EQ(alone->GetDevelopRowCount(), 1) << page;
    EXPECT_EQ(alone->GetDevelopColumnCount(), page == 0 ? 4 : page == 1 ? 6 : page == 2 ? 5 : 4) << page;
  }
}

TEST_F(DevelopScreen, TheChangeTimeMovesOnlyWhenWhatIsShownChanges) {
  Module* m = WithSession();
  ASSERT_NE(session, nullptr);
  TraceOn(m);
  m->Update(33);
  const auto wait = [] { sal::SleepMs(3); };
  u32 stamp = m->GetChangeStamp();
  wait();
  m->Update(33);
  EXPECT_EQ(m->GetChangeStamp(), stamp) << "nothing changed";
  // New figures on the server's connection.
  comNetStats server;
  server.mTotal[0] = 100;
  back->SetServerStats(server);
  m->Update(33);
  EXPECT_GT(m->GetChangeStamp(), stamp);
  // Hidden, the screen's caches stand still.
  stamp = m->GetChangeStamp();
  Key(m, Module::kDevelopKey);
  ASSERT_FALSE(m->IsDevelopScreenShown());
  wait();
  server.mTotal[0] = 200;
  back->SetServerStats(server);
  m->Update(33);
  EXPECT_EQ(m->GetChangeStamp(), stamp);
  // A player joining moves it on the players page.
  Key(m, Module::kDevelopKey);
  Page(m, 7);
  stamp = m->GetChangeStamp();
  wait();
  session->Add(3, ePlayer_Lobby);
  m->Update(33);
  EXPECT_GT(m->GetChangeStamp(), stamp);
}

}  // namespace
