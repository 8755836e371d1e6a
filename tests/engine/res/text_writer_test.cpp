// The text writer: exact layout, values the text form cannot hold, references, and round trips
// through the parser.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EditTextUtil.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"

namespace {
using namespace qoz;
using res::CEditResRef;
using res::EditRes;
using res::StrData;
using TId = qot::HashStringNS;
using edittest::Parse;
using edittest::Write;

std::string WriteText(const std::string& text) {
  EditRes tree;
  EXPECT_TRUE(Parse(text, tree)) << text << ": " << edittest::ParseError(text);
  bool ok = false;
  const std::string out = Write(tree.GetRoot(), &ok);
  EXPECT_TRUE(ok) << text;
  return out;
}

// Deep equality needs both trees in one resource: the other tree is copied in beside the root.
bool SameTree(EditRes& a, EditRes& b) {
  CEditResRef copy = a.NewCell(res::TYPE_NULL);
  return copy.SetVal<CEditResRef>(b.GetRoot()) && a.GetRoot() == copy;
}

TEST(TextWriter, Layout) {
  struct Case {
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      {"{ .a [ 1 2 ] }", "{\r\n    .a [ 1 2 ]\r\n}\r\n"},
      {"{ .a [ 1 2 3 4 5 6 ] }",
       "{\r\n    .a \r\n    [\r\n        1\r\n        2\r\n        3\r\n        4\r\n        5\r\n        6\r\n    ]\r\n}\r\n"},
      {"{ .f ( add 1 2 ) }", "{\r\n    .f ( add 1 2 )\r\n}\r\n"},
      {"{ .f ( add 1 2 3 4 ) }", "{\r\n    .f \r\n    ( add\r\n        1\r\n        2\r\n        3\r\n        4\r\n    )\r\n}\r\n"},
      {"{ .a { .b 1 } }", "{\r\n    .a \r\n    {\r\n        .b 1\r\n    }\r\n}\r\n"},
      {"[ { .a 1 } [ 2 ] ]", "[\r\n    {\r\n        .a 1\r\n    }\r\n    [ 2 ]\r\n]\r\n"},
      {"{ .big 4000000000 .neg -5 .pos +5 .f 0.25 .s \"say \\\"hi\\\" \\\\ \" }",
       "{\r\n    .big 4000000000\r\n    .neg -5\r\n    .pos +5\r\n    .f 0.250000\r\n    .s \"say \\\"hi\\\" \\\\ \"\r\n}\r\n"},
      {"{ .ids [ plain 'with-dash' '' 'null' 'Nullable' _x:1 '9lives' ] }",
       "{\r\n    .ids \r\n    [\r\n        plain\r\n        'with-dash'\r\n        ''\r\n        'null'\r\n        'Nullable'\r\n"
       "        _x:1\r\n        '9lives'\r\n    ]\r\n}\r\n"},
      {"{ .5 \"u\" .+5 \"i\" .1.5 \"f\" .\"k\" \"s\" .@\"a/b.c\" \"file\" .x NULL }",
       "{\r\n    .5 \"u\"\r\n    .+5 \"i\"\r\n    .1.500000 \"f\"\r\n    .\"k\" \"s\"\r\n    .@\"a/b.c\" \"file\"\r\n    .x NULL\r\n}\r\n"},
      {"{ .n < 1 2 > .i < -1 +2 > .f < 0.5 > }", "{\r\n    .n < 1 2 > \r\n    .i < -1 +2 > \r\n    .f < 0.500000 > \r\n}\r\n"},
      {"{ .b [! 2 0102 0aff ] }", "{\r\n    .b \r\n    [!\r\n2\r\n    0102 0aff \r\n]\r\n}\r\n"},
      {"[ [! 1 01 02 ] ]", "[\r\n    [!\r\n1\r\n    01 02 \r\n]\r\n]\r\n"},
      {"{ .r >[ a 1 ] .a [ 1 2 ] }", "{\r\n    .r >[ a 1 ]\r\n    .a [ 1 2 ]\r\n}\r\n"},
      {"5", "5\r\n"},
      {"( f )", "( f )\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(WriteText(c.text), c.expected) << c.text;
}

TEST(TextWriter, EndsWithOneNulByte) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .a 1 }", tree));
  qot::CDynamicMemOutputStream out;
  ASSERT_TRUE(res::WriteEditResText(&out, tree.GetRoot()));
  ASSERT_GT(out.mSize, 0u);
  EXPECT_EQ(out.mData[out.mSize - 1], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.mData), out.mSize - 1).find('\0'), std::string::npos);
  EXPECT_FALSE(res::WriteEditResText(&out, CEditResRef()));
}

TEST(TextWriter, BinaryLinesFollowTheDepth) {
  std::string text = "{ .b [! 4";
  for (int i = 1; i <= 12; ++i) text += " 000000" + std::string(i < 10 ? "0" : "") + std::to_string(i);
  text += " ] }";
  std::string expected = "{\r\n    .b \r\n    [!\r\n4\r\n    ";
  for (int i = 1; i <= 12; ++i) {
    expected += "000000" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    expected += i == 10 ? "\r\n    " : " ";
  }
  expected += "\r\n]\r\n}\r\n";
  EXPECT_EQ(WriteText(text), expected);
  EditRes again;
  ASSERT_TRUE(Parse(expected, again));
  EXPECT_EQ(again.GetRoot()("b").GetBinArray().mCount, 12u);
}

TEST(TextWriter, ValuesWithoutATextForm) {
  struct Case {
    const char* name;
    void (*make)(CEditResRef root);
  };
  const Case cases[] = {
      {"nan", [](CEditResRef r) { r.AddPair(TId("v"), std::nanf("")); }},
      {"infinity", [](CEditResRef r) { r.AddPair(TId("v"), INFINITY); }},
      {"nul in string", [](CEditResRef r) { r.AddPair(TId("v"), StrData("a\0b", 3)); }},
      {"quote in id", [](CEditResRef r) { r.AddPair(TId("v"), TId("it's")); }},
      {"quote in file id", [](CEditResRef r) { r.AddPair(TId("v"), resFileId("dir/a\"b.txt")); }},
      {"quote in function", [](CEditResRef r) { r.AddPair(TId("v"), res::TYPE_NULL).value.SetVal(res::FnHnd("a'b")); }},
      {"type 8", [](CEditResRef r) { r.AddPair(TId("v"), res::EType(8)); }},
      {"array key",
       [](CEditResRef r) { r.res->AddPair(0, r.res->CreateArray<u32>(nullptr, 2).index, r.res->Create<u32>(1).index); }},
      {"null key", [](CEditResRef r) { r.res->AddPair(0, r.res->NewCell(res::TYPE_NULL).index, r.res->Create<u32>(1).index); }},
  };
  for (const Case& c : cases) {
    EditRes tree;
    c.make(tree.GetRoot());
    ASSERT_EQ(tree.GetRoot().GetSize(), 1u) << c.name;
    bool ok = true;
    Write(tree.GetRoot(), &ok);
    EXPECT_FALSE(ok) << c.name;
  }
}

TEST(TextWriter, ShortWritesFail) {
  class CShort : public qot::IOutputStream {
   public:
    u32 left = 10;
    u32 Write(const void*, u32 n) override {
      const u32 taken = n < left ? n : left;
      left -= taken;
      return taken;
    }
  };
  EditRes tree;
  ASSERT_TRUE(Parse("{ .a 1 .b 2 }", tree));
  CShort sink;
  EXPECT_FALSE(res::WriteEditResText(&sink, tree.GetRoot()));
}

TEST(TextWriter, ReferencePaths) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .d { .x 1 .r >[ d y ] .y 2 .out >[ z ] } .z 3 .f ( fn 4 5 ) .rf >[ f 1 ]"
                    " .u { .7 \"seven\" } .ru >[ u 0 ] .same { .x 1 } }",
                    tree));
  CEditResRef root = tree.GetRoot();
  bool ok = false;
  const std::string whole = Write(root, &ok);
  ASSERT_TRUE(ok);
  EXPECT_NE(whole.find(".r >[ d y ]"), std::string::npos);
  EXPECT_NE(whole.find(".out >[ z ]"), std::string::npos);
  EXPECT_NE(whole.find(".rf >[ f 1 ]"), std::string::npos);
  EXPECT_NE(whole.find(".ru >[ u 0 ]"), std::string::npos);

  // Written alone, d's inner reference starts from d; the one leading out of d cannot be written.
  Write(root("d"), &ok);
  EXPECT_FALSE(ok);
  ASSERT_TRUE(root("d").ErasePair(TId("out")));
  EXPECT_EQ(Write(root("d"), &ok), "{\r\n    .x 1\r\n    .r >[ y ]\r\n    .y 2\r\n}\r\n");
  EXPECT_TRUE(ok);
}

TEST(TextWriter, RoundTrips) {
  // Long documents are written as adjacent literals: parenthesised, so each is one element.
  const char* docs[] = {
      ("{ .name \"Quill\" .hp 100 .speed 2.5 .pos < 1.0 2.0 3.0 > .delta < -1 +2 > .ids < 1 2 3 >"
      " .items [ sword 'big-shield' { .kind potion .count 3 } [ ] [ 1 [ 2 [ 3 ] ] ] ]"
      " .tex @\"data/tex/hero.png\" .blob [! 2 0102 0304 ] .fn ( spin 1 +2 0.5 \"s\" ( inner x ) )"
      " .alias >[ hp ] .deep >[ items 2 kind ] .text \"line one\nline \\\"two\\\" \\\\ end\" .empty { } }"),
      ("[ 1 2 3 4 5 6 7 8 9 10 { .a [! 1 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 17"
      " 18 19 1a 1b 1c 1d 1e 1f 20 21 22 23 24 25 26 27 28 29 2a 2b 2c 2d 2e 2f 30 31 32 33 34 35 36 37 38 ] } ]"),
      "( f [ 1 2 ] { .k v } ( g ) )",
      "'just an id'",
      "-0.5",
  };
  for (const char* doc : docs) {
    EditRes first;
    ASSERT_TRUE(Parse(doc, first)) << doc;
    bool ok = false;
    const std::string text = Write(first.GetRoot(), &ok);
    ASSERT_TRUE(ok) << doc;
    EditRes second;
    ASSERT_TRUE(Parse(text, second)) << text << "\n" << edittest::ParseError(text);
    EXPECT_TRUE(SameTree(first, second)) << text;
    EXPECT_EQ(Write(second.GetRoot()), text);
  }

  // Every control character, as a value and as a key, reads back as the very byte: a raw line
  // feed would come back as CR LF.
  std::string controls;
  for (int c = 1; c < 32; ++c) controls += char(c);
  controls += "\r\n\"\\\n";
  EditRes strings;
  CEditResRef root = strings.GetRoot();
  ASSERT_TRUE(root.AddPair(TId("all"), StrData(controls.data(), u32(controls.size()))).ok);
  ASSERT_TRUE(root.AddPair(StrData(controls.data(), u32(controls.size())), 1u).ok);
  const std::string written = Write(root);
  EditRes read;
  ASSERT_TRUE(Parse(written, read)) << edittest::ParseError(written);
  const StrData value = read.GetRoot()("all").GetString();
  EXPECT_EQ(std::string(value.mStr, value.mLength), controls);
  const StrData key = read.GetRoot().DictKey(1).GetString();
  EXPECT_EQ(std::string(key.mStr, key.mLength), controls);

  // Floats come back rounded to six decimals.
  EditRes floats;
  ASSERT_TRUE(Parse("{ .third 0.3333333333 .tiny 0.0000001 }", floats));
  EditRes back;
  ASSERT_TRUE(Parse(Write(floats.GetRoot()), back));
  EXPECT_FLOAT_EQ(back.GetRoot()("third").GetFloat(), 0.333333f);
  EXPECT_EQ(back.GetRoot()("tiny").GetFloat(), 0.0f);
}

}  // namespace
