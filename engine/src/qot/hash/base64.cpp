#include "qot/hash/base64.h"

#include "qot/streams/IOutputStream.h"

namespace qoz::qot {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct TDecodeTable {
  s8 v[256];
  constexpr TDecodeTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = -1;
    for (int i = 0; i < 64; ++i) v[u8(kAlphabet[i])] = s8(i);
  }
};
constexpr TDecodeTable kDecode;

inline bool Put(IOutputStream& out, char c) { return out.Write(&c, 1) == 1; }

}  // namespace

bool Base64Encode(const void* data, u32 length, IOutputStream& out) {
  if (!data || !length) return false;
  const u8* p = static_cast<const u8*>(data);
  u32 i = 0;
  for (; i + 3 <= length; i += 3) {
    const u32 v = u32(p[i]) << 16 | u32(p[i + 1]) << 8 | p[i + 2];
    if (!Put(out, kAlphabet[v >> 18]) || !Put(out, kAlphabet[(v >> 12) & 63]) ||
        !Put(out, kAlphabet[(v >> 6) & 63]) || !Put(out, kAlphabet[v & 63]))
      return false;
  }
  const u32 rest = length - i;
  if (rest) {
    const u32 v = u32(p[i]) << 16 | (rest == 2 ? u32(p[i + 1]) << 8 : 0);
    if (!Put(out, kAlphabet[v >> 18]) || !Put(out, kAlphabet[(v >> 12) & 63]) ||
        !Put(out, rest == 2 ? kAlphabet[(v >> 6) & 63] : '=') || !Put(out, '='))
      return false;
  }
  return true;
}

bool Base64Decode(const char* text, u32 length, IOutputStream& out) {
  if (!text) return false;
  u32 group = 0, count = 0;
  for (u32 i = 0; i < length; ++i) {
    const u8 c = u8(text[i]);
    if (c == '=' || c == 0) break;
    const s8 v = kDecode.v[c];
    if (v < 0) return false;
    group = group << 6 | u32(v);
    if (++count == 4) {
      const u8 bytes[3] = {u8(group >> 16), u8(group >> 8), u8(group)};
      if (out.Write(bytes, 3) != 3) return false;
      group = 0;
      count = 0;
    }
  }
  // A last group of 2 or 3 characters carries 1 or 2 bytes; a single character carries none.
  if (count >= 2) {
    group <<= 6 * (4 - count);
    const u8 bytes[2] = {u8(group >> 16), u8(group >> 8)};
    if (out.Write(bytes, count - 1) != count - 1) return false;
  }
  return true;
}

}  // namespace qoz::qot
