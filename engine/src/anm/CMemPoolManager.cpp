#include "anm/CMemPoolManager.h"

#include "anm/CAnimPlayer.h"
#include "anm/CFadeQueue.h"
#include "anm/CMixer.h"
#include "anm/CRootPlayer.h"
#include "qot/dtl/delegate.h"

namespace qoz::anm {
namespace {

struct TPoolDesc {
  const char* name;
  u32 flags;
  u32 itemSize;
};

// Item sizes are those of the player classes that the pools hold.
constexpr TPoolDesc kPools[CMemPoolManager::kPoolCount] = {
    {"Pool for Anim Players", 0, u32(sizeof(CAnimPlayer))},
    {"Pool for Fade Players", 1, u32(sizeof(CFadePlayer))},
    {"Pool for Root Players", 2, u32(sizeof(CRootPlayer))},
    {"Pool for Mixers ", 3, u32(sizeof(CMixer))},
    {"Pool for Queues", 5, 128},
};

}  // namespace

CMemPoolManager::CMemPoolManager() {
  for (u32 i = 0; i < kPoolCount; ++i)
    mPools[i].init(kPools[i].itemSize, kPools[i].itemSize * kItemsPerChunkBytes, kPools[i].name, kPools[i].flags);
}

namespace {
bool DestroyRootPlayer(void* item) {
  static_cast<CRootPlayer*>(item)->~CRootPlayer();
  return true;
}
bool DestroyAnimPlayer(void* item) {
  static_cast<CAnimPlayer*>(item)->~CAnimPlayer();
  return true;
}
// Every fade player of the pool is visited: each goes alone, without the chain it owns.
bool DestroyFadePlayer(void* item) {
  CFadePlayer* player = static_cast<CFadePlayer*>(item);
  player->DetachPrevious();
  player->~CFadePlayer();
  return true;
}
bool DestroyMixer(void* item) {
  static_cast<CMixer*>(item)->~CMixer();
  return true;
}
}  // namespace

CMemPoolManager::~CMemPoolManager() {
  // Players still held when the module goes down: their handles find the API gone and leave them,
  // so their resources are let go here.
  mPools[kAnimPlayers].for_each_used(dtl::static_delegate<bool(void*), &DestroyAnimPlayer>());
  mPools[kFadePlayers].for_each_used(dtl::static_delegate<bool(void*), &DestroyFadePlayer>());
  mPools[kRootPlayers].for_each_used(dtl::static_delegate<bool(void*), &DestroyRootPlayer>());
  mPools[kMixers].for_each_used(dtl::static_delegate<bool(void*), &DestroyMixer>());
}

const char* CMemPoolManager::GetPoolName(EPool pool) { return pool < kPoolCount ? kPools[pool].name : ""; }
u32 CMemPoolManager::GetPoolFlags(EPool pool) { return pool < kPoolCount ? kPools[pool].flags : 0; }
u32 CMemPoolManager::GetItemSize(EPool pool) { return pool < kPoolCount ? kPools[pool].itemSize : 0; }

}  // namespace qoz::anm
