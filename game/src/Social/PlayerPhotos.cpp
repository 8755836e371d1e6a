#include "Social/PlayerPhotos.h"

#include <openssl/evp.h>
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <stb/stb_image_write.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include "sal/crt.h"
#include "sal/file.h"
#include "sal/paths.h"

namespace qoz::social::photos {

namespace {

constexpr u8 kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool IsPng(const u8* bytes, u32 size) {
  if (!bytes || size < sizeof kPngSignature) return false;
  for (u32 i = 0; i < sizeof kPngSignature; ++i)
    if (bytes[i] != kPngSignature[i]) return false;
  return true;
}

u32 ChunkLength(const u8* chunk) { return u32(chunk[0]) << 24 | u32(chunk[1]) << 16 | u32(chunk[2]) << 8 | chunk[3]; }

bool IsChunk(const u8* chunk, const char (&type)[5]) {
  return chunk[4] == type[0] && chunk[5] == type[1] && chunk[6] == type[2] && chunk[7] == type[3];
}

// Every chunk up to "IEND" lies within the bytes: the decoder reserves a chunk's declared length
// before it reads it, so a few bytes declaring a gigabyte would be a gigabyte held.
bool ChunksFit(const u8* bytes, u32 size) {
  u32 at = sizeof kPngSignature;
  while (size - at >= 12) {
    const u32 length = ChunkLength(bytes + at);
    if (length > size - at - 12) return false;
    if (IsChunk(bytes + at, "IEND")) return true;
    at += 12 + length;
  }
  return false;
}

// The picture's data inflates to no more than its header's size can need (8 bytes a pixel at most,
// and a filter byte a row in each interlace pass): the decoder grows its output until the stream
// ends, so a photo of a few pixels could otherwise inflate to gigabytes. The chunks fit (above).
bool InflatesWithin(const u8* bytes, u32 size, u64 bound) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  u8 out[16384];
  u64 total = 0;
  int status = Z_OK;
  bool ok = true;
  for (u32 at = sizeof kPngSignature; ok && status != Z_STREAM_END && size - at >= 12;) {
    const u32 length = ChunkLength(bytes + at);
    if (IsChunk(bytes + at, "IEND")) break;
    if (IsChunk(bytes + at, "IDAT")) {
      stream.next_in = const_cast<u8*>(bytes + at + 8);
      stream.avail_in = length;
      while (ok && stream.avail_in > 0 && status != Z_STREAM_END) {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        status = inflate(&stream, Z_NO_FLUSH);
        total += sizeof out - stream.avail_out;
        ok = (status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR) && total <= bound;
        if (status == Z_BUF_ERROR) break;
      }
    }
    at += 12 + length;
  }
  inflateEnd(&stream);
  return ok;
}

void Append(void* context, void* data, int size) {
  auto* out = static_cast<dtl::vector<u8>*>(context);
  const u8* bytes = static_cast<const u8*>(data);
  for (int i = 0; i < size; ++i) out->push_back(bytes[i]);
}

bool ReadBounded(const char* path, dtl::vector<u8>& out) {
  salHandle file;
  if (!sal::FileOpen(file, path, sal::FILE_MODE_READ)) return false;
  const u32 size = sal::FileGetSize(file);
  bool ok = size > 0 && size <= kMaxBytes;
  if (ok) {
    out.resize(size);
    ok = sal::FileRead(file, out.data(), s32(size)) == s32(size);
  }
  sal::FileClose(file);
  return ok;
}

}  // namespace

bool FileName(const char* playerId, char (&out)[kNameLength + 1]) {
  out[0] = 0;
  if (!playerId) return false;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!EVP_Digest(playerId, sal::StrLen(playerId), digest, &length, EVP_sha256(), nullptr) || length * 2 != kNameLength)
    return false;
  static const char kHex[] = "0123456789abcdef";
  for (u32 i = 0; i < length; ++i) {
    out[i * 2] = kHex[digest[i] >> 4];
    out[i * 2 + 1] = kHex[digest[i] & 15];
  }
  out[kNameLength] = 0;
  return true;
}

bool CachePath(const char* playerId, char* out, u32 size) {
  char name[kNameLength + 1];
  if (!out || size == 0 || !FileName(playerId, name)) return false;
  const int written = std::snprintf(out, size, "%s%s", sal::GetCachePath(), name);
  return written > 0 && u32(written) < size;
}

bool Decode(const u8* bytes, u32 size, TImage& out) {
  out.mWidth = out.mHeight = 0;
  out.mPixels.clear();
  // The header says how large the picture is before a byte of it is inflated.
  int width = 0, height = 0, channels = 0;
  if (size > kMaxBytes || !IsPng(bytes, size) || !ChunksFit(bytes, size) || !stbi_info_from_memory(bytes, int(size), &width, &height, &channels) ||
      width <= 0 || height <= 0 || u32(width) > kMaxSide || u32(height) > kMaxSide ||
      !InflatesWithin(bytes, size, u64(width) * u64(height) * 8 + 16 * (u64(height) + 8)))
    return false;
  stbi_uc* pixels = stbi_load_from_memory(bytes, int(size), &width, &height, &channels, 4);
  if (!pixels) return false;
  if (width > 0 && height > 0 && u32(width) <= kMaxSide && u32(height) <= kMaxSide) {
    const u32 count = u32(width) * u32(height) * 4;
    out.mPixels.resize(count);
    for (u32 i = 0; i < count; ++i) out.mPixels[i] = pixels[i];
    out.mWidth = u32(width);
    out.mHeight = u32(height);
  }
  stbi_image_free(pixels);
  return out.mWidth != 0;
}

bool Resize(TImage& image, u32 width, u32 height) {
  if (width == 0 || height == 0 || (width == image.mWidth && height == image.mHeight)) return true;
  if (image.mWidth == 0 || image.mHeight == 0 || width > kMaxSide || height > kMaxSide) return false;
  dtl::vector<u8> scaled;
  scaled.resize(width * height * 4);
  if (!stbir_resize_uint8(image.mPixels.data(), s32(image.mWidth), s32(image.mHeight), s32(image.mWidth * 4),
                          scaled.data(), s32(width), s32(height), s32(width * 4), 4))
    return false;
  image.mPixels.swap(scaled);
  image.mWidth = width;
  image.mHeight = height;
  return true;
}

bool EncodePng(const TImage& image, dtl::vector<u8>& out) {
  out.clear();
  if (image.mWidth == 0 || image.mHeight == 0 || image.mPixels.size() < image.mWidth * image.mHeight * 4) return false;
  return stbi_write_png_to_func(&Append, &out, s32(image.mWidth), s32(image.mHeight), 4, image.mPixels.data(),
                                s32(image.mWidth * 4)) != 0 &&
         !out.empty();
}

void Premultiply(TImage& image) {
  for (u32 i = 0; i + 3 < image.mPixels.size(); i += 4) {
    const u32 alpha = image.mPixels[i + 3];
    for (u32 c = 0; c < 3; ++c) image.mPixels[i + c] = u8((image.mPixels[i + c] * alpha + 127) / 255);
  }
}

bool Save(const char* playerId, const u8* png, u32 size, u32 width, u32 height) {
  char path[1024], temporary[1040];
  TImage image;
  dtl::vector<u8> encoded;
  if (!CachePath(playerId, path, sizeof path) || !Decode(png, size, image)) return false;
  const bool scaled = width && height && (width != image.mWidth || height != image.mHeight);
  // A photo kept at its size is written as it came (it decoded): encoded again it could outgrow the
  // bound it met.
  if (scaled && (!Resize(image, width, height) || !EncodePng(image, encoded) || encoded.size() > kMaxBytes)) return false;
  const u8* bytes = scaled ? encoded.data() : png;
  const u32 count = scaled ? encoded.size() : size;
  std::snprintf(temporary, sizeof temporary, "%s.part", path);
  salHandle file;
  if (!sal::FileOpen(file, temporary, sal::FILE_MODE_WRITE)) return false;
  const bool written = sal::FileWrite(file, bytes, s32(count)) == s32(count);
  sal::FileClose(file);
  if (written && sal::FileRename(temporary, path)) return true;
  sal::FileDelete(temporary);
  return false;
}

bool Load(const char* playerId, TImage& out) {
  char path[1024];
  dtl::vector<u8> bytes;
  if (!CachePath(playerId, path, sizeof path) || !ReadBounded(path, bytes) || !Decode(bytes.data(), bytes.size(), out))
    return false;
  Premultiply(out);
  return true;
}

bool IsFresh(const char* playerId, s64 nowSeconds) {
  char path[1024];
  if (!CachePath(playerId, path, sizeof path)) return false;
  salHandle file;
  if (!sal::FileOpen(file, path, sal::FILE_MODE_READ)) return false;
  sal::TFileStamp stamp;
  const bool stamped = sal::FileGetStamp(file, stamp);
  sal::FileClose(file);
  if (!stamped) return false;
  // The file is written whole under its name, so its modification time is when it was made.
  const s64 written = s64(stamp.mModifiedNs / 1000000000ull);
  return (nowSeconds - written) / 86400 <= 0;
}

}  // namespace qoz::social::photos
