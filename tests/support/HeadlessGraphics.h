#pragma once
// The graphics modules once per suite, on a headless OpenGL ES device (llvmpipe on Mesa's
// surfaceless EGL): no window system is offered. Start leaves "qot" up and "res anm gal gfx"
// registered; the suite mounts what it needs and then loads them, with any module of its own.
#include <cstdlib>

#include "anm/AnmModule.h"
#include "gal/GalModule.h"
#include "gfx/GfxModule.h"
#include "qot/io/CFileSystem.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "res/ResModule.h"

namespace qoz::test {

inline void StartHeadlessGraphics() {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  qot::CHStrMgr::Init();
  CreatePropHolder();
  qot::GetRuntimeModule();
  res::GetModule();
  anm::GetModule();
  gal::GetModule();
  gfx::GetModule();
  qot::LoadModules("qot");
}

inline void StopHeadlessGraphics() {
  qot::UnloadAllModules();
  DestroyPropHolder();
  qot::io::CFileSystem::DestroyInstance();
}

}  // namespace qoz::test
