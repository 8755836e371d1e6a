// An effects file is data: whatever its entries hold, reading them keeps defaults for what does not
// convert, and every effect it describes can be launched, stepped, updated and cancelled without
// reading out of bounds or running without end.
#include <cstdint>

#include "FuzzGameDocument.h"
#include "Level/CEffectSystem.h"
#include "res/CRes.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  CEffectSystem effects(nullptr, TEffectName("FXManager_fuzz"));
  if (!effects.LoadRoot(resLock(&resource))) return 0;
  effects.LoadRoot(resLock(&resource));  // every entry replaced once
  effects.PrepareTraces();
  dtl::vector<TEffectName> names;
  for (const auto& entry : effects.GetGlobalDescs()) names.push_back(entry.first);
  for (u32 i = 0; i < names.size() && i < 64; ++i) {
    for (s32 type = -1; type < 3; ++type) effects.LaunchByName(names[i], GVec3<float>(), GVec3<float>(0, 0, 1), type);
  }
  for (int step = 0; step < 40; ++step) {
    effects.Update(33);
    effects.UpdateEffect(step, GVec3<float>(1, 2, 3), nullptr, step % 2 == 0);
    if (step % 3 == 0) effects.Cancel(step);
  }
  effects.UnloadAll();
  return 0;
}
