// Node masks of animation layers from arbitrary bytes (binary or text form): read onto a small
// character (an object with a skeleton of a few bones), its pose table built, and an update run.
#include <cstdint>

#include "FuzzGfxStart.h"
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
    dtl::CRefPtr<gfx::CScnObj> hero(
        gfx::CWorld::CreateObject(qot::HashStringNS("hero"), qot::HashStringNS("hero"), nullptr));
    if (hero) {
      const GMat3x4<float> rest = GMat3x4<float>::Identity();
      gfx::CScnBone* skeleton = hero->AddBone(qot::HashStringNS("Skeleton"), hero.get(), rest);
      gfx::CScnBone* hip = hero->AddBone(qot::HashStringNS("hip"), skeleton, rest);
      hero->AddBone(qot::HashStringNS("leg"), hip, rest);
      hero->AddBone(qot::HashStringNS("spine"), hip, rest);
      hero->AddBone(qot::HashStringNS("hip"), skeleton, rest);
      const resRef root = manager->LoadResource(resFileId("mem/fz.msk"));
      const resLock lock(root);
      if (gfx::CAnimLayerList* list = hero->GetAnimLayerList()) {
        if (gfx::CAnimLayer* layer = list->CreateLayer(qot::HashStringNS("l"), lock)) {
          layer->GetPoseTable();
          // The same mask read from under the skeleton's root.
          layer->Bind(skeleton);
          layer->SetNodeMask(lock);
          layer->GetPoseTable();
        }
        list->Update(16);
      }
      hero->SetAnimLayerList(nullptr);
      hero->Reset();
    }
  }
  manager->PurgeUnused();
  fuzz::ReleaseResources();
  return 0;
}
