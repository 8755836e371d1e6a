#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "qot/TDateTime.h"
#include "qot/hash/base64.h"
#include "qot/half.h"
#include "qot/network.h"
#include "qot/random.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "qot/utf8.h"

namespace {
using namespace qoz;
using namespace qoz::qot;

std::string Text(const CDynamicMemOutputStream& s) { return std::string(reinterpret_cast<char*>(s.mData), s.mSize); }

TEST(Base64, Rfc4648Vectors) {
  const char* cases[][2] = {{"f", "Zg=="},     {"fo", "Zm8="},         {"foo", "Zm9v"},     {"foob", "Zm9vYg=="},
                            {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"ab", "YWI="}};
  for (auto& c : cases) {
    CDynamicMemOutputStream enc, dec;
    EXPECT_TRUE(Base64Encode(c[0], u32(std::strlen(c[0])), enc));
    EXPECT_EQ(Text(enc), c[1]);
    EXPECT_TRUE(Base64Decode(c[1], u32(std::strlen(c[1])), dec));
    EXPECT_EQ(Text(dec), c[0]);
  }
  CDynamicMemOutputStream out;
  EXPECT_FALSE(Base64Encode("x", 0, out));
  EXPECT_FALSE(Base64Encode(nullptr, 3, out));
  EXPECT_FALSE(Base64Decode(nullptr, 3, out));
  EXPECT_TRUE(Base64Decode("Zm8", 3, out));  // unpadded last group
  EXPECT_EQ(Text(out), "fo");
}

TEST(Base64, BadCharacterFailsKeepingEarlierGroups) {
  CDynamicMemOutputStream out;
  EXPECT_FALSE(Base64Decode("YW#=", 4, out));
  EXPECT_FALSE(Base64Decode("Zm9vYW#=", 8, out));
  EXPECT_EQ(Text(out), "foo");
  // All 256 byte values survive a round trip.
  u8 all[256];
  for (int i = 0; i < 256; ++i) all[i] = u8(i);
  CDynamicMemOutputStream enc, dec;
  ASSERT_TRUE(Base64Encode(all, 256, enc));
  ASSERT_TRUE(Base64Decode(reinterpret_cast<char*>(enc.mData), enc.mSize, dec));
  ASSERT_EQ(dec.mSize, 256u);
  EXPECT_EQ(std::memcmp(dec.mData, all, 256), 0);
}

TEST(TDateTime, LeapDayBothWays) {
  TDateTime t;
  t.FromSeconds(951782400);
  EXPECT_EQ(t.Year(), 2000u);
  EXPECT_EQ(t.Month(), 2u);
  EXPECT_EQ(t.Day(), 29u);
  EXPECT_EQ(t.Hour() + t.Minute() + t.Second(), 0u);
  EXPECT_EQ(t.ToSeconds(), 951782400u);

  t.Set(1969, 12, 31, 23, 59, 59);
  EXPECT_EQ(t.ToSeconds(), 0u);
  t.Set(2000, 0, 1, 0, 0, 0);
  EXPECT_EQ(t.ToSeconds(), 0u);
  t.Set(2000, 1, 0, 0, 0, 0);
  EXPECT_EQ(t.ToSeconds(), 0u);
  t.Set(2000, 13, 1, 0, 0, 0);  // fits the field, not the calendar
  EXPECT_EQ(t.ToSeconds(), 0u);
}

TEST(TDateTime, MatchesTheCalendarFrom1970To2099AndKeepsLowBits) {
  for (u64 s = 0; s < 4102444800u; s += 86400 * 7 + 3607) {  // up to 2100-01-01
    const time_t tt = time_t(s);
    std::tm tm;
    gmtime_r(&tt, &tm);
    TDateTime t;
    t.mWords[0] = 0x1ABCDEF;
    t.FromSeconds(s);
    ASSERT_EQ(t.Year(), u32(tm.tm_year + 1900)) << s;
    ASSERT_EQ(t.Month(), u32(tm.tm_mon + 1)) << s;
    ASSERT_EQ(t.Day(), u32(tm.tm_mday)) << s;
    ASSERT_EQ(t.Hour(), u32(tm.tm_hour)) << s;
    ASSERT_EQ(t.Minute(), u32(tm.tm_min)) << s;
    ASSERT_EQ(t.Second(), u32(tm.tm_sec)) << s;
    ASSERT_EQ(t.mWords[0] & 0x1FFFFFF, 0x1ABCDEFu);
    ASSERT_EQ(t.ToSeconds(), s);
  }
  TDateTime a, b;
  a.FromSeconds(1000000000);
  b.FromSeconds(1000000001);
  EXPECT_TRUE(a < b);
}

TEST(Random, ParkMillerSequenceStaysBelowOne) {
  SeedRandom(66);
  EXPECT_FLOAT_EQ(RandomFloat(), float(66.0 * 16807 / 2147483648.0));
  EXPECT_FLOAT_EQ(RandomFloat(), float(double(66ull * 16807 * 16807 % 2147483647) / 2147483648.0));

  // Seed the state whose successor is 2^31 - 2: that rounds to 1.0f and must not be returned.
  const u64 m = 2147483647;
  u64 inv = 1, base = 16807, e = m - 2;
  for (; e; e >>= 1, base = base * base % m)
    if (e & 1) inv = inv * base % m;
  SeedRandom(u32((m - 1) * inv % m));
  const float f = RandomFloat();
  EXPECT_LT(f, 1.0f);
  EXPECT_GT(f, 0.99f);
  SeedRandom(66);
}

TEST(Utf8, Utf16UnitsEncodeOneByOne) {
  const u16 text[] = {0x41, 0xE9, 0x20AC, 0xD83D, 0};
  char out[32];
  EXPECT_EQ(Utf16ToUtf8(out, sizeof out, text), 9u);
  EXPECT_STREQ(out, "A\xC3\xA9\xE2\x82\xAC\xED\xA0\xBD");
  // Too small: stops before the character that does not fit, still terminated.
  EXPECT_EQ(Utf16ToUtf8(out, 4, text), 3u);
  EXPECT_STREQ(out, "A\xC3\xA9");
}

TEST(Utf8, UpperCasesAsciiAndLatin1) {
  char out[64];
  Utf8ToUpper("abc z\xC3\xA0\xC3\xB6\xC3\xB8\xC3\xB7\xC3\xBF\xF0\x9F\x98\x80", out, sizeof out);
  EXPECT_STREQ(out, "ABC Z\xC3\x80\xC3\x96\xC3\x98\xC3\xB7\xC3\xBF\xF0\x9F\x98\x80");
  Utf8ToUpper("a\xFF" "b\xC3", out, sizeof out);  // bad lead byte, then a sequence cut by the end
  EXPECT_STREQ(out, "A?B?");
  EXPECT_EQ(Utf8ToUpper("abcdef", out, 4), 3u);
  EXPECT_STREQ(out, "ABC");
}

TEST(Half, ConvertsEveryClass) {
  const u16 h[] = {0x3C00, 0xC000, 0x7BFF, 0x0001, 0x03FF, 0x8000, 0x7C00, 0xFC00, 0x7E00, 0x3555};
  float f[10];
  HalfToFloat(f, h, 10);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], -2.0f);
  EXPECT_EQ(f[2], 65504.0f);
  EXPECT_EQ(f[3], std::ldexp(1.0f, -24));
  EXPECT_EQ(f[4], std::ldexp(1023.0f, -24));
  EXPECT_TRUE(f[5] == 0.0f && std::signbit(f[5]));
  EXPECT_TRUE(std::isinf(f[6]) && f[6] > 0);
  EXPECT_TRUE(std::isinf(f[7]) && f[7] < 0);
  EXPECT_TRUE(std::isnan(f[8]));
  EXPECT_EQ(f[9], 0.333251953125f);
}

TEST(Network, OnlyWifiOrCellularIsAvailable) {
  // The platform layer answers the forced connection type instead of probing the machine.
  const struct {
    const char* type;
    bool available;
  } cases[] = {{"0", false}, {"1", false}, {"2", true}, {"8", true}};
  for (const auto& c : cases) {
    setenv("QOZ_CONNECTION_TYPE", c.type, 1);
    EXPECT_EQ(IsNetworkAvailable(), c.available) << c.type;
  }
  unsetenv("QOZ_CONNECTION_TYPE");
}

TEST(MemoryStreams, ReadClampsAndGrowthDoubles) {
  const char data[] = "abcdef";
  CMemInputStream in(data, 6);
  char buf[8] = {};
  EXPECT_EQ(in.Read(buf, 4), 4u);
  EXPECT_EQ(in.Read(buf + 4, 4), 2u);
  EXPECT_EQ(in.Read(buf, 4), 0u);
  EXPECT_STREQ(buf, "abcdef");

  CDynamicMemOutputStream out;
  EXPECT_EQ(out.Write("abc", 3), 3u);
  EXPECT_EQ(out.mCapacity, 3u);
  EXPECT_EQ(out.Write("defg", 4), 4u);
  EXPECT_EQ(out.mCapacity, 12u);
  EXPECT_EQ(Text(out), "abcdefg");
  out.mSize = 0;
  EXPECT_EQ(out.Write("x", 1), 1u);
  EXPECT_EQ(out.mCapacity, 12u);
  EXPECT_EQ(Text(out), "x");
}

}  // namespace
