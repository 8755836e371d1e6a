#pragma once
// The scene graph brought up for a fuzz target without a GPU, as it runs when no device starts, with
// the one-file system mounted as "mem": every file name reads the input's bytes.
#include "anm/AnmModule.h"
#include "gfx/GfxModule.h"
#include "gfx/api/CAPI.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/memory.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "res/CResManager.h"
#include "res/ResModule.h"
#include "FuzzOneFileSystem.h"

namespace qoz::fuzz {

inline bool StartGfxWithoutGpu(COneFileSystem& files) {
  qot::mem::RegisterDefaultFactories();
  qot::mem::InstallAllocators();
  CreatePropHolder();
  res::GetModule();
  anm::GetModule();
  qot::LoadModules("res anm");
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("mem"), 10, &files);
  return gfx::CAPI::Create(nullptr, qot::GetResManager());
}

// Lets the resource manager drop what the input loaded, so nothing piles up between inputs.
inline void ReleaseResources() {
  res::CResManager* manager = qot::GetResManager();
  if (manager)
    while (manager->ReleaseUnused(-1) != 0) {
    }
}

}  // namespace qoz::fuzz
