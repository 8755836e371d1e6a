#pragma once
// The texture loader's view of a description's images, and the steps that turn images the device
// cannot take into ones it can: decoding of encoded images and conversion of pixel formats.
#include "qot/types.h"

namespace qoz::gal {

struct TTextureMip {
  const u8* mBegin = nullptr;
  const u8* mEnd = nullptr;
  // Set when the bytes are the loader's own (engine allocator) rather than the resource's.
  u8* mOwned = nullptr;
  u32 mElementWidth = 1;
};

// The extent of a level: max(1, size >> level).
inline u32 MipExtent(u32 size, u32 level) {
  const u32 v = level < 32 ? size >> level : 0;
  return v ? v : 1;
}

// Decodes every image of an encoded description (1 "JPG", 2 "Deinterleaved"); the format may change.
// False when the images cannot be decoded.
bool DecodeTextureEncoding(u32 encoding, TTextureMip* mips, u32 count, u32 width, u32 height, u32 levels,
                           u32& format);
// Converts every image to R8G8B8A8; false when the format has no software conversion. Every image
// holds at least its level's bytes (the loader checks that first).
bool ConvertTextureFormat(TTextureMip* mips, u32 count, u32 width, u32 height, u32 levels, u32 format);
void FreeTextureMips(TTextureMip* mips, u32 count);

}  // namespace qoz::gal
