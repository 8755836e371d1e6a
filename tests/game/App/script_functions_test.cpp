// The game's script functions run as states files run them: what each does to the modules,
// channels and services it finds at the moment of the call, and the actions it raises.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "App/AppMessages.h"
#include "App/CTarvockGameModule.h"
#include "App/GameModuleStandIns.h"
#include "App/MatchSessionMessages.h"
#include "App/ScriptFunctionSupport.h"
#include "App/SecondStageStandIns.h"
#include "App/TarvockScriptFunctions.h"
#include "Entities/AnimatorMessages.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Game/CSingletonRepository.h"
#include "Hud/HudMessages.h"
#include "Level/CNetAdapter.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "Level/PickUpMessages.h"
#include "gfx/api/CGui.h"
#include "gut/CExitFlowModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "gut/CStateGraph.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"
#include "support/AssertCapture.h"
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
    WriteFile("app.cfg", "{ }");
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
       " .NONAME { .trigger TARVOCK_SetSettingValue .int 9 }");
  settings->SetInt(NS("volume3"), 5);
  for (const char* action : {"NUM", "NEG", "TEXT", "NOINT", "NONAME"}) EXPECT_TRUE(Do(action).empty());
  EXPECT_EQ(settings->GetInt(NS("volume")), 7);
  EXPECT_EQ(settings->GetInt(NS("volume2")), -3);
  EXPECT_EQ(settings->GetInt(NS("volume3")), 0);  // a text where the number goes reads as 0
  EXPECT_FALSE(settings->HasKey(NS("volume4")));  // without a value nothing is written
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
       " .EMPTY { .trigger TARVOCK_RaiseAction .delay 0 }");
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
  // The pop-up and friends modules are stand-ins: asked, they say once that they are not there yet.
  AddModule<CPopUpModule>(false);
  AddModule<CFriendsGameModule>(false);
  test::AssertCapture reports;
  EXPECT_EQ(Do("BACK"), (Lines{"NO_POPUP_CLOSED"}));
  EXPECT_EQ(Do("BACK"), (Lines{"NO_POPUP_CLOSED"}));
  ASSERT_EQ(reports.Reports().size(), 2u);
  EXPECT_NE(reports.Reports()[0].message.find("PopUpModule"), std::string::npos);
  EXPECT_NE(reports.Reports()[1].message.find("FriendsGameModule"), std::string::npos);
  // Without a GUI system the GUI's own functions do nothing.
  EXPECT_TRUE(Do("LAYER").empty());
  EXPECT_TRUE(Do("GUI").empty());
  EXPECT_TRUE(Do("KILL").empty());
}

}  // namespace
