#pragma once
// The engine module "gfx": creates the scene graph's root over the graphics layer's render API and
// the resource manager, and destroys it at shutdown.
#include "qot/modules/IModule.h"

namespace qoz::gfx {

class CGfxModule : public qot::IModule {
 public:
  const char* GetName() override { return "gfx"; }
  // Creates the root; 0 whatever the outcome.
  int Init() override;
  int Shutdown() override;
  const char* GetDependencies() override { return "gal res anm"; }
};

CGfxModule* GetModule();

}  // namespace qoz::gfx
