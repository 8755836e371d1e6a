#include "res/ResModule.h"
#include "res/HttpResults.h"
#include "qot/net/http/qotHttpResult.h"

#include "qot/modules/Services.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CUtilTypes.h"
#include "res/CResManager.h"
#include "res/FormatConvert.h"
#include "res/UtilTypesFill.h"

namespace qoz::res {
namespace {
CResModule gModule;
}  // namespace

qot::IModule* GetModule() { return &gModule; }

int CResModule::Init() {
  if (mManager) return 0;
  // The catalogue is made by the runtime's networking, which loads before this module.
  qot::CUtilTypes::InstallFill(&FillUtilTypes);
  qot::CUtilTypes::InstallFill(&qot::FillFormatConverters);
  InstallHttpResultKinds();
  CResManager* manager = cfg::CreateObject<CResManager>(0);
  if (!manager) return -1;
  if (!manager->Init()) {
    cfg::DestroyObject(0, manager);
    return -1;
  }
  mManager = manager;
  qot::SetResManager(manager);
  return 0;
}

int CResModule::Shutdown() {
  CResManager* manager = mManager;
  if (!manager) return 0;
  qot::SetHttpResultFactory(nullptr);
  // Out of reach first: nothing may ask a manager that is being emptied.
  if (qot::GetResManager() == manager) qot::SetResManager(nullptr);
  mManager = nullptr;
  while (manager->ReleaseUnused(-1) != 0) {
  }
  manager->Shutdown();
  cfg::DestroyObject(0, manager);
  return 0;
}

}  // namespace qoz::res
