#pragma once
// The engine module "gut", the game framework. It holds nothing of its own; its dependencies make
// the loader start it after the runtime, the animation and the graphics modules.
#include "qot/modules/IModule.h"

namespace qoz::gut {

class CGutModule : public qot::IModule {
 public:
  const char* GetName() override { return "gut"; }
  int Init() override { return 0; }
  int Shutdown() override { return 0; }
  // "qot anm gfx", keeping only the modules this program has registered: a program built without
  // the animation or graphics module still loads "gut".
  const char* GetDependencies() override;
};

// The module object, registered with the runtime on first call.
qot::IModule* GetModule();

}  // namespace qoz::gut
