#include "gfx/api/CManager.h"

#include "gfx/api/CAPI.h"
#include "qot/mem/CreateObjects.h"
#include "res/CResManager.h"

namespace qoz::gfx {

namespace {
const qot::HashStringConst kVisStd("visStd");
}  // namespace

CManager::~CManager() { Shutdown(); }

bool CManager::Init(CAPI* api, res::CResManager* resources) {
  mAPI = api;
  mResources = resources;
  return api != nullptr;
}

void CManager::Shutdown() {
  mVisualKinds.free_mem();
  mResources = nullptr;
}

CManager* CManager::Get() {
  CAPI* api = CAPI::Get();
  return api ? api->GetManagerPtr() : nullptr;
}

resRef CManager::LoadResource(const resFileId& file) const {
  if (file.IsEmpty() || !mResources) return resRef();
  return mResources->Load(file);
}

int CManager::AddVisualFactory(const TVisualFactory& factory) {
  return mVisualKinds.push_back(factory) ? 1 : 0;
}

CVisual::TRef CManager::CreateVisual(const resRef& description, const qot::HashStringNS& kind) const {
  const qot::HashStringNS& name = kind.IsEmpty() ? kVisStd.Get() : kind;
  for (const TVisualFactory& f : mVisualKinds)
    if (f.mKind == name && f.mCreate) return CVisual::TRef(f.mCreate(description, name));
  return CVisual::TRef();
}

void CManager::DestroyVisual(CVisual* visual) const {
  const qot::HashStringNS kind = visual->GetType();
  for (const TVisualFactory& f : mVisualKinds) {
    if (f.mKind == kind && f.mDestroy) {
      f.mDestroy(visual);
      return;
    }
  }
  // Every visual comes from the engine allocator: one of a kind no longer registered still goes.
  cfg::DestroyObject(0, visual);
}

}  // namespace qoz::gfx
