// The game's script functions run as states files run them: what each does to the modules,
// channels and services it finds at the moment of the call, and the actions it raises.
#include <gtest/gtest.h>

#include <strings.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "Social/notifications/PushNotifications.h"
#include "Modules/Match/CTarvockGameModule.h"
#include "App/GameModuleStandIns.h"
#include "GuiControls/CPopUpModule.h"
#include "GuiControls/GameControlTypes.h"
#include "App/AppStandIns.h"
#include "gui/CControlFactory.h"
#include "gui/CCustomControlBase.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Modules/Script/ScriptFunctionSupport.h"
#include "App/SecondStageStandIns.h"
#include "Modules/Script/TarvockScriptFunctions.h"
#include "Entities/AnimatorMessages.h"
#include "Data/CGameParams.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingleton.h"
#include "Game/CSingletonRepository.h"
#include "Hud/HudMessages.h"
#include "Level/CNetAdapter.h"
#include "com/comPlayerInfo.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "Level/PickUpMessages.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CGui.h"
#include "gui/CGuiSystem.h"
#include "gui/GuiModule.h"
#include "gui/guiAPI.h"
#include "gut/CExitFlowModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameDataQuery.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "gut/CStateGraph.h"
#include "qot/mem/CreateObjects.h"
#include "qot/network.h"
#include "sal/crt.h"
#include "game/Data/DataTestRes.h"
#include "game/Multiplayer/MultiplayerTest.h"
#include "support/AssertCapture.h"
#include "support/FakeGameSession.h"
#include "support/GutRuntime.h"
#include "support/MessageRecorder.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using NS = qot::HashStringNS;
using Lines = std::vector<std::string>;

template <class T, class... Args>
T* New(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

// An application with its module manager, the game states (every script function registered), a
// settings service, and the channels the functions look for.
class ScriptFunctions : public test::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    CSingletonRepository::GetInstance().DestroyAll();
    WriteFile("app.cfg", appConfig);
    SetArgs({"quillbrawler", "-cfg", mTmp / "app.cfg"});
    app = New<CGameApp>(qot::io::CFileId("GameApp.cfg"), false);
    ASSERT_TRUE(app->Init());
    states = New<CGameStates>(app->GetModuleManager());
    app->AddService(states);
    settings = New<CSettings>(nullptr, NS("GlobalSettings"), false);
    app->AddService(settings);
    states->AddActionFilter(CGameStates::TFilter(this, &ScriptFunctions::OnAction));
    RegisterTarvockScriptFunctions(*states);
  }
  void TearDown() override {
    states->RemoveActionFilter(CGameStates::TFilter(this, &ScriptFunctions::OnAction));
    app->Shutdown();
    channels.clear();
    CSingletonRepository::GetInstance().DestroyAll();
    RuntimeTest::TearDown();
  }
  bool OnAction(const NS& action) {
    raised.push_back(action.c_str());
    return false;
  }
  CChannel* Open(const char* name) {
    channels.push_back(std::make_unique<CChannel>(name));
    return channels.back().get();
  }
  // The states file: one state whose actions are the entries given.
  void Load(const std::string& actions) {
    WriteFile("test.states", "{ .Menu { .Actions { " + actions + " } } }");
    states->LoadStates(qot::io::CFileId("test.states"));
    states->SetState("Menu");
  }
  // Raises the action of the states file: the actions the functions raised in answer.
  Lines Do(const char* action) {
    raised.clear();
    states->RaiseAction(NS(action));
    if (!raised.empty()) raised.erase(raised.begin());
    return raised;
  }
  template <class T>
  T* AddModule(bool enable) {
    T* module = New<T>();
    CGameModuleManager* modules = app->GetModuleManager();
    const u32 index = modules->AddModule(module);
    if (enable) modules->EnableModule(index);
    return module;
  }
  void RemoveModule(IGameModule* module) {
    CGameModuleManager* modules = app->GetModuleManager();
    modules->RemoveModule(modules->FindModule(module));
    modules->PurgeRemoved();
    cfg::DestroyObject(0, module);
  }

  // The application's configuration, written before it starts.
  std::string appConfig = "{ }";
  CGameApp* app = nullptr;
  CGameStates* states = nullptr;
  CSettings* settings = nullptr;
  Lines raised;
  std::vector<std::unique_ptr<CChannel>> channels;
};

TEST_F(ScriptFunctions, EveryFunctionIsRegisteredOnceUnderItsName) {
  const u32 count = GetScriptFunctionCount();
  EXPECT_EQ(states->GetRootGraph()->GetTriggerCount(), count);
  std::vector<std::string> names;
  for (u32 i = 0; i < count; ++i) {
    const TScriptFunction& f = GetScriptFunction(i);
    EXPECT_EQ(sal::StrCmp(f.mName, "TARVOCK_", 8), 0) << f.mName;
    EXPECT_NE(f.mPlain == nullptr, f.mWithTable == nullptr) << f.mName;  // exactly one form
    for (const std::string& seen : names) EXPECT_NE(seen, f.mName);
    names.push_back(f.mName);
  }
  EXPECT_EQ(names.front(), "TARVOCK_PopupExitGame");
}

TEST_F(ScriptFunctions, StatesFilesCallThemByNameOrWithATable) {
  Load(".BARE TARVOCK_PopupExitGame"
       " .TABLE { .trigger TARVOCK_LB_SinglePlayerState .extra \"ignored\" .n 3 }"
       " .LATER TARVOCK_NotThereYet");
  test::AssertCapture reports;
  EXPECT_TRUE(Do("BARE").empty());
  EXPECT_TRUE(Do("TABLE").empty());  // a no-argument function ignores the table
  EXPECT_TRUE(reports.Reports().empty());
  // A function of a later system is not registered yet: the entry does nothing, and says so.
  Do("LATER");
  ASSERT_EQ(reports.Reports().size(), 1u);
  EXPECT_NE(reports.Reports()[0].message.find("TARVOCK_NotThereYet"), std::string::npos);
}

// ---- settings, HUD mode and actions ----

TEST_F(ScriptFunctions, SetSettingValueWritesTheIntegerSetting) {
  Load(".NUM { .trigger TARVOCK_SetSettingValue .setting volume .int 7 }"
       " .NEG { .trigger TARVOCK_SetSettingValue .setting volume2 .int -3 }"
       " .TEXT { .trigger TARVOCK_SetSettingValue .setting volume3 .int \"7\" }"
       " .NOINT { .trigger TARVOCK_SetSettingValue .setting volume4 }"
       " .NONAME { .trigger TARVOCK_SetSettingValue .int 9 }"
       " .BIG { .trigger TARVOCK_SetSettingValue .setting volume5 .int 3000000000 }"
       " .TOP { .trigger TARVOCK_SetSettingValue .setting volume6 .int 2147483647 }");
  settings->SetInt(NS("volume3"), 5);
  for (const char* action : {"NUM", "NEG", "TEXT", "NOINT", "NONAME", "BIG", "TOP"}) EXPECT_TRUE(Do(action).empty());
  EXPECT_EQ(settings->GetInt(NS("volume")), 7);
  EXPECT_EQ(settings->GetInt(NS("volume2")), -3);
  EXPECT_EQ(settings->GetInt(NS("volume3")), 0);  // a text where the number goes reads as 0
  EXPECT_FALSE(settings->HasKey(NS("volume4")));  // without a value nothing is written
  // A number past the int range is not an int: it reads as 0, not as its low bits.
  EXPECT_EQ(settings->GetInt(NS("volume5")), 0);
  EXPECT_EQ(settings->GetInt(NS("volume6")), 2147483647);
  EXPECT_FALSE(settings->HasKey(NS("int")));
}

TEST_F(ScriptFunctions, SetHUDDisplayModeSendsTheModeOnControlsOnly) {
  Load(".A { .trigger TARVOCK_SetHUDDisplayMode .mode PAUSE } .B { .trigger TARVOCK_SetHUDDisplayMode .mode ingame }"
       " .C { .trigger TARVOCK_SetHUDDisplayMode .mode \"Editor\" } .D { .trigger TARVOCK_SetHUDDisplayMode .mode menu }"
       " .E TARVOCK_SetHUDDisplayMode");
  Do("A");  // outside a match there is no "Controls" channel: nothing, and no fault
  test::Recorder hud;
  hud.Listen<TMsgSetHUDDisplayMode>(Open("Controls"), "mode");
  for (const char* action : {"A", "B", "C", "D", "E"}) Do(action);
  const auto& got = hud.Got<TMsgSetHUDDisplayMode>();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].mMode, kHUDDisplayPause);
  EXPECT_EQ(got[1].mMode, kHUDDisplayInGame);
  EXPECT_EQ(got[2].mMode, kHUDDisplayEditor);
}

// Raised through "Application": the application's handler raises it on the states.
struct TRaiser : CWeakRefTarget {
  void OnRaise(const TMsgRaiseAction* msg) { CGameApp::GetInstance()->GetService<CGameStates>()->RaiseAction(msg->mAction); }
};

TEST_F(ScriptFunctions, RaiseActionAtOnceOrAtAChannelFlush) {
  Load(".NOW { .trigger TARVOCK_RaiseAction .action Bang }"
       " .NEXT { .trigger TARVOCK_RaiseAction .action Later .delay 0 }"
       " .TWO { .trigger TARVOCK_RaiseAction .action Latest .delay 2 }"
       " .ODD { .trigger TARVOCK_RaiseAction .action OddOne .delay \"5\" }"
       " .EMPTY { .trigger TARVOCK_RaiseAction .delay 0 }"
       " .FAR { .trigger TARVOCK_RaiseAction .action Far .delay 4096 }");
  EXPECT_TRUE(Do("NOW").empty());  // no "Application" channel: nothing
  CChannel* application = Open("Application");
  TRaiser raiser;
  application->RegisterCallback<TMsgRaiseAction>(&raiser, &TRaiser::OnRaise);
  EXPECT_EQ(Do("NOW"), (Lines{"Bang"}));
  EXPECT_EQ(Do("ODD"), (Lines{"OddOne"}));  // a delay of another type is no delay
  EXPECT_TRUE(Do("EMPTY").empty());
  EXPECT_TRUE(Do("NEXT").empty());  // not during the call
  EXPECT_TRUE(Do("TWO").empty());
  raised.clear();
  CChannelRegistry::Get()->Update(0);
  EXPECT_EQ(raised, (Lines{"Later"}));
  raised.clear();
  CChannelRegistry::Get()->Update(0);
  CChannelRegistry::Get()->Update(0);
  EXPECT_EQ(raised, (Lines{"Latest"}));
  // Past the channel's last delivering delay the message is refused, and that is said.
  test::AssertCapture reports;
  EXPECT_TRUE(Do("FAR").empty());
  EXPECT_EQ(reports.Reports().size(), 1u);
}

TEST_F(ScriptFunctions, QueueActionWaitsForTheStatesClock) {
  Load(".Q { .trigger TARVOCK_QueueAction .action Tick .delay 100 }"
       " .HUGE { .trigger TARVOCK_QueueAction .action Never .delay 4294967295 }"
       " .NONE { .trigger TARVOCK_QueueAction }");
  EXPECT_TRUE(Do("Q").empty());
  EXPECT_TRUE(Do("HUGE").empty());  // held inside the clock's range, so never due
  EXPECT_TRUE(Do("NONE").empty());
  states->GetRootGraph()->SetWaitingForGui(false);
  raised.clear();
  states->OnClockTick(50);
  states->OnClockTick(49);
  EXPECT_EQ(raised, (Lines{"clock"}));
  states->OnClockTick(1);
  EXPECT_EQ(raised, (Lines{"clock", "Tick"}));
  states->OnClockTick(1000000);
  EXPECT_EQ(raised.back(), "clock");
}

// ---- GUI layers and pop-ups ----

TEST(MoveGuiLayer, PlacesTheLayerDirectlyAfterTheOther) {
  const struct {
    const char* layer;
    const char* after;
    const char* order;
  } cases[] = {
      {"D", "B", "A B D C"},  // from the end
      {"A", "C", "B C A D"},  // from the start
      {"C", "B", "A B C D"},  // already there
      {"B", "D", "A C D B"},  // to the end
      {"D", "X", "A B C D"},  // an unknown layer: nothing
      {"", "A", "A B C D"},   // an empty name: nothing
  };
  for (const auto& c : cases) {
    gfxGui gui(cfg::CreateObject<gfx::CGui>(0));
    for (const char* name : {"A", "B", "C", "D"}) gui.CreateLayer(NS(name), 0);
    script::MoveGuiLayer(gui, NS(c.layer), NS(c.after));
    std::string order;
    for (u32 i = 0; i < gui.GetLayerCount(); ++i) order += std::string(order.empty() ? "" : " ") + gui.GetLayer(i).GetName().c_str();
    EXPECT_EQ(order, c.order) << c.layer << " after " << c.after;
  }
  script::MoveGuiLayer(gfxGui(), NS("A"), NS("B"));  // no GUI: nothing
}

TEST_F(ScriptFunctions, ClosePopupOrBackWithNothingOpenGoesBack) {
  Load(".BACK TARVOCK_ClosePopupOrBack .LAYER { .trigger TARVOCK_MoveGuiLayer .layer A .after B }"
       " .GUI { .trigger TARVOCK_RaiseGUIAction .action hello } .KILL TARVOCK_GUIKillLeaving");
  EXPECT_EQ(Do("BACK"), (Lines{"NO_POPUP_CLOSED"}));
  // The pop-up module holds nothing to close, nor does the friends module until it records its
  // multiplayer pop-up; "back" then closes that one, once.
  AddModule<CPopUpModule>(false);
  CFriendsGameModule* friends = AddModule<CFriendsGameModule>(true);
  EXPECT_EQ(Do("BACK"), (Lines{"NO_POPUP_CLOSED"}));
  CPropTable popup;
  popup.Add(NS("file"), "data/gui/ui/popup_multiplayer.ui");
  ASSERT_EQ(states->GetRootGraph()->ExecuteTrigger(NS("TARVOCK_ChangeMPPopUp"), popup), 1);
  EXPECT_TRUE(friends->IsShowingMPPopUp());
  EXPECT_EQ(Do("BACK"), (Lines{"POPUP_CLOSED"}));
  EXPECT_FALSE(friends->IsShowingMPPopUp());
  EXPECT_EQ(Do("BACK"), (Lines{"NO_POPUP_CLOSED"}));
  // Without a GUI system the GUI's own functions do nothing.
  EXPECT_TRUE(Do("LAYER").empty());
  EXPECT_TRUE(Do("GUI").empty());
  EXPECT_TRUE(Do("KILL").empty());
}

// With a GUI system (no graphics device): the GUI's own pop-up stack, its actions and its 2D layers.
u32 gNow = 1000;
u32 GuiNow() { return gNow; }

struct TGuiEvents : CWeakRefTarget {
  void OnEvent(u32 kind, const NS& name, const dtl::any&) {
    if (kind == 0) actions.push_back(name.c_str());
  }
  Lines actions;
};

// A GUI system over a scene graph without a device; StopGui ends both.
bool StartGui() {
  {
    test::AssertCapture quiet;  // no device: the scene graph says so
    if (!gfx::CAPI::Create(nullptr, qot::GetResManager())) return false;
  }
  gui::GetModule();
  return qot::LoadModules("gui") == 0;
}
void StopGui() {
  qot::UnloadModules("gui");
  gfx::CAPI::Destroy();
}

TEST_F(ScriptFunctions, TheGuisOwnPopupsActionsAndLayers) {
  ASSERT_TRUE(StartGui());
  const guiAPI gui = guiAPI::Get();
  ASSERT_TRUE(gui.IsValid());
  Load(".BACK TARVOCK_ClosePopupOrBack .SAY { .trigger TARVOCK_RaiseGUIAction .action hello }"
       " .MOVE { .trigger TARVOCK_MoveGuiLayer .layer Zed .after Alpha } .KILL TARVOCK_GUIKillLeaving");
  WriteFile("pop.ui", "{ .layout [ { .type staticrect .name b .x 0 .y 0 .width 40 .height 40 } ] }");
  gui.GetSystem()->SetClock(&GuiNow);
  ASSERT_TRUE(gui.OpenPopup(qot::io::CFileId("pop.ui")));
  EXPECT_EQ(Do("BACK"), (Lines{"POPUP_CLOSED"}));
  // The pop-up leaves with its animation; then the stack is empty and "back" is the states' own.
  gui.Render();
  gNow += 1000;
  gui.Render();
  Step(100);  // the GUI's pop-up module takes it off the stack
  Do("KILL");
  EXPECT_EQ(gui.GetPopupCount(), 0u);
  EXPECT_EQ(Do("BACK"), (Lines{"NO_POPUP_CLOSED"}));

  // "Back" asks the pop-up module first: its top pop-up closes.
  std::filesystem::create_directories(mTmp / "data/gui");
  WriteFile("data/gui/pop.ui", "{ .layout [ ] }");
  CPopUpModule* popups = AddModule<CPopUpModule>(true);
  CPropTable show;
  show.Add(NS("file"), "data/gui/pop.ui");
  popups->GetData()->ShowPopup(show);
  ASSERT_EQ(popups->GetPopupCount(), 1u);
  EXPECT_EQ(Do("BACK"), (Lines{"POPUP_CLOSED"}));
  EXPECT_EQ(popups->GetPopupCount(), 0u);
  RemoveModule(popups);

  TGuiEvents events;
  const guiAPI::TListener listener(&events, &TGuiEvents::OnEvent);
  gui.AddListener(listener);
  Do("SAY");
  gui.RemoveListener(listener);
  EXPECT_EQ(events.actions, (Lines{"hello"}));

  const gfxGui layers = gfx::CAPI::GetGui();
  for (const char* name : {"Alpha", "Beta", "Zed"}) layers.CreateLayer(NS(name), 1);
  Do("MOVE");
  std::string order;
  for (u32 i = 0; i < layers.GetLayerCount(); ++i)
    for (const char* name : {"Alpha", "Beta", "Zed"})
      if (layers.GetLayer(i).GetName() == NS(name)) order += std::string(name) + " ";
  EXPECT_EQ(order, "Alpha Zed Beta ");

  StopGui();
}

// The application's registry of the game's control types hands the built ones to the GUI's factory:
// "RotatingIcon" replaces what was there, the others keep it; every name has its control now (the
// slider menu's among them).
gui::CCustomControlBase* MakeNothing() { return nullptr; }

TEST_F(ScriptFunctions, TheBuiltGameControlTypesReachTheGuisFactory) {
  ASSERT_TRUE(StartGui());
  const guiAPI gui = guiAPI::Get();
  gui.RegisterControlType(NS("RotatingIcon"), &MakeNothing, false);
  gui.RegisterControlType(NS("ToggleButton"), &MakeNothing, false);
  guicontrols::ClearControlTypes();
  const TGameControlTypes types = GetGameControlTypes();
  for (u32 i = 0; i < types.mCount; ++i)
    guicontrols::RegisterControlType(types.mTypes[i].mName, types.mTypes[i].mCreate, types.mTypes[i].mReplace);
  EXPECT_EQ(guicontrols::GetControlTypeCount(), 17u);
  gui::CControlFactory* factory = gui.GetSystem()->GetControlFactory();
  auto made = [factory](const char* type) -> std::string {
    gui::CControl* control = factory->Create(NS(type));
    if (!control) return "nothing";
    auto* host = dynamic_cast<gui::CCustomControlHost*>(control);
    const std::string name = host ? host->GetCustom()->GetTypeName() : control->GetClassName();
    gui::CControl::Destroy(control);
    return name;
  };
  EXPECT_EQ(made("rotatingicon"), "CRotatingIcon");
  EXPECT_EQ(made("ToggleButton"), "nothing");  // the earlier registration stays
  EXPECT_EQ(made("staticrect"), "CStaticRect");
  EXPECT_EQ(made("LabelWithBorder"), "CLabelWithBorder");
  EXPECT_NE(made("InformationDisplay"), "nothing");  // the GUI's own display
  EXPECT_EQ(made("SliderMenu"), "CSliderMenu");
  guicontrols::ClearControlTypes();
  StopGui();
}

// ---- the match flow ----

// A match module that is present (not started: its level is the match session's own business), with
// its setup and its end as the test tells them.
class MatchFlow : public ScriptFunctions {
 protected:
  void SetUp() override {
    ScriptFunctions::SetUp();
    application = Open("Application");
    Load(".PAUSE TARVOCK_DoPauseGame .RESUME TARVOCK_DoResumeGame .CANCEL TARVOCK_Singleplayer_DoGameSessionCancel"
         " .GO TARVOCK_EndGame_WhereGo .CONTINUE TARVOCK_EndGame_WhereContinue .SCREEN TARVOCK_SelectLoadingScreenType"
         " .END TARVOCK_GameSessionEndGame .LOBBY TARVOCK_EndGame_GoBackLobby .BOSS TARVOCK_CheckBossInMatch"
         " .HUDOFF TARVOCK_DisableHUD .DISCARD TARVOCK_DiscardHUDChanges .CHECK TARVOCK_DoCheckNoErrorsWhileLoading"
         " .PROFILE TARVOCK_SendNetworkProfile .ANIMON TARVOCK_EnableAnimator .ANIMOFF TARVOCK_DisableAnimator"
         " .LEAVE TARVOCK_UserWant_LeaveGame .BACKLOBBY TARVOCK_Trigger_GO_BACK_LOBBY");
  }
  CTarvockGameModule* StartMatch(s32 gameMode, s32 matchMode) {
    CTarvockGameModule* match = AddModule<CTarvockGameModule>(false);
    match->GetMatchSetup()->mGameMode = gameMode;
    match->GetMatchSetup()->mMatchMode = matchMode;
    return match;
  }
  // The match ends for that reason; `whileLoading` before the level was ready to play.
  void End(CTarvockGameModule* match, s32 reason, bool whileLoading) {
    match->GetData()->mLevelStatus = whileLoading ? kLevelInitialised : kLevelReadyToPlay;
    TMsgEndMatch end{reason, 0};
    match->OnEndMatch(&end, application);
  }
  CChannel* application = nullptr;
};

TEST_F(MatchFlow, PauseAndResumeCarryTheMatchGameMode) {
  test::Recorder app;
  app.Listen<TMsgPauseGame>(application, "pause");
  EXPECT_TRUE(Do("PAUSE").empty());  // outside a match there is no game mode: nothing
  EXPECT_TRUE(Do("CANCEL").empty());
  EXPECT_TRUE(app.Got<TMsgPauseGame>().empty());
  StartMatch(GAME_MODE_MULTIPLAYER, MATCH_MODE_DEATHMATCH);
  Do("PAUSE");
  Do("PAUSE");  // the match module decides what a second pause does
  Do("RESUME");
  EXPECT_EQ(Do("CANCEL"), (Lines{"TARVOCK_Singleplayer_DoGameSessionCancel_Ok"}));
  const auto& got = app.Got<TMsgPauseGame>();
  ASSERT_EQ(got.size(), 4u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].mPaused, i != 2) << i;
    EXPECT_EQ(got[i].mGameMode, GAME_MODE_MULTIPLAYER) << i;
  }
}

TEST_F(MatchFlow, WhereTheMatchEndsUp) {
  const struct {
    const char* name;
    s32 reason;  // -2: no match module
    bool whileLoading;
    bool multiplayer;
    bool multiplayerActive;
    const char* go;
    const char* next;
    const char* screen;
  } cases[] = {
      {"no match", -2, false, false, false, "ERROR", "ERROR", "LOADING_SCREEN"},
      {"no end yet", -1, false, false, false, "ERROR", "ERROR", "LOADING_SCREEN"},
      {"ended", 0, false, false, false, "DEATHMATCH", "DEATHMATCH", "LOADING_SCREEN"},
      {"ended while loading", 0, true, false, false, "LOADING_ERROR_GAME_ENDED", "DEATHMATCH", "LOADING_SCREEN"},
      {"left", 1, false, false, false, "LEAVE_GAME", "LEAVE_GAME", "LOADING_SCREEN"},
      {"inactive player", 2, false, false, false, "PLAYER_INACTIVITY", "PLAYER_INACTIVITY", "LOADING_SCREEN"},
      {"host migration", 3, false, false, false, "HOST_MIGRATION", "HOST_MIGRATION", "LOADING_SCREEN_HOSTMIGRATION"},
      {"unknown reason", 9, false, false, false, "ERROR", "ERROR", "LOADING_SCREEN"},
      // A multiplayer module that is active and not connected: no way to tell.
      {"disconnected", 0, false, true, true, "ERROR", "ERROR", "LOADING_SCREEN"},
      {"multiplayer idle", 0, false, true, false, "DEATHMATCH", "DEATHMATCH", "LOADING_SCREEN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTarvockGameModule* match = nullptr;
    if (c.reason != -2) {
      match = StartMatch(GAME_MODE_SINGLEPLAYER, MATCH_MODE_DEATHMATCH);
      if (c.reason >= 0) End(match, c.reason, c.whileLoading);
    }
    IGameModule* multiplayer = c.multiplayer ? AddModule<gut::CMultiplayerGameModule>(c.multiplayerActive) : nullptr;
    EXPECT_EQ(Do("GO"), (Lines{std::string("TARVOCK_EndGame_WhereGo_") + c.go}));
    EXPECT_EQ(Do("CONTINUE"), (Lines{std::string("TARVOCK_EndGame_WhereContinue_") + c.next}));
    EXPECT_EQ(Do("SCREEN"), (Lines{c.screen}));
    if (match) RemoveModule(match);
    if (multiplayer) RemoveModule(multiplayer);
  }
}

TEST_F(MatchFlow, TheTeamMatchIsNamedAndAnUnknownModeToo) {
  CTarvockGameModule* match = StartMatch(GAME_MODE_MULTIPLAYER, MATCH_MODE_TEAM_DEATHMATCH);
  End(match, 0, false);
  EXPECT_EQ(Do("GO"), (Lines{"TARVOCK_EndGame_WhereGo_TEAM_DEATHMATCH"}));
  match->GetMatchSetup()->mMatchMode = 7;
  EXPECT_EQ(Do("CONTINUE"), (Lines{"TARVOCK_EndGame_WhereContinue_UNKNOWN"}));
}

TEST_F(MatchFlow, TheGameSessionEndsOnlyInAMultiplayerMatch) {
  EXPECT_EQ(Do("END"), (Lines{"TARVOCK_EndGame_SinglePlayer"}));
  IGameModule* multiplayer = AddModule<gut::CMultiplayerGameModule>(true);
  EXPECT_EQ(Do("END"), (Lines{"TARVOCK_EndGame_SinglePlayer"}));  // no match
  StartMatch(GAME_MODE_MULTIPLAYER, MATCH_MODE_DEATHMATCH);
  EXPECT_TRUE(Do("END").empty());  // an active module without a session: nothing to end
  EXPECT_TRUE(Do("LOBBY").empty());
  app->GetModuleManager()->DisableModule(app->GetModuleManager()->FindModule(multiplayer));
  EXPECT_EQ(Do("END"), (Lines{"TARVOCK_EndGame_SinglePlayer"}));
}

struct TBossAnswer : CWeakRefTarget {
  void OnQuery(const TMsgQueryIsBossMatch* msg) { const_cast<TMsgQueryIsBossMatch*>(msg)->mIsBoss = boss; }
  u8 boss = 0;
};

TEST_F(MatchFlow, MessagesToTheLevelThePlayerAndTheHUD) {
  // Without the channels nothing is sent and the boss question answers no.
  for (const char* action : {"HUDOFF", "DISCARD", "CHECK", "PROFILE", "ANIMON", "ANIMOFF", "LEAVE"}) EXPECT_TRUE(Do(action).empty());
  EXPECT_FALSE(CSingleton<CNetAdapter>::Exists());  // leaving does not make a network adapter
  EXPECT_EQ(Do("BOSS"), (Lines{"TARVOCK_NoBossInMatch"}));

  test::Recorder rec;
  CChannel* controls = Open("Controls");
  rec.Listen<TMsgCancelHUDControls>(controls, "cancel");
  rec.Listen<TMsgHUDSetLayout>(controls, "layout");
  rec.Listen<TMsgHUDDiscardControlAreaChanges>(controls, "discard");
  CChannel* level = Open("Level");
  rec.Listen<TMsgLevelStatusChanged>(level, "status");
  rec.Listen<TMsgSendNetworkProfile>(level, "profile");
  rec.Listen<TMsgEnableAnimator>(Open("PlayerChannel"), "animator");
  TBossAnswer boss;
  level->RegisterCallback<TMsgQueryIsBossMatch>(&boss, &TBossAnswer::OnQuery);
  for (const char* action : {"HUDOFF", "DISCARD", "CHECK", "PROFILE", "ANIMON", "ANIMOFF"}) Do(action);
  EXPECT_EQ(rec.trace, (Lines{"cancel", "layout", "discard", "status", "profile", "animator", "animator"}));
  EXPECT_EQ(rec.Got<TMsgCancelHUDControls>()[0].mControl, -1);
  EXPECT_EQ(rec.Got<TMsgHUDSetLayout>()[0].mMask, NS("clean"));
  EXPECT_EQ(rec.Got<TMsgHUDSetLayout>()[0].mInCurrentMode, 1);
  const TMsgLevelStatusChanged& status = rec.Got<TMsgLevelStatusChanged>()[0];
  EXPECT_EQ(status.mStatus, 7);
  EXPECT_EQ(status.mNetId, qotNetInt64(-1LL));
  EXPECT_EQ(status.mLevel, nullptr);
  EXPECT_TRUE(rec.Got<TMsgEnableAnimator>()[0].mEnabled);
  EXPECT_FALSE(rec.Got<TMsgEnableAnimator>()[1].mEnabled);
  EXPECT_EQ(Do("BOSS"), (Lines{"TARVOCK_NoBossInMatch"}));
  boss.boss = 1;
  EXPECT_EQ(Do("BOSS"), (Lines{"TARVOCK_BossInMatch"}));
  EXPECT_EQ(Do("BACKLOBBY"), (Lines{"GO_BACK_LOBBY"}));

  // Leaving goes to the network adapter's input, where the match hears it as from the network.
  test::Recorder net;
  net.Listen<TMsgEndMatch>(&CNetAdapter::Get()->GetInputChannel(), "end");
  Do("LEAVE");
  ASSERT_EQ(net.Got<TMsgEndMatch>().size(), 1u);
  EXPECT_EQ(net.Got<TMsgEndMatch>()[0].mReason, kEndMatchLeaveGame);
  EXPECT_EQ(net.Got<TMsgEndMatch>()[0].mMatchTimeMs, 0);
}

// ---- leaving, errors and the session's end ----

class SessionExit : public ScriptFunctions {
 protected:
  void SetUp() override {
    ScriptFunctions::SetUp();
    Load(".MENU TARVOCK_Enter_MainMenu_From_Multiplayer_Menu .RESTART TARVOCK_RestartProfileFromMultiplayerMenu"
         " .EXIT TARVOCK_DoExitSession .LEAVE TARVOCK_DoEND_GAME_LEAVE_GAME"
         " .LEAVEASK { .trigger TARVOCK_DoEND_GAME_LEAVE_GAME .ask_confirmation true }"
         " .LEAVENOASK { .trigger TARVOCK_DoEND_GAME_LEAVE_GAME .ask_confirmation false }"
         " .LEAVEODD { .trigger TARVOCK_DoEND_GAME_LEAVE_GAME .ask_confirmation \"nope\" }"
         " .ERROR TARVOCK_DoEND_GAME_Error .CANCELEXIT TARVOCK_CancelFlow_EXIT_SESSION"
         " .CANCELLEAVE TARVOCK_CancelFlow_END_GAME_LEAVE_GAME .CHECKERROR TARVOCK_DoCheckProcesoErrorMultiplayer"
         " .ATTACH TARVOCK_DoAttachSession .PARTY TARVOCK_DoAttachParty .FREE TARVOCK_DoFreeSession"
         " .LOGOUT TARVOCK_DoLogout .SESSIONEND TARVOCK_DoSessionFinish .PROCESSEND TARVOCK_DoProcessFinish"
         " .PROFILES TARVOCK_CheckForAvailableProfiles .TOKEN TARVOCK_SetPushNotificationToken"
         " .QUIT TARVOCK_ExitGame .POPUPEXIT TARVOCK_PopupExitGame");
  }
  // The exit-flow module with the flows the selectors name, each of its own severity.
  CExitFlowModule* AddExitFlows() {
    CExitFlowModule* exits = AddModule<CExitFlowModule>(true);
    s32 severity = 1;
    for (const char* flow : {"EXIT_MULTIPLAYER", "EXIT_MULTIPLAYER_RESTART_PROFILE", "EXIT_SESSION", "END_GAME_LEAVE_GAME"})
      exits->AddExitFlow(NS("Multiplayer"), NS(flow), severity++);
    severity = 1;
    for (const char* flow : {"MULTIPLAYER_FATAL_ERROR", "MULTIPLAYER_SESSION_ERROR", "MULTIPLAYER_PROCESS_ERROR",
                             "MULTIPLAYER_INFORMATIVE", "MULTIPLAYER_SUPERFATAL_ERROR"})
      exits->AddExitFlow(NS("MultiplayerGameModule"), NS(flow), severity++);
    return exits;
  }
  std::string Pending(CExitFlowModule* exits) {
    const CExitFlowModule::TExitFlowInfo& p = exits->GetPending();
    if (!p.IsSet()) return "none";
    return std::string(p.mCategory.c_str()) + "/" + p.mFlow.c_str() + " " + p.mMessage.c_str() + "|" +
           p.mDevelopText.c_str() + "|" + p.mTitle.c_str();
  }
};

TEST_F(SessionExit, SelectorsStartTheirFlowAndSayOk) {
  for (const char* action : {"MENU", "RESTART", "EXIT", "LEAVE", "ERROR"}) EXPECT_TRUE(Do(action).empty()) << action;
  CExitFlowModule* exits = AddExitFlows();
  const struct {
    const char* action;
    const char* cancel;  // the action that forgets it again, or null
    const char* event;
    const char* pending;
  } cases[] = {
      {"MENU", nullptr, "TARVOCK_Enter_MainMenu_From_Multiplayer_Menu_Ok",
       "Multiplayer/EXIT_MULTIPLAYER LEAVING_TEXT||EXIT_MULTIPLAYER_TEXT"},
      {"RESTART", nullptr, "TARVOCK_RestartProfileFromMultiplayerMenu_OK",
       "Multiplayer/EXIT_MULTIPLAYER_RESTART_PROFILE LEAVING_TEXT||EXIT_MULTIPLAYER_TEXT"},
      {"EXIT", "CANCELEXIT", "TARVOCK_DoExitSession_Ok", "Multiplayer/EXIT_SESSION LEAVING_TEXT||EXITMATCH_TEXT"},
      {"LEAVE", "CANCELLEAVE", "TARVOCK_DoEND_GAME_LEAVE_GAME_Ok",
       "Multiplayer/END_GAME_LEAVE_GAME LEAVING_TEXT||EXITMATCH_TEXT"},
  };
  // Each flow is more serious than the one before, so each selection takes over.
  for (const auto& c : cases) {
    EXPECT_EQ(Do(c.action), (Lines{c.event})) << c.action;
    EXPECT_EQ(Pending(exits), c.pending) << c.action;
  }
  // The same flow again is refused while it is pending: no event.
  EXPECT_TRUE(Do("LEAVE").empty());
  // The leaving flow asks for confirmation unless told "false" (each time forgotten first).
  const struct {
    const char* action;
    const char* event;
  } leaving[] = {{"LEAVEASK", "TARVOCK_DoEND_GAME_LEAVE_GAME_Ok"},
                 {"LEAVEODD", "TARVOCK_DoEND_GAME_LEAVE_GAME_Ok"},
                 {"LEAVENOASK", "TARVOCK_DoEND_GAME_LEAVE_GAME_NO_CONFIRMATION_Ok"}};
  for (const auto& c : leaving) {
    Do("CANCELLEAVE");
    EXPECT_EQ(Pending(exits), "none");
    EXPECT_EQ(Do(c.action), (Lines{c.event})) << c.action;
  }
  // A lighter flow cannot take over: no event.
  EXPECT_TRUE(Do("MENU").empty());
  EXPECT_TRUE(Do("CANCELEXIT").empty());  // not the pending flow: it stays
  EXPECT_NE(Pending(exits), "none");
  Do("CANCELLEAVE");
  EXPECT_EQ(Pending(exits), "none");
  // The session error's category is the multiplayer module's name: without the module, nothing.
  EXPECT_TRUE(Do("ERROR").empty());
  AddModule<gut::CMultiplayerGameModule>(true);
  EXPECT_EQ(Do("ERROR"), (Lines{"TARVOCK_DoEND_GAME_Error_Ok"}));
  EXPECT_EQ(Pending(exits), "Multiplayer/MULTIPLAYER_SESSION_ERROR SESSION_ERROR|End Game Error|MULTIPLAYER_ERROR");
}

TEST_F(SessionExit, ErrorNotificationsChooseTheirFlow) {
  const struct {
    const char* category;
    const char* description;
    const char* flow;
    const char* metric;
  } cases[] = {
      {"MultiplayerNotificationCategory_ErrorClassA", "PARTY_FULL_Desc", "MULTIPLAYER_FATAL_ERROR", "squad_full"},
      {"MultiplayerNotificationCategory_ErrorClassA", "PARTY_NOT_FOUND_Desc", "MULTIPLAYER_FATAL_ERROR", "squad_disbanded"},
      {"multiplayernotificationcategory_errorclassa", "PARTY_LOCKED_Desc", "MULTIPLAYER_FATAL_ERROR", "squad_ingame"},
      {"MultiplayerNotificationCategory_ErrorClassA", "OTHER", "MULTIPLAYER_FATAL_ERROR", nullptr},
      {"MultiplayerNotificationCategory_ErrorClassB", "PARTY_FULL_Desc", "MULTIPLAYER_SESSION_ERROR", nullptr},
      {"MultiplayerNotificationCategory_ErrorClassC", "", "MULTIPLAYER_PROCESS_ERROR", nullptr},
      {"MultiplayerNotificationCategory_Informativo", "", "MULTIPLAYER_INFORMATIVE", nullptr},
      {"", "", "MULTIPLAYER_SUPERFATAL_ERROR", nullptr},
      {"Whatever", "", "MULTIPLAYER_SUPERFATAL_ERROR", nullptr},
  };
  for (const auto& c : cases) {
    const char* metric = "unset";
    EXPECT_STREQ(script::ErrorFlowFor(NS(c.category), NS(c.description), &metric), c.flow) << c.category;
    EXPECT_STREQ(metric, c.metric) << c.description;
  }

  // The flow is selected in the module's category with the notification's texts; an empty title
  // shows "MULTIPLAYER_ERROR".
  CExitFlowModule* exits = AddExitFlows();
  script::TMultiplayerView view;
  view.mPresent = view.mActive = true;
  view.mName = NS("MultiplayerGameModule");
  view.mErrorCategory = NS("MultiplayerNotificationCategory_ErrorClassC");
  view.mErrorDescription = NS("TIMEOUT_Desc");
  view.mErrorDeveloperText = NS("dev");
  raised.clear();
  script::SelectMultiplayerErrorFlow(view);
  EXPECT_EQ(raised, (Lines{"TARVOCK_DoCheckProcesoErrorMultiplayer_No"}));
  EXPECT_EQ(Pending(exits), "MultiplayerGameModule/MULTIPLAYER_PROCESS_ERROR TIMEOUT_Desc|dev|MULTIPLAYER_ERROR");
  view.mErrorCategory = NS("MultiplayerNotificationCategory_ErrorClassA");  // lighter: refused, no event
  view.mErrorTitle = NS("T");
  raised.clear();
  test::AssertCapture reports;  // the party metric waits for the metrics session
  script::SelectMultiplayerErrorFlow(view);
  EXPECT_TRUE(raised.empty());
  view.mErrorCategory = NS();
  script::SelectMultiplayerErrorFlow(view);
  EXPECT_EQ(raised, (Lines{"TARVOCK_DoCheckProcesoErrorMultiplayer_No"}));
  EXPECT_EQ(Pending(exits), "MultiplayerGameModule/MULTIPLAYER_SUPERFATAL_ERROR TIMEOUT_Desc|dev|T");
}

TEST_F(SessionExit, TheErrorCheckWritesTheReachabilityFirst) {
  settings->SetString(NS("Reachability_Error"), "stale");
  EXPECT_TRUE(Do("CHECKERROR").empty());  // no exit-flow module: it stops after the setting
  const std::string reachability = settings->GetString(NS("Reachability_Error"));
  EXPECT_TRUE(reachability.empty() || reachability == "REACHABILITY_ERROR_NO_CONNECTION") << reachability;
  EXPECT_EQ(reachability.empty(), IsNetworkAvailable());
  // The module's own notification decides: without a configured back end it could not connect, a
  // fatal error whose code is the message, whose detail is the developer's text and which has no
  // title.
  CExitFlowModule* exits = AddExitFlows();
  EXPECT_TRUE(Do("CHECKERROR").empty());  // no multiplayer module
  gut::CMultiplayerGameModule* multiplayer = AddModule<gut::CMultiplayerGameModule>(true);
  ASSERT_EQ(multiplayer->GetNotification().mCategory, HashStringCS("MultiplayerNotificationCategory_ErrorClassA"));
  EXPECT_EQ(Do("CHECKERROR"), (Lines{"TARVOCK_DoCheckProcesoErrorMultiplayer_No"}));
  EXPECT_EQ(Pending(exits), std::string("Multiplayer/MULTIPLAYER_FATAL_ERROR SERVER_UNREACHABLE|") +
                                multiplayer->GetNotification().mDetail.c_str() + "|MULTIPLAYER_ERROR");
  // A later notification replaces it; its extra text is the title.
  exits->CancelExitFlow(NS("Multiplayer"), NS("MULTIPLAYER_FATAL_ERROR"));
  ASSERT_EQ(Pending(exits), "none");
  multiplayer->SendNotification("MultiplayerNotificationCategory_ErrorClassB", "MultiplayerNotificationType_SessionError",
                                "SESSION_ERROR", HashStringCS("lost"), HashStringCS("SESSION_TITLE"));
  EXPECT_EQ(Do("CHECKERROR"), (Lines{"TARVOCK_DoCheckProcesoErrorMultiplayer_No"}));
  EXPECT_EQ(Pending(exits), "Multiplayer/MULTIPLAYER_SESSION_ERROR SESSION_ERROR|lost|SESSION_TITLE");
}

TEST_F(SessionExit, FreeLogoutAndFinishSayWhetherMultiplayerIsThere) {
  CChannel* application = Open("Application");
  test::Recorder rec;
  rec.Listen<TMsgFreeSession>(application, "free");
  CNetAdapter* adapter = CNetAdapter::Get();
  rec.Listen<TMsgPartyStatusChanged>(&adapter->GetInputChannel(), "party");
  const Lines single = {"TARVOCK_DoFreeSession_singleplayer_Ok", "TARVOCK_DoLogout_without_multiplayer_Ok",
                        "TARVOCK_DoSessionFinish_without_multiplayer_Ok", "TARVOCK_DoProcessFinish_without_multiplayer_Ok"};
  const Lines disconnected = {"TARVOCK_DoFreeSession_multiplayer_without_gamesession_Ok",
                              "TARVOCK_DoLogout_without_multiplayer_Ok",
                              "TARVOCK_DoSessionFinish_without_multiplayer_Ok",
                              "TARVOCK_DoProcessFinish_without_multiplayer_Ok"};
  auto run = [&] {
    Lines all;
    for (const char* action : {"FREE", "LOGOUT", "SESSIONEND", "PROCESSEND"})
      for (const std::string& event : Do(action)) all.push_back(event);
    return all;
  };
  EXPECT_EQ(run(), single);
  // Freeing tells the match; logging out releases the party also without multiplayer.
  EXPECT_EQ(rec.trace, (Lines{"free", "party"}));
  EXPECT_EQ(rec.Got<TMsgPartyStatusChanged>()[0].mStatus, 1);
  IGameModule* multiplayer = AddModule<gut::CMultiplayerGameModule>(false);
  EXPECT_EQ(run(), single);  // present but not active
  app->GetModuleManager()->EnableModule(app->GetModuleManager()->FindModule(multiplayer));
  EXPECT_EQ(run(), disconnected);  // without a configured back end it never connects
}

TEST_F(SessionExit, TheSessionAndThePartyGoToTheNetworkAdapter) {
  EXPECT_TRUE(Do("PARTY").empty());  // no multiplayer module: nothing
  EXPECT_FALSE(CSingleton<CNetAdapter>::Exists());
  // Without a session the adapter runs the game without network: its kinds registered locally.
  EXPECT_TRUE(Do("ATTACH").empty());
  ASSERT_TRUE(CSingleton<CNetAdapter>::Exists());
  CNetAdapter* adapter = CNetAdapter::Get();
  EXPECT_FALSE(adapter->GetGameSession().IsValid());
  EXPECT_GT(adapter->GetRegisteredCount(), 0u);
  AddModule<gut::CMultiplayerGameModule>(true);
  EXPECT_TRUE(Do("ATTACH").empty());
  EXPECT_TRUE(Do("PARTY").empty());
  EXPECT_FALSE(adapter->GetParty().IsValid());  // a disconnected module hands an empty party
}

TEST_F(SessionExit, QuitProfilesAndThePushToken) {
  EXPECT_TRUE(Do("POPUPEXIT").empty());
  EXPECT_FALSE(app->IsQuitRequested());
  EXPECT_TRUE(Do("QUIT").empty());
  EXPECT_TRUE(app->IsQuitRequested());
  // Without a profiles module there is no player profile.
  EXPECT_EQ(Do("PROFILES"), Lines{"NO_AVAILABLE_PROFILES"});
  // The push token: nothing without the push service, else its device token as the player's
  // push-notification token (type 5).
  struct TTokens : CWeakRefTarget {
    std::vector<std::pair<s32, std::string>> seen;
    void On(const TMsgTokenSet* msg) { seen.emplace_back(msg->mType, msg->mToken.c_str() ? msg->mToken.c_str() : ""); }
  } tokens;
  CChannel* application = Open("Application");
  application->RegisterCallback<TMsgTokenSet>(&tokens, &TTokens::On);
  social::notifications::DestroyPushNotifications();
  EXPECT_TRUE(Do("TOKEN").empty());
  EXPECT_TRUE(tokens.seen.empty());
  const social::notifications::IPushNotifications* push =
      social::notifications::CreatePushNotifications(social::notifications::kPushLocalNetwork);
  ASSERT_NE(push, nullptr);
  const std::string device = push->GetDeviceToken() ? push->GetDeviceToken() : "";
  EXPECT_TRUE(Do("TOKEN").empty());
  social::notifications::DestroyPushNotifications();
  ASSERT_EQ(tokens.seen.size(), 1u);
  EXPECT_EQ(tokens.seen[0].first, TOKEN_TYPE_PUSH_NOTIFICATION);
  EXPECT_FALSE(device.empty());
  EXPECT_EQ(tokens.seen[0].second, device);
  application->RemoveAllCallbacks(&tokens);
}

// ---- the match configuration ----

TEST_F(ScriptFunctions, TheLobbyNeedsAGameSession) {
  Load(".LOBBY TARVOCK_GoToLobby .JOIN TARVOCK_JoinSelectedPrivateGame");
  EXPECT_TRUE(Do("LOBBY").empty());  // no "Application" channel: nothing
  Open("Application");
  EXPECT_EQ(Do("LOBBY"), (Lines{"TARVOCK_GoToLobby_ERROR"}));
  gut::CMultiplayerGameModule* multiplayer = AddModule<gut::CMultiplayerGameModule>(true);  // not connected
  EXPECT_EQ(Do("LOBBY"), (Lines{"TARVOCK_GoToLobby_ERROR"}));
  EXPECT_TRUE(Do("JOIN").empty());  // nothing selected to join
  // A row past the listed matches (none here) joins nothing.
  gui::CGameDataQuery selected;
  selected.mKey = NS("Selected_Match");
  for (float row : {1.0f, 0.0f}) {
    multiplayer->SetFloat(selected, row);
    EXPECT_TRUE(Do("JOIN").empty()) << row;
  }
  EXPECT_EQ(multiplayer->GetRunState(), gut::CMultiplayerGameModule::eError);  // no join was asked
}

// Answers the setup query as the match configuration module does, and keeps what is set.
struct TConfigModule : CWeakRefTarget {
  void Attach(CChannel* application) {
    application->RegisterCallback<TMsgQueryMatchConfig>(this, &TConfigModule::OnQuery);
    application->RegisterCallback<TMsgSetMatchConfig>(this, &TConfigModule::OnSet);
    application->RegisterCallback<TMsgSetGameMode>(this, &TConfigModule::OnGameMode);
    application->RegisterCallback<TMsgSetMatchPrivacy>(this, &TConfigModule::OnPrivacy);
  }
  void OnQuery(const TMsgQueryMatchConfig* msg) {
    if (answer) *msg->mConfig = setup;
  }
  void OnSet(const TMsgSetMatchConfig* msg) {
    sets.push_back(*msg);
    trace.push_back("config " + std::to_string(msg->mMatchMode));
  }
  void OnGameMode(const TMsgSetGameMode* msg) { trace.push_back("game mode " + std::to_string(msg->mGameMode)); }
  void OnPrivacy(const TMsgSetMatchPrivacy* msg) { trace.push_back("privacy " + std::to_string(msg->mPrivacy)); }
  bool answer = true;
  TMatchConfig setup;
  std::vector<TMsgSetMatchConfig> sets;
  Lines trace;
};

class MatchConfiguration : public ScriptFunctions {
 protected:
  void SetUp() override {
    ScriptFunctions::SetUp();
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    doc = std::make_unique<datatest::TextRes>(
        "{ .unlock_price_mods { } .default_settings {"
        "  .SINGLEPLAYER { .DEATHMATCH { .score \"2000\" .time \"03:00\" .bot_count 4 .location 2 .auto_assist 1 } }"
        "  .MULTIPLAYER { .DEATHMATCH { .score \"5000\" .time \"05:00\" .location 1 }"
        "                 .TEAM_DEATHMATCH { .score \"9500\" .time \"10:00\" .location 3 } } }"
        "  .multiplayer_game_name \"Quillbrawler\" .multiplayer_game_version \"1.4\""
        "  .multiplayer_game_version_suffix \"active_event\" }");
    ASSERT_TRUE(params->Load(doc->root()));
    Load(".MP TARVOCK_InitMultiplayerConfig .LAN TARVOCK_InitLanMultiplayerConfig .SP TARVOCK_InitSingleplayerConfig"
         " .TDM TARVOCK_SetDefault_MP_TDMMatchConfig .DM TARVOCK_SetDefault_MP_DMMatchConfig"
         " .DEV TARVOCK_SetSingleplayerDevelopMatchConfig .QUICK TARVOCK_SetQuickMatch_MatchConfig"
         " .A0 TARVOCK_ApplyMatchConfigToCreateGame .A1 TARVOCK_ApplyMatchConfigToQuickMatch"
         " .A2 TARVOCK_ApplyMatchConfigToMatchBrowser .A3 TARVOCK_ApplyMatchConfigToJoinInvitedGame"
         " .A4 TARVOCK_ApplyMatchConfigToQuickMatchInvitedParty .PRIVATE TARVOCK_SetMatchPrivacyPrivate"
         " .PUBLIC TARVOCK_SetMatchPrivacyPublic .LOBBY TARVOCK_GoToLobby .JOIN TARVOCK_JoinSelectedPrivateGame");
  }
  void Attach() {
    application = Open("Application");
    config.Attach(application);
  }
  CChannel* application = nullptr;
  TConfigModule config;
  std::unique_ptr<datatest::TextRes> doc;
};

TEST_F(MatchConfiguration, WithoutTheApplicationChannelNothingHappens) {
  for (const char* action : {"TDM", "DM", "DEV", "QUICK", "A0", "PRIVATE", "LOBBY", "JOIN"})
    EXPECT_TRUE(Do(action).empty()) << action;
  // The single-player set-up skips each message without the channel, and is done.
  EXPECT_EQ(Do("SP"), (Lines{"TARVOCK_InitSingleplayerConfig_Done"}));
}

TEST_F(MatchConfiguration, DefaultsComeFromTheGameParameters) {
  Attach();
  EXPECT_TRUE(Do("TDM").empty());
  EXPECT_TRUE(Do("DM").empty());
  EXPECT_TRUE(Do("DEV").empty());
  ASSERT_EQ(config.sets.size(), 3u);
  const TMsgSetMatchConfig& tdm = config.sets[0];
  EXPECT_EQ(tdm.mMatchMode, MATCH_MODE_TEAM_DEATHMATCH);
  EXPECT_EQ(tdm.mLocation, 3);
  EXPECT_EQ(tdm.mTimeLimit, TimeLimitFromName("10:00"));
  EXPECT_EQ(tdm.mScoreLimit, ScoreLimitFromName("9500"));
  EXPECT_FALSE(tdm.mApply);
  EXPECT_EQ(config.sets[1].mMatchMode, MATCH_MODE_DEATHMATCH);
  EXPECT_EQ(config.sets[1].mLocation, 1);
  // The develop configuration: the single-player one without limits or bots, applied.
  const TMsgSetMatchConfig& dev = config.sets[2];
  EXPECT_EQ(dev.mMatchMode, MATCH_MODE_DEATHMATCH);
  EXPECT_EQ(dev.mLocation, 2);
  EXPECT_EQ(dev.mTimeLimit, 0);
  EXPECT_EQ(dev.mScoreLimit, 0);
  EXPECT_EQ(dev.mBotCount, 0);
  EXPECT_TRUE(dev.mAutoAssist);
  EXPECT_TRUE(dev.mApply);
}

TEST_F(MatchConfiguration, SinglePlayerAndMultiplayerSetUp) {
  Attach();
  CExitFlowModule* exits = AddModule<CExitFlowModule>(true);
  int severity = 1;
  for (const char* flow : {"END_GAME_LEAVE_GAME", "END_GAME_MATCH_ENDED", "END_GAME_PLAYER_INACTIVITY"})
    exits->AddExitFlow(NS("Multiplayer"), NS(flow), severity++);
  EXPECT_EQ(Do("SP"), (Lines{"TARVOCK_InitSingleplayerConfig_Done"}));
  EXPECT_EQ(config.trace, (Lines{"game mode 0", "privacy 0", "config 1"}));
  EXPECT_EQ(config.sets[0].mBotCount, 4);
  auto layouts = [&](const char* flow) {
    std::string out;
    for (const auto& table : exits->GetTable())
      for (const auto& f : table.mFlows)
        if (table.mCategory == NS("Multiplayer") && f.mName == NS(flow))
        for (const auto& l : f.mLayouts) out += std::string(l.IsEmpty() ? "-" : l.c_str()) + " ";
    return out;
  };
  EXPECT_EQ(layouts("END_GAME_LEAVE_GAME"), "data/gui/ui/ExitFlow_PreInit_ExitGame.ui - - - ");
  EXPECT_EQ(layouts("END_GAME_PLAYER_INACTIVITY"), "- - data/gui/ui/ExitFlow_Init.ui - ");
  // Multiplayer: the game mode always; without the multiplayer module nothing more and no event.
  config.trace.clear();
  EXPECT_TRUE(Do("MP").empty());
  EXPECT_EQ(config.trace, (Lines{"game mode 1"}));
  EXPECT_EQ(layouts("END_GAME_LEAVE_GAME"), "data/gui/ui/ExitFlow_PreInit_ExitGame.ui - - - ");
  // The multiplayer module registers the category's flows itself.
  exits->RemoveExitFlowCategory(NS("Multiplayer"));
  AddModule<gut::CMultiplayerGameModule>(true);
  EXPECT_EQ(Do("MP"), (Lines{"TARVOCK_InitMultiplayerConfig_Done"}));
  EXPECT_EQ(layouts("END_GAME_LEAVE_GAME"),
            "data/gui/ui/ExitFlow_PreInit_ExitGame.ui data/gui/ui/ExitFlow_Processing.ui - data/gui/ui/ExitFlow_Processing.ui ");
  EXPECT_EQ(layouts("END_GAME_MATCH_ENDED"), "- - - - ");
  EXPECT_EQ(layouts("END_GAME_PLAYER_INACTIVITY"),
            "- data/gui/ui/ExitFlow_Processing.ui data/gui/ui/ExitFlow_Init.ui data/gui/ui/ExitFlow_Processing.ui ");
}

// The program's command line, as the application keeps it.
struct CommandLineOf : qot::CApplication {
  static qot::CCommandLine& Of(qot::CApplication& app) { return app.*(&CommandLineOf::mCommandLine); }
};

TEST_F(MatchConfiguration, TheMultiplayerModuleTakesTheOnlineFlagTheGameAndThePlayer) {
  Attach();
  gut::CMultiplayerGameModule* multiplayer = AddModule<gut::CMultiplayerGameModule>(true);
  gui::CGameDataQuery remote;
  remote.mKey = NS("Is_Remote");
  test::AssertCapture reports;  // the player profiles are not built: said once
  EXPECT_EQ(Do("MP"), (Lines{"TARVOCK_InitMultiplayerConfig_Done"}));
  EXPECT_TRUE(multiplayer->GetBool(remote));
  EXPECT_EQ(comTableInfo::GetGameName(multiplayer->GetBaseParams()), HashStringNS("Quillbrawler"));
  EXPECT_STREQ(comTableInfo::GetVersion(multiplayer->GetBaseParams()), "1.4");
  // No active profile: the default name, no user id and no level.
  const CPropTable& player = multiplayer->GetLocalPlayerInfo();
  EXPECT_EQ(comPlayerInfo::GetPlayerName(player), HashStringCS("DefaultPlayerName"));
  EXPECT_FALSE(player.FindByName(NS("UserId")) >= 0);
  EXPECT_FALSE(player.FindByName(NS("PlayerLevel")) >= 0);
  EXPECT_TRUE(player.FindByName(NS("Language")) >= 0);
  // "-MultiplayerLocal" (or "/MultiplayerLocal") plays on the local network.
  for (const char* option : {"-MultiplayerLocal", "/multiplayerlocal"}) {
    const char* args[] = {"quillbrawler", option};
    qot::CCommandLine& line = CommandLineOf::Of(*app);
    const qot::CCommandLine kept = line;
    line.Set(2, args);
    Do("MP");
    line = kept;
    EXPECT_FALSE(multiplayer->GetBool(remote)) << option;
    Do("MP");
    EXPECT_TRUE(multiplayer->GetBool(remote)) << option;
  }
}

// The main menu's LAN play sets the local network without the command-line option; the online entry
// after it goes remote again.
TEST_F(MatchConfiguration, TheLanConfigurationPlaysOnTheLocalNetworkWithoutTheOption) {
  Attach();
  gut::CMultiplayerGameModule* multiplayer = AddModule<gut::CMultiplayerGameModule>(true);
  gui::CGameDataQuery remote;
  remote.mKey = NS("Is_Remote");
  test::AssertCapture reports;  // the player profiles are not built: said once
  EXPECT_EQ(Do("LAN"), (Lines{"TARVOCK_InitMultiplayerConfig_Done"}));
  EXPECT_FALSE(multiplayer->GetBool(remote));
  EXPECT_EQ(comTableInfo::GetGameName(multiplayer->GetBaseParams()), HashStringNS("Quillbrawler"));
  EXPECT_EQ(comPlayerInfo::GetPlayerName(multiplayer->GetLocalPlayerInfo()), HashStringCS("DefaultPlayerName"));
  Do("MP");
  EXPECT_TRUE(multiplayer->GetBool(remote));
  Do("LAN");
  EXPECT_FALSE(multiplayer->GetBool(remote));
}

TEST_F(MatchConfiguration, ApplyingTheConfigurationGivesTheModuleTheVersionAndNoSkillWithoutAProfile) {
  Attach();
  gut::CMultiplayerGameModule* multiplayer = AddModule<gut::CMultiplayerGameModule>(true);
  config.setup.mGameMode = GAME_MODE_MULTIPLAYER;
  config.setup.mMatchMode = MATCH_MODE_DEATHMATCH;
  test::AssertCapture reports;
  // No live event answers: the version is the game's alone.
  for (const char* action : {"A0", "A1", "A2", "A3", "A4"}) {
    EXPECT_EQ(Do(action), (Lines{"TARVOCK_ApplyMatchConfig_OK"})) << action;
    EXPECT_STREQ(comTableInfo::GetVersion(multiplayer->GetBaseParams()), "1.4") << action;
    EXPECT_FALSE(multiplayer->GetLocalPlayerInfo().FindByName(NS("QuickMatchFilter_MyRealValue")) >= 0) << action;
  }
}

TEST_F(MatchConfiguration, QuickMatchAndApplyNeedASetup) {
  Attach();
  config.answer = false;  // nobody answers: match mode -1
  for (const char* action : {"QUICK", "A0", "A1", "A2", "A3", "A4"}) EXPECT_TRUE(Do(action).empty()) << action;
  config.answer = true;
  config.setup.mGameMode = GAME_MODE_MULTIPLAYER;
  config.setup.mMatchMode = MATCH_MODE_DEATHMATCH;
  config.setup.mPrivacy = 0;
  config.setup.mTimeLimit = 3;
  config.setup.mScoreLimit = -1;  // one field unset: no quick-match configuration
  EXPECT_TRUE(Do("QUICK").empty());
  EXPECT_TRUE(config.sets.empty());
  config.setup.mScoreLimit = 2;
  Do("QUICK");
  ASSERT_EQ(config.sets.size(), 1u);
  EXPECT_EQ(config.sets[0].mTimeLimit, TimeLimitFromName("05:00"));  // the defaults, not the current
  EXPECT_FALSE(config.sets[0].mApply);
  for (const char* action : {"A0", "A1", "A2", "A3", "A4"}) EXPECT_EQ(Do(action), (Lines{"TARVOCK_ApplyMatchConfig_OK"})) << action;
  config.trace.clear();
  Do("PRIVATE");
  Do("PUBLIC");
  EXPECT_EQ(config.trace, (Lines{"privacy 1", "privacy 0"}));
}

TEST(SkillDecay, APauseInPlayingCostsSkillDownToTheMinimum) {
  constexpr s64 kDay = 86400;
  constexpr s64 kNow = 1700000000;
  const script::TSkillDecay decay{1000.0f, 300.0f, 10.0f};
  const struct {
    const char* name;
    u32 skill;
    float decrease;
    s64 lastPlayed;
    u32 expected;
    bool decayed;
  } cases[] = {
      {"three months", 1200, 300, kNow - 90 * kDay, 1000, true},  // 900 is below the minimum
      {"a decrease larger than the skill", 1200, 5000, kNow - 90 * kDay, 1000, true},
      {"well above the minimum", 2000, 300, kNow - 90 * kDay, 1700, true},
      {"at the minimum", 1000, 300, kNow - 90 * kDay, 1000, false},
      {"never played", 1200, 300, 0, 1200, false},
      {"played in the future", 1200, 300, kNow + kDay, 1200, false},
      {"within the grace days", 2000, 300, kNow - 9 * kDay, 2000, false},  // day 10 of the month
      {"one day past them", 2000, 300, kNow - 10 * kDay, 1700, true},      // day 11
      {"the month's last day", 2000, 300, kNow - 30 * kDay, 1700, true},
  };
  for (const auto& c : cases) {
    script::TSkillDecay d = decay;
    d.mDecrease = c.decrease;
    bool decayed = !c.decayed;
    EXPECT_EQ(script::DecaySkill(c.skill, d, c.lastPlayed, kNow, &decayed), c.expected) << c.name;
    EXPECT_EQ(decayed, c.decayed) << c.name;
  }
  // A decrease that is not a number counts as 0: the skill stays.
  bool decayed = false;
  const script::TSkillDecay broken{0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  EXPECT_EQ(script::DecaySkill(1200, broken, kNow - 400 * kDay, kNow, &decayed), 1200u);
  EXPECT_TRUE(decayed);
}

class MatchRequest : public test::RuntimeTest {};

TEST_F(MatchRequest, EachKindCarriesWhatItNeeds) {
  using script::EMatchRequestKind;
  const struct {
    EMatchRequestKind kind;
    s32 mode;
    const char* expected;  // GameMode MaxFactions MinFactions MaxPlayersForFaction MinPlayersForFaction MatchName
  } cases[] = {
      {script::kRequestCreateGame, MATCH_MODE_TEAM_DEATHMATCH, "TEAM_DEATHMATCH 2 1 4 1 Ana"},
      {script::kRequestQuickMatch, MATCH_MODE_DEATHMATCH, "DEATHMATCH 8 1 1 1 -"},
      {script::kRequestMatchBrowser, MATCH_MODE_DEATHMATCH, "DEATHMATCH - - - - -"},
      {script::kRequestJoinInvitedGame, MATCH_MODE_DEATHMATCH, "- - - - - -"},
      {script::kRequestQuickMatchInvitedParty, MATCH_MODE_TEAM_DEATHMATCH, "- - - - - -"},
      {script::kRequestCreateGame, 5, "UNKNOWN - - - - Ana"},  // a mode without limits
  };
  for (const auto& c : cases) {
    CPropTable request;
    script::BuildMatchRequest(c.kind, c.mode, "Ana", request);
    std::string got;
    auto text = [&](const char* value) { got += std::string(value[0] ? value : "-") + " "; };
    text(comTableInfo::GetGameMode(request).c_str());
    for (const char* key : {"MaxFactions", "MinFactions", "MaxPlayersForFaction", "MinPlayersForFaction"}) {
      const u16* value = request.FindValue<u16>(qot::HashStringNS(key));
      got += (value ? std::to_string(*value) : std::string("-")) + " ";
    }
    text(comTableInfo::GetMatchName(request).c_str());
    got.pop_back();
    // The game mode is a case-insensitive name: whichever spelling was interned first.
    EXPECT_EQ(strcasecmp(got.c_str(), c.expected), 0) << got << " / " << c.expected;
  }
}

// ---- a connected multiplayer layer ----

// A game session that writes down what the functions ask of it.
class RecordingSession : public test::FakeGameSession {
 public:
  void EndGame() override { asked.push_back("end game"); }
  void BackToLobby() override { asked.push_back("back to lobby"); }
  Lines asked;
};

script::TMultiplayerView gView;
script::TMultiplayerView ReadView() { return gView; }

// The multiplayer layer shown connected, with a session that records what it is asked.
class ConnectedMultiplayer : public MatchConfiguration {
 protected:
  void SetUp() override {
    MatchConfiguration::SetUp();
    Attach();
    session = cfg::CreateObject<RecordingSession>(0);
    gView = script::TMultiplayerView();
    gView.mPresent = gView.mActive = gView.mConnected = true;
    gView.mName = NS("MultiplayerGameModule");
    gView.mSession = comGameSession(session);
    script::SetMultiplayerReader(&ReadView);
    Load(".LOBBY TARVOCK_GoToLobby .END TARVOCK_GameSessionEndGame .BACKLOBBY TARVOCK_EndGame_GoBackLobby"
         " .GO TARVOCK_EndGame_WhereGo .FREE TARVOCK_DoFreeSession .LOGOUT TARVOCK_DoLogout"
         " .SESSIONEND TARVOCK_DoSessionFinish .CHECKERROR TARVOCK_DoCheckProcesoErrorMultiplayer");
  }
  void TearDown() override {
    script::SetMultiplayerReader(nullptr);
    gView = script::TMultiplayerView();
    MatchConfiguration::TearDown();
  }
  RecordingSession* session = nullptr;
};

TEST_F(ConnectedMultiplayer, TheLobbyIsChosenByMatchModeAndRole) {
  config.answer = false;
  EXPECT_EQ(Do("LOBBY"), (Lines{"TARVOCK_GoToLobby_ERROR"}));  // no match mode set
  config.answer = true;
  config.setup.mMatchMode = MATCH_MODE_DEATHMATCH;
  EXPECT_EQ(Do("LOBBY"), (Lines{"TARVOCK_GoToLobby_DEATHMATCH_SERVER"}));
  session->host = false;
  config.setup.mMatchMode = MATCH_MODE_TEAM_DEATHMATCH;
  EXPECT_EQ(Do("LOBBY"), (Lines{"TARVOCK_GoToLobby_TEAM_DEATHMATCH_CLIENT"}));
  gView.mSession = comGameSession();
  EXPECT_EQ(Do("LOBBY"), (Lines{"TARVOCK_GoToLobby_ERROR"}));
}

TEST_F(ConnectedMultiplayer, TheMatchsSessionEndsAndGoesBackToTheLobby) {
  // Without a match the end is a single-player one.
  EXPECT_EQ(Do("END"), (Lines{"TARVOCK_EndGame_SinglePlayer"}));
  EXPECT_TRUE(Do("BACKLOBBY").empty());
  EXPECT_TRUE(session->asked.empty());
  CTarvockGameModule* match = AddModule<CTarvockGameModule>(false);
  match->GetMatchSetup()->mMatchMode = MATCH_MODE_DEATHMATCH;
  EXPECT_TRUE(Do("END").empty());
  EXPECT_TRUE(Do("BACKLOBBY").empty());
  EXPECT_EQ(session->asked, (Lines{"end game", "back to lobby"}));
  // Connected, the match decides where to go.
  match->GetData()->mLevelStatus = kLevelReadyToPlay;
  TMsgEndMatch end{kEndMatchEnded, 0};
  match->OnEndMatch(&end, application);
  EXPECT_EQ(Do("GO"), (Lines{"TARVOCK_EndGame_WhereGo_DEATHMATCH"}));
}

TEST_F(ConnectedMultiplayer, FreeLogoutAndFinishFollowTheSessionAndTheRunState) {
  EXPECT_EQ(Do("FREE"), (Lines{"TARVOCK_DoFreeSession_multiplayer_with_gamesession_Ok"}));
  EXPECT_EQ(Do("LOGOUT"), (Lines{"TARVOCK_DoLogout_with_multiplayer_Ok"}));
  EXPECT_EQ(Do("SESSIONEND"), (Lines{"TARVOCK_DoSessionFinish_with_multiplayer_Ok"}));
  gView.mSession = comGameSession();
  gView.mConnected = false;
  EXPECT_EQ(Do("FREE"), (Lines{"TARVOCK_DoFreeSession_multiplayer_without_gamesession_Ok"}));
  EXPECT_EQ(Do("LOGOUT"), (Lines{"TARVOCK_DoLogout_without_multiplayer_Ok"}));
  gView.mRunState = script::TMultiplayerView::kRunStateCancelGameSession;
  EXPECT_EQ(Do("FREE"), (Lines{"TARVOCK_DoFreeSession_multiplayer_with_gamesession_Ok"}));
  gView.mRunState = script::TMultiplayerView::kRunStateLogout;
  EXPECT_EQ(Do("LOGOUT"), (Lines{"TARVOCK_DoLogout_with_multiplayer_Ok"}));
  EXPECT_EQ(Do("SESSIONEND"), (Lines{"TARVOCK_DoSessionFinish_without_multiplayer_Ok"}));
}

TEST_F(ConnectedMultiplayer, TheErrorCheckSelectsTheNotificationsFlow) {
  CExitFlowModule* exits = AddModule<CExitFlowModule>(true);
  exits->AddExitFlow(NS("MultiplayerGameModule"), NS("MULTIPLAYER_INFORMATIVE"), 3);
  gView.mErrorCategory = NS("MultiplayerNotificationCategory_Informativo");
  gView.mErrorDescription = NS("SERVER_BUSY");
  EXPECT_EQ(Do("CHECKERROR"), (Lines{"TARVOCK_DoCheckProcesoErrorMultiplayer_No"}));
  EXPECT_EQ(exits->GetPending().mFlow, NS("MULTIPLAYER_INFORMATIVE"));
  EXPECT_EQ(exits->GetPending().mTitle, NS("MULTIPLAYER_ERROR"));
}

TEST_F(ConnectedMultiplayer, AClientTakesTheHostsMatchModeWithTheSession) {
  Load(".ATTACH TARVOCK_DoAttachSession");
  comTableInfo::SetGameMode(session->GetMatchInfo(), HashStringNS("TEAM_DEATHMATCH"));
  EXPECT_TRUE(Do("ATTACH").empty());  // the host keeps its own configuration
  EXPECT_TRUE(config.sets.empty());
  EXPECT_EQ(CNetAdapter::Get()->GetGameSession(), gView.mSession);
  session->host = false;
  Do("ATTACH");
  ASSERT_EQ(config.sets.size(), 1u);
  EXPECT_EQ(config.sets[0].mMatchMode, MATCH_MODE_TEAM_DEATHMATCH);
  EXPECT_EQ(config.sets[0].mLocation, 3);  // the multiplayer default of that mode
  comTableInfo::SetGameMode(session->GetMatchInfo(), HashStringNS("CAPTURE"));
  Do("ATTACH");  // an unknown mode sends nothing
  EXPECT_EQ(config.sets.size(), 1u);
  CNetAdapter::Get()->DetachGameSession();
}

// The real multiplayer module over a scripted back end that reported itself ready: connected.
class ModuleMultiplayer : public MatchConfiguration {
 protected:
  void SetUp() override {
    com::CMultiplayerFactory::RegisterFactory(&test::mp::Factory());
    test::mp::Factory().refuse = false;
    appConfig = "{ .Multiplayer { .Local [ { .type " + backEndType + " } ] .Remoto [ { .type " + backEndType + " } ] } }";
    MatchConfiguration::SetUp();
    Attach();
    multiplayer = AddModule<gut::CMultiplayerGameModule>(true);
    back = test::mp::FakeBackEnd::sLast;
    ASSERT_NE(back, nullptr);
    back->Notify(comMultiplayer::EResult(0), HashStringCS(), HashStringCS(), HashStringCS());
    ASSERT_EQ(multiplayer->GetRunState(), gut::CMultiplayerGameModule::eReady);
    config.setup.mGameMode = GAME_MODE_MULTIPLAYER;
    config.setup.mMatchMode = MATCH_MODE_DEATHMATCH;
    Do("MP");
  }
  void TearDown() override {
    MatchConfiguration::TearDown();
    com::CMultiplayerFactory::UnregisterFactory(&test::mp::Factory());
  }
  // Case-preserving texts as written; the case-insensitive ones (game name and mode, version) in
  // whichever spelling was interned first.
  std::string Text(const CPropTable& table, const char* key) {
    if (const HashStringCS* text = table.FindValue<HashStringCS>(NS(key))) return text->c_str();
    const NS* id = table.FindValue<NS>(NS(key));
    return id ? id->c_str() : "";
  }
  std::string backEndType = "Fake";
  gut::CMultiplayerGameModule* multiplayer = nullptr;
  test::mp::FakeBackEnd* back = nullptr;
};

TEST_F(ModuleMultiplayer, TheQuickMatchTakesItsOwnRequest) {
  config.setup.mMatchMode = MATCH_MODE_TEAM_DEATHMATCH;
  EXPECT_EQ(Do("A1"), (Lines{"TARVOCK_ApplyMatchConfig_OK"}));
  Do("A3");  // another kind's request leaves it alone
  multiplayer->DoQuickMatch();
  ASSERT_EQ(back->calls.back(), "quick");
  EXPECT_STRCASEEQ(Text(back->lastMatch, "GameMode").c_str(), "TEAM_DEATHMATCH");
  EXPECT_EQ(comTableInfo::GetMaxFactions(back->lastMatch), 2);
  EXPECT_EQ(comTableInfo::GetMaxPlayersForFaction(back->lastMatch), 4);
  EXPECT_EQ(back->lastMatch.FindByName(NS("MatchName")), -1);
  EXPECT_STRCASEEQ(Text(back->lastMatch, "Version").c_str(), "1.4");
}

TEST_F(ModuleMultiplayer, TheModulesSessionLeadsToTheLobbyAndToTheNetworkAdapter) {
  Load(".A0 TARVOCK_ApplyMatchConfigToCreateGame .LOBBY TARVOCK_GoToLobby .ATTACH TARVOCK_DoAttachSession"
       " .GO TARVOCK_EndGame_WhereGo"
       " .FREE TARVOCK_DoFreeSession .LOGOUT TARVOCK_DoLogout .SESSIONEND TARVOCK_DoSessionFinish");
  EXPECT_EQ(Do("LOBBY"), (Lines{"TARVOCK_GoToLobby_ERROR"}));  // connected, no session yet
  EXPECT_EQ(Do("FREE"), (Lines{"TARVOCK_DoFreeSession_multiplayer_without_gamesession_Ok"}));
  EXPECT_EQ(Do("LOGOUT"), (Lines{"TARVOCK_DoLogout_with_multiplayer_Ok"}));
  EXPECT_EQ(Do("SESSIONEND"), (Lines{"TARVOCK_DoSessionFinish_with_multiplayer_Ok"}));
  EXPECT_EQ(Do("A0"), (Lines{"TARVOCK_ApplyMatchConfig_OK"}));
  multiplayer->DoCreateGame();
  ASSERT_TRUE(multiplayer->GetGameSession().IsValid());
  // The created game's request, with the game's information and the player's name as the match's.
  EXPECT_STRCASEEQ(Text(back->lastMatch, "GameMode").c_str(), "DEATHMATCH");
  EXPECT_EQ(comTableInfo::GetMaxFactions(back->lastMatch), 8);
  EXPECT_EQ(Text(back->lastMatch, "MatchName"), "DefaultPlayerName");
  EXPECT_STRCASEEQ(Text(back->lastMatch, "GameName").c_str(), "Quillbrawler");
  EXPECT_EQ(comPlayerInfo::GetPlayerName(back->lastPlayer), HashStringCS("DefaultPlayerName"));
  EXPECT_EQ(Do("LOBBY"), (Lines{"TARVOCK_GoToLobby_DEATHMATCH_SERVER"}));
  EXPECT_EQ(Do("FREE"), (Lines{"TARVOCK_DoFreeSession_multiplayer_with_gamesession_Ok"}));
  Do("ATTACH");
  EXPECT_EQ(CNetAdapter::Get()->GetGameSession(), multiplayer->GetGameSession());
  CNetAdapter::Get()->DetachGameSession();
  // After the match, a connected module lets the match decide.
  CTarvockGameModule* match = AddModule<CTarvockGameModule>(false);
  match->GetMatchSetup()->mMatchMode = MATCH_MODE_DEATHMATCH;
  match->GetData()->mLevelStatus = kLevelReadyToPlay;
  TMsgEndMatch end{kEndMatchEnded, 0};
  match->OnEndMatch(&end, application);
  EXPECT_EQ(Do("GO"), (Lines{"TARVOCK_EndGame_WhereGo_DEATHMATCH"}));
}

// A browser that lists the matches the test gives it, and a back end that makes one with the search
// it was asked for.
class ListedBrowser : public com::IMatchBrowser {
 public:
  bool IsConnected() const override { return true; }
  bool BeginSearch(bool) override { return true; }
  void StopSearch() override {}
  const dtl::vector<CPropTable>& GetResults() const override { return matches; }
  dtl::vector<CPropTable> matches;
};
class BrowsingBackEnd : public test::mp::FakeBackEnd {
 public:
  static inline CPropTable sSearch;
  static inline dtl::vector<CPropTable> sMatches;
  qot::HashStringNS GetName() const override { return NS("Browse"); }
  bool CreateMatchBrowser(comMatchBrowser& out, const CPropTable& search,
                          const com::IMatchBrowser::TResultDelegate&) override {
    calls.push_back("browser");
    sSearch = search.Clone();
    ListedBrowser* browser = New<ListedBrowser>();
    browser->matches = sMatches;
    out = comMatchBrowser(browser);
    return true;
  }
};
class BrowsingFactory : public com::CMultiplayerFactory {
 public:
  qot::HashStringNS GetName() const override { return NS("Browse"); }
  bool IsAvailable() const override { return true; }
  com::CMultiplayer* Create(const TCreate& args) override {
    BrowsingBackEnd* b = New<BrowsingBackEnd>();
    b->Init(args.mOwner, args.mCallbacks);
    return b;
  }
};
BrowsingFactory gBrowsing;

class BrowsingMultiplayer : public ModuleMultiplayer {
 protected:
  void SetUp() override {
    com::CMultiplayerFactory::RegisterFactory(&gBrowsing);
    backEndType = "Browse";
    ModuleMultiplayer::SetUp();
    // Made once the runtime has started: its names do not outlive it.
    for (u64 id : {11u, 12u}) {
      CPropTable match;
      match.CreateBody();
      comTableInfo::SetMatchId(match, qotNetInt64((unsigned long long)id));
      comTableInfo::SetServerId(match, qotNetInt64((unsigned long long)(id + 100)));
      BrowsingBackEnd::sMatches.push_back(match);
    }
  }
  void TearDown() override {
    ModuleMultiplayer::TearDown();
    com::CMultiplayerFactory::UnregisterFactory(&gBrowsing);
    BrowsingBackEnd::sMatches.clear();
    BrowsingBackEnd::sSearch = CPropTable();
  }
};

TEST_F(BrowsingMultiplayer, TheBrowserSearchesWithItsRequestAndTheSelectedRowIsJoined) {
  EXPECT_EQ(Do("A2"), (Lines{"TARVOCK_ApplyMatchConfig_OK"}));
  multiplayer->DoBeginHostsSearch();
  EXPECT_STRCASEEQ(Text(BrowsingBackEnd::sSearch, "GameMode").c_str(), "DEATHMATCH");
  EXPECT_EQ(BrowsingBackEnd::sSearch.FindByName(NS("MaxFactions")), -1);  // the browser's request has no limits
  ASSERT_EQ(multiplayer->GetMatches().size(), 2u);
  gui::CGameDataQuery selected;
  selected.mKey = NS("Selected_Match");
  multiplayer->SetFloat(selected, 3.0f);  // the rows count from 1: row 3 is past the list
  EXPECT_TRUE(Do("JOIN").empty());
  ASSERT_FALSE(back->calls.empty());
  EXPECT_EQ(back->calls.back(), "browser");
  multiplayer->SetFloat(selected, 2.0f);
  EXPECT_EQ(Do("JOIN"), (Lines{"MULTIPLAYER_JoinGame_begin", "TARVOCK_JoinSelectedPrivateGame_OK"}));
  ASSERT_FALSE(back->calls.empty());
  ASSERT_EQ(back->calls.back(), "client-by-id") << multiplayer->GetNotification().mCode.c_str();
  EXPECT_EQ(comTableInfo::GetMatchId(back->lastMatch), qotNetInt64(12ull));
  EXPECT_EQ(comTableInfo::GetServerId(multiplayer->GetSelectedMatch()), qotNetInt64(112ull));
}

}  // namespace
