// Group files from arbitrary bytes (binary or text form): the node tree under "Scene" read into a
// group at once, read again over itself as a reload would, read with a task queue that is then run
// and dropped half way, and written back as the tools would. The same bytes serve every file name,
// so visuals, shaders and meshes given as file ids name a file that exists.
#include <cstdint>

#include "gfx/api/CManager.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CWorld.h"
#include "gfx/desc/NodeDesc.h"
#include "qot/mem/CreateObjects.h"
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
  gfx::CWorld* world = gfx::CWorld::Get();
  if (!manager || !world) return 0;
  {
    dtl::CRefPtr<gfx::CScene> scene(world->CreateScene(qot::HashStringNS("fuzz")));
    const resRef root = manager->LoadResource(resFileId("mem/fz.grp"));
    const resLock lock(root);
    if (scene) {
      gfx::CScnGrp* group = scene->GetOrCreateGroup(qot::HashStringNS("g"));
      if (group) {
        gfx::LoadGroupDesc(lock, *group, resLock(), qotTaskQueue());
        gfx::LoadGroupDesc(lock, *group, lock, qotTaskQueue());
        res::EditRes edit;
        res::CEditResRef dict = edit.Root();
        dict.SetType(res::TYPE_DICT);
        gfx::SaveFrameDesc(*group, dict);
        group->DetachAll();
        qotTaskQueue queue(cfg::CreateObject<qot::CTaskQueue>(0, cfg::TMemoryMonitorInfo(), qot::HashStringNS("q"),
                                                              int(qot::ETaskQueueKind_Sequential)));
        gfx::LoadGroupDesc(lock, *group, resLock(), queue);
        qot::TStopwatch watch;
        watch.Restart();
        for (int i = 0; i < 8 && qot::GetQueueState(queue) == qot::ETaskState_Running; ++i)
          queue->Run(watch, qot::CTaskQueue::kNoTimeLimit, true);
        gfx::ForgetVisualLoads(queue);
      }
      scene->Clear();
      world->DestroyScene(scene.get());
    }
  }
  manager->PurgeUnused();
  fuzz::ReleaseResources();
  return 0;
}
