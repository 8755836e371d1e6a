#pragma once
// The platform services the allocators use. Everything that bypasses the memory API to reach the
// system heap goes through here.
#include "qot/types.h"
#include "sal/crt.h"

namespace qoz::qot::mem::plat {

inline void* Malloc(std::size_t bytes) { return sal::Malloc(bytes); }
inline void* Realloc(void* block, std::size_t bytes) { return sal::Realloc(block, bytes); }
inline void Free(void* block) { sal::Free(block); }

// Returns p with p + offset a multiple of alignment (a power of two); AlignedFree needs nothing else.
inline void* AlignedAlloc(std::size_t bytes, std::size_t alignment, std::size_t offset) {
  return sal::AlignedAlloc(bytes, alignment, offset);
}
inline void AlignedFree(void* block) { sal::AlignedFree(block); }

// The default destination of allocator reports.
inline void WriteLine(const char* line) { sal::PrintLine(line); }

}  // namespace qoz::qot::mem::plat
