#pragma once
#include "qot/types.h"

namespace qoz::qot::io {
class CFileId;
}

namespace qoz::qot {

// No screen capture is provided on this platform: always false, nothing is written.
bool CaptureScreenshot(const io::CFileId& file, u32 format);

// Pixel layouts SaveTGA takes: 3 bytes R, G, B, or 4 bytes R, G, B, A per pixel.
enum ETgaFormat : s32 {
  ETgaFormat_RGB = 1,
  ETgaFormat_RGBA = 2,
};

// Writes width x height pixels (row after row) as an uncompressed true-colour TGA file at the full
// path: an 18-byte header, then the pixels as B, G, R (, A), no padding. The file's first row is
// the image's bottom one, so without flip the caller's first row lands at the bottom; flip
// reverses the rows. False, with no file made, for null pixels, a format other than 1 or 2, a side
// outside 0..65,535 or pixel data beyond 4 GiB; false as well when the file cannot be opened, or
// when a write or the closing fails. A side of 0 writes the header alone.
bool SaveTGA(const char* path, s32 width, s32 height, const void* pixels, int flip, s32 format);

}  // namespace qoz::qot
