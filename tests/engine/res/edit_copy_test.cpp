// Subtree copies with internal references, from editable trees and from loaded resources; path
// resolution; bounds on copies through looping references.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EditTextUtil.h"
#include "ResTestDoc.h"
#include "res/CEditResRef.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/TEditCell.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using res::CEditResRef;
using res::EditRes;
using res::StrData;
using TId = qot::HashStringNS;
using edittest::Parse;
using edittest::Write;

TEST(EditCopy, InternalReferencesStartFromTheCopy) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .a { .x 1 .r >[ a y z ] .y { .z 2 } } .b 3 }", tree));
  CEditResRef a = tree.GetRoot()("a");
  const CEditResRef copy = tree.CopyTree(a, a, CEditResRef());
  ASSERT_FALSE(copy.IsEmpty());
  EXPECT_TRUE(tree.IsFree(copy.index));
  const CEditResRef r = copy("r");
  ASSERT_EQ(r.GetCell()->mType, u32(res::TYPE_REF));
  EXPECT_EQ(r.GetCell()->mValue, copy.index);  // based on the copy's top
  EXPECT_TRUE(r.ResolveRef().IsSame(copy("y")("z")));
  EXPECT_FALSE(r.ResolveRef().IsSame(a("y")("z")));
  EXPECT_EQ(r.GetUInt(), 2u);
  EXPECT_TRUE(copy == copy);
  EXPECT_EQ(copy("y").GetSize(), 1u);
}

TEST(EditCopy, AnEditableResourceFromAnEditableSubtree) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .a { .x 1 .r >[ a y ] .out >[ b ] .y [ 2 \"s\" ] } .b { .c 4 } }", tree));
  EditRes copy(tree.GetRoot()("a"));
  const CEditResRef root = copy.FindRoot();
  ASSERT_FALSE(root.IsEmpty());
  EXPECT_EQ(root.GetType(), u32(res::TYPE_DICT));
  EXPECT_EQ(root.GetSize(), 4u);
  // The internal reference now starts from the new root; the one leading out took its target.
  ASSERT_EQ(root("r").GetCell()->mType, u32(res::TYPE_REF));
  EXPECT_EQ(root("r").GetCell()->mValue, 0u);
  EXPECT_TRUE(root("r").ResolveRef().IsSame(root("y")));
  EXPECT_EQ(root("out")("c").GetUInt(), 4u);
  EXPECT_STREQ(root("y").Item(1).AsString(""), "s");
  EditRes expected;
  ASSERT_TRUE(Parse("{ .x 1 .r >[ y ] .out { .c 4 } .y [ 2 \"s\" ] }", expected));
  EXPECT_EQ(Write(root), Write(expected.GetRoot()));

  EditRes scalar(tree.GetRoot()("b")("c"));
  EXPECT_EQ(scalar.FindRoot().GetUInt(), 4u);
  EXPECT_EQ(scalar.GetCellCount(), 1u);
  EditRes none{CEditResRef()};
  EXPECT_EQ(none.GetCellCount(), 0u);
  EXPECT_TRUE(none.FindRoot().IsEmpty());
}

TEST(EditCopy, ReferencesLeadingOutAreReplacedByTheirTarget) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .a { .r >[ b ] .f ( fn 1 ) .rf >[ a f 0 ] } .b { .c 4 } }", tree));
  CEditResRef a = tree.GetRoot()("a");
  const CEditResRef copy = tree.CopyTree(a, a, CEditResRef());
  ASSERT_FALSE(copy.IsEmpty());
  EXPECT_EQ(copy("r").GetCell()->mType, u32(res::TYPE_DICT));
  EXPECT_EQ(copy("r")("c").GetUInt(), 4u);
  // Function arguments are not searched for paths: the target is copied in place.
  EXPECT_EQ(copy("rf").GetCell()->mType, u32(res::TYPE_UINT));
  EXPECT_EQ(copy("rf").GetUInt(), 1u);
}

TEST(EditCopy, PathSteps) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .a 1 .b 2 .t 5 .r1 >[ t ] .r2 >[ r1 ] }", tree));
  CEditResRef root = tree.GetRoot();
  auto makeRef = [&](CEditResRef step) {
    CEditResRef path = tree.NewCell(res::TYPE_ARRAY);
    EXPECT_TRUE(path.AddCell(step));
    CEditResRef ref = tree.NewCell(res::TYPE_REF);
    EXPECT_TRUE(ref.AddCell(path));
    return ref;
  };
  EXPECT_EQ(tree.ResolveRef(makeRef(tree.Create<u32>(1)).index, true), root("b").index);  // pair 1's value
  EXPECT_EQ(tree.ResolveRef(makeRef(tree.Create<TId>(TId("a"))).index, true), root("a").index);
  EXPECT_EQ(tree.ResolveRef(makeRef(tree.Create<StrData>(StrData("a"))).index, true), 0u);  // no string key
  EXPECT_EQ(tree.ResolveRef(makeRef(tree.Create<u32>(9)).index, true), 0u);
  EXPECT_EQ(tree.ResolveIndex(root("r2").index, true), root("t").index);
  EXPECT_EQ(tree.ResolveIndex(root("r2").index, false), root("r1").index);
}

TEST(EditCopy, FindPathStepsOutermostFirst) {
  EditRes tree, paths;
  ASSERT_TRUE(Parse("{ .a [ 0 { .7 x .k \"v\" } ] }", tree));
  CEditResRef root = tree.GetRoot();
  CEditResRef target = root("a").Item(1)("k");
  CEditResRef path = paths.FindPath(root, target);
  ASSERT_EQ(path.GetSize(), 3u);
  EXPECT_EQ(path.Item(0).GetId(), TId("a"));
  EXPECT_EQ(path.Item(1).GetUInt(), 1u);
  EXPECT_EQ(path.Item(2).GetId(), TId("k"));
  CEditResRef byIndex = paths.FindPath(root, root("a").Item(1).Item(0));
  ASSERT_EQ(byIndex.GetSize(), 3u);
  EXPECT_EQ(byIndex.Item(2).GetUInt(), 0u);  // the pair of the unsigned key 7, by position
  EXPECT_EQ(paths.FindPath(root, root).GetSize(), 0u);
  EXPECT_FALSE(paths.FindPath(root, root("a")).IsEmpty());
  EXPECT_TRUE(paths.FindPath(root("a"), root).IsEmpty());
  EXPECT_TRUE(paths.FindPath(root("a"), root.DictKey(0)).IsEmpty());
}

TEST(EditCopy, SetValTakesOverTheCopy) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .src { .k [ 1 2 ] .r >[ src k 1 ] } .dst 0 }", tree));
  CEditResRef root = tree.GetRoot();
  CEditResRef dst = root("dst");
  const u32 before = tree.GetCellCount();
  ASSERT_TRUE(dst.SetVal<CEditResRef>(root("src")));
  EXPECT_EQ(dst.GetType(), u32(res::TYPE_DICT));
  for (u32 i = 0; i < dst.GetSize(); ++i) {
    EXPECT_EQ(dst.DictKey(i).GetCell()->mParent, s32(dst.index));
    EXPECT_EQ(dst.Item(i).GetCell()->mParent, s32(dst.index));
  }
  EXPECT_EQ(dst("r").GetCell()->mValue, dst.index);
  EXPECT_TRUE(dst("r").ResolveRef().IsSame(dst("k").Item(1)));
  // The copy's former top is left behind empty.
  u32 leftovers = 0;
  for (u32 i = before; i < tree.GetCellCount(); ++i) {
    const res::TEditCell* c = tree.GetCell(i);
    if (c->mParent == -1 && c->mType == res::TYPE_NULL && c->mChildCount == 0) ++leftovers;
  }
  EXPECT_EQ(leftovers, 1u);
  bool ok = false;
  const std::string text = Write(root, &ok);
  ASSERT_TRUE(ok);
  EXPECT_NE(text.find(".r >[ src k 1 ]"), std::string::npos);
  EXPECT_NE(text.find(".r >[ dst k 1 ]"), std::string::npos);

  EditRes other;
  CEditResRef into = other.GetRoot().AddPair(TId("copied"), res::TYPE_NULL).value;
  ASSERT_TRUE(into.SetVal<CEditResRef>(root("src")));
  EXPECT_EQ(other.GetRoot()("copied")("r").GetUInt(), 2u);

  CEditResRef nul = root.AddPair(TId("nul"), res::TYPE_NULL).value;
  CEditResRef target = root.AddPair(TId("target"), 5u).value;
  EXPECT_TRUE(target.SetVal<CEditResRef>(nul));
  EXPECT_EQ(target.GetType(), u32(res::TYPE_NULL));
  EXPECT_TRUE(dst.SetVal<CEditResRef>(CEditResRef()));
  EXPECT_EQ(dst.GetType(), u32(res::TYPE_NULL));
  EXPECT_EQ(dst.GetSize(), 0u);
}

TEST(EditCopy, LoopingReferencesAreBounded) {
  EditRes tree;
  ASSERT_TRUE(Parse("{ .a { .up >[ ] .v 1 } .b 2 }", tree));
  CEditResRef root = tree.GetRoot();
  // Copying a follows up to the root, whose copy holds a again, and so on.
  EXPECT_TRUE(tree.CopyTree(root("a"), root("a"), CEditResRef()).IsEmpty());
  CEditResRef dst = root("b");
  EXPECT_FALSE(dst.SetVal<CEditResRef>(root("a")));
  EXPECT_EQ(dst.GetType(), u32(res::TYPE_NULL));
  // From the root the same reference is internal.
  const CEditResRef whole = tree.CopyTree(root, root, CEditResRef());
  ASSERT_FALSE(whole.IsEmpty());
  EXPECT_TRUE(whole("a")("up").ResolveRef().IsSame(whole));

  // Two references that lead into each other: resolution stops instead of spinning.
  ASSERT_TRUE(Parse("{ .p >[ q ] .q >[ p ] }", tree));
  const u32 p = tree.GetRoot()("p").index;
  const u32 resolved = tree.ResolveIndex(p, true);
  EXPECT_EQ(tree.GetCell(resolved)->mType, u32(res::TYPE_REF));
}

// ---- loaded sources ----

using namespace restest;

TEST(EditCopy, FromALoadedResource) {
  const Node doc = Dict({Id("a"), Dict({Id("x"), U(1), Id("r"), Ref("y"), Id("y"), U(2).Label("y"), Id("out"), Ref("z")}),
                         Id("z"), S("zed").Label("z"), Id("f"), Fn("spin", {U(4), U(5).Label("arg")}), Id("rf"), Ref("arg"),
                         Id("nums"), Fs({1.5f, 2.5f}), Id("blob"), Bin(2, {1, 2, 3, 4}), Id("file"), File("data/t.txt"),
                         Id("n"), Null(), Id("i"), I(-4)});
  res::CRes* loaded = LoadDoc(doc);
  ASSERT_NE(loaded, nullptr);
  {
    res::CResLock root(loaded);
    EditRes tree;
    CEditResRef all = tree.GetRoot().AddPair(TId("all"), res::TYPE_NULL).value;
    ASSERT_TRUE(all.SetVal<res::CResLock>(root));
    EXPECT_EQ(all("a")("r").GetCell()->mType, u32(res::TYPE_REF));
    EXPECT_EQ(all("a")("r").GetUInt(), 2u);
    EXPECT_EQ(all("a")("out").GetCell()->mType, u32(res::TYPE_REF));
    EXPECT_STREQ(all("a")("out").AsString(""), "zed");
    EXPECT_EQ(all("rf").GetCell()->mType, u32(res::TYPE_UINT));  // into a function: copied in place
    EXPECT_EQ(all("rf").GetUInt(), 5u);
    EXPECT_EQ(all("f").Val<res::FnHnd>(), res::FnHnd("spin"));
    EXPECT_EQ(all("f").GetSize(), 2u);
    EXPECT_FLOAT_EQ(all("nums").Ptr<float>()[1], 2.5f);
    EXPECT_EQ(all("blob").GetBinArray().mCount, 2u);
    EXPECT_STREQ(all("file").AsString(""), "data/t.txt");
    EXPECT_EQ(all("n").GetType(), u32(res::TYPE_NULL));
    EXPECT_EQ(all("i").GetInt(), -4);

    // A subtree whose reference leads out gets its target copied as a tree of its own.
    CEditResRef sub = tree.GetRoot().AddPair(TId("sub"), root.DictFind(TId("a"))).value;
    ASSERT_FALSE(sub.IsEmpty());
    EXPECT_EQ(sub("out").GetCell()->mType, u32(res::TYPE_STRING));
    EXPECT_EQ(sub("r").GetCell()->mValue, sub.index);
    bool ok = false;
    Write(tree.GetRoot(), &ok);
    EXPECT_TRUE(ok);

    const CEditResRef path = tree.FindPath(root.DictFind(TId("a")).DictFind(TId("y")), root);
    ASSERT_EQ(path.GetSize(), 2u);
    EXPECT_EQ(path.Item(0).GetId(), TId("a"));
    EXPECT_EQ(path.Item(1).GetId(), TId("y"));
    EXPECT_TRUE(tree.CopyTree(res::CResLock(), res::CResLock(), CEditResRef()).IsEmpty());
  }
  delete loaded;
}

TEST(EditCopy, LoadedReferencesThatKeepLeadingOutAreBounded) {
  // x and y each refer into the other: every copy of a target leads out of it again.
  const Node loop = Dict({Id("x"), Dict({Id("r"), Ref("y")}).Label("x"), Id("y"), Dict({Id("r"), Ref("x")}).Label("y")});
  res::CRes* loaded = LoadDoc(loop);
  ASSERT_NE(loaded, nullptr);
  {
    EditRes tree;
    res::CResLock x = res::CResLock(loaded).DictFind(TId("x"));
    EXPECT_TRUE(tree.CopyTree(x, x, CEditResRef()).IsEmpty());
    EXPECT_FALSE(tree.GetRoot().SetVal<res::CResLock>(x));
  }
  delete loaded;

  // Twenty-four levels of two references each to the level below: a copy of l0 would need 67
  // million cells. The measure refuses it before a cell is made.
  std::vector<Node> levels;
  for (int i = 0; i < 24; ++i) {
    const std::string next = "L" + std::to_string(i + 1);
    levels.push_back(Id("l" + std::to_string(i)));
    levels.push_back(Dict({Id("a"), Ref(next), Id("b"), Ref(next)}).Label("L" + std::to_string(i)));
  }
  levels.push_back(Id("l24"));
  levels.push_back(U(7).Label("L24"));
  loaded = LoadDoc(Dict(levels));
  ASSERT_NE(loaded, nullptr);
  {
    EditRes tree;
    res::CResLock top = res::CResLock(loaded).DictFind(TId("l0"));
    EXPECT_TRUE(tree.CopyTree(top, top, CEditResRef()).IsEmpty());
    EXPECT_EQ(tree.GetCellCount(), 1u);
    // From the whole resource every reference is internal.
    res::CResLock root(loaded);
    const CEditResRef whole = tree.CopyTree(root, root, CEditResRef());
    ASSERT_FALSE(whole.IsEmpty());
    EXPECT_TRUE(whole("l0")("a").ResolveRef().IsSame(whole("l1")));
    EXPECT_EQ(whole("l23")("b").GetUInt(), 7u);
  }
  delete loaded;
}

// Many references to one target outside the copied subtree: each takes a copy of the target, so
// the copy is many times its source, and that is what it needs.
TEST(EditCopy, ManyReferencesLeadingOutAreCopiedInFull) {
  Node chain = U(7);
  for (int level = 0; level < 10; ++level) chain = Dict({Id("a"), chain});
  std::vector<Node> refs(20000, Ref("t"));
  std::unique_ptr<res::CRes> loaded(LoadDoc(Dict({Id("t"), chain.Label("t"), Id("r"), Arr(refs)})));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->GetCellCount(), 20025u);
  const res::CResLock r = res::CResLock(loaded.get()).DictFind(TId("r"));
  EditRes tree;
  CEditResRef dst = tree.GetRoot().AddPair(TId("copy"), 0u).value;
  ASSERT_TRUE(dst.SetVal<res::CResLock>(r));
  ASSERT_EQ(dst.GetSize(), 20000u);
  for (const u32 i : {0u, 19999u}) {
    CEditResRef deep = dst.Item(i);
    for (int level = 0; level < 10; ++level) deep = deep("a");
    EXPECT_EQ(deep.GetUInt(), 7u) << i;
  }
}

}  // namespace
