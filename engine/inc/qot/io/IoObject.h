#pragma once
// Objects of the file layer are allocated through the engine's memory API, so `new` and `delete`
// on them go to the installed allocator and an allocation failure gives null instead of throwing.
#include <cstddef>

#include "qot/mem/memory.h"

namespace qoz::qot::io {

struct TIoObject {
  static void* operator new(std::size_t size) noexcept {
    return size > 0xFFFFFFFFu ? nullptr : mem::Alloc(u32(size), 0, nullptr);
  }
  static void operator delete(void* block) noexcept { mem::Free(block, nullptr); }
};

}  // namespace qoz::qot::io
