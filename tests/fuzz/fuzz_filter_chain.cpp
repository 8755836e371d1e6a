// Post-process files from arbitrary bytes (binary or text form), made into filters through the factory
// the way the graphics manager does, then run without a device: whatever nodes and links are kept
// must be ordered and run (or refused) without reaching outside the chain. Chains nest chains, so
// nodes are made even though the drawing kinds are not available.
#include <cstdint>

#include "FuzzGfxStart.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CFilterChain.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CRenderer.h"

using namespace qoz;

namespace {

fuzz::COneFileSystem gFiles;

bool Start() { return fuzz::StartGfxWithoutGpu(gFiles); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready || size > (1u << 20)) return 0;
  gFiles.Set(data, size);
  gfx::CManager* manager = gfx::CManager::Get();
  if (!manager || !gfx::CFilterFactory::Exists()) return 0;
  {
    gfx::CFilter::TRef filter = manager->CreateFilter(resFileId("mem/fz.ppf"));
    if (filter) {
      u32 width = 640, height = 480, format = 2;
      filter->GetOutputSize(width, height, format);
      filter->SetInput(0, gal::CTexture::TRef());
      filter->Render();
    }
  }
  manager->PurgeUnused();
  fuzz::ReleaseResources();
  return 0;
}
