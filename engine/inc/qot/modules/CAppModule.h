#pragma once
// The "app" module, which creates and starts the application object, and the "numeric" module.
#include "qot/modules/IModule.h"

namespace qoz::qot {

class CApplication;

// The game's application factory: (argument count, argument vector) -> a new application object
// derived from CApplication, or null. The game installs it before "app" loads.
using TApplicationFactory = CApplication* (*)(int count, const char* const* vector);
void SetApplicationFactory(TApplicationFactory factory);
TApplicationFactory GetApplicationFactory();

// "app", no dependencies. Init creates the application through the factory, installs it with
// SetApplication and runs its Init: 0 when that answers true, -1 otherwise (and -1 with no
// application). Shutdown runs the application's Shutdown; the object is not destroyed. The module
// loader does not pass Init's answer on, so the module keeps it: HasStarted is true from an Init
// that answered 0 until Shutdown.
class CAppModule : public IModule {
 public:
  const char* GetName() override { return "app"; }
  int Init() override;
  int Shutdown() override;
  CApplication* GetApplicationObject() const { return mApplication; }
  bool HasStarted() const { return mStarted; }

 private:
  CApplication* mApplication = nullptr;
  bool mStarted = false;
};

// "numeric", no dependencies, holds nothing.
class CNumericModule : public IModule {
 public:
  const char* GetName() override { return "numeric"; }
  int Init() override { return 0; }
  int Shutdown() override { return 0; }
};

// The process's instances, constructed (and so registered) on first call.
CAppModule& GetAppModule();
CNumericModule& GetNumericModule();

}  // namespace qoz::qot
