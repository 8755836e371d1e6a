#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qot/hash/hash.h"
#include "qot/hash/md5.h"
#include "qot/hash/murmur3.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

// Bit-at-a-time CRC-32 straight from the polynomial, to check the sliced tables against.
u32 BitwiseCrc(const u8* p, size_t n) {
  u32 c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

std::string Hex(const THashValue<4>& h) {
  std::string s;
  char b[3];
  for (u32 i = 0; i < 16; ++i) {
    std::snprintf(b, sizeof b, "%02x", h.Byte(i));
    s += b;
  }
  return s;
}

TEST(Crc32, CheckValueAndEveryLengthAndAlignment) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("x", 0), 0u);

  std::vector<u8> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = u8(i * 131 + 7);
  for (u32 start = 0; start < 9; ++start)
    for (u32 len = 0; len + start <= data.size(); len += 7)
      ASSERT_EQ(Crc32(data.data() + start, len), len ? BitwiseCrc(data.data() + start, len) : 0u)
          << start << " " << len;

  // A running register fed in pieces gives the one-shot value.
  u32 reg = 0xFFFFFFFFu;
  Crc32Update(reg, data.data(), 13);
  Crc32Update(reg, data.data() + 13, 0);
  Crc32Update(reg, data.data() + 13, 287);
  EXPECT_EQ(~reg, Crc32(data.data(), 300));
}

TEST(StringHash, FoldsCaseAndHighBytes) {
  u32 len = 99;
  EXPECT_EQ(StringHash("Hello", len), StringHash("hELLO"));
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(StringHash("Hello"), Crc32("hello", 5));
  EXPECT_EQ(StringHash("", len), 0u);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(StringHash(nullptr), 0u);
  // A two-byte UTF-8 character hashes like two zero bytes.
  EXPECT_EQ(StringHash("caf\xC3\xA9"), StringHashN("caf\0\0", 5));
  EXPECT_EQ(StringHashN("ABC", 3), StringHash("abc"));
  EXPECT_EQ(StringHashN("abc", 0), 0u);
  // Only A-Z fold: '@' and '[' sit next to them and must stay distinct from '`' and '{'.
  EXPECT_NE(StringHash("@["), StringHash("`{"));
}

TEST(StringHash, EveryByteFoldsAsTheByteTableAtEveryPosition) {
  // The folded hash equals the plain CRC-32 of the text folded one byte at a time.
  auto fold = [](unsigned char b) -> char { return char(b >= 0x80 ? 0 : (b >= 'A' && b <= 'Z') ? b + 32 : b); };
  for (unsigned len = 1; len <= 19; len += 3) {
    for (unsigned b = 1; b < 256; ++b) {
      std::string text(len, 'q'), folded(len, 'q');
      const unsigned at = b % len;
      text[at] = char(b);
      folded[at] = fold((unsigned char)b);
      ASSERT_EQ(StringHashN(text.data(), len), Crc32(folded.data(), len)) << len << " " << b;
    }
  }
}

TEST(StringHash, ContinueEqualsWholeText) {
  u32 len = 2;
  EXPECT_EQ(StringHashContinue(StringHash("ab"), "cd", len), StringHash("abcd"));
  EXPECT_EQ(len, 4u);
  len = 0;
  EXPECT_EQ(StringHashContinue(StringHash(""), "Data/Gui", len), StringHash("data/gui"));
  EXPECT_EQ(len, 8u);
}

TEST(MD5, Rfc1321Suite) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    THashValue<4> h;
    MD5::Digest(c.text, u32(std::strlen(c.text)), h);
    EXPECT_EQ(Hex(h), c.digest) << c.text;

    // The same text fed a byte, then pieces of 3.
    MD5 md5;
    const u32 n = u32(std::strlen(c.text));
    u32 i = 0;
    if (n) md5.Update(c.text, 1), i = 1;
    for (; i < n; i += 3) md5.Update(c.text + i, n - i < 3 ? n - i : 3);
    md5.Final(h);
    EXPECT_EQ(Hex(h), c.digest) << c.text;
  }
}

TEST(MD5, UpdateTextLowerCasesAcrossScratchPieces) {
  std::string upper, lower;
  for (int i = 0; i < 3000; ++i) {
    upper += char('A' + i % 26);
    lower += char('a' + i % 26);
  }
  THashValue<4> a, b;
  MD5 md5;
  md5.UpdateText(upper.data(), u32(upper.size()), true);
  md5.Final(a);
  MD5::Digest(lower.data(), u32(lower.size()), b);
  EXPECT_EQ(a, b);
  md5.UpdateText(upper.data(), u32(upper.size()), false);
  md5.Final(a);
  EXPECT_NE(a, b);
}

TEST(Murmur3, ReferenceVerificationValue) {
  // The reference suite's check: hash keys 0..i-1 with seed 256-i, then hash the 256 digests
  // with seed 0; the first word of that is 0xB3ECE62A for x86_128.
  u8 key[256];
  std::vector<u8> digests(256 * 16);
  for (u32 i = 0; i < 256; ++i) {
    key[i] = u8(i);
    Murmur3 m;
    m.Init(256 - i);
    m.Update(key, i);
    THashValue<4> h;
    m.Final(h);
    for (u32 b = 0; b < 16; ++b) digests[i * 16 + b] = h.Byte(b);
  }
  Murmur3 m;
  m.Update(digests.data(), u32(digests.size()));
  THashValue<4> h;
  m.Final(h);
  EXPECT_EQ(h.mWords[0], 0xB3ECE62Au);

  m.Init();
  m.Final(h);
  EXPECT_EQ(h, THashValue<4>{});  // no bytes, seed 0: every lane stays 0
}

TEST(Murmur3, PiecesEqualOneUpdate) {
  std::vector<u8> data(100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = u8(i * 37 + 1);
  for (u32 len : {1u, 15u, 16u, 17u, 33u, 100u}) {
    Murmur3 whole;
    whole.Update(data.data(), len);
    THashValue<4> a, b;
    whole.Final(a);
    for (u32 step : {1u, 5u, 16u}) {
      Murmur3 parts;
      for (u32 i = 0; i < len; i += step) parts.Update(data.data() + i, len - i < step ? len - i : step);
      parts.Final(b);
      EXPECT_EQ(a, b) << len << " " << step;
    }
  }
  Murmur3 x, y;
  x.UpdateText("Shader/Blend", 12, true);
  y.Update("shader/blend", 12);
  THashValue<4> a, b;
  x.Final(a);
  y.Final(b);
  EXPECT_EQ(a, b);
}

}  // namespace
