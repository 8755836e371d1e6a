#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <cjson/cJSON.h>
#include <rapidxml/rapidxml.hpp>

#include "qot/ptable/CUtilTypes.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/FormatConvert.h"

namespace {
using namespace qoz;
using res::CEditResRef;
using res::EditRes;
using res::StrData;
using NS = qot::HashStringNS;

class FormatConvert : public ::testing::Test {
 protected:
  void SetUp() override { qot::FillFormatConverters(mTypes); }

  static std::string JSON(const CEditResRef& cell) {
    qot::CDynamicMemOutputStream out;
    qot::EditResToJSON(&out, cell, false);
    return out.mSize ? std::string(reinterpret_cast<const char*>(out.mData)) : std::string();
  }
  static std::string XML(const CEditResRef& cell) {
    qot::CDynamicMemOutputStream out;
    if (!qot::EditResToXML(&out, cell)) return "(failed)";
    EXPECT_EQ(out.mData[out.mSize - 1], 0);
    return std::string(reinterpret_cast<const char*>(out.mData));
  }
  // Parses and converts; false when either step refuses.
  static bool FromXML(EditRes& edit, std::string text) {
    qot::TXMLDocument* doc = qot::CreateXMLDocument();
    bool ok = qot::ParseXML(text.data(), doc) == 1 && qot::XMLToEditRes(&edit, doc) == 1;
    qot::DestroyXMLDocument(doc);
    return ok;
  }
  static std::string Str(const CEditResRef& cell) {
    const StrData s = cell.Val<StrData>(StrData());
    return s.mStr ? std::string(s.mStr, s.mLength) : std::string("(none)");
  }

  qot::CUtilTypes mTypes;
};

TEST_F(FormatConvert, RegistersTheConvertersByKind) {
  EXPECT_EQ(mTypes.GetEditResToJSON().size(), 6u);
  EXPECT_EQ(mTypes.GetJSONToEditRes().size(), 7u);
  EXPECT_EQ(mTypes.GetEditResToXML().size(), 5u);
  EXPECT_EQ(mTypes.GetXMLToEditRes().size(), 3u);
  EXPECT_TRUE(mTypes.GetPropTableToJSON().empty());
  EXPECT_TRUE(mTypes.GetJSONToPropTable().empty());
  const u32 kinds[] = {0, 1, 3, 4, 5, 6, 2};
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(mTypes.GetJSONToEditRes()[i].mKey, kinds[i]);
  // cJSON's bit flags map to the kinds the converters are keyed by.
  cJSON* t = cJSON_CreateTrue();
  cJSON* o = cJSON_CreateObject();
  EXPECT_EQ(qot::JSONItemKind(t), 1);
  EXPECT_EQ(qot::JSONItemKind(o), 6);
  cJSON_Delete(t);
  cJSON_Delete(o);
}

TEST_F(FormatConvert, JSONMembersBecomeCells) {
  EditRes edit;
  ASSERT_EQ(qot::JSONToEditRes(&edit, R"({"i": 1, "f": 1.5, "big": 3000000000, "two32": 4294967296, "two31": 2147483648, "odd": 4000000001,
      "t": true, "no": false, "n": null, "s": "text", "A": 1, "a": 2, "arr": [1, {"x": -2}], "huge": 1e300})"),
            1);
  const CEditResRef root = edit.GetRoot();
  struct Case {
    const char* key;
    u32 type;
  } cases[] = {{"i", res::TYPE_INT},     {"f", res::TYPE_FLOAT},  {"big", res::TYPE_FLOAT}, {"two32", res::TYPE_FLOAT},
               {"two31", res::TYPE_FLOAT},  {"odd", res::TYPE_UINT},
               {"t", res::TYPE_UINT},    {"no", res::TYPE_UINT},  {"n", res::TYPE_NULL},    {"s", res::TYPE_STRING},
               {"arr", res::TYPE_ARRAY}, {"huge", res::TYPE_INT}};
  for (const Case& c : cases) EXPECT_EQ(root(c.key).GetType(), c.type) << c.key;
  EXPECT_EQ(root("i").GetInt(), 1);
  EXPECT_FLOAT_EQ(root("f").GetFloat(), 1.5f);
  // Whole numbers outside the signed 32-bit range are floats, unless a float would lose them.
  EXPECT_EQ(root("big").GetFloat(), 3000000000.0f);
  EXPECT_EQ(root("two31").GetFloat(), 2147483648.0f);
  EXPECT_EQ(root("odd").GetUInt(), 4000000001u);
  EXPECT_EQ(root("t").GetUInt(), 1u);
  EXPECT_EQ(root("no").GetUInt(), 0u);
  EXPECT_EQ(Str(root("s")), "text");
  // Names are case-insensitive ids: the first of "A" and "a" stays.
  EXPECT_EQ(root("a").GetInt(), 1);
  EXPECT_EQ(root.GetSize(), 13u);
  EXPECT_EQ(root("arr").Item(1)("x").GetInt(), -2);
  // Beyond a float, a member keeps the double's eight bytes in two words.
  ASSERT_EQ(root("huge").GetSize(), 2u);
  double huge = 0;
  std::memcpy(&huge, root("huge").Ptr<s32>(), 8);
  EXPECT_EQ(huge, 1e300);
}

TEST_F(FormatConvert, NumbersBeyondTheFloatRangeSurviveARoundTrip) {
  EditRes edit;
  ASSERT_EQ(qot::JSONToEditRes(&edit, R"({"huge": 1e300, "edge": 3.5e38})"), 1);
  const CEditResRef root = edit.GetRoot();
  cJSON* back = cJSON_Parse(JSON(root).c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(cJSON_GetObjectItem(back, "huge")->valuedouble, 1e300);
  EXPECT_EQ(cJSON_GetObjectItem(back, "edge")->valuedouble, 3.5e38);
  cJSON_Delete(back);
  // The XML writer reads the kept double too.
  EditRes element;
  CEditResRef a = element.GetRoot().AddPair(StrData("a"), res::TYPE_DICT).value;
  a.AddPair(NS("Value"), res::TypedArray<s32>(root("huge").Ptr<s32>(), 2));
  char expected[400];
  std::snprintf(expected, sizeof expected, "<a>%.0f</a>\n\n", 1e300);
  EXPECT_EQ(XML(element.GetRoot()), expected);

  // Two words that are no double beyond the float range stay a 64-bit integer, and so do unsigned
  // words whatever their bits.
  EditRes ints;
  CEditResRef top = ints.GetRoot();
  const s32 big[2] = {0, 0x47E00000};  // as a double 2^127, inside the float range
  const u32 bits[2] = {0, 0x7E37E43C};  // near 1e300's bits, unsigned
  top.AddPair(NS("big"), res::TypedArray<s32>(big, 2));
  top.AddPair(NS("u"), res::TypedArray<u32>(bits, 2));
  cJSON* numbers = cJSON_Parse(JSON(top).c_str());
  ASSERT_NE(numbers, nullptr);
  EXPECT_EQ(cJSON_GetObjectItem(numbers, "big")->valuedouble, 5179139571476070400.0);
  EXPECT_EQ(cJSON_GetObjectItem(numbers, "u")->valuedouble, 9094988918847176704.0);
  cJSON_Delete(numbers);
}

TEST_F(FormatConvert, JSONRootArrayStaysAnArray) {
  EditRes edit;
  ASSERT_EQ(qot::JSONToEditRes(&edit, R"([1, 2.5, "s", null, true])"), 1);
  const CEditResRef root = edit.GetRoot();
  ASSERT_EQ(root.GetType(), res::TYPE_ARRAY);
  ASSERT_EQ(root.GetSize(), 5u);
  const u32 types[] = {res::TYPE_INT, res::TYPE_FLOAT, res::TYPE_STRING, res::TYPE_NULL, res::TYPE_UINT};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(root.Item(i).GetType(), types[i]);
  EXPECT_EQ(JSON(root), R"([1,2.5,"s",null,1])");
}

TEST_F(FormatConvert, CellsToJSON) {
  EditRes edit;
  CEditResRef root = edit.GetRoot();
  root.AddPair(NS("u"), u32(4294967295u));
  root.AddPair(NS("i"), s32(-1));
  const s32 words[2] = {1, 1};
  root.AddPair(NS("w"), res::TypedArray<s32>(words, 2));
  const u32 three[3] = {1, 2, 3};
  root.AddPair(NS("three"), res::TypedArray<u32>(three, 3));  // no single number: left out
  root.AddPair(NS("id"), NS("Name"));
  root.AddPair(NS("file"), resFileId("data/a.res"));     // JSON cannot hold it
  root.AddPair(StrData("sk"), StrData("v"));
  EXPECT_EQ(JSON(root), R"({"u":4294967295,"i":-1,"w":4294967297,"id":"Name","sk":"v"})");

  char buffer[8] = "xxxxxxx";
  EXPECT_FALSE(qot::EditResToJSONText(buffer, sizeof buffer, root, false));
  EXPECT_STREQ(buffer, "xxxxxxx");  // too small: left as it was, and said so
  // Exactly one byte short of the text and its NUL, then exactly enough.
  const std::string text = JSON(root);
  std::vector<char> exact(text.size() + 1, 'x');
  EXPECT_FALSE(qot::EditResToJSONText(exact.data(), u32(text.size()), root, false));
  EXPECT_TRUE(qot::EditResToJSONText(exact.data(), u32(exact.size()), root, false));
  EXPECT_EQ(std::string(exact.data()), text);
  char big[256];
  EXPECT_TRUE(qot::EditResToJSONText(big, sizeof big, root, true));
  EXPECT_NE(std::strchr(big, '\n'), nullptr);
}

TEST_F(FormatConvert, EmptyCellPrintsBracesAndAnswersZero) {
  qot::CDynamicMemOutputStream out;
  EXPECT_EQ(qot::EditResToJSON(&out, CEditResRef(), false), 0);
  ASSERT_EQ(out.mSize, 3u);
  EXPECT_STREQ(reinterpret_cast<const char*>(out.mData), "{}");
}

TEST_F(FormatConvert, JSONRoundTrip) {
  const char* text = R"({"name":"x","n":-5,"f":0.25,"list":[1,[2,[]],{"k":null}],"o":{"p":{"q":"r"}}})";
  EditRes a;
  ASSERT_EQ(qot::JSONToEditRes(&a, text), 1);
  EXPECT_EQ(JSON(a.GetRoot()), text);
  EditRes b;
  ASSERT_EQ(qot::JSONToEditRes(&b, JSON(a.GetRoot()).c_str()), 1);
  EXPECT_EQ(JSON(b.GetRoot()), text);
  EXPECT_EQ(b.GetRoot()("list").Item(1).Item(1).GetType(), res::TYPE_ARRAY);
}

TEST_F(FormatConvert, MalformedOrTooDeepJSONIsRefused) {
  EditRes edit;
  edit.GetRoot().AddPair(NS("kept"), u32(7));
  for (const char* bad : {"", "{", "{\"a\":}", "[1,]x", "nul"}) {
    EXPECT_EQ(qot::JSONToEditRes(&edit, bad), 0) << bad;
    EXPECT_STRNE(qot::GetFormatError(), "");
  }
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  EXPECT_EQ(qot::JSONToEditRes(&edit, nested(257).c_str()), 0);
  EXPECT_NE(std::string(qot::GetFormatError()).find("256"), std::string::npos);
  EXPECT_EQ(edit.GetRoot().GetType(), res::TYPE_DICT);
  EXPECT_EQ(edit.GetRoot().GetSize(), 1u);
  // The deepest legitimate document still converts whole.
  EditRes deep;
  ASSERT_EQ(qot::JSONToEditRes(&deep, nested(256).c_str()), 1);
  EXPECT_STREQ(qot::GetFormatError(), "");
  EXPECT_EQ(JSON(deep.GetRoot()), nested(256));
}

TEST_F(FormatConvert, XMLElementsAttributesAndText) {
  EditRes edit;
  ASSERT_TRUE(FromXML(edit, R"(<?xml version="1.0"?><!-- c --><a x="1" y="b">-5</a>)"
                            R"(<list><item>a</item><item>b</item><item>c</item></list>)"
                            R"(<mixed>t<e/>u</mixed><empty/>)"));
  const CEditResRef root = edit.GetRoot();
  EXPECT_EQ(root.GetSize(), 4u);
  const CEditResRef a = root.Find<StrData>(StrData("a"));
  EXPECT_EQ(a("Attributes").Find<StrData>(StrData("x")).GetInt(), 1);
  EXPECT_EQ(Str(a("Attributes").Find<StrData>(StrData("y"))), "b");
  EXPECT_EQ(a("Value").GetInt(), -5);
  const CEditResRef items = root.Find<StrData>(StrData("list"))("Value");
  const char* keys[] = {"item", "item_0", "item_1"};
  const char* texts[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Str(items.Find<StrData>(StrData(keys[i]))("Value")), texts[i]);
  // Text first: no "Value" dictionary, and only the first text stays.
  const CEditResRef mixed = root.Find<StrData>(StrData("mixed"));
  EXPECT_EQ(Str(mixed("Value")), "t");
  EXPECT_EQ(mixed.Find<StrData>(StrData("e")).GetType(), res::TYPE_DICT);
  EXPECT_EQ(root.Find<StrData>(StrData("empty")).GetSize(), 0u);
}

TEST_F(FormatConvert, XMLNumericTexts) {
  struct Case {
    const char* text;
    u32 type;
    double value;
  } cases[] = {{"3.0", res::TYPE_INT, 3},        {"1.5", res::TYPE_FLOAT, 1.5}, {"2147483648", res::TYPE_FLOAT, 2147483648.0},
               {"-2", res::TYPE_INT, -2},         {"007", res::TYPE_INT, 0},     {"05", res::TYPE_INT, 5},
               {"07", res::TYPE_INT, 7},          {"00.5", res::TYPE_INT, 0},    {"5.", res::TYPE_INT, 5},
               {"-2.5", res::TYPE_FLOAT, -2.5},   {"1e5", res::TYPE_STRING, 0},  {"1.2.3", res::TYPE_STRING, 0},
               {".5", res::TYPE_STRING, 0},       {"abc", res::TYPE_STRING, 0}};
  for (const Case& c : cases) {
    EditRes edit;
    ASSERT_TRUE(FromXML(edit, std::string("<a>") + c.text + "</a>")) << c.text;
    const CEditResRef v = edit.GetRoot().Find<StrData>(StrData("a"))("Value");
    ASSERT_EQ(v.GetType(), c.type) << c.text;
    if (c.type == res::TYPE_INT) {
      EXPECT_EQ(v.GetInt(), s32(c.value)) << c.text;
    } else if (c.type == res::TYPE_FLOAT) {
      EXPECT_FLOAT_EQ(v.GetFloat(), float(c.value)) << c.text;
    } else if (c.type == res::TYPE_STRING) {
      EXPECT_EQ(Str(v), c.text);
    }
  }
  // An empty attribute value stays an empty string.
  EditRes edit;
  ASSERT_TRUE(FromXML(edit, R"(<a x=""/>)"));
  EXPECT_EQ(Str(edit.GetRoot().Find<StrData>(StrData("a"))("Attributes").Find<StrData>(StrData("x"))), "");
}

TEST_F(FormatConvert, NumberTextsTowardXML) {
  struct Case {
    u32 type;
    double value;
    const char* text;
  } cases[] = {{res::TYPE_FLOAT, 3, "3"},
               {res::TYPE_FLOAT, 0.5, "0.500000"},
               {res::TYPE_FLOAT, 1234567.5, "1234567.500000"},
               {res::TYPE_FLOAT, 0.0000001, "1.000000e-07"},
               {res::TYPE_FLOAT, 1e10, "10000000000"},
               {res::TYPE_UINT, 4294967295.0, "4294967295"},
               {res::TYPE_UINT, 2147483648.0, "2147483648"},
               {res::TYPE_INT, -7, "-7"}};
  for (const Case& c : cases) {
    EditRes edit;
    CEditResRef v = edit.GetRoot().AddPair(StrData("a"), res::TYPE_DICT).value;
    if (c.type == res::TYPE_FLOAT) v.AddPair(NS("Value"), float(c.value));
    if (c.type == res::TYPE_UINT) v.AddPair(NS("Value"), u32(c.value));
    if (c.type == res::TYPE_INT) v.AddPair(NS("Value"), s32(c.value));
    EXPECT_EQ(XML(edit.GetRoot()), std::string("<a>") + c.text + "</a>\n\n") << c.text;
  }
}

TEST_F(FormatConvert, NumericArraysAndNullsWriteNothingTowardXML) {
  EditRes edit;
  CEditResRef a = edit.GetRoot().AddPair(StrData("a"), res::TYPE_DICT).value;
  const u32 three[3] = {1, 2, 3};
  a.AddPair(NS("Attributes"), res::TYPE_DICT).value.AddPair(StrData("x"), res::TypedArray<u32>(three, 3));
  a.AddPair(NS("Value"), res::TYPE_NULL);
  EXPECT_EQ(XML(edit.GetRoot()), "<a x=\"\"/>\n\n");
}

TEST_F(FormatConvert, SoapEnvelopeTowardXML) {
  EditRes edit;
  CEditResRef env = edit.GetRoot().AddPair(StrData("s:Envelope"), res::TYPE_DICT).value;
  env.AddPair(NS("Attributes"), res::TYPE_DICT).value.AddPair(StrData("xmlns:s"), StrData("urn:x"));
  CEditResRef body = env.AddPair(NS("Value"), res::TYPE_DICT).value;
  body.AddPair(StrData("Port"), res::TYPE_DICT).value.AddPair(NS("Value"), s32(8080));
  EXPECT_EQ(XML(edit.GetRoot()), "<s:Envelope xmlns:s=\"urn:x\">\n\t<Port>8080</Port>\n</s:Envelope>\n\n");
}

TEST_F(FormatConvert, XMLRoundTrip) {
  const std::string text =
      R"(<r v="2"><item>a</item><item>4294967295</item><item>-1.5</item><deep><x y="z">q</x></deep></r>)";
  EditRes a;
  ASSERT_TRUE(FromXML(a, text));
  EditRes b;
  const std::string written = XML(a.GetRoot());
  ASSERT_TRUE(FromXML(b, written));
  EXPECT_EQ(XML(b.GetRoot()), written);
  const CEditResRef items = b.GetRoot().Find<StrData>(StrData("r"))("Value");
  EXPECT_EQ(Str(items.Find<StrData>(StrData("item"))("Value")), "a");
  EXPECT_FLOAT_EQ(items.Find<StrData>(StrData("item_1"))("Value").GetFloat(), -1.5f);
  EXPECT_EQ(Str(items.Find<StrData>(StrData("deep"))("Value").Find<StrData>(StrData("x"))("Attributes").Find<StrData>(StrData("y"))), "z");
  // An unsigned cell beyond 2^31 comes back with its value.
  EditRes u;
  u.GetRoot().AddPair(StrData("n"), res::TYPE_DICT).value.AddPair(NS("Value"), u32(4294967295u));
  EditRes back;
  ASSERT_TRUE(FromXML(back, XML(u.GetRoot())));
  EXPECT_FLOAT_EQ(back.GetRoot().Find<StrData>(StrData("n"))("Value").GetFloat(), 4294967295.0f);
}

// Repeated names take the smallest free number, also where the document has elements named like
// the numbered keys already, and in sibling lists long enough to be searched through an index.
TEST_F(FormatConvert, RepeatedNamesTakeTheSmallestFreeNumber) {
  std::string text = "<r><item_1>x</item_1><item_3>y</item_3>";
  for (int i = 0; i < 60; ++i) text += "<item>" + std::to_string(i) + "</item>";
  text += "<item_4>z</item_4><item>60</item></r>";
  EditRes edit;
  ASSERT_TRUE(FromXML(edit, text));
  const CEditResRef r = edit.GetRoot().Find<StrData>(StrData("r"))("Value");
  ASSERT_EQ(r.GetSize(), 64u);
  EXPECT_EQ(r.Find<StrData>(StrData("item"))("Value").GetInt(), 0);
  // Numbers 1 and 3 were taken: 0, 2, 4, 5, ... follow.
  std::vector<int> numbers = {0, 2};
  for (int n = 4; numbers.size() < 59; ++n) numbers.push_back(n);
  for (size_t i = 0; i < numbers.size(); ++i) {
    const std::string key = "item_" + std::to_string(numbers[i]);
    EXPECT_EQ(r.Find<StrData>(StrData(key.c_str()))("Value").GetInt(), int(i + 1)) << key;
  }
  // "item_4" was already given to a repeat when the element of that name came: it is numbered in
  // turn, and the last repeat takes the next free number.
  EXPECT_EQ(r.Find<StrData>(StrData("item_1"))("Value").AsString(""), std::string("x"));
  EXPECT_EQ(r.Find<StrData>(StrData("item_4_0"))("Value").AsString(""), std::string("z"));
  EXPECT_EQ(r.Find<StrData>(StrData("item_61"))("Value").GetInt(), 60);
}

TEST_F(FormatConvert, LongRepeatedNamesStillGetDistinctKeys) {
  const std::string name(2000, 'n');
  std::string text = "<r>";
  for (int i = 0; i < 4; ++i) text += "<" + name + ">" + std::to_string(i) + "</" + name + ">";
  text += "</r>";
  EditRes edit;
  ASSERT_TRUE(FromXML(edit, text));
  const CEditResRef r = edit.GetRoot().Find<StrData>(StrData("r"))("Value");
  ASSERT_EQ(r.GetSize(), 4u);
  EXPECT_EQ(r.Find<StrData>(StrData((name + "_2").c_str()))("Value").GetInt(), 3);
}

TEST_F(FormatConvert, XMLParseEdges) {
  qot::TXMLDocument* doc = qot::CreateXMLDocument();
  std::string after = "<a/> trailing text";
  EXPECT_EQ(qot::ParseXML(after.data(), doc), 1);
  std::string before = "text <a/>";
  EXPECT_EQ(qot::ParseXML(before.data(), doc), 0);
  std::string mismatched = "<a></b>";
  EXPECT_EQ(qot::ParseXML(mismatched.data(), doc), 0);
  EXPECT_STRNE(qot::GetFormatError(), "");
  std::string bom = "\xEF\xBB\xBF<a>1</a>";
  EXPECT_EQ(qot::ParseXML(bom.data(), doc), 1);
  std::string odd = "<!odd thing><a/>";
  EXPECT_EQ(qot::ParseXML(odd.data(), doc), 1);
  std::string empty;
  EXPECT_EQ(qot::ParseXML(empty.data(), doc), 0);
  EXPECT_EQ(qot::ParseXML(nullptr, doc), 0);
  // Nesting: 256 levels parse, 257 are refused before the parser descends.
  auto nested = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "<e>";
    for (int i = 0; i < levels; ++i) s += "</e>";
    return s;
  };
  std::string ok = nested(256), deep = nested(257);
  EXPECT_EQ(qot::ParseXML(ok.data(), doc), 1);
  EXPECT_EQ(qot::ParseXML(deep.data(), doc), 0);
  EXPECT_NE(std::string(qot::GetFormatError()).find("256"), std::string::npos);
  // Closing tags hidden in a document type or quotes do not lower the count.
  std::string hidden = "<!DOCTYPE x [ <!ENTITY a \"</e></e>\"> ]>" + nested(257);
  EXPECT_EQ(qot::ParseXML(hidden.data(), doc), 0);
  qot::DestroyXMLDocument(doc);
}

// The writer counts elements as the reader does: whatever the reader accepts writes back, one more
// element is refused on both sides.
TEST_F(FormatConvert, XMLElementsDeepestReadAlsoWriteBack) {
  auto nested = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "<e>";
    s += "1";
    for (int i = 0; i < levels; ++i) s += "</e>";
    return s;
  };
  for (int levels : {129, 256}) {
    SCOPED_TRACE(levels);
    EditRes edit;
    ASSERT_TRUE(FromXML(edit, nested(levels)));
    const std::string back = XML(edit.GetRoot());
    ASSERT_NE(back, "(failed)") << qot::GetFormatError();
    EditRes again;
    ASSERT_TRUE(FromXML(again, back));
    EXPECT_EQ(XML(again.GetRoot()), back);
  }
  EditRes edit;
  ASSERT_TRUE(FromXML(edit, nested(256)));
  const StrData e("e", 1);
  CEditResRef leaf = edit.GetRoot().Find<StrData>(e);
  for (int i = 1; i < 256; ++i) leaf = leaf("Value").Find<StrData>(e);
  ASSERT_FALSE(leaf.IsEmpty());
  ASSERT_TRUE(leaf.ErasePair("Value"));
  CEditResRef deeper = leaf.AddPair(qot::HashStringNS("Value"), res::TYPE_DICT).value;
  CEditResRef extra = deeper.AddPair(e, res::TYPE_DICT).value;
  ASSERT_TRUE(extra.AddPair(qot::HashStringNS("Value"), 1).ok);
  EXPECT_EQ(XML(edit.GetRoot()), "(failed)");
  EXPECT_NE(std::string(qot::GetFormatError()).find("256"), std::string::npos);
}

// The count before the parser follows the parser's own reading: quotes inside names, closers
// inside declaration attributes and '>' inside attribute values neither hide levels nor add them.
TEST_F(FormatConvert, XMLNestingIsCountedAsTheParserDescends) {
  qot::TXMLDocument* doc = qot::CreateXMLDocument();
  auto repeat = [](const std::string& unit, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += unit;
    return s;
  };
  const int kDeep = 100000;
  const std::string hostile[] = {
      "<a\">" + repeat("<e>", kDeep),
      "<a'>" + repeat("<e>", kDeep),
      "<a \"b=\"c\">" + repeat("<e>", kDeep),
      "<a b='x' \"c='y'>" + repeat("<e>", kDeep),
      repeat("<e><?xml v=\"?></e></e>\"?>", kDeep),
      repeat("<e><?XML\tv='?></e>'?>", kDeep),
  };
  for (const std::string& text : hostile) {
    std::string copy = text;
    EXPECT_EQ(qot::ParseXML(copy.data(), doc), 0) << text.substr(0, 40);
    EXPECT_NE(std::string(qot::GetFormatError()).find("256"), std::string::npos) << text.substr(0, 40);
  }
  // The deepest legitimate document, with every construct the walk reads, still parses.
  std::string legit = "<?xml version=\"1.0\" note='a?>b'?><!DOCTYPE r [<!ENTITY x \"y\">]><!-- <e> -->";
  for (int i = 0; i < 256; ++i) legit += "<e k=\"a>b</e>\" q='\"'><![CDATA[<e>]]><?pi <e>?><s n=\"/>\"/>";
  for (int i = 0; i < 256; ++i) legit += "</e>";
  EXPECT_EQ(qot::ParseXML(legit.data(), doc), 1) << qot::GetFormatError();
  qot::DestroyXMLDocument(doc);
}

// Numbers beyond the 32-bit range reach integers only through the saturating conversions: the test
// tree checks float-to-integer casts in this module, so a plain cast of these stops the run.
TEST_F(FormatConvert, NumbersBeyondTheIntegerRangeStayFloats) {
  const struct {
    std::string text;
    float value;
  } read[] = {{"2147483648", 2147483648.0f},
              {"-2147483649", -2147483649.0f},
              {"4294967296.5", 4294967296.5f},
              {"99999999999999999999", 1e20f},
              {"1" + std::string(400, '0'), HUGE_VALF}};
  for (const auto& c : read) {
    SCOPED_TRACE(c.text.substr(0, 24));
    EditRes edit;
    ASSERT_TRUE(FromXML(edit, "<a>" + c.text + "</a>"));
    const CEditResRef v = edit.GetRoot().Find<StrData>(StrData("a"))("Value");
    ASSERT_EQ(v.GetType(), res::TYPE_FLOAT);
    EXPECT_EQ(v.GetFloat(), c.value);
  }
  const struct {
    float value;
    const char* text;
  } written[] = {{3e9f, "3000000000"},
                 {-3e9f, "-3000000000"},
                 {2147483648.0f, "2147483648"},
                 {-2147483648.0f, "-2147483648"},
                 {HUGE_VALF, "inf"},
                 {-HUGE_VALF, "-inf"}};
  for (const auto& c : written) {
    SCOPED_TRACE(c.text);
    EditRes edit;
    edit.GetRoot().AddPair(StrData("a"), res::TYPE_DICT).value.AddPair(NS("Value"), c.value);
    EXPECT_EQ(XML(edit.GetRoot()), std::string("<a>") + c.text + "</a>\n\n");
  }
}

// The writers refuse trees built by code as deep as the readers refuse documents, and no deeper.
TEST_F(FormatConvert, WritersRefuseTreesDeeperThanTheReadersAccept) {
  auto arrays = [](EditRes& edit, int levels) {
    CEditResRef cell = edit.GetRoot();
    ASSERT_TRUE(cell.SetType(res::TYPE_ARRAY));
    for (int i = 1; i < levels; ++i) cell = cell.Add(res::TYPE_ARRAY).element;
  };
  for (const int levels : {256, 257}) {
    SCOPED_TRACE(levels);
    EditRes edit;
    arrays(edit, levels);
    qot::CDynamicMemOutputStream out;
    const int written = qot::EditResToJSON(&out, edit.GetRoot(), false);
    if (levels == 256) {
      EXPECT_EQ(written, 1);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.mData)),
                std::string(256, '[') + std::string(256, ']'));
    } else {
      EXPECT_EQ(written, 0);
      EXPECT_NE(std::string(qot::GetFormatError()).find("256"), std::string::npos);
    }
  }

  // "Value" dictionaries make no elements; a chain of them is bounded by its own walk.
  for (const int levels : {400, 600}) {
    SCOPED_TRACE(levels);
    EditRes edit;
    CEditResRef cell = edit.GetRoot();
    for (int i = 1; i < levels; ++i) cell = cell.AddPair(NS("Value"), res::TYPE_DICT).value;
    qot::CDynamicMemOutputStream out;
    const int written = qot::EditResToXML(&out, edit.GetRoot());
    EXPECT_EQ(written, levels == 400 ? 1 : 0);
    if (levels == 600) {
      EXPECT_NE(std::string(qot::GetFormatError()).find("256"), std::string::npos);
    }
  }
}

}  // namespace
