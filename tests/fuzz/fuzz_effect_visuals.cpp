// Effect visual descriptions from arbitrary bytes (binary or text form): the same bytes read as a
// tracer, a tail, a ray, a bone tail and a lens flare, each visual updated on an object with a bone
// as a scene would (and read again in place half way), then written back where its kind has a writer. The same bytes serve every file
// name, so shaders given as file ids name a file that exists.
#include <cstdint>

#include "gfx/api/CManager.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CWorld.h"
#include "gfx/visuals/EffectVisuals.h"
#include "res/EditRes.h"
#include "FuzzGfxStart.h"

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
    const resRef root = manager->LoadResource(resFileId("mem/fz.vis"));
    u32 count = 0;
    const gfx::TEffectKind* kinds = gfx::GetEffectKinds(count);
    dtl::CRefPtr<gfx::CScnObj> object(
        gfx::CWorld::CreateObject(qot::HashStringNS("fz"), qot::HashStringNS("fz"), nullptr));
    gfx::CScnBone* bone = object ? object->AddBone(qot::HashStringNS("a"), object.get(), GMat3x4<float>::Identity()) : nullptr;
    for (u32 k = 0; k < count; ++k) {
      gfx::CVisual::TRef visual = manager->CreateVisual(root, kinds[k].mName());
      if (!visual) continue;
      if (object) object->AddVisual(qot::HashStringNS("v"), visual.get(), 0xFFFFFFFFu);
      for (int step = 0; step < 6; ++step) {
        // Half way, the description is read again into the same visual, as a reloaded scene does.
        if (step == 3 && !root.IsEmpty()) kinds[k].mRead(resLock(root), *visual, resLock(), qotTaskQueue());
        if (object) object->SetLocalPosition(GVec3<float>(float(step), 0, 0));
        if (bone) bone->SetLocalPosition(GVec3<float>(0, float(step), 0));
        visual->Update(0.03f);
      }
      if (kinds[k].mSave) {
        res::EditRes edit;
        res::CEditResRef dict = edit.Root();
        dict.SetType(res::TYPE_DICT);
        kinds[k].mSave(*visual, dict);
      }
      if (object) object->RemoveVisualAt(0);
    }
  }
  manager->PurgeUnused();
  fuzz::ReleaseResources();
  return 0;
}
