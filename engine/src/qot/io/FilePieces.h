#pragma once
// Whole reads and writes through the platform, which counts in ints: the bytes go in pieces of at
// most 1 GiB, and a short piece ends the transfer.
#include "qot/types.h"
#include "sal/file.h"

namespace qoz::qot::io::detail {

constexpr u32 kFilePiece = 0x40000000u;

inline u32 ReadPieces(salHandle& handle, void* buffer, u32 n) {
  u32 total = 0;
  while (total < n) {
    const u32 piece = n - total > kFilePiece ? kFilePiece : n - total;
    const int r = sal::FileRead(handle, static_cast<u8*>(buffer) + total, int(piece));
    if (r <= 0) break;
    total += u32(r);
    if (u32(r) < piece) break;
  }
  return total;
}

inline u32 WritePieces(salHandle& handle, const void* data, u32 n) {
  u32 total = 0;
  while (total < n) {
    const u32 piece = n - total > kFilePiece ? kFilePiece : n - total;
    const int w = sal::FileWrite(handle, static_cast<const u8*>(data) + total, int(piece));
    if (w <= 0) break;
    total += u32(w);
    if (u32(w) < piece) break;
  }
  return total;
}

}  // namespace qoz::qot::io::detail
