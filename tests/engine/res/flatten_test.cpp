// Flattening editable trees into loaded resources: the layout, the context and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EditTestDoc.h"
#include "EditTextUtil.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/EditRes.h"

namespace {
using namespace qoz;
using namespace restest;
using res::CRes;
using res::CResData;

std::string IdText(const CRes& r, const CResData& c) { return r.GetId(c.mValue).c_str(); }

TEST(Flatten, ChildrenOfEachContainerAreConsecutiveAndOffsetsRelative) {
  EditRes edit;
  ASSERT_FALSE(BuildEditRoot(edit, Dict({Id("a"), U(1), Id("b"), Arr({U(2), U(3)})})).IsEmpty());
  CRes r;
  ASSERT_TRUE(EditRes::ToRes(edit, r));
  ASSERT_EQ(r.GetCellCount(), 7u);
  const CResData* c = r.GetCells();
  const u32 types[] = {res::TYPE_DICT, res::TYPE_ID, res::TYPE_UINT, res::TYPE_ID, res::TYPE_ARRAY, res::TYPE_UINT, res::TYPE_UINT};
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(c[i].GetType(), types[i]) << i;
  EXPECT_EQ(c[0].GetCount(), 2u);
  EXPECT_EQ(c[0].mValue, 1u);
  EXPECT_EQ(IdText(r, c[1]), "a");
  EXPECT_EQ(c[2].mValue, 1u);
  EXPECT_EQ(IdText(r, c[3]), "b");
  EXPECT_EQ(c[4].GetCount(), 2u);
  EXPECT_EQ(c[4].mValue, 1u);
  EXPECT_EQ(c[4].GetWidth(), 0u);
  EXPECT_EQ(c[5].mValue, 2u);
  EXPECT_EQ(c[6].mValue, 3u);
  ASSERT_NE(r.GetContext(), nullptr);
  EXPECT_EQ(r.GetContext()->mIds.size(), 2u);
}

TEST(Flatten, NestedContainersDescendInOrderAfterTheirParentsChildren) {
  // {x: {y: [1]}, z: [2, {w: 3}]}: the root's four children first, then x's pair, then y's
  // element, then z's elements, then the inner dictionary's pair.
  EditRes edit;
  ASSERT_FALSE(BuildEditRoot(edit, Dict({Id("x"), Dict({Id("y"), Arr({U(1)})}), Id("z"),
                                         Arr({U(2), Dict({Id("w"), U(3)})})}))
                   .IsEmpty());
  CRes r;
  ASSERT_TRUE(EditRes::ToRes(edit, r));
  ASSERT_EQ(r.GetCellCount(), 12u);
  res::CResLock root(&r);
  EXPECT_EQ(root.DictFind(qot::HashStringNS("x")).DictFind(qot::HashStringNS("y")).Item(0).GetUInt(), 1u);
  res::CResLock z = root.DictFind(qot::HashStringNS("z"));
  EXPECT_EQ(z.Item(0).GetUInt(), 2u);
  EXPECT_EQ(z.Item(1).DictFind(qot::HashStringNS("w")).GetUInt(), 3u);
  // Positions: 0 root; 1-4 x, {y}, z, [..]; 5-6 y, [1]; 7 1; 8-9 2, {w}; 10-11 w, 3.
  const CResData* c = r.GetCells();
  EXPECT_EQ(c[2].mValue, 3u);   // {y} at 2, its pair at 5
  EXPECT_EQ(c[6].mValue, 1u);   // [1] at 6, its element at 7
  EXPECT_EQ(c[4].mValue, 4u);   // [2, {w}] at 4, its elements at 8
  EXPECT_EQ(c[9].mValue, 1u);   // {w} at 9, its pair at 10
}

TEST(Flatten, ArraysGetFixupsAndPaddedRawBytes) {
  EditRes edit;
  ASSERT_FALSE(BuildEditRoot(edit, Dict({Id("f"), Fs({1.f, 2.f, 3.f}), Id("b"), Bin(1, {7, 8, 9})})).IsEmpty());
  CRes r;
  ASSERT_TRUE(EditRes::ToRes(edit, r));
  EXPECT_EQ(r.GetPtrCount(), 2u);
  EXPECT_EQ(r.GetRawBytes(), 16u);
  res::CResLock root(&r);
  res::CResLock f = root.DictFind(qot::HashStringNS("f"));
  ASSERT_EQ(f.GetSize(), 3u);
  EXPECT_EQ(f.Ptr<float>()[2], 3.f);
  const res::BinArray b = root.DictFind(qot::HashStringNS("b")).GetBinArray();
  EXPECT_EQ(b.mWidth, 1u);
  EXPECT_EQ(b.mCount, 3u);
  const u8* bytes = static_cast<const u8*>(b.mData);
  EXPECT_EQ(bytes[2], 9);
  EXPECT_EQ(bytes[3], 0);  // the pad
  EXPECT_EQ(r.GetPtr(1), r.GetRawData() + 12);
}

TEST(Flatten, AnEmptyNumericArrayBecomesTheScalarZeroOfItsType) {
  EditRes edit;
  ASSERT_TRUE(edittest::Parse("{ .a < 1 2 3 4 5 6 7 > .e < > .f < 1.5 > .g < -1 > }", edit));
  CEditResRef root = edit.GetRoot();
  // The empty arrays, made after the elements above, point into the middle of the buffer.
  ASSERT_TRUE(root("f").SetPtr(static_cast<const float*>(nullptr), 0));
  ASSERT_TRUE(root("g").SetPtr(static_cast<const s32*>(nullptr), 0));
  ASSERT_NE(root("e").GetCell()->mValue, 0u);
  CRes r;
  ASSERT_TRUE(EditRes::ToRes(edit, r));
  const res::CResLock flat(&r);
  const struct {
    const char* key;
    u32 type;
  } cases[] = {{"e", res::TYPE_UINT}, {"f", res::TYPE_FLOAT}, {"g", res::TYPE_INT}};
  for (const auto& c : cases) {
    const res::CResLock cell = flat.DictFind(qot::HashStringNS(c.key));
    ASSERT_TRUE(cell.IsValid()) << c.key;
    EXPECT_EQ(cell.cell->GetType(), c.type) << c.key;
    EXPECT_EQ(cell.cell->GetCount(), 0u) << c.key;
    EXPECT_EQ(cell.cell->mValue, 0u) << c.key;
  }
  EXPECT_EQ(r.GetPtrCount(), 1u);  // only a's elements reach the raw data
  EXPECT_EQ(r.GetRawBytes(), 28u);
}

TEST(Flatten, StringsAreNotMergedByContent) {
  EditRes edit;
  ASSERT_FALSE(BuildEditRoot(edit, Arr({S("x"), S("x"), S("")})).IsEmpty());
  CRes r;
  ASSERT_TRUE(EditRes::ToRes(edit, r));
  EXPECT_EQ(r.GetStrPtrCount(), 3u);
  EXPECT_EQ(r.GetStrBytes(), 5u);
  EXPECT_NE(r.GetStrPtr(0), r.GetStrPtr(1));
  EXPECT_STREQ(r.GetStrPtr(1), "x");
  EXPECT_STREQ(r.GetStrPtr(2), "");
}

TEST(Flatten, OnlyUsedContextEntriesRemainInTheirOrder) {
  EditRes edit;
  ASSERT_FALSE(BuildEditRoot(edit, Dict({Id("k"), Arr({})})).IsEmpty());
  // Context order: k, a, b, c, then the file ids and handles; only some reach the subtree.
  edit.Create<qot::HashStringNS>(qot::HashStringNS("a"));
  CEditResRef b = edit.Create<qot::HashStringNS>(qot::HashStringNS("b"));
  edit.Create<qot::HashStringNS>(qot::HashStringNS("c"));
  CEditResRef unusedFile = edit.Create<resFileId>(resFileId("x/unused.png"));
  CEditResRef usedFile = edit.Create<resFileId>(resFileId("x/used.png"));
  edit.Create<res::FnHnd>(res::FnHnd("unusedFn"));
  CEditResRef fn = edit.Create<res::FnHnd>(res::FnHnd("usedFn"));
  CEditResRef arr = CEditResRef(&edit, edit.GetCell(0)->mChildren[1]);
  ASSERT_TRUE(edit.AddChild(arr.GetIndex(), usedFile.GetIndex()));
  ASSERT_TRUE(edit.AddChild(arr.GetIndex(), fn.GetIndex()));
  ASSERT_TRUE(edit.AddChild(fn.GetIndex(), b.GetIndex()));
  (void)unusedFile;

  CRes r;
  ASSERT_TRUE(EditRes::ToRes(edit, r));
  const res::CResContext* ctx = r.GetContext();
  ASSERT_EQ(ctx->mIds.size(), 2u);
  EXPECT_STREQ(ctx->mIds[0].c_str(), "k");
  EXPECT_STREQ(ctx->mIds[1].c_str(), "b");
  ASSERT_EQ(ctx->mFileIds.size(), 1u);
  EXPECT_STREQ(ctx->mFileIds[0].GetNameId().c_str(), "used");
  ASSERT_EQ(ctx->mFns.size(), 1u);
  EXPECT_STREQ(ctx->mFns[0].GetName(), "usedFn");

  res::CResLock a(&r);
  a = a.DictFind(qot::HashStringNS("k"));
  EXPECT_EQ(a.Item(0).GetFileId().GetNameId(), qot::HashStringNS("used"));
  const CResData* f = a.cell->Item(1);
  ASSERT_EQ(f->GetType(), u32(res::TYPE_FUNCTION));
  EXPECT_EQ(f->GetWidth(), 0u);  // renumbered: the unused handle before it is gone
  EXPECT_EQ(f->GetCount(), 1u);
  EXPECT_EQ(r.GetId(f->Item(0)->mValue), qot::HashStringNS("b"));
}

TEST(Flatten, ScalarSubtreeGivesAOneCellResource) {
  EditRes edit;
  CEditResRef s = BuildEditRoot(edit, Dict({Id("v"), I(-4)}));
  ASSERT_FALSE(s.IsEmpty());
  CEditResRef value(&edit, edit.GetCell(0)->mChildren[1]);
  CRes r;
  ASSERT_TRUE(value.ToRes(r));
  ASSERT_EQ(r.GetCellCount(), 1u);
  EXPECT_EQ(r.GetCells()[0].GetType(), u32(res::TYPE_INT));
  EXPECT_EQ(s32(r.GetCells()[0].mValue), -4);
}

// A failed flatten leaves the target with its old block and context.
void ExpectUnchanged(EditRes& bad) {
  EditRes good;
  ASSERT_FALSE(BuildEditRoot(good, Dict({Id("keep"), S("me")})).IsEmpty());
  CRes r;
  ASSERT_TRUE(EditRes::ToRes(good, r));
  const CRes before(r);
  const u8* block = r.GetBlock();
  EXPECT_FALSE(EditRes::ToRes(bad, r));
  EXPECT_EQ(r.GetBlock(), block);
  EXPECT_TRUE(r == before);
}

TEST(Flatten, MoreThan256FunctionHandlesAreRefused) {
  EditRes edit;
  edit.SetType(0, res::TYPE_ARRAY);
  for (int i = 0; i < 300; ++i) {
    const std::string name = "fn" + std::to_string(i);
    CEditResRef fn = edit.Create<res::FnHnd>(res::FnHnd(name.c_str()));
    ASSERT_TRUE(edit.AddChild(0, fn.GetIndex()));
  }
  ExpectUnchanged(edit);

  // 256 handles still fit in the top byte.
  EditRes fits;
  fits.SetType(0, res::TYPE_ARRAY);
  for (int i = 0; i < 256; ++i) {
    const std::string name = "fn" + std::to_string(i);
    ASSERT_TRUE(fits.AddChild(0, fits.Create<res::FnHnd>(res::FnHnd(name.c_str())).GetIndex()));
  }
  CRes r;
  ASSERT_TRUE(EditRes::ToRes(fits, r));
  EXPECT_EQ(r.GetCells()[256].GetWidth(), 255u);
  EXPECT_STREQ(r.GetFn(255).GetName(), "fn255");
}

TEST(Flatten, CellsWithoutALoadedFormAreRefused) {
  EditRes edit;
  edit.SetType(0, res::TYPE_ARRAY);
  ASSERT_TRUE(edit.AddChild(0, edit.NewCell(12).GetIndex()));
  ExpectUnchanged(edit);
}

TEST(Flatten, ACellListedTwiceIsRefusedRatherThanLoopingOrDuplicated) {
  // Attaching a tree below one of its own descendants makes a loop that no walk would leave.
  EditRes edit;
  CEditResRef a = edit.NewCell(res::TYPE_ARRAY);
  CEditResRef b = edit.NewCell(res::TYPE_ARRAY);
  ASSERT_TRUE(edit.AddChild(a.GetIndex(), b.GetIndex()));
  ASSERT_TRUE(edit.AddChild(b.GetIndex(), a.GetIndex()));
  CRes r;
  EXPECT_FALSE(a.ToRes(r));
  EXPECT_EQ(r.GetCellCount(), 0u);
}

TEST(Flatten, EmptyTreeAndEmptyReferenceGiveFalse) {
  EditRes edit;
  edit.Clear(0);
  CRes r;
  EXPECT_FALSE(EditRes::ToRes(edit, r));
  EXPECT_FALSE(CEditResRef().ToRes(r));
  EXPECT_EQ(r.GetCellCount(), 0u);
}

}  // namespace
