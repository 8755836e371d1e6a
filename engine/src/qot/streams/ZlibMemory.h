#pragma once
// zlib's allocation hooks routed through the engine's memory API.
#include <zlib.h>

#include "qot/mem/memory.h"

namespace qoz::qot::streams {

inline voidpf ZAlloc(voidpf, uInt items, uInt size) {
  const u64 bytes = u64(items) * size;
  if (!bytes || bytes > 0xFFFFFFFFu) return Z_NULL;
  return mem::Alloc(u32(bytes), 0, nullptr);
}

inline void ZFree(voidpf, voidpf block) { mem::Free(block, nullptr); }

// Room for a z_stream at the start of a work area, keeping what follows 16-byte aligned.
constexpr u32 kZStreamRoom = (sizeof(z_stream) + 15) & ~15u;

inline void Put32(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
  p[2] = u8(v >> 16);
  p[3] = u8(v >> 24);
}

inline u32 Get32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

}  // namespace qoz::qot::streams
