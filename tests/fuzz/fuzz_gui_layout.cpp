// Layout resources from arbitrary bytes (binary or text form) loaded into control trees as the GUI
// loads them: as an explicit layout and as a state layout, with configurations chosen, actions and
// control animations played, frames refreshed and touches and keys routed, then unloaded. The control
// types are a widget with a property of every value type and a game control through the custom base.
#include <cstdint>
#include <cstdio>

#include "gfx/api/CAPI.h"
#include "gui/CControl.h"
#include "gui/CControlFactory.h"
#include "gui/CCustomControlBase.h"
#include "gui/CGuiSystem.h"
#include "gui/CLayout.h"
#include "gui/GuiModule.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/CGameDataQuery.h"
#include "gut/GutModule.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "res/CResManager.h"
#include "res/ResModule.h"
#include "FuzzGuiStart.h"

using namespace qoz;
using NS = qot::HashStringNS;

namespace {

fuzz::COneFileSystem gFiles;
u32 gNow = 1;
u32 Now() { return gNow; }

class FuzzWidget : public gui::CControl {
 public:
  const char* GetClassName() const override { return "FuzzWidget"; }
  void RegisterProperties() override {
    RegisterBaseProperties();
    RegisterProperty(10, NS("value"), 0.0f, true, gui::kCurveLinear, 100);
    RegisterProperty(11, NS("flag"), false);
    RegisterProperty(12, NS("id"), NS());
    RegisterProperty(13, NS("text"), qot::HashStringCS());
    RegisterProperty(14, NS("colour"), GColor<float>(1, 1, 1, 1));
    RegisterProperty(15, NS("file"), resFileId());
    RegisterProperty(16, NS("sprite"), guiSpriteProp());
    RegisterProperty(17, NS("table"), CPropTable());
  }
  void Draw(gui::CCanvas&) override {}
  static gui::CControl* Make() { return cfg::CreateObject<FuzzWidget>(0); }
};

class FuzzCustom : public gui::CCustomControlBase {
 public:
  void OnRegisterProperties() override { RegisterProperty(0, NS("speed"), 1.0f); }
  bool OnTouchOver(s32, s32, const void*) override { return true; }
  static gui::CCustomControlBase* Make() { return cfg::CreateObject<FuzzCustom>(0); }
};

// Items for "informationdisplay" entries naming "items": numbers, maxima and texts by field, the
// texts including a picture path that leaves the resource tree.
class FuzzItems : public gui::IInformationProvider {
 public:
  s32 GetCount() override { return 40; }
  void SetCurrentItem(s32 index) override { mCurrent = index; }
  float GetValue(const NS& field) override { return float(mCurrent % 7) * 3.5f - float(field.c_str()[0] % 5); }
  float GetMaxValue(const NS& field) override { return float((mCurrent + field.c_str()[0]) % 4); }
  const char* GetText(const NS&) override {
    static const char* const kTexts[] = {"img/a.png", "../x.png", "", nullptr, "Quill"};
    return kTexts[u32(mCurrent) % 5];
  }

 private:
  s32 mCurrent = 0;
};
FuzzItems gItems;

// Cells for "tableview" entries naming "cells": texts, widths and alignments by index.
class FuzzCells : public gui::IGameDataProvider {
 public:
  NS GetName() override { return NS("cells"); }
  const char* GetString(const gui::CGameDataQuery& query) override {
    static const char* const kTexts[] = {"left", "right", "", "a longer cell text"};
    return kTexts[query.mData % 4];
  }
  float GetFloat(const gui::CGameDataQuery& query) override { return float(query.mData % 3) * 20.0f; }
};
FuzzCells gCells;

bool Start() {
  gui::CGuiSystem* system = fuzz::StartGui(gFiles, &Now, "fuzz_gui_layout");
  if (!system) return false;
  system->GetControlFactory()->RegisterBuiltInType(NS("w"), &FuzzWidget::Make);
  system->RegisterControlType(NS("c"), &FuzzCustom::Make, false);
  gui::IInformationProvider::Register(NS("items"), &gItems);
  system->GetGameDataManager()->RegisterProvider(&gCells);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size > (1u << 20)) return 0;
  gFiles.Set(data, size);
  gui::CGuiSystem* system = gui::CGuiSystem::Get();
  gui::CLayout* layout = system->LoadLayout(NS("fuzz"), resFileId("mem/fz.ui"));
  system->SetLayouts({qot::io::CFileId("mem/state.ui")}, 0u);
  system->SetScreenConfiguration(480, 320, {NS("A"), NS("B"), NS("phone")});
  system->SendAction(NS("on_enter"));
  system->SendAction(NS("a"));
  for (int frame = 0; frame < 4; ++frame) {
    gNow += 40;
    system->Update();
    system->Render();
  }
  fuzz::Touch(system, 1, 10, 10);
  fuzz::Touch(system, 3, 20, 20);
  fuzz::Touch(system, 2, 20, 20);
  fuzz::Touch(system, 3, 30, 30);
  qot::input::TInputEventButton key;
  key.mKind = qot::input::EInputEventKind_Button;
  key.mAction = 1;
  key.mKey = 17;
  system->ProcessInput(key);
  system->SetScreenConfiguration(480, 320, {});
  system->SetLayouts({}, 0u);
  system->KillLeaving();
  system->Render();
  if (layout) {
    system->UnloadLayout(layout);
    system->DestroyLayout(layout);
  }
  system->Reset();
  fuzz::ReleaseUnusedResources();
  return 0;
}
