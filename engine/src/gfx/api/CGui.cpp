#include "gfx/api/CGui.h"

#include "gfx/api/CGuiSceneObj.h"
#include "gfx/api/CGuiSpriteBatch.h"
#include "gfx/api/GuiHandles.h"
#include "gfx/api/DebugDrawer.h"

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "qot/debug/assert.h"
#include "qot/modules/Services.h"
#include "sal/gpu_device.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

// ---- layers ----

namespace {

gal::CRenderTarget* CurrentTarget() {
  gal::CRenderAPI* api = qot::GetRenderAPI();
  return api ? api->GetMainTarget() : nullptr;
}

gal::CRenderManager* RenderManager() {
  gal::CRenderAPI* api = qot::GetRenderAPI();
  return api ? api->GetRenderManager() : nullptr;
}

}  // namespace

CGuiLayer::~CGuiLayer() {
  Clear();
  mFilter.reset();
  mObjects.free_mem();
}

bool CGuiLayer::Init(CGui* manager, const qot::HashStringNS& name) {
  mGui = manager;
  mName = name;
  mCamera.reset();
  mProjCamera.reset();
  return manager != nullptr;
}

void CGuiLayer::SetCamera(CScnCam* camera) {
  mCamera = camera;
  mProjCamera = camera;
}

bool CGuiLayer::AddObject(CGuiObj* object) {
  if (!object) return false;
  CGuiLayer* previous = object->mLayer;
  // Held once: a second add of the same object leaves it where it is in the draw order.
  if (previous == this) return false;
  // The previous layer may hold the only reference.
  const CGuiObj::TRef keep(object);
  if (previous) previous->RemoveObject(object);
  if (!mObjects.push_back(keep)) return false;
  object->mLayer = this;
  return previous == nullptr;
}

bool CGuiLayer::RemoveObject(CGuiObj* object) {
  if (!object || object->mLayer != this) return false;
  // The list may hold the only reference, and the link is cleared after the entries go.
  const CGuiObj::TRef keep(object);
  bool removed = false;
  for (u32 i = mObjects.size(); i-- > 0;) {
    if (mObjects[i].get() != object) continue;
    mObjects.erase(mObjects.begin() + i);
    removed = true;
  }
  object->mLayer = nullptr;
  return removed;
}

void CGuiLayer::ReleaseObjects() {
  // The objects may outlive the layer (their handles, another layer later): none may keep a link to
  // a layer that no longer holds it.
  for (CGuiObj::TRef& object : mObjects)
    if (object->mLayer == this) object->mLayer = nullptr;
  mObjects.clear();
}

void CGuiLayer::RemoveAllObjects() { ReleaseObjects(); }

void CGuiLayer::Clear() {
  mCamera.reset();
  mProjCamera.reset();
  ReleaseObjects();
}

bool CGuiLayer::HasDepthFormats() {
  const u32* formats = sal::GetDeviceRecord().mFormats;
  return ((formats[kDepthFormatZ32] | formats[kDepthFormatZ16]) & 0x11u) != 0;
}

u32 CGuiLayer::GetDepthFormat() {
  const u32* formats = sal::GetDeviceRecord().mFormats;
  if ((formats[kDepthFormatZ32] & 0x11u) == 0x11u) return kDepthFormatZ32;
  if ((formats[kDepthFormatZ16] & 0x11u) == 0x11u) return kDepthFormatZ16;
  return 0;
}

void CGuiLayer::SetFilter(const dtl::CRefPtr<CFilter>& filter) {
  if (!HasDepthFormats()) return;
  mFilter = filter;
}

bool CGuiLayer::Render() {
  gal::CRenderTarget* target = CurrentTarget();
  return mFilter ? RenderFiltered(target) : RenderObjects(target);
}

bool CGuiLayer::RenderObjects(gal::CRenderTarget* target) {
  // The pass walks the objects held at its start (kept alive by the copy); one taken out by an earlier
  // object's drawing is not drawn.
  const dtl::vector<CGuiObj::TRef> pass(mObjects);
  if (pass.size() != mObjects.size()) return false;
  bool result = true;
  for (const CGuiObj::TRef& object : pass) {
    if (object->mLayer != this || !object->mVisible) continue;
    if (!object->Render(target)) result = false;
  }
  return result;
}

bool CGuiLayer::RenderFiltered(gal::CRenderTarget* target) {
  // An object's drawing may take the filter off the layer.
  const dtl::CRefPtr<CFilter> filter = mFilter;
  gal::CRenderManager* manager = RenderManager();
  if (!target || !manager) return RenderObjects(target);
  gal::TViewport viewport;
  target->GetViewport(viewport);
  const u32 width = viewport.width > 0 ? u32(viewport.width) : 0;
  const u32 height = viewport.height > 0 ? u32(viewport.height) : 0;
  // Linear filtering, edges clamped: the filter samples the colour across the whole target.
  gal::CTexture::TRef color = manager->GetTarget(width, height, kColorFormat, 1, 1, 0, 0, 0);
  // Without an offscreen colour target (an empty viewport, no memory) the objects draw as they would
  // unfiltered, rather than into whatever would be bound.
  if (!color) return RenderObjects(target);
  const u32 depthFormat = GetDepthFormat();
  gal::CTexture::TRef depth =
      depthFormat ? manager->GetTarget(width, height, depthFormat, 0, 0, 0, 0, 0) : gal::CTexture::TRef();

  // The stack is full: the layer's own state could not be restored afterwards.
  if (!target->PushState()) {
    manager->ReleaseTarget(color.get());
    if (depth) manager->ReleaseTarget(depth.get());
    return RenderObjects(target);
  }
  target->SetTargets(color.get(), depth.get());
  target->Validate();
  target->Clear(GColor<float>(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, 255);
  const bool result = RenderObjects(target);
  target->PopState();

  filter->SetInput(0, color);
  if (depth) filter->SetInput(1, depth);
  // The filter's own answer does not change the layer's.
  filter->Render();
  manager->ReleaseTarget(color.get());
  if (depth) manager->ReleaseTarget(depth.get());
  return result;
}

// ---- the manager ----

CGui::~CGui() {
  // Layer handles may outlive the manager: they must not reach it any more.
  // Nor hold a camera of the world, which goes right after the manager.
  for (CGuiLayer::TRef& layer : mLayers) {
    if (layer->mGui == this) layer->mGui = nullptr;
    layer->mCamera.reset();
    layer->mProjCamera.reset();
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
  if (layer->Init(this, name) && !mLayers.push_back(layer)) layer->mGui = nullptr;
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
  layer->mGui = nullptr;
  return 0;
}

int CGui::RemoveLayer(CGuiLayer* layer) {
  if (IndexOf(layer) < 0) return 0;
  const CGuiLayer::TRef keep(layer);
  for (u32 i = mLayers.size(); i-- > 0;)
    if (mLayers[i].get() == layer) mLayers.erase(mLayers.begin() + i);
  if (layer->mGui == this) layer->mGui = nullptr;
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
    if (!layer->Render()) result = 0;
  }
  return result;
}

}  // namespace qoz::gfx

namespace qoz {

gfxGuiObj gfxGui::CreateDebugDrawer(const qot::HashStringNS& name) const {
  return mPtr ? gfxGuiObj(gfx::CGuiDebugObj::Create(name, 0).get()) : gfxGuiObj();
}

gfxGuiSpriteBatch gfxGui::CreateSpriteBatch(const qot::HashStringNS& name) const {
  return mPtr ? gfxGuiSpriteBatch(gfx::CGuiSpriteBatchObj::Create(name).get()) : gfxGuiSpriteBatch();
}

gfxGuiScene gfxGui::CreateSceneObj(const qot::HashStringNS& name) const {
  return mPtr ? gfxGuiScene(gfx::CGuiSceneObj::Create(name).get()) : gfxGuiScene();
}

}  // namespace qoz
