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

// The side the device takes; before a device has reported one, a size every device takes.
u32 MaxTextureSide();

// The extent of a level: max(1, size >> level).
inline u32 MipExtent(u32 size, u32 level) {
  const u32 v = level < 32 ? size >> level : 0;
  return v ? v : 1;
}

// Decodes every image of an encoded description (1 "JPG", 2 "Deinterleaved"); the format may change
// (R8G8B8 to R8G8B8A8 where the device lacks R8G8B8). An image that cannot be decoded is left empty:
// its level is made without content. False for other encodings and for a JPG alpha image under a
// format other than R8G8B8A8.
bool DecodeTextureEncoding(u32 encoding, TTextureMip* mips, u32 count, u32 width, u32 height, u32 levels,
                           u32& format);
// Converts the images of a format the device lacks to R8G8B8A8 (kindBit: 1 2D, 2 cube, the device
// must hold R8G8B8A8 for it). False when nothing could be converted or an image is malformed.
bool ConvertTextureFormat(TTextureMip* mips, u32 count, u32 width, u32 height, u32 levels, u32 format,
                          u32 kindBit);
void FreeTextureMips(TTextureMip* mips, u32 count);

// Blocks split into two planes of 4-byte words put back together; size rounded down to 8 bytes.
bool ReinterleaveBlocks(const u8* bytes, u64 size, TTextureMip& mip);
// R, G, B of each 4-byte texel into the entry's bytes (width x height x 3 of them); an empty entry
// first gets a new buffer it then owns.
bool PackRGBAToRGB(const u8* texels, u32 width, u32 height, TTextureMip& mip);

// PVRTC output modes.
enum : u32 { kPvrtcWord = 1, kPvrtcRGBA8 = 2, kPvrtcRGBA4 = 3, kPvrtcR5G6B5 = 4 };
// The bytes a PVRTC level needs, or 0 for sides it cannot be decoded at: below 4 texels (below 8 wide
// at 2 bits per texel) or not powers of two.
u64 PvrtcLevelBytes(u32 width, u32 height, u32 bitsPerTexel);
// A new engine buffer of decoded texels, or null when the sides fail PvrtcLevelBytes or the data is
// shorter than it.
u8* DecompressPVRTC(const u8* bytes, u64 size, u32 width, u32 height, u32 bitsPerTexel, u32 mode);

}  // namespace qoz::gal
