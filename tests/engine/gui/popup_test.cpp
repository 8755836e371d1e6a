// The pop-up stack: stacking and layers, closing with the leave animation, closing from inside a pass.
#include <cstdio>
#include <filesystem>

#include "GuiFixture.h"
#include "gut/CGameApp.h"
#include "gut/CGameModuleManager.h"
#include "gut/PopupApi.h"
#include "qot/sched/CScheduler.h"
#include "sal/platform.h"

namespace qoz::test {
namespace {

// Slides in and out: entering and leaving each take a few hundred milliseconds.
constexpr const char* kSliding =
    R"({ .layout [ { .type staticrect .name %s .x 0 .y 0 .width 40 .height 40 .onclick %s .offscreen { .x 600 } } ] })";

class PopupTest : public GuiTest {
 protected:
  qot::io::CFileId Popup(const std::string& path, const char* action = "close") {
    char text[256];
    std::snprintf(text, sizeof text, kSliding, "button", action);
    std::filesystem::create_directories(std::filesystem::path(mTmp / path).parent_path());
    Write(path, text);
    return qot::io::CFileId(path.c_str());
  }
  gui::CPopup& Stack() { return mSystem->GetPopups(); }
  std::string Order() {
    std::string text;
    for (u32 i = 0; i < Stack().GetCount(); ++i) {
      const gui::CPopup::TPopup& e = Stack().GetEntry(i);
      text += std::string(e.mFile.GetFullPath()) + (e.mClosing ? "(closing)" : "") + " ";
    }
    return text;
  }
  // Lets every animation started since the last frame reach its end: the frame that first sees an
  // animation starts its clock.
  void Settle() {
    mSystem->Render();
    FakeNow() += 1000;
    mSystem->Render();
  }
  std::string LayerOrder() {
    const gfxGui gui = gfx::CAPI::GetGui();
    std::string text;
    for (u32 i = 0; i < gui.GetLayerCount(); ++i) {
      const std::string name = gui.GetLayer(i).GetName().c_str();
      if (name.size() > 2) text += name + " ";  // the positions "0".."16" are not of interest here
    }
    return text;
  }
};

TEST_F(PopupTest, PopupsStackAndOpeningAgainMovesToTheTop) {
  const guiAPI api = guiAPI::Get();
  const auto a = Popup("dlg/first.ui"), b = Popup("dlg/second.ui");
  EXPECT_FALSE(api.OpenPopup(qot::io::CFileId()));
  ASSERT_TRUE(api.OpenPopup(a));
  ASSERT_TRUE(api.OpenPopup(b));
  EXPECT_EQ(Order(), "dlg/first.ui dlg/second.ui ");
  EXPECT_EQ(Stack().GetEntry(0).mLayer, NS("first"));
  // Each is an explicit layout in front of the others, on its own layer.
  const u32 n = mSystem->GetLayoutCount();
  ASSERT_GE(n, 2u);
  EXPECT_EQ(mSystem->GetLayoutEntry(n - 1).mLayout, Stack().GetEntry(1).mLayout);
  EXPECT_EQ(Stack().GetEntry(1).mLayout->GetLayerName(), NS("second"));
  gui::CLayout* first = Stack().GetEntry(0).mLayout;
  ASSERT_TRUE(api.OpenPopup(a));
  EXPECT_EQ(Order(), "dlg/second.ui dlg/first.ui ");
  EXPECT_EQ(Stack().GetEntry(1).mLayout, first);  // moved, not loaded again
  EXPECT_EQ(api.GetPopupCount(), 2u);
  EXPECT_TRUE(api.IsPopupOpen(a));
  EXPECT_FALSE(api.IsPopupOpen(qot::io::CFileId("dlg/other.ui")));
  // A missing file opens empty and counts until closed.
  AssertCapture reports;
  ASSERT_TRUE(api.OpenPopup(qot::io::CFileId("dlg/missing.ui")));
  EXPECT_EQ(api.GetPopupCount(), 3u);
  EXPECT_TRUE(api.IsPopupOpen(qot::io::CFileId("dlg/missing.ui")));
}

TEST_F(PopupTest, LayersStandInStackOrderBelowThePopupLayerAndShareByName) {
  const gfxGui gui = gfx::CAPI::GetGui();
  ASSERT_TRUE(gui.CreateLayer(NS("Popup"), 1).Get());
  ASSERT_TRUE(gui.CreateLayer(NS("Overlay"), 1).Get());
  const auto a = Popup("x/Ask.ui"), b = Popup("x/confirm.ui"), c = Popup("y/ask.ui");
  guiAPI::Get().OpenPopup(a);
  guiAPI::Get().OpenPopup(b);
  EXPECT_EQ(LayerOrder(), "HUD Ask confirm Popup Overlay ");
  guiAPI::Get().OpenPopup(a);
  EXPECT_EQ(LayerOrder(), "HUD confirm Ask Popup Overlay ");
  // Another folder's file of the same name (any case) shows on the same layer.
  guiAPI::Get().OpenPopup(c);
  EXPECT_EQ(Stack().GetCount(), 3u);
  EXPECT_EQ(Stack().GetEntry(2).mLayout->GetLayer().Get(), Stack().GetEntry(1).mLayout->GetLayer().Get());
  EXPECT_EQ(LayerOrder(), "HUD confirm Ask Popup Overlay ");
}

TEST_F(PopupTest, ClosingPlaysTheLeaveAnimationAndRemovesOnePerFrame) {
  const guiAPI api = guiAPI::Get();
  const auto a = Popup("a.ui"), b = Popup("b.ui"), c = Popup("c.ui");
  for (const auto& f : {a, b, c}) api.OpenPopup(f);
  Settle();
  EXPECT_FALSE(api.ClosePopup(qot::io::CFileId("none.ui")));
  ASSERT_TRUE(api.ClosePopup(a));
  ASSERT_TRUE(api.CloseTopPopup());
  // Still counted and on screen while leaving.
  EXPECT_EQ(Order(), "a.ui(closing) b.ui c.ui(closing) ");
  EXPECT_TRUE(api.IsPopupOpen(a));
  const u32 layouts = mSystem->GetLayoutCount();
  FakeNow() += 33;
  mSystem->Render();
  EXPECT_EQ(api.GetPopupCount(), 3u);
  EXPECT_EQ(mSystem->GetLayoutCount(), layouts);
  // Both at rest: they go in two consecutive frames, bottom first.
  Settle();
  EXPECT_EQ(Order(), "b.ui c.ui(closing) ");
  mSystem->Render();
  EXPECT_EQ(Order(), "b.ui ");
  EXPECT_EQ(mSystem->GetLayoutCount(), layouts - 2);
  // Opened again while leaving, a pop-up enters again and stays.
  ASSERT_TRUE(api.CloseTopPopup());
  FakeNow() += 33;
  mSystem->Render();
  ASSERT_TRUE(api.OpenPopup(b));
  EXPECT_EQ(Order(), "b.ui ");
  Settle();
  Settle();
  EXPECT_EQ(Order(), "b.ui ");
  // The last one gone, the stack is empty; closing the top of nothing does nothing.
  api.CloseTopPopup();
  Settle();
  EXPECT_EQ(api.GetPopupCount(), 0u);
  EXPECT_FALSE(api.CloseTopPopup());
}

// A pop-up's own button closes it: the action arrives while its layout is handling the tap.
TEST_F(PopupTest, APopupClosedFromItsOwnActionGoesSafely) {
  struct TCloser {
    std::string mode;
    void Hear(u32 kind, const NS& name, const dtl::any&) {
      if (kind != 0 || name != NS("close")) return;
      if (mode == "top") guiAPI::Get().CloseTopPopup();
      if (mode == "all") guiAPI::Get().GetSystem()->GetPopups().CloseAll();
      if (mode == "reset") guiAPI::Get().Reset();
    }
  } closer;
  mSystem->AddListener(guiAPI::TListener(&closer, &TCloser::Hear));
  for (const char* mode : {"top", "all", "reset"}) {
    SCOPED_TRACE(mode);
    closer.mode = mode;
    const auto a = Popup("own.ui");
    ASSERT_TRUE(guiAPI::Get().OpenPopup(a));
    Settle();
    EXPECT_TRUE(Tap(10, 10));
    if (closer.mode == "top") {
      EXPECT_EQ(Order(), "own.ui(closing) ");
      Settle();
    }
    EXPECT_EQ(guiAPI::Get().GetPopupCount(), 0u);
    // Nothing of it is left to take a touch.
    EXPECT_FALSE(Tap(10, 10));
  }
  mSystem->RemoveListener(guiAPI::TListener(&closer, &TCloser::Hear));
}

// A button that closes its own pop-up and opens the next one, many times over: layouts join and
// leave the list the tap is walking.
TEST_F(PopupTest, APopupsButtonOpensTheNextWhileClosingItself) {
  struct TChain {
    qot::io::CFileId next;
    void Hear(u32 kind, const NS& name, const dtl::any&) {
      if (kind != 0 || name != NS("close")) return;
      guiAPI::Get().CloseTopPopup();
      guiAPI::Get().OpenPopup(next);
    }
  } chain;
  const auto a = Popup("a.ui"), b = Popup("b.ui");
  mSystem->AddListener(guiAPI::TListener(&chain, &TChain::Hear));
  ASSERT_TRUE(guiAPI::Get().OpenPopup(a));
  for (int i = 0; i < 20; ++i) {
    chain.next = i % 2 ? a : b;
    Settle();
    ASSERT_TRUE(Tap(10, 10));
    Settle();
    EXPECT_EQ(Order(), std::string(chain.next.GetFullPath()) + " ");
  }
  mSystem->RemoveListener(guiAPI::TListener(&chain, &TChain::Hear));
}

// A frame listener closing pop-ups while the frame walks the stack.
TEST_F(PopupTest, PopupsClosedFromAFrameListenerLeaveOnLaterFrames) {
  struct TFrame {
    int frames = 0;
    void Hear(u32 kind, const NS&, const dtl::any&) {
      if (kind == 5 && ++frames == 1) guiAPI::Get().CloseTopPopup();
    }
  } frame;
  const auto a = Popup("a.ui");
  guiAPI::Get().OpenPopup(a);
  Settle();
  mSystem->AddListener(guiAPI::TListener(&frame, &TFrame::Hear));
  mSystem->Render();
  EXPECT_EQ(Order(), "a.ui(closing) ");
  Settle();
  EXPECT_EQ(guiAPI::Get().GetPopupCount(), 0u);
  mSystem->RemoveListener(guiAPI::TListener(&frame, &TFrame::Hear));
}

TEST_F(PopupTest, TheFrameworkReachesTheSameStackAndResetEmptiesIt) {
  const auto a = Popup("a.ui");
  ASSERT_EQ(gut::popups::GetPopupHost(), &Stack());
  ASSERT_TRUE(gut::popups::OpenPopup(a));
  EXPECT_TRUE(guiAPI::Get().IsPopupOpen(a));
  // Reloading brings it back from its file, still open.
  mSystem->ReloadLayouts();
  ASSERT_EQ(Stack().GetCount(), 1u);
  EXPECT_NE(Stack().GetEntry(0).mLayout, nullptr);
  EXPECT_EQ(mSystem->GetLayoutEntry(mSystem->GetLayoutCount() - 1).mLayout, Stack().GetEntry(0).mLayout);
  ASSERT_TRUE(gut::popups::ClosePopup(a));
  EXPECT_EQ(Order(), "a.ui(closing) ");
  mSystem->Reset();
  EXPECT_EQ(guiAPI::Get().GetPopupCount(), 0u);
  EXPECT_EQ(mSystem->GetLayoutCount(), 0u);
}

TEST_F(PopupTest, WithinAnApplicationTheCPopupModuleStepsTheStackAndHidesNativeViews) {
  Write("app.cfg", "{ }");
  const std::string cfgPath = mTmp / "app.cfg";
  const char* args[] = {"quillbrawler", "-cfg", cfgPath.c_str()};
  sal::SetCommandLine(3, args);
  CGameApp* app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), false);
  ASSERT_TRUE(app->Init());
  qot::time::PauseScheduler(true);  // stepped by the test
  CGameModuleManager* modules = app->GetModuleManager();
  auto state = [&] {
    const u32 i = modules->FindModuleByName(NS("CPopup"));
    return i == CGameModuleManager::kNoModule ? -1 : modules->GetDesc(i).mState;
  };
  const guiAPI api = guiAPI::Get();
  EXPECT_EQ(state(), -1);
  EXPECT_EQ(api.GetPopupCount(), 0u);  // the first use creates it, inactive
  EXPECT_EQ(state(), CGameModuleManager::kInactive);
  EXPECT_FALSE(sal::AreNativeViewsHidden());

  const auto a = Popup("dlg/first.ui"), b = Popup("dlg/second.ui");
  ASSERT_TRUE(api.OpenPopup(a));
  ASSERT_TRUE(api.OpenPopup(b));
  EXPECT_EQ(state(), CGameModuleManager::kActive);
  EXPECT_TRUE(sal::AreNativeViewsHidden());
  EXPECT_EQ(modules->GetModuleCount(), modules->FindModuleByName(NS("CPopup")) + 1);  // one module

  // Closed together, both at rest: the module's steps, not the drawing, take one each.
  ASSERT_TRUE(api.ClosePopup(a));
  ASSERT_TRUE(api.ClosePopup(b));
  Settle();
  EXPECT_EQ(api.GetPopupCount(), 2u);
  qot::time::StepScheduler(modules->GetUpdatePeriod());
  EXPECT_EQ(Order(), "dlg/second.ui(closing) ");
  EXPECT_EQ(state(), CGameModuleManager::kActive);
  qot::time::StepScheduler(modules->GetUpdatePeriod());
  EXPECT_EQ(api.GetPopupCount(), 0u);
  EXPECT_EQ(state(), CGameModuleManager::kInactive);  // the last one gone: disabled, views back
  EXPECT_FALSE(sal::AreNativeViewsHidden());

  ASSERT_TRUE(api.OpenPopup(a));  // and enabled again by the next
  EXPECT_EQ(state(), CGameModuleManager::kActive);
  EXPECT_TRUE(sal::AreNativeViewsHidden());
  app->Shutdown();  // its modules end with it: the views come back, the stack stays the GUI's
  EXPECT_FALSE(sal::AreNativeViewsHidden());
  EXPECT_EQ(api.GetPopupCount(), 1u);
  Settle();
}

TEST_F(PopupTest, APopupOpenedBeforeTheApplicationStillLeavesOnceItExists) {
  const guiAPI api = guiAPI::Get();
  const auto a = Popup("dlg/early.ui");
  ASSERT_TRUE(api.OpenPopup(a));  // no application yet: nothing to add the module to
  Write("app.cfg", "{ }");
  const std::string cfgPath = mTmp / "app.cfg";
  const char* args[] = {"quillbrawler", "-cfg", cfgPath.c_str()};
  sal::SetCommandLine(3, args);
  CGameApp* app = cfg::CreateObject<CGameApp>(0, cfg::TMemoryMonitorInfo(), qot::io::CFileId("GameApp.cfg"), false);
  ASSERT_TRUE(app->Init());
  qot::time::PauseScheduler(true);
  CGameModuleManager* modules = app->GetModuleManager();
  EXPECT_EQ(api.GetPopupCount(), 1u);  // creates the module, which takes over the open pop-up
  const u32 index = modules->FindModuleByName(NS("CPopup"));
  ASSERT_NE(index, CGameModuleManager::kNoModule);
  EXPECT_EQ(modules->GetDesc(index).mState, CGameModuleManager::kActive);
  ASSERT_TRUE(api.ClosePopup(a));
  Settle();
  qot::time::StepScheduler(modules->GetUpdatePeriod());
  EXPECT_EQ(api.GetPopupCount(), 0u);
  EXPECT_EQ(modules->GetDesc(modules->FindModuleByName(NS("CPopup"))).mState, CGameModuleManager::kInactive);
  app->Shutdown();
}

}  // namespace
}  // namespace qoz::test
