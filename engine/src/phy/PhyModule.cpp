#include "phy/PhyModule.h"

#include "phy/CMaterialManager.h"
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

  gGlobals.materialManager = cfg::CreateObject<CMaterialManager>(0);
  // The shape manager is created here, after the material manager, once it exists; until then it
  // stays null.
  gGlobals.globalData = cfg::CreateObject<TStaticGlobalData>(0);

  gGlobals.initialized = true;
  return true;
}

bool Shutdown() {
  if (!gGlobals.initialized) return false;
  gGlobals.resManager = nullptr;
  // The shape manager goes first, before the material manager, once it exists.
  cfg::DestroyObject(0, gGlobals.materialManager);
  gGlobals.materialManager = nullptr;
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
