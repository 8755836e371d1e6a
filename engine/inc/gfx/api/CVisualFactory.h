#pragma once
// How each visual kind is made and destroyed: one factory per kind (a static of the kind's source
// file) with an item pool of its own that exists from the first visual of the kind to the deletion
// of its last. The kind's description reader fills a new visual; one that fails to read goes back
// to the pool at once.
#include <new>

#include "gfx/api/CVisual.h"
#include "qot/dtl/rawPool.h"
#include "qot/mem/CreateObjects.h"
#include "res/resLock.h"
#include "res/resRef.h"

namespace qoz::gfx {

template <class T>
class CVisualFactory {
 public:
  // Calls the visual's Init with flags 0, then reads its keys; false leaves the visual to be destroyed.
  using TReader = bool (*)(T& visual, const resLock& description);

  explicit CVisualFactory(TReader reader) : mReader(reader) {}
  // A pool that still holds visuals is left to them.
  ~CVisualFactory() { DropIfEmpty(); }
  CVisualFactory(const CVisualFactory&) = delete;
  CVisualFactory& operator=(const CVisualFactory&) = delete;

  // Uncounted: the caller takes the first reference. Null when no item can be had or the
  // description does not read.
  CVisual* visual_create(const resRef& description, const qot::HashStringNS& kind) {
    return visual_create(resLock(description), kind);
  }
  // The same for a description anywhere in a resource (a visual entry of a node description).
  CVisual* visual_create(const resLock& lock, const qot::HashStringNS& kind) {
    if (!mPool) {
      mPool = cfg::CreateObject<dtl::rawPool>(0);
      if (!mPool) return nullptr;
      if (!mPool->init(sizeof(T), kChunkBytes, kind.IsEmpty() ? "visual" : kind.c_str())) {
        DropPool();
        return nullptr;
      }
    }
    static_assert(alignof(T) <= 16, "pool items are 16-byte aligned");
    void* item = mPool->alloc();
    if (!item) {
      DropIfEmpty();
      return nullptr;
    }
    T* visual = ::new (item) T();
    if (mReader && mReader(*visual, lock)) return visual;
    Free(visual);
    return nullptr;
  }
  // Destroys the visual (null only checks the pool) and frees the pool once it holds no item.
  void visual_delete(CVisual* visual) {
    if (!mPool) return;
    if (visual) Free(static_cast<T*>(visual));
    else DropIfEmpty();
  }
  bool HasPool() const { return mPool != nullptr; }
  u32 GetCount() const { return mPool ? mPool->count() : 0; }

 private:
  static constexpr u32 kChunkBytes = 16384;

  void Free(T* visual) {
    visual->~T();
    mPool->free(visual);
    DropIfEmpty();
  }
  void DropIfEmpty() {
    if (mPool && mPool->count() == 0) DropPool();
  }
  void DropPool() {
    if (mPool) cfg::DestroyObject(0, mPool);
    mPool = nullptr;
  }

  TReader mReader;
  dtl::rawPool* mPool = nullptr;
};

}  // namespace qoz::gfx
