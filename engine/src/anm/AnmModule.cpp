#include "anm/AnmModule.h"

#include "anm/CAPI.h"
#include "anm/CHeadManager.h"
#include "anm/CManager.h"
#include "anm/CMemPoolManager.h"
#include "anm/CPropRegistry.h"
#include "anm/TPlayerRef.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"

namespace qoz::anm {
namespace {

CAnmModule gModule;
CAPI* gApi = nullptr;
u32 gGeneration = 0;

}  // namespace

qot::IModule* GetModule() { return &gModule; }

CAPI* GetAPI() { return gApi; }

bool IsApiGeneration(u32 generation) { return gApi && gApi->GetGeneration() == generation; }

CAPI::CAPI(res::CResManager* resManager) {
  // Published first: the managers below may look for the API while they are made.
  gApi = this;
  mGeneration = ++gGeneration;
  mPools = cfg::CreateObject<CMemPoolManager>(0);
  mRegistry = cfg::CreateObject<CPropRegistry>(0);
  mManager = cfg::CreateObject<CManager>(0, cfg::TMemoryMonitorInfo(), resManager);
  mHeads = cfg::CreateObject<CHeadManager>(0);
}

CAPI::~CAPI() {
  if (gApi == this) gApi = nullptr;
  cfg::DestroyObject(0, mPools);
  cfg::DestroyObject(0, mRegistry);
  cfg::DestroyObject(0, mHeads);
  cfg::DestroyObject(0, mManager);
  mPools = nullptr;
  mRegistry = nullptr;
  mHeads = nullptr;
  mManager = nullptr;
}

int CAnmModule::Init() {
  if (gApi) return 0;
  CAPI* api = cfg::CreateObject<CAPI>(0, cfg::TMemoryMonitorInfo(), qot::GetResManager());
  // A manager that could not be made leaves the module down rather than half up.
  if (api && (!api->GetPoolManager() || !api->GetPropRegistry() || !api->GetManager() || !api->GetHeadManager())) {
    cfg::DestroyObject(0, api);
    return -1;
  }
  return api ? 0 : -1;
}

int CAnmModule::Shutdown() {
  if (gApi) cfg::DestroyObject(0, gApi);
  gApi = nullptr;
  return 0;
}

}  // namespace qoz::anm
