#include <cstring>

#include "qot/hash/hash.h"

namespace qoz::qot {
namespace {

// Slicing-by-16: table 0 is the standard byte table, table k advances a byte k positions further.
struct TCrcTables {
  u32 t[16][256];
  constexpr TCrcTables() : t() {
    for (u32 i = 0; i < 256; ++i) {
      u32 c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (u32 i = 0; i < 256; ++i)
      for (int k = 1; k < 16; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
};
constexpr TCrcTables kCrc;

// A-Z to a-z; bytes of 0x80 and above to 0 so that any non-ASCII text hashes the same way
// whatever its encoding's case rules.
struct TFoldTable {
  u8 f[256];
  constexpr TFoldTable() : f() {
    for (u32 i = 0; i < 256; ++i) f[i] = i >= 0x80 ? 0 : (i >= 'A' && i <= 'Z') ? u8(i + 32) : u8(i);
  }
};
constexpr TFoldTable kFold;

inline u32 Load32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;  // the engine runs on little-endian machines only
}

u32 Update(u32 c, const u8* p, u32 n) {
  while (n && (reinterpret_cast<uintptr_t>(p) & 7)) {
    c = (c >> 8) ^ kCrc.t[0][(c ^ *p++) & 0xFF];
    --n;
  }
  while (n >= 16) {
    const u32 a = Load32(p) ^ c, b = Load32(p + 4), d = Load32(p + 8), e = Load32(p + 12);
    c = kCrc.t[15][a & 0xFF] ^ kCrc.t[14][(a >> 8) & 0xFF] ^ kCrc.t[13][(a >> 16) & 0xFF] ^ kCrc.t[12][a >> 24] ^
        kCrc.t[11][b & 0xFF] ^ kCrc.t[10][(b >> 8) & 0xFF] ^ kCrc.t[9][(b >> 16) & 0xFF] ^ kCrc.t[8][b >> 24] ^
        kCrc.t[7][d & 0xFF] ^ kCrc.t[6][(d >> 8) & 0xFF] ^ kCrc.t[5][(d >> 16) & 0xFF] ^ kCrc.t[4][d >> 24] ^
        kCrc.t[3][e & 0xFF] ^ kCrc.t[2][(e >> 8) & 0xFF] ^ kCrc.t[1][(e >> 16) & 0xFF] ^ kCrc.t[0][e >> 24];
    p += 16;
    n -= 16;
  }
  while (n--) c = (c >> 8) ^ kCrc.t[0][(c ^ *p++) & 0xFF];
  return c;
}

inline u32 FoldedByte(u32 c, u8 b) { return (c >> 8) ^ kCrc.t[0][(c ^ kFold.f[b]) & 0xFF]; }

// The fold table applied to eight bytes at once: A-Z gain 0x20, bytes with the top bit become 0.
inline u64 FoldWord(u64 w) {
  constexpr u64 kHigh = 0x8080808080808080ull;
  const u64 high = w & kHigh;
  const u64 low = w & ~kHigh;
  const u64 atLeastA = (low + 0x3F3F3F3F3F3F3F3Full) & kHigh;  // byte >= 'A'
  const u64 pastZ = (low + 0x2525252525252525ull) & kHigh;     // byte > 'Z'
  const u64 upper = atLeastA & ~pastZ & ~high;
  const u64 clear = (high >> 7) * 0xFF;
  return (low | (upper >> 2)) & ~clear;
}

// Names are hashed on every string look-up, so the folded CRC runs eight bytes a step.
u32 FoldedUpdate(u32 c, const u8* p, u32 n) {
  while (n >= 8) {
    u64 w;
    std::memcpy(&w, p, 8);
    w = FoldWord(w);
    const u32 a = u32(w) ^ c, b = u32(w >> 32);
    c = kCrc.t[7][a & 0xFF] ^ kCrc.t[6][(a >> 8) & 0xFF] ^ kCrc.t[5][(a >> 16) & 0xFF] ^ kCrc.t[4][a >> 24] ^
        kCrc.t[3][b & 0xFF] ^ kCrc.t[2][(b >> 8) & 0xFF] ^ kCrc.t[1][(b >> 16) & 0xFF] ^ kCrc.t[0][b >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) c = FoldedByte(c, *p++);
  return c;
}

}  // namespace

u32 Crc32(const void* data, u32 length) {
  if (!length) return 0;
  return ~Update(0xFFFFFFFFu, static_cast<const u8*>(data), length);
}

void Crc32Update(u32& reg, const void* data, u32 length) {
  if (length) reg = Update(reg, static_cast<const u8*>(data), length);
}

u32 StringHash(const char* text, u32& outLength) {
  outLength = 0;
  if (!text) return 0;
  outLength = u32(std::strlen(text));
  return ~FoldedUpdate(0xFFFFFFFFu, reinterpret_cast<const u8*>(text), outLength);
}

u32 StringHash(const char* text) {
  u32 length;
  return StringHash(text, length);
}

u32 StringHashN(const char* text, u32 length) {
  if (!text || !length) return 0;
  return ~FoldedUpdate(0xFFFFFFFFu, reinterpret_cast<const u8*>(text), length);
}

u32 StringHashContinue(u32 hash, const char* text, u32& ioLength) {
  if (!text) return hash;
  const u32 n = u32(std::strlen(text));
  ioLength += n;
  return ~FoldedUpdate(~hash, reinterpret_cast<const u8*>(text), n);
}

}  // namespace qoz::qot
