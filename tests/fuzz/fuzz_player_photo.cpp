// A player's photo comes from the platform game service as PNG bytes: it is checked (at most 2 MiB,
// at most 1024 pixels a side) before it is decoded, scaled to the friends catalogue's size and
// written again as PNG, as the photo cache keeps it; what is written decodes again to that size. The
// first two bytes choose the size (0 keeps the photo's own).
#include <cstdint>
#include <cstdlib>

#include "Social/PlayerPhotos.h"

using namespace qoz;
namespace photos = social::photos;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const u32 width = data[0] % 80, height = data[1] % 80;
  photos::TImage image;
  if (!photos::Decode(data + 2, u32(size - 2), image)) {
    if (!image.mPixels.empty() || image.mWidth || image.mHeight) abort();
    return 0;
  }
  if (image.mWidth == 0 || image.mWidth > photos::kMaxSide || image.mHeight == 0 || image.mHeight > photos::kMaxSide ||
      image.mPixels.size() != image.mWidth * image.mHeight * 4)
    abort();
  if (!photos::Resize(image, width, height)) return 0;
  if (width && height && (image.mWidth != width || image.mHeight != height)) abort();
  dtl::vector<u8> png;
  if (!photos::EncodePng(image, png)) abort();
  // The cache refuses an encoding past the bound, as the service's photo would have been.
  if (png.size() > photos::kMaxBytes) return 0;
  photos::TImage again;
  if (!photos::Decode(png.data(), png.size(), again) || again.mWidth != image.mWidth || again.mHeight != image.mHeight)
    abort();
  photos::Premultiply(again);
  return 0;
}
