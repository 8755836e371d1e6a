#pragma once
// The "anm" engine module: loads after "res", creates the animation API with the runtime's resource
// manager and destroys it again.
#include "qot/modules/IModule.h"

namespace qoz::anm {

class CAnmModule : public qot::IModule {
 public:
  const char* GetName() override { return "anm"; }
  const char* GetDependencies() override { return "res"; }
  // Creates the API unless it exists. 0.
  int Init() override;
  // Destroys the API when it exists. 0.
  int Shutdown() override;
};

// The module object, registered with the runtime when the program starts.
qot::IModule* GetModule();

}  // namespace qoz::anm
