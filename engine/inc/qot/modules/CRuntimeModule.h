#pragma once
// The runtime module "qot": the first module the program loads. Its Init brings up every
// process-wide service of the runtime in a fixed order and its Shutdown takes them down again, so
// every later module may assume the runtime is up.
#include "qot/modules/IModule.h"

namespace qoz::qot {

// "qot", no dependencies.
//
// Init: platform start, call-stack store, log sink, leftover-block check, the "-allocator" option,
// allocators, interned strings, input, file-system root, OS-callback lock, property holder,
// bindings and exposer core, command-language types, task queues and scheduler, networking (which
// creates the type catalogue).
//
// Shutdown: networking, task system, command-language types, bindings, property holder,
// OS-callback lock, file systems, input, interned strings, leftover report, allocators, log sink,
// call-stack store, platform.
//
// Every step runs even when an earlier one failed; the answer is 0 when all succeeded, -1
// otherwise (the loader ignores it, the program and tests read it).
class CRuntimeModule : public IModule {
 public:
  const char* GetName() override { return "qot"; }
  int Init() override;
  int Shutdown() override;
  // True from an Init whose steps all succeeded until the next Shutdown.
  bool IsUp() const { return mUp; }

 private:
  bool mUp = false;
};

// The process's instance, constructed (and so registered) on first call.
CRuntimeModule& GetRuntimeModule();

// Called after each step of Init and Shutdown with the step's name; null for none. Lets a caller
// watch the services come up and go down in order.
using TRuntimeStepHook = void (*)(const char* step);
void SetRuntimeStepHook(TRuntimeStepHook hook);

// The first argument after the program's own that equals "-allocator" (ignoring case) and has a
// following argument gives that argument; null when there is none.
const char* FindAllocatorOption(int count, const char* const* args);

// The folder the file system is rooted at: the bundle folder, or the writable data folder when
// the platform shares a "core.pak" there; the default file system's root when that is empty.
// Sets the registry's base path to it; true when set.
bool SetFileSystemRoot();

}  // namespace qoz::qot
