#include "Game/RegisterModules.h"

#include "qot/mem/memory.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "gut/GutModule.h"
#include "res/ResModule.h"
#include "snd/snd.h"

namespace qoz::game {

void RegisterModules() {
  static bool sRegistered = false;
  if (sRegistered) return;
  sRegistered = true;
  qot::mem::RegisterDefaultFactories();
  qot::IModule* modules[] = {&qot::GetRuntimeModule(), res::GetModule(), gut::GetModule(), snd::GetModule()};
  for (qot::IModule* module : modules) qot::AddModuleName(module->GetName());
}

}  // namespace qoz::game
