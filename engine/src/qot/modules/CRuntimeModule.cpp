#include "qot/modules/CRuntimeModule.h"

#include "qot/bindings/CExpose.h"
#include "qot/bindings/TBindManager.h"
#include "qot/cmd/Types.h"
#include "qot/debug/assert.h"
#include "qot/input/Input.h"
#include "qot/io/CFileSystem.h"
#include "qot/io/CStdFileSystem.h"
#include "qot/mem/CallStacks.h"
#include "qot/mem/memory.h"
#include "qot/net/Net.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tick/Tick.h"
#include "sal/crt.h"
#include "sal/paths.h"
#include "sal/platform.h"
#include "sal/sync.h"

namespace qoz::qot {
namespace {

TRuntimeStepHook gStepHook = nullptr;

// Logging is part of this build; the sink it registers is the default logger.
constexpr bool kLoggingEnabled = true;

struct TStep {
  const char* mName;
  bool (*mRun)();
};

bool RunSteps(const TStep* steps, u32 count) {
  bool ok = true;
  for (u32 i = 0; i < count; ++i) {
    if (!steps[i].mRun()) ok = false;
    if (gStepHook) gStepHook(steps[i].mName);
  }
  return ok;
}

bool ApplyAllocatorOption() {
  int count = 0;
  const char* const* args = nullptr;
  sal::GetCommandLine(count, args);
  if (const char* option = FindAllocatorOption(count, args)) mem::SetAllocatorSpec(option);
  return true;
}

// Blocks still live before the allocators are installed (or after everything else has gone) are
// a leak of the previous run: checked and shown at start, shown and checked at the end.
bool CheckLeftovers() {
  if (mem::GetLiveBlockCount()) {
    mem::CheckAllocators();
    mem::DumpAllocators();
  }
  return true;
}

bool ReportLeftovers() {
  if (mem::GetLiveBlockCount()) mem::DumpAllocators();
  mem::CheckAllocators();
  return true;
}

const TStep kInitSteps[] = {
    {"StartPlatform", [] { return sal::StartPlatform(); }},
    {"InitCallStacks", [] { return mem::InitCallStacks(); }},
    {"RegisterLogger",
     [] {
       if (kLoggingEnabled) dbg::RegisterLogger(dbg::GetDefaultLogger());
       return true;
     }},
    {"CheckLeftovers", &CheckLeftovers},
    {"AllocatorOption", &ApplyAllocatorOption},
    {"InstallAllocators",
     [] {
       mem::InstallAllocators();
       return mem::AreAllocatorsInstalled();
     }},
    {"CHStrMgr::Init",
     [] {
       CHStrMgr::Init();
       return CHStrMgr::IsLive();
     }},
    {"InitInput",
     [] {
       input::InitInput(true, true, true);
       return true;
     }},
    {"SetFileSystemRoot", &SetFileSystemRoot},
    {"InitOsCallbackSync", [] { return sal::InitOsCallbackSync(); }},
    {"CreatePropHolder", [] { return CreatePropHolder(); }},
    {"CreateBindings", [] { return CreateBindings() == 1 && GetBindManager() != nullptr; }},
    {"Types::RegisterAll",
     [] {
       Types::RegisterAll();
       return true;
     }},
    {"InitTaskSystem", [] { return InitTaskSystem(); }},
    {"NetInit", [] { return NetInit() == 1; }},
};

const TStep kShutdownSteps[] = {
    {"NetShutdown",
     [] {
       NetShutdown();
       return true;
     }},
    {"ShutdownTaskSystem",
     [] {
       ShutdownTaskSystem();
       return true;
     }},
    {"Types::UnregisterAll",
     [] {
       Types::UnregisterAll();
       return true;
     }},
    {"DestroyBindings",
     [] {
       DestroyBindings();
       return true;
     }},
    {"DestroyPropHolder",
     [] {
       DestroyPropHolder();
       return true;
     }},
    {"ShutdownOsCallbackSync",
     [] {
       sal::ShutdownOsCallbackSync();
       return true;
     }},
    {"ShutdownFileSystems",
     [] {
       io::CFileSystem::DestroyInstance();
       return true;
     }},
    {"ShutdownInput",
     [] {
       input::ShutdownInput();
       return true;
     }},
    {"CHStrMgr::Shutdown",
     [] {
       CHStrMgr::Shutdown();
       return true;
     }},
    {"ReportLeftovers", &ReportLeftovers},
    {"ShutdownAllocators",
     [] {
       mem::ShutdownAllocators();
       return true;
     }},
    {"UnregisterLogger",
     [] {
       if (kLoggingEnabled) dbg::UnregisterLogger(dbg::GetDefaultLogger());
       return true;
     }},
    {"ShutdownCallStacks",
     [] {
       mem::ShutdownCallStacks();
       return true;
     }},
    {"StopPlatform",
     [] {
       sal::StopPlatform();
       return true;
     }},
};

}  // namespace

int CRuntimeModule::Init() {
  mUp = RunSteps(kInitSteps, sizeof kInitSteps / sizeof kInitSteps[0]);
  return mUp ? 0 : -1;
}

int CRuntimeModule::Shutdown() {
  mUp = false;
  return RunSteps(kShutdownSteps, sizeof kShutdownSteps / sizeof kShutdownSteps[0]) ? 0 : -1;
}

CRuntimeModule& GetRuntimeModule() {
  static CRuntimeModule module;
  return module;
}

void SetRuntimeStepHook(TRuntimeStepHook hook) { gStepHook = hook; }

const char* FindAllocatorOption(int count, const char* const* args) {
  if (!args) return nullptr;
  for (int i = 1; i + 1 < count; ++i) {
    if (args[i] && sal::StrICmp(args[i], "-allocator", -1) == 0 && args[i + 1]) return args[i + 1];
  }
  return nullptr;
}

bool SetFileSystemRoot() {
  const char* folder = sal::IsCorePakShared() ? sal::GetSavePath() : sal::GetBundlePath();
  io::CFileSystem* files = io::CFileSystem::Instance();
  if (!files) return false;
  io::CPath root = io::CPath::FromText(folder ? folder : "");
  if (root.IsEmpty()) {
    // The registry's default file system is native; its root is the working folder.
    if (const auto* native = static_cast<const io::CStdFileSystem*>(files->GetDefaultFileSystem()))
      root = native->GetRoot();
  }
  return files->SetBasePath(root);
}

int LoadAppModule() {
  ExposeBeginLayoutEdit();
  ExposeShowDefaultWindows(-1);
  ExposeEndLayoutEdit();
  return LoadModules("app");
}

}  // namespace qoz::qot
