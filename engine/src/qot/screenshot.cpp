#include "qot/screenshot.h"

#include "qot/io/CFileId.h"
#include "qot/io/CFileSystem.h"
#include "qot/mem/memory.h"
#include "qot/streams/IOutputStream.h"

namespace qoz::qot {
namespace {

constexpr s32 kMaxSide = 0xFFFF;
constexpr u32 kHeaderSize = 18;

void Put16(u8* at, u32 v) {
  at[0] = u8(v);
  at[1] = u8(v >> 8);
}

}  // namespace

bool CaptureScreenshot(const io::CFileId&, u32) { return false; }

bool SaveTGA(const char* path, s32 width, s32 height, const void* pixels, int flip, s32 format) {
  if (!pixels || (format != ETgaFormat_RGB && format != ETgaFormat_RGBA)) return false;
  // The header keeps each side in 16 bits; a larger one would be written cut.
  if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide) return false;
  const u32 depth = format == ETgaFormat_RGB ? 3 : 4;
  const u64 rowBytes = u64(width) * depth;
  const u64 size = rowBytes * u64(height);
  // One buffer and one write take at most 32 bits of size.
  if (size > 0xFFFFFFFFull) return false;

  // Converted before the file is opened, so that a missing buffer leaves no half-written file.
  u8* out = nullptr;
  if (size) {
    out = static_cast<u8*>(mem::Alloc(u32(size), 0, nullptr));
    if (!out) return false;
    const u8* src = static_cast<const u8*>(pixels);
    for (s32 row = 0; row < height; ++row) {
      const s32 dest = flip ? height - 1 - row : row;
      const u8* s = src + u64(row) * rowBytes;
      u8* d = out + u64(dest) * rowBytes;
      for (s32 x = 0; x < width; ++x, s += depth, d += depth) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        if (depth == 4) d[3] = s[3];
      }
    }
  }

  io::CFileId id;
  io::CFileSystem* files = io::CFileSystem::Instance();
  IOutputStream* stream = nullptr;
  if (path && id.SetFromFullPath(path) && files) stream = files->OpenWrite(id, 2);
  if (!stream) {
    mem::Free(out, nullptr);
    return false;
  }

  u8 header[kHeaderSize] = {};
  header[0] = 0;  // no identification field
  header[1] = 0;  // no colour map
  header[2] = 2;  // uncompressed true colour
  Put16(header + 3, 0);
  Put16(header + 5, 0);
  header[7] = 32;  // colour-map entry size, although no map follows
  Put16(header + 8, 0);
  Put16(header + 10, 0);
  Put16(header + 12, u32(width));
  Put16(header + 14, u32(height));
  header[16] = u8(depth * 8);
  header[17] = depth == 4 ? 8 : 0;  // alpha bits; origin bits clear: bottom row first

  bool ok = true;
  for (u32 i = 0; i < kHeaderSize; ++i) ok = stream->Write(header + i, 1) == 1 && ok;
  if (size) ok = stream->Write(out, u32(size)) == u32(size) && ok;
  mem::Free(out, nullptr);
  ok = files->CloseWrite(stream) && ok;
  return ok;
}

}  // namespace qoz::qot
