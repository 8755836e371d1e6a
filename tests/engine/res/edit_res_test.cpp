// Editable resources: cells in a table, shared buffers, child lists and references by path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "res/EditRes.h"

namespace {
using namespace qoz;
using res::CEditResRef;
using res::EditRes;
using res::TEditCell;
using NS = qot::HashStringNS;

TEST(EditRes, StartsWithAnEmptyDictionaryRoot) {
  EditRes tree;
  EXPECT_EQ(tree.GetCellCount(), 1u);
  const TEditCell* root = tree.GetCell(0);
  EXPECT_EQ(root->mType, u32(res::TYPE_DICT));
  EXPECT_EQ(root->mCount, 0u);
  EXPECT_EQ(root->mParent, -1);
  EXPECT_EQ(tree.GetRoot().index, 0u);
  EXPECT_TRUE(tree.IsFree(0));
}

TEST(EditRes, CreatedCellsReadBack) {
  EditRes tree;
  const u32 nums[] = {4, 5, 6};
  const float floats[] = {0.5f, 1.5f};
  const u8 bytes[] = {1, 2, 3, 4, 5, 6};
  const u32 u = tree.Create<u32>(7u).index;
  const u32 i = tree.Create<s32>(-7).index;
  const u32 f = tree.Create<float>(2.25f).index;
  const u32 ua = tree.CreateArray<u32>(nums, 3).index;
  const u32 fa = tree.Create(res::TypedArray<float>(floats, 2)).index;
  const u32 za = tree.CreateArray<s32>(nullptr, 2).index;
  const u32 bin = tree.Create(res::BinArray(bytes, 3, 2)).index;
  const u32 str = tree.Create(res::StrData("hello")).index;
  const u32 id = tree.Create(NS("Speed")).index;
  const u32 id2 = tree.Create(NS("SPEED")).index;
  const u32 file = tree.Create(resFileId("a/b.c")).index;
  const u32 fn = tree.Create(res::FnHnd("spawn")).index;
  const u32 nul = tree.NewCell(res::TYPE_NULL).index;

  EXPECT_EQ(tree.Val<u32>(u), 7u);
  EXPECT_EQ(tree.Val<s32>(i, 0), -7);
  EXPECT_EQ(tree.Val<u32>(i, 9u), 9u);
  EXPECT_EQ(tree.Val<float>(f, 0), 2.25f);
  EXPECT_EQ(tree.Val<u32>(ua, 9u), 9u);  // an array is not a scalar
  EXPECT_EQ(tree.GetCell(ua)->mCount, 3u);
  EXPECT_EQ(tree.GetCell(ua)->mWidth, 4u);
  EXPECT_EQ(tree.Ptr<u32>(ua)[2], 6u);
  EXPECT_EQ(tree.Ptr<float>(fa)[1], 1.5f);
  EXPECT_EQ(tree.Ptr<s32>(za)[1], 0);
  const res::BinArray b = tree.Val<res::BinArray>(bin, res::BinArray());
  EXPECT_EQ(b.mWidth, 3u);
  EXPECT_EQ(b.mCount, 2u);
  EXPECT_EQ(b, res::BinArray(bytes, 3, 2));
  EXPECT_EQ(tree.Val<res::StrData>(str, res::StrData()), res::StrData("hello"));
  EXPECT_EQ(tree.Val<res::StrData>(str).mStr[5], 0);
  EXPECT_EQ(tree.Val<NS>(id, NS()), NS("speed"));
  EXPECT_EQ(tree.GetCell(id)->mValue, tree.GetCell(id2)->mValue);  // one context entry
  EXPECT_EQ(tree.Val<resFileId>(file), resFileId("A/B.C"));
  EXPECT_EQ(tree.GetCell(fn)->mWidth, 0u);
  EXPECT_STREQ(tree.Val<res::FnHnd>(fn).GetName(), "spawn");
  EXPECT_EQ(tree.GetCell(nul)->mType, u32(res::TYPE_NULL));
  EXPECT_EQ(tree.Val<NS>(str, NS("d")), NS("d"));
  EXPECT_TRUE(tree.Create(res::BinArray(bytes, 0, 2)).IsEmpty());
  EXPECT_EQ(tree.GetContext().mIds.size(), 1u);
  for (u32 k = 1; k < tree.GetCellCount(); ++k) EXPECT_TRUE(tree.IsFree(k));
}

TEST(EditRes, WritesSetTheTypeAndAppendToTheBuffers) {
  EditRes tree;
  const u32 cell = tree.NewCell(res::TYPE_NULL).index;
  ASSERT_TRUE(tree.SetVal(cell, res::StrData("first")));
  const u32 firstOffset = tree.GetCell(cell)->mValue;
  ASSERT_TRUE(tree.SetVal(cell, res::StrData("second")));
  EXPECT_STREQ(tree.GetChars() + firstOffset, "first");  // the old characters stay behind
  EXPECT_EQ(tree.Val<res::StrData>(cell), res::StrData("second"));
  EXPECT_EQ(tree.GetCell(cell)->mWidth, 1u);

  const u32 nums[] = {1, 2, 3};
  ASSERT_TRUE(tree.SetPtr(cell, nums, 3, res::TYPE_UINT));
  EXPECT_EQ(tree.GetCell(cell)->mCount, 3u);
  ASSERT_TRUE(tree.SetVal(cell, 5u));
  EXPECT_EQ(tree.GetCell(cell)->mCount, 0u);  // a scalar again
  EXPECT_EQ(tree.GetCell(cell)->mWidth, 0u);
  EXPECT_EQ(tree.Val<u32>(cell, 0u), 5u);
  EXPECT_FALSE(tree.SetPtr(cell, nums, 3, res::TYPE_STRING));

  ASSERT_TRUE(tree.SetVal(cell, res::FnHnd("go")));
  EXPECT_EQ(tree.GetCell(cell)->mType, u32(res::TYPE_FUNCTION));
  ASSERT_TRUE(tree.SetVal(cell, NS("x")));
  ASSERT_TRUE(tree.SetVal(cell, resFileId("p/q.r")));
  EXPECT_EQ(tree.Val<resFileId>(cell, resFileId()), resFileId("p/q.r"));
  const u8 bytes[] = {9, 8, 7, 6};
  ASSERT_TRUE(tree.SetVal(cell, res::BinArray(bytes, 2, 2)));
  ASSERT_TRUE(tree.SetVal(cell, res::BinArray(nullptr, 1, 3)));
  EXPECT_EQ(tree.Val<res::BinArray>(cell), res::BinArray("\0\0\0", 1, 3));
  EXPECT_FALSE(tree.SetVal(99, 1u));
}

TEST(EditRes, CopiesFromItsOwnBuffersSurviveGrowth) {
  EditRes tree;
  const std::string longText(300, 'z');
  u32 cell = tree.Create(res::StrData("short")).index;
  const u32 big = tree.Create(res::StrData(longText.c_str())).index;
  u32 nums[40];
  for (u32 k = 0; k < 40; ++k) nums[k] = k;
  const u32 arr = tree.CreateArray<u32>(nums, 40).index;
  for (int round = 0; round < 50; ++round) {
    cell = tree.Create(tree.Val<res::StrData>(cell)).index;
    tree.Create(tree.Val<res::StrData>(big));
    tree.CreateArray<u32>(tree.Ptr<u32>(arr), 40);
    tree.SetPtr(arr, tree.Ptr<u32>(arr), 40, res::TYPE_UINT);
    tree.SetVal(big, tree.Val<res::StrData>(big));
  }
  EXPECT_EQ(tree.Val<res::StrData>(cell), res::StrData("short"));
  EXPECT_EQ(tree.Val<res::StrData>(big), res::StrData(longText.c_str()));
  for (u32 k = 0; k < 40; ++k) EXPECT_EQ(tree.Ptr<u32>(arr)[k], k);
  const u8 bytes[] = {1, 2, 3, 4};
  const u32 bin = tree.Create(res::BinArray(bytes, 1, 4)).index;
  ASSERT_TRUE(tree.SetVal(bin, tree.Val<res::BinArray>(bin)));
  EXPECT_EQ(tree.Val<res::BinArray>(bin), res::BinArray(bytes, 1, 4));
}

TEST(EditRes, ChildListsGrowFromSmallBlocksToHeapBlocks) {
  dtl::rawPool pool;
  ASSERT_TRUE(pool.init(1024, EditRes::kChildChunkBytes, "test children"));
  res::TEditChildBlocks blocks(pool);
  TEditCell cell;
  cell.mType = res::TYPE_ARRAY;
  ASSERT_TRUE(cell.AppendChild(blocks, 1));
  EXPECT_EQ(cell.mChildCapacity, 2u);
  EXPECT_EQ(cell.mChildrenPooled, 2);  // the smallest size, cut from the storage's chunks
  EXPECT_EQ(pool.count(), 0u);
  // Short lists double: every size up to 128 entries is met once.
  u32 expected = 2;
  for (u32 k = 2; k <= 128; ++k) {
    ASSERT_TRUE(cell.AppendChild(blocks, k));
    if (k > expected) expected *= 2;
    ASSERT_EQ(cell.mChildCapacity, expected) << k;
  }
  ASSERT_TRUE(cell.AppendChild(blocks, 129));
  EXPECT_EQ(cell.mChildCapacity, 256u);
  EXPECT_EQ(cell.mChildrenPooled, 1);  // a whole pool block
  EXPECT_EQ(pool.count(), 1u);
  for (u32 k = 130; k <= 256; ++k) ASSERT_TRUE(cell.AppendChild(blocks, k));
  EXPECT_EQ(cell.mChildCapacity, 256u);
  ASSERT_TRUE(cell.AppendChild(blocks, 257));
  EXPECT_EQ(cell.mChildCapacity, 1024u);
  EXPECT_EQ(cell.mChildrenPooled, 0);
  EXPECT_EQ(pool.count(), 0u);  // the block went back at the move
  for (u32 k = 258; k <= 1025; ++k) ASSERT_TRUE(cell.AppendChild(blocks, k));
  EXPECT_EQ(cell.mChildCapacity, 4096u);
  EXPECT_EQ(cell.mCount, 1025u);
  for (u32 k = 0; k < 1025; ++k) ASSERT_EQ(cell.Child(k), k + 1);
  EXPECT_EQ(cell.Item(1024), 1025);
  EXPECT_EQ(cell.Item(1025), -1);
  EXPECT_EQ(cell.Child(1025), 0u);
  // An empty list asked for more than 256 entries gets a heap block of exactly that size.
  TEditCell wide;
  ASSERT_TRUE(wide.ReserveChildren(blocks, 300));
  EXPECT_EQ(wide.mChildCapacity, 300u);
  EXPECT_FALSE(cell.SetType(res::TYPE_UINT, 0, 0, 0));  // refused while children exist
  EXPECT_TRUE(cell.ClearChildren());
  EXPECT_EQ(cell.mCount, 0u);
  cell.Reset(blocks);
  wide.Reset(blocks);
  EXPECT_EQ(cell.mType, u32(res::TYPE_NULL));
  EXPECT_EQ(cell.mChildren, nullptr);
  // A small block given back serves the next list of its size; lists of other sizes never share it.
  TEditCell a, b, c;
  ASSERT_TRUE(a.ReserveChildren(blocks, 3));
  u32* const freed = a.mChildren;
  a.Reset(blocks);
  ASSERT_TRUE(b.ReserveChildren(blocks, 8));
  EXPECT_NE(b.mChildren, freed);
  ASSERT_TRUE(c.ReserveChildren(blocks, 4));
  EXPECT_EQ(c.mChildren, freed);
  for (u32 k = 0; k < 8; ++k) b.mChildren[k] = 100 + k;
  for (u32 k = 0; k < 4; ++k) c.mChildren[k] = k;
  for (u32 k = 0; k < 8; ++k) EXPECT_EQ(b.mChildren[k], 100 + k);
  // Heap blocks still listed are freed with the rest (LeakSanitizer checks).
  TEditCell listed;
  ASSERT_TRUE(listed.ReserveChildren(blocks, 5000));
  TEditCell pooled;
  ASSERT_TRUE(pooled.ReserveChildren(blocks, 200));
  EXPECT_EQ(pool.count(), 1u);
  blocks.ReleaseAll();
  EXPECT_EQ(pool.count(), 0u);
}

TEST(EditRes, DictionaryPairsAndDetaching) {
  EditRes tree;
  const u32 root = tree.GetRoot().index;
  const u32 k1 = tree.Create(NS("a")).index, v1 = tree.Create<u32>(1u).index;
  const u32 k2 = tree.Create(NS("b")).index, v2 = tree.Create<u32>(2u).index;
  ASSERT_TRUE(tree.AddPair(root, k1, v1));
  ASSERT_TRUE(tree.AddPair(root, k2, v2));
  EXPECT_FALSE(tree.AddPair(root, k1, v2));  // attached cells cannot be attached again
  EXPECT_FALSE(tree.IsFree(k1));
  const TEditCell* dict = tree.GetCell(root);
  EXPECT_EQ(dict->mCount, 2u);
  EXPECT_EQ(dict->DictKey(1), k2);
  EXPECT_EQ(dict->Item(1), s32(v2));
  EXPECT_EQ(dict->Child(3), v2);
  EXPECT_EQ(dict->Child(4), 0u);

  TEditCell* cell = tree.GetCell(root);
  EXPECT_FALSE(cell->DictErase(v2));
  EXPECT_TRUE(cell->DictErase(k1));
  EXPECT_EQ(cell->mCount, 1u);
  EXPECT_EQ(cell->DictKey(0), k2);

  // Turning the dictionary into a scalar detaches its children: they become free and reusable.
  ASSERT_TRUE(tree.SetVal(root, 3u));
  EXPECT_TRUE(tree.IsFree(k2));
  EXPECT_TRUE(tree.IsFree(v2));
  const u32 list = tree.NewCell(res::TYPE_ARRAY).index;
  ASSERT_TRUE(tree.AddChild(list, v2));
  EXPECT_EQ(tree.GetCell(v2)->mParent, s32(list));
  EXPECT_FALSE(tree.AddChild(k2, v1));  // an id is no container
}

TEST(EditRes, ClearLeavesNoCellsUntilARootIsAsked) {
  EditRes tree;
  tree.Create(res::StrData("x"));
  tree.Create(NS("id"));
  tree.Clear(0);
  EXPECT_EQ(tree.GetCellCount(), 0u);
  EXPECT_TRUE(tree.FindRoot().IsEmpty());
  EXPECT_EQ(tree.GetContext().mIds.size(), 0u);
  EXPECT_EQ(tree.GetCharCount(), 0u);
  const CEditResRef root = tree.GetRoot();
  EXPECT_EQ(root.index, 0u);
  EXPECT_EQ(tree.GetCell(0)->mType, u32(res::TYPE_DICT));
  EXPECT_FALSE(tree.FindRoot().IsEmpty());
  tree.Create<u32>(1u);
  tree.Clear(1);
  EXPECT_EQ(tree.GetCellCount(), 0u);
  EXPECT_EQ(tree.GetRoot().GetCell()->mCount, 0u);
}

TEST(EditRes, ReferencesCountThemselves) {
  EditRes tree;
  EXPECT_EQ(tree.GetReferenceCount(), 0);
  {
    CEditResRef a = tree.GetRoot();
    CEditResRef b(a);
    EXPECT_EQ(tree.GetReferenceCount(), 2);
    EditRes other;
    b = other.GetRoot();
    EXPECT_EQ(tree.GetReferenceCount(), 1);
    EXPECT_EQ(other.GetReferenceCount(), 1);
    b = CEditResRef();
  }
  EXPECT_EQ(tree.GetReferenceCount(), 0);
}

// root {"a": [10, {"k": 20}], 5: ...}: a reference cell with base and path.
class EditRefs : public ::testing::Test {
 protected:
  void SetUp() override {
    root = tree.GetRoot().index;
    const u32 a = tree.Create(NS("a")).index;
    list = tree.NewCell(res::TYPE_ARRAY).index;
    ASSERT_TRUE(tree.AddPair(root, a, list));
    ten = tree.Create<u32>(10u).index;
    ASSERT_TRUE(tree.AddChild(list, ten));
    inner = tree.NewCell(res::TYPE_DICT).index;
    ASSERT_TRUE(tree.AddChild(list, inner));
    twenty = tree.Create<u32>(20u).index;
    ASSERT_TRUE(tree.AddPair(inner, tree.Create(res::StrData("k")).index, twenty));
  }
  // A reference from base through the steps.
  u32 MakeRef(u32 base, std::initializer_list<u32> steps) {
    const u32 path = tree.NewCell(res::TYPE_ARRAY).index;
    for (u32 s : steps) EXPECT_TRUE(tree.AddChild(path, s));
    return tree.CreateRef(base, path).index;
  }

  EditRes tree;
  u32 root = 0, list = 0, ten = 0, inner = 0, twenty = 0;
};

TEST_F(EditRefs, PathsResolveByItemAndByKey) {
  const u32 toTwenty = MakeRef(0, {tree.Create(NS("A")).index, tree.Create<u32>(1u).index,
                                   tree.Create(res::StrData("k")).index});
  EXPECT_EQ(tree.ResolveIndex(toTwenty, false), twenty);
  EXPECT_EQ(tree.Val<u32>(toTwenty, 0u), 20u);
  ASSERT_TRUE(tree.SetVal(toTwenty, 21u));  // writes go through to the target
  EXPECT_EQ(tree.Val<u32>(twenty), 21u);
  EXPECT_EQ(tree.GetCell(toTwenty)->mType, u32(res::TYPE_REF));

  // A step i on a dictionary selects the value of pair i; an id does not match a string key.
  const u32 byIndex = MakeRef(inner, {tree.Create<u32>(0u).index});
  EXPECT_EQ(tree.ResolveIndex(byIndex, true), twenty);
  const u32 wrongKind = MakeRef(inner, {tree.Create(NS("k")).index});
  EXPECT_EQ(tree.ResolveIndex(wrongKind, true), 0u);
  const u32 pastEnd = MakeRef(list, {tree.Create<u32>(2u).index});
  EXPECT_EQ(tree.ResolveIndex(pastEnd, true), 0u);
  EXPECT_EQ(tree.ResolveIndex(ten, true), ten);
  const u32 noPath = tree.NewCell(res::TYPE_REF).index;
  EXPECT_EQ(tree.ResolveIndex(noPath, true), noPath);
  EXPECT_TRUE(tree.CreateRef(0, ten).IsEmpty());  // a path must be a free array of cells
}

TEST_F(EditRefs, ChainsResolveRecursivelyAndLoopsEndAtTheStart) {
  // inner gets a pair "r" -> reference to the list's item 0.
  const u32 toTen = MakeRef(list, {tree.Create<u32>(0u).index});
  ASSERT_TRUE(tree.AddPair(inner, tree.Create(res::StrData("r")).index, toTen));
  const u32 chain = MakeRef(inner, {tree.Create(res::StrData("r")).index});
  EXPECT_EQ(tree.ResolveIndex(chain, false), toTen);
  EXPECT_EQ(tree.ResolveIndex(chain, true), ten);
  EXPECT_EQ(tree.Val<u32>(chain), 10u);

  // A reference stored under the very key its path names: it leads back to itself.
  const u32 a = MakeRef(root, {tree.Create(NS("loop")).index});
  const u32 b = MakeRef(root, {tree.Create(NS("loop")).index});
  ASSERT_TRUE(tree.AddPair(root, tree.Create(NS("loop")).index, a));
  EXPECT_EQ(tree.ResolveIndex(b, true), b);
  EXPECT_EQ(tree.ResolveIndex(a, true), a);
}

}  // namespace
