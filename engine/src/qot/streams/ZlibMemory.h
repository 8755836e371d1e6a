#pragma once
// Shared by the compressed stream reader and writer: the zlib header, a z_stream's room and the
// little-endian words of the stream format.
#include <zlib.h>

#include "qot/types.h"

namespace qoz::qot::streams {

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
