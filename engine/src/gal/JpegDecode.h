#pragma once
// Baseline JPEG decoding from memory, line by line, into engine-allocated or caller-given pixels.
#include "qot/types.h"

namespace qoz::gal {

struct TJpegRequest {
  u32 mBytesPerTexel = 4;  // 1, 3 or 4
  // The sides the image must have (0 = any) and the largest side taken; checked before any pixel
  // memory is touched, since the file's header alone decides how much would be written.
  u32 mWidth = 0;
  u32 mHeight = 0;
  u32 mMaxSide = 4096;
  // Written instead of a new buffer when set; it holds mWidth x mHeight x mBytesPerTexel bytes.
  u8* mDestination = nullptr;
};

struct TJpegInfo {
  u32 mWidth = 0;
  u32 mHeight = 0;
  u32 mComponents = 0;  // 1 grey, 3 colour
};

// The pixels (the destination, or a new engine buffer the caller frees), or null when the request is
// malformed or the file cannot be decoded as asked. A new buffer is freed again on failure.
// Per texel: 1 from colour is the luminance (19595 R + 38470 G + 7471 B + 32768) >> 16; 3 from grey
// repeats the sample; 4 from colour has alpha 255; 4 from grey writes only the alpha byte of a given
// destination and grey, grey, grey, 255 into a new buffer.
u8* DecompressJPEGFromMemory(const u8* bytes, u64 size, const TJpegRequest& request, TJpegInfo& info);

}  // namespace qoz::gal
