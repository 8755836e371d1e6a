#pragma once
// The texture handle that code outside the graphics layer holds: a counted reference to a texture and
// whether it came from the graphics resource manager's texture cache (managed) or was made through
// the API (created). Copied and assigned by value; an empty handle answers 0 and does nothing.
#include "gal/CTexture.h"
#include "gal/gles20/TMipEntry.h"
#include "numeric/GVec.h"
#include "qot/dtl/CRefPtr.h"

namespace qoz {

class galTexture {
 public:
  galTexture() = default;
  galTexture(const galTexture& other);
  galTexture& operator=(const galTexture& other);
  ~galTexture();

  // Both take a reference on the texture (a null texture empties the handle) and drop the old one.
  void InitManaged(gal::CTexture* texture);
  void InitCreated(gal::CTexture* texture);

  // Null for an empty handle.
  dtl::CRefPtrConst<gal::CTexture> GetTexture() const;
  // Makes the texture a 2D surface of that size and format from one entry per level (null entries: a
  // surface without content), with linear filtering, clamped wrapping and no anisotropy. With mipmaps
  // the device builds the chain from the first entry; otherwise the surface has one level. False for
  // an empty handle, a side past 65,535, an image smaller than its level or a surface the device
  // refuses.
  bool Upload2D(const GVec2<u32>& size, u32 pixelFormat, const gal::gles20::TMipEntry* entries, bool mipmaps);
  // Width in texels; 0 for an empty handle.
  u16 GetWidth() const;

  bool IsEmpty() const { return !mTexture; }
  bool IsManaged() const { return mManaged != 0; }

 private:
  void Init(gal::CTexture* texture, u8 managed);

  dtl::CRefPtr<gal::CTexture> mTexture;
  u8 mManaged = 0;
};

}  // namespace qoz
