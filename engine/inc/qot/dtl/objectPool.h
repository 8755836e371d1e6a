#pragma once
// qoz::dtl::objectPool<T>: a raw pool of sizeof(T) items that constructs and destroys T in them. When
// the pool is torn down, every object still in use is destroyed through _destroy.
#include <new>

#include "qot/dtl/rawPool.h"

namespace qoz::dtl {

template <class T>
class objectPool {
  static_assert(alignof(T) <= 16, "pool chunks align items to at most 16 bytes");

 public:
  objectPool() = default;
  ~objectPool() { destroy(); }
  objectPool(const objectPool&) = delete;
  objectPool& operator=(const objectPool&) = delete;

  bool init(u32 chunkBytes, const char* name, u32 flags = 0) {
    if (mPool.is_init()) clear();
    return mPool.init(sizeof(T), chunkBytes, name, flags);
  }
  // Null when the pool is not set up or out of memory.
  template <class... Args>
  T* create(Args&&... args) {
    void* p = mPool.alloc();
    return p ? ::new (p) T(static_cast<Args&&>(args)...) : nullptr;
  }
  void destroy(T* object) {
    if (!object) return;
    object->~T();
    mPool.free(object);
  }
  u32 count() const { return mPool.count(); }
  // Calls fn on every object in use; answers the AND of the results.
  bool for_each(const delegate<bool(void*)>& fn) const { return mPool.for_each_used(fn); }
  // Destroys every object in use and releases the chunks; the pool stays set up.
  void clear() {
    mPool.for_each_used(delegate<bool(void*)>(&_destroy));
    mPool.reset();
  }
  // Destroys every object in use and the pool itself.
  void destroy() {
    if (!mPool.is_init()) return;
    mPool.for_each_used(delegate<bool(void*)>(&_destroy));
    mPool.destroy();
  }
  const rawPool& pool() const { return mPool; }

  static bool _destroy(void* p) {
    static_cast<T*>(p)->~T();
    return true;
  }

 private:
  rawPool mPool;
};

}  // namespace qoz::dtl
