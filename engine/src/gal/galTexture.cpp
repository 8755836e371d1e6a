#include "gal/galTexture.h"

#include "gal/TextureCoding.h"
#include "sal/gpu_device.h"

namespace qoz {

galTexture::galTexture(const galTexture& other) : mTexture(other.mTexture), mManaged(other.mManaged) {}

galTexture& galTexture::operator=(const galTexture& other) {
  // The new reference is taken before the old one goes: a handle assigned to itself (or to a copy
  // holding the last other reference) must not destroy its texture on the way.
  mTexture = other.mTexture;
  mManaged = other.mManaged;
  return *this;
}

galTexture::~galTexture() = default;

void galTexture::Init(gal::CTexture* texture, u8 managed) {
  mTexture = texture;
  mManaged = texture ? managed : 0;
}

void galTexture::InitManaged(gal::CTexture* texture) { Init(texture, 1); }
void galTexture::InitCreated(gal::CTexture* texture) { Init(texture, 0); }

dtl::CRefPtrConst<gal::CTexture> galTexture::GetTexture() const {
  return dtl::CRefPtrConst<gal::CTexture>(mTexture.get());
}

bool galTexture::Upload2D(const GVec2<u32>& size, u32 pixelFormat, const gal::gles20::TMipEntry* entries,
                          bool mipmaps) {
  if (!mTexture) return false;
  if (size.x > 0xFFFF || size.y > 0xFFFF) return false;
  // Either way one image is uploaded, level 0: GL reads a whole level of texels from its pointer
  // whatever the caller's range, so a shorter image would be read past its end. Compressed images
  // carry their own size, which GL checks.
  const bool uncompressed = pixelFormat >= 1 && pixelFormat <= 7;
  if (entries && entries->mBegin && uncompressed) {
    // A side of 0 still makes a level of one texel across.
    const u64 bytes =
        u64(gal::MipExtent(size.x, 0)) * gal::MipExtent(size.y, 0) * gal::CTexture::FormatBits(pixelFormat) / 8;
    if (entries->mEnd < entries->mBegin || u64(entries->mEnd - entries->mBegin) < bytes) {
      sal::GpuLog("galTexture::Upload2D: an image is smaller than its level");
      return false;
    }
  }
  return mTexture->Setup2D(size.x, size.y, mipmaps ? 0 : 1, pixelFormat, 1, 1, 0, 0, 1.0f, entries);
}

u16 galTexture::GetWidth() const { return mTexture ? mTexture->GetWidth() : 0; }

}  // namespace qoz
