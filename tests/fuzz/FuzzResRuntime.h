#pragma once
// The runtime with only the resource module up, and a file system answering every "mem/..." name
// with the fuzz input: for readers of saved or downloaded files.
#include "FuzzOneFileSystem.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/memory.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "res/ResModule.h"

namespace qoz::fuzz {

inline bool StartResources(COneFileSystem& files) {
  qot::mem::RegisterDefaultFactories();
  qot::mem::InstallAllocators();
  CreatePropHolder();
  res::GetModule();
  qot::LoadModules("res");
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("mem"), 10, &files);
  return qot::GetResManager() != nullptr;
}

}  // namespace qoz::fuzz
