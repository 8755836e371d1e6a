#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qot/streams/CCryptInputStream.h"
#include "qot/streams/CCryptOutputStream.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

std::vector<u8> Plain(size_t n) {
  std::vector<u8> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = u8(i * 7 + 3);
  return p;
}

std::vector<u8> Scrambled(const std::vector<u8>& plain, const char* key, const char* prefix, u32 piece) {
  CDynamicMemOutputStream out;
  CCryptOutputStream s(&out, key, prefix);
  for (size_t i = 0; i < plain.size(); i += piece) {
    const u32 n = u32(std::min<size_t>(piece, plain.size() - i));
    EXPECT_EQ(s.Write(plain.data() + i, n), n);
  }
  return std::vector<u8>(out.mData, out.mData + out.mSize);
}

TEST(CryptStream, TransformByPosition) {
  const std::vector<u8> plain = Plain(300);
  const std::string key = "0123456789abcdefghijklmnopqrstuvwxyzABCD", prefix = "shortkey";
  const std::vector<u8> out = Scrambled(plain, key.c_str(), prefix.c_str(), 300);
  ASSERT_EQ(out.size(), 300u);
  for (size_t i = 0; i < 300; ++i) {
    const u8 k = i < prefix.size() ? u8(prefix[i]) : u8(key[(i - prefix.size()) % key.size()]);
    ASSERT_EQ(out[i], plain[i] ^ k) << i;
  }
  // One call, three calls of 100 and a call per byte all give the same bytes; the call of 300
  // goes through a temporary block, the others through the stack buffer.
  EXPECT_EQ(Scrambled(plain, key.c_str(), prefix.c_str(), 100), out);
  EXPECT_EQ(Scrambled(plain, key.c_str(), prefix.c_str(), 1), out);

  // Without a prefix it is a plain repeating-key XOR.
  const std::vector<u8> noPrefix = Scrambled(plain, "abc", "", 300);
  for (size_t i = 0; i < 300; ++i) ASSERT_EQ(noPrefix[i], plain[i] ^ u8("abc"[i % 3]));

  // Without a key only the prefix bytes change.
  const std::vector<u8> noKey = Scrambled(plain, nullptr, "xy", 300);
  EXPECT_EQ(noKey[0], plain[0] ^ 'x');
  EXPECT_EQ(noKey[1], plain[1] ^ 'y');
  EXPECT_TRUE(std::equal(noKey.begin() + 2, noKey.end(), plain.begin() + 2));
}

TEST(CryptStream, ReadsBackInPiecesAndShortReads) {
  const std::vector<u8> plain = Plain(1000);
  const std::vector<u8> out = Scrambled(plain, "long-key-of-some-length", "pre", 333);
  CMemInputStream src(out.data(), u32(out.size()));
  CCryptInputStream in(&src, "long-key-of-some-length", "pre");
  std::vector<u8> back(1100);
  u32 got = 0;
  for (u32 piece : {1u, 2u, 37u, 500u, 600u}) got += in.Read(back.data() + got, piece);
  // The last read asked 600 and got 460: only those advanced the position.
  EXPECT_EQ(got, 1000u);
  back.resize(got);
  EXPECT_EQ(back, plain);
  EXPECT_EQ(in.Read(back.data(), 10), 0u);
}

struct TPartialOutput : IOutputStream {
  u32 Write(const void* data, u32 n) override {
    const u32 taken = n > mLimit ? mLimit : n;
    mBytes.insert(mBytes.end(), static_cast<const u8*>(data), static_cast<const u8*>(data) + taken);
    return taken;
  }
  u32 mLimit = 5;
  std::vector<u8> mBytes;
};

TEST(CryptStream, PartialInnerWriteKeepsPositionsInStep) {
  const std::vector<u8> plain = Plain(12);
  TPartialOutput inner;
  CCryptOutputStream s(&inner, "key", "p");
  EXPECT_EQ(s.Write(plain.data(), 12), 5u);
  inner.mLimit = 100;
  EXPECT_EQ(s.Write(plain.data() + 5, 7), 7u);  // the caller retries the rest
  EXPECT_EQ(inner.mBytes, Scrambled(plain, "key", "p", 12));
}

}  // namespace
