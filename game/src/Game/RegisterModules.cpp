#include "Game/RegisterModules.h"

#include "qot/mem/memory.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "anm/AnmModule.h"
#include "gal/GalModule.h"
#include "gfx/GfxModule.h"
#include "gut/GutModule.h"
#include "phy/PhyModule.h"
#include "res/ResModule.h"
#include "snd/snd.h"

namespace qoz::game {

void RegisterModules() {
  static bool sRegistered = false;
  if (sRegistered) return;
  sRegistered = true;
  qot::mem::RegisterDefaultFactories();
  // In load order: the runtime, resources, animation, physics, graphics, the scene graph, the game
  // framework, sound.
  qot::IModule* modules[] = {&qot::GetRuntimeModule(), res::GetModule(), anm::GetModule(), phy::GetModule(),
                             &gal::GetModule(),           gfx::GetModule(), gut::GetModule(), snd::GetModule()};
  for (qot::IModule* module : modules) qot::AddModuleName(module->GetName());
}

}  // namespace qoz::game
