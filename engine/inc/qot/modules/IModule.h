#pragma once
// Engine modules: static objects that register by name and are started in dependency order.
#include "qot/types.h"

namespace qoz::qot {

// Constructing a module puts it on the front of the registered list. Modules normally live
// until process exit; one that is destroyed earlier (a test's module) leaves whichever list it
// is on so that no list keeps a dangling entry.
class IModule {
 public:
  IModule();
  virtual ~IModule();
  IModule(const IModule&) = delete;
  IModule& operator=(const IModule&) = delete;

  virtual const char* GetName() = 0;
  // The loader ignores both results.
  virtual int Init() = 0;
  virtual int Shutdown() = 0;
  virtual int OnEnterBackground() { return 0; }
  virtual int OnEnterForeground() { return 0; }
  // 1 for game modules; the runtime itself never asks.
  virtual int IsGameModule() { return 0; }
  // Module names separated by spaces.
  virtual const char* GetDependencies() { return ""; }

  IModule* mNext = nullptr;
};

// Loads every named module (a space-separated list) after its dependencies. Unknown names and
// modules whose dependencies never load are skipped without a report; always 0.
int LoadModules(const char* names);
// True when every named module is loaded (true for an empty list).
bool AreModulesLoaded(const char* names);
// Shuts the named modules down; their dependents stay loaded. Always 0.
int UnloadModules(const char* names);
// Shuts every loaded module down, most recently loaded first. Always 0.
int UnloadAllModules();
// Registered modules first, then loaded ones; case-insensitive; null when unknown.
IModule* FindModule(const char* name);
bool IsModuleLoaded(const IModule* module);
// Most recently loaded first.
void NotifyModulesEnterBackground();
// First loaded first.
void NotifyModulesEnterForeground();
// The exposer core shows its default windows (all of them) in one layout edit, then the "app" module
// loads; answers LoadModules' result. Defined with the runtime module.
int LoadAppModule();

// The start-up code's list of the modules it registered ("app" left out), each name followed by
// one space, within 1,024 bytes.
void AddModuleName(const char* name);
const char* GetModuleNames();
void ClearModuleNames();

}  // namespace qoz::qot
