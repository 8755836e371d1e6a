// What every broad phase shares beyond its interface: the class-word check, the spatial hash's grid
// from the owners' settings and the choice of broad phase by type word.
#include <cmath>

#include "phy/col/bp/CBruteForceBP.h"
#include "phy/col/bp/CSpatialHashBP.h"
#include "phy/col/bp/CSweepAndPruneBP.h"
#include "phy/col/bp/CVolTreeBP.h"
#include "phy/col/bp/IBroadPhase.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::phy::bp {

bool CheckProxyClass(u32 cls) {
  const bool ok = (cls & (BPC_Regular | BPC_Boundary)) != 0;
  QOZ_ASSERT_MSG(ok, "IBroadPhase: class word 0x%x is neither regular nor boundary", cls);
  return ok;
}

TGridParams ComputeGridParams(const GVec3<float>& gridSize, const GVec3<float>& cellLength,
                              const GVec3<float>& factor) {
  // The hash's cell table has 16-bit indices, so no axis can usefully hold more cells than this;
  // the bound also keeps the conversion defined for settings that divide by zero.
  constexpr float kMaxCount = 65535.0f;
  TGridParams out{};
  for (u32 a = 0; a < 3; ++a) {
    const float q = gridSize[a] * factor[a] / cellLength[a];
    s32 n = 1;
    if (q >= 2.0f) n = q < kMaxCount ? static_cast<s32>(q) : static_cast<s32>(kMaxCount);
    out.mCounts[a] = n;
    out.mCellSizes[a] = gridSize[a] / static_cast<float>(n);
  }
  return out;
}

IBroadPhase* CreateBroadPhase(u32 type, u16 capacity, const GVec3<float>& gridSize, const GVec3<float>& cellLength,
                              const GVec3<float>& factor) {
  switch (type) {
    case BPType_BruteForce: return cfg::CreateObject<CBruteForceBP>(0, {}, capacity);
    case BPType_VolTree:
      return cfg::CreateObject<CVolTreeBP>(0, {}, capacity, CVolTreeBP::kDefaultAxisCount,
                                           CVolTreeBP::kDefaultMaxLeafItems, CVolTreeBP::kDefaultMinSplitExtent);
    case BPType_SpatialHash: {
      const TGridParams g = ComputeGridParams(gridSize, cellLength, factor);
      if (!CSpatialHashBP::CheckParams(capacity, g.mCounts, g.mCellSizes)) return nullptr;
      return cfg::CreateObject<CSpatialHashBP>(0, {}, capacity, g.mCounts, g.mCellSizes);
    }
    case BPType_SweepAndPrune: return cfg::CreateObject<CSweepAndPruneBP>(0, {}, capacity);
    default:
      QOZ_ASSERT_MSG(false, "CreateBroadPhase: no broad-phase type %u", type);
      return nullptr;
  }
}

void DestroyBroadPhase(IBroadPhase* bp) { cfg::DestroyObject(0, bp); }

}  // namespace qoz::phy::bp
