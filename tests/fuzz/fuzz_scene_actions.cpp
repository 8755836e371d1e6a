// Scene action descriptions from arbitrary bytes (binary or text form): read as a trigger's action
// list, read again over itself and over nothing as live edits would, run (prepare, ready, execute,
// undo, end) against a scene with a few groups and a camera; then read as a sequence, played
// forwards and backwards over scene updates, re-read while playing and stopped.
#include <cstdint>

#include "gfx/api/CManager.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CWorld.h"
#include "gfx/desc/ActionDesc.h"
#include "qot/mem/CreateObjects.h"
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
    const resRef root = manager->LoadResource(resFileId("mem/fz.trg"));
    const resLock lock(root);
    if (scene) {
      for (const char* name : {"a", "b", "g"}) {
        gfx::CScnGrp* group = scene->GetOrCreateGroup(qot::HashStringNS(name));
        if (group) group->SetEnabled(true);
      }
      if (gfx::CScnGrp* g = scene->FindGroup(qot::HashStringNS("g"))) g->CreateCamera(qot::HashStringNS("c"), qot::HashStringNS("c"));
      scene->AddAnim(qot::HashStringNS("x"), resFileId("mem/fz.anm"), 0.5f, -1.0f, 0, 10, 3);

      dtl::CRefPtr<gfx::CScnTrigger> trigger = scene->GetOrCreateTrigger(qot::HashStringNS("t"), resFileId());
      if (trigger) {
        gfx::LoadTriggerDesc(lock, *trigger, resLock());
        gfx::LoadTriggerDesc(lock, *trigger, lock);
        trigger->StartPreparation();
        trigger->AreActionsReady();
        trigger->ExecuteActions();
        trigger->UndoActions();
        trigger->EndActions();
        gfx::LoadActionList(resLock(), *trigger, lock);
      }
      dtl::CRefPtr<gfx::CScnSequence> sequence = scene->GetOrCreateSequence(qot::HashStringNS("s"), resFileId());
      if (sequence) {
        gfx::LoadSequenceDesc(lock, *sequence, resLock(), qotTaskQueue());
        sequence->SetLoop(true);
        sequence->Play(1.0f, 1, 50);
        for (int i = 0; i < 4; ++i) scene->Update(300);
        gfx::LoadSequenceDesc(lock, *sequence, lock, qotTaskQueue());
        sequence->Play(-2.0f, 0, 0);
        scene->Update(700);
        sequence->Stop(true);
      }
      scene->Clear();
      world->DestroyScene(scene.get());
    }
  }
  manager->PurgeUnused();
  fuzz::ReleaseResources();
  return 0;
}
