// The pop-up module between the game states and the GUI's pop-up stack (a GUI without a graphics
// device): showing, hiding and checking pop-ups, the escape key, closing on a state change, the
// actions "popup_provider" publishes, and the files it refuses to open.
#include <filesystem>

#include "Game/CChannel.h"
#include "Game/CSingletonRepository.h"
#include "GuiControls/CPopUpModule.h"
#include "GuiControls/GuiControlMessages.h"
#include "gfx/api/CAPI.h"
#include "gui/CControl.h"
#include "gui/GuiModule.h"
#include "gui/guiAPI.h"
#include "qot/input/TInputEvent.h"
#include "qot/modules/Services.h"
#include "support/AssertCapture.h"
#include "support/StatesAppTest.h"

namespace qoz::test {
namespace {

using game::CPopUpModule;
using NS = qot::HashStringNS;
using Lines = std::vector<std::string>;

class PopupModule : public StatesAppTest {
 protected:
  void SetUp() override {
    StatesAppTest::SetUp();
    game::CSingletonRepository::GetInstance().DestroyAll();
    {
      AssertCapture quiet;  // no device: the scene graph says so
      ASSERT_TRUE(gfx::CAPI::Create(nullptr, qot::GetResManager()));
    }
    gui::GetModule();
    ASSERT_EQ(qot::LoadModules("gui"), 0);
    std::filesystem::create_directories(mTmp / "data/gui/ui/deep");
    const std::string popup =
        "{ .layout [ { .type label .name ok .width 40 .height 20"
        " .datasources { .text [ popup_provider on_accept_action DEFAULT_OK ] } } ] }";
    for (const char* name : {"data/gui/a.ui", "data/gui/b.ui", "data/gui/c.ui", "data/gui/ui/deep/d.ui", "data/ui/x.ui"})
      WriteFile(name, popup);
    WriteFile("binder.ui", popup);
    WriteFile("test.states",
              "{ .Menu { .Actions {"
              " .SHOW_A { .trigger ShowPopup .file \"data/gui/a.ui\" .on_keyboard_ESC esc_a .on_accept_action yes_a }"
              " .SHOW_A2 { .trigger ShowPopup .file \"data/gui/a.ui\" .on_accept_action yes_again }"
              " .SHOW_B { .trigger ShowPopup .file \"data/gui/b.ui\" .close_on_state_change true }"
              " .SHOW_C { .trigger ShowPopup .file \"data/gui/c.ui\" .close_on_state_change 1 }"
              " .HIDE_A { .trigger HidePopup .file \"data/gui/a.ui\" }"
              " .HIDE_X { .trigger HidePopup .file \"data/gui/ui/deep/d.ui\" }"
              " .HIDE_ALL HideAllPopups"
              " .CHECK_X { .trigger CheckPopup .file \"data/gui/ui/deep/d.ui\" .action_yes shown .action_no hidden }"
              " .CHECK_C { .trigger CheckPopup .file \"data/gui/c.ui\" .action_yes shown .action_no hidden }"
              " .CHECK_EMPTY { .trigger CheckPopup .action_yes shown .action_no hidden }"
              " .GO Other } }"
              " .Other { .Actions { .BACK Menu } } }");
    states->LoadStates(qot::io::CFileId("test.states"));
    states->SetState(NS("Menu"));
    application = std::make_unique<game::CChannel>("Application");
    module = cfg::CreateObject<CPopUpModule>(0);
    ASSERT_EQ(module->Init(), 1);
    gui = guiAPI::Get();
    binder = gui.LoadLayout(NS("binder"), resFileId("binder.ui"));
    ASSERT_TRUE(binder.IsValid());
  }
  void TearDown() override {
    cfg::DestroyObject(0, module);
    application.reset();
    qot::UnloadModules("gui");
    gfx::CAPI::Destroy();
    game::CSingletonRepository::GetInstance().DestroyAll();
    StatesAppTest::TearDown();
  }
  Lines Do(const char* action) {
    Raised().clear();
    states->RaiseAction(NS(action));
    Lines out(Raised().begin() + (Raised().empty() ? 0 : 1), Raised().end());
    return out;
  }
  // What a label bound to [ popup_provider on_accept_action DEFAULT_OK ] shows.
  std::string Accept() {
    gui::CControl* label = binder.FindControl(NS("ok")).Get();
    return label ? label->GetStringProperty(label->FindPropertyIndex(NS("text"))).c_str() : "<no label>";
  }
  bool Escape() {
    qot::input::TInputEventButton key;
    key.mKind = qot::input::EInputEventKind_Button;
    key.mAction = qot::input::EButtonAction_Pressed;
    key.mKey = 24;
    return module->OnKey(key) != 0;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (u32 i = 0; i < module->GetPopupCount(); ++i) out.push_back(module->GetPopup(i)->mFile.GetFullPath());
    return out;
  }

  std::unique_ptr<game::CChannel> application;
  CPopUpModule* module = nullptr;
  guiAPI gui;
  guiLayout binder;
};

TEST_F(PopupModule, ShowingTwiceOpensOnceAndPublishesTheNewestActions) {
  EXPECT_STREQ(module->GetName().c_str(), "popup_module");
  EXPECT_EQ(Accept(), "");  // no current pop-up: not even the default
  Do("SHOW_A");
  EXPECT_EQ(gui.GetPopupCount(), 1u);
  EXPECT_EQ(Accept(), "yes_a");
  const u32 stamp = module->GetProvider()->GetChangeStamp();
  Do("SHOW_A2");
  EXPECT_NE(module->GetProvider()->GetChangeStamp(), stamp);  // bound layouts read it again
  EXPECT_EQ(gui.GetPopupCount(), 1u);
  EXPECT_EQ(module->GetPopupCount(), 1u);
  EXPECT_EQ(Accept(), "yes_again");  // the options replaced in place reach the binding
  EXPECT_TRUE(module->GetPopup(0)->mEscapeAction.IsEmpty());

  // A pop-up without its own accept action publishes the binding's default.
  Do("SHOW_B");
  EXPECT_EQ(Accept(), "DEFAULT_OK");
  // Shown again while below the top: it becomes current, the escape key still looks from the top.
  Do("SHOW_A");
  EXPECT_EQ(Files(), (std::vector<std::string>{"data/gui/a.ui", "data/gui/b.ui"}));
  EXPECT_EQ(Accept(), "yes_a");
  Raised().clear();
  EXPECT_TRUE(Escape());  // b has no escape action: a's is raised
  EXPECT_EQ(Raised(), (Lines{"esc_a"}));

  Do("HIDE_A");
  EXPECT_EQ(Files(), (std::vector<std::string>{"data/gui/b.ui"}));
  EXPECT_EQ(Accept(), "DEFAULT_OK");  // b is current again
  EXPECT_FALSE(Escape());
  Do("HIDE_ALL");
  EXPECT_EQ(module->GetPopupCount(), 0u);
  EXPECT_EQ(Accept(), "");
  EXPECT_FALSE(module->CloseTopPopup());
}

TEST_F(PopupModule, HidingAndCheckingSeeTheGuisOwnPopupsDifferently) {
  ASSERT_TRUE(gui.OpenPopup(qot::io::CFileId("data/gui/ui/deep/d.ui")));
  Do("HIDE_X");  // not the module's: it stays open
  EXPECT_TRUE(gui.IsPopupOpen(qot::io::CFileId("data/gui/ui/deep/d.ui")));
  EXPECT_EQ(Do("CHECK_X"), (Lines{"shown"}));
  EXPECT_TRUE(Do("CHECK_EMPTY").empty());
  EXPECT_EQ(Do("CHECK_C"), (Lines{"hidden"}));
}

TEST_F(PopupModule, AStateChangeClosesMarkedPopupsOncePerNewState) {
  Do("SHOW_A");
  Do("SHOW_B");
  Do("SHOW_C");
  Do("GO");
  EXPECT_EQ(Files(), (std::vector<std::string>{"data/gui/a.ui"}));
  EXPECT_EQ(Accept(), "yes_a");
  // Entered again with the same name: nothing closes.
  module->GetData()->OnStatesEvent(GameStates::kStateEntered, NS("Other"));
  CPropTable marked;
  marked.Add(NS("file"), "data/gui/b.ui");
  marked.Add(NS("close_on_state_change"), NS("true"));
  module->GetData()->ShowPopup(marked);
  module->GetData()->OnStatesEvent(GameStates::kStateEntered, NS("Other"));
  EXPECT_EQ(module->GetPopupCount(), 2u);
  module->GetData()->OnStatesEvent(GameStates::EEventType(2), NS("Third"));  // not an entry
  EXPECT_EQ(module->GetPopupCount(), 2u);
  states->RaiseAction(NS("BACK"));
  EXPECT_EQ(Files(), (std::vector<std::string>{"data/gui/a.ui"}));
}

TEST_F(PopupModule, OnlyLayoutsUnderTheGuiFolderAreOpened) {
  const char* refused[] = {"data/ui/x.ui", "../data/gui/a.ui", "data/gui/../../secret.ui", "/data/gui/a.ui",
                           "http://example.invalid/data/gui/a.ui", "data/guiz/a.ui", "data/gui"};
  for (const char* path : refused) {
    CPropTable arguments;
    arguments.Add(NS("file"), path);
    AssertCapture reports;
    application->SendMessage(game::TMsgShowPopup{arguments});
    EXPECT_EQ(module->GetPopupCount(), 0u) << path;
    EXPECT_EQ(gui.GetPopupCount(), 0u) << path;
    EXPECT_EQ(reports.Reports().size(), 1u) << path;
  }
  // The deepest legitimate one, given as a file id, opens; the message hides it again.
  CPropTable arguments;
  arguments.Add(NS("file"), resFileId("data/gui/ui/deep/d.ui"));
  application->SendMessage(game::TMsgShowPopup{arguments});
  EXPECT_EQ(module->GetPopupCount(), 1u);
  EXPECT_TRUE(gui.IsPopupOpen(qot::io::CFileId("data/gui/ui/deep/d.ui")));
  application->SendMessage(game::TMsgHidePopup{arguments});
  EXPECT_EQ(module->GetPopupCount(), 0u);

  // Delayed, the message carries its own count on the table: the sender's handle may go first.
  {
    CPropTable later;
    later.Add(NS("file"), "data/gui/c.ui");
    ASSERT_TRUE(application->DelayMessage(game::TMsgShowPopup{later}, 0));
  }
  EXPECT_EQ(module->GetPopupCount(), 0u);
  application->FlushDelayedMessages();
  EXPECT_EQ(Files(), (std::vector<std::string>{"data/gui/c.ui"}));
  module->GetData()->HideAllPopups(CPropTable());

  // After End nothing answers: the functions, the messages and the provider are gone.
  module->End();
  application->SendMessage(game::TMsgShowPopup{arguments});
  EXPECT_EQ(module->GetPopupCount(), 0u);
  EXPECT_EQ(GetGameDataManager()->FindProvider(NS("popup_provider")), nullptr);
}

}  // namespace
}  // namespace qoz::test
