#pragma once
// The two arrays of a channel group, read by position: pair 1 "Data" (samples) and pair 2
// "Offset" (16-bit signed output indices, little-endian). Both must be binary arrays whose bytes
// are really there; every reader takes them through here.
#include <cstring>

#include "qot/types.h"
#include "res/CResLock.h"

namespace qoz::anm {

struct TChannelGroup {
  static constexpr u32 kDataPair = 1;
  static constexpr u32 kOffsetPair = 2;

  const u8* data = nullptr;
  u64 dataBytes = 0;
  const u8* offsets = nullptr;
  u32 channels = 0;

  // False when either pair is missing or not a binary array with its bytes.
  bool Read(const res::CResLock& group) {
    if (!ReadBin(group.DictVal(kDataPair), data, dataBytes)) return false;
    u64 offsetBytes = 0;
    if (!ReadBin(group.DictVal(kOffsetPair), offsets, offsetBytes)) return false;
    channels = u32(offsetBytes / 2);
    return true;
  }
  // Output index of channel i.
  int Offset(u32 i) const { return s16(u16(offsets[2 * i] | (u16(offsets[2 * i + 1]) << 8))); }
  // Samples of this size in "Data".
  u64 Samples(u32 sampleBytes) const { return sampleBytes ? dataBytes / sampleBytes : 0; }

  static bool ReadBin(const res::CResLock& cell, const u8*& bytes, u64& size) {
    bytes = nullptr;
    size = 0;
    if (!cell.IsValid() || !cell.cell->IsBinArray()) return false;
    const res::BinArray bin = cell.GetBinArray();
    size = bin.GetByteSize();
    bytes = static_cast<const u8*>(bin.mData);
    return size == 0 || bytes != nullptr;
  }
};

inline float ReadF32LE(const u8* p) {
  const u32 u = u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace qoz::anm
