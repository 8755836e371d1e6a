#pragma once
// The players' photos as the Game Center bridge keeps them: PNG files in the caches folder, one per
// player, named by the SHA-256 of the player id in hexadecimal (an id comes from the community and
// may hold anything: '/', "..", NUL never reach a path). A photo is checked before it is decoded: at
// most kMaxBytes of PNG, at most kMaxSide pixels a side. One that is refused is as good as none.
#include "qot/dtl/vector.h"
#include "sal/types.h"

namespace qoz::social::photos {

constexpr u32 kMaxBytes = 2u << 20;
constexpr u32 kMaxSide = 1024;
// Hexadecimal digits of a file name.
constexpr u32 kNameLength = 64;

// Pixels row by row, 4 bytes each: red, green, blue, alpha.
struct TImage {
  u32 mWidth = 0;
  u32 mHeight = 0;
  dtl::vector<u8> mPixels;
};

// The photo file's name for the player id; false for a null id.
bool FileName(const char* playerId, char (&out)[kNameLength + 1]);
// The file's full path in the caches folder; false when it does not fit.
bool CachePath(const char* playerId, char* out, u32 size);

// PNG bytes within the bounds as pixels; false (image emptied) for anything else.
bool Decode(const u8* bytes, u32 size, TImage& out);
// Scaled to width x height when both are non-zero (0 keeps the size given); false when the
// scaling failed (the image is then left as it was).
bool Resize(TImage& image, u32 width, u32 height);
bool EncodePng(const TImage& image, dtl::vector<u8>& out);
// Colour multiplied by alpha, as the platform's bitmap context leaves it.
void Premultiply(TImage& image);

// Checks and decodes the photo and writes it whole under the player's name (a new file renamed into
// place): as it came when it keeps its size, else scaled and encoded again; false, and nothing
// written, when the photo is refused or the file cannot be written.
bool Save(const char* playerId, const u8* png, u32 size, u32 width, u32 height);
// The cached photo's pixels with premultiplied alpha; false when there is none or it is refused.
bool Load(const char* playerId, TImage& out);
// A photo is cached and written 0 whole days ago (less than 24 hours) by the clock's seconds.
bool IsFresh(const char* playerId, s64 nowSeconds);

}  // namespace qoz::social::photos
