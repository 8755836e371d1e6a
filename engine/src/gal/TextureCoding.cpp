#include "gal/TextureCoding.h"

#include "qot/mem/memory.h"
#include "sal/gpu_device.h"

namespace qoz::gal {

namespace {
constexpr u32 kR8G8B8 = 1;
}  // namespace

bool DecodeTextureEncoding(u32, TTextureMip*, u32, u32, u32, u32, u32&) {
  sal::GpuLog("texture decoding (JPG, Deinterleaved) is not available yet");
  return false;
}

bool ConvertTextureFormat(TTextureMip* mips, u32 count, u32 width, u32 height, u32 levels, u32 format) {
  if (format != kR8G8B8 || levels == 0) {
    // The compressed formats that have a software path are decoded with the other texture decoders.
    sal::GpuLog("software conversion of this texture format is not available yet");
    return false;
  }
  for (u32 i = 0; i < count; ++i) {
    TTextureMip& mip = mips[i];
    const u32 level = i % levels;
    const u64 texels = u64(MipExtent(width, level)) * MipExtent(height, level);
    // Sized by what the image holds, never by the level alone.
    if (u64(mip.mEnd - mip.mBegin) < texels * 3 || texels * 4 > 0x7FFFFFFFu) return false;
    u8* out = static_cast<u8*>(qot::mem::Alloc(u32(texels * 4), 0, nullptr));
    if (!out) return false;
    const u8* in = mip.mBegin;
    for (u64 t = 0; t < texels; ++t) {
      out[t * 4 + 0] = in[t * 3 + 0];
      out[t * 4 + 1] = in[t * 3 + 1];
      out[t * 4 + 2] = in[t * 3 + 2];
      out[t * 4 + 3] = 255;
    }
    if (mip.mOwned) qot::mem::Free(mip.mOwned, nullptr);
    mip.mOwned = out;
    mip.mBegin = out;
    mip.mEnd = out + texels * 4;
    mip.mElementWidth = 4;
  }
  return true;
}

void FreeTextureMips(TTextureMip* mips, u32 count) {
  for (u32 i = 0; i < count; ++i) {
    if (mips[i].mOwned) qot::mem::Free(mips[i].mOwned, nullptr);
    mips[i].mOwned = nullptr;
  }
}

}  // namespace qoz::gal
