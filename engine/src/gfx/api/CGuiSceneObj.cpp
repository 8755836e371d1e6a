#include "gfx/api/CGuiSceneObj.h"

#include "gfx/api/CAPI.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

CGuiSceneObj::TRef CGuiSceneObj::Create(const qot::HashStringNS& name) {
  return TRef(cfg::CreateObject<CGuiSceneObj>(0, cfg::TMemoryMonitorInfo(), name));
}

CGuiSceneObj::CGuiSceneObj(const qot::HashStringNS& name) : CGuiObj(name) {}

CGuiSceneObj::~CGuiSceneObj() {
  for (dtl::svector<CScnFrame*>& list : mVisibleSet.mLists) list.free_mem();
}

void CGuiSceneObj::SetScene(CScene* scene) { mScene = scene; }

bool CGuiSceneObj::Render(gal::CRenderTarget* target) {
  if (!target || !mScene) return true;
  CScnCam* camera = mLayer ? mLayer->GetCamera() : nullptr;
  if (!camera) return false;
  return false;
}

}  // namespace qoz::gfx
