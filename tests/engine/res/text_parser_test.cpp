// The text form read into editable resources: every value form, every error message, references,
// strings across line breaks, long inputs read block by block.
#include <gtest/gtest.h>

#include <string>

#include "EditTextUtil.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

namespace {
using namespace qoz;
using res::CEditResRef;
using res::EditRes;
using res::StrData;
using TId = qot::HashStringNS;
using edittest::Parse;
using edittest::ParseError;

// What a parsed root holds, in a short text: type code, then the value.
std::string Describe(const CEditResRef& c) {
  const u32 type = c.GetType();
  std::string s = std::to_string(type) + ":";
  switch (type) {
    case res::TYPE_UINT:
    case res::TYPE_INT:
    case res::TYPE_FLOAT:
      if (c.GetWidth() == 0) {
        if (type == res::TYPE_UINT) return s + std::to_string(c.GetUInt());
        if (type == res::TYPE_INT) return s + std::to_string(c.GetInt());
        return s + std::to_string(c.GetFloat());
      }
      s += "<";
      for (u32 i = 0; i < c.GetSize(); ++i) {
        if (type == res::TYPE_UINT) s += " " + std::to_string(c.Ptr<u32>()[i]);
        else if (type == res::TYPE_INT) s += " " + std::to_string(c.Ptr<s32>()[i]);
        else s += " " + std::to_string(c.Ptr<float>()[i]);
      }
      return s + " >";
    case res::TYPE_STRING:
      return s + std::string(c.GetString().mStr, c.GetString().mLength);
    case res::TYPE_ID:
      return s + c.GetId().c_str();
    case res::TYPE_FILEID:
      return s + c.AsString("");
    case res::TYPE_ARRAY:
      if (c.GetWidth() != 0) {
        const res::BinArray b = c.GetBinArray();
        s += "w" + std::to_string(b.mWidth) + "x" + std::to_string(b.mCount);
        for (u64 i = 0; i < b.GetByteSize(); ++i) s += " " + std::to_string(static_cast<const u8*>(b.mData)[i]);
        return s;
      }
      [[fallthrough]];
    case res::TYPE_DICT:
      return s + std::to_string(c.GetSize());
    case res::TYPE_FUNCTION:
      return s + c.Val<res::FnHnd>().GetName() + "/" + std::to_string(c.GetSize());
    default:
      return s;
  }
}

TEST(TextParser, ValueForms) {
  struct Case {
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {"NULL", "15:"},
      {"nUlL", "15:"},
      {"[! 2 0102 0a0B ]", "4:w2x2 1 2 10 11"},
      {"[!1\n]", "4:w1x0"},
      {"{ .a 1 .b 2 }", "3:2"},
      {"[ .a 1 ]", "3:1"},
      {"[ /* keys follow */ .a 1 ]", "3:1"},
      {"[ 1 [ 2 ] ]", "4:2"},
      {"[]", "4:0"},
      {"plain_id:7 ", "6:plain_id:7"},
      {"'any text -+.'", "6:any text -+."},
      {"''", "6:"},
      {"42", "0:42"},
      {"0x1F", "0:31"},
      {"4294967297", "0:1"},
      {"@\"data/dir/file.txt\"", "7:data/dir/file.txt"},
      {"1.5", "2:1.500000"},
      {"-2.25", "2:-2.250000"},
      {"+3.", "2:3.000000"},
      {"\"text\"", "5:text"},
      {"\"q\\\"b\\\\s\\x\"", "5:q\"b\\sx"},
      {"+5", "1:5"},
      {"-7", "1:-7"},
      {"-2147483648", "1:-2147483648"},
      {"( spin 1 \"two\" )", "9:spin/2"},
      {"('odd name')", "9:odd name/0"},
      {"< 1 2 0x10 >", "0:< 1 2 16 >"},
      {"< +1 -2 >", "1:< 1 -2 >"},
      {"< 1.5 -2. >", "2:< 1.500000 -2.000000 >"},
      {"< >", "0:< >"},
      {"/* a */ // b\n  7 // c", "0:7"},
      {"\x80\x01\t 8", "0:8"},
      {std::string("9\0 garbage", 10), "0:9"},
  };
  for (const Case& c : cases) {
    EditRes tree;
    ASSERT_TRUE(Parse(c.text, tree)) << c.text << ": " << ParseError(c.text);
    EXPECT_EQ(Describe(tree.GetRoot()), c.expected) << c.text;
  }
}

TEST(TextParser, NumbersStringsAndIdsInOneDictionary) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .a 5 .b +5 .c 5.0 .d \"5\" .e five }", tree));
  CEditResRef root = tree.GetRoot();
  EXPECT_EQ(Describe(root("a")), "0:5");
  EXPECT_EQ(Describe(root("b")), "1:5");
  EXPECT_EQ(Describe(root("c")), "2:5.000000");
  EXPECT_EQ(Describe(root("d")), "5:5");
  EXPECT_EQ(Describe(root("e")), "6:five");
  EXPECT_EQ(root("E").GetId(), TId("FIVE"));  // ids ignore case
}

TEST(TextParser, FractionsKeepTheirDigits) {
  EditRes tree;
  ASSERT_TRUE(Parse("< 0.1234567891 3.14159265358979323846264 -0.000000000001 12345678901234.5 >", tree));
  const float* f = tree.GetRoot().Ptr<float>();
  EXPECT_FLOAT_EQ(f[0], 0.1234567891f);
  EXPECT_FLOAT_EQ(f[1], 3.14159265f);
  EXPECT_FLOAT_EQ(f[2], -1e-12f);
  EXPECT_FLOAT_EQ(f[3], 12345678901234.5f);
}

TEST(TextParser, ErrorMessages) {
  struct Case {
    std::string text;
    std::string message;
  };
  const std::string badId =
      "' isn't a valid ID char. Only alphanumeric chars, '_' and ':' are valids for IDs. Enclosure id with single "
      "brackets to use other chars.";
  const Case cases[] = {
      {"[! x 01 ]", "Error parsing BinArray"},
      {"[! 2. 01 ]", "Error parsing BinArray"},
      {"[! 2a 01 ]", "Error parsing BinArray"},
      {"[! 0 ]", "Error parsing BinArray"},
      {"[! 300 01 ]", "Error parsing BinArray"},
      {"[! 1 01 0", "Error parsing BinArray"},
      {"[! 1 0g ]", "Error parsing BinArray"},
      {"[! 2 01 02 03 ]", "Error parsing BinArray"},
      {"{ .a 1", "Error parsing dictionary (starts at line 1): end of file with no closing '}' found!"},
      {"\n\n[ .a 1\n", "Error parsing dictionary (starts at line 3): end of file with no closing ']' found!"},
      {"{ a 1 }", "Error parsing dictionary. '.' character missing"},
      {"{ .a 1 ]", "Error parsing dictionary. '.' character missing"},
      {"{ .[ 1 ] 1 }", "Error parsing dictionary"},
      {"{ .a 1 .a 2 }", "Error parsing dictionary"},
      {"{ .a NULL .a NULL }", "Error parsing dictionary"},
      {"{ .a ! }", "Error parsing value in 1:5"},
      {"\n  [ 1 }", "Error parsing array at 2:3: dictionary closing '}' found!"},
      {"[ 1 ", "Error parsing value in 1:4"},
      {"{ .r >[ a }", "Error parsing internal reference"},
      {">[ 1", "Error parsing internal reference"},
      {"( )", "Error parsing function ID"},
      {"( 5 )", "Error parsing function ID"},
      {"( f [ )", "Error parsing function"},
      {"( f 1", "Error parsing function"},
      {"< 1 +2 >", "Error parsing array"},
      {"< 1.5 2 >", "Error parsing array"},
      {"< 1 2", "Error parsing array"},
      {"< 1x >", "Error parsing array"},
      {"< + >", "Error parsing array"},
      {"< a >", "Error parsing value in 1:0"},
      {"!", "Error parsing value in 1:0"},
      {"/ 5", "Error parsing value in 1:0"},
      {"\"abc", "Error parsing string while searching for \""},
      {"\"abc\\", "Error parsing string while searching for \""},
      {"\"abc\n", "Can't ensure line"},
      {"\"abc\r", "Can't ensure line"},
      {"@\"abc", "Error parsing file while searching for \""},
      {"+", "Error parsing signed number"},
      {"-x", "Error parsing signed number"},
      {"5x", "Invalid number, could be a Id"},
      {"-5x", "Invalid number, could be a Id"},
      {"0x", "Invalid hexadecimal number"},
      {"0xg", "Invalid hexadecimal number"},
      {"0x1g", "Invalid number, could be a Id"},
      {"abc", "Error parsing ID. '" + badId},
      {"abc.", "Error parsing ID. '." + badId},
      {"[ abc, 1 ]", "Error parsing ID. '," + badId},
      {"abc\rx", "Error parsing ID. '\r" + badId},
      {"{ .a { .b 1 } .r >[ a c ] }", "Path doesn't found"},
      {"{ .l [ 1 ] .r >[ l 1 ] }", "Path doesn't found"},
      {"{ .r >[ r x ] }", "Path doesn't found"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseError(c.text), c.message) << c.text;
}

TEST(TextParser, ErrorPlaceAndNestingBound) {
  EditRes tree;
  res::TTextParseError error;
  ASSERT_FALSE(Parse("{\n  .a 1\n  .b ?\n}", tree, &error));
  EXPECT_STREQ(error.mMessage, "Error parsing value in 3:14");
  EXPECT_EQ(error.mLine, 3u);
  EXPECT_EQ(error.mPosition, 14u);
  // A parse that succeeds tells where its value ended; what follows is left unread.
  ASSERT_TRUE(Parse("{ .a 1 }\n} .b 2", tree, &error));
  EXPECT_STREQ(error.mMessage, "");
  EXPECT_EQ(error.mLine, 1u);
  EXPECT_EQ(error.mPosition, 8u);

  const u32 limit = res::kMaxTextDepth;
  EXPECT_TRUE(Parse(std::string(limit, '[') + std::string(limit, ']'), tree));
  const std::string tooDeep = std::string(limit + 1, '[') + std::string(limit + 1, ']');
  EXPECT_EQ(ParseError(tooDeep), "Error parsing value in 1:512: nested deeper than 512 levels");
  EXPECT_EQ(ParseError(std::string(200000, '{')), "Error parsing dictionary. '.' character missing");
  std::string calls;
  for (u32 i = 0; i < 100000; ++i) calls += "( f ";
  EXPECT_EQ(ParseError(calls), "Error parsing function");
}

TEST(TextParser, References) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .r1 >[ a b ] .a { .b 7 .l [ 10 20 30 ] .f ( fn 1 2 ) .5 \"five\" } .r2 >[ a l 2 ]"
                    " .r3 >[ a f 1 ] .r4 >[ 1 0 ] .r5 >[ ] .r6 >[ a 3 ] }",
                    tree));
  CEditResRef root = tree.GetRoot();
  EXPECT_EQ(root("r1").GetType(), u32(res::TYPE_UINT));
  EXPECT_EQ(root("r1").GetUInt(), 7u);
  EXPECT_EQ(root("r1").GetCell()->mType, u32(res::TYPE_REF));
  EXPECT_EQ(root("r2").GetUInt(), 30u);
  EXPECT_EQ(root("r3").GetUInt(), 2u);
  EXPECT_EQ(root("r4").GetUInt(), 7u);  // item 1 of the root is a, item 0 of a is b
  EXPECT_TRUE(root("r5").ResolveRef().IsSame(root));
  EXPECT_STREQ(root("r6").AsString(""), "five");
  EXPECT_FALSE(Parse("{ .a { .5 1 } .r >[ a 5 ] }", tree));  // an unsigned step is a position
}

TEST(TextParser, StringLineBreaksAndDuplicatePairs) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .lf \"a\nb\" .crlf \"a\r\nb\" .cr \"a\rb\" .esc \"a\\\nb\" .a 1 .a 1 }", tree));
  CEditResRef root = tree.GetRoot();
  EXPECT_EQ(root("lf").GetString(), StrData("a\r\nb"));
  EXPECT_EQ(root("crlf").GetString(), StrData("a\r\nb"));
  EXPECT_EQ(root("cr").GetString(), StrData("a\rb"));
  EXPECT_EQ(root("esc").GetString(), StrData("a\nb"));
  EXPECT_EQ(root.GetSize(), 5u);
}

TEST(TextParser, LongInputsAcrossReadBlocks) {
  std::string text = "{";
  for (int i = 0; i < 3000; ++i) text += " .k" + std::to_string(i) + " " + std::to_string(i);
  text += " .s \"" + std::string(10000, 'x') + "\" .r >[ k2999 ] }";
  EditRes tree;
  ASSERT_TRUE(Parse(text, tree));
  CEditResRef root = tree.GetRoot();
  EXPECT_EQ(root.GetSize(), 3002u);
  EXPECT_EQ(root("k2999").GetUInt(), 2999u);
  EXPECT_EQ(root("s").GetSize(), 10000u);
  EXPECT_EQ(root("r").GetUInt(), 2999u);
}

TEST(TextParser, ParsingReplacesTheRoot) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .old 1 }", tree));
  ASSERT_TRUE(Parse("{ .new 2 }", tree));
  EXPECT_EQ(tree.GetRoot().GetSize(), 1u);
  EXPECT_TRUE(tree.GetRoot()("old").IsEmpty());
  ASSERT_TRUE(Parse("[ 1 2 ]", tree));
  EXPECT_EQ(tree.GetRoot().GetType(), u32(res::TYPE_ARRAY));
  tree.Clear(0);
  ASSERT_TRUE(Parse("7", tree));
  EXPECT_EQ(tree.GetRoot().GetUInt(), 7u);
  EXPECT_FALSE(res::ParseTextToEditRes(nullptr, tree));
}

}  // namespace
