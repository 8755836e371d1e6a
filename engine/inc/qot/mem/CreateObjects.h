#pragma once
// Object construction over the memory API. Arrays record their element count in the array block so
// that DestroyObjects can find it again.
#include <new>
#include <type_traits>

#include "qot/mem/memory.h"
#include "qot/types.h"

namespace qoz::cfg {

// Stands for the allocation site.
struct TMemoryMonitorInfo {};

template <class T, class... Args>
T* CreateObject(int category, const TMemoryMonitorInfo& = TMemoryMonitorInfo(), Args&&... args) {
  static_assert(alignof(T) <= 16, "the memory API aligns blocks to 16 bytes");
  void* block = qot::mem::Alloc(sizeof(T), category, nullptr);
  return block ? ::new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

// Null when count is 0 or the block cannot be allocated.
template <class T>
T* CreateObjects(int category, unsigned count, const TMemoryMonitorInfo& = TMemoryMonitorInfo()) {
  static_assert(alignof(T) <= 16, "the memory API aligns blocks to 16 bytes");
  const u64 bytes = static_cast<u64>(count) * sizeof(T);
  if (!count || bytes > 0xFFFFFFFFull) return nullptr;
  T* items = static_cast<T*>(qot::mem::AllocArray(static_cast<u32>(bytes), count, category, nullptr));
  if (!items) return nullptr;
  for (unsigned i = 0; i < count; ++i) ::new (static_cast<void*>(items + i)) T();
  return items;
}

// Destroys the elements last to first and frees the array block; null is ignored.
template <class T>
void DestroyObjects(int category, T* items, const TMemoryMonitorInfo& = TMemoryMonitorInfo()) {
  (void)category;
  if (!items) return;
  for (u32 i = qot::mem::GetArrayCount(items); i-- > 0;) items[i].~T();
  qot::mem::FreeArray(items, nullptr);
}

// Destroys one object and frees its block; null is ignored. A polymorphic object is freed from its
// most-derived address, so a base pointer of any position works.
template <class T>
void DestroyObject(int category, T* object, const TMemoryMonitorInfo& = TMemoryMonitorInfo()) {
  (void)category;
  if (!object) return;
  void* block;
  if constexpr (std::is_polymorphic_v<T>) block = const_cast<void*>(dynamic_cast<const volatile void*>(object));
  else block = const_cast<void*>(static_cast<const void*>(object));
  object->~T();
  qot::mem::Free(block, nullptr);
}

}  // namespace qoz::cfg
