// Loaded subtrees turned into editable trees, and round trips through flattening and the file form.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EditTestDoc.h"
#include "qot/streams/CDynamicMemOutputStream.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/IOReader.h"
#include "res/IOWriter.h"
#include "res/ResDigest.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace restest;
using res::CRes;
using TId = qot::HashStringNS;

qot::THashValue<4> EditDigest(const CEditResRef& ref) {
  qot::MD5 md5;
  md5.Init();
  EXPECT_EQ(res::DigestEditRes(ref, md5), 1);
  qot::THashValue<4> out;
  md5.Final(out);
  return out;
}

bool SaveLoad(const CRes& from, CRes& to) {
  qot::CDynamicMemOutputStream out;
  res::IOWriter writer;
  if (!writer.Save(&out, from, res::ECompressionType::NONE)) return false;
  qot::CMemInputStream in(out.mData, out.mSize);
  res::IOReader reader;
  return reader.Load(&in, to);
}

const Node kDoc = Dict({Id("name"), S("Quill"), Id("stats"), Dict({Id("hp"), U(100), Id("dmg"), I(-3), Id("mul"), F(1.5f)}),
                        Id("pos"), Fs({1, 2, 3}), Id("blob"), Bin(2, {1, 0, 2, 0, 3, 0}), Id("skin"), File("Data/Skins/Red.PNG"),
                        Id("tags"), Arr({Id("fast"), Id("Loud"), Null(), Is({-1, -2})}), Id("on_hit"),
                        Fn("Spawn", {Id("spark"), U(3), Dict({Id("at"), Fs({0, 1})})}), Id("empty"), Dict({})});

TEST(Convert, ResourceToEditableToFlattenedRoundTrips) {
  EditRes built;
  ASSERT_FALSE(BuildEditRoot(built, kDoc).IsEmpty());
  CRes flat;
  ASSERT_TRUE(EditRes::ToRes(built, flat));
  CRes loaded;
  ASSERT_TRUE(SaveLoad(flat, loaded));

  EditRes converted(loaded);
  ASSERT_GT(converted.GetCellCount(), 0u);
  EXPECT_EQ(EditDigest(converted.FindRoot()), EditDigest(built.FindRoot()));
  CRes again;
  ASSERT_TRUE(EditRes::ToRes(converted, again));
  EXPECT_TRUE(again == flat);

  // The three constructors agree.
  EditRes fromLock{resLock(&loaded)};
  EditRes fromInternal{res::CResLock(&loaded)};
  EXPECT_EQ(EditDigest(fromLock.FindRoot()), EditDigest(converted.FindRoot()));
  EXPECT_EQ(EditDigest(fromInternal.FindRoot()), EditDigest(converted.FindRoot()));
}

TEST(Convert, ValuesAndKeysKeepTheirForms) {
  std::unique_ptr<CRes> src(LoadDoc(kDoc));
  ASSERT_TRUE(src);
  EditRes e(*src);
  CEditResRef root = e.FindRoot();
  EXPECT_EQ(root.Find(TId("stats")).Find(TId("dmg")).GetInt(), -3);
  EXPECT_EQ(root.Find(TId("stats")).Find(TId("mul")).GetFloat(), 1.5f);
  EXPECT_EQ(root.Find(TId("pos")).GetSize(), 3u);
  EXPECT_EQ(root.Find(TId("pos")).Ptr<float>()[2], 3.f);
  const res::BinArray blob = root.Find(TId("blob")).GetBinArray();
  EXPECT_EQ(blob.mWidth, 2u);
  EXPECT_EQ(blob.mCount, 3u);
  EXPECT_EQ(root.Find(TId("skin")).GetFileId(), resFileId("data/skins/red.png"));
  CEditResRef fn = root.Find(TId("on_hit"));
  EXPECT_EQ(fn.GetType(), u32(res::TYPE_FUNCTION));
  EXPECT_STREQ(fn.Val<res::FnHnd>().GetName(), "Spawn");
  EXPECT_EQ(fn.Item(2).Find(TId("at")).GetSize(), 2u);
  EXPECT_EQ(root.Find(TId("tags")).Item(2).GetType(), u32(res::TYPE_NULL));
  EXPECT_EQ(root.Find(TId("empty")).GetSize(), 0u);
}

TEST(Convert, DuplicateKeysKeepTheFirstPair) {
  std::unique_ptr<CRes> src(LoadDoc(Dict({Id("a"), U(1), Id("a"), U(2), Id("b"), U(3)})));
  ASSERT_TRUE(src);
  EditRes e(*src);
  EXPECT_EQ(e.FindRoot().GetSize(), 2u);
  EXPECT_EQ(e.FindRoot().Find(TId("a")).GetUInt(), 1u);
}

TEST(Convert, ReferencesInsideBecomePathsAndOutsideBecomeCopies) {
  std::unique_ptr<CRes> src(LoadDoc(Dict({Id("list"), Arr({U(5), S("five").Label("t")}), Id("alias"), Ref("t"),
                                          Id("sub"), Dict({Id("far"), Ref("t")})})));
  ASSERT_TRUE(src);
  EditRes whole(*src);
  CEditResRef alias = whole.FindRoot().Find(TId("alias"));
  ASSERT_EQ(alias.GetCell()->mType, u32(res::TYPE_REF));
  EXPECT_TRUE(alias.ResolveRef().IsSame(whole.FindRoot().Find(TId("list")).Item(1)));
  // Flattened again, the reference is a cell offset to the same string.
  CRes flat;
  ASSERT_TRUE(EditRes::ToRes(whole, flat));
  resLock f(&flat);
  EXPECT_EQ(f.DictFind("alias").cell->GetType(), u32(res::TYPE_STRING));
  EXPECT_STREQ(f.DictFind("alias").GetString(), "five");

  // Converting only "sub": the target lies outside and is copied in place.
  EditRes part(resLock(src.get()).DictFind("sub"));
  CEditResRef far = part.FindRoot().Find(TId("far"));
  EXPECT_EQ(far.GetCell()->mType, u32(res::TYPE_STRING));
  EXPECT_EQ(far.GetString(), res::StrData("five"));
}

TEST(Convert, AReferenceToTheResourceRootFromASubtreeIsNotTheSubtreesRoot) {
  Node doc = Dict({Id("v"), U(7), Id("x"), Dict({Id("back"), Ref("root")})});
  doc.Label("root");
  std::unique_ptr<CRes> src(LoadDoc(doc));
  ASSERT_TRUE(src);
  EditRes part(resLock(src.get()).DictFind("x"));
  ASSERT_GT(part.GetCellCount(), 0u);
  // "back" names the whole document, which has "v"; the copy's root (x) has none.
  EXPECT_EQ(part.FindRoot().Find(TId("back")).Find(TId("v")).AsUInt(0), 7u);
}

TEST(Convert, RootsThatAreNotContainersGiveAnEmptyTree) {
  std::unique_ptr<CRes> src(LoadDoc(Dict({Id("n"), U(1), Id("f"), Fn("go", {U(1)}), Id("b"), Bin(1, {9, 8})})));
  ASSERT_TRUE(src);
  resLock root(src.get());
  EXPECT_EQ(EditRes(root.DictFind("n")).GetCellCount(), 0u);
  EXPECT_EQ(EditRes(root.DictFind("f")).GetCellCount(), 0u);
  EXPECT_EQ(EditRes(resLock()).GetCellCount(), 0u);
  EditRes bin(root.DictFind("b"));
  ASSERT_EQ(bin.GetCellCount(), 1u);
  EXPECT_EQ(bin.FindRoot().GetBinArray().mCount, 2u);
}

TEST(Convert, StandaloneCopyOfALockedSubtree) {
  std::unique_ptr<CRes> src(LoadDoc(kDoc));
  ASSERT_TRUE(src);
  resLock stats = resLock(src.get()).DictFind("stats");
  CRes copy(stats);
  EXPECT_FALSE(copy.IsHeapOwned());
  ASSERT_EQ(copy.GetCellCount(), 7u);
  resLock c(&copy);
  EXPECT_EQ(c.DictFind("hp").AsUInt(0), 100u);
  EXPECT_EQ(c.DictFind("dmg").AsInt(0), -3);
  EXPECT_EQ(copy.GetContext()->mIds.size(), 3u);

  CRes none(resLock(src.get()).DictFind("name"));
  EXPECT_EQ(none.GetCellCount(), 0u);
}


// Every dictionary and array of cells below the cell, the cell first.
void Containers(const resLock& at, u32 depth, std::vector<resLock>& out) {
  const u32 type = at.GetType();
  const bool dict = type == res::TYPE_DICT;
  if (depth > 16 || !(dict || (type == res::TYPE_ARRAY && at.cell->IsCellArray()))) return;
  out.push_back(at);
  for (u32 i = 0; i < at.GetSize(); ++i) Containers(dict ? at.DictVal(i) : at.Item(i), depth + 1, out);
}

// A standalone copy is what flattening the subtree's editable copy makes, to the byte: cells,
// tables, numbers, strings and the context's order, whether the source was laid out by the file
// writer or by flattening, and for the trees the editable copy changes (a key given twice, keys
// that are not ids, references, functions).
TEST(Convert, StandaloneCopiesAreTheFlattenedEditableCopy) {
  std::vector<Node> wide;
  for (u32 i = 0; i < 40; ++i) {
    wide.push_back(Id("k" + std::to_string(i)));
    wide.push_back(i % 3 ? U(i) : Arr({Id("k" + std::to_string(39 - i)), S(std::string(i % 5, 'x'))}));
  }
  std::vector<Node> wideTwice = wide;
  wideTwice.push_back(Id("k7"));
  wideTwice.push_back(U(70));
  const struct {
    const char* name;
    Node doc;
  } cases[] = {
      {"the sample document", kDoc},
      {"ids met in another order by the walk than by the layout",
       Dict({Id("a"), Dict({Id("z"), Id("y"), Id("deep"), Arr({Id("w"), Dict({Id("v"), Id("x")})})}), Id("b"), Id("x"),
             Id("c"), Arr({Id("y"), Id("x"), Dict({Id("x"), S("s"), Id("u"), Id("a")})}), Id("y"), Id("z")})},
      {"numbers, strings, binary arrays and file ids",
       Dict({Id("u"), Us({1, 2, 3}), Id("i"), Is({-7}), Id("f"), Fs({0.5f, -2.f}), Id("one"), F(-0.f), Id("neg"), I(-9),
             Id("odd"), Bin(1, {1, 2, 3}), Id("wide"), Bin(3, {1, 2, 3, 4, 5, 6}), Id("s"), S(""), Id("t"), S("text"),
             Id("files"), Arr({File("a/b.png"), File("c.txt"), File("a/b.png")}), Id("n"), Null(),
             Id("nest"), Arr({Arr({}), Dict({}), Arr({Arr({U(1)})}), S("text")})})},
      {"forty pairs", Dict({Id("top"), Dict(wide), Id("after"), Id("k3")})},
      {"a key given twice among forty pairs", Dict({Id("top"), Dict(wideTwice)})},
      {"a key given twice",
       Dict({Id("a"), U(1), Id("in"), Dict({Id("x"), U(1), Id("y"), Id("q"), Id("x"), Id("r")}), Id("a"), U(2)})},
      {"keys that are not ids", Dict({U(3), S("three"), S("key"), Id("v"), Id("d"), Dict({F(1.5f), U(1)})})},
      {"references", Dict({Id("list"), Arr({U(5), S("five").Label("t")}), Id("alias"), Ref("t"), Id("sub"),
                           Dict({Id("far"), Ref("t"), Id("near"), Dict({Id("x"), U(1).Label("x")}), Id("to"), Ref("x")})})},
      {"a function among the values", Dict({Id("a"), Arr({Id("k"), Fn("Go", {Id("k"), U(1)})}), Id("b"), Dict({Id("k"), U(2)})})},
      {"an array at the root", Arr({Id("b"), Dict({Id("a"), Id("b")}), Id("a"), Us({4, 5})})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CRes> written(LoadDoc(c.doc));
    ASSERT_TRUE(written);
    CRes flattened;
    {
      EditRes edit(*written);
      ASSERT_TRUE(EditRes::ToRes(edit, flattened));
    }
    for (CRes* source : {written.get(), &flattened}) {
      std::vector<resLock> subtrees;
      Containers(resLock(source), 0, subtrees);
      ASSERT_GT(subtrees.size(), 1u);
      for (u32 k = 0; k < subtrees.size(); ++k) {
        SCOPED_TRACE("subtree " + std::to_string(k) + (source == &flattened ? " of the flattened form" : " of the file"));
        CRes expected;
        {
          EditRes edit(subtrees[k]);
          if (edit.GetCellCount()) ASSERT_TRUE(EditRes::ToRes(edit, expected));
        }
        const CRes copy(subtrees[k]);
        EXPECT_GT(copy.GetCellCount(), 0u);
        EXPECT_TRUE(copy == expected);
      }
    }
  }
}

}  // namespace
