// Exit and error flows: the steps the states files walk, the actions each step answers, the pop-ups
// opened and closed on the way, severities, pausing, the developer key, and the script functions
// going with the module.
#include "gut/CExitFlowModule.h"
#include "gut/CGameApp.h"
#include "gut/CGameStates.h"
#include "gut/PopupApi.h"
#include "qot/mem/CreateObjects.h"
#include "support/AssertCapture.h"
#include "support/GutRuntime.h"

namespace {
using namespace qoz;
using namespace qoz::test;
using NS = qot::HashStringNS;

template <class T, class... Args>
T* New(Args&&... args) {
  return cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), static_cast<Args&&>(args)...);
}

// One trace of raised actions and pop-up calls.
struct TRecorder : gut::popups::IPopupHost {
  Trace trace;
  bool OpenPopup(const qot::io::CFileId& id) override {
    trace.push_back(std::string("open ") + id.GetFileName().GetName().c_str());
    return true;
  }
  bool ClosePopup(const qot::io::CFileId& id) override {
    trace.push_back(std::string("close ") + id.GetFileName().GetName().c_str());
    return true;
  }
  bool OnAction(const NS& action) {
    trace.push_back(action.c_str());
    return false;
  }
};

class ExitFlow : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    WriteFile("dev.cfg", "{ .Multiplayer { .Develop 1 } }");
    SetArgs({"quillbrawler", "-cfg", mTmp / "dev.cfg"});
    app = New<CGameApp>(qot::io::CFileId("GameApp.cfg"), false);
    ASSERT_TRUE(app->Init());
    states = New<CGameStates>(app->GetModuleManager());
    app->AddService(states);
    states->AddActionFilter(CGameStates::TFilter(&rec, &TRecorder::OnAction));
    gut::popups::SetPopupHost(&rec);
    module = New<CExitFlowModule>();
    CGameModuleManager* modules = app->GetModuleManager();
    modules->EnableModule(modules->AddModule(module));
    module->AddExitFlow(NS("Match"), NS("A"), 7);
    module->AddExitFlow(NS("Match"), NS("B"), 7);
    module->AddExitFlow(NS("Match"), NS("FATAL"), 10);
    module->AddExitFlow(NS("Match"), NS("SAME"), 5);
    module->SetExitFlowLayouts(NS("Match"), NS("A"), "ui/pre.ui", "ui/init.ui", "ui/initpop.ui", "ui/cont.ui");
    module->SetExitFlowLayouts(NS("Match"), NS("FATAL"), nullptr, "ui/fatal.ui", nullptr, "ui/fatalcont.ui");
    module->SetExitFlowLayouts(NS("Match"), NS("SAME"), nullptr, "ui/same.ui", nullptr, "ui/same.ui");
  }
  void TearDown() override {
    gut::popups::SetPopupHost(nullptr);
    app->Shutdown();
    RuntimeTest::TearDown();
  }
  void Trigger(const char* name) { states->GetRootGraph()->ExecuteTrigger(NS(name), CPropTable()); }
  // One trigger and one update: what they did.
  Trace Walk(const char* trigger) {
    rec.trace.clear();
    if (trigger) Trigger(trigger);
    module->Update(33);
    return rec.trace;
  }
  int Select(const char* flow) { return module->SelectExitFlow(NS("Match"), NS(flow), NS("msg"), NS("dev"), NS("title")); }

  CGameApp* app = nullptr;
  CGameStates* states = nullptr;
  CExitFlowModule* module = nullptr;
  TRecorder rec;
};

TEST_F(ExitFlow, ATypicalRunAnnouncesEachStepAndShowsItsPopUps) {
  ASSERT_EQ(Select("A"), 1);
  EXPECT_EQ(Walk("EXITFLOW_PreInit"), (Trace{"EXITFLOW_PREINIT_A"}));
  EXPECT_EQ(module->GetStep(), 2);
  EXPECT_EQ(Walk("EXITFLOW_ShowPreInitPopUp"), (Trace{"open pre"}));
  EXPECT_EQ(Walk("EXITFLOW_Init"), (Trace{"close pre", "open init", "EXITFLOW_INIT_A"}));
  EXPECT_EQ(module->GetText(NS("Error")), NS("msg"));
  EXPECT_EQ(module->GetText(NS("ErrorDevelop")), NS("dev"));
  EXPECT_EQ(module->GetText(NS("Title")), NS("title"));
  EXPECT_EQ(Walk("EXITFLOW_ShowInitPopUp"), (Trace{"close init", "open initpop"}));
  EXPECT_EQ(Walk("EXITFLOW_Continue"), (Trace{"close initpop", "open cont", "EXITFLOW_CONTINUE_A"}));
  EXPECT_EQ(Walk("EXITFLOW_Finish"), (Trace{"EXITFLOW_FINISH_A"}));
  EXPECT_EQ(Walk("EXITFLOW_End"), (Trace{"close cont"}));
  EXPECT_EQ(module->GetStep(), 0);
  EXPECT_EQ(module->GetCurrent().mSeverity, CExitFlowModule::kNoFlow);
  // Backwards without a pending flow: ignored.
  EXPECT_EQ(Walk("EXITFLOW_Continue"), (Trace{}));
}

TEST_F(ExitFlow, AMoreSeriousFlowTakesOverALighterOne) {
  ASSERT_EQ(Select("A"), 1);
  Walk("EXITFLOW_Init");
  ASSERT_EQ(module->GetStep(), 6);
  EXPECT_EQ(Select("A"), 0);
  ASSERT_EQ(Select("FATAL"), 1);
  // Not after step 6, but a flow is pending: the fatal flow becomes current.
  EXPECT_EQ(Walk("EXITFLOW_Init"), (Trace{"close init", "open fatal", "EXITFLOW_INIT_FATAL"}));
  EXPECT_EQ(module->GetCurrent().mFlow, NS("FATAL"));
  EXPECT_EQ(Select("A"), 0);
}

TEST_F(ExitFlow, SeverityRulesForPendingFlowsAndNames) {
  ASSERT_EQ(Select("A"), 1);
  EXPECT_EQ(Select("A"), 0);  // 7 while 7 is pending
  EXPECT_EQ(Select("B"), 0);  // never added: "A" holds severity 7
  EXPECT_EQ(Select("Nope"), 0);
  EXPECT_EQ(module->SelectExitFlow(NS("Other"), NS("A"), NS(), NS(), NS()), 0);
  EXPECT_EQ(Walk("EXITFLOW_PreInit"), (Trace{"EXITFLOW_PREINIT_A"}));
  module->CancelExitFlow(NS("Match"), NS("A"));
  EXPECT_EQ(module->GetStep(), 2);
}

TEST_F(ExitFlow, PausingHoldsTheStepsUntilResumed) {
  ASSERT_EQ(Select("A"), 1);
  Walk("EXITFLOW_PreInit");
  Walk("EXITFLOW_PauseCheckExitActions");
  EXPECT_EQ(module->GetStep(), 2);  // only from step 0
  Walk("EXITFLOW_End");
  Walk("EXITFLOW_PauseCheckExitActions");
  EXPECT_EQ(module->GetStep(), 13);
  EXPECT_EQ(Walk("EXITFLOW_Init"), (Trace{}));
  EXPECT_EQ(module->GetStep(), 13);
  EXPECT_EQ(Walk("EXITFLOW_ResumeCheckExitActions"), (Trace{"EXITFLOW_NO_EXITACTIONS_WHILE_PAUSED"}));
  EXPECT_EQ(module->GetStep(), 0);
  // Resumed with a flow pending: the flow starts at its first pop-up's step.
  Walk("EXITFLOW_PauseCheckExitActions");
  ASSERT_EQ(Select("A"), 1);
  EXPECT_EQ(Walk("EXITFLOW_ResumeCheckExitActions"), (Trace{"EXITFLOW_PREINIT_A"}));
}

TEST_F(ExitFlow, TheSameLayoutStaysOpenFromInitThroughContinue) {
  ASSERT_EQ(Select("SAME"), 1);
  EXPECT_EQ(Walk("EXITFLOW_Init"), (Trace{"open same", "EXITFLOW_INIT_SAME"}));
  EXPECT_EQ(Walk("EXITFLOW_ShowInitPopUp"), (Trace{}));
  EXPECT_EQ(module->GetStep(), 9);
  EXPECT_EQ(Walk(nullptr), (Trace{"EXITFLOW_CONTINUE_SAME"}));
  EXPECT_EQ(module->GetStep(), 10);
}

TEST_F(ExitFlow, EmulatedErrorsAndTheDeveloperKey) {
  EXPECT_TRUE(module->IsDevelopMode());
  EXPECT_EQ(Walk("EXITFLOW_Develop_emulate_multiplayer_fatal_error"),
            (Trace{"open ErrorProcessingInit", "EXITFLOW_INIT_MULTIPLAYER_FATAL_ERROR"}));
  EXPECT_EQ(module->GetText(NS("Error")), NS("DEVELOP_FATAL_ERROR"));
  EXPECT_EQ(module->GetText(NS("Title")), NS("MULTIPLAYER_ERROR"));
  qot::input::TInputEventButton key;
  key.mKind = qot::input::EInputEventKind_Button;
  key.mAction = qot::input::EButtonAction_Pressed;
  key.mKey = CExitFlowModule::kDevelopKey;
  rec.trace.clear();
  EXPECT_EQ(module->OnKey(key), 1);
  EXPECT_EQ(module->OnKey(key), 1);
  EXPECT_EQ(rec.trace, (Trace{"open DevelopErrors", "close DevelopErrors"}));
  key.mKey = 33;
  EXPECT_EQ(module->OnKey(key), 0);
}

TEST_F(ExitFlow, WithoutDeveloperModeTheKeyIsLeftAlone) {
  WriteFile("plain.cfg", "{ }");
  SetArgs({"quillbrawler", "-cfg", mTmp / "plain.cfg"});
  CGameModuleManager* modules = app->GetModuleManager();
  modules->DisableModule(modules->FindModule(module));
  app->Shutdown();
  app = New<CGameApp>(qot::io::CFileId("GameApp.cfg"), false);
  ASSERT_TRUE(app->Init());
  states = New<CGameStates>(app->GetModuleManager());
  app->AddService(states);
  module = New<CExitFlowModule>();
  app->GetModuleManager()->EnableModule(app->GetModuleManager()->AddModule(module));
  EXPECT_FALSE(module->IsDevelopMode());
  qot::input::TInputEventButton key;
  key.mKind = qot::input::EInputEventKind_Button;
  key.mAction = qot::input::EButtonAction_Pressed;
  key.mKey = CExitFlowModule::kDevelopKey;
  EXPECT_EQ(module->OnKey(key), 0);
  EXPECT_EQ(module->GetText(NS("ErrorDevelop")), NS());
}

TEST_F(ExitFlow, EndForgetsTheFlowsAndTheModuleTakesItsScriptFunctionsWithIt) {
  ASSERT_EQ(Select("A"), 1);
  Walk("EXITFLOW_PreInit");
  Walk("EXITFLOW_ShowPreInitPopUp");
  CGameModuleManager* modules = app->GetModuleManager();
  rec.trace.clear();
  modules->DisableModule(modules->FindModule(module));
  EXPECT_EQ(rec.trace, (Trace{"close pre"}));
  EXPECT_TRUE(module->GetTable().empty());
  EXPECT_EQ(module->GetStep(), 0);
  modules->RemoveModule(modules->FindModule(module));
  modules->PurgeRemoved();
  cfg::DestroyObject(0, module);
  module = nullptr;
  EXPECT_EQ(states->GetRootGraph()->ExecuteTrigger(NS("EXITFLOW_PreInit"), CPropTable()), 0);
  EXPECT_EQ(states->GetRootGraph()->ExecuteTrigger(NS("EXITFLOW_Develop_emulate_multiplayer_informative"), CPropTable()), 0);
}

}  // namespace
