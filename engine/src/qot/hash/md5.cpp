#include "qot/hash/md5.h"

#include <cstring>

#include "LowerCaseFeed.h"

namespace qoz::qot {
namespace {

inline u32 Rotl(u32 x, int s) { return (x << s) | (x >> (32 - s)); }

// The round functions in the forms that leave the most independent work per step.
#define QOZ_MD5_F(b, c, d) ((((c) ^ (d)) & (b)) ^ (d))
#define QOZ_MD5_G(b, c, d) (((b) & (d)) + ((c) & ~(d)))
#define QOZ_MD5_H(b, c, d) ((b) ^ (c) ^ (d))
#define QOZ_MD5_I(b, c, d) ((c) ^ ((b) | ~(d)))
#define QOZ_MD5_STEP(f, a, b, c, d, x, t, s) \
  a += f(b, c, d) + (x) + (t);               \
  a = Rotl(a, s) + (b)

void Transform(u32 state[4], const u8* p) {
  u32 x[16];
  std::memcpy(x, p, 64);  // little-endian host
  u32 a = state[0], b = state[1], c = state[2], d = state[3];

  QOZ_MD5_STEP(QOZ_MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
  QOZ_MD5_STEP(QOZ_MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
  QOZ_MD5_STEP(QOZ_MD5_F, c, d, a, b, x[2], 0x242070db, 17);
  QOZ_MD5_STEP(QOZ_MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
  QOZ_MD5_STEP(QOZ_MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
  QOZ_MD5_STEP(QOZ_MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
  QOZ_MD5_STEP(QOZ_MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
  QOZ_MD5_STEP(QOZ_MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
  QOZ_MD5_STEP(QOZ_MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
  QOZ_MD5_STEP(QOZ_MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
  QOZ_MD5_STEP(QOZ_MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
  QOZ_MD5_STEP(QOZ_MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
  QOZ_MD5_STEP(QOZ_MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
  QOZ_MD5_STEP(QOZ_MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
  QOZ_MD5_STEP(QOZ_MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
  QOZ_MD5_STEP(QOZ_MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

  QOZ_MD5_STEP(QOZ_MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
  QOZ_MD5_STEP(QOZ_MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
  QOZ_MD5_STEP(QOZ_MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
  QOZ_MD5_STEP(QOZ_MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
  QOZ_MD5_STEP(QOZ_MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
  QOZ_MD5_STEP(QOZ_MD5_G, d, a, b, c, x[10], 0x02441453, 9);
  QOZ_MD5_STEP(QOZ_MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
  QOZ_MD5_STEP(QOZ_MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
  QOZ_MD5_STEP(QOZ_MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
  QOZ_MD5_STEP(QOZ_MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
  QOZ_MD5_STEP(QOZ_MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
  QOZ_MD5_STEP(QOZ_MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
  QOZ_MD5_STEP(QOZ_MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
  QOZ_MD5_STEP(QOZ_MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
  QOZ_MD5_STEP(QOZ_MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
  QOZ_MD5_STEP(QOZ_MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

  QOZ_MD5_STEP(QOZ_MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
  QOZ_MD5_STEP(QOZ_MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
  QOZ_MD5_STEP(QOZ_MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
  QOZ_MD5_STEP(QOZ_MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
  QOZ_MD5_STEP(QOZ_MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
  QOZ_MD5_STEP(QOZ_MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
  QOZ_MD5_STEP(QOZ_MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
  QOZ_MD5_STEP(QOZ_MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
  QOZ_MD5_STEP(QOZ_MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
  QOZ_MD5_STEP(QOZ_MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
  QOZ_MD5_STEP(QOZ_MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
  QOZ_MD5_STEP(QOZ_MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
  QOZ_MD5_STEP(QOZ_MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
  QOZ_MD5_STEP(QOZ_MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
  QOZ_MD5_STEP(QOZ_MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
  QOZ_MD5_STEP(QOZ_MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

  QOZ_MD5_STEP(QOZ_MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
  QOZ_MD5_STEP(QOZ_MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
  QOZ_MD5_STEP(QOZ_MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
  QOZ_MD5_STEP(QOZ_MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
  QOZ_MD5_STEP(QOZ_MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
  QOZ_MD5_STEP(QOZ_MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
  QOZ_MD5_STEP(QOZ_MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
  QOZ_MD5_STEP(QOZ_MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
  QOZ_MD5_STEP(QOZ_MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
  QOZ_MD5_STEP(QOZ_MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
  QOZ_MD5_STEP(QOZ_MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
  QOZ_MD5_STEP(QOZ_MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
  QOZ_MD5_STEP(QOZ_MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
  QOZ_MD5_STEP(QOZ_MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
  QOZ_MD5_STEP(QOZ_MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
  QOZ_MD5_STEP(QOZ_MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

#undef QOZ_MD5_F
#undef QOZ_MD5_G
#undef QOZ_MD5_H
#undef QOZ_MD5_I
#undef QOZ_MD5_STEP

}  // namespace

void MD5::Init() {
  mBitCount = 0;
  mState[0] = 0x67452301;
  mState[1] = 0xefcdab89;
  mState[2] = 0x98badcfe;
  mState[3] = 0x10325476;
}

void MD5::Blocks(const u8* data, u32 count) {
  for (u32 i = 0; i < count; ++i) Transform(mState, data + i * 64);
}

void MD5::Update(const void* data, u32 length) {
  if (!length) return;
  const u8* p = static_cast<const u8*>(data);
  u32 used = u32(mBitCount >> 3) & 63;
  mBitCount += u64(length) << 3;
  if (used) {
    const u32 take = 64 - used < length ? 64 - used : length;
    std::memcpy(mBuffer + used, p, take);
    p += take;
    length -= take;
    if (used + take < 64) return;
    Transform(mState, mBuffer);
  }
  Blocks(p, length / 64);
  p += length & ~63u;
  length &= 63;
  if (length) std::memcpy(mBuffer, p, length);
}

void MD5::UpdateText(const char* text, u32 length, bool lowerCase) {
  if (lowerCase)
    detail::FeedLowerCase(*this, text, length);
  else
    Update(text, length);
}

void MD5::Final(THashValue<4>& out) {
  u8 tail[72];
  const u64 bits = mBitCount;
  const u32 used = u32(bits >> 3) & 63;
  const u32 pad = used < 56 ? 56 - used : 120 - used;
  tail[0] = 0x80;
  std::memset(tail + 1, 0, pad - 1);
  for (int i = 0; i < 8; ++i) tail[pad + i] = u8(bits >> (8 * i));
  Update(tail, pad + 8);
  for (int i = 0; i < 4; ++i) out.mWords[i] = mState[i];
  Init();
}

void MD5::Digest(const void* data, u32 length, THashValue<4>& out) {
  MD5 md5;
  md5.Update(data, length);
  md5.Final(out);
}

}  // namespace qoz::qot
