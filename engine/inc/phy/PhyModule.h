#pragma once
// The "phy" engine module: brings the physics module up after the resource module and takes it
// down again. The module's global objects live from Init to Shutdown.
#include "qot/modules/IModule.h"

namespace qoz::res {
class CResManager;
}

namespace qoz::phy {

class CPhyModule : public qot::IModule {
 public:
  const char* GetName() override { return "phy"; }
  const char* GetDependencies() override { return "res"; }
  // Init with the runtime's resource manager: 0 when that succeeded, -1 otherwise.
  int Init() override;
  // 0.
  int Shutdown() override;
};

// The module object, registered with the runtime when the program starts.
qot::IModule* GetModule();

// Already initialised: true only when the manager is the one given before, and nothing changes.
bool Init(res::CResManager* manager);
// False when the module was not initialised.
bool Shutdown();
bool IsInitialized();

// The physics debug support the developer tools ask for: offered once the module is initialised.
bool HasDebugSupport();
// Draws every universe's bodies (their broad-phase volumes) and joints (a cross at each) through the
// collision debug drawer (col::SetDebugDraw); nothing without one.
void DrawDebugView();

}  // namespace qoz::phy
