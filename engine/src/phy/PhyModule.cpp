#include "phy/PhyModule.h"

#include "phy/PhyGlobals.h"
#include "phy/TStaticGlobalData.h"
#include "phy/col/BoxRegions.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"

namespace qoz::phy {
namespace {

struct TModuleGlobals {
  bool initialized = false;
  res::CResManager* resManager = nullptr;
  CMaterialManager* materialManager = nullptr;
  CShapeManager* shapeManager = nullptr;
  TStaticGlobalData* globalData = nullptr;
};

TModuleGlobals gGlobals;
CPhyModule gModule;

}  // namespace

qot::IModule* GetModule() { return &gModule; }

int CPhyModule::Init() { return phy::Init(qot::GetResManager()) ? 0 : -1; }

int CPhyModule::Shutdown() {
  if (IsInitialized()) phy::Shutdown();
  return 0;
}

bool Init(res::CResManager* manager) {
  if (gGlobals.initialized) return manager == gGlobals.resManager;
  gGlobals.resManager = manager;

  // Collision detection's tables: the shape-pair dispatch is filled here first (InitGenPairTable)
  // once the shape classes exist; the box-region table follows it.
  col::InitBoxRegionTable();

  // The material manager and the shape manager are created here, in that order, once they exist;
  // until then both stay null.
  gGlobals.globalData = cfg::CreateObject<TStaticGlobalData>(0);

  gGlobals.initialized = true;
  return true;
}

bool Shutdown() {
  if (!gGlobals.initialized) return false;
  gGlobals.resManager = nullptr;
  // The material manager and the shape manager go first, in that order, once they exist.
  cfg::DestroyObject(0, gGlobals.globalData);
  gGlobals.globalData = nullptr;
  gGlobals.initialized = false;
  return true;
}

bool IsInitialized() { return gGlobals.initialized; }

res::CResManager* GetResManager() { return gGlobals.resManager; }
TStaticGlobalData* GetStaticGlobalData() { return gGlobals.globalData; }
CMaterialManager* GetMaterialManagerObject() { return gGlobals.materialManager; }
CShapeManager* GetShapeManagerObject() { return gGlobals.shapeManager; }

}  // namespace qoz::phy
