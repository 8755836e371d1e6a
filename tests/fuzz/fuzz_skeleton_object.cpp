// Animations from arbitrary bytes (binary or text form) made into skeleton objects and played on
// them: the object built from the skeleton, its base animation and a layer playing the same clip,
// a few updates (with root motion), a property animator and the root-motion controller.
#include <cstdint>

#include "FuzzGfxStart.h"
#include "anm/CAnimRes.h"
#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"

using namespace qoz;

namespace {

fuzz::COneFileSystem gFiles;

bool Start() { return fuzz::StartGfxWithoutGpu(gFiles); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size > (1u << 20)) return 0;
  gFiles.Set(data, size);
  gfx::CManager* manager = gfx::CManager::Get();
  if (!manager) return 0;
  {
    const anm::CAnimResRef animation = anm::LoadAnimRes(resFileId("mem/fz.anm"));
    dtl::CRefPtr<gfx::CScnObj> hero(gfx::CWorld::CreateSkeletonObject(qot::HashStringNS("hero"), animation));
    if (hero) {
      if (gfx::CAnimLayerList* list = hero->GetAnimLayerList()) {
        list->SetForceRootMotion(true);
        list->GetAnimation().Apply(animation, anm::TPlayParams(), 0);
        if (gfx::CAnimLayer* layer = list->CreateLayer(qot::HashStringNS("l"), resLock()))
          layer->PlayFaded(animation, anm::TPlayParams(), 50, 50);
        hero->GetPropAnimator()->Play(animation, anm::TPlayParams(), 0);
        for (int ms : {0, 16, 333, 1000}) hero->Update(ms);
        const dtl::CRefPtr<gfx::CRootMotionController> controller = gfx::CRootMotionController::Create();
        hero->SetController(controller.get());
        hero->Update(16);
        hero->SetController(nullptr);
      }
      hero->Reset();
    }
  }
  manager->PurgeUnused();
  fuzz::ReleaseResources();
  return 0;
}
