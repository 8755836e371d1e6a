#include "gal/CGeometryBatcher.h"

#include "sal/gpu_device.h"

namespace qoz::gal {

bool CGeometryBatcher::Add(s32 pass, CRenderPrimitive* const* first, CRenderPrimitive* const* last, u32 sortKey,
                           const char* tag) {
  (void)pass;
  (void)sortKey;
  (void)tag;
  (void)mTarget;
  if (first != last) {
    static bool told = false;
    if (!told) sal::GpuLog("CGeometryBatcher::Add: drawing render primitives is not available yet");
    told = true;
  }
  return false;
}

}  // namespace qoz::gal
