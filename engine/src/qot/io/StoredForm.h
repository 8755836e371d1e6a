#pragma once
// Helpers for files handed over in their stored form (a compressed stream and its plain size).
#include "qot/types.h"

namespace qoz::qot::io {

// A compressed stream never expands its input more than deflate can (about 1,032 to 1); a plain
// size beyond that for the given stream is a lie, and believing it would size an allocation.
inline bool IsPlausiblePlainSize(u32 dataSize, u32 plainSize) {
  return u64(plainSize) <= u64(dataSize) * 1040u + 65536u;
}

// Decodes a compressed stream into exactly plainSize bytes at out. False when the stream is
// corrupt, yields fewer bytes, or (for the compressing methods) goes on past plainSize.
bool DecodeStoredForm(const void* data, u32 dataSize, u32 plainSize, void* out);

}  // namespace qoz::qot::io
