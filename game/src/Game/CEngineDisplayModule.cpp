#include "Game/CEngineDisplayModule.h"

#include <cstdio>

#include "gfx/api/CAPI.h"
#include "gut/CEngine.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "qot/tick/Screen.h"

namespace qoz::game {

namespace {
CEngine* gEngine = nullptr;
}  // namespace

int CEngineDisplayModule::Init() {
  if (gEngine) return 0;
  gEngine = cfg::CreateObject<CEngine>(0, cfg::TMemoryMonitorInfo());
  if (!gEngine) return 0;
  if (!gEngine->Configure(qot::GetResManager(), resLock(), true)) {
    std::printf("engine: the display could not be configured (%s); nothing is drawn\n",
                gfx::CAPI::IsAvailable() ? "no scene or camera" : "no graphics device");
    cfg::DestroyObject(0, gEngine);
    gEngine = nullptr;
    return 0;
  }
  const GColor<float>& clear = gEngine->GetClearColor();
  std::printf("engine: display %d x %d, layers SceneDraw, SpriteGui, DebugGui, clear colour %.2f %.2f %.2f %.2f\n",
              qot::GetScreenWidth(), qot::GetScreenHeight(), double(clear.r), double(clear.g), double(clear.b),
              double(clear.a));
  return 0;
}

int CEngineDisplayModule::Shutdown() {
  if (!gEngine) return 0;
  gEngine->Shutdown();
  cfg::DestroyObject(0, gEngine);
  gEngine = nullptr;
  return 0;
}

qot::IModule* GetEngineDisplayModule() {
  static CEngineDisplayModule module;
  return &module;
}

}  // namespace qoz::game
