// Animation resources from arbitrary bytes (binary or text form), loaded through the animation
// module as a data file would be, then decoded at times taken from the input: every provider's
// output and the position, rotation and scale getters at element indices inside and outside.
// The same bytes also serve as "mem/skel.anm", so a header reference can name a file that exists
// (itself included). An anim player, a root player and a fade queue then play it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "anm/AnmModule.h"
#include "anm/CAPI.h"
#include "anm/CAnimPlayer.h"
#include "anm/CAnimRes.h"
#include "anm/CFadeQueue.h"
#include "anm/CRootPlayer.h"
#include "anm/CCodecMgr.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/memory.h"
#include "qot/modules/IModule.h"
#include "qot/modules/Services.h"
#include "qot/ptable/CPropHolder.h"
#include "res/CResManager.h"
#include "res/ResModule.h"
#include "FuzzOneFileSystem.h"

using namespace qoz;

namespace {

fuzz::COneFileSystem gFiles;

bool Start() {
  qot::mem::RegisterDefaultFactories();
  qot::mem::InstallAllocators();
  CreatePropHolder();
  anm::GetModule();
  res::GetModule();
  qot::LoadModules("res anm");
  qot::io::CFileSystem::Instance()->Mount(qot::io::CPath::Normalize("mem"), 10, &gFiles);
  return anm::GetAPI() != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size > (1u << 20)) return 0;
  gFiles.Set(data, size);
  {
    anm::CAnimResRef a = anm::LoadAnimRes(resFileId("mem/fz.anm"));
    if (a.IsValid()) {
      float times[10] = {-1.0f, 0.0f, 0.5f, std::nanf(""), 1e9f, float(a->GetFrameCount()), 0, 0, 0, 0};
      for (u32 i = 0; i < 4 && i < size; ++i) times[6 + i] = float(data[i]) / 16.0f - 1.0f;
      anm::CCodecMgr* codecs = a->GetCodecMgr();
      a->AcquireCodecs();
      a->AcquireTransformCodecs();
      for (float t : times) {
        for (u32 p = 0; p <= codecs->GetProviderCount(); ++p) {
          const anm::CAnimProvider::TOutput out = codecs->GetOutput(t, p);
          // Every decoded byte is read, so a write past the output or an unwritten read shows.
          u8 sum = 0;
          for (u64 b = 0; b < u64(out.count) * out.elemSize; ++b) sum = u8(sum + static_cast<const u8*>(out.data)[b]);
          (void)sum;
        }
        for (u32 e : {0u, 1u, 7u, 40000u}) {
          codecs->GetPosition(t, e);
          codecs->GetRotation(t, e);
          codecs->GetScale(t, e);
        }
      }
      a->ReleaseTransformCodecs();
      a->ReleaseCodecs();
      // The whole road: a binder over the skeleton's own table, a player writing frames into it, root motion.
      anm::TPlayParams params;
      params.mirror = size && (data[0] & 1);
      anm::CAnimPlayerRef player = anm::CreateAnimPlayer(a, params);
      anm::CRootPlayerRef root = anm::CreateRootPlayer(a, params);
      for (float t : times) {
        anm::SetFrame(player, t);
        anm::GetGlobalOutput(player);
        if (root.IsValid()) {
          root.Get()->Advance(anm::ToInt(t) & 0xFFFF);
          anmTransform motion;
          root.Get()->TakeRootMotion(motion);
        }
      }
      // And through a fade queue: the animation fading over itself into the player's table.
      anm::CFadeQueueRef queue = anm::CreateFadeQueue();
      if (queue.IsValid()) {
        queue->SetOutput(anm::GetOutput(player));
        const s32 id = queue->Play(a, params, anm::TFadeParams());
        queue->AddTimeEvent(id, 0);
        queue->Play(a, params, anm::TFadeParams());
        for (float t : times) {
          anmTransform motion;
          queue->Update(anm::ToInt(t) & 0xFFF, motion);
          queue->Evaluate();
          queue->SetEventsConsumed();
        }
      }
    }
  }
  res::CResManager* manager = qot::GetResManager();
  if (manager)
    while (manager->ReleaseUnused(-1) != 0) {
    }
  return 0;
}
