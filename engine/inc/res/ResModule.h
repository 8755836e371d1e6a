#pragma once
// The "res" engine module: creates the resource manager when the engine modules load and installs
// it for qoz::qot::GetResManager; unloading empties and destroys it.
#include "qot/modules/IModule.h"

namespace qoz::res {

class CResManager;

class CResModule : public qot::IModule {
 public:
  const char* GetName() override { return "res"; }
  // 0 with the manager installed; -1 when it could not be made.
  int Init() override;
  // Uninstalls the manager first, then empties and destroys it. 0.
  int Shutdown() override;
  CResManager* GetManager() const { return mManager; }

 private:
  CResManager* mManager = nullptr;
};

// The module object, registered with the runtime when the program starts.
qot::IModule* GetModule();

}  // namespace qoz::res
