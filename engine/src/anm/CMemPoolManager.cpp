#include "anm/CMemPoolManager.h"

namespace qoz::anm {
namespace {

struct TPoolDesc {
  const char* name;
  u32 flags;
  u32 itemSize;
};

// Item sizes are those of the player classes that the pools hold.
constexpr TPoolDesc kPools[CMemPoolManager::kPoolCount] = {
    {"Pool for Anim Players", 0, 256},
    {"Pool for Fade Players", 1, 256},
    {"Pool for Root Players", 2, 256},
    {"Pool for Mixers ", 3, 128},
    {"Pool for Queues", 5, 128},
};

}  // namespace

CMemPoolManager::CMemPoolManager() {
  for (u32 i = 0; i < kPoolCount; ++i)
    mPools[i].init(kPools[i].itemSize, kPools[i].itemSize * kItemsPerChunkBytes, kPools[i].name, kPools[i].flags);
}

const char* CMemPoolManager::GetPoolName(EPool pool) { return pool < kPoolCount ? kPools[pool].name : ""; }
u32 CMemPoolManager::GetPoolFlags(EPool pool) { return pool < kPoolCount ? kPools[pool].flags : 0; }
u32 CMemPoolManager::GetItemSize(EPool pool) { return pool < kPoolCount ? kPools[pool].itemSize : 0; }

}  // namespace qoz::anm
