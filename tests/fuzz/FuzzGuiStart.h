#pragma once
// The GUI as the GUI's fuzz targets run it: the runtime, resources and the framework, a file system
// of one file under "mem", the scene graph without a device and the "gui" module on a clock the
// target moves; and touches routed as the platform sends them.
#include <cstdio>

#include "gfx/api/CAPI.h"
#include "gui/CGuiSystem.h"
#include "gui/GuiModule.h"
#include "gut/GutModule.h"
#include "qot/debug/assert.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/memory.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "res/CResManager.h"
#include "res/ResModule.h"
#include "FuzzOneFileSystem.h"

namespace qoz::fuzz {

inline void QuietReports(u8*, int, int, u32, const char*, int, const char*, const char*) {}

// The GUI system, or null (said on standard error with the target's name) when it did not start.
inline gui::CGuiSystem* StartGui(COneFileSystem& files, u32 (*clock)(), const char* target) {
  qot::mem::RegisterDefaultFactories();
  qot::mem::InstallAllocators();
  CreatePropHolder();
  qot::dbg::SetAssertHandler(&QuietReports);
  res::GetModule();
  gut::GetModule();
  gui::GetModule();
  // "gut" counts on the runtime module by name, as the program registers it.
  qot::GetRuntimeModule();
  qot::LoadModules("qot res gut");
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("mem"), 10, &files);
  if (!gfx::CAPI::Create(nullptr, qot::GetResManager())) return nullptr;
  qot::LoadModules("gui");
  gui::CGuiSystem* system = gui::CGuiSystem::Get();
  if (!system) {
    std::fprintf(stderr, "%s: the GUI system did not start\n", target);
    return nullptr;
  }
  system->SetClock(clock);
  return system;
}

inline void Touch(gui::CGuiSystem* system, s32 phase, s32 x, s32 y) {
  qot::input::TInputEventTouch t;
  t.mKind = qot::input::EInputEventKind_Touch;
  t.mPhase = phase;
  t.mX = x;
  t.mY = y;
  t.mTouchClass = 3;
  system->ProcessInput(t);
}

// What nothing references any more goes, so the next input starts from the same state.
inline void ReleaseUnusedResources() {
  res::CResManager* manager = qot::GetResManager();
  if (manager)
    while (manager->ReleaseUnused(-1) != 0) {
    }
}

}  // namespace qoz::fuzz
