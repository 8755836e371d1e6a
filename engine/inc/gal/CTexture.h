#pragma once
// The GPU texture resource: a 2D or cube texture with a pixel format, a size, a mip chain and sampler
// settings, its surface made by the back end.
#include "gal/CResource.h"
#include "qot/dtl/CRefPtr.h"
#include "sal/Handle.h"

namespace qoz::gal {

namespace gles20 {
struct TMipEntry;
}

class CTexture : public CResource {
 public:
  using TRef = dtl::CRefPtr<CTexture>;

  explicit CTexture(const qot::HashString<qot::CHStrMgrNS>& name);
  ~CTexture() override;

  // A new texture with the loader and its argument; with loadNow it is loaded at once and a failed
  // first load gives null.
  static TRef Create(const qot::HashString<qot::CHStrMgrNS>& name, const TResourceLoader& loader,
                     const dtl::any& argument, bool loadNow);
  // Loads every live texture through its loader; true when all succeeded.
  static bool ReloadAll();
  // Invalidates every live texture; true when all could be.
  static bool InvalidateAll();
  static u32 GetLiveCount();

  // A 2D surface; mip count 0 asks for a full chain built by the device. Entries may be null.
  bool Setup2D(u32 width, u32 height, u32 mipCount, u32 format, u32 minFilter, u32 magFilter, u32 wrapS,
               u32 wrapT, float anisotropy, const gles20::TMipEntry* entries);
  void Unload() override;

  const sal::Handle& GetHandle() const { return mTexture; }
  u32 GetSerial() const { return mSerial; }
  u32 GetFormat() const { return mFormat; }
  u32 GetTextureKind() const { return mTextureKind; }
  u16 GetWidth() const { return mWidth; }
  u16 GetHeight() const { return mHeight; }
  u8 GetMipLevels() const { return mMipLevels; }

 private:
  sal::Handle mTexture;
  qot::HashString<qot::CHStrMgrNS> mSources[4];
  u32 mSerial = 0;
  u32 mFormat = 0;
  u32 mTextureKind = 0;  // 0 2D, 1 cube
  u16 mWidth = 0;
  u16 mHeight = 0;
  u8 mMipLevels = 0;
};

}  // namespace qoz::gal
