// Mesh descriptions over arbitrary resources, loaded without a GPU: whatever the loader accepts is
// read back through its locks, bounds, weld map and a clone.
#include <cstdint>

#include "FuzzGalStubs.h"
#include "FuzzResDocument.h"
#include "gal/CGeometry.h"
#include "res/resLock.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzzgal::Install();
  if (!ready || size > (1u << 16)) return 0;
  res::CRes resource;
  if (!fuzzres::ReadDocument(data, size, resource)) return 0;
  {
    gal::CGeometry::TRef geometry = gal::CGeometry::Create("fuzz", gal::TResourceLoader(), dtl::any(), false);
    if (geometry->LoadDescription(resLock(&resource), 0xFFFFFFFFu) && geometry->GetBuffer()) {
      geometry->SetBoundingVolume(gal::CGeometry::kBVCompute, 0, 0, 0, 0, 0, 0, 0);
      for (u32 s = 0; s < geometry->GetSubSetCount(); ++s) {
        if (geometry->LockRead(s32(s))) {
          geometry->GetBuffer()->UnlockIndicesRead();
          geometry->GetBuffer()->UnlockVerticesRead();
        }
      }
      gal::CGeometry::TRef clone = gal::CGeometry::Clone(*geometry, 0, 0x40, 0);
      if (clone) clone->GetMemorySize();
    }
    geometry->GetMemorySize();
  }
  fuzzgal::EndInput();
  return 0;
}
