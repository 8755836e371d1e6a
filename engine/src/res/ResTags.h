#pragma once
// Four-character tags of the binary resource format as the little-endian words read from the file.
#include "qot/types.h"

namespace qoz::res::tags {

// The word whose bytes in the file are the four characters in this order.
constexpr u32 Bytes(const char (&s)[5]) {
  return u32(u8(s[0])) | u32(u8(s[1])) << 8 | u32(u8(s[2])) << 16 | u32(u8(s[3])) << 24;
}

constexpr u32 kMagic0 = Bytes("QZB0");
// The multi-character constant 'QZB1': its bytes in the file are "1BZQ".
constexpr u32 kMagic1 = 0x515A4231u;
static_assert(kMagic1 == Bytes("1BZQ"));

constexpr u32 kCNTX = Bytes("CNTX");
constexpr u32 kCTX1 = Bytes("CTX1");
constexpr u32 kCTX2 = Bytes("CTX2");
constexpr u32 kCTX3 = Bytes("CTX3");
constexpr u32 kCTX4 = Bytes("CTX4");
constexpr u32 kDAT0 = Bytes("DAT0");
constexpr u32 kDATA = Bytes("DATA");

}  // namespace qoz::res::tags
