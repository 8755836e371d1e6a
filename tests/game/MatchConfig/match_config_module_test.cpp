// The match configuration module: the four messages on "Application" and their answers, the start of a
// single-player or online configuration, the refresh that keeps the match mode available, the menus'
// providers (match modes with the party's say, locations and slides, the option sliders) and the game
// states' checks.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Data/CGameParams.h"
#include "Data/CLocationsRegistry.h"
#include "Data/EventQueries.h"
#include "Data/MatchNames.h"
#include "Events/CEvent.h"
#include "Events/CEventInfo.h"
#include "Game/OnlineMessages.h"
#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "Level/CNetAdapter.h"
#include "MatchConfig/CMatchConfigModule.h"
#include "Data/StatIds.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CUserProfile.h"
#include "com/comParty.h"
#include "game/Data/DataTestRes.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/CTranslate.h"
#include "qot/mem/CreateObjects.h"
#include "support/AssertCapture.h"
#include "support/FakeGuiSystem.h"
#include "support/GutRuntime.h"
#include "support/LanguageFile.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;

// The record's fields in order, for comparing answers as one row.
std::vector<s32> Row(const TMatchConfig& c) {
  return {c.mGameMode, c.mMatchMode, c.mPrivacy, c.mLocation, c.mTimeLimit, c.mScoreLimit, c.mAutoAssist ? 1 : 0, c.mBotCount};
}

class MatchConfigTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    mApplication = std::make_unique<CChannel>("Application");
    mGui = std::make_unique<FakeGuiSystem>();
    mApp = new CGameApp(qot::io::CFileId("GameApp.cfg"), false);
    mTranslate = new CTranslate(GetGameDataManager());
    mApp->AddService(mTranslate);
    mStates = new CGameStates(nullptr);
    mApp->AddService(mStates);
    mStates->AddActionFilter(CGameStates::TFilter(this, &MatchConfigTest::OnAction));
  }
  void TearDown() override {
    mModule.reset();
    mStates->RemoveActionFilter(CGameStates::TFilter(this, &MatchConfigTest::OnAction));
    mApp->RemoveService(mStates);
    mApp->RemoveService(mTranslate);
    delete mStates;
    delete mTranslate;
    delete mApp;
    mParams.reset();
    CSingletonRepository::GetInstance().DestroyAll();
    mGui.reset();
    mApplication.reset();
    RuntimeTest::TearDown();
  }
  bool OnAction(const TName& action) {
    actions.push_back(action.c_str());
    return true;
  }
  CMatchConfigModule* Module() {
    if (!mModule) mModule = std::make_unique<CMatchConfigModule>();
    return mModule.get();
  }
  TMatchConfig Query() {
    TMatchConfig config;
    mApplication->SendMessage(TMsgQueryMatchConfig{&config});
    return config;
  }
  void Set(s32 match, s32 location, s32 time, s32 score, bool assist, s32 bots, bool apply) {
    mApplication->SendMessage(TMsgSetMatchConfig{match, location, time, score, assist, bots, apply});
  }
  void Params(const std::string& text) {
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    mParams = std::make_unique<datatest::TextRes>(text);
    ASSERT_TRUE(mParams->ok);
    ASSERT_TRUE(params->Load(mParams->root()));
  }
  // Yard and Tower have their level data; Marsh has none to play yet.
  void Locations() {
    std::filesystem::create_directories(mTmp / "data/levels");
    WriteFile("scene.txt", "{ }");
    WriteFile("data/levels/locations.bin",
              "{ .locations [ { .name Yard .desc yard_text .image \"img/yard.png\" .selection_image \"img/yard_sel.png\""
              "                 .level { .scene \"scene.txt\" } }"
              "  { .name Marsh }"
              "  { .name Tower .level { .scene \"scene.txt\" } } ] }");
    ASSERT_TRUE(CLocationsRegistry::Get()->Load());
    ASSERT_EQ(CLocationsRegistry::Get()->GetNumAvailableLocations(), 3u);
  }
  // A party of the given size on the adapter, with the local member leading it or not.
  void Party(u32 members, bool leader) {
    auto* made = cfg::CreateObject<com::CParty>(0);
    ASSERT_NE(made, nullptr);
    made->mLocalMemberId = qotNetInt64(1ull);
    made->mLeaderId = qotNetInt64(leader ? 1ull : 2ull);
    for (u32 i = 0; i < members; ++i) made->mMembers.push_back(comParty::TMember{qotNetInt64(static_cast<unsigned long long>(i + 1)), {}});
    CNetAdapter::Get()->AttachParty(comParty(made));
  }
  gui::IInformationProvider* Info(const char* name) { return gui::IInformationProvider::Find(TName(name)); }
  // The match modes the menu lists, by name.
  std::vector<std::string> ModeNames() {
    std::vector<std::string> names;
    gui::IInformationProvider* modes = Info("GameModeProvider");
    for (s32 i = 0; modes && i < modes->GetCount(); ++i) {
      modes->SetCurrentItem(i);
      names.push_back(modes->GetText(TName("name")));
    }
    return names;
  }
  std::vector<float> Enabled() {
    std::vector<float> out;
    gui::IInformationProvider* modes = Info("GameModeProvider");
    for (s32 i = 0; modes && i < modes->GetCount(); ++i) {
      modes->SetCurrentItem(i);
      out.push_back(modes->GetValue(TName("enabled")));
    }
    return out;
  }

  AssertCapture mAsserts;
  std::unique_ptr<CChannel> mApplication;
  std::unique_ptr<FakeGuiSystem> mGui;
  CGameApp* mApp = nullptr;
  CTranslate* mTranslate = nullptr;
  CGameStates* mStates = nullptr;
  std::unique_ptr<datatest::TextRes> mParams;
  std::unique_ptr<CMatchConfigModule> mModule;
  std::vector<std::string> actions;
};

TEST_F(MatchConfigTest, TheMessagesAndTheirAnswers) {
  // Nobody answers yet: the presets stand, match mode -1 reading as no configuration.
  EXPECT_EQ(Row(Query()), (std::vector<s32>{-1, -1, -1, -1, -1, -1, 0, 0}));
  EXPECT_FALSE(Query().IsAnswered());
  Module();
  mApplication->SendMessage(TMsgQueryMatchConfig{nullptr});  // answered with nothing

  struct Step {
    const char* what;
    std::function<void()> send;
    std::vector<s32> want;  // game, match, privacy, location, time, score, assist, bots
  };
  const Step steps[] = {
      {"constructed", [] {}, {0, 0, 0, 0, 0, 0, 1, 0}},
      {"set, not applied: team deathmatch stays though single player lacks it",
       [&] { Set(0, 2, 5, 3, false, 4, false); },
       {0, 0, 0, 2, 5, 3, 0, 4}},
      {"game mode alone", [&] { mApplication->SendMessage(TMsgSetGameMode{1}); }, {1, 0, 0, 2, 5, 3, 0, 4}},
      {"privacy alone", [&] { mApplication->SendMessage(TMsgSetMatchPrivacy{-1}); }, {1, 0, -1, 2, 5, 3, 0, 4}},
      {"set never touches game mode nor privacy", [&] { Set(1, -1, 0, 0, true, -1, false); },
       {1, 1, -1, -1, 0, 0, 1, -1}},
      {"single player, applied: team deathmatch gives way to deathmatch",
       [&] {
         mApplication->SendMessage(TMsgSetGameMode{0});
         Set(0, 1, 2, 2, true, 3, true);
       },
       {0, 1, -1, 1, 2, 2, 1, 3}},
      {"an unknown game mode offers nothing: the match mode stays",
       [&] {
         mApplication->SendMessage(TMsgSetGameMode{7});
         Set(0, 1, 2, 2, true, 3, true);
       },
       {7, 0, -1, 1, 2, 2, 1, 3}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.send();
    EXPECT_EQ(Row(Query()), s.want);
  }
  EXPECT_EQ(Module()->GetLocation(), 1);
  // A module gone answers no more.
  mModule.reset();
  EXPECT_EQ(Query().mMatchMode, -1);
}

TEST_F(MatchConfigTest, TheGameModeSetsTheMatchModesAtTheNextRefresh) {
  Module();
  Set(0, 0, 0, 0, true, 0, true);
  EXPECT_EQ(ModeNames(), (std::vector<std::string>{"DEATHMATCH"}));
  mApplication->SendMessage(TMsgSetGameMode{1});
  EXPECT_EQ(ModeNames(), (std::vector<std::string>{"DEATHMATCH"}));
  const u32 stamp = Info("GameModeProvider")->GetChangeStamp();
  Module()->Refresh();
  EXPECT_EQ(ModeNames(), (std::vector<std::string>{"TEAM_DEATHMATCH", "DEATHMATCH"}));
  EXPECT_NE(Info("GameModeProvider")->GetChangeStamp(), stamp);
  // The current deathmatch is found in the longer list and highlighted there.
  EXPECT_EQ(Info("GameModeProvider")->GetHighlightObject(), 1);
  EXPECT_EQ(Query().mMatchMode, 1);
  // Picking an item picks its match mode.
  Info("GameModeProvider")->SetHighlightObject(0);
  EXPECT_EQ(Query().mMatchMode, 0);
  Info("GameModeProvider")->SetCurrentItem(0);
  EXPECT_STREQ(Info("GameModeProvider")->GetText(TName("icon")), "data/gui/uncompressed/team_deathmatch_icon.tex");
  EXPECT_STREQ(Info("GameModeProvider")->GetText(TName("Colour")), "Colour");
  // No live event runs: no mode shows one.
  EXPECT_EQ(Info("GameModeProvider")->GetValue(TName("event_active")), 0.0f);
  // A live event whose current tier plays multiplayer team deathmatch only: that mode shows it.
  struct TEventSide : CWeakRefTarget {
    CEvent* event = nullptr;
    void OnEvent(const TMsgQueryActiveEvent* m) { const_cast<TMsgQueryActiveEvent*>(m)->mEvent = event; }
    void OnTime(const TMsgQueryRefTime* m) {
      auto* q = const_cast<TMsgQueryRefTime*>(m);
      q->mAnswered = q->mFromServer = true;
      q->mTime = 1000;
    }
  } side;
  mApplication->RegisterCallback<TMsgQueryActiveEvent>(&side, &TEventSide::OnEvent);
  mApplication->RegisterCallback<TMsgQueryRefTime>(&side, &TEventSide::OnTime);
  datatest::TextRes text("{ .game_mode all .match_mode all .tier_progress_stat p .tier_max_progress_stat m .tiers {"
                         " .t1 { .type event .tier 1 .game_mode MULTIPLAYER .match_mode TEAM_DEATHMATCH"
                         " .conditions { .c { .type run .count 9 } } } } }");
  ASSERT_TRUE(text.ok);
  CEventInfo info;
  ASSERT_EQ(info.Load("cup", text.root()), 1);
  CChannel results("EventsChannel");
  CEvent event;
  ASSERT_EQ(event.Init(&info, 500, 5000, &results, resLock()), 1);
  side.event = &event;
  std::vector<float> shown;
  for (s32 i = 0; i < Info("GameModeProvider")->GetCount(); ++i) {
    Info("GameModeProvider")->SetCurrentItem(i);
    shown.push_back(Info("GameModeProvider")->GetValue(TName("event_active")));
  }
  EXPECT_EQ(shown, (std::vector<float>{1.0f, 0.0f}));
  mApplication->RemoveAllCallbacks(&side);
}

TEST_F(MatchConfigTest, ThePartySaysWhichMatchModesMayBePicked) {
  Module();
  mApplication->SendMessage(TMsgSetGameMode{1});
  Module()->Refresh();
  // No adapter yet (none is made by asking), then one without a party.
  EXPECT_EQ(Enabled(), (std::vector<float>{1.0f, 1.0f}));
  CNetAdapter::Get();
  EXPECT_EQ(Enabled(), (std::vector<float>{1.0f, 1.0f}));
  struct Case {
    u32 members;
    bool leader;
    std::vector<float> want;  // team deathmatch, deathmatch
  };
  const Case cases[] = {
      {1, true, {1.0f, 1.0f}}, {2, true, {1.0f, 0.0f}}, {4, true, {1.0f, 0.0f}},
      {5, true, {0.0f, 0.0f}}, {2, false, {0.0f, 0.0f}}, {1, false, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.members) + (c.leader ? " led" : " member"));
    Party(c.members, c.leader);
    EXPECT_EQ(Enabled(), c.want);
  }
}

TEST_F(MatchConfigTest, APartyChangeRefreshesOnceTheModuleRuns) {
  CNetAdapter* adapter = CNetAdapter::Get();
  Module();
  mApplication->SendMessage(TMsgSetGameMode{1});
  adapter->GetInputChannel().SendMessage(TMsgPartyStatusChanged{2, nullptr});
  EXPECT_TRUE(ModeNames().empty());  // not listening before Init, and no list before a refresh
  ASSERT_EQ(Module()->Init(), 1);
  EXPECT_EQ(ModeNames(), (std::vector<std::string>{"TEAM_DEATHMATCH", "DEATHMATCH"}));
  mApplication->SendMessage(TMsgSetGameMode{0});
  adapter->GetInputChannel().SendMessage(TMsgPartyStatusChanged{2, nullptr});
  EXPECT_EQ(ModeNames(), (std::vector<std::string>{"DEATHMATCH"}));
  EXPECT_EQ(Query().mMatchMode, 1);
  Module()->End();
  mApplication->SendMessage(TMsgSetGameMode{1});
  adapter->GetInputChannel().SendMessage(TMsgPartyStatusChanged{2, nullptr});
  EXPECT_EQ(ModeNames(), (std::vector<std::string>{"DEATHMATCH"}));
}

TEST_F(MatchConfigTest, InitSettlesBotsAndLocationForTheGameMode) {
  Params("{ .unlock_price_mods { } .default_settings { .SINGLEPLAYER { .DEATHMATCH { .score \"2000\" .time \"05:00\""
         "  .auto_assist true .bot_count 6 .location 2 } } } }");
  struct Case {
    const char* what;
    s32 game, match, bots, location;
    std::vector<s32> want;
  };
  const Case cases[] = {
      // The game parameters' configuration replaces the whole record, game mode and privacy included.
      {"single player without bots takes the preset", 0, 1, 0, 0, {0, 1, 0, 2, 11, 3, 1, 6}},
      {"single player with bots keeps them", 0, 1, 3, 1, {0, 1, -1, 1, 4, 4, 0, 3}},
      {"no preset for team deathmatch: one bot", 0, 0, 0, 1, {0, 1, -1, 1, 4, 4, 0, 1}},
      {"online: never bots", 1, 0, 5, 1, {1, 0, -1, 1, 4, 4, 0, 0}},
      // No progression table: the level's defaults are those of no level.
      {"level defaults", 0, 1, -1, -1, {0, 1, -1, 0, 4, 4, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mModule.reset();
    Module();
    mApplication->SendMessage(TMsgSetGameMode{c.game});
    mApplication->SendMessage(TMsgSetMatchPrivacy{-1});
    Set(c.match, c.location, 4, 4, false, c.bots, false);
    ASSERT_EQ(Module()->Init(), 1);
    EXPECT_EQ(Row(Query()), c.want);
    Module()->End();
  }
  size_t reports = 0;
  for (const TAssertReport& r : mAsserts.Reports())
    if (r.message.find("not available yet") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 0u);
}

// The player's level is the active profile's experience through the progression table: it gives the
// default bots and the drawn location of a single-player match and which locations are unlocked.
TEST_F(MatchConfigTest, TheLevelOfTheActiveProfileSettlesDefaultsAndLocks) {
  Locations();
  datatest::TextRes table(
      "{ .levels [ { .level 1 .xp 0 .tier 1 } { .level 2 .xp 100 } ] .match_bonus { }"
      "  .match_config [ { .locations { .Yard 1 } .bot_count 2 } { .locations { .Tower 1 } .bot_count 5 } ] }");
  ASSERT_TRUE(table.ok);
  CPlayerProgression::Get()->Clear();
  ASSERT_TRUE(CPlayerProgression::Get()->Load(table.root()));
  CUserProfile* previous = CUserProfile::GetDeviceProfile();
  CUserProfile user;
  CUserProfile::SetDeviceProfile(&user);
  struct Case {
    const char* what;
    const char* xp;  // none: no player profile
    s32 location, bots;
    std::vector<std::string> unlocked;  // of Yard, Marsh, Tower
  } cases[] = {
      {"no player profile: level 1", nullptr, 0, 2, {"LevelUnlocked_Ok", "LevelUnlocked_Fail", "LevelUnlocked_Fail"}},
      {"level 1", "99", 0, 2, {"LevelUnlocked_Ok", "LevelUnlocked_Fail", "LevelUnlocked_Fail"}},
      {"level 2", "100", 2, 5, {"LevelUnlocked_Fail", "LevelUnlocked_Fail", "LevelUnlocked_Ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.xp) {
      datatest::TextRes player("{ .name \"Ann\" .Alias \"Ann\" .body_type female .stats { .experience_points [ add 0 ] } }");
      ASSERT_TRUE(player.ok);
      user.SetActivePlayerProfile(-1);
      if (user.GetPlayerProfileCount() > 0) user.RemovePlayerProfile(0);
      ASSERT_EQ(user.AddPlayerProfile(player.root()), 0);
      user.SetActivePlayerProfile(0);
      ASSERT_NE(user.GetActivePlayerProfile(), nullptr);
      user.GetActivePlayerProfile()->SetStat(STAT_EXPERIENCE_POINTS, std::stof(c.xp));
    }
    mModule.reset();
    Module();
    mApplication->SendMessage(TMsgSetGameMode{0});
    Set(1, -1, 4, 4, false, -1, false);
    ASSERT_EQ(Module()->Init(), 1);
    EXPECT_EQ(Query().mLocation, c.location);
    EXPECT_EQ(Query().mBotCount, c.bots);
    std::vector<std::string> unlocked;
    for (s32 at = 0; at < 3; ++at) {
      Info("LocationProvider")->SetHighlightObject(at);
      actions.clear();
      Module()->CheckLevelIsUnlocked();
      unlocked.insert(unlocked.end(), actions.begin(), actions.end());
    }
    EXPECT_EQ(unlocked, c.unlocked);
    Module()->End();
  }
  user.SetActivePlayerProfile(-1);
  CUserProfile::SetDeviceProfile(previous);
  CPlayerProgression::Get()->Clear();
}

TEST_F(MatchConfigTest, TheOptionSlidersPickAndWrap) {
  Module();
  gui::CGameDataManager* manager = GetGameDataManager();
  ASSERT_NE(manager, nullptr);
  struct Case {
    const char* provider;
    float value;
    std::vector<s32> want;  // time, score, assist, bots
  };
  const Case cases[] = {
      {"bot_count_options", -0.5f, {0, 0, 1, 7}},  {"bot_count_options", 8.2f, {0, 0, 1, 0}},
      {"bot_count_options", -17.0f, {0, 0, 1, 7}}, {"bot_count_options", 3.5f, {0, 0, 1, 3}},
      {"time_limit_options", 16.9f, {16, 0, 1, 3}}, {"time_limit_options", 17.0f, {0, 0, 1, 3}},
      {"score_limit_options", 20.5f, {0, 1, 1, 3}},
      {"aim_assist_options", 0.5f, {0, 1, 0, 3}},  {"aim_assist_options", 3.0f, {0, 1, 1, 3}},
      {"aim_assist_options", NAN, {0, 1, 1, 3}},   {"bot_count_options", 3e9f, {0, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.provider) + " " + std::to_string(c.value));
    datatest::TextRes binding(std::string("[ ") + c.provider + " selected_option ]");
    ASSERT_TRUE(binding.ok);
    gui::CGameDataQuery query;
    manager->BindParameter(&query, binding.root());
    ASSERT_TRUE(query.IsBound());
    query.SetFloat(c.value);
    const TMatchConfig got = Query();
    EXPECT_EQ((std::vector<s32>{got.mTimeLimit, got.mScoreLimit, got.mAutoAssist, got.mBotCount}), c.want);
    if (std::isfinite(c.value)) EXPECT_EQ(query.GetFloat(), c.value);
  }
}

TEST_F(MatchConfigTest, OptionTextsAreTranslatedAndTheSlidersFollowARefresh) {
  WriteFile("lang.txt", LanguageFile({{"YES", "Oui"}, {"NO", "Non"}}));
  ASSERT_TRUE(mTranslate->GetProvider().AddLanguageFile(0, resFileId("lang.txt")));
  mTranslate->GetProvider().SetLanguage(0, true);
  Module();
  gui::CGameDataManager* manager = GetGameDataManager();
  auto text = [&](const char* binding) {
    datatest::TextRes res(binding);
    gui::CGameDataQuery query;
    manager->BindParameter(&query, res.root());
    return std::string(query.GetString());
  };
  auto number = [&](const char* binding) {
    datatest::TextRes res(binding);
    gui::CGameDataQuery query;
    manager->BindParameter(&query, res.root());
    return query.GetFloat();
  };
  EXPECT_EQ(text("[ aim_assist_options text 1 ]"), "Oui");
  EXPECT_EQ(text("[ aim_assist_options text ]"), "Non");
  EXPECT_EQ(text("[ aim_assist_options text 2 ]"), "");
  EXPECT_EQ(text("[ time_limit_options text 6 ]"), "02:25");
  EXPECT_EQ(text("[ score_limit_options text 18 ]"), "9500");
  EXPECT_EQ(number("[ time_limit_options count ]"), 17.0f);
  EXPECT_EQ(number("[ score_limit_options count ]"), 19.0f);
  EXPECT_EQ(number("[ bot_count_options count ]"), 8.0f);
  EXPECT_EQ(number("[ bot_count_options selected_option ]"), 0.5f);
  Set(1, 0, 9, 2, false, 5, true);
  EXPECT_EQ(number("[ time_limit_options selected_option ]"), 9.5f);
  EXPECT_EQ(number("[ score_limit_options selected_option ]"), 2.5f);
  EXPECT_EQ(number("[ aim_assist_options selected_option ]"), 0.5f);
  EXPECT_EQ(number("[ bot_count_options selected_option ]"), 5.5f);
  EXPECT_EQ(number("[ GameModeProvider GameMode ]"), 0.0f);
  mApplication->SendMessage(TMsgSetGameMode{1});
  EXPECT_EQ(number("[ GameModeProvider GameMode ]"), 1.0f);
}

TEST_F(MatchConfigTest, LocationsAndTheirSlides) {
  Locations();
  Module();
  gui::IInformationProvider* places = Info("LocationProvider");
  gui::IInformationProvider* slides = Info("MapSlideIdxProvider");
  ASSERT_NE(places, nullptr);
  ASSERT_NE(slides, nullptr);
  EXPECT_EQ(places->GetCount(), 3);
  EXPECT_EQ(slides->GetCount(), 3);
  places->SetCurrentItem(0);
  EXPECT_STREQ(places->GetText(TName("name")), "Yard");
  EXPECT_STREQ(places->GetText(TName("desc")), "Yard_Desc");
  EXPECT_STREQ(places->GetText(TName("image")), "img/yard.png");
  EXPECT_STREQ(places->GetText(TName("selection_image")), "img/yard_sel.png");
  EXPECT_STREQ(places->GetText(TName("Weather")), "Weather");
  EXPECT_EQ(places->GetValue(TName("download")), 0.0f);
  places->SetCurrentItem(1);
  EXPECT_EQ(places->GetValue(TName("download")), 1.0f);
  places->SetCurrentItem(9);
  EXPECT_STREQ(places->GetText(TName("name")), "");
  EXPECT_EQ(places->GetValue(TName("locked")), 1.0f);

  // Picking the tower: the configuration, the slides and the current location's description follow.
  const u32 slideStamp = slides->GetChangeStamp();
  places->SetHighlightObject(2);
  EXPECT_EQ(Query().mLocation, 2);
  EXPECT_EQ(Module()->GetLocation(), 2);
  EXPECT_NE(slides->GetChangeStamp(), slideStamp);
  std::vector<float> active;
  for (s32 i = 0; i < 3; ++i) {
    slides->SetCurrentItem(i);
    active.push_back(slides->GetValue(TName("active")));
  }
  EXPECT_EQ(active, (std::vector<float>{0.0f, 0.0f, 1.0f}));
  places->SetCurrentItem(2);
  EXPECT_EQ(places->GetValue(TName("selected")), 1.0f);
  places->SetCurrentItem(0);
  EXPECT_EQ(places->GetValue(TName("selected")), 0.0f);
  // The current item is handed to the slides too.
  EXPECT_EQ(slides->GetValue(TName("active")), 0.0f);

  gui::CGameDataManager* manager = GetGameDataManager();
  auto text = [&](const char* binding) {
    datatest::TextRes res(binding);
    gui::CGameDataQuery query;
    manager->BindParameter(&query, res.root());
    return std::string(query.GetString());
  };
  Set(1, 0, 0, 0, true, 0, true);  // a refresh highlights the configuration's location
  EXPECT_EQ(places->GetHighlightObject(), 0);
  EXPECT_EQ(text("[ CurrentLocationProvider selected_location_descr ]"), "yard_text");
  Set(1, 3, 0, 0, true, 0, true);
  EXPECT_EQ(text("[ CurrentLocationProvider selected_location_descr ]"), "");
  EXPECT_EQ(text("[ CurrentLocationProvider LoadingScreen ]"), "");
}

// The module is made with the other modules, before the locations file is read: its location list and
// its slides both count the locations available when a menu asks.
TEST_F(MatchConfigTest, TheSlidesCountLocationsReadAfterTheModule) {
  Module();
  EXPECT_EQ(Info("LocationProvider")->GetCount(), 0);
  EXPECT_EQ(Info("MapSlideIdxProvider")->GetCount(), 0);
  Locations();
  EXPECT_EQ(Info("LocationProvider")->GetCount(), 3);
  EXPECT_EQ(Info("MapSlideIdxProvider")->GetCount(), 3);
  // Like every provider of the menus, the slides answer a text they do not know with its key.
  EXPECT_STREQ(Info("MapSlideIdxProvider")->GetText(TName("caption")), "caption");
}

TEST_F(MatchConfigTest, TheGameStatesChecks) {
  Locations();
  Module();
  struct Case {
    const char* what;
    std::function<void()> set;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"as constructed", [] {},
       {"TARVOCK_CheckCurrentGameMode_SINGLEPLAYER", "TARVOCK_CheckCurrentMatchMode_TEAM_DEATHMATCH"}},
      {"online deathmatch", [&] { mApplication->SendMessage(TMsgSetGameMode{1}); Set(1, 0, 0, 0, true, 0, false); },
       {"TARVOCK_CheckCurrentGameMode_MULTIPLAYER", "TARVOCK_CheckCurrentMatchMode_DEATHMATCH"}},
      {"an unknown game mode", [&] { mApplication->SendMessage(TMsgSetGameMode{4}); },
       {"TARVOCK_CheckCurrentGameMode_UNKNOWN", "TARVOCK_CheckCurrentMatchMode_DEATHMATCH"}},
      {"no privacy", [&] { mApplication->SendMessage(TMsgSetMatchPrivacy{-1}); },
       {"TARVOCK_CheckCurrentGameMode_ERR", "TARVOCK_CheckCurrentMatchMode_ERR"}},
      {"no time limit", [&] { mApplication->SendMessage(TMsgSetMatchPrivacy{2}); Set(1, 0, -1, 0, true, 0, false); },
       {"TARVOCK_CheckCurrentGameMode_ERR", "TARVOCK_CheckCurrentMatchMode_ERR"}},
      {"location, aim assist and bots are not checked", [&] { Set(1, -1, 0, 0, false, -1, false); },
       {"TARVOCK_CheckCurrentGameMode_UNKNOWN", "TARVOCK_CheckCurrentMatchMode_DEATHMATCH"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set();
    actions.clear();
    Module()->CheckCurrentGameMode();
    Module()->CheckCurrentMatchMode();
    EXPECT_EQ(actions, c.want);
  }

  // The level checks look at the highlighted location.
  mApplication->SendMessage(TMsgSetGameMode{1});
  ASSERT_EQ(Module()->Init(), 1);
  struct Level {
    s32 location;
    std::vector<std::string> want;
  };
  // Without a progression table every location counts as locked.
  const Level levels[] = {
      {0, {"LevelUnlocked_Fail", "LevelDataIsReady"}},
      {1, {"LevelUnlocked_Fail", "LevelDataNotReady"}},
      {5, {"LevelUnlocked_Fail", "LevelDataNotReady"}},
  };
  for (const Level& l : levels) {
    SCOPED_TRACE(l.location);
    Info("LocationProvider")->SetHighlightObject(l.location);
    actions.clear();
    Module()->CheckLevelIsUnlocked();
    Module()->CheckLevelDataIsReady();
    EXPECT_EQ(actions, l.want);
  }
  Module()->End();
}

TEST_F(MatchConfigTest, DestructionTakesEveryProviderAway) {
  Module();
  gui::CGameDataManager* manager = GetGameDataManager();
  const char* names[] = {"time_limit_options", "score_limit_options", "aim_assist_options", "bot_count_options",
                         "GameModeProvider", "CurrentLocationProvider"};
  for (const char* name : names) EXPECT_NE(manager->FindProvider(TName(name)), nullptr) << name;
  for (const char* name : {"GameModeProvider", "LocationProvider", "MapSlideIdxProvider"})
    EXPECT_NE(Info(name), nullptr) << name;
  datatest::TextRes binding("[ bot_count_options selected_option ]");
  gui::CGameDataQuery query;
  manager->BindParameter(&query, binding.root());
  ASSERT_TRUE(query.IsBound());
  mModule.reset();
  EXPECT_FALSE(query.IsBound());
  for (const char* name : names) EXPECT_EQ(manager->FindProvider(TName(name)), nullptr) << name;
  for (const char* name : {"GameModeProvider", "LocationProvider", "MapSlideIdxProvider"})
    EXPECT_EQ(Info(name), nullptr) << name;
}

}  // namespace
}  // namespace qoz::test
