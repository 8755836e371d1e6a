#pragma once
// The GUI up as the program starts it: the runtime, the resource module, the game framework and the
// "gui" module over a scene graph without a device, a scratch folder as the file system's base (tests
// write their layout resources there in text form), and a clock the test sets by hand. Two control
// types: "testwidget", a widget with one property of every value type, and "testcustom", a game
// control through the custom control base; both record what the GUI does to them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/sal/TempDir.h"
#include "gfx/api/CAPI.h"
#include "gui/CControl.h"
#include "gui/CControlFactory.h"
#include "gui/CCustomControlBase.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/GuiModule.h"
#include "gui/guiAPI.h"
#include "gut/GutModule.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "res/CResManager.h"
#include "res/ResModule.h"
#include "support/AssertCapture.h"

namespace qoz::test {

using NS = qot::HashStringNS;
using CS = qot::HashStringCS;

inline std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// One property of every value type from index 10 on.
class TestWidget : public gui::CControl {
 public:
  enum : u32 { kValue = 10, kFlag, kId, kText, kColour, kFile, kSprite, kTable };
  const char* GetClassName() const override { return "TestWidget"; }
  void RegisterProperties() override {
    RegisterBaseProperties();
    RegisterProperty(kValue, NS("value"), 5.0f, true, gui::kCurveLinear, 100);
    RegisterProperty(kFlag, NS("flag"), false);
    RegisterProperty(kId, NS("id"), NS());
    RegisterProperty(kText, NS("text"), CS());
    RegisterProperty(kColour, NS("colour"), GColor<float>(1, 1, 1, 1));
    RegisterProperty(kFile, NS("file"), resFileId());
    RegisterProperty(kSprite, NS("sprite"), guiSpriteProp());
    RegisterProperty(kTable, NS("table"), CPropTable());
  }
  void Draw(gui::CCanvas&) override { ++draws; }
  void Tick() override { ++ticks; }
  bool OnTap(s32 x, s32 y, const void*) override {
    Events().push_back(std::string("tap ") + GetName().c_str() + " " + std::to_string(x) + "," + std::to_string(y));
    return true;
  }
  bool OnKeyDown(s32 code) override {
    Events().push_back(std::string("key ") + GetName().c_str() + " " + std::to_string(code));
    return takeKeys;
  }
  bool OnKeyUp(s32 code) override {
    Events().push_back(std::string("keyup ") + GetName().c_str() + " " + std::to_string(code));
    return takeKeys;
  }
  static gui::CControl* Make() { return cfg::CreateObject<TestWidget>(0); }

  int draws = 0;
  int ticks = 0;
  bool takeKeys = true;
};

// A game control: custom property 0 "speed" (host property 10).
class TestCustom : public gui::CCustomControlBase {
 public:
  void OnRegisterProperties() override {
    ++registrations;
    RegisterProperty(0, NS("speed"), 2.0f);
  }
  void OnLoad(const resLock& entry) override { loaded = entry.IsValid(); }
  bool OnTouchDown(s32 x, s32 y, const void*) override {
    Events().push_back(std::string("down ") + GetName().c_str() + " " + std::to_string(x) + "," + std::to_string(y));
    return false;
  }
  bool OnClick(s32, s32, const void*) override {
    Events().push_back(std::string("click ") + GetName().c_str());
    return true;
  }
  static gui::CCustomControlBase* Make() { return cfg::CreateObject<TestCustom>(0); }
  static gui::CCustomControlBase* MakeNothing() { return nullptr; }

  int registrations = 0;
  bool loaded = false;
};

inline u32& FakeNow() {
  static u32 now = 1000;
  return now;
}
inline u32 ReadFakeNow() { return FakeNow(); }

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DestroyPropHolder();
    qot::CHStrMgr::Shutdown();
    qot::io::CFileSystem::DestroyInstance();
    qot::mem::ShutdownAllocators();
    qot::GetRuntimeModule();
    res::GetModule();
    gut::GetModule();
    gui::GetModule();
    ASSERT_EQ(qot::LoadModules("qot"), 0);
    ASSERT_EQ(qot::LoadModules("res gut"), 0);
    qot::io::CFileSystem::Instance()->SetBasePath(qot::io::CPath::Normalize(mTmp.Path().c_str()));
    {
      AssertCapture reports;  // no device: the scene graph says so
      ASSERT_TRUE(gfx::CAPI::Create(nullptr, qot::GetResManager()));
    }
    ASSERT_EQ(qot::LoadModules("gui"), 0);
    mSystem = gui::CGuiSystem::Get();
    ASSERT_NE(mSystem, nullptr);
    FakeNow() = 1000;
    mSystem->SetClock(&ReadFakeNow);
    mSystem->GetControlFactory()->RegisterBuiltInType(NS("testwidget"), &TestWidget::Make);
    mSystem->RegisterControlType(NS("testcustom"), &TestCustom::Make, false);
    Events().clear();
  }
  void TearDown() override {
    qot::UnloadModules("gui");
    gfx::CAPI::Destroy();
    qot::UnloadAllModules();
    qot::mem::InstallAllocators();
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream out(mTmp / name, std::ios::binary);
    out << text;
  }
  // A layout written to the scratch folder and loaded as an explicit layout on the layer.
  gui::CLayout* Load(const std::string& name, const std::string& text, const char* layer = "test") {
    Write(name, text);
    return mSystem->LoadLayout(NS(layer), resFileId(name.c_str()));
  }
  template <class T = TestWidget>
  T* Control(gui::CLayout* layout, const char* name) {
    return layout ? dynamic_cast<T*>(layout->FindControl(NS(name))) : nullptr;
  }
  TestCustom* Custom(gui::CLayout* layout, const char* name) {
    auto* host = Control<gui::CCustomControlHost>(layout, name);
    return host ? static_cast<TestCustom*>(host->GetCustom()) : nullptr;
  }
  static qot::input::TInputEventTouch Touch(s32 phase, s32 x, s32 y, s32 multiTap = 1) {
    qot::input::TInputEventTouch t;
    t.mKind = qot::input::EInputEventKind_Touch;
    t.mPhase = phase;
    t.mX = x;
    t.mY = y;
    t.mTouchClass = multiTap;
    return t;
  }
  bool Tap(s32 x, s32 y) {
    auto down = Touch(qot::input::ETouchPhase_Began, x, y);
    auto up = Touch(qot::input::ETouchPhase_Ended, x, y);
    const bool taken = mSystem->ProcessInput(down);
    mSystem->ProcessInput(up);
    return taken;
  }
  static qot::input::TInputEventButton Key(s32 action, s32 code, u32 handled = 0) {
    qot::input::TInputEventButton k;
    k.mKind = qot::input::EInputEventKind_Button;
    k.mAction = action;
    k.mKey = code;
    k.mHandled = handled;
    return k;
  }

  TempDir mTmp;
  gui::CGuiSystem* mSystem = nullptr;
};

}  // namespace qoz::test
