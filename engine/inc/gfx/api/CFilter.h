#pragma once
// A post-process filter: given one to four input textures, it draws its result into the current
// target. The filter kinds and their factory sit with the renderers (gfx/api/CRenderer.h).
#include "gal/CTexture.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"

namespace qoz::gfx {

class CFilter : public dtl::CRefCount {
 public:
  // Draws into the render API's current target; false when nothing could be drawn.
  virtual bool Render() = 0;
  // Input 0 is the colour source; a filtered 2D layer gives its depth as input 1 when it has one.
  virtual bool SetInput(u32 index, const gal::CTexture::TRef& texture) = 0;
};

}  // namespace qoz::gfx
