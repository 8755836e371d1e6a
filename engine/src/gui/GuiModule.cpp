#include "gui/GuiModule.h"

#include "GuiReport.h"
#include "gui/CDataQueries.h"
#include "gui/CGuiSystem.h"
#include "gui/widgets/IInformationProvider.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "sal/crt.h"

namespace qoz::gui {
namespace {
// The data-query providers of the running system; gone with it at shutdown.
CDataQueries* gQueries = nullptr;
}  // namespace

int CGuiModule::Init() {
  CGuiSystem* system = cfg::CreateObject<CGuiSystem>(0);
  if (!system) {
    Report("gui: the GUI system cannot be created");
    return -1;
  }
  CGuiSystem::SetInstance(system);
  if (!system->Init(qot::GetResManager())) {
    Report("gui: the GUI system did not start");
    CGuiSystem::SetInstance(nullptr);
    cfg::DestroyObject(0, system);
    return -1;
  }
  gQueries = cfg::CreateObject<CDataQueries>(0, cfg::TMemoryMonitorInfo(), system->GetGameDataManager());
  gut::SetGuiSystem(system);
  gut::popups::SetPopupHost(&system->GetPopups());
  return 0;
}

int CGuiModule::Shutdown() {
  CGuiSystem* system = CGuiSystem::Get();
  if (gut::GetGuiSystem() == system) gut::SetGuiSystem(nullptr);
  if (system && gut::popups::GetPopupHost() == &system->GetPopups()) gut::popups::SetPopupHost(nullptr);
  CGuiSystem::SetInstance(nullptr);
  cfg::DestroyObject(0, gQueries);
  gQueries = nullptr;
  cfg::DestroyObject(0, system);
  // Providers are the game's; only the registry's own memory goes.
  IInformationProvider::ReleaseRegistry();
  return 0;
}

const char* CGuiModule::GetDependencies() {
  // A module this program never registered would keep "gui" from ever loading.
  static char deps[32];
  deps[0] = 0;
  const char* stated[] = {"gal", "res", "gut", "gfx"};
  for (const char* name : stated) {
    if (!qot::FindModule(name)) continue;
    if (deps[0]) sal::StrCat(deps, s32(sizeof deps), " ", -1);
    sal::StrCat(deps, s32(sizeof deps), name, -1);
  }
  return deps;
}

qot::IModule* GetModule() {
  static CGuiModule module;
  return &module;
}

}  // namespace qoz::gui
