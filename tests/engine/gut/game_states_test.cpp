// The game states service and its state graphs, driven by states files through actions, keys and
// the clock, and checked as a trace of what ran.
#include <cctype>
#include <filesystem>

#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/CSettings.h"
#include "qot/mem/CreateObjects.h"
#include "support/AssertCapture.h"
#include "support/FakeGuiSystem.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;

template <class T, class... Args>
T* New(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

// The trace every trigger and listener writes into (triggers are free functions).
Trace* gTrace = nullptr;
CPropTable gLastArgs;

void Log(const std::string& text) {
  if (gTrace) gTrace->push_back(text);
}

// File ids from resources are case-insensitive: their text takes the spelling first interned.
std::vector<std::string> Lower(std::vector<std::string> texts) {
  for (std::string& t : texts)
    for (char& c : t) c = char(tolower(c));
  return texts;
}

// Module updates run on the same clock; the states' traces leave them out.
Trace WithoutUpdates(const Trace& trace) {
  Trace out;
  for (const std::string& t : trace)
    if (t.find(":update") == std::string::npos) out.push_back(t);
  return out;
}

template <const char* Name>
void Trigger() {
  Log(Name);
}

constexpr char kBootFinish[] = "BootFinish", kMenuStart[] = "MenuStart", kMenuInit[] = "MenuInit", kOne[] = "One",
               kTwo[] = "Two", kClock0[] = "Clock0", kClock5[] = "Clock5", kCommonClock[] = "CommonClock",
               kCommon[] = "Common", kBack[] = "Back", kGameStart[] = "GameStart", kInnerStart[] = "InnerStart",
               kInnerFinish[] = "InnerFinish";

void ArgsTrigger(const CPropTable& args) {
  Log("Args");
  gLastArgs = args;
}

class StatesFlow : public RuntimeTest {
 public:
  void OnEvent(qoz::GameStates::EEventType kind, const NS& name) {
    static const char* kinds[] = {"taken ", "entered ", "ran ", "raised "};
    Log(std::string(kinds[kind]) + name.c_str());
  }

 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    gTrace = &trace;
    std::filesystem::copy(QOZ_TEST_DATA "/gut/states", mTmp.Path(), std::filesystem::copy_options::recursive);
    gui.layers = {"Overlay"};
    WriteFile("empty.cfg", "{ }");
    SetArgs({"quillbrawler", "-cfg", mTmp / "empty.cfg"});
    LoadGraphics();
    app = New<CGameApp>(qot::io::CFileId("GameApp.cfg"), true);
    ASSERT_TRUE(app->Init());
    settings = New<CSettings>(GetGameDataManager(), "GlobalSettings", false);
    app->AddService(settings);
    states = New<CGameStates>(app->GetModuleManager());
    app->AddService(states);
    for (const char* name : {"ModA", "ModB", "ModC"}) app->GetModuleManager()->AddModule(New<FakeModule>(name, &trace));
    const std::pair<const char*, void (*)()> triggers[] = {
        {"Trig_BootFinish", &Trigger<kBootFinish>},
        {"Trig_MenuStart", &Trigger<kMenuStart>},
        {"Trig_MenuInit", &Trigger<kMenuInit>},
        {"Trig_One", &Trigger<kOne>},
        {"Trig_Two", &Trigger<kTwo>},
        {"Trig_Clock0", &Trigger<kClock0>},
        {"Trig_Clock5", &Trigger<kClock5>},
        {"Trig_CommonClock", &Trigger<kCommonClock>},
        {"Trig_Common", &Trigger<kCommon>},
        {"Trig_Back", &Trigger<kBack>},
        {"Trig_GameStart", &Trigger<kGameStart>},
        {"Trig_InnerStart", &Trigger<kInnerStart>},
        {"Trig_InnerFinish", &Trigger<kInnerFinish>},
    };
    for (const auto& t : triggers) states->RegisterTrigger(t.first, t.second);
    states->RegisterTrigger("Trig_Args", &ArgsTrigger);
  }
  void TearDown() override {
    app->Shutdown();
    gTrace = nullptr;
    gLastArgs = CPropTable();
    RuntimeTest::TearDown();
  }
  void Load(const char* file = "flow.states") {
    states->LoadStates(qot::io::CFileId(file));
    trace.clear();
  }
  Trace Take() {
    Trace t;
    t.swap(trace);
    return WithoutUpdates(t);
  }
  // Ticks of the clock process after the GUI has drawn the state.
  void Ticks(int count) {
    gui.DrawFrame();
    for (int i = 0; i < count; ++i) Step(CGameStates::kClockPeriod);
  }
  bool Active(const char* module) {
    CGameModuleManager* m = app->GetModuleManager();
    return m->GetDesc(m->FindModuleByName(module)).mState == CGameModuleManager::kActive;
  }

  FakeGuiSystem gui;
  Trace trace;
  CGameApp* app = nullptr;
  CSettings* settings = nullptr;
  CGameStates* states = nullptr;
};

TEST_F(StatesFlow, TheFirstStateIsCurrentButNotEntered) {
  Load();
  EXPECT_EQ(states->GetCurrentState(), NS("Boot"));
  EXPECT_EQ(gui.setLayoutsCalls, 0);
  EXPECT_EQ(gui.virtualUIs, (std::vector<std::string>{"vui/hud"}));
  EXPECT_EQ(states->GetRootGraph()->GetCommonActions().size(), 3u);
}

TEST_F(StatesFlow, EnteringAStateLeavesTheOldOneAndSetsUpTheNew) {
  Load();
  states->AddEventListener(gut::CStateGraph::TListener(static_cast<StatesFlow*>(this), &StatesFlow::OnEvent));
  EXPECT_EQ(states->SetState("menu"), 1);
  // Boot's FINISH runs its trigger, not its state entry; then Menu: settings, modules, INIT,
  // layouts, START.
  EXPECT_EQ(Take(), (Trace{"ran Trig_BootFinish", "BootFinish", "entered Menu", "ModA:init", "ModB:init", "raised INIT",
                           "taken INIT", "ran Trig_MenuInit", "MenuInit", "raised START", "taken START",
                           "ran Trig_MenuStart", "MenuStart"}));
  EXPECT_EQ(Lower(gui.layouts), (std::vector<std::string>{"ui/menu.ui", "ui/menu_top.ui", "vui/hud"}));
  EXPECT_EQ(gui.firstInputLayout, 0u);
  EXPECT_EQ(gui.layerMoves, (std::vector<std::string>{"Overlay@0"}));
  EXPECT_STRCASEEQ(settings->GetString("mode"), "menu");  // an id: the spelling first interned
  EXPECT_STREQ(settings->GetString("label"), "Main Menu");
  EXPECT_FLOAT_EQ(settings->GetFloat("volume"), 0.5f);
  EXPECT_TRUE(states->GetRootGraph()->IsWaitingForGui());

  // Entering it again runs INIT and START again and answers 0; no module starts twice.
  EXPECT_EQ(states->SetState("Menu"), 0);
  EXPECT_EQ(Take(), (Trace{"entered Menu", "raised INIT", "taken INIT", "ran Trig_MenuInit", "MenuInit", "raised START",
                           "taken START", "ran Trig_MenuStart", "MenuStart"}));
  EXPECT_EQ(gui.setLayoutsCalls, 2);
  EXPECT_EQ(states->SetState("Nowhere"), 0);
}

TEST_F(StatesFlow, ActionsRunTheirEntriesInOrderIntoNestedStates) {
  Load();
  states->SetState("Menu");
  Take();
  // [trigger, state, trigger]: the second trigger runs after the state was entered.
  EXPECT_EQ(states->RaiseAction("PLAY"), 1);
  // Entering Game enters its inner START (modules, layouts, START) before Game's own START runs.
  EXPECT_EQ(Take(), (Trace{"One", "ModB:end", "ModC:init", "InnerStart", "GameStart", "Two"}));
  EXPECT_EQ(states->GetCurrentState(), NS("START"));
  // The inner state keeps the outer modules and inherits the outer layouts, taking input in all of
  // them (propagate_input).
  EXPECT_TRUE(Active("ModA"));
  EXPECT_FALSE(Active("ModB"));
  EXPECT_TRUE(Active("ModC"));
  EXPECT_EQ(Lower(gui.layouts), (std::vector<std::string>{"ui/game.ui", "ui/inner.ui"}));
  EXPECT_EQ(gui.firstInputLayout, 0u);

  // The nested graph sees actions first; its layouts come from a separate file.
  EXPECT_EQ(states->RaiseAction("NEXT"), 1);
  EXPECT_EQ(states->GetCurrentState(), NS("Second"));
  EXPECT_EQ(Lower(gui.layouts), (std::vector<std::string>{"ui/game.ui", "ui/second.ui"}));
  EXPECT_EQ(gui.firstInputLayout, 1u);  // inherited layouts are drawn but take no input
  Take();

  // Leaving Game: its inner current state hears FINISH first.
  EXPECT_EQ(states->RaiseAction("QUIT"), 1);
  EXPECT_EQ(states->GetCurrentState(), NS("Menu"));
  EXPECT_FALSE(Active("ModC"));
  EXPECT_EQ(states->RaiseAction("UNKNOWN_ACTION"), 0);
}

TEST_F(StatesFlow, StateActionsComeBeforeCommonOnesAndArgumentsKeepTheirTypes) {
  Load();
  states->SetState("Menu");
  Take();
  EXPECT_EQ(states->RaiseAction("BACK"), 1);
  EXPECT_EQ(Take(), (Trace{"Back"}));  // the state's own, not the common one
  EXPECT_EQ(states->RaiseAction("ARGS"), 1);
  const qot::HashStringCS* text = gLastArgs.FindValue<qot::HashStringCS>("text");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->c_str(), "MixedCase");
  const qot::HashStringNS* trigger = gLastArgs.FindValue<qot::HashStringNS>("trigger");
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(*trigger, NS("Trig_Args"));
  const u32* count = gLastArgs.FindValue<u32>("count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(*count, 3u);
  EXPECT_NE(gLastArgs.FindValue<float>("ratio"), nullptr);
}

TEST_F(StatesFlow, ClockActionsWaitForTheDrawnStateThenFollowTheSeconds) {
  Load();
  states->SetState("Menu");
  Take();
  Step(500);  // no frame drawn yet: the clock stands still
  EXPECT_EQ(states->GetClock(), 0);
  EXPECT_TRUE(Take().empty());
  Ticks(1);
  EXPECT_EQ(Take(), (Trace{"Clock0"}));  // second 0 on the first tick after the frame
  Ticks(19);                             // up to 1000 ms
  EXPECT_EQ(Take(), (Trace{"CommonClock"}));
  Ticks(80);  // up to 5000 ms
  EXPECT_EQ(Take(), (Trace{"CommonClock", "CommonClock", "CommonClock", "Clock5"}));
}

TEST_F(StatesFlow, ManySecondsInOneTickStopAtTheFirstHandledOne) {
  Load("cycle_a.states");  // state A has no clock actions and no common ones
  states->SetState("Other");
  gui.DrawFrame();
  states->OnClockTick(2950);
  EXPECT_EQ(states->GetLastSecond(), 2);  // seconds 0, 1 and 2, none handled
  Load();
  states->SetState("Menu");
  gui.DrawFrame();
  states->OnClockTick(2950);
  EXPECT_EQ(states->GetLastSecond(), 0);  // second 0 was handled: the rest waits
  states->OnClockTick(50);
  EXPECT_EQ(states->GetLastSecond(), 1);
}

TEST_F(StatesFlow, ResetClockAndTheQueue) {
  Load();
  states->SetState("Menu");
  gui.DrawFrame();
  states->AddEventListener(gut::CStateGraph::TListener(static_cast<StatesFlow*>(this), &StatesFlow::OnEvent));
  bool filtered = false;
  struct Filter {
    bool* seen;
    bool Swallow(const NS&) {
      *seen = true;
      return false;
    }
  } filter{&filtered};
  states->AddActionFilter(CGameStates::TFilter(&filter, &Filter::Swallow));
  states->QueueAction("BACK", 3000);
  states->OnClockTick(1150);
  states->OnClockTick(50);
  ASSERT_EQ(states->GetClock(), 1200);
  Take();
  filtered = false;
  EXPECT_EQ(states->RaiseAction("resetclock"), 1);
  EXPECT_FALSE(filtered);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(states->GetClock(), 0);
  EXPECT_EQ(states->GetLastSecond(), -1);
  states->OnClockTick(1750);
  EXPECT_EQ(states->GetQueuedCount(), 1u);  // due at 1800
  Take();
  states->OnClockTick(50);
  EXPECT_EQ(states->GetQueuedCount(), 0u);
  EXPECT_EQ(Take(), (Trace{"raised clock", "taken clock", "ran Trig_CommonClock", "CommonClock", "raised BACK",
                           "taken BACK", "ran Trig_Back", "Back"}));
  // Queued now, at 1800 ms: 3000 ms ahead whatever resets come between.
  states->QueueAction("BACK", 3000);
  states->ResetClock();
  states->OnClockTick(2950);
  EXPECT_EQ(states->GetQueuedCount(), 1u);
  states->OnClockTick(50);
  EXPECT_EQ(states->GetQueuedCount(), 0u);
}

TEST_F(StatesFlow, FiltersSwallowInOrder) {
  Load();
  states->SetState("Menu");
  Take();
  struct Filter {
    int* calls;
    bool answer;
    bool Ask(const NS&) {
      ++*calls;
      return answer;
    }
  };
  int firstCalls = 0, secondCalls = 0;
  Filter first{&firstCalls, true}, second{&secondCalls, false};
  states->AddActionFilter(CGameStates::TFilter(&first, &Filter::Ask));
  states->AddActionFilter(CGameStates::TFilter(&first, &Filter::Ask));  // held once
  states->AddActionFilter(CGameStates::TFilter(&second, &Filter::Ask));
  EXPECT_EQ(states->RaiseAction("BACK"), 0);
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
  EXPECT_TRUE(Take().empty());
  states->RemoveActionFilter(CGameStates::TFilter(&first, &Filter::Ask));
  EXPECT_EQ(states->RaiseAction("BACK"), 1);
  EXPECT_EQ(secondCalls, 1);
}

TEST_F(StatesFlow, KeysBecomeActions) {
  Load();
  states->SetState("Menu");
  Take();
  struct Case {
    s32 key;
    s32 action;
    u32 handled;
    bool answer;
    Trace trace;
  };
  const Case cases[] = {
      {24, qot::input::EButtonAction_Pressed, 0, true, {"Common"}},  // ESC, a common action
      {24, qot::input::EButtonAction_Released, 0, false, {}},
      {24, qot::input::EButtonAction_Pressed, 1, false, {}},  // already handled
      {16, qot::input::EButtonAction_Pressed, 0, false, {}},  // "OK": nobody handles it
      {99, qot::input::EButtonAction_Pressed, 0, false, {}},
  };
  for (const Case& c : cases) {
    qot::input::TInputEventButton key;
    key.mKind = qot::input::EInputEventKind_Button;
    key.mKey = c.key;
    key.mAction = c.action;
    key.mHandled = c.handled;
    EXPECT_EQ(states->OnKeyEvent(key), c.answer) << c.key;
    EXPECT_EQ(Take(), c.trace) << c.key;
  }
  // An ESC nobody handles (a filter swallows it here) tries ANDROID_BACK next.
  states->AddEventListener(gut::CStateGraph::TListener(static_cast<StatesFlow*>(this), &StatesFlow::OnEvent));
  struct SwallowEsc {
    bool Ask(const NS& action) { return action == NS("ESC"); }
  } swallow;
  states->AddActionFilter(CGameStates::TFilter(&swallow, &SwallowEsc::Ask));
  qot::input::TInputEventButton esc;
  esc.mKind = qot::input::EInputEventKind_Button;
  esc.mKey = 24;
  esc.mAction = qot::input::EButtonAction_Pressed;
  EXPECT_FALSE(states->OnKeyEvent(esc));
  EXPECT_EQ(Take(), (Trace{"raised ANDROID_BACK"}));
  EXPECT_EQ(esc.mHandled, 0u);
}

TEST_F(StatesFlow, TriggersRegisteredTwiceRunTheFirstUntilItIsRemoved) {
  Load();
  states->RegisterTrigger("Trig_Dup", &Trigger<kOne>);
  states->RegisterTrigger("Trig_Dup", &Trigger<kTwo>);
  EXPECT_EQ(states->SetState("Trig_Dup"), 1);  // a trigger's name runs it
  states->UnregisterTrigger("Trig_Dup");
  states->SetState("Trig_Dup");
  EXPECT_EQ(Take(), (Trace{"One", "Two"}));
}

TEST_F(StatesFlow, ModulesOfASubsetAreNotRestarted) {
  states->ActivateModules({"ModA", "ModB", "Nobody"});
  Take();
  states->ActivateModules({"ModB"});
  EXPECT_EQ(Take(), (Trace{"ModA:end"}));
  EXPECT_EQ(states->GetEnabledModules().size(), 1u);
}

TEST_F(StatesFlow, ANameWithoutStateOrTriggerIsReportedOnce) {
  Load();
  states->SetState("Menu");
  Take();
  AssertCapture reports;
  EXPECT_EQ(states->RaiseAction("LOST"), 1);
  EXPECT_EQ(states->RaiseAction("LOST"), 1);
  EXPECT_EQ(Take(), (Trace{"One", "One"}));  // the later entry still runs
  ASSERT_EQ(reports.Reports().size(), 1u);
  EXPECT_NE(reports.Reports()[0].message.find("TARVOCK_NotThereYet"), std::string::npos);
}

// An action a layout sends that neither the state, an enclosing state nor the common actions take is
// named with its layout when the state is entered, once however often the state comes back.
TEST_F(StatesFlow, ALayoutsActionNothingAnswersIsReportedAtLoadOnce) {
  Load();
  gui.layoutActions = {
      {"ui/menu.ui", {"PLAY", "BACK", "ESC", "SHOP", "SHOP", "0"}},
      {"ui/menu_top.ui", {"SHOP"}},
      {"ui/game.ui", {"QUIT"}},
      {"ui/inner.ui", {"NEXT", "QUIT", "ESC", "PLAY"}},  // QUIT: the enclosing Game's
  };
  ::testing::internal::CaptureStdout();
  states->SetState("Menu");
  states->SetState("Menu");
  states->RaiseAction("PLAY");
  states->RaiseAction("QUIT");
  states->RaiseAction("PLAY");
  std::string output = ::testing::internal::GetCapturedStdout();
  for (char& c : output) c = char(std::tolower(static_cast<unsigned char>(c)));
  const char* expected[] = {
      "game states: the layout \"ui/menu.ui\" of state \"menu\" sends \"shop\", which no state answers\n",
      // A clock action's second is not an action a control can send.
      "game states: the layout \"ui/menu.ui\" of state \"menu\" sends \"0\", which no state answers\n",
      "game states: the layout \"ui/menu_top.ui\" of state \"menu\" sends \"shop\", which no state answers\n",
      "game states: the layout \"ui/inner.ui\" of state \"start\" sends \"play\", which no state answers\n",
  };
  std::string rest = output;
  for (const char* line : expected) {
    const size_t at = rest.find(line);
    ASSERT_NE(at, std::string::npos) << line << "\nin:\n" << output;
    rest.erase(at, std::string(line).size());
  }
  EXPECT_EQ(rest.find("no state answers"), std::string::npos) << output;
}

TEST_F(StatesFlow, ASelfEnteringStartStopsAtTheNestingLimit) {
  Load();
  AssertCapture reports;
  states->SetState("Loop");  // its START enters itself
  EXPECT_EQ(states->GetCurrentState(), NS("Loop"));
  ASSERT_FALSE(reports.Reports().empty());
  EXPECT_NE(reports.Reports()[0].message.find("nest deeper"), std::string::npos);
  // The service still works afterwards.
  EXPECT_EQ(states->SetState("Menu"), 1);
}

TEST_F(StatesFlow, ASelfRequeuingActionDoesNotHoldTheTick) {
  struct Requeue {
    static void Again() {
      Log("again");
      CGameApp::GetInstance()->GetService<CGameStates>()->QueueAction("AGAIN", 0);
    }
  };
  WriteFile("requeue.states", "{ .S { .Actions { .AGAIN Trig_Again } } }");
  states->RegisterTrigger("Trig_Again", &Requeue::Again);
  Load("requeue.states");
  states->SetState("S");
  states->QueueAction("AGAIN", 0);
  states->OnClockTick(50);
  EXPECT_EQ(trace.size(), 1u + CGameStates::kMaxExtraRaisesPerWalk);
  EXPECT_EQ(states->GetQueuedCount(), 1u);  // the rest waits for the next tick
  // A long legitimate queue all fires in one tick.
  trace.clear();
  states->UnregisterTrigger("Trig_Again");
  states->RegisterTrigger("Trig_Again", &Trigger<kOne>);
  for (int i = 0; i < 500; ++i) states->QueueAction("AGAIN", 0);
  states->OnClockTick(50);
  EXPECT_EQ(states->GetQueuedCount(), 0u);
  EXPECT_EQ(trace.size(), 501u);
}

TEST_F(StatesFlow, ACycleOfNestedFilesIsRefused) {
  AssertCapture reports;
  Load("cycle_a.states");
  gut::CStateGraph* root = states->GetRootGraph();
  ASSERT_EQ(root->GetStateCount(), 2u);
  gut::CStateGraph* b = root->GetState(0)->mNested;
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetStateCount(), 1u);
  gut::CStateGraph* again = b->GetState(0)->mNested;
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetStateCount(), 0u);  // cycle_a.states inside itself: refused, left empty
  ASSERT_EQ(reports.Reports().size(), 1u);
  EXPECT_NE(reports.Reports()[0].message.find("includes itself"), std::string::npos);
  // Entering A finds no inner START to run and the flow goes on.
  states->SetState("A");
  EXPECT_EQ(states->GetCurrentState(), NS("START"));
}

TEST_F(StatesFlow, AFileThatFansOutIsBoundedByTheFilesItReads) {
  // Each level names the next one twice: 2^20 graphs without a bound on the files of one load.
  for (int level = 0; level < 20; ++level)
    WriteFile("fan" + std::to_string(level) + ".states", "{ .X { .states @\"fan" + std::to_string(level + 1) +
                                                             ".states\" } .Y { .states @\"fan" +
                                                             std::to_string(level + 1) + ".states\" } }");
  WriteFile("fan20.states", "{ .Leaf { } }");
  AssertCapture reports;
  Load("fan15.states");  // a legitimate fan-out of 2^5 files loads whole
  EXPECT_TRUE(reports.Reports().empty());
  Load("fan0.states");
  EXPECT_FALSE(reports.Reports().empty());
}

}  // namespace
