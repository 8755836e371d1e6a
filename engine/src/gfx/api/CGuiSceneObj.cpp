#include "gfx/api/CGuiSceneObj.h"

#include "gfx/api/CAPI.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/VisibleSet.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

CGuiSceneObj::TRef CGuiSceneObj::Create(const qot::HashStringNS& name) {
  return TRef(cfg::CreateObject<CGuiSceneObj>(0, cfg::TMemoryMonitorInfo(), name));
}

CGuiSceneObj::CGuiSceneObj(const qot::HashStringNS& name) : CGuiObj(name) {}

CGuiSceneObj::~CGuiSceneObj() {
  for (dtl::svector<CScnFrame*>& list : mVisibleSet.mLists) list.free_mem();
}

void CGuiSceneObj::SetScene(CScene* scene) {
  // The nodes collected from the previous scene may go with it.
  if (scene != mScene.get()) mVisibleSet.Clear();
  mScene = scene;
}

bool CGuiSceneObj::Render(gal::CRenderTarget* target) {
  if (!target || !mScene) return true;
  CScnCam* camera = mLayer ? mLayer->GetCamera() : nullptr;
  if (!camera) return false;
  const GMat4x4<float> viewProjection = camera->GetViewProjection();
  const GVec3<float> eye = camera->GetPosition();
  CSpatialMgr* spatial = mScene->GetSpatialMgr();
  // The set holds plain pointers: nothing of an earlier frame may reach the renderer.
  if (spatial) CollectVisibleSet(*spatial, eye, viewProjection, mVisibleSet);
  else mVisibleSet.Clear();

  TRenderParams params;
  const dtl::svector<CScnFrame*>& objects = mVisibleSet.mLists[kVisibleObjects];
  const dtl::svector<CScnFrame*>& lights = mVisibleSet.mLists[kVisibleLights];
  // The lists hold frames; the renderer reads them as the node classes they are.
  static_assert(sizeof(CScnFrame*) == sizeof(CScnObj*), "the ranges step by the pointer size");
  params.mObjects = gal::TTypedRange<CScnObj*>(reinterpret_cast<CScnObj* const*>(objects.data()), objects.size());
  params.mLights = gal::TTypedRange<CScnLight*>(reinterpret_cast<CScnLight* const*>(lights.data()), lights.size());
  params.mCamera = camera;
  params.mSpatialMgr = spatial;
  if (const CRenderPreset* preset = TPresetHandle(CAPI::GetCurrentPresetName()).Get()) params.mSettings = preset->mParams;

  const dtl::CRefPtr<CRenderer> renderer = GetCurrentRenderer();
  return renderer && renderer->Render(params);
}

}  // namespace qoz::gfx
