// Light descriptions from arbitrary bytes (binary or text form), read into an irradiance volume the
// way the scene loaders do: whatever probes and tetrahedra are taken must be walkable from any
// cached index, and blending them into an object's light cache must stay inside the lists.
#include <cstdint>

#include "FuzzGfxStart.h"
#include "gfx/api/CIrradianceVolume.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CObjLightCache.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"
#include "gfx/desc/NodeDesc.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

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
    const resRef root = manager->LoadResource(resFileId("mem/fz.lgt"));
    const resLock lock(root);
    dtl::CRefPtr<gfx::CScnLight> light(gfx::CWorld::CreateLight(qot::HashStringNS("v"), nullptr, 3));
    dtl::CRefPtr<gfx::CScnObj> object(gfx::CWorld::CreateObject(qot::HashStringNS("o"), qot::HashStringNS("o"), nullptr));
    gfx::CIrradianceVolume* volume = gfx::CScnLight::AsIrradianceVolume(light.get());
    if (volume && object) {
      gfx::LoadLightDesc(lock, *volume, resLock(), qotTaskQueue());
      gfx::CObjLightCache* cache = object->GetLightCache();
      const float points[4][3] = {{0, 0, 0}, {1, 2, 3}, {-50, 7, 0.5f}, {1e6f, -1e6f, 3}};
      for (const auto& p : points) {
        object->SetLocalPosition(GVec3<float>(p[0], p[1], p[2]));
        for (s32 start : {0, 1, -1, 1 << 30}) {
          s32 cached = start;
          float weights[4];
          volume->FindTetrahedron(GVec3<float>(p[0], p[1], p[2]), cached, weights);
        }
        if (cache) {
          cache->Reset(1);
          cache->ConsiderLight(volume);
        }
      }
      volume->UpdateBounds(1);
      res::EditRes edit;
      res::CEditResRef dict = edit.Root();
      dict.SetType(res::TYPE_DICT);
      gfx::SaveLightDesc(*volume, dict);
    }
  }
  manager->PurgeUnused();
  fuzz::ReleaseResources();
  return 0;
}
