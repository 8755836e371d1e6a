#pragma once
// The platform services the allocators use. Everything that bypasses the memory API to reach the
// system heap goes through here, so the allocators never depend on how the platform provides it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qot/types.h"

namespace qoz::qot::mem::plat {

inline void* Malloc(std::size_t bytes) { return std::malloc(bytes); }
inline void* Realloc(void* block, std::size_t bytes) { return std::realloc(block, bytes); }
inline void Free(void* block) { std::free(block); }

// Returns p with p + offset a multiple of alignment; the raw allocation is kept in the pointer-sized
// word in front of p, so AlignedFree needs nothing else.
inline void* AlignedAlloc(std::size_t bytes, std::size_t alignment, std::size_t offset) {
  if (alignment == 0) alignment = 16;
  const std::size_t total = bytes + alignment + offset + sizeof(void*);
  if (total < bytes) return nullptr;
  auto* raw = static_cast<unsigned char*>(std::malloc(total));
  if (!raw) return nullptr;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + offset;
  const std::uintptr_t aligned = (first + alignment - 1) / alignment * alignment;
  unsigned char* p = reinterpret_cast<unsigned char*>(aligned - offset);
  std::memcpy(p - sizeof(void*), &raw, sizeof(void*));
  return p;
}

inline void AlignedFree(void* block) {
  if (!block) return;
  void* raw;
  std::memcpy(&raw, static_cast<unsigned char*>(block) - sizeof(void*), sizeof(void*));
  std::free(raw);
}

// The default destination of allocator reports.
inline void WriteLine(const char* line) {
  std::fputs(line, stderr);
  std::fputc('\n', stderr);
}

}  // namespace qoz::qot::mem::plat
