// The public lock: navigation, lifetime and the checked getters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ResTestDoc.h"
#include "res/CResLock.h"
#include "res/resLock.h"

namespace {
using namespace qoz;
using namespace restest;
using res::CRes;
using NS = qot::HashStringNS;

std::vector<u8> FloatBytes(std::initializer_list<float> v) {
  std::vector<u8> b(v.size() * 4);
  std::memcpy(b.data(), std::data(v), b.size());
  return b;
}

Node Doc() {
  std::vector<Node> nine;
  for (u32 k = 1; k <= 9; ++k) nine.push_back(k == 5 ? S("five") : U(k));
  return Dict({Id("neg"), F(-3.7f),           Id("m1"), I(-1),
               Id("big"), U(3000000000u),      Id("huge"), F(1e20f),
               Id("nan"), F(std::nanf("")),    Id("low"), F(-1e20f),
               Id("caps"), S("FALSE"),         Id("zero"), S("0"),
               Id("half"), F(0.5f),            Id("maybe"), Id("maybe"),
               Id("yes"), Id("TRUE"),          Id("no"), Id("false"),
               Id("falsehood"), S("falsehood"), Id("empty"), S(""),
               Id("fals"), S("fals"),          Id("u2"), Us({1, 2}),
               Id("u4"), Us({1, 2, 3, 4}),     Id("red"), Us({255, 0, 0}),
               Id("cells4"), Arr({U(255), U(128), U(0), U(255)}),
               Id("cells3f"), Arr({U(1), F(0.5f), U(0)}),
               Id("u9"), Us({1, 2, 3, 4, 5, 6, 7, 8, 9}),
               Id("f9"), Fs({1, 2, 3, 4, 5, 6, 7, 8, 9}),
               Id("cells9"), Arr(nine),
               Id("bin16"), Bin(4, FloatBytes({0.25f, 0.5f, 0.75f, 1.0f})),
               Id("bin3"), Bin(1, {1, 2, 3}),
               Id("bin6"), Bin(3, {1, 2, 3, 4, 9, 9}),
               Id("f1"), File("a/b.c"),        Id("f2"), File("d/e.f"),
               Id("dup"), U(1),                Id("dup"), U(2),
               Id("both"), U(10),              S("both"), U(20),
               Id("ref"), Ref("target"),
               Id("arr"), Arr({U(5), Ref("target"), S("x")}),
               Id("target"), U(42).Label("target"),
               Id("fn"), Fn("f", {U(1), U(2)}),
               Id("nested"), Dict({Id("k"), U(1)}),
               Id("text"), S("Hello")});
}

class ResLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    res = LoadDoc(Doc());
    ASSERT_NE(res, nullptr);
    root = resLock(res);
  }
  void TearDown() override {
    root = resLock();
    delete res;
  }
  resLock At(const char* key) const { return root.DictFind(key); }

  CRes* res = nullptr;
  resLock root;
};

TEST_F(ResLockTest, EmptyLockIsNeutralEverywhere) {
  const resLock empty;
  EXPECT_EQ(empty.GetType(), 31u);
  EXPECT_EQ(empty.GetSize(), 0u);
  EXPECT_EQ(empty.GetElemSize(), 0u);
  EXPECT_FALSE(empty.IsRoot());
  EXPECT_FALSE(empty.Item(0u).IsValid());
  EXPECT_FALSE(empty.DictFind("neg").IsValid());
  EXPECT_FALSE(empty.DictKey(0).IsValid());
  EXPECT_TRUE(empty.GetRef().IsEmpty());
  EXPECT_EQ(empty.AsUInt(7), 7u);
  EXPECT_TRUE(empty.AsBool(true));
  EXPECT_STREQ(empty.AsString("d"), "d");
  EXPECT_EQ(empty.AsVec2({1, 2}), GVec2<float>(1, 2));
  // Locks on a missing resource, or one without context or cells, are empty.
  EXPECT_FALSE(resLock(static_cast<CRes*>(nullptr)).IsValid());
  CRes bare;
  EXPECT_FALSE(resLock(&bare).IsValid());
  EXPECT_EQ(bare.GetLockCount(), 0);
  // A cell outside the resource gives an empty lock.
  EXPECT_FALSE(resLock(res, res->GetCells() + res->GetCellCount()).IsValid());
  EXPECT_FALSE(resLock(res, res->GetCells() - 1).IsValid());
}

TEST_F(ResLockTest, ItemOutOfRangeAndTheCountsItKeeps) {
  const resLock arr = At("arr");
  const s32 locks = res->GetLockCount();
  EXPECT_FALSE(arr.Item(-1).IsValid());
  EXPECT_FALSE(arr.Item(0xFFFFFFFFu).IsValid());
  EXPECT_EQ(res->GetLockCount(), locks);
  {
    const resLock past = arr.Item(3u);
    EXPECT_FALSE(past.IsValid());
    EXPECT_EQ(past.res, res);
    EXPECT_EQ(res->GetLockCount(), locks + 1);  // still keeps the resource
    const resLock copy(past);
    EXPECT_EQ(copy.res, nullptr);
    EXPECT_EQ(res->GetLockCount(), locks + 1);
  }
  EXPECT_EQ(res->GetLockCount(), locks);
  EXPECT_EQ(arr.Item(1).AsUInt(0), 42u);  // a reference is followed
  EXPECT_EQ(arr.GetItem(1).AsUInt(0), 42u);
  EXPECT_FALSE(arr.GetItem(3).IsValid());
  EXPECT_FALSE(At("u4").Item(0u).IsValid());  // not an array of cells
  EXPECT_EQ(At("fn").Item(1).AsUInt(0), 2u);
  EXPECT_EQ(At("fn").GetElemSize(), 0u);  // function index 0
  EXPECT_FALSE(root.Item(0u).IsValid());
}

TEST_F(ResLockTest, DictionaryLookups) {
  EXPECT_EQ(At("dup").AsUInt(0), 1u);
  EXPECT_EQ(root.DictFind(NS("dup")).AsUInt(0), 1u);
  // A name looks among string keys first, then among id keys.
  EXPECT_EQ(At("both").AsUInt(0), 20u);
  EXPECT_EQ(root.DictFind(NS("both")).AsUInt(0), 10u);
  EXPECT_EQ(root.DictFind(NS("BOTH")).AsUInt(0), 10u);  // ids ignore case
  // A missing id key keeps the resource; a missing name gives a fully empty lock.
  const resLock missing = root.DictFind(NS("absent"));
  EXPECT_FALSE(missing.IsValid());
  EXPECT_EQ(missing.res, res);
  EXPECT_EQ(At("absent").res, nullptr);
  EXPECT_FALSE(root.DictFind(static_cast<const char*>(nullptr)).IsValid());
  EXPECT_FALSE(At("u4").DictFind("x").IsValid());
  EXPECT_EQ(At("ref").AsUInt(0), 42u);
  EXPECT_EQ(At("ref").cell, At("target").cell);
  EXPECT_EQ(At("nested").DictFind("K").AsUInt(0), 1u);
  // Keys and values by index, references followed.
  EXPECT_EQ(root.DictKey(0).GetId(), NS("neg"));
  EXPECT_EQ(root.DictVal(1).AsInt(0), -1);
  EXPECT_FALSE(root.DictKey(root.GetSize()).IsValid());
  EXPECT_FALSE(At("arr").DictVal(0).IsValid());
}

TEST_F(ResLockTest, NumericConversions) {
  EXPECT_EQ(At("neg").AsUInt(9), 0u);
  EXPECT_EQ(At("neg").AsInt(9), -3);
  EXPECT_EQ(At("m1").AsUInt(0), 4294967295u);
  EXPECT_EQ(At("big").AsInt(0), s32(3000000000u));
  EXPECT_FLOAT_EQ(At("big").AsFloat(0), 3.0e9f);
  EXPECT_EQ(At("huge").AsUInt(0), 0xFFFFFFFFu);
  EXPECT_EQ(At("huge").AsInt(0), 0x7FFFFFFF);
  EXPECT_EQ(At("low").AsInt(0), s32(0x80000000u));
  EXPECT_EQ(At("nan").AsUInt(5), 0u);
  EXPECT_EQ(At("nan").AsInt(5), 0);
  EXPECT_EQ(At("u4").AsUInt(0), 1u);  // the first element of an array
  EXPECT_EQ(At("bin6").AsUInt(0), 0x04030201u);  // four bytes, whatever the width
  EXPECT_EQ(At("bin3").AsUInt(77), 77u);  // fewer than four
  EXPECT_EQ(At("arr").AsUInt(77), 77u);
  EXPECT_EQ(At("text").AsFloat(1.5f), 1.5f);
  EXPECT_FLOAT_EQ(At("bin16").AsFloat(0), 0.25f);
}

TEST_F(ResLockTest, Booleans) {
  EXPECT_FALSE(At("caps").AsBool(true));
  EXPECT_TRUE(At("zero").AsBool(false));
  EXPECT_FALSE(At("half").AsBool(true));
  EXPECT_TRUE(At("maybe").AsBool(true));
  EXPECT_FALSE(At("maybe").AsBool(false));
  EXPECT_TRUE(At("yes").AsBool(false));
  EXPECT_FALSE(At("no").AsBool(true));
  EXPECT_FALSE(At("falsehood").AsBool(true));
  EXPECT_TRUE(At("empty").AsBool(false));
  EXPECT_TRUE(At("fals").AsBool(false));
  EXPECT_TRUE(At("m1").AsBool(false));
  EXPECT_TRUE(At("arr").AsBool(true));
  EXPECT_FALSE(At("arr").AsBool(false));
}

TEST_F(ResLockTest, TextsIdsAndFileIds) {
  EXPECT_STREQ(At("text").AsString(""), "Hello");
  EXPECT_STREQ(At("maybe").AsString(""), "maybe");
  EXPECT_STREQ(At("u4").AsString("def"), "def");
  EXPECT_EQ(At("bin3").AsString(""), reinterpret_cast<const char*>(At("bin3").GetBinPtr()));
  // A file id's text lives in the shared full-path buffer: the next request overwrites it.
  const char* first = At("f1").AsString("");
  EXPECT_STREQ(first, "a/b.c");
  const char* second = At("f2").AsString("");
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "d/e.f");

  EXPECT_EQ(At("text").AsId(NS()), NS("hello"));
  EXPECT_EQ(At("f1").AsId(NS()), NS("A/B.C"));
  EXPECT_EQ(At("u4").AsId(NS("d")), NS("d"));
  EXPECT_EQ(At("f1").AsFileId(resFileId()), resFileId("a/b.c"));
  EXPECT_EQ(At("text").AsFileId(resFileId()), resFileId("Hello"));
  EXPECT_EQ(At("maybe").AsFileId(resFileId()), resFileId("maybe"));
  EXPECT_EQ(At("u4").AsFileId(resFileId("x/y.z")), resFileId("x/y.z"));
  EXPECT_EQ(At("f2").GetFileId(), resFileId("D/E.F"));
}

TEST_F(ResLockTest, VectorsColoursAndMatrices) {
  const GVec3<float> def3(-1, -1, -1);
  EXPECT_EQ(At("u2").AsVec3(def3), def3);
  EXPECT_EQ(At("u4").AsVec3(def3), GVec3<float>(1, 2, 3));
  EXPECT_EQ(At("bin16").AsVec4({}), GVec4<float>(0.25f, 0.5f, 0.75f, 1.0f));
  EXPECT_EQ(At("cells4").AsVec2({}), GVec2<float>(255, 128));
  EXPECT_EQ(At("half").AsVec2({3, 4}), GVec2<float>(3, 4));

  const GColor<float> def(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(At("red").AsColor(def), GColor<float>(1, 0, 0, 0.4f));
  EXPECT_EQ(At("cells4").AsColor(def), GColor<float>(1, 128 / 255.0f, 0, 1));
  EXPECT_EQ(At("cells3f").AsColor(def), GColor<float>(1, 0.5f, 0, 0.4f));
  EXPECT_EQ(At("bin16").AsColor(def), GColor<float>(0.25f, 0.5f, 0.75f, 1.0f));
  EXPECT_EQ(At("u9").AsColor(def), def);

  const GMat3x3<float> defM{};
  EXPECT_EQ(At("u9").AsMat3x3(defM), defM);
  const GMat3x3<float> m = At("f9").AsMat3x3(defM);
  for (u32 k = 0; k < 9; ++k) EXPECT_EQ(m[k], float(k + 1));
  GMat3x3<float> marked;
  marked[4] = -5;
  const GMat3x3<float> c = At("cells9").AsMat3x3(marked);
  EXPECT_EQ(c[4], -5);  // the string element keeps the default's element
  EXPECT_EQ(c[8], 9);
  EXPECT_EQ(At("f9").AsMat4x4(GMat4x4<float>{}), GMat4x4<float>{});
}

TEST_F(ResLockTest, TypedArrays) {
  const resLock::TByteRange def;
  const auto u4 = At("u4").AsTypedArray(def);
  EXPECT_EQ(u4.mStride, 4);
  EXPECT_EQ(u4.mType, dtl::TypeId<const unsigned char>::Get());
  EXPECT_EQ(def.mType, u4.mType);
  EXPECT_EQ(u4.mEnd - u4.mBegin, 16);
  EXPECT_EQ(u4.mBegin, reinterpret_cast<const u8*>(At("u4").GetUIntPtr()));
  const auto bin = At("bin6").AsTypedArray(def);
  EXPECT_EQ(bin.mStride, 3);
  EXPECT_EQ(bin.mEnd - bin.mBegin, 6);
  const auto cells = At("arr").AsTypedArray(def);
  EXPECT_EQ(cells.mStride, 0);
  EXPECT_EQ(cells.mBegin, cells.mEnd);
  const auto scalar = At("big").AsTypedArray(def);
  EXPECT_EQ(scalar.mStride, 1);
  EXPECT_EQ(scalar.mBegin, nullptr);
}

TEST_F(ResLockTest, ReferencesAndConversions) {
  const resLock target = At("target");
  const resRef ref = target.GetRef();
  EXPECT_EQ(ref.res, res);
  EXPECT_EQ(ref.index, res->GetCellIndex(target.cell));
  EXPECT_EQ(res->GetRefCount(), 1);
  const resLock again(ref);
  EXPECT_EQ(again.cell, target.cell);
  EXPECT_TRUE(resLock(res).IsRoot());
  EXPECT_FALSE(target.IsRoot());
  // Public to internal and back.
  const res::CResLock inner(target);
  EXPECT_EQ(inner.Val<u32>(), 42u);
  EXPECT_EQ(inner.GetResLock().cell, target.cell);
  EXPECT_EQ(res::CResLock::ResolveRef(At("arr").GetItem(1)).GetUInt(), 42u);
}

// A heap resource that reports its destruction.
struct Tracked : CRes {
  explicit Tracked(bool* dead) : CRes(true), mDead(dead) {}
  ~Tracked() override { *mDead = true; }
  bool* mDead;
};

TEST(ResLockLife, LastHandleReleasesAHeapResource) {
  const std::vector<u8> file = DocWriter().Write(Dict({Id("a"), Arr({U(1), U(2)})}));
  bool dead = false;
  {
    auto* res = new Tracked(&dead);
    ASSERT_TRUE(Load(file, *res));
    resLock inner;
    {
      const resLock root(res);
      inner = root.DictFind("a").Item(1);
    }
    // A lock on an inner cell keeps the resource after the root lock is gone.
    EXPECT_FALSE(dead);
    EXPECT_EQ(inner.AsUInt(0), 2u);
    resRef keep = inner.GetRef();
    inner = resLock();
    EXPECT_FALSE(dead);  // the reference still holds it
    {
      const resLock again(keep);
      keep.Reset();
      EXPECT_FALSE(dead);
    }
    EXPECT_TRUE(dead);
  }
  dead = false;
  {
    auto* res = new Tracked(&dead);
    ASSERT_TRUE(Load(file, *res));
    resRef manager(res, 0);
    { const resLock reader(manager); }
    EXPECT_FALSE(dead);  // the manager's reference remains
    { const res::CResLock engine(manager); }
    EXPECT_FALSE(dead);
    manager = resRef();
    EXPECT_TRUE(dead);
  }
  // A resource owned elsewhere is never destroyed by its handles.
  CRes local;
  ASSERT_TRUE(Load(file, local));
  { const resLock lock(&local); }
  EXPECT_EQ(local.GetLockCount(), 0);
  EXPECT_EQ(local.GetCellCount(), 5u);
}

}  // namespace
