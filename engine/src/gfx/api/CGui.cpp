#include "gfx/api/CGui.h"

#include "gfx/api/CGuiSpriteBatch.h"
#include "gfx/api/GuiHandles.h"
#include "gfx/api/GuiStandIns.h"

#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

// ---- layers ----

CGuiLayer::~CGuiLayer() { mObjects.free_mem(); }

int CGuiLayer::Init(CGui* manager, const qot::HashStringNS& name) {
  if (!manager) return 0;
  mManager = manager;
  mName = name;
  return 1;
}

int CGuiLayer::AddObject(CGuiObj* object) {
  if (!object) return 0;
  for (const CGuiObj::TRef& held : mObjects)
    if (held.get() == object) return 1;
  return mObjects.push_back(CGuiObj::TRef(object)) ? 1 : 0;
}

int CGuiLayer::RemoveObject(CGuiObj* object) {
  for (u32 i = 0; i < mObjects.size(); ++i) {
    if (mObjects[i].get() != object) continue;
    mObjects.erase(mObjects.begin() + i);
    return 1;
  }
  return 0;
}

void CGuiLayer::RemoveAllObjects() { mObjects.clear(); }

int CGuiLayer::Render() {
  // The pass walks the objects held at its start (kept alive by the copy); one taken out by an earlier
  // object's drawing is not drawn.
  const dtl::vector<CGuiObj::TRef> pass(mObjects);
  if (pass.size() != mObjects.size()) return 0;
  int result = 1;
  for (const CGuiObj::TRef& object : pass) {
    bool listed = false;
    for (const CGuiObj::TRef& held : mObjects) listed = listed || held.get() == object.get();
    if (!listed || !object->mVisible) continue;
    if (object->Render() != 1) result = 0;
  }
  return result;
}

// ---- the manager ----

CGui::~CGui() {
  // Layer handles may outlive the manager: they must not reach it any more.
  // Nor hold a camera of the world, which goes right after the manager.
  for (CGuiLayer::TRef& layer : mLayers) {
    if (layer->mManager == this) layer->mManager = nullptr;
    layer->mCamera.reset();
  }
  mLayers.free_mem();
}

int CGui::Init(CAPI* aAPI) {
  QOZ_ASSERT(aAPI);
  if (!aAPI) return 0;
  mAPI = aAPI;
  mLayers.reserve(8);
  return 1;
}

CGuiLayer* CGui::FindLayer(const qot::HashStringNS& name) const {
  for (const CGuiLayer::TRef& layer : mLayers)
    if (layer->GetName() == name) return layer.get();
  return nullptr;
}

CGuiLayer::TRef CGui::CreateLayer(const qot::HashStringNS& name, int returnExisting) {
  if (CGuiLayer* existing = FindLayer(name)) return returnExisting ? CGuiLayer::TRef(existing) : CGuiLayer::TRef();
  CGuiLayer::TRef layer(cfg::CreateObject<CGuiLayer>(0));
  if (!layer) return layer;
  if (layer->Init(this, name) && !mLayers.push_back(layer)) layer->mManager = nullptr;
  return layer;
}

s32 CGui::IndexOf(const CGuiLayer* layer) const {
  for (u32 i = 0; i < mLayers.size(); ++i)
    if (mLayers[i].get() == layer) return s32(i);
  return -1;
}

int CGui::Reinsert(CGuiLayer* layer, u32 at) {
  // The list may hold the only reference.
  const CGuiLayer::TRef keep(layer);
  for (u32 i = mLayers.size(); i-- > 0;)
    if (mLayers[i].get() == layer) mLayers.erase(mLayers.begin() + i);
  if (at > mLayers.size()) at = mLayers.size();
  if (mLayers.insert(mLayers.begin() + at, keep)) return 1;
  // Without memory for the entry the layer has left the list.
  layer->mManager = nullptr;
  return 0;
}

int CGui::RemoveLayer(CGuiLayer* layer) {
  if (IndexOf(layer) < 0) return 0;
  const CGuiLayer::TRef keep(layer);
  for (u32 i = mLayers.size(); i-- > 0;)
    if (mLayers[i].get() == layer) mLayers.erase(mLayers.begin() + i);
  if (layer->mManager == this) layer->mManager = nullptr;
  return 1;
}

int CGui::MoveLayerUp(CGuiLayer* layer) {
  // An empty list has no last entry to compare with.
  if (mLayers.empty()) return 0;
  if (mLayers.back().get() == layer) return 1;
  const s32 at = IndexOf(layer);
  return at < 0 ? 0 : Reinsert(layer, u32(at) + 1);
}

int CGui::MoveLayerDown(CGuiLayer* layer) {
  if (mLayers.empty()) return 0;
  if (mLayers.front().get() == layer) return 1;
  const s32 at = IndexOf(layer);
  return at < 0 ? 0 : Reinsert(layer, u32(at) - 1);
}

int CGui::MoveLayerToTop(CGuiLayer* layer) { return IndexOf(layer) < 0 ? 0 : Reinsert(layer, mLayers.size()); }

int CGui::MoveLayerToBottom(CGuiLayer* layer) { return IndexOf(layer) < 0 ? 0 : Reinsert(layer, 0); }

int CGui::Render() {
  const dtl::vector<CGuiLayer::TRef> pass(mLayers.begin(), mLayers.end());
  if (pass.size() != mLayers.size()) return 0;
  int result = 1;
  for (const CGuiLayer::TRef& layer : pass) {
    // A layer removed by an earlier one's drawing is not drawn.
    if (IndexOf(layer.get()) < 0) continue;
    if (layer->Render() != 1) result = 0;
  }
  return result;
}

}  // namespace qoz::gfx

namespace qoz {

namespace {
gfxGuiObj MakeStandIn(const gfx::CGui* gui, const qot::HashStringNS& name, gfx::CGuiStandIn::EKind kind) {
  return gui ? gfxGuiObj(cfg::CreateObject<gfx::CGuiStandIn>(0, cfg::TMemoryMonitorInfo(), name, kind)) : gfxGuiObj();
}
}  // namespace

gfxGuiObj gfxGui::CreateDebugDrawer(const qot::HashStringNS& name) const {
  return MakeStandIn(mPtr.get(), name, gfx::CGuiStandIn::kDebugDrawer);
}

gfxGuiSpriteBatch gfxGui::CreateSpriteBatch(const qot::HashStringNS& name) const {
  return mPtr ? gfxGuiSpriteBatch(gfx::CGuiSpriteBatchObj::Create(name).get()) : gfxGuiSpriteBatch();
}

gfxGuiObj gfxGui::CreateSceneRenderObject(const qot::HashStringNS& name) const {
  return MakeStandIn(mPtr.get(), name, gfx::CGuiStandIn::kSceneRenderer);
}

}  // namespace qoz
