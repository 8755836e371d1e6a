// Texture descriptions over arbitrary resources, loaded without a GPU: whatever the loader accepts is
// handed to uploads that read every byte GL would read.
#include <cstdint>

#include "FuzzGalStubs.h"
#include "FuzzResDocument.h"
#include "gal/CTexture.h"
#include "res/resLock.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = fuzzgal::Install();
  if (!ready || size > (1u << 16)) return 0;
  res::CRes resource;
  if (!fuzzres::ReadDocument(data, size, resource)) return 0;
  {
    gal::CTexture texture("fuzz");
    gal::CTexture::LoadDescription(&texture, resLock(&resource));
    texture.GetMemorySize();
    texture.HasAlpha();
  }
  fuzzgal::EndInput();
  return 0;
}
