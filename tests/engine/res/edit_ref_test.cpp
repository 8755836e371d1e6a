// Editable references: navigation, typed and converting getters, deep equality, walks, editing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditTextUtil.h"
#include "res/CEditResRef.h"
#include "res/EditRes.h"
#include "res/IEditResVisitor.h"
#include "res/TEditCell.h"

namespace {
using namespace qoz;
using res::CEditResRef;
using res::EditRes;
using res::StrData;
using TId = qot::HashStringNS;
using edittest::Parse;

// Records every visit as "Kind:text" (the cell's text form where it has one).
class CRecorder : public res::IEditResVisitor {
 public:
  std::vector<std::string> log;
  std::string stopAt;
  bool begin = true;

  bool Begin(const CEditResRef&) override { return Note("Begin", nullptr) && begin; }
  bool BeginDict(const CEditResRef& c) override { return Note("BeginDict", &c); }
  bool EndDict(const CEditResRef& c) override { return Note("EndDict", &c); }
  bool BeginArray(const CEditResRef& c) override { return Note("BeginArray", &c); }
  bool EndArray(const CEditResRef& c) override { return Note("EndArray", &c); }
  bool BeginRef(const CEditResRef& c) override { return Note("BeginRef", &c); }
  bool EndRef(const CEditResRef& c) override { return Note("EndRef", &c); }
  bool Key(const CEditResRef& c) override { return Note("Key", &c); }
  bool Value(const CEditResRef& c) override { return Note("Value", &c); }
  bool BeginFunction(const CEditResRef& c) override { return Note("BeginFunction", &c); }
  bool EndFunction(const CEditResRef& c) override { return Note("EndFunction", &c); }
  bool End() override { return Note("End", nullptr); }

 private:
  bool Note(const char* kind, const CEditResRef* c) {
    std::string entry = kind;
    if (c && (c->GetType() <= res::TYPE_FLOAT || c->GetType() == res::TYPE_ID) && c->GetWidth() == 0)
      entry += std::string(":") + (c->GetType() == res::TYPE_ID ? c->GetId().c_str() : std::to_string(c->AsInt(0)));
    log.push_back(entry);
    return entry != stopAt;
  }
};

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& e : v) s += (s.empty() ? "" : " ") + e;
  return s;
}

TEST(EditResRef, ItemLookupsCheckTheirIndex) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .a 10 .b 20 .c 30 }", tree));
  CEditResRef root = tree.GetRoot();
  EXPECT_EQ(root.FindItem(u32(2)).GetUInt(), 30u);
  EXPECT_EQ(root.FindItem(s32(2)).GetUInt(), 30u);
  EXPECT_TRUE(root.FindItem(u32(3)).IsEmpty());
  EXPECT_TRUE(root.FindItem(s32(-1)).IsEmpty());
  EXPECT_TRUE(root.FindItem(u32(4294967295u)).IsEmpty());
  EXPECT_EQ(root.DictKey(1).GetId(), TId("b"));
  EXPECT_TRUE(root.FindItem(0u).FindItem(0u).IsEmpty());  // a scalar has no items
  EXPECT_EQ(root.GetSize(), 3u);
  EXPECT_EQ(CEditResRef().GetSize(), 0u);
  EXPECT_FALSE(CEditResRef().CheckType<float>());
}

TEST(EditResRef, FindReadsKeysOfOtherTypesAsEmpty) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .\"name\" 1 .speed 2 .\"\" 3 }", tree));
  CEditResRef root = tree.GetRoot();
  EXPECT_EQ(root.Find(TId()).GetUInt(), 1u);  // the first key is not an id
  EXPECT_EQ(root.Find(TId("SPEED")).GetUInt(), 2u);
  EXPECT_EQ(root("speed").GetUInt(), 2u);
  EXPECT_EQ(root.Find(StrData("name")).GetUInt(), 1u);
  EXPECT_EQ(root.Find(StrData("")).GetUInt(), 2u);  // the id key reads as the empty string first
  EXPECT_TRUE(root.Find(TId("missing")).IsEmpty());
  EXPECT_TRUE(root.Find(TId("speed")).Find(TId("x")).IsEmpty());
}

TEST(EditResRef, FindKeyComparesSameTypedKeys) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .5 \"u\" .+5 \"i\" .5.0 \"f\" .\"5\" \"s\" .five \"id\" .@\"a/b.c\" \"file\" }", tree));
  CEditResRef root = tree.GetRoot();
  const char* expected[] = {"u", "i", "f", "s", "id", "file"};
  for (u32 i = 0; i < 6; ++i) {
    CEditResRef found = root.FindKey(root.DictKey(i));
    EXPECT_EQ(std::string(found.AsString("")), expected[i]) << i;
  }
  EXPECT_TRUE(root.FindKey(root).IsEmpty());  // a dictionary is no key
}

TEST(EditResRef, TypedGettersWithDefaults) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .u 7 .arr < 1 2 > .empty < > .f 2.5 .s \"text\" .bin [! 1 0a0b ] }", tree));
  CEditResRef root = tree.GetRoot();
  EXPECT_EQ(root("u").Val<u32>(9u), 7u);
  EXPECT_EQ(root("u").Val<s32>(-1), -1);
  EXPECT_EQ(root("arr").Val<u32>(9u), 9u);  // an array is no scalar
  EXPECT_EQ(root("empty").Val<u32>(9u), 9u);
  EXPECT_EQ(root("arr").Ptr<u32>()[1], 2u);
  EXPECT_FLOAT_EQ(root("f").Val<float>(0.0f), 2.5f);
  EXPECT_EQ(root("s").Val<StrData>(StrData()), StrData("text"));
  EXPECT_EQ(root("bin").Val<res::BinArray>(res::BinArray()).mCount, 2u);
  EXPECT_TRUE(root("bin").CheckType<res::BinArray>());
  EXPECT_FALSE(root("arr").CheckType<res::BinArray>());
  EXPECT_EQ(CEditResRef().Val<u32>(4u), 4u);
}

TEST(EditResRef, ConvertingGetters) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .neg -3.7 .big 5000000000.0 .int -2 .uarr < 7 8 > .empty < > .bin [! 4 01000000 ]"
                    " .cells [ 1 2.5 +3 x ] .vec < 1.0 2.0 3.0 4.0 > .path @\"data/a.txt\" .id some_id .s \"data/b.txt\" }",
                    tree));
  CEditResRef r = tree.GetRoot();
  EXPECT_EQ(r("neg").AsUInt(9), 0u);
  EXPECT_EQ(r("neg").AsInt(9), -3);
  EXPECT_EQ(r("big").AsUInt(9), 0xFFFFFFFFu);
  EXPECT_EQ(r("big").AsInt(9), 0x7FFFFFFF);
  EXPECT_EQ(r("int").AsUInt(9), 0xFFFFFFFEu);
  EXPECT_FLOAT_EQ(r("int").AsFloat(9), -2.0f);
  EXPECT_EQ(r("uarr").AsUInt(9), 7u);
  EXPECT_EQ(r("empty").AsUInt(9), 9u);
  EXPECT_EQ(r("bin").AsUInt(9), 9u);  // binary arrays give the default
  EXPECT_EQ(r("cells").AsUInt(9), 9u);

  const GVec4<float> def(-1, -1, -1, -1);
  EXPECT_EQ(r("cells").AsVec4(def), GVec4<float>(1, 2.5f, 3, -1));
  EXPECT_EQ(r("vec").AsVec4(def), GVec4<float>(1, 2, 3, 4));
  EXPECT_EQ(r("uarr").AsVec4(def), def);

  EXPECT_STREQ(r("path").AsString(""), "data/a.txt");
  EXPECT_STREQ(r("id").AsString(""), "some_id");
  EXPECT_STREQ(r("int").AsString("none"), "none");
  EXPECT_EQ(r("s").AsId(TId()), TId("DATA/B.TXT"));
  EXPECT_EQ(r("s").AsFileId(resFileId()), resFileId("data/b.txt"));
  EXPECT_EQ(r("path").AsFileId(resFileId()), resFileId("data/a.txt"));
  EXPECT_EQ(r("int").AsFileId(resFileId("x.y")), resFileId("x.y"));
}

TEST(EditResRef, AsBoolTable) {
  struct Case {
    const char* text;
    bool def;
    bool expected;
  };
  const Case cases[] = {
      {"true", false, true},       {"false", true, false},    {"maybe", true, true},   {"maybe", false, false},
      {"\"FALSE!\"", true, false}, {"\"fals\"", false, true}, {"\"no\"", false, true}, {"0", true, false},
      {"2", false, true},          {"0.0", true, false},      {"{ }", true, true},     {"{ }", false, false},
  };
  for (const Case& c : cases) {
    EditRes tree;
    ASSERT_TRUE(Parse(std::string("{ .v ") + c.text + " }", tree)) << c.text;
    EXPECT_EQ(tree.GetRoot()("v").AsBool(c.def), c.expected) << c.text << " default " << c.def;
  }
}

TEST(EditResRef, DeepEquality) {
  const char* doc = "{ .a [ 1 -2 3.5 \"s\" x @\"f/g.h\" < 1 2 > [! 2 0102 ] ( fn 1 ) ] .b { .c NULL } }";
  EditRes one, two;
  ASSERT_TRUE(Parse(doc, one));
  ASSERT_TRUE(Parse(doc, two));
  EXPECT_FALSE(one.GetRoot() == two.GetRoot());  // other trees never compare equal
  EXPECT_TRUE(CEditResRef() == CEditResRef());

  // Two copies of the same text inside one tree.
  EditRes tree;
  ASSERT_TRUE(Parse(std::string("{ .x ") + doc + " .y " + doc + " .z { .a 1 } }", tree));
  CEditResRef root = tree.GetRoot();
  EXPECT_TRUE(root("x")("a") == root("y")("a"));
  EXPECT_TRUE(root("x") == root("x"));
  EXPECT_FALSE(root("x") == root("y"));  // their null cells differ
  EXPECT_FALSE(root("x")("b")("c") == root("y")("b")("c"));
  EXPECT_FALSE(root("x")("a") == root("z")("a"));
  EXPECT_FALSE(root("x")("a").Item(7) == root("x")("a").Item(6));
}

TEST(EditResRef, EqualityThroughLoopingReferencesEnds) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .x { .r >[ x ] } .y { .r >[ y ] } }", tree));
  CEditResRef root = tree.GetRoot();
  EXPECT_FALSE(root("x") == root("y"));  // given up at the depth bound instead of recursing forever
}

TEST(EditResRef, DepthFirstWalkDescendsBeforeTheNextKey) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .a { .x 1 } .b [ 2 ( f 3 ) ] .c >[ a ] }", tree));
  CRecorder rec;
  EXPECT_TRUE(tree.GetRoot().Enumerate(&rec, true));
  EXPECT_EQ(Join(rec.log),
            "Begin BeginDict Key:a BeginDict Key:x Value:1 EndDict Key:b BeginArray Value:2 BeginFunction Value:3 "
            "EndFunction EndArray Key:c BeginRef BeginArray Value:a EndArray EndRef EndDict End");
}

TEST(EditResRef, BreadthFirstWalkVisitsLevelsFirst) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .a { .x 1 } .b [ 2 [ 3 ] ] .c 4 }", tree));
  CRecorder rec;
  EXPECT_TRUE(tree.GetRoot().Enumerate(&rec, false));
  EXPECT_EQ(Join(rec.log),
            "Begin BeginDict Key:a Value Key:b Value Key:c Value:4 BeginDict Key:x Value:1 EndDict "
            "BeginArray Value:2 Value BeginArray Value:3 EndArray EndArray EndDict End");

  CRecorder refused;  // Begin says no: breadth first even when depth first was asked
  refused.begin = false;
  EXPECT_TRUE(tree.GetRoot().Enumerate(&refused, true));
  EXPECT_EQ(refused.log[2], "Key:a");
  EXPECT_EQ(refused.log[3], "Value");

  CRecorder stopped;
  stopped.stopAt = "Key:x";
  EXPECT_FALSE(tree.GetRoot().Enumerate(&stopped, true));
  EXPECT_EQ(stopped.log.back(), "Key:x");
}

TEST(EditResRef, AFalseInsideAReferencePathStopsTheWalk) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .a 1 .c >[ a ] .d 2 }", tree));
  for (const bool depthFirst : {true, false}) {
    SCOPED_TRACE(depthFirst ? "depth first" : "breadth first");
    CRecorder stopped;
    stopped.stopAt = "Value:a";  // the path's one step
    EXPECT_FALSE(tree.GetRoot().Enumerate(&stopped, depthFirst));
    EXPECT_EQ(stopped.log.back(), "Value:a");  // neither EndRef nor anything after it
  }
}

TEST(EditResRef, DetachChildrenMeetingAFreeChildChangesNothing) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .d { .a 1 .b 2 .c 3 } }", tree));
  CEditResRef d = tree.GetRoot()("d");
  std::vector<u32> children(d.GetCell()->mChildren, d.GetCell()->mChildren + d.GetCell()->mChildCount);
  ASSERT_EQ(children.size(), 6u);
  tree.GetCell(children[3])->mParent = -1;  // value b lost its parent
  EXPECT_FALSE(d.DetachChildren());
  EXPECT_EQ(d.GetSize(), 3u);
  ASSERT_EQ(d.GetCell()->mChildCount, 6u);
  for (u32 i = 0; i < children.size(); ++i) {
    EXPECT_EQ(d.GetCell()->mChildren[i], children[i]);
    if (i != 3) {
      EXPECT_EQ(tree.GetCell(children[i])->mParent, s32(d.index)) << i;
    }
  }
  // Once the list is whole again, every child leaves.
  tree.GetCell(children[3])->mParent = s32(d.index);
  EXPECT_TRUE(d.DetachChildren());
  EXPECT_EQ(d.GetSize(), 0u);
  for (const u32 child : children) EXPECT_TRUE(tree.IsFree(child));
}

TEST(EditResRef, AddPairKeepsTheFirstValueOfAKey) {
  EditRes tree;
  CEditResRef root = tree.GetRoot();
  ASSERT_TRUE(root.AddPair(TId("speed"), 1u).ok);
  const u32 cells = tree.GetCellCount();
  auto again = root.AddPair(TId("speed"), 1u);
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(root.GetSize(), 1u);
  EXPECT_TRUE(tree.IsFree(again.key.index));
  EXPECT_TRUE(tree.IsFree(again.value.index));
  EXPECT_EQ(tree.GetCellCount(), cells + 2);
  auto other = root.AddPair(TId("speed"), 2u);
  EXPECT_FALSE(other.ok);
  EXPECT_TRUE(other.key.IsEmpty());
  EXPECT_EQ(root("speed").GetUInt(), 1u);

  // Keys: numbers, strings, ids and file ids only; attached cells are refused.
  CEditResRef dictKey = tree.NewCell(res::TYPE_DICT);
  EXPECT_FALSE(root.AddPairCells(dictKey, tree.Create<u32>(1)));
  CEditResRef inner = root.AddPair(TId("inner"), res::TYPE_DICT).value;
  EXPECT_FALSE(inner.AddPairCells(root.DictKey(0), tree.Create<u32>(1)));
  auto str = inner.AddPairCellStr(StrData("k"), tree.Create<u32>(3));
  EXPECT_TRUE(str.ok);
  EXPECT_EQ(inner.Find(StrData("k")).GetUInt(), 3u);
  EXPECT_TRUE(root.AddPair(StrData("list"), res::TYPE_ARRAY).ok);
  const float floats[] = {1.5f, 2.5f};
  EXPECT_TRUE(root.AddPair(TId("fa"), res::TypedArray<float>(floats, 2)).ok);
  EXPECT_FLOAT_EQ(root("fa").Ptr<float>()[1], 2.5f);
}

TEST(EditResRef, AddCellRules) {
  EditRes tree, other;
  CEditResRef root = tree.GetRoot();
  CEditResRef list = root.AddPair(TId("list"), res::TYPE_ARRAY).value;
  EXPECT_TRUE(list.Add(5u).ok);
  EXPECT_FALSE(list.AddCell(other.Create<u32>(1)));  // another tree
  EXPECT_FALSE(list.AddCell(root.DictKey(0)));       // already attached
  EXPECT_FALSE(list.AddCell(tree.GetRoot()));        // the root is nobody's child
  EXPECT_FALSE(root.Add(1u).ok);                     // a dictionary takes pairs
  CEditResRef bin = root.AddPair(TId("bin"), res::BinArray("ab", 1, 2)).value;
  auto refused = bin.Add(1u);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.element.IsEmpty());

  // A free container cannot be attached below itself.
  CEditResRef outer = tree.NewCell(res::TYPE_ARRAY);
  CEditResRef nested = outer.Add(res::TYPE_ARRAY).element;
  EXPECT_FALSE(nested.AddCell(outer));
  EXPECT_FALSE(outer.AddCell(outer));
  CEditResRef dict = tree.NewCell(res::TYPE_DICT);
  CEditResRef child = dict.AddPair(TId("c"), res::TYPE_DICT).value;
  EXPECT_FALSE(child.AddPairCells(tree.Create<u32>(1), dict));

  // A reference without a path takes an array as its path.
  EditRes refs;
  ASSERT_TRUE(Parse("{ .a { .b 42 } }", refs));
  CEditResRef ref = refs.NewCell(res::TYPE_REF);
  CEditResRef path = refs.NewCell(res::TYPE_ARRAY);
  ASSERT_TRUE(path.Add(TId("a")).ok && path.Add(TId("b")).ok);
  EXPECT_FALSE(ref.AddCell(refs.Create<u32>(0)));
  EXPECT_TRUE(ref.AddCell(path));
  EXPECT_TRUE(refs.GetRoot().AddPairCell(TId("r"), ref).ok);
  EXPECT_EQ(refs.GetRoot()("r").GetUInt(), 42u);
}

TEST(EditResRef, ErasePairRemovesTheFirstMatch) {
  EditRes tree;
  CEditResRef root = tree.GetRoot();
  // Two pairs with equal keys can only come from the plain pair setter.
  ASSERT_TRUE(tree.AddPair(0, tree.Create<TId>(TId("k")).index, tree.Create<u32>(1).index));
  ASSERT_TRUE(tree.AddPair(0, tree.Create<TId>(TId("k")).index, tree.Create<u32>(2).index));
  const CEditResRef firstKey = root.DictKey(0);
  const CEditResRef firstValue = root.Item(0);
  EXPECT_TRUE(root.ErasePair(TId("k")));
  EXPECT_EQ(root.GetSize(), 1u);
  EXPECT_EQ(root("k").GetUInt(), 2u);
  EXPECT_TRUE(tree.IsFree(firstKey.index) && tree.IsFree(firstValue.index));
  CEditResRef other = root.AddPair(TId("other"), res::TYPE_DICT).value;
  EXPECT_TRUE(other.AddPairCells(firstKey, firstValue));
  EXPECT_FALSE(root.ErasePair(StrData("k")));
  EXPECT_FALSE(root("k").ErasePair(TId("k")));
}

TEST(EditResRef, SetTypeAndValues) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .d { .a 1 .b 2 } .l [ 1 2 ] }", tree));
  CEditResRef root = tree.GetRoot();
  CEditResRef d = root("d");
  const u32 keyA = d.DictKey(0).index;
  EXPECT_TRUE(d.SetType(res::TYPE_DICT));
  EXPECT_EQ(d.GetSize(), 2u);
  EXPECT_TRUE(d.SetVal<float>(1.5f));
  EXPECT_EQ(d.GetType(), u32(res::TYPE_FLOAT));
  EXPECT_EQ(d.GetSize(), 0u);
  EXPECT_TRUE(tree.IsFree(keyA));
  CEditResRef l = root("l");
  EXPECT_TRUE(l.SetType(res::TYPE_STRING));
  EXPECT_EQ(l.GetSize(), 0u);
  const s32 ints[] = {-1, 2, -3};
  EXPECT_TRUE(l.SetPtr(ints, 3));
  EXPECT_EQ(l.GetType(), u32(res::TYPE_INT));
  EXPECT_EQ(l.Ptr<s32>()[2], -3);
  EXPECT_TRUE(l.SetVal(StrData("abc")));
  EXPECT_STREQ(l.AsString(""), "abc");
  EXPECT_TRUE(l.DetachChildren());
}

// Dictionaries of many pairs are searched through an index; every search must still answer as a
// scan would, after keys of every kind were added, removed or changed in place.
TEST(EditRefKeys, LargeDictionariesAnswerAsAScanWouldAfterEveryEdit) {
  EditRes edit;
  CEditResRef root = edit.GetRoot();
  constexpr int kPairs = 300;
  for (int i = 0; i < kPairs; ++i) {
    const std::string name = "k" + std::to_string(i);
    ASSERT_TRUE(root.AddPair(TId(name.c_str()), u32(i)).ok);
    ASSERT_TRUE(root.AddPair(StrData(name.c_str()), s32(-i)).ok);
    ASSERT_TRUE(root.AddPair(u32(i), float(i)).ok);
  }
  ASSERT_TRUE(root.AddPair(0.0f, u32(7)).ok);
  // Equal keys: -0 is 0, an id is no string, an equal value is accepted and adds nothing.
  EXPECT_FALSE(root.AddPair(-0.0f, u32(8)).ok);
  EXPECT_TRUE(root.AddPair(-0.0f, u32(7)).ok);
  EXPECT_FALSE(root.AddPair(TId("K5"), u32(6)).ok);  // ids ignore case
  EXPECT_EQ(root.GetSize(), u32(3 * kPairs + 1));
  for (int i = 0; i < kPairs; i += 7) {
    const std::string name = "k" + std::to_string(i);
    EXPECT_EQ(root.Find<TId>(TId(name.c_str())).GetUInt(), u32(i)) << name;
    EXPECT_EQ(root.Find<StrData>(StrData(name.c_str())).GetInt(), -i) << name;
    EXPECT_FLOAT_EQ(root.FindKey(edit.Create<u32>(u32(i))).GetFloat(), float(i)) << i;
  }
  EXPECT_TRUE(root.Find<TId>(TId("k300")).IsEmpty());
  EXPECT_TRUE(root.Find<StrData>(StrData("K5")).IsEmpty());  // texts keep case

  // A pair removed is gone, and its key can come back.
  ASSERT_TRUE(root.ErasePair<TId>(TId("k10")));
  EXPECT_TRUE(root.Find<TId>(TId("k10")).IsEmpty());
  EXPECT_EQ(root.Find<TId>(TId("k11")).GetUInt(), 11u);
  ASSERT_TRUE(root.AddPair(TId("k10"), u32(1010)).ok);
  EXPECT_EQ(root.Find<TId>(TId("k10")).GetUInt(), 1010u);

  // A key changed in place answers to its new value only.
  CEditResRef key = root.DictKey(1);
  ASSERT_EQ(key.GetString(), StrData("k0"));
  ASSERT_TRUE(key.SetVal(StrData("renamed")));
  EXPECT_TRUE(root.Find<StrData>(StrData("k0")).IsEmpty());
  EXPECT_EQ(root.Find<StrData>(StrData("renamed")).GetInt(), 0);
  EXPECT_TRUE(root.AddPair(StrData("k0"), s32(5)).ok);

  // A key of a kind the index does not keep: found all the same, by the scan.
  ASSERT_TRUE(root.AddPair(resFileId(), u32(99)).ok);
  EXPECT_EQ(root.FindKey(edit.Create<resFileId>(resFileId())).GetUInt(), 99u);
  EXPECT_EQ(root.Find<TId>(TId("k299")).GetUInt(), 299u);

  // Children detached and added again in another order.
  CEditResRef inner = root.AddPair(TId("inner"), res::TYPE_DICT).value;
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(inner.AddPair(u32(i), u32(i)).ok);
  EXPECT_EQ(inner.FindKey(edit.Create<u32>(39u)).GetUInt(), 39u);
  ASSERT_TRUE(inner.DetachChildren());
  EXPECT_TRUE(inner.FindKey(edit.Create<u32>(39u)).IsEmpty());
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(inner.AddPair(u32(i), u32(100 + i)).ok);
  EXPECT_EQ(inner.FindKey(edit.Create<u32>(39u)).GetUInt(), 139u);
}

}  // namespace
