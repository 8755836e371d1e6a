#include "sal/crt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qoz::sal {
namespace {

// Guard bytes after the capacity catch any write past it.
struct TGuardedBuffer {
  static constexpr int kGuard = 8;
  std::vector<char> bytes;
  int capacity;
  TGuardedBuffer(int cap, const char* initial) : bytes(size_t(cap + kGuard), '#'), capacity(cap) {
    if (initial) std::memcpy(bytes.data(), initial, std::strlen(initial) + 1);
  }
  char* data() { return bytes.data(); }
  bool GuardIntact() const {
    for (int i = capacity; i < capacity + kGuard; ++i)
      if (bytes[size_t(i)] != '#') return false;
    return true;
  }
};

struct TCopyCase {
  int capacity;
  const char* src;
  int length;
  bool copied;
  std::string expected;  // the first bytes of the destination afterwards
};

TEST(SalCrt, StrCopyCopiesOnlyWhenTheLengthFits) {
  const TCopyCase cases[] = {
      {5, "abcde", -1, false, "#####"},           // needs 6 with the terminator
      {5, "abcd", -1, true, std::string("abcd\0", 5)},
      {6, "abcdef", 3, true, "abc###"},           // exactly 3 bytes, no terminator
      {8, "ab", 5, true, std::string("ab\0\0\0###", 8)},  // zero-padded to the length
      {4, "abc", 5, false, "####"},
      {4, "", -1, true, std::string("\0###", 4)},
      {0, "", -1, false, ""},
      {3, "abc", 0, true, "###"},
  };
  for (const TCopyCase& c : cases) {
    TGuardedBuffer buf(c.capacity, nullptr);
    char* r = StrCopy(buf.data(), c.capacity, c.src, c.length);
    SCOPED_TRACE(std::string(c.src) + " cap " + std::to_string(c.capacity) + " len " + std::to_string(c.length));
    EXPECT_EQ(r != nullptr, c.copied);
    if (r) {
      EXPECT_EQ(r, buf.data());
    }
    EXPECT_EQ(std::string(buf.data(), c.expected.size()), c.expected);
    EXPECT_TRUE(buf.GuardIntact());
  }
  EXPECT_EQ(StrCopy(nullptr, 4, "a"), nullptr);
}

struct TCatCase {
  int capacity;
  const char* initial;
  const char* src;
  int length;
  bool appended;
  const char* expected;
};

TEST(SalCrt, StrCatAppendsOnlyWhenTextAndTerminatorFit) {
  const TCatCase cases[] = {
      {16, "0123456789", "abcde", -1, true, "0123456789abcde"},   // exactly 16 bytes
      {16, "0123456789", "abcdef", -1, false, "0123456789"},
      {16, "0123456789", "abcdefgh", 5, true, "0123456789abcde"},  // cut by the length
      {16, "0123456789", "abcdefgh", 6, false, "0123456789"},     // 6 + terminator does not fit
      {16, "0123456789", "ab", 10, true, "0123456789ab"},         // length beyond the text
      {1, "", "", -1, true, ""},
      {1, "", "a", -1, false, ""},
      {8, "abc", "", 0, true, "abc"},
  };
  for (const TCatCase& c : cases) {
    TGuardedBuffer buf(c.capacity, c.initial);
    SCOPED_TRACE(std::string(c.initial) + " + " + c.src + " len " + std::to_string(c.length));
    char* r = StrCat(buf.data(), c.capacity, c.src, c.length);
    EXPECT_EQ(r != nullptr, c.appended);
    EXPECT_STREQ(buf.data(), c.expected);
    EXPECT_TRUE(buf.GuardIntact());
  }
}

TEST(SalCrt, StrCatRefusesABufferWithoutTerminatorAndGoesOnAfterARefusal) {
  TGuardedBuffer full(4, nullptr);
  std::memcpy(full.data(), "abcd", 4);
  EXPECT_EQ(StrCat(full.data(), 4, "", -1), nullptr);
  EXPECT_TRUE(full.GuardIntact());

  char buf[8] = "ab";
  EXPECT_EQ(StrCat(buf, 8, "cdefgh"), nullptr);
  EXPECT_EQ(StrCat(buf, 8, "cd"), buf);
  EXPECT_STREQ(buf, "abcd");
}

struct TCmpCase {
  const char* a;
  const char* b;
  int length;
  int sensitive;    // sign of StrCmp
  int insensitive;  // sign of StrICmp
};

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(SalCrt, ComparisonsHonourLengthAndCase) {
  const TCmpCase cases[] = {
      {"abc", "abc", -1, 0, 0},
      {"abc", "ABC", -1, 1, 0},
      {"False", "false", 5, -1, 0},
      {"falsehood", "false", 5, 0, 0},
      {"falsehood", "false", -1, 1, 1},
      {"RoomEloX", "roomelo", 7, -1, 0},
      {"abc", "xyz", 0, 0, 0},  // length 0: always equal
      {"abc", "abd", 2, 0, 0},
      {"abc", "abd", 3, -1, -1},
      {"", "a", -1, -1, -1},
      {nullptr, "a", -1, -1, -1},
      {nullptr, nullptr, -1, 0, 0},
  };
  for (const TCmpCase& c : cases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " vs " + (c.b ? c.b : "(null)"));
    EXPECT_EQ(Sign(StrCmp(c.a, c.b, c.length)), c.sensitive);
    EXPECT_EQ(Sign(StrICmp(c.a, c.b, c.length)), c.insensitive);
  }
}

TEST(SalCrt, CaseConversionAndSearch) {
  char text[] = "Hola MUNDO \xc3\xb1";
  EXPECT_STREQ(StrLwr(text), "hola mundo \xc3\xb1");
  EXPECT_STREQ(StrUpr(text), "HOLA MUNDO \xc3\xb1");
  EXPECT_EQ(ToUpper('a'), 'A');
  EXPECT_EQ(ToLower('Z'), 'z');
  EXPECT_EQ(ToLower(-1), -1);
  const char* hay = "core.pak.bak";
  EXPECT_EQ(StrStr(hay, ".pak"), hay + 4);
  EXPECT_EQ(StrStr(hay, "zip"), nullptr);
  EXPECT_EQ(StrChr(hay, 'k'), hay + 7);
  EXPECT_EQ(StrLen(hay), 12u);
}

TEST(SalCrt, SPrintfCutsAndAlwaysTerminates) {
  struct TCase {
    int size;
    const char* expected;
  };
  const TCase cases[] = {{32, "FbID:12345"}, {11, "FbID:12345"}, {10, "FbID:1234"}, {1, ""}};
  for (const TCase& c : cases) {
    TGuardedBuffer buf(c.size, nullptr);
    EXPECT_EQ(SPrintf(buf.data(), c.size, "FbID:%s", "12345"), 10);
    EXPECT_STREQ(buf.data(), c.expected);
    EXPECT_TRUE(buf.GuardIntact());
  }
  TGuardedBuffer none(0, nullptr);
  EXPECT_EQ(SPrintf(none.data(), 0, "%d al %d ", 1, 20), 8);
  EXPECT_EQ(SPrintf(none.data(), -5, "%d", 7), 1);
  EXPECT_EQ(none.data()[0], '#');

  char small[6];
  EXPECT_STREQ(Int64ToStrBuf(small, 6, -1234567), "-1234");
  EXPECT_STREQ(Int64ToStr(INT64_MIN), "-9223372036854775808");
}

TEST(SalCrt, NumberParsing) {
  EXPECT_EQ(AtoI("  42abc"), 42);
  EXPECT_EQ(AtoI("-17"), -17);
  EXPECT_EQ(AtoI("abc"), 0);
  EXPECT_EQ(AtoI(nullptr), 0);
  EXPECT_EQ(AtoI("99999999999"), INT32_MAX);
  EXPECT_EQ(AtoI("-99999999999"), INT32_MIN);
  EXPECT_EQ(AtoI64("9007199254740993"), 9007199254740993ll);
  EXPECT_FLOAT_EQ(AtoF("3.25xyz"), 3.25f);
  EXPECT_FLOAT_EQ(AtoF("-0.5"), -0.5f);
  EXPECT_EQ(AtoF("x"), 0.0f);
}

TEST(SalCrt, MemoryFunctionsHandleZeroCounts) {
  char a[8] = "abcdefg";
  EXPECT_EQ(MemCopy(a, nullptr, 0), a);
  EXPECT_EQ(MemCmp(nullptr, nullptr, 0), 0);
  EXPECT_EQ(MemMove(a + 1, a, 6), a + 1);
  EXPECT_STREQ(a, "aabcdef");
  EXPECT_EQ(MemSet(a, 'z', 3), a);
  EXPECT_EQ(MemCmp(a, "zzzcdef", 8), 0);
}

TEST(SalCrt, AllocAlignedPlacesOffsetOnTheAlignment) {
  const struct {
    size_t size, alignment, offset;
  } cases[] = {{100, 16, 0}, {1, 1, 0}, {64, 8, 3}, {7, 32, 5}, {256, 64, 17}, {33, 4096, 100}, {0, 16, 0}, {40, 2, 1}};
  for (const auto& c : cases) {
    for (int round = 0; round < 4; ++round) {
      auto* p = static_cast<unsigned char*>(AllocAligned(c.size, c.alignment, c.offset));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ((reinterpret_cast<uintptr_t>(p) + c.offset) % c.alignment, 0u)
          << "alignment " << c.alignment << " offset " << c.offset;
      // The whole block is usable (the sanitizer reports any overrun) and survives the free.
      std::memset(p, 0xAB, c.size);
      FreeAligned(p);
    }
  }
  FreeAligned(nullptr);
  EXPECT_EQ(AllocAligned(16, 24, 0), nullptr);
  EXPECT_EQ(AllocAligned(SIZE_MAX - 8, 16, 0), nullptr);
}

TEST(SalCrt, PlatformHeapKeepsContentsAcrossResizes) {
  auto* p = static_cast<unsigned char*>(Malloc(32));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 32; ++i) p[i] = static_cast<unsigned char>(i * 7);
  // Grown far enough that the heap must move it, then shrunk: the first bytes survive both.
  p = static_cast<unsigned char*>(Realloc(p, 1 << 20));
  ASSERT_NE(p, nullptr);
  std::memset(p + 32, 0xEE, (1 << 20) - 32);
  p = static_cast<unsigned char*>(Realloc(p, 16));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], static_cast<unsigned char>(i * 7)) << i;
  Free(p);
  auto* q = static_cast<unsigned char*>(Realloc(nullptr, 8));  // acts as an allocation
  ASSERT_NE(q, nullptr);
  q[7] = 1;
  Free(q);
  Free(nullptr);
}

}  // namespace
}  // namespace qoz::sal
