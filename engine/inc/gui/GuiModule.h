#pragma once
// The engine module "gui": starts the GUI system on the engine's resource manager, makes it the
// application framework's GUI, and stops it.
#include "qot/modules/IModule.h"

namespace qoz::gui {

class CGuiModule : public qot::IModule {
 public:
  const char* GetName() override { return "gui"; }
  // 0 when the GUI system started, else -1 (said in the log).
  int Init() override;
  int Shutdown() override;
  // "gal res gut gfx", keeping only the modules this program has registered.
  const char* GetDependencies() override;
};

// The module object, registered with the runtime on first call.
qot::IModule* GetModule();

}  // namespace qoz::gui
