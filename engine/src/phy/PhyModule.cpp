#include "phy/PhyModule.h"

#include "phy/CMaterialManager.h"
#include "phy/CShapeManager.h"
#include "phy/GenPairTable.h"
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
  unsigned generation = 0;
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

  // Collision detection's tables: the shape-pair dispatch first, then the box regions.
  InitGenPairTable();
  col::InitBoxRegionTable();

  gGlobals.materialManager = cfg::CreateObject<CMaterialManager>(0);
  CShapeManager* shapeManager = cfg::CreateObject<CShapeManager>(0);
  if (!shapeManager || !shapeManager->GetBoxSAT()->IsValid()) {
    cfg::DestroyObject(0, shapeManager);
    cfg::DestroyObject(0, gGlobals.materialManager);
    gGlobals.materialManager = nullptr;
    gGlobals.resManager = nullptr;
    return false;
  }
  gGlobals.shapeManager = shapeManager;
  gGlobals.globalData = cfg::CreateObject<TStaticGlobalData>(0);

  ++gGlobals.generation;
  if (gGlobals.generation == 0) ++gGlobals.generation;
  gGlobals.initialized = true;
  return true;
}

bool Shutdown() {
  if (!gGlobals.initialized) return false;
  gGlobals.resManager = nullptr;
  // Shapes may refer to materials, so the shape manager goes first.
  cfg::DestroyObject(0, gGlobals.shapeManager);
  gGlobals.shapeManager = nullptr;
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
unsigned GetModuleGeneration() { return gGlobals.initialized ? gGlobals.generation : 0; }

}  // namespace qoz::phy
