#include "gal/TextureCoding.h"

#include "gal/JpegDecode.h"
#include "gal/gles20/CContext.h"
#include "qot/mem/memory.h"
#include "sal/gpu_device.h"

namespace qoz::gal {

namespace {

constexpr u32 kR8G8B8 = 1;
constexpr u32 kR8G8B8A8 = 2;
constexpr u32 kPvrtcRGB2 = 15;
constexpr u32 kFormatPvrtcRGBA4 = 18;
constexpr u32 kLimit = 0x7FFFFFFFu;

u32 ReadLE32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

u8* NewBuffer(u64 bytes) {
  if (bytes == 0 || bytes > kLimit) return nullptr;
  return static_cast<u8*>(qot::mem::Alloc(static_cast<u32>(bytes), 0, nullptr));
}

// Points the entry at a buffer it owns from now on, giving back the one it owned before.
void Adopt(TTextureMip& mip, u8* buffer, u64 bytes, u32 elementWidth) {
  if (mip.mOwned && mip.mOwned != buffer) qot::mem::Free(mip.mOwned, nullptr);
  mip.mOwned = buffer;
  mip.mBegin = buffer;
  mip.mEnd = buffer ? buffer + bytes : nullptr;
  mip.mElementWidth = elementWidth;
}

void Empty(TTextureMip& mip) { Adopt(mip, nullptr, 0, 1); }

void DecodeJpegMip(TTextureMip& mip, u32 width, u32 height, u32 bytesPerTexel) {
  TJpegRequest request;
  request.mBytesPerTexel = bytesPerTexel;
  request.mWidth = width;
  request.mHeight = height;
  request.mMaxSide = MaxTextureSide();
  TJpegInfo info;
  u8* pixels = DecompressJPEGFromMemory(mip.mBegin, u64(mip.mEnd - mip.mBegin), request, info);
  if (!pixels) {
    sal::GpuLog("texture: a JPEG image could not be decoded at its level's size (%ux%u)", width, height);
    Empty(mip);
    return;
  }
  Adopt(mip, pixels, u64(width) * height * bytesPerTexel, bytesPerTexel);
}

// A 32-bit little-endian length, the colour JPEG, then a grey JPEG of the alpha samples.
void DecodeJpegWithAlpha(TTextureMip& mip, u32 width, u32 height) {
  const u64 size = u64(mip.mEnd - mip.mBegin);
  const u64 colourBytes = size >= 4 ? ReadLE32(mip.mBegin) : ~u64(0);
  if (colourBytes > size - 4) {
    sal::GpuLog("texture: a JPEG alpha image's length points past its entry");
    Empty(mip);
    return;
  }
  const u8* colour = mip.mBegin + 4;
  TJpegRequest request;
  request.mBytesPerTexel = 4;
  request.mWidth = width;
  request.mHeight = height;
  request.mMaxSide = MaxTextureSide();
  TJpegInfo info;
  u8* pixels = DecompressJPEGFromMemory(colour, colourBytes, request, info);
  if (!pixels) {
    sal::GpuLog("texture: a JPEG image could not be decoded at its level's size (%ux%u)", width, height);
    Empty(mip);
    return;
  }
  const u8* alpha = colour + colourBytes;
  const u64 alphaBytes = size - 4 - colourBytes;
  request.mDestination = pixels;
  const u64 texels = u64(width) * height;
  // Only a grey image is taken as alpha; anything else keeps the colour opaque.
  TJpegInfo alphaInfo;
  if (!DecompressJPEGFromMemory(alpha, alphaBytes, request, alphaInfo) || alphaInfo.mComponents != 1) {
    sal::GpuLog("texture: a JPEG alpha image could not be decoded; the level stays opaque");
    for (u64 t = 0; t < texels; ++t) pixels[t * 4 + 3] = 255;
    if (alphaInfo.mComponents == 3) {
      // A colour image decoded as alpha wrote whole texels: decode the colour again.
      TJpegRequest again = request;
      DecompressJPEGFromMemory(colour, colourBytes, again, info);
    }
  }
  Adopt(mip, pixels, texels * 4, 4);
}

// --- PVRTC ---

struct TColour {
  u32 a, r, g, b;
};

u32 Widen5(u32 x) { return (x << 3) | (x >> 2); }
u32 Widen4(u32 x) { return x * 17; }
u32 Widen3(u32 x) { return (x << 5) | (x << 2) | (x >> 1); }

TColour ColourA(u32 word) {
  if (word & 0x8000u) return {255, Widen5((word >> 10) & 31), Widen5((word >> 5) & 31), Widen4((word >> 1) & 15)};
  return {Widen3((word >> 12) & 7), Widen4((word >> 8) & 15), Widen4((word >> 4) & 15), Widen3((word >> 1) & 7)};
}

TColour ColourB(u32 word) {
  if (word & 0x80000000u)
    return {255, Widen5((word >> 26) & 31), Widen5((word >> 21) & 31), Widen5((word >> 16) & 31)};
  return {Widen3((word >> 28) & 7), Widen4((word >> 24) & 15), Widen4((word >> 20) & 15), Widen4((word >> 16) & 15)};
}

u32 Log2(u32 v) {
  u32 n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

bool IsPowerOfTwo(u32 v) { return v && !(v & (v - 1)); }

u32 BlockAddress(u32 x, u32 y, u32 m) {
  u32 index = 0;
  for (u32 k = 0; k < m; ++k) index |= ((y >> k) & 1u) << (2 * k) | ((x >> k) & 1u) << (2 * k + 1);
  return index + ((x >> m) << (2 * m)) + ((y >> m) << (2 * m));
}

u32 Blend(u32 first, u32 second, u32 w) { return (w * second + (8 - w) * first) / 8; }

TColour Blend(const TColour& first, const TColour& second, u32 w) {
  return {Blend(first.a, second.a, w), Blend(first.r, second.r, w), Blend(first.g, second.g, w),
          Blend(first.b, second.b, w)};
}

// Horizontal pair (offset -1 or 0 from the block) and weight for a texel column or row.
void Tap(u32 index, u32 cells, u32 rate2, s32& offset, u32& weight) {
  if (cells == 4 && !rate2) {  // 4 texels across at 4 bits, and every block's 4 rows
    offset = index < 2 ? -1 : 0;
    weight = index < 2 ? 4 + 2 * index : 2 * (index - 2);
  } else {
    offset = index < 4 ? -1 : 0;
    weight = index < 4 ? 4 + index : index - 4;
  }
}

void Store(u8* out, u64 texel, const TColour& c, u32 mode) {
  switch (mode) {
    case kPvrtcWord: {
      const u32 word = c.a << 24 | c.r << 16 | c.g << 8 | c.b;
      for (u32 i = 0; i < 4; ++i) out[texel * 4 + i] = static_cast<u8>(word >> (8 * i));
      break;
    }
    case kPvrtcRGBA4: {
      const u32 v = (c.r >> 4) << 12 | (c.g >> 4) << 8 | (c.b >> 4) << 4 | (c.a >> 4);
      out[texel * 2] = static_cast<u8>(v);
      out[texel * 2 + 1] = static_cast<u8>(v >> 8);
      break;
    }
    case kPvrtcR5G6B5: {
      const u32 v = (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3);
      out[texel * 2] = static_cast<u8>(v);
      out[texel * 2 + 1] = static_cast<u8>(v >> 8);
      break;
    }
    default:
      out[texel * 4 + 0] = static_cast<u8>(c.r);
      out[texel * 4 + 1] = static_cast<u8>(c.g);
      out[texel * 4 + 2] = static_cast<u8>(c.b);
      out[texel * 4 + 3] = static_cast<u8>(c.a);
  }
}

// Weights in eighths for a 2-bit-per-texel block with the mode flag set.
void InterpolatedWeights(u32 modulation, u32 weights[4][8]) {
  static const char kPattern[] = "0-0-0-07|0+0+0+00+0+0+0|L0-0-0-0";
  static const u32 kStored[4] = {0, 3, 5, 8};
  u32 bit = 0;
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 8; ++c)
      if (kPattern[r * 8 + c] == '0') {
        weights[r][c] = kStored[(modulation >> bit) & 3u];
        bit += 2;
      }
  for (u32 r = 0; r < 4; ++r)
    for (u32 c = 0; c < 8; ++c) {
      const u32 left = weights[r][(c + 7) % 8], right = weights[r][(c + 1) % 8];
      const u32 above = weights[(r + 3) % 4][c], below = weights[(r + 1) % 4][c];
      switch (kPattern[r * 8 + c]) {
        case '-': weights[r][c] = (left + right + 1) / 2; break;
        case '|': weights[r][c] = (above + below + 1) / 2; break;
        case '+': weights[r][c] = (left + right + above + below + 2) / 4; break;
        case '7': weights[r][c] = (below + left + 1) / 2; break;
        case 'L': weights[r][c] = (above + right + 1) / 2; break;
        default: break;
      }
    }
}

u32 Mix(u32 a, u32 b, u32 w) { return (b * 32 * w + a * (256 - 32 * w)) / 256; }

bool DecodePvrtcMip(TTextureMip& mip, u32 width, u32 height, u32 bitsPerTexel) {
  const u64 need = PvrtcLevelBytes(width, height, bitsPerTexel);
  if (need == 0) {
    if (width < (bitsPerTexel == 2 ? 8u : 4u) || height < 4) {
      Empty(mip);  // the level is made without content
      return true;
    }
    sal::GpuLog("texture: PVRTC sides must be powers of two");
    return false;
  }
  u8* pixels = DecompressPVRTC(mip.mBegin, u64(mip.mEnd - mip.mBegin), width, height, bitsPerTexel, kPvrtcRGBA8);
  if (!pixels) {
    sal::GpuLog("texture: a PVRTC image is shorter than its level");
    return false;
  }
  Adopt(mip, pixels, u64(width) * height * 4, 4);
  return true;
}

}  // namespace

u32 MaxTextureSide() {
  const s32 side = gles20::Caps().mMaxTextureSize;
  return side > 0 ? static_cast<u32>(side) : 4096u;
}

u64 PvrtcLevelBytes(u32 width, u32 height, u32 bitsPerTexel) {
  const u32 blockWidth = bitsPerTexel == 2 ? 8 : 4;
  if ((bitsPerTexel != 2 && bitsPerTexel != 4) || width < blockWidth || height < 4) return 0;
  if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) return 0;
  return u64(width / blockWidth) * (height / 4) * 8;
}

u8* DecompressPVRTC(const u8* bytes, u64 size, u32 width, u32 height, u32 bitsPerTexel, u32 mode) {
  const u64 need = PvrtcLevelBytes(width, height, bitsPerTexel);
  if (need == 0 || !bytes || size < need || mode < kPvrtcWord || mode > kPvrtcR5G6B5) return nullptr;
  const u32 texelBytes = mode >= kPvrtcRGBA4 ? 2 : 4;
  u8* out = NewBuffer(u64(width) * height * texelBytes);
  if (!out) return nullptr;
  const bool rate2 = bitsPerTexel == 2;
  const u32 blockWidth = rate2 ? 8 : 4;
  const u32 bx = width / blockWidth, by = height / 4;
  const u32 m = Log2(bx) < Log2(by) ? Log2(bx) : Log2(by);
  TColour* imageA = static_cast<TColour*>(qot::mem::Alloc(u32(u64(bx) * by * sizeof(TColour) * 2), 0, nullptr));
  if (!imageA) {
    qot::mem::Free(out, nullptr);
    return nullptr;
  }
  TColour* imageB = imageA + u64(bx) * by;
  for (u32 y = 0; y < by; ++y)
    for (u32 x = 0; x < bx; ++x) {
      const u32 colour = ReadLE32(bytes + u64(BlockAddress(x, y, m)) * 8 + 4);
      imageA[u64(y) * bx + x] = ColourA(colour);
      imageB[u64(y) * bx + x] = ColourB(colour);
    }
  for (u32 y = 0; y < by; ++y)
    for (u32 x = 0; x < bx; ++x) {
      const u8* block = bytes + u64(BlockAddress(x, y, m)) * 8;
      const u32 modulation = ReadLE32(block);
      const bool flag = ReadLE32(block + 4) & 1u;
      u32 weights[4][8] = {};
      if (rate2 && flag) InterpolatedWeights(modulation, weights);
      for (u32 r = 0; r < 4; ++r) {
        s32 dy;
        u32 wy;
        Tap(r, 4, 0, dy, wy);
        const u32 y0 = (y + by + static_cast<u32>(dy)) % by, y1 = (y0 + 1) % by;
        for (u32 c = 0; c < blockWidth; ++c) {
          s32 dx;
          u32 wx;
          Tap(c, blockWidth, rate2, dx, wx);
          const u32 x0 = (x + bx + static_cast<u32>(dx)) % bx, x1 = (x0 + 1) % bx;
          const TColour a = Blend(Blend(imageA[u64(y0) * bx + x0], imageA[u64(y0) * bx + x1], wx),
                                  Blend(imageA[u64(y1) * bx + x0], imageA[u64(y1) * bx + x1], wx), wy);
          const TColour b = Blend(Blend(imageB[u64(y0) * bx + x0], imageB[u64(y0) * bx + x1], wx),
                                  Blend(imageB[u64(y1) * bx + x0], imageB[u64(y1) * bx + x1], wx), wy);
          TColour result;
          if (!rate2) {
            const u32 v = (modulation >> (2 * (4 * r + c))) & 3u;
            const u32 wa[4] = {8, 5, 3, 0};
            const u32 wb = 8 - wa[v];
            result = {(wa[v] * a.a + wb * b.a) / 8, (wa[v] * a.r + wb * b.r) / 8, (wa[v] * a.g + wb * b.g) / 8,
                      (wa[v] * a.b + wb * b.b) / 8};
          } else if (!flag) {
            result = (modulation >> (8 * r + c)) & 1u ? b : a;
          } else {
            const u32 w = weights[r][c];
            result = {Mix(a.a, b.a, w), Mix(a.r, b.r, w), Mix(a.g, b.g, w), Mix(a.b, b.b, w)};
          }
          Store(out, u64(4 * y + r) * width + u64(blockWidth) * x + c, result, mode);
        }
      }
    }
  qot::mem::Free(imageA, nullptr);
  return out;
}

bool ReinterleaveBlocks(const u8* bytes, u64 size, TTextureMip& mip) {
  const u64 blocks = size / 8;
  if (blocks == 0) {
    Empty(mip);
    return true;
  }
  u8* out = NewBuffer(blocks * 8);
  if (!out) return false;
  for (u64 i = 0; i < blocks; ++i)
    for (u32 k = 0; k < 4; ++k) {
      out[i * 8 + k] = bytes[i * 4 + k];
      out[i * 8 + 4 + k] = bytes[(blocks + i) * 4 + k];
    }
  Adopt(mip, out, blocks * 8, 1);
  return true;
}

bool PackRGBAToRGB(const u8* texels, u32 width, u32 height, TTextureMip& mip) {
  const u64 bytes = u64(width) * height * 3;
  if (mip.mBegin == mip.mEnd) {
    u8* buffer = NewBuffer(bytes);
    if (!buffer) return false;
    Adopt(mip, buffer, bytes, 3);
  }
  if (u64(mip.mEnd - mip.mBegin) < bytes || !mip.mOwned) return false;
  u8* out = const_cast<u8*>(mip.mBegin);
  for (u64 t = 0; t < u64(width) * height; ++t) {
    out[t * 3 + 0] = texels[t * 4 + 0];
    out[t * 3 + 1] = texels[t * 4 + 1];
    out[t * 3 + 2] = texels[t * 4 + 2];
  }
  return true;
}

bool DecodeTextureEncoding(u32 encoding, TTextureMip* mips, u32 count, u32 width, u32 height, u32 levels,
                           u32& format) {
  if (encoding != 1 && encoding != 2) return false;
  if (levels == 0) return count == 0;
  if (encoding == 2) {
    for (u32 i = 0; i < count; ++i)
      if (!ReinterleaveBlocks(mips[i].mBegin, u64(mips[i].mEnd - mips[i].mBegin), mips[i])) return false;
    return true;
  }
  const bool plain = format == kR8G8B8;
  u32 bytesPerTexel = 4;
  if (plain) {
    if (sal::GetDeviceRecord().mFormats[kR8G8B8] & 1u)
      bytesPerTexel = 3;
    else
      format = kR8G8B8A8;
  } else if (format != kR8G8B8A8) {
    sal::GpuLog("texture: a JPG description with alpha must be R8G8B8A8");
    return false;
  }
  for (u32 i = 0; i < count; ++i) {
    const u32 level = i % levels;
    const u32 w = MipExtent(width, level), h = MipExtent(height, level);
    if (plain)
      DecodeJpegMip(mips[i], w, h, bytesPerTexel);
    else
      DecodeJpegWithAlpha(mips[i], w, h);
  }
  return true;
}

bool ConvertTextureFormat(TTextureMip* mips, u32 count, u32 width, u32 height, u32 levels, u32 format,
                          u32 kindBit) {
  if (count == 0 || levels == 0) return false;
  const bool pvrtc = format >= kPvrtcRGB2 && format <= kFormatPvrtcRGBA4;
  if (format != kR8G8B8 && !pvrtc) {
    sal::GpuLog("texture: this pixel format has no software conversion");
    return false;
  }
  if (!(sal::GetDeviceRecord().mFormats[kR8G8B8A8] & kindBit)) {
    sal::GpuLog("texture: the device holds no R8G8B8A8 texture of this kind");
    return false;
  }
  const u32 bitsPerTexel = format <= 16 ? 2 : 4;
  u32 converted = 0;
  for (u32 i = 0; i < count; ++i) {
    TTextureMip& mip = mips[i];
    const u32 level = i % levels;
    const u32 w = MipExtent(width, level), h = MipExtent(height, level);
    if (pvrtc) {
      if (!DecodePvrtcMip(mip, w, h, bitsPerTexel)) return false;
      if (mip.mBegin) ++converted;
      continue;
    }
    if (!mip.mBegin) continue;  // a level without content stays so
    const u64 texels = u64(w) * h;
    // Sized by what the image holds, never by the level alone.
    if (u64(mip.mEnd - mip.mBegin) < texels * 3) return false;
    u8* out = NewBuffer(texels * 4);
    if (!out) return false;
    const u8* in = mip.mBegin;
    for (u64 t = 0; t < texels; ++t) {
      out[t * 4 + 0] = in[t * 3 + 0];
      out[t * 4 + 1] = in[t * 3 + 1];
      out[t * 4 + 2] = in[t * 3 + 2];
      out[t * 4 + 3] = 255;
    }
    Adopt(mip, out, texels * 4, 4);
    ++converted;
  }
  return converted > 0;
}

void FreeTextureMips(TTextureMip* mips, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    if (mips[i].mOwned) qot::mem::Free(mips[i].mOwned, nullptr);
    mips[i].mOwned = nullptr;
  }
}

}  // namespace qoz::gal
