#pragma once
// A post-process filter: given one to four input textures, it draws its result into the current
// target. The filter kinds and their factory sit with the renderers (gfx/api/CRenderer.h); the chain
// of filters read from a ".ppf" file is gfx/api/CFilterChain.h.
#include "gal/CTexture.h"
#include "numeric/GVec.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/strings/HashString.h"

namespace qoz {
class resLock;
class CPropTable;
namespace res {
class CResLock;
}
}  // namespace qoz

namespace qoz::gfx {

class CAPI;

class CFilter : public dtl::CRefCount {
 public:
  using TRef = dtl::CRefPtr<CFilter>;

  // Stores the name and reads the base keys "output_size" and "output_scale" of the parameters
  // (which may be empty).
  virtual bool Init(const qot::HashStringNS& name, CAPI* api, const resLock* params);
  // Lets go of everything the filter took at Init; a filter without resources has nothing to do.
  virtual void Clear() {}
  // Draws into the render API's current target; false when nothing could be drawn.
  virtual bool Render() = 0;
  // Input 0 is the colour source; a filtered 2D layer gives its depth as input 1 when it has one.
  virtual bool SetInput(u32 index, const gal::CTexture::TRef& texture) = 0;
  // The size the filter draws at, from the size given (its input's): the fixed size when both sides
  // are set, else the given size scaled, each side even. The format is left as given.
  virtual bool GetOutputSize(u32& width, u32& height, u32& format) const;
  // The filter's editable values, when it has any.
  virtual CPropTable* GetProperties() { return nullptr; }

  const qot::HashStringNS& GetName() const { return mName; }
  u16 GetFixedWidth() const { return mFixedWidth; }
  u16 GetFixedHeight() const { return mFixedHeight; }
  const GVec2<float>& GetOutputScale() const { return mOutputScale; }

 protected:
  u16 mFixedWidth = 0;
  u16 mFixedHeight = 0;
  GVec2<float> mOutputScale{1.0f, 1.0f};
  qot::HashStringNS mName;
};

// A creator's common end: runs the new filter's Init with the description's parameters (may be none)
// and destroys the filter when that fails or when nothing was made.
CFilter* InitCreatedFilter(CFilter* made, const qot::HashStringNS& name, CAPI* api, const res::CResLock* params);

}  // namespace qoz::gfx
