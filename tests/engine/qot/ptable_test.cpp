#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qot/strings/HashString.h"
#include "qot/bindings/qotBindedObj.h"
#include "qot/debug/assert.h"
#include "qot/dtl/string.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropDef.h"
#include "qot/ptable/CPropRange.h"
#include "qot/ptable/CPropTable.h"
#include "support/PropHolderScope.h"

namespace {
using namespace qoz;
using NS = qot::HashStringNS;
using CS = qot::HashStringCS;
using Str = dtl::basic_string<char>;

// Counts live instances so that tests see every construction matched by a destruction.
struct Tracked {
  static inline int sLive = 0;
  int mValue = 0;
  Tracked() { ++sLive; }
  explicit Tracked(int v) : mValue(v) { ++sLive; }
  Tracked(const Tracked& o) : mValue(o.mValue) { ++sLive; }
  Tracked& operator=(const Tracked&) = default;
  ~Tracked() { --sLive; }
};

// Stand-ins for small math values: 6 and 12 bytes.
struct Vec3s {
  short x, y, z;
};
struct Vec3f {
  float x, y, z;
};

class PropTable : public qoz::test::PropHolderScope, public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreatePropHolder()); }

  // Every slot starts where the previous one ends, right after the entries, and is 8-aligned.
  static void ExpectPacked(const CPropTable& t) {
    const ptable* v = t.GetValues();
    if (!v) return;
    const u8* at = v->GetBuffer() + v->Count() * 8;
    u32 total = 0;
    for (u32 i = 0; i < v->Count(); ++i) {
      EXPECT_EQ(static_cast<const u8*>(v->Slot(i)), at) << "entry " << i;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(v->Slot(i)) % 8, 0u) << "entry " << i;
      at += v->GetType(i)->GetStorageSize();
      total += v->GetType(i)->GetStorageSize();
    }
    EXPECT_EQ(total, v->GetValueBytes());
    EXPECT_LE(v->Count() * 8 + v->GetValueBytes(), v->GetCapacity());
  }
};

TEST_F(PropTable, EmptyHandleAndFirstEntry) {
  CPropTable t;
  EXPECT_EQ(t.Find<int>("speed"), -1);
  EXPECT_EQ(t.FindByName("speed"), -1);
  EXPECT_EQ(t.FindByPropIndex(1), -1);
  EXPECT_EQ(t.GetValuesCrc(), 0u);
  EXPECT_FALSE(t.HasBody());

  EXPECT_EQ(t.Add("speed", 2.5f), 0u);
  ASSERT_TRUE(t.HasBody());
  EXPECT_EQ(t.GetBody()->GetRefCount(), 1);
  const ptable& v = *t.GetValues();
  EXPECT_EQ(static_cast<const u8*>(v.Slot(0)), v.GetBuffer() + 8);
  EXPECT_EQ(v.GetCapacity(), 16u);  // grown to exactly what is needed
  EXPECT_EQ(*t.GetValue<float>(0), 2.5f);
  EXPECT_EQ(t.GetValue<int>(0), nullptr);  // wrong type
  EXPECT_EQ(t.GetValue<float>(1), nullptr);  // out of range
  EXPECT_EQ(t.Find<float>("SPEED"), 0);  // names ignore case
  EXPECT_EQ(t.Find<float>("other"), -1);
}

TEST_F(PropTable, SameNameDifferentTypesAndRepeats) {
  CPropTable t;
  t.Add("value", 7);
  t.Add("value", NS("seven"));
  t.Add("value", 8);
  t.Add("other", 1.0);
  EXPECT_EQ(t.Size(), 4u);
  EXPECT_EQ(t.FindByName("value"), 0);
  EXPECT_EQ(t.Find<NS>("value"), 1);
  EXPECT_EQ(t.Find<int>("value"), 0);
  EXPECT_EQ(t.FindNext("value", CPropTypeBuilder<int>::Value(), 0), 2);
  EXPECT_EQ(t.FindNext("value", CPropTypeBuilder<int>::Value(), 2), -1);
  EXPECT_EQ(t.Find<double>("other"), 3);
  EXPECT_EQ(t.FindByPropIndex(t.GetDef(2)), 0);  // same name and type: same definition
  EXPECT_NE(t.GetDef(0), t.GetDef(1));
  EXPECT_EQ(*t.GetValue<NS>(1), NS("seven"));
}

TEST_F(PropTable, AddUniqueOverwriteAndMarks) {
  CPropTable t;
  t.Add("a", 1);
  const u32 pos = t.AddUnique("b", 10, false);
  EXPECT_EQ(pos, 1u);
  EXPECT_FALSE(t.IsModified(1));

  EXPECT_EQ(t.AddUnique("b", 20, false), 1u);
  EXPECT_EQ(*t.GetValue<int>(1), 10);
  EXPECT_FALSE(t.IsModified(1));

  EXPECT_EQ(t.AddUnique("b", 30, true), 1u);
  EXPECT_EQ(*t.GetValue<int>(1), 30);
  EXPECT_TRUE(t.IsModified(1));
  EXPECT_EQ(t.Size(), 2u);

  // Another type of the same name is another property.
  EXPECT_EQ(t.AddUnique("b", 1.5f, true), 2u);

  CPropTable fresh;
  EXPECT_EQ(fresh.AddUnique("x", Str("text"), true), 0u);
  EXPECT_STREQ(fresh.GetValue<Str>(0)->c_str(), "text");
}

TEST_F(PropTable, ReadsDoNotMarkWritesDo) {
  CPropTable t;
  t.Add("hp", 100);
  t.Add("name", Str("quill"));
  EXPECT_EQ(*t.GetValue<int>(0), 100);
  EXPECT_FALSE(t.IsModified(0));
  int hp = 0;
  EXPECT_TRUE(t.GetValue<int>("hp", hp));
  EXPECT_EQ(hp, 100);
  EXPECT_FALSE(t.GetValue<float>("hp", *reinterpret_cast<float*>(&hp)));
  EXPECT_FALSE(t.IsModified(0));

  *t.GetValueW<int>(0) = 90;
  EXPECT_TRUE(t.IsModified(0));
  EXPECT_FALSE(t.IsModified(1));

  EXPECT_TRUE(t.FindAndSetValue<Str>("name", Str("brawler")));
  EXPECT_TRUE(t.IsModified(1));
  EXPECT_STREQ(t.FindValue<Str>("name")->c_str(), "brawler");
  EXPECT_FALSE(t.FindAndSetValue("missing", 1));
  EXPECT_FALSE(t.FindAndSetValue("hp", 1.0f));  // the type must match

  t.ClearModified();
  EXPECT_FALSE(t.IsModified(0));
  EXPECT_FALSE(t.IsModified(1));
}

TEST_F(PropTable, InsertKeepsValuesAndMarks) {
  CPropTable t;
  t.Add("i", 42);
  t.Add("s", Str("hello"));
  t.Add("c", static_cast<unsigned char>(7));
  t.Add("d", 3.25);
  t.Add("n", NS("name"));
  *t.GetValueW<Str>(1) = Str("hello!");  // marked
  *t.GetValueW<double>(3) = 6.5;         // marked

  EXPECT_EQ(t.Insert(0, "first", Vec3s{1, 2, 3}), 0u);
  EXPECT_EQ(t.Insert(3, "mid", Tracked(5)), 3u);
  EXPECT_EQ(t.Insert(t.Size(), "last", true), 7u);
  ExpectPacked(t);

  ASSERT_EQ(t.Size(), 8u);
  EXPECT_EQ(t.GetValue<Vec3s>(0)->z, 3);
  EXPECT_EQ(*t.GetValue<int>(1), 42);
  EXPECT_STREQ(t.GetValue<Str>(2)->c_str(), "hello!");
  EXPECT_EQ(t.GetValue<Tracked>(3)->mValue, 5);
  EXPECT_EQ(*t.GetValue<unsigned char>(4), 7);
  EXPECT_EQ(*t.GetValue<double>(5), 6.5);
  EXPECT_EQ(*t.GetValue<NS>(6), NS("name"));
  EXPECT_TRUE(*t.GetValue<bool>(7));
  const bool marks[] = {false, false, true, false, false, true, false, false};
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(t.IsModified(i), marks[i]) << i;
}

TEST_F(PropTable, EraseKeepsNeighboursAndDestroysValues) {
  const int before = Tracked::sLive;
  {
    CPropTable t;
    t.Add("a", Str("alpha"));
    t.Add("b", Tracked(1));
    t.Add("c", Tracked(2));
    t.Add("d", 9.0);
    t.Add("e", Str("epsilon"));
    EXPECT_EQ(Tracked::sLive, before + 2);

    const u32 capacity = t.GetValues()->GetCapacity();
    t.Erase(1, 4);
    EXPECT_EQ(Tracked::sLive, before);
    ASSERT_EQ(t.Size(), 2u);
    ExpectPacked(t);
    EXPECT_STREQ(t.GetValue<Str>(0)->c_str(), "alpha");
    EXPECT_STREQ(t.GetValue<Str>(1)->c_str(), "epsilon");

    t.Add("f", Tracked(3));
    t.Clear();
    EXPECT_EQ(t.Size(), 0u);
    EXPECT_EQ(t.GetValues()->GetValueBytes(), 0u);
    EXPECT_EQ(t.GetValues()->GetCapacity(), capacity);
    EXPECT_EQ(Tracked::sLive, before);

    t.Add("g", Tracked(4));
    t.GetValues()->ShrinkToFit();
    EXPECT_EQ(t.GetValues()->GetCapacity(), 16u);
    t.Add("h", Tracked(5));  // the last handle's release destroys what is left
  }
  EXPECT_EQ(Tracked::sLive, before);
}

TEST_F(PropTable, InsertFromAValueInsideTheTable) {
  CPropTable t;
  t.Add("s", Str("a string long enough to live on the heap"));
  for (int i = 0; i < 8; ++i) t.Add("copy", *t.GetValue<Str>(0));
  for (u32 i = 0; i < t.Size(); ++i)
    EXPECT_STREQ(t.GetValue<Str>(i)->c_str(), "a string long enough to live on the heap");
}

TEST_F(PropTable, SharedHandlesAndDeepClones) {
  CPropTable a;
  a.Add("x", 1);
  CPropTable nested;
  nested.Add("deep", 2);
  a.Add("child", nested);
  dtl::vector<CPropTable> list;
  list.push_back(nested);
  CPropTable other;
  other.Add("n", 3);
  list.push_back(other);
  a.Add("list", list);

  CPropTable shared = a;
  EXPECT_TRUE(shared.SharesBodyWith(a));
  shared.Add("y", 2);
  EXPECT_EQ(a.Find<int>("y"), 3);

  CPropTable clone = a.Clone();
  EXPECT_FALSE(clone.SharesBodyWith(a));
  ASSERT_EQ(clone.Size(), a.Size());
  a.Add("z", 3);
  EXPECT_EQ(clone.Find<int>("z"), -1);

  const CPropTable* cc = clone.FindValue<CPropTable>("child");
  ASSERT_NE(cc, nullptr);
  EXPECT_FALSE(cc->SharesBodyWith(nested));
  EXPECT_EQ(*cc->FindValue<int>("deep"), 2);
  EXPECT_TRUE(clone.IsModified(clone.Find<CPropTable>("child")));
  EXPECT_TRUE(clone.IsModified(clone.Find<dtl::vector<CPropTable>>("list")));
  EXPECT_FALSE(clone.IsModified(clone.Find<int>("x")));

  const auto* cl = clone.FindValue<dtl::vector<CPropTable>>("list");
  ASSERT_NE(cl, nullptr);
  ASSERT_EQ(cl->size(), 2u);
  EXPECT_FALSE((*cl)[0].SharesBodyWith(nested));
  EXPECT_FALSE((*cl)[1].SharesBodyWith(other));
  EXPECT_EQ(*(*cl)[1].FindValue<int>("n"), 3);
  nested.Add("later", 1);
  EXPECT_EQ((*cl)[0].Find<int>("later"), -1);
  EXPECT_EQ(cc->Find<int>("later"), -1);

  EXPECT_FALSE(CPropTable().Clone().HasBody());
}

TEST_F(PropTable, CloneOfATableThatHoldsItself) {
  CPropTable loop;
  loop.Add("v", 5);
  loop.Add("self", loop);
  CPropTable copy = loop.Clone();
  const CPropTable* inner = copy.FindValue<CPropTable>("self");
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->SharesBodyWith(copy));
  EXPECT_FALSE(inner->SharesBodyWith(loop));
  // Break both cycles so the bodies go.
  loop.Clear();
  copy.Clear();
}

TEST_F(PropTable, CopyValuesFrom) {
  CPropTable dst;
  dst.Add("keep", 1);
  dst.CopyValuesFrom(CPropTable());
  EXPECT_EQ(dst.Size(), 1u);

  CPropTable src;
  src.Add("a", Str("x"));
  src.Add("b", 2);
  *src.GetValueW<int>(1) = 3;
  dst.CopyValuesFrom(src);
  ASSERT_EQ(dst.Size(), 2u);
  EXPECT_FALSE(dst.SharesBodyWith(src));
  EXPECT_EQ(*dst.GetValue<int>(1), 3);
  EXPECT_FALSE(dst.IsModified(1));  // marks are not copied

  CPropTable empty;
  empty.CreateBody();
  dst.CopyValuesFrom(empty);
  EXPECT_EQ(dst.Size(), 0u);

  CPropTable fresh;
  fresh.CopyValuesFrom(src);
  EXPECT_EQ(fresh.Size(), 2u);
}

TEST_F(PropTable, ValuesCrcFollowsContent) {
  CPropTable a, b;
  EXPECT_EQ(a.GetValuesCrc(), 0u);
  a.Add("flag", true);
  a.Add("n", 5);
  b.Add("flag", true);
  b.Add("n", 5);
  EXPECT_NE(a.GetValuesCrc(), 0u);
  EXPECT_EQ(a.GetValuesCrc(), b.GetValuesCrc());  // slot padding does not leak into the sum
  const u32 before = a.GetValuesCrc();
  *a.GetValueW<int>(1) = 6;
  EXPECT_NE(a.GetValuesCrc(), before);
}

TEST_F(PropTable, ByReferenceEntries) {
  int external = 10;
  CPropTable t;
  t.Add("hp", 1);
  EXPECT_EQ(t.AddByRef("hp", &external), 1u);
  EXPECT_NE(t.GetDef(0), t.GetDef(1));  // by-value and by-reference are different definitions
  EXPECT_EQ(t.GetType(1), CPropTypeBuilder<int>::Ref());
  EXPECT_EQ(t.GetType(1)->GetStorageSize(), 8u);
  EXPECT_EQ(*t.GetValue<int>(1), 10);
  EXPECT_EQ(t.FindNext("hp", CPropTypeBuilder<int>::Value(), 0), 1);  // either descriptor matches

  CPropTable byRefOnly;
  byRefOnly.AddByRef("hp", &external);
  EXPECT_TRUE(byRefOnly.FindAndSetValue("hp", 25));
  EXPECT_EQ(external, 25);
  EXPECT_TRUE(byRefOnly.IsModified(0));
  EXPECT_EQ(byRefOnly.AddUnique("hp", 30, true), 0u);
  EXPECT_EQ(external, 30);

  CPropTable copy = byRefOnly.Clone();
  EXPECT_EQ(copy.GetValue<int>(0), &external);  // the pointer is copied, the value is not owned

  char text[32];
  EXPECT_TRUE(t.GetType(1)->ToStr(text, sizeof(text), t.GetValuePtr(1)));
  EXPECT_STREQ(text, "+30");

  int* none = nullptr;
  CPropTable dangling;
  dangling.AddByRef("p", none);
  EXPECT_EQ(dangling.GetValue<int>(0), nullptr);
  EXPECT_FALSE(dangling.FindAndSetValue("p", 1));
}

TEST_F(PropTable, RangesAddInsideOrAtTheEnd) {
  CPropTable t;
  for (int i = 0; i < 4; ++i) t.Add("v", i);
  {
    CPropRange inner(t, 1, 2);  // [1, 3)
    EXPECT_EQ(t.GetBody()->GetRefCount(), 2);
    EXPECT_EQ(inner.Size(), 2u);
    EXPECT_EQ(inner.Add("w", 10), 2u);  // inserted at 3
    EXPECT_EQ(inner.GetEnd(), 4u);
    EXPECT_EQ(*t.GetValue<int>(3), 10);
    EXPECT_EQ(*t.GetValue<int>(4), 3);
    EXPECT_EQ(inner.Size(), 3u);

    CPropRange tail(t, 2);
    EXPECT_EQ(tail.Add("w", 20), 3u);  // appended at 5
    EXPECT_EQ(tail.GetEnd(), CPropRange::kToEnd);
    EXPECT_EQ(*t.GetValue<int>(5), 20);

    EXPECT_FALSE(inner.TakeModified());
    *t.GetValueW<int>(2) = 7;
    *t.GetValueW<int>(0) = 7;
    EXPECT_TRUE(inner.TakeModified());
    EXPECT_FALSE(inner.TakeModified());
    EXPECT_TRUE(t.IsModified(0));  // outside the range
  }
  EXPECT_EQ(t.GetBody()->GetRefCount(), 1);

  CPropRange clamped(t, 100, 5);
  EXPECT_EQ(clamped.GetFirst(), t.Size());
  EXPECT_EQ(clamped.Size(), 0u);
  EXPECT_FALSE(clamped.TakeModified());

  CPropTable none;
  CPropRange empty(none, 3);
  EXPECT_EQ(empty.GetFirst(), 0u);
  EXPECT_EQ(empty.GetEnd(), 0u);
  EXPECT_EQ(empty.Add("a", 1), 0u);
  EXPECT_EQ(none.Size(), 1u);
}

TEST_F(PropTable, HolderDefinitions) {
  CPropHolder* holder = CPropHolder::Get();
  const CPropType* type = CPropTypeBuilder<float>::Value();
  EXPECT_EQ(holder->FindPropInfo("never registered name", type), 0u);
  EXPECT_EQ(holder->GetType(0), nullptr);
  EXPECT_TRUE(holder->GetName(0).IsEmpty());

  const CPropDef a("holder_test_name", type);
  ASSERT_TRUE(a.IsValid());
  EXPECT_EQ(CPropDef("HOLDER_TEST_NAME", type), a);
  EXPECT_NE(CPropDef("holder_test_name", CPropTypeBuilder<float>::Ref()), a);
  EXPECT_EQ(holder->FindPropInfo("holder_test_name", type), a.GetIndex());
  EXPECT_EQ(a.GetType(), type);
  EXPECT_STREQ(a.GetName().c_str(), "holder_test_name");

  const u32 count = holder->GetCount();
  EXPECT_EQ(holder->AddPropInfo("holder_test_dup", type), count);  // never looks for an existing pair
  EXPECT_EQ(holder->AddPropInfo("holder_test_dup", type), count + 1);
  EXPECT_EQ(holder->FindPropInfo("holder_test_dup", type), count);  // the first of the bucket wins
}

struct TAssertSeen {
  static inline int sCount = 0;
  static inline std::string sFile, sExpr, sMessage;
  static inline int sLine = 0;
  static void Handler(u8*, int, int, u32, const char* file, int line, const char* expr, const char* message) {
    ++sCount;
    sFile = file;
    sLine = line;
    sExpr = expr;
    sMessage = message;
  }
};

TEST_F(PropTable, DefinitionWithoutHolderReports) {
  DestroyPropHolder();
  const auto previous = qot::dbg::GetAssertHandler();
  qot::dbg::SetAssertHandler(&TAssertSeen::Handler);
  const CPropDef def("anything", CPropTypeBuilder<int>::Value());
  CPropTable t;
  EXPECT_EQ(t.Add("anything", 1), CPropTable::npos);
  qot::dbg::SetAssertHandler(previous);
  ASSERT_TRUE(CreatePropHolder());

  EXPECT_FALSE(def.IsValid());
  EXPECT_EQ(t.Size(), 0u);
  ASSERT_GE(TAssertSeen::sCount, 1);
  EXPECT_EQ(TAssertSeen::sFile, "inc/qot/ptable/CPropDef");
  EXPECT_EQ(TAssertSeen::sLine, 137);
  EXPECT_EQ(TAssertSeen::sExpr, "mHolder != 0");
  EXPECT_EQ(TAssertSeen::sMessage, "Error qot must be initialized");
}

// Every value type goes through the one descriptor template; this checks the facts each one must
// give.
struct TTypeCase {
  const char* name;
  const CPropType* value;
  const CPropType* ref;
  u32 size;
  u32 storage;
  u32 scalar;
  u32 typeId;
};

// storage 0: the size rounded up to the slot alignment.
template <class T>
TTypeCase Case(const char* name, u32 storage, u32 scalar) {
  if (!storage) storage = (sizeof(T) + 7) & ~7u;
  return {name, CPropTypeBuilder<T>::Value(), CPropTypeBuilder<T>::Ref(), sizeof(T), storage, scalar,
          dtl::TypeId<T>::Id()};
}

TEST_F(PropTable, DescriptorTable) {
  const TTypeCase cases[] = {
      Case<bool>("bool", 8, 1),
      Case<signed char>("signed char", 8, 1),
      Case<unsigned char>("unsigned char", 8, 1),
      Case<short>("short", 8, 1),
      Case<unsigned short>("unsigned short", 8, 1),
      Case<int>("int", 8, 1),
      Case<unsigned int>("unsigned int", 8, 1),
      Case<long long>("long long", 8, 1),
      Case<unsigned long long>("unsigned long long", 8, 1),
      Case<float>("float", 8, 1),
      Case<double>("double", 8, 1),
      Case<void*>("void*", 8, 0),
      Case<const void*>("const void*", 8, 0),
      Case<const char*>("const char*", 8, 0),
      Case<Str>("string", 0, 0),
      Case<NS>("HashString NS", 8, 0),
      Case<CS>("HashString CS", 8, 0),
      Case<CPropTable>("CPropTable", 0, 0),
      Case<dtl::vector<CPropTable>>("vector<CPropTable>", 0, 0),
      Case<dtl::vector<int>>("vector<int>", 0, 0),
      Case<qotBindedObj>("qotBindedObj", 0, 0),
      Case<qotBindingUnicId>("qotBindingUnicId", 8, 0),
      Case<Vec3s>("6-byte value", 8, 0),
      Case<Vec3f>("12-byte value", 16, 0),
  };
  for (const TTypeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value->GetSize(), c.size);
    EXPECT_EQ(c.value->GetStorageSize(), c.storage);
    EXPECT_EQ(c.value->GetStorageSize() % 8, 0u);
    EXPECT_EQ(c.ref->GetStorageSize(), sizeof(void*));
    EXPECT_EQ(c.ref->GetSize(), sizeof(void*));
    EXPECT_FALSE(c.value->IsByRef());
    EXPECT_TRUE(c.ref->IsByRef());
    EXPECT_EQ(c.value->QueryExtra(), c.scalar);
    EXPECT_EQ(c.ref->QueryExtra(), c.scalar);
    EXPECT_EQ(c.value->GetTypeIdValue(), c.typeId);
    EXPECT_EQ(c.ref->GetTypeIdValue(), c.typeId);
    EXPECT_NE(c.typeId, 0u);
    EXPECT_EQ(c.value->GetBuilder(), c.ref->GetBuilder());
    EXPECT_TRUE(c.value->SameValueType(c.ref));
    for (const TTypeCase& other : cases)
      if (&other != &c) {
        EXPECT_FALSE(c.value->SameValueType(other.value)) << other.name;
      }
  }
  // One builder per type, whatever the call site.
  EXPECT_EQ(CPropTypeBuilder<int>::Value(), CPropTypeBuilder<int>::Value());
  // long and unsigned long are 64-bit integers here and count as scalars, yet remain other types than
  // long long of the same size.
  EXPECT_EQ(CPropTypeBuilder<long>::Value()->QueryExtra(), 1u);
  EXPECT_EQ(CPropTypeBuilder<unsigned long>::Value()->QueryExtra(), 1u);
  EXPECT_FALSE(CPropTypeBuilder<long>::Value()->SameValueType(CPropTypeBuilder<long long>::Value()));
}

TEST_F(PropTable, DescriptorOperationsOnSlots) {
  const CPropType* type = CPropTypeBuilder<Str>::Value();
  alignas(8) unsigned char a[sizeof(Str)], b[sizeof(Str)];
  type->Construct(a);
  EXPECT_STREQ(reinterpret_cast<Str*>(a)->c_str(), "");
  const Str source("copied");
  type->CopyConstruct(b, &source);
  type->Assign(a, b);
  EXPECT_STREQ(reinterpret_cast<Str*>(a)->c_str(), "copied");
  type->Assign(a, a);  // to itself
  EXPECT_STREQ(reinterpret_cast<Str*>(a)->c_str(), "copied");
  type->Destroy(a);
  type->Destroy(b);
  type->Construct(nullptr);  // a null slot is left alone
  type->CopyConstruct(nullptr, &source);

  const CPropType* ref = CPropTypeBuilder<Str>::Ref();
  Str* p = reinterpret_cast<Str*>(0x1234);
  ref->Construct(a);
  EXPECT_EQ(*reinterpret_cast<Str**>(a), nullptr);
  ref->CopyConstruct(b, &p);
  EXPECT_EQ(*reinterpret_cast<Str**>(b), p);
  ref->Assign(a, b);
  EXPECT_EQ(*reinterpret_cast<Str**>(a), p);
  ref->Destroy(a);
}

TEST_F(PropTable, DescriptorTexts) {
  struct TTextCase {
    const CPropType* type;
    const void* value;
    const char* text;
  };
  const int i = -5;
  const unsigned u = 7;
  const float f = 1.5f;
  const bool yes = true;
  const qotBindedObj none;
  const TTextCase cases[] = {
      {CPropTypeBuilder<int>::Value(), &i, "-5"},
      {CPropTypeBuilder<unsigned>::Value(), &u, "7"},
      {CPropTypeBuilder<float>::Value(), &f, "1.500000"},
      {CPropTypeBuilder<bool>::Value(), &yes, "true"},
      {CPropTypeBuilder<qotBindedObj>::Value(), &none, "qoz::dtl::TToStr not specialized for this type."},
  };
  for (const TTextCase& c : cases) {
    char text[64];
    EXPECT_TRUE(c.type->ToStr(text, sizeof(text), c.value));
    EXPECT_STREQ(text, c.text);
  }
  // A ready text that does not fit leaves the buffer as it was; a number is cut.
  char small[8] = "keep";
  EXPECT_EQ(CPropTypeBuilder<qotBindedObj>::Value()->ToStr(small, sizeof(small), &none), nullptr);
  EXPECT_STREQ(small, "keep");
  const int big = 123456789;
  EXPECT_EQ(CPropTypeBuilder<int>::Value()->ToStr(small, 4, &big), small);
  EXPECT_STREQ(small, "+12");
}

}  // namespace
