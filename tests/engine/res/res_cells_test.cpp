// Cells, contexts and the loaded resource; the internal lock and the walk.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ResTestDoc.h"
#include "qot/mem/CreateObjects.h"
#include "res/CResLock.h"

namespace {
using namespace qoz;
using namespace restest;
using res::CRes;
using res::CResData;
using res::CResLock;
using NS = qot::HashStringNS;

CResData Cell(u32 type, u32 count, u32 value) {
  CResData c;
  c.mHeader = type << 27 | count;
  c.mValue = value;
  return c;
}

TEST(ResCells, TypeTestsAndElementSizes) {
  const struct {
    CResData cell;
    u32 elemSize;
    bool isUInt;
  } cases[] = {
      {Cell(0, 3, 0), 4, true},  {Cell(0, 0, 5), 0, true},     {Cell(2, 2, 0), 4, false},
      {Cell(4, 3, 12u << 24), 12, false}, {Cell(4, 3, 7), 0, false}, {Cell(5, 4, 0), 1, false},
      {Cell(9, 1, 3u << 24 | 1), 3, false}, {Cell(3, 2, 1), 0, false}, {Cell(20, 1, 0xFF000000), 0, false},
      {Cell(15, 0, 0), 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.cell.GetElemSize(), c.elemSize) << c.cell.GetType();
    EXPECT_EQ(c.cell.CheckType<u32>(), c.isUInt);
  }
  EXPECT_TRUE(Cell(4, 3, 12u << 24).CheckType<res::BinArray>());
  EXPECT_FALSE(Cell(4, 3, 7).CheckType<res::BinArray>());
  EXPECT_TRUE(Cell(9, 0, 0).CheckType<res::FnHnd>());

  CResData c{};
  c.Set(res::TYPE_ARRAY, 5, 12, 0xFFFFFFFF);
  EXPECT_EQ(c.GetType(), 4u);
  EXPECT_EQ(c.GetCount(), 0x07FFFFFFu);
  EXPECT_EQ(c.mValue, 12u << 24 | 5);
  c.Set(res::TYPE_UINT, 5, 12, 1);
  EXPECT_EQ(c.mValue, 5u);  // only arrays and functions carry a width
  // Items and pairs past the count are null.
  EXPECT_EQ(Cell(4, 0, 1).Item(0), nullptr);
  EXPECT_EQ(Cell(3, 0, 1).Key(0), nullptr);
  EXPECT_EQ(Cell(5, 2, 1).Item(0), nullptr);
}

TEST(ResCells, LookupsFollowingAndReferences) {
  CRes* res = LoadDoc(Dict({Id("a"), U(1), Id("a"), U(2), S("a"), U(3), Id("Key"), U(4),
                            Id("list"), Arr({U(10), U(11).Label("x"), U(12), U(13), Ref("x")})}));
  ASSERT_NE(res, nullptr);
  const CResData* root = res->GetRoot();
  EXPECT_EQ(root->DictFind(*res, NS("a"))->mValue, 1u);  // the first of two pairs
  EXPECT_EQ(root->DictFind(*res, res::StrData("a"))->mValue, 3u);
  EXPECT_EQ(root->DictFind(*res, NS("KEY"))->mValue, 4u);
  EXPECT_EQ(root->DictFind(*res, res::StrData("Key")), nullptr);  // a string does not match an id key
  EXPECT_EQ(root->DictFind(*res, NS("absent")), nullptr);
  const CResData* list = root->DictFind(*res, NS("list"));
  const CResData* ref = list->Item(4);
  EXPECT_EQ(ref->GetType(), u32(res::TYPE_REF));
  EXPECT_EQ(s32(ref->mValue), -3);
  EXPECT_EQ(ref->Follow(), list->Item(1));
  EXPECT_EQ(list->Item(0)->Follow(), list->Item(0));
  EXPECT_EQ(CResData::Follow(nullptr), nullptr);
  EXPECT_EQ(res->GetCellIndex(list->Item(1)), 12u);
  EXPECT_TRUE(res->Contains(list->Item(4)));
  EXPECT_FALSE(res->Contains(list->Item(4) + 1));
  delete res;
}

TEST(ResCells, DeepCopyRelocatesIntoItsOwnBlock) {
  CRes* source = LoadDoc(Dict({Id("v"), Fs({1, 2, 3}), Id("s"), S("text"), Id("f"), File("x/y.z")}));
  ASSERT_NE(source, nullptr);
  CRes copy;
  copy = *source;
  EXPECT_TRUE(copy == *source);
  EXPECT_NE(copy.GetContext(), source->GetContext());
  const u8* block = copy.GetBlock();
  const u32 bytes = CRes::BlockBytes(copy.GetCellCount(), copy.GetPtrCount(), copy.GetStrPtrCount(),
                                     copy.GetRawBytes(), copy.GetStrBytes());
  EXPECT_GE(copy.GetPtr(0), block);
  EXPECT_LT(copy.GetPtr(0), block + bytes);
  EXPECT_GE(reinterpret_cast<const u8*>(copy.GetStrPtr(0)), block);
  delete source;
  const resLock root(&copy);
  EXPECT_EQ(root.DictFind("v").AsVec3({}), GVec3<float>(1, 2, 3));
  EXPECT_STREQ(root.DictFind("s").GetString(), "text");
  EXPECT_EQ(root.DictFind("f").GetFileId(), resFileId("x/y.z"));
  CRes& self = copy;
  copy = self;
  EXPECT_STREQ(resLock(&copy).DictFind("s").GetString(), "text");
}

TEST(ResCells, EqualitySwapAndClear) {
  const std::vector<u8> a = DocWriter().Write(Dict({Id("n"), Us({1, 2}), Id("s"), S("ab")}));
  const std::vector<u8> b = DocWriter().Write(Dict({Id("n"), Us({1, 3}), Id("s"), S("ab")}));
  const std::vector<u8> c = DocWriter().Write(Dict({Id("n"), Us({1, 2}), Id("s"), S("ac")}));
  const std::vector<u8> d = DocWriter().Write(Dict({Id("m"), Us({1, 2}), Id("s"), S("ab")}));
  CRes ra, ra2, rb, rc, rd;
  ASSERT_TRUE(Load(a, ra) && Load(a, ra2) && Load(b, rb) && Load(c, rc) && Load(d, rd));
  EXPECT_TRUE(ra == ra2);
  EXPECT_FALSE(ra == rb);  // raw data
  EXPECT_FALSE(ra == rc);  // strings
  EXPECT_FALSE(ra == rd);  // context

  res::CResContext* ctxA = ra.GetContext();
  ra.Swap(rb);
  EXPECT_EQ(rb.GetContext(), ctxA);
  EXPECT_TRUE(rb == ra2);
  EXPECT_EQ(resLock(&ra).DictFind("n").GetUIntPtr()[1], 3u);

  rb.Clear();
  EXPECT_EQ(rb.GetCellCount(), 0u);
  EXPECT_EQ(rb.GetBlock(), nullptr);
  EXPECT_EQ(rb.GetContext(), ctxA);  // the context stays, emptied
  EXPECT_EQ(ctxA->mIds.size(), 0u);
  EXPECT_FALSE(resLock(&rb).IsValid());

  EXPECT_STREQ(ra.GetName(), "Not available on resource");
  const u32 ids = ra.GetContext()->mIds.size();
  EXPECT_TRUE(ra.GetId(ids).IsEmpty());
  EXPECT_TRUE(ra.GetFileId(0).IsEmpty());
  EXPECT_TRUE(ra.GetFn(0).IsEmpty());
  EXPECT_GT(ra.GetApproxSize(), ra.GetCellCount() * 8);
}

TEST(ResCells, ContextAddsOnceAndCompares) {
  res::CResContext a;
  EXPECT_EQ(a.AddId(NS("Speed")), 0);
  EXPECT_EQ(a.AddId(NS("hp")), 1);
  EXPECT_EQ(a.AddId(NS("SPEED")), 0);
  EXPECT_EQ(a.AddFileId(resFileId("a/b.c")), 0);
  EXPECT_EQ(a.AddFileId(resFileId("A/B.C")), 0);
  EXPECT_EQ(a.AddFn(res::FnHnd("go")), 0);
  EXPECT_EQ(a.AddFn(res::FnHnd("stop")), 1);
  res::CResContext b(a);
  EXPECT_TRUE(a == b);
  b.AddId(NS("extra"));
  EXPECT_FALSE(a == b);
  b = a;
  EXPECT_TRUE(a == b);
  EXPECT_EQ(b.GetRefCount(), 0);
  a.Append(a);
  EXPECT_EQ(a.mIds.size(), 4u);

  CRes res;
  auto* shared = cfg::CreateObject<res::CResContext>(0, {}, b);
  res.SetContext(shared);
  EXPECT_EQ(shared->GetRefCount(), 1);
  res.SetContext(shared);
  EXPECT_EQ(shared->GetRefCount(), 1);
  EXPECT_EQ(res.GetId(1), NS("HP"));
}

// Records the walk as text; answers false where told to.
struct Recorder : res::IResVisitor {
  std::string log;
  bool refs = false;
  bool begin = true;
  bool Begin(const CResData*) override { log += "<"; return begin; }
  bool BeginDict(const CResData*) override { log += "{"; return true; }
  bool EndDict(const CResData*) override { log += "}"; return true; }
  bool BeginArray(const CResData*) override { log += "["; return true; }
  bool EndArray(const CResData*) override { log += "]"; return true; }
  bool BeginRef(const CResData*) override { log += "&"; return refs; }
  bool EndRef(const CResData*) override { log += "/"; return true; }
  bool BeginFunction(const CResData*) override { log += "("; return true; }
  bool EndFunction(const CResData*) override { log += ")"; return true; }
  bool Key(const CResData*) override { log += "k"; return true; }
  bool Value(const CResData* c) override {
    log += char('0' + c->GetType() % 10);
    return c->GetType() != res::TYPE_NULL;
  }
  bool End() override { log += ">"; return true; }
};

TEST(ResCells, WalkVisitsDepthFirstAndStopsWhereTheVisitorSays) {
  // Declared first, destroyed last: locks must go before their resource.
  const std::unique_ptr<CRes> owner(LoadDoc(Dict({Id("a"), Arr({U(1), Bin(1, {1, 2})}).Label("top"), Id("f"),
                                                  Fn("go", {S("x")}), Id("back"), Ref("top"), Id("end"), Null(),
                                                  Id("after"), U(2)})));
  CRes* res = owner.get();
  ASSERT_NE(res, nullptr);
  const CResLock root(res);
  Recorder walk;
  EXPECT_FALSE(root.Enumerate(&walk));  // the null value stops it
  EXPECT_EQ(walk.log, "<{k[04]k(5)k&/k5");
  Recorder follow;
  follow.refs = true;
  EXPECT_TRUE(root.DictFind(NS("back")).GetType() == res::TYPE_ARRAY);
  const CResLock back(res, root.cell->Value(2));
  EXPECT_TRUE(back.Enumerate(&follow));
  EXPECT_EQ(follow.log, "<&[04]/>");
  Recorder refused;
  refused.begin = false;
  EXPECT_FALSE(root.Enumerate(&refused));
  EXPECT_EQ(refused.log, "<");
  EXPECT_FALSE(CResLock().Enumerate(&walk));
  EXPECT_FALSE(root.Enumerate(nullptr));
}

TEST(ResCells, WalkThroughACycleEndsWhenReferencesAreNotEntered) {
  // The reference designates the dictionary that holds it.
  CRes* res = LoadDoc(Dict({Id("self"), Dict({Id("up"), Ref("me")}).Label("me")}));
  ASSERT_NE(res, nullptr);
  Recorder walk;
  EXPECT_TRUE(CResLock(res).Enumerate(&walk));
  EXPECT_EQ(walk.log, "<{k{k&/}}>");
  delete res;
}

TEST(ResInternalLock, NavigationAndTypedAccess) {
  const std::unique_ptr<CRes> owner(
      LoadDoc(Dict({Ref("t"), U(1), Id("t"), U(5).Label("t"), Id("i"), I(-2), Id("u3"), Us({7, 8, 9}), Id("r"),
                    Ref("t"), Id("s"), S("str"), Id("f"), File("p/q.r"), Id("b"), Bin(2, {1, 2}), Id("list"),
                    Arr({U(1), Ref("t")})})));
  CRes* res = owner.get();
  ASSERT_NE(res, nullptr);
  const CResLock root(res);
  EXPECT_TRUE(root.IsDict());
  EXPECT_EQ(root.GetCellIndex(), 0u);
  // The key of the first pair is a reference: DictKey keeps it, DictVal follows values.
  EXPECT_EQ(root.DictKey(0).GetType(), u32(res::TYPE_REF));
  EXPECT_EQ(root.DictVal(4).GetUInt(), 5u);
  EXPECT_EQ(root.DictVal(4).cell, root.DictFind(NS("t")).cell);
  EXPECT_TRUE(root.DictHas(NS("T")));
  EXPECT_FALSE(root.DictHas(NS("nope")));
  EXPECT_FALSE(root.DictFind(NS("nope")).IsValid());
  EXPECT_FALSE(root.DictKey(9).IsValid());

  const CResLock i = root.DictFind(NS("i"));
  EXPECT_EQ(i.Val<u32>(99u), 99u);  // a signed cell is not unsigned
  EXPECT_EQ(i.Val<s32>(0), -2);
  const CResLock u3 = root.DictFind(NS("u3"));
  EXPECT_EQ(u3.Val<u32>(99u), u3.GetUInt());  // an array passes the test and gives its value word
  EXPECT_EQ(u3.Ptr<u32>()[2], 9u);
  EXPECT_TRUE(u3.HasElemSize());
  EXPECT_EQ(root.DictFind(NS("s")).GetString(), res::StrData("str"));
  EXPECT_EQ(root.DictFind(NS("s")).Val<res::StrData>(res::StrData()).mLength, 3u);
  EXPECT_EQ(root.DictFind(NS("f")).Val<resFileId>(resFileId()), resFileId("p/q.r"));
  EXPECT_EQ(root.DictFind(NS("s")).Val<resFileId>(resFileId("d/e.f")), resFileId("d/e.f"));
  EXPECT_EQ(root.DictFind(NS("b")).GetBinArray().mWidth, 2u);
  EXPECT_TRUE(root.DictFind(NS("b")).IsArray());

  const CResLock list = root.DictFind(NS("list"));
  const s32 locks = res->GetLockCount();
  {
    const CResLock past = list.Item(2);
    EXPECT_FALSE(past.IsValid());
    EXPECT_EQ(past.res, nullptr);
    EXPECT_EQ(res->GetLockCount(), locks);
  }
  EXPECT_EQ(list.Item(1).GetUInt(), 5u);
  EXPECT_FALSE(root.Item(0).IsValid());
  EXPECT_EQ(CResLock().GetSize(), 0u);
  EXPECT_FALSE(CResLock().CheckType<u32>());
  EXPECT_EQ(CResLock().Val<s32>(4), 4);

  // A public lock holding the resource without a cell converts to an uncounted internal lock.
  {
    const resLock holder = resLock(res).DictFind(NS("absent"));
    const s32 before = res->GetLockCount();
    { const CResLock converted(holder); }
    EXPECT_EQ(res->GetLockCount(), before);
  }
  // An internal lock on a cell outside the resource gives no public lock.
  const CResLock outside(res, res->GetCells() + res->GetCellCount());
  EXPECT_TRUE(outside.IsValid());
  EXPECT_FALSE(outside.GetResLock().IsValid());
  const resRef ref = list.Item(1).GetRef();
  EXPECT_EQ(CResLock(ref).GetUInt(), 5u);
}

}  // namespace
