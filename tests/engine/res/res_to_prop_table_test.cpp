#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ResTestDoc.h"
#include "res/ResPropTypes.h"
#include "res/ResToPropTable.h"
#include "support/PropHolderScope.h"

namespace {
using namespace qoz;
using namespace restest;
using res::ResToPropTable;
using NS = qot::HashStringNS;
using Str = dtl::basic_string<char>;

class ResToTable : public qoz::test::PropHolderScope, public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreatePropHolder()); }

  // Loads the document; the lock designates its root. The resources live as long as the test.
  resLock Open(const Node& root) {
    mRes.push_back(std::make_unique<res::CRes>());
    EXPECT_TRUE(Load(DocWriter().Write(root), *mRes.back()));
    return resLock(mRes.back().get());
  }

  std::vector<std::unique_ptr<res::CRes>> mRes;
};

Node Sample() { return Dict({Id("speed"), F(1.5f), Id("size"), Fs({1, 2, 3}), Id("title"), S("Hero")}); }

TEST_F(ResToTable, GenericConversionOfTheSample) {
  const resLock root = Open(Sample());
  CPropTable t;
  EXPECT_EQ(ResToPropTable(root, t, 1, 1), 1);
  ASSERT_EQ(t.Size(), 3u);
  EXPECT_EQ(*t.FindValue<float>("speed"), 1.5f);
  EXPECT_EQ(*t.FindValue<GVec3<float>>("size"), GVec3<float>(1, 2, 3));
  const char* const* title = t.FindValue<const char*>("title");
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(*title, "Hero");
  // Not copied: the characters are the resource's own.
  EXPECT_EQ(*title, root.DictFind("title").GetString());
  for (u32 i = 0; i < t.Size(); ++i) EXPECT_FALSE(t.IsModified(i));
}

TEST_F(ResToTable, TypedConversionUpdatesThenStopsAtAString) {
  const resLock root = Open(Sample());
  CPropTable t;
  t.Add("speed", 0.0f);
  EXPECT_EQ(ResToPropTable(root, t, 0, 1), 0);  // the string fails the typed conversion
  ASSERT_EQ(t.Size(), 1u);                        // size was skipped: not present, nothing added
  EXPECT_EQ(*t.GetValue<float>(0), 1.5f);
  EXPECT_TRUE(t.IsModified(0));

  CPropTable withMissing;
  withMissing.Add("speed", 0.0f);
  EXPECT_EQ(ResToPropTable(root, withMissing, 1, 1), 0);
  EXPECT_EQ(withMissing.Size(), 2u);  // size added before the string failed
  EXPECT_EQ(*withMissing.FindValue<GVec3<float>>("size"), GVec3<float>(1, 2, 3));
}

TEST_F(ResToTable, TypedConversionMatchesNameAndType) {
  const resLock root = Open(Dict({Id("hp"), I(50), Id("name"), Id("quill"), Id("tint"), Fs({1, 0, 0, 1})}));
  CPropTable t;
  t.Add("hp", 1.0f);  // same name, other type
  t.Add("name", NS("old"));
  EXPECT_EQ(ResToPropTable(root, t, 0, 1), 1);
  EXPECT_EQ(*t.FindValue<float>("hp"), 1.0f);
  EXPECT_FALSE(t.IsModified(0));
  EXPECT_EQ(t.Find<int>("hp"), -1);
  EXPECT_EQ(*t.FindValue<NS>("name"), NS("quill"));
  EXPECT_TRUE(t.IsModified(1));
  EXPECT_EQ(t.Size(), 2u);

  EXPECT_EQ(ResToPropTable(root, t, 1, 1), 1);
  EXPECT_EQ(*t.FindValue<int>("hp"), 50);
  EXPECT_EQ(*t.FindValue<GVec4<float>>("tint"), GVec4<float>(1, 0, 0, 1));
}

TEST_F(ResToTable, GenericValueKinds) {
  const resLock root = Open(Dict({
      Id("u"), U(7),                                                   //
      Id("u1"), Us({9}),                                               //
      Id("u2"), Us({1, 2}),                                            //
      Id("i4"), Is({-1, -2, -3, -4}),                                  //
      Id("f1"), Fs({0.25f}),                                           //
      Id("m9"), Fs({1, 2, 3, 4, 5, 6, 7, 8, 9}),                       //
      Id("m12"), Fs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),          //
      Id("m16"), Fs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
      Id("f5"), Fs({1, 2, 3, 4, 5}),                                   // skipped
      Id("id"), Id("value"),                                           //
      Id("file"), File("data/levels/arena.res"),                       //
      Id("none"), Null(),                                              //
      Id("list"), Arr({U(1), U(2)}),                                   //
      Id("bin"), Bin(2, {1, 2, 3, 4}),                                 //
  }));
  CPropTable t;
  EXPECT_EQ(ResToPropTable(root, t, 1, 1), 1);
  EXPECT_EQ(*t.FindValue<unsigned>("u"), 7u);
  EXPECT_EQ(*t.FindValue<unsigned>("u1"), 9u);
  EXPECT_EQ(*t.FindValue<GVec2<unsigned>>("u2"), GVec2<unsigned>(1, 2));
  EXPECT_EQ(*t.FindValue<GVec4<int>>("i4"), GVec4<int>(-1, -2, -3, -4));
  EXPECT_EQ(*t.FindValue<float>("f1"), 0.25f);
  EXPECT_EQ((*t.FindValue<GMat3x3<float>>("m9"))[8], 9.0f);
  EXPECT_EQ((*t.FindValue<GMat3x4<float>>("m12"))[11], 12.0f);
  EXPECT_EQ((*t.FindValue<GMat4x4<float>>("m16"))[0], 1.0f);
  EXPECT_EQ(t.FindByName("f5"), -1);
  EXPECT_EQ(*t.FindValue<NS>("id"), NS("value"));
  EXPECT_EQ(*t.FindValue<resFileId>("file"), resFileId("data/levels/arena.res"));
  ASSERT_NE(t.FindValue<void*>("none"), nullptr);
  EXPECT_EQ(*t.FindValue<void*>("none"), nullptr);
  EXPECT_EQ(t.FindValue<res::CResLock>("list")->GetSize(), 2u);
  EXPECT_TRUE(t.FindValue<res::CResLock>("bin")->HasElemSize());
  EXPECT_EQ(t.Size(), 13u);
}

TEST_F(ResToTable, NestedDictionaries) {
  const Node doc = Dict({Id("outer"), U(1), Id("child"), Dict({Id("speed"), F(2.0f), Id("tag"), Id("x")})});
  const resLock root = Open(doc);

  CPropTable locks;
  EXPECT_EQ(ResToPropTable(root, locks, 1, 0), 1);
  const res::CResLock* lock = locks.FindValue<res::CResLock>("child");
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->cell, root.DictFind("child").cell);  // back to the very cell
  EXPECT_EQ(mRes.back()->GetLockCount(), 2);

  CPropTable tables;
  EXPECT_EQ(ResToPropTable(root, tables, 1, 1), 1);
  const CPropTable* child = tables.FindValue<CPropTable>("child");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(*child->FindValue<float>("speed"), 2.0f);

  // The lock leads back to a dictionary that converts to the same table.
  CPropTable again;
  EXPECT_EQ(ResToPropTable(lock->GetResLock(), again, 1, 1), 1);
  ASSERT_EQ(again.Size(), child->Size());
  EXPECT_EQ(again.GetValuesCrc(), child->GetValuesCrc());

  // Typed: an existing nested table is filled in place (same body), a missing one added.
  CPropTable typed;
  CPropTable nested;
  nested.Add("speed", 0.0f);
  typed.Add("outer", 0u);
  typed.Add("child", nested);
  EXPECT_EQ(ResToPropTable(root, typed, 0, 1), 1);
  EXPECT_EQ(*nested.FindValue<float>("speed"), 2.0f);
  EXPECT_EQ(nested.Size(), 1u);
  EXPECT_EQ(*typed.FindValue<unsigned>("outer"), 1u);

  CPropTable adding;
  adding.Add("outer", 0u);
  EXPECT_EQ(ResToPropTable(root, adding, 1, 1), 1);
  const CPropTable* added = adding.FindValue<CPropTable>("child");
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Size(), 2u);
  EXPECT_EQ(*added->FindValue<NS>("tag"), NS("x"));

  // Typed with recurse clear: an existing lock property is pointed at the dictionary.
  CPropTable relock;
  relock.Add("child", res::CResLock());
  EXPECT_EQ(ResToPropTable(root, relock, 0, 0), 1);
  EXPECT_EQ(relock.FindValue<res::CResLock>("child")->cell, lock->cell);
}

TEST_F(ResToTable, TypedArraysBecomeVectorsWhenUniform) {
  const resLock root = Open(Dict({
      Id("points"), Arr({Fs({1, 2, 3}), Fs({4, 5, 6}), Fs({7, 8, 9})}),
      Id("mixed"), Arr({I(1), F(2)}),
      Id("counts"), Arr({U(1), U(2), U(3)}),
      Id("pairs"), Arr({Is({1, 2}), Is({3, 4})}),
      Id("mats"), Arr({Fs({1, 0, 0, 0, 1, 0, 0, 0, 1})}),
      Id("names"), Arr({S("a"), S("bc")}),
      Id("ids"), Arr({Id("p"), Id("q")}),
      Id("files"), Arr({File("a/b.res")}),
      Id("empty"), Arr({}),
      Id("bin"), Bin(4, {1, 0, 0, 0}),
      Id("dicts"), Arr({Dict({}), Dict({})}),
      Id("uneven"), Arr({Fs({1, 2}), Fs({1, 2, 3})}),
      Id("fives"), Arr({Fs({1, 2, 3, 4, 5})}),
  }));
  CPropTable t;
  t.Add("counts", dtl::vector<unsigned>{9, 9, 9, 9, 9});  // replaced whole
  EXPECT_EQ(ResToPropTable(root, t, 1, 1), 1);

  const auto* points = t.FindValue<dtl::vector<GVec3<float>>>("points");
  ASSERT_NE(points, nullptr);
  ASSERT_EQ(points->size(), 3u);
  EXPECT_EQ((*points)[2], GVec3<float>(7, 8, 9));
  EXPECT_NE(t.FindValue<res::CResLock>("mixed"), nullptr);
  EXPECT_EQ(*t.FindValue<dtl::vector<unsigned>>("counts"), (dtl::vector<unsigned>{1, 2, 3}));
  EXPECT_TRUE(t.IsModified(0));
  EXPECT_EQ((*t.FindValue<dtl::vector<GVec2<int>>>("pairs"))[1], GVec2<int>(3, 4));
  EXPECT_EQ((*t.FindValue<dtl::vector<GMat3x3<float>>>("mats"))[0][4], 1.0f);
  const auto* names = t.FindValue<dtl::vector<Str>>("names");
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ((*names)[1].c_str(), "bc");
  EXPECT_EQ((*t.FindValue<dtl::vector<NS>>("ids"))[1], NS("q"));
  EXPECT_EQ((*t.FindValue<dtl::vector<resFileId>>("files"))[0], resFileId("a/b.res"));
  for (const char* locked : {"empty", "bin", "dicts", "uneven", "fives"})
    EXPECT_NE(t.FindValue<res::CResLock>(locked), nullptr) << locked;
}

TEST_F(ResToTable, FailuresAndSkips) {
  // A float array of five: skipped by the generic conversion, a failure for the typed one.
  const resLock five = Open(Dict({Id("a"), U(1), Id("f5"), Fs({1, 2, 3, 4, 5}), Id("b"), U(2)}));
  CPropTable generic;
  EXPECT_EQ(ResToPropTable(five, generic, 1, 1), 1);
  EXPECT_EQ(generic.Size(), 2u);
  CPropTable typed;
  typed.Add("x", 0);
  EXPECT_EQ(ResToPropTable(five, typed, 1, 1), 0);
  EXPECT_EQ(typed.Size(), 2u);  // a was added before f5 failed
  CPropTable single;
  single.Add("x", 0);
  EXPECT_EQ(ResToPropTable(Open(Dict({Id("one"), Fs({1})})), single, 1, 1), 0);

  // Functions fail both conversions.
  const resLock fn = Open(Dict({Id("f"), Fn("Random", {U(1)})}));
  CPropTable t;
  EXPECT_EQ(ResToPropTable(fn, t, 1, 1), 0);

  // Not a dictionary, an empty dictionary, an empty lock.
  const resLock arr = Open(Arr({U(1)}));
  EXPECT_EQ(ResToPropTable(arr, t, 1, 1), 0);
  EXPECT_EQ(ResToPropTable(Open(Dict({})), t, 1, 1), 1);
  EXPECT_EQ(ResToPropTable(resLock(), t, 1, 1), 0);
}

TEST_F(ResToTable, KeysThatAreNotIdsNameNothing) {
  // The unsigned key 0 would otherwise read as the first id of the resource, "alpha".
  const resLock root = Open(Dict({Id("alpha"), U(1), U(0), F(2.0f), S("beta"), F(3.0f)}));
  CPropTable t;
  EXPECT_EQ(ResToPropTable(root, t, 1, 1), 1);
  ASSERT_EQ(t.Size(), 1u);
  EXPECT_EQ(*t.FindValue<unsigned>("alpha"), 1u);
  EXPECT_EQ(t.Find<float>("alpha"), -1);
  EXPECT_EQ(t.FindByName("beta"), -1);
}

TEST_F(ResToTable, DictionaryThatHoldsItselfFails) {
  const resLock root = Open(Dict({Id("v"), U(1), Id("self"), Ref("root")}).Label("root"));
  ASSERT_TRUE(root.IsValid());
  CPropTable t;
  EXPECT_EQ(ResToPropTable(root, t, 1, 1), 0);
  CPropTable locks;
  EXPECT_EQ(ResToPropTable(root, locks, 1, 0), 1);  // without recursion it is just a lock
  EXPECT_EQ(locks.FindValue<res::CResLock>("self")->cell, root.cell);
}

}  // namespace
