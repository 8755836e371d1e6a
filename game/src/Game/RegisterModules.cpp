#include "Game/RegisterModules.h"

#include "anm/AnmModule.h"
#include "gal/GalModule.h"
#include "gfx/GfxModule.h"
#include "gui/GuiModule.h"
#include "gut/GutModule.h"
#include "phy/PhyModule.h"
#include "qot/mem/memory.h"
#include "qot/modules/CAppModule.h"
#include "qot/modules/CRuntimeModule.h"
#include "qot/modules/IModule.h"
#include "res/ResModule.h"
#include "snd/snd.h"

namespace qoz::game {

void RegisterModules() {
  static bool sRegistered = false;
  if (sRegistered) return;
  sRegistered = true;
  // In load order: the runtime, numbers, resources, animation, physics, the graphics device the
  // scene graph draws with, the scene graph, the game framework, the GUI system. "app" is loaded on its
  // own after these, never through the list.
  qot::IModule* modules[] = {&qot::GetRuntimeModule(), &qot::GetNumericModule(), res::GetModule(),
                             anm::GetModule(),           phy::GetModule(),          &gal::GetModule(),
                             gfx::GetModule(),           gut::GetModule(),          gui::GetModule()};
  for (qot::IModule* module : modules) qot::AddModuleName(module->GetName());
  // Registered, not listed: the application loads the sound module itself.
  snd::GetModule();
  qot::GetAppModule();
  qot::mem::RegisterDefaultFactories();
}

}  // namespace qoz::game
