#include <gtest/gtest.h>

#include <cstring>

#include "qot/dtl/string.h"

using qoz::u32;
using qoz::dtl::string;

namespace {

// Exactly one NUL, at the end, counted in the stored characters.
void ExpectTerminated(const string& s) {
  ASSERT_TRUE(s.terminated());
  ASSERT_EQ(s.chars().size(), s.size() + 1);
  EXPECT_EQ(s.chars()[s.size()], '\0');
  EXPECT_EQ(std::memchr(s.data(), 0, s.size()), nullptr);
}

TEST(DtlString, EmptyStringReadsAsEmptyText) {
  string s;
  EXPECT_EQ(s.size(), 0u);
  EXPECT_FALSE(s.terminated());
  EXPECT_STREQ(s.c_str(), "");
  EXPECT_EQ(s.chars().size(), 0u);
  s.append(nullptr);
  s.append("", string::npos);
  EXPECT_FALSE(s.terminated());
  EXPECT_EQ(s.compare(nullptr), 0);
  EXPECT_EQ(s.compare(""), 0);
  EXPECT_EQ(s.find(""), 0u);
  EXPECT_EQ(s.find("a"), string::npos);
  EXPECT_EQ(s.find("", 1), string::npos);
}

TEST(DtlString, AppendPiecesKeepsOneTerminator) {
  string s;
  s.append("ab").append("cde", 2).append(3, 'x').append(string("!"));
  s += 'y';
  s += "z";
  EXPECT_STREQ(s.c_str(), "abcdxxx!yz");
  ExpectTerminated(s);
  s.append(s.c_str());  // appending itself
  EXPECT_STREQ(s.c_str(), "abcdxxx!yzabcdxxx!yz");
  ExpectTerminated(s);
  string big;
  for (int i = 0; i < 1000; ++i) big.append("0123456789");
  EXPECT_EQ(big.size(), 10000u);
  ExpectTerminated(big);
}

TEST(DtlString, CompareUsesSignedBytes) {
  struct Case {
    const char* a;
    const char* b;
    int expect;
  };
  const Case cases[] = {
      {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1},
      {"abc", "ab", 1},  {"", nullptr, 0},   {"\xC3", "a", -1},  {"a", "\xC3", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(string(c.a).compare(c.b), c.expect) << c.a << " vs " << (c.b ? c.b : "null");
  EXPECT_EQ(string("HeLLo").icompare("hello"), 0);
  EXPECT_LT(string("abc"), string("abd"));
  EXPECT_TRUE(string("x") == "x");
  EXPECT_TRUE("x" != string("y"));
}

TEST(DtlString, EditOperations) {
  string s("hello world");
  EXPECT_EQ(s.find("o"), 4u);
  EXPECT_EQ(s.find("o", 5), 7u);
  EXPECT_EQ(s.find("world"), 6u);
  EXPECT_EQ(s.find("worlds"), string::npos);
  EXPECT_EQ(s.find('w'), 6u);
  EXPECT_EQ(s.rfind('o'), 7u);
  EXPECT_EQ(s.find("o", 100), string::npos);
  EXPECT_STREQ(s.substr(6).c_str(), "world");
  EXPECT_STREQ(s.substr(0, 5).c_str(), "hello");
  EXPECT_STREQ(s.substr(50).c_str(), "");
  s.insert(5, ",");
  EXPECT_STREQ(s.c_str(), "hello, world");
  s.insert(0, "[", 1);
  s.insert(s.size(), "]");
  s.insert(100, "ignored");
  EXPECT_STREQ(s.c_str(), "[hello, world]");
  ExpectTerminated(s);
  s.erase(6, 2);
  EXPECT_STREQ(s.c_str(), "[helloworld]");
  s.erase(6);
  EXPECT_STREQ(s.c_str(), "[hello");
  s.erase(100, 3);
  s.erase(0);
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(s.terminated());
  EXPECT_TRUE(string("abc").starts_with("ab"));
  EXPECT_TRUE(string("abc").ends_with("bc"));
  EXPECT_FALSE(string("abc").ends_with("abcd"));
}

TEST(DtlString, AppendsGrowToExactlyTheNewLength) {
  string s;
  s.append("abc");
  const u32 first = s.capacity();
  EXPECT_GE(first, 4u);
  s.append("0123456789ABCDEFGH");  // 3 + 18 characters and the terminator
  EXPECT_EQ(s.capacity(), 22u);
  s.insert(0, "xy", 2);
  EXPECT_EQ(s.capacity(), 24u);
  EXPECT_STREQ(s.c_str(), "xyabc0123456789ABCDEFGH");
}

TEST(DtlString, ClearKeepsStorageAndCopiesAreDeep) {
  string s("some text");
  const u32 cap = s.capacity();
  s.clear();
  EXPECT_EQ(s.capacity(), cap);
  EXPECT_FALSE(s.terminated());
  EXPECT_EQ(s.data()[0], '\0');
  EXPECT_STREQ(s.c_str(), "");
  string a("one");
  string b(a);
  b += "two";
  EXPECT_STREQ(a.c_str(), "one");
  EXPECT_STREQ(b.c_str(), "onetwo");
  a = b;
  EXPECT_EQ(a, b);
  string c(static_cast<string&&>(a));
  EXPECT_STREQ(c.c_str(), "onetwo");
  EXPECT_STREQ(a.c_str(), "");
  EXPECT_STREQ((c + "!" + string("?")).c_str(), "onetwo!?");
}

TEST(DtlString, Format) {
  string s;
  s.format("%d-%s", 42, "x");
  EXPECT_STREQ(s.c_str(), "42-x");
  s.append_format("/%03u", 7u);
  EXPECT_STREQ(s.c_str(), "42-x/007");
  ExpectTerminated(s);
  std::string longText(700, 'q');
  s.append_format("%s", longText.c_str());
  EXPECT_EQ(s.size(), 8u + 700u);
  ExpectTerminated(s);
  s.format("%s|", longText.c_str());
  EXPECT_EQ(s.size(), 701u);
  ExpectTerminated(s);
}

}  // namespace
