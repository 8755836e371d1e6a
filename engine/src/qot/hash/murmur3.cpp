#include "qot/hash/murmur3.h"

#include <cstring>

#include "LowerCaseFeed.h"

namespace qoz::qot {
namespace {

constexpr u32 kC1 = 0x239b961b, kC2 = 0xab0e9789, kC3 = 0x38b34ae5, kC4 = 0xa1e38b93;

inline u32 Rotl(u32 x, int r) { return (x << r) | (x >> (32 - r)); }

inline u32 Fmix(u32 h) {
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

}  // namespace

void Murmur3::Init(u32 seed) {
  mH[0] = mH[1] = mH[2] = mH[3] = seed;
  mBuffered = 0;
  mLength = 0;
}

void Murmur3::Block(const u8* block) {
  u32 k[4];
  std::memcpy(k, block, 16);  // little-endian host
  u32 h1 = mH[0], h2 = mH[1], h3 = mH[2], h4 = mH[3];

  k[0] *= kC1; k[0] = Rotl(k[0], 15); k[0] *= kC2; h1 ^= k[0];
  h1 = Rotl(h1, 19); h1 += h2; h1 = h1 * 5 + 0x561ccd1b;
  k[1] *= kC2; k[1] = Rotl(k[1], 16); k[1] *= kC3; h2 ^= k[1];
  h2 = Rotl(h2, 17); h2 += h3; h2 = h2 * 5 + 0x0bcaa747;
  k[2] *= kC3; k[2] = Rotl(k[2], 17); k[2] *= kC4; h3 ^= k[2];
  h3 = Rotl(h3, 15); h3 += h4; h3 = h3 * 5 + 0x96cd1c35;
  k[3] *= kC4; k[3] = Rotl(k[3], 18); k[3] *= kC1; h4 ^= k[3];
  h4 = Rotl(h4, 13); h4 += h1; h4 = h4 * 5 + 0x32ac3b17;

  mH[0] = h1; mH[1] = h2; mH[2] = h3; mH[3] = h4;
}

void Murmur3::Update(const void* data, u32 length) {
  const u8* p = static_cast<const u8*>(data);
  mLength += length;
  if (mBuffered) {
    const u32 take = 16u - mBuffered < length ? 16u - mBuffered : length;
    std::memcpy(mBuffer + mBuffered, p, take);
    mBuffered = u8(mBuffered + take);
    p += take;
    length -= take;
    if (mBuffered < 16) return;
    Block(mBuffer);
    mBuffered = 0;
  }
  for (; length >= 16; p += 16, length -= 16) Block(p);
  if (length) {
    std::memcpy(mBuffer, p, length);
    mBuffered = u8(length);
  }
}

void Murmur3::UpdateText(const char* text, u32 length, bool lowerCase) {
  if (lowerCase)
    detail::FeedLowerCase(*this, text, length);
  else
    Update(text, length);
}

void Murmur3::Final(THashValue<4>& out) {
  u32 h1 = mH[0], h2 = mH[1], h3 = mH[2], h4 = mH[3];
  const u8* tail = mBuffer;
  u32 k1 = 0, k2 = 0, k3 = 0, k4 = 0;
  switch (mBuffered) {
    case 15: k4 ^= u32(tail[14]) << 16; [[fallthrough]];
    case 14: k4 ^= u32(tail[13]) << 8; [[fallthrough]];
    case 13: k4 ^= u32(tail[12]);
      k4 *= kC4; k4 = Rotl(k4, 18); k4 *= kC1; h4 ^= k4;
      [[fallthrough]];
    case 12: k3 ^= u32(tail[11]) << 24; [[fallthrough]];
    case 11: k3 ^= u32(tail[10]) << 16; [[fallthrough]];
    case 10: k3 ^= u32(tail[9]) << 8; [[fallthrough]];
    case 9: k3 ^= u32(tail[8]);
      k3 *= kC3; k3 = Rotl(k3, 17); k3 *= kC4; h3 ^= k3;
      [[fallthrough]];
    case 8: k2 ^= u32(tail[7]) << 24; [[fallthrough]];
    case 7: k2 ^= u32(tail[6]) << 16; [[fallthrough]];
    case 6: k2 ^= u32(tail[5]) << 8; [[fallthrough]];
    case 5: k2 ^= u32(tail[4]);
      k2 *= kC2; k2 = Rotl(k2, 16); k2 *= kC3; h2 ^= k2;
      [[fallthrough]];
    case 4: k1 ^= u32(tail[3]) << 24; [[fallthrough]];
    case 3: k1 ^= u32(tail[2]) << 16; [[fallthrough]];
    case 2: k1 ^= u32(tail[1]) << 8; [[fallthrough]];
    case 1: k1 ^= u32(tail[0]);
      k1 *= kC1; k1 = Rotl(k1, 15); k1 *= kC2; h1 ^= k1;
      break;
    default: break;
  }

  h1 ^= mLength; h2 ^= mLength; h3 ^= mLength; h4 ^= mLength;
  h1 += h2; h1 += h3; h1 += h4;
  h2 += h1; h3 += h1; h4 += h1;
  h1 = Fmix(h1); h2 = Fmix(h2); h3 = Fmix(h3); h4 = Fmix(h4);
  h1 += h2; h1 += h3; h1 += h4;
  h2 += h1; h3 += h1; h4 += h1;

  out.mWords[0] = h1;
  out.mWords[1] = h2;
  out.mWords[2] = h3;
  out.mWords[3] = h4;
}

}  // namespace qoz::qot
