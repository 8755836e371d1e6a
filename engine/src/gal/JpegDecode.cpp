#include "gal/JpegDecode.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "qot/mem/memory.h"

namespace qoz::gal {

namespace {

// More scans than any encoder writes; progressive files can otherwise ask for unbounded passes over
// a small input.
constexpr int kMaxScans = 256;

// libjpeg's own error handler ends the process: this one jumps back to the decode call instead.
struct TJpegError {
  jpeg_error_mgr mManager;
  jmp_buf mJump;
  u8* mAllocated = nullptr;
  u8* mLine = nullptr;
};

[[noreturn]] void OnError(j_common_ptr common) { longjmp(reinterpret_cast<TJpegError*>(common->err)->mJump, 1); }
void OnMessage(j_common_ptr, int) {}
void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr common) {
  if (!common->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number > kMaxScans) OnError(common);
}

u8* Decode(jpeg_decompress_struct& cinfo, TJpegError& error, const u8* bytes, u64 size,
           const TJpegRequest& request, TJpegInfo& info) {
  jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return nullptr;
  const u32 components = static_cast<u32>(cinfo.num_components);
  if (components != 1 && components != 3) return nullptr;
  const u32 width = cinfo.image_width;
  const u32 height = cinfo.image_height;
  info = TJpegInfo{width, height, components};
  if (width == 0 || height == 0 || width > request.mMaxSide || height > request.mMaxSide) return nullptr;
  if ((request.mWidth && width != request.mWidth) || (request.mHeight && height != request.mHeight)) return nullptr;
  if (request.mDestination && (!request.mWidth || !request.mHeight)) return nullptr;
  const u32 bpt = request.mBytesPerTexel;
  const u64 total = u64(width) * height * bpt;
  if (total > 0x7FFFFFFFu) return nullptr;

  cinfo.out_color_space = components == 1 ? JCS_GRAYSCALE : JCS_EXT_RGBA;
  u8* out = request.mDestination;
  if (!out) {
    out = error.mAllocated = static_cast<u8*>(qot::mem::Alloc(static_cast<u32>(total), 0, nullptr));
    if (!out) return nullptr;
  }
  // Colour lines come as R, G, B, 255; only that form lands straight in the destination.
  const bool direct = components == 3 && bpt == 4;
  if (!direct) {
    error.mLine = static_cast<u8*>(qot::mem::Alloc(width * (components == 1 ? 1u : 4u), 0, nullptr));
    if (!error.mLine) return nullptr;
  }
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_width != width || cinfo.output_height != height) return nullptr;
  while (cinfo.output_scanline < height) {
    u8* row = out + u64(cinfo.output_scanline) * width * bpt;
    JSAMPROW line = direct ? row : error.mLine;
    if (jpeg_read_scanlines(&cinfo, &line, 1) != 1) return nullptr;
    if (direct) continue;
    const u8* in = error.mLine;
    for (u32 x = 0; x < width; ++x) {
      if (components == 3) {
        const u8* t = in + x * 4;
        if (bpt == 1) {
          row[x] = static_cast<u8>((19595u * t[0] + 38470u * t[1] + 7471u * t[2] + 32768u) >> 16);
        } else {
          row[x * 3 + 0] = t[0];
          row[x * 3 + 1] = t[1];
          row[x * 3 + 2] = t[2];
        }
      } else if (bpt == 1) {
        row[x] = in[x];
      } else if (bpt == 3) {
        row[x * 3 + 0] = row[x * 3 + 1] = row[x * 3 + 2] = in[x];
      } else if (request.mDestination) {
        row[x * 4 + 3] = in[x];
      } else {
        row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = in[x];
        row[x * 4 + 3] = 255;
      }
    }
  }
  error.mAllocated = nullptr;  // handed to the caller
  return out;
}

}  // namespace

u8* DecompressJPEGFromMemory(const u8* bytes, u64 size, const TJpegRequest& request, TJpegInfo& info) {
  info = TJpegInfo{};
  const u32 bpt = request.mBytesPerTexel;
  if (bpt != 1 && bpt != 3 && bpt != 4) return nullptr;
  if (!bytes || size == 0 || size > 0x7FFFFFFFu) return nullptr;
  jpeg_decompress_struct cinfo;
  TJpegError error;
  jpeg_progress_mgr progress{};
  cinfo.err = jpeg_std_error(&error.mManager);
  error.mManager.error_exit = OnError;
  error.mManager.emit_message = OnMessage;
  error.mManager.output_message = OnOutput;
  u8* result = nullptr;
  // Nothing with a destructor lives between here and the jump.
  if (setjmp(error.mJump) == 0) {
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = OnProgress;
    cinfo.progress = &progress;
    result = Decode(cinfo, error, bytes, size, request, info);
  } else {
    result = nullptr;
  }
  jpeg_destroy_decompress(&cinfo);
  if (error.mLine) qot::mem::Free(error.mLine, nullptr);
  if (error.mAllocated) qot::mem::Free(error.mAllocated, nullptr);
  return result;
}

}  // namespace qoz::gal
