#pragma once
// The engine's display for a program that has no application module yet: an engine object
// configured with the default "Engine" settings, so every frame still runs through the render
// passes (scene step, clear, the "SceneDraw", "SpriteGui" and "DebugGui" layers). The application
// module, once registered, owns the engine instead and this module is not loaded.
#include "qot/modules/IModule.h"

namespace qoz::game {

class CEngineDisplayModule : public qot::IModule {
 public:
  const char* GetName() override { return "engine_display"; }
  const char* GetDependencies() override { return "qot res gfx gut"; }
  // Configures the engine (with display); prints what it set up.
  int Init() override;
  // Shuts the engine down (it reports the frames it drew) before the graphics modules go.
  int Shutdown() override;
};

qot::IModule* GetEngineDisplayModule();

}  // namespace qoz::game
