#pragma once
// The GPU texture resource: a 2D or cube texture with a pixel format, a size, a mip chain and sampler
// settings, its surface made by the back end. Its standard loader reads a texture description:
//   { .SizeX 4 .SizeY 4 .Type Texture2D .Format R8G8B8A8 .MinFilter Nearest .WrapS Clamp
//     .Mips [ [!4 ...level 0...] [!4 ...level 1...] ] }
// A cube holds its faces +X, -X, +Y, -Y, +Z, -Z one after the other, each with all its levels.
#include "gal/CResource.h"
#include "qot/dtl/CRefPtr.h"
#include "sal/Handle.h"

namespace qoz {
class resLock;
}

namespace qoz::gal {

namespace gles20 {
struct TMipEntry;
}

class CTexture : public CResource {
 public:
  using TRef = dtl::CRefPtr<CTexture>;

  enum EKind : u32 { kTexture2D = 0, kTextureCube = 1 };
  // A description holds at most this many images.
  static constexpr u32 kMaxMipEntries = 64;

  explicit CTexture(const qot::HashString<qot::CHStrMgrNS>& name);
  ~CTexture() override;

  // A new texture with the loader and its argument; with loadNow it is loaded at once and a failed
  // first load gives null.
  static TRef Create(const qot::HashString<qot::CHStrMgrNS>& name, const TResourceLoader& loader,
                     const dtl::any& argument, bool loadNow);
  // The live texture of that name, or null (no reference is added).
  static CTexture* Find(const qot::HashString<qot::CHStrMgrNS>& name);
  // Loads every live texture through its loader; true when all succeeded.
  static bool ReloadAll();
  // Invalidates every live texture; true when all could be.
  static bool InvalidateAll();
  static u32 GetLiveCount();
  // At the last reference: destroyed and given back to the kind's pool.
  void Destroy() override;

  // The loader of texture descriptions: 1 with the surface made, 0 (texture unloaded) otherwise.
  static bool LoadDescription(CTexture* texture, const resLock& description);
  // A loader delegate over LoadDescription whose argument is a resLock on the description.
  static bool DescriptionLoader(CResource* resource, const dtl::any& argument);

  // (Re)creates the surface. For a cube, mipCount counts every entry (6 x levels). Null entries ask for
  // a surface without content.
  bool Setup(u32 kind, u16 width, u16 height, u32 mipCount, u32 format, u32 minFilter, u32 magFilter, u32 wrapS,
             u32 wrapT, float anisotropy, const gles20::TMipEntry* entries);
  // A 2D surface; mip count 0 asks for a full chain built by the device. Entries may be null.
  bool Setup2D(u32 width, u32 height, u32 mipCount, u32 format, u32 minFilter, u32 magFilter, u32 wrapS,
               u32 wrapT, float anisotropy, const gles20::TMipEntry* entries);
  void Unload() override;
  // Bytes of the mip chain.
  u32 GetMemorySize() const override;
  // The recorded format has an alpha channel.
  bool HasAlpha() const { return FormatHasAlpha(mFormat); }

  // Bytes of a mip chain of that description (levels smaller than a texel count as 1 x 1).
  static u32 ComputeMemorySize(u32 width, u32 height, u32 levels, u32 format, u32 kind);
  // Bits per texel of a pixel format (0 for Unknown and values past 19) and whether it has alpha.
  static u32 FormatBits(u32 format);
  static bool FormatHasAlpha(u32 format);

  const sal::Handle& GetHandle() const { return mTexture; }
  u32 GetSerial() const { return mSerial; }
  u32 GetFormat() const { return mFormat; }
  u32 GetTextureKind() const { return mTextureKind; }
  u16 GetWidth() const { return mWidth; }
  u16 GetHeight() const { return mHeight; }
  u8 GetMipLevels() const { return mMipLevels; }
  const qot::HashString<qot::CHStrMgrNS>& GetSource(u32 i) const { return mSources[i < 4 ? i : 0]; }

 private:
  void ClearSurface();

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
