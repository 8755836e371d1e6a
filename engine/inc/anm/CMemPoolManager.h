#pragma once
// qoz::anm::CMemPoolManager: the fixed-size pools that players, fade players, root players and
// mixers come from, so that starting and stopping animations does not call the general allocator
// per object. The fifth pool is named for queues; nothing takes items from it.
#include "qot/dtl/rawPool.h"

namespace qoz::anm {

class CMemPoolManager {
 public:
  enum EPool : u32 { kAnimPlayers, kFadePlayers, kRootPlayers, kMixers, kQueues, kPoolCount };
  // A chunk holds eight items' worth of bytes: seven items beside the chunk's trailer.
  static constexpr u32 kItemsPerChunkBytes = 8;

  CMemPoolManager();
  ~CMemPoolManager();
  CMemPoolManager(const CMemPoolManager&) = delete;
  CMemPoolManager& operator=(const CMemPoolManager&) = delete;

  dtl::rawPool& GetPool(EPool pool) { return mPools[pool]; }
  const dtl::rawPool& GetPool(EPool pool) const { return mPools[pool]; }
  static const char* GetPoolName(EPool pool);
  static u32 GetPoolFlags(EPool pool);
  static u32 GetItemSize(EPool pool);

  // Constructs a T in an item of the pool; null when the pool has no item or a T does not fit.
  template <class T, class... Args>
  T* Create(EPool pool, Args&&... args) {
    if (sizeof(T) > mPools[pool].item_size()) return nullptr;
    void* item = mPools[pool].alloc();
    return item ? ::new (item) T(static_cast<Args&&>(args)...) : nullptr;
  }
  // Runs the object's destructor and gives its item back; null is ignored.
  template <class T>
  void Release(EPool pool, T* object) {
    if (!object) return;
    object->~T();
    mPools[pool].free(object);
  }

 private:
  dtl::rawPool mPools[kPoolCount];
};

}  // namespace qoz::anm
