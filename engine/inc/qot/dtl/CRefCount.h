#pragma once
// qoz::dtl::CRefCount: the base of counted objects. The holder that drops the count from 1 to 0
// calls Destroy, which by default destroys the object and gives its memory back to the memory API;
// objects created with new come from the memory API through the class's own operators.
#include <cstddef>

#include "qot/mem/memory.h"
#include "qot/types.h"

namespace qoz::dtl {

class CRefCount {
 public:
  CRefCount() = default;
  CRefCount(const CRefCount&) : mRefCount(0) {}
  CRefCount& operator=(const CRefCount&) { return *this; }
  virtual ~CRefCount() = default;
  virtual void Destroy() { delete this; }

  void AddRef() { ++mRefCount; }
  void Release() {
    if (--mRefCount == 0) Destroy();
  }
  s32 GetRefCount() const { return mRefCount; }

  // A null answer makes the new-expression yield null without running the constructor.
  static void* operator new(std::size_t size) noexcept { return qot::mem::Alloc(u32(size), 0, nullptr); }
  static void operator delete(void* p) noexcept { qot::mem::Free(p, nullptr); }
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}

 protected:
  s32 mRefCount = 0;
};

}  // namespace qoz::dtl
