#pragma once
// The graphics layer's pool registry: every pooled kind keeps its raw pool under a type name, so
// resources can be found by name, given back and rebuilt by walking their pools instead of keeping
// lists of their own. Kinds flagged for reload are CResource objects whose CResource part starts the
// item.
#include <new>

#include "qot/dtl/delegate.h"
#include "qot/dtl/rawPool.h"
#include "qot/strings/HashString.h"

namespace qoz::gal {

class CResource;

// The registry's pool for the name, created empty and registered when new (its owner then initialises
// it); null only when no memory is left for it.
dtl::rawPool* GetObjectPool(const qot::HashStringNS& typeName, u8 reload);
// The delegate on every live item of a registered pool; AND of the answers, true for a pool the
// registry does not hold. The delegate must not create or release items of that pool.
bool ForEachPooledObject(const dtl::rawPool* pool, const dtl::delegate<bool(void*)>& fn);
// CResource::Load on every live item of the flagged entry of that name; AND of the answers, true when
// there is no such entry. Loaders may create and release resources of any kind meanwhile.
bool ReloadPooledResources(const qot::HashStringNS& typeName);
// CResource::Invalidate on every live item of the flagged entry, the same way.
bool InvalidatePooledResources(const qot::HashStringNS& typeName);
// The first live item of the flagged entry whose resource name is the name, or null (no reference).
CResource* FindPooledResource(const qot::HashStringNS& typeName, const qot::HashStringNS& name);
// Live items of the entry (0 when absent).
u32 CountPooledObjects(const qot::HashStringNS& typeName);
// At the module's shutdown: every pool leaves the registry, and no destructor runs. An empty pool is
// destroyed; one still holding items is detached instead: its items are dropped, but their memory
// stays until the references still held to them are released (DestroyPooled then gives the room back
// without running anything, so nothing reaches the device or the pools of a restarted module), and
// the pool goes with its last item.
void DestroyObjectPools();
// Pools detached at a shutdown that still hold items.
u32 CountDetachedPools();

namespace detail {
extern u32 gDetachedPools;
// True when the item belongs to a detached pool; its room is then given back (never destructed).
bool ReleaseDetached(void* item);
}  // namespace detail

// Pooled construction: the item comes from the pool registered under typeName, set up on first use
// with the item size of T (rounded to 16 bytes, so every item keeps the memory API's alignment),
// the chunk size and the report name. Null when no item can be had.
template <class T, class... Args>
T* CreatePooled(const qot::HashStringNS& typeName, u8 reload, u32 chunkBytes, const char* poolName,
                Args&&... args) {
  static_assert(alignof(T) <= 16, "pool items are 16-byte aligned");
  dtl::rawPool* pool = GetObjectPool(typeName, reload);
  if (!pool) return nullptr;
  constexpr u32 kItemBytes = (sizeof(T) + 15u) & ~15u;
  // A chunk holds at least one item whatever size the build gives the kind.
  const u32 chunk = chunkBytes >= kItemBytes + dtl::rawPool::kTrailerBytes ? chunkBytes
                                                                           : kItemBytes + dtl::rawPool::kTrailerBytes;
  if (!pool->is_init() && !pool->init(kItemBytes, chunk, poolName)) return nullptr;
  void* item = pool->alloc();
  return item ? ::new (item) T(static_cast<Args&&>(args)...) : nullptr;
}

// Runs the destructor and gives the item back to its registered pool; an item dropped at a shutdown
// only gives back its room.
template <class T>
void DestroyPooled(const qot::HashStringNS& typeName, T* object) {
  if (!object) return;
  if (detail::gDetachedPools && detail::ReleaseDetached(object)) return;
  object->~T();
  if (dtl::rawPool* pool = GetObjectPool(typeName, 0)) pool->free(object);
}

}  // namespace qoz::gal
