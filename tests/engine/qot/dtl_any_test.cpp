#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qot/dtl/TTypedInfo.h"
#include "qot/dtl/TypeId.h"
#include "qot/dtl/any.h"
#include "qot/dtl/string.h"
#include "qot/dtl/variant.h"

using qoz::u32;
using namespace qoz::dtl;

namespace {

struct Big {
  char bytes[100] = {};
  int tag = 0;
};

struct Counted {
  static int sLive;
  int v = 0;
  Counted() { ++sLive; }
  Counted(const Counted& o) : v(o.v) { ++sLive; }
  Counted& operator=(const Counted& o) = default;
  ~Counted() { --sLive; }
};
int Counted::sLive = 0;

TEST(DtlTypeId, DistinctNonZeroAndStable) {
  const u32 a = TypeId<int>::Id();
  const u32 b = TypeId<float>::Id();
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(TypeId<int>::Id(), a);
  EXPECT_EQ(TypeId<const int>::Get(), TypeId<int>::Get());
  EXPECT_NE(TypeId<void>::Id(), 0u);
  EXPECT_EQ(TypeIdValue(nullptr), 0u);
}

TEST(DtlTypedInfo, DescriptorRecordAndTextForms) {
  const TTypedInfoBase& i = TTypedInfo<int>::Get();
  EXPECT_EQ(&i, &TTypedInfo<int>::Get());
  EXPECT_EQ(i.Size(), 4u);
  EXPECT_EQ(i.Type(), TypeId<int>::Get());
  EXPECT_EQ(i.IsNumeric(), 1u);
  EXPECT_EQ(TTypedInfo<const char*>::Get().IsNumeric(), 0u);
  EXPECT_EQ((TTypedInfo<Big, false>::Get().IsNumeric()), 0u);
  alignas(16) unsigned char room[sizeof(Big)];
  std::memset(room, 0xFF, sizeof(room));
  TTypedInfo<Big>::Get().Construct(room);
  EXPECT_EQ(reinterpret_cast<Big*>(room)->tag, 0);  // value-initialised

  struct Case {
    const TTypedInfoBase* info;
    const void* value;
    const char* text;
  };
  const int minusFive = -5, seven = 7;
  const unsigned big = 4000000000u;
  const float half = 0.5f;
  const bool yes = true;
  const char* const nothing = nullptr;
  const Case cases[] = {
      {TypedInfoOf<int>(), &minusFive, "-5"},
      {TypedInfoOf<int>(), &seven, "+7"},
      {TypedInfoOf<unsigned>(), &big, "-294967296"},
      {TypedInfoOf<float>(), &half, "0.500000"},
      {TypedInfoOf<bool>(), &yes, "true"},
      {TypedInfoOf<const char*>(), &nothing, "qoz::dtl::TToStr not specialized for this type."},
  };
  for (const Case& c : cases) {
    char buf[64] = {};
    EXPECT_TRUE(c.info->ToStr(buf, sizeof(buf), c.value));
    EXPECT_STREQ(buf, c.text);
  }
  // Ready texts go in whole or not at all (the generic one then answers false); numbers are cut.
  char small[8];
  std::strcpy(small, "keep");
  EXPECT_FALSE(TypedInfoOf<const char*>()->ToStr(small, sizeof(small), &nothing));
  EXPECT_STREQ(small, "keep");
  const int wide = 123456789;
  EXPECT_TRUE(TypedInfoOf<int>()->ToStr(small, sizeof(small), &wide));
  EXPECT_STREQ(small, "+123456");
}

TEST(DtlTypedInfo, BracketedVectorText) {
  char buf[64];
  vector<int> v = {1, 2};
  EXPECT_EQ(TToStr<vector<int>>::ToStr(buf, sizeof(buf), v), buf);
  EXPECT_STREQ(buf, "[ 1 2  ]");
  vector<float> f = {0.5f};
  TToStr<vector<float>>::ToStr(buf, sizeof(buf), f);
  EXPECT_STREQ(buf, "[ 0.500  ]");
  vector<unsigned> many(400, 7u);  // more than the 1000-byte work buffer holds
  char large[2000];
  EXPECT_EQ(TToStr<vector<unsigned>>::ToStr(large, sizeof(large), many), large);
  EXPECT_LT(std::strlen(large), 1000u);
  std::strcpy(buf, "keep");
  EXPECT_EQ(TToStr<vector<unsigned>>::ToStr(buf, sizeof(buf), many), buf);  // the buffer, untouched
  EXPECT_STREQ(buf, "keep");
}

TEST(DtlAny, InlineHeapAssignAndType) {
  Counted::sLive = 0;
  {
    any a;
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.type(), 0u);
    a = 5;
    EXPECT_TRUE(a.is<int>());
    EXPECT_EQ(*a.get<int>(), 5);
    EXPECT_EQ(a.get<float>(), nullptr);
    EXPECT_EQ(a.type(), TypeId<int>::Id());
    a = 2.5f;  // another type: the int goes first
    EXPECT_EQ(*a.get<float>(), 2.5f);
    Big big;
    big.tag = 42;
    a = big;
    EXPECT_EQ(a.get<Big>()->tag, 42);
    any b(a);
    EXPECT_NE(b.data(), a.data());
    EXPECT_EQ(b.get<Big>()->tag, 42);
    any c(static_cast<any&&>(b));
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c.get<Big>()->tag, 42);
    Counted k;
    k.v = 3;
    a = k;
    EXPECT_EQ(Counted::sLive, 2);
    k.v = 4;
    Counted* held = a.get<Counted>();
    a = k;  // same type: assigned in place
    EXPECT_EQ(a.get<Counted>(), held);
    EXPECT_EQ(held->v, 4);
    a = a.get<Counted>()->v;  // a part of the held value, of another type
    EXPECT_EQ(*a.get<int>(), 4);
    EXPECT_EQ(Counted::sLive, 1);
    a = string("text");
    char buf[64];
    EXPECT_TRUE(a.ToStr(buf, sizeof(buf)));
    EXPECT_STREQ(buf, "qoz::dtl::TToStr not specialized for this type.");
    EXPECT_STREQ(a.get<string>()->c_str(), "text");
    a.emplace<Counted>();
    EXPECT_EQ(a.get<Counted>()->v, 0);
  }
  EXPECT_EQ(Counted::sLive, 0);
}

TEST(DtlAnyPtr, TypedPointer) {
  int x = 3;
  const float y = 1.f;
  any_ptr p(&x);
  EXPECT_EQ(p.get<int>(), &x);
  EXPECT_EQ(p.get_const<int>(), &x);
  EXPECT_EQ(p.get<float>(), nullptr);
  EXPECT_EQ(p.type(), TypeId<int>::Id());
  any_ptr q(&y);
  EXPECT_EQ(q.object(), nullptr);
  EXPECT_EQ(q.get<float>(), nullptr);
  EXPECT_EQ(q.get_const<float>(), &y);
  any_ptr copy = p;
  EXPECT_EQ(copy, p);
  EXPECT_TRUE(any_ptr().empty());
  EXPECT_EQ(any_ptr().type(), 0u);
}

TEST(DtlVariant, HoldsOneOfItsTypes) {
  Counted::sLive = 0;
  {
    variant<float, string, Counted> v;
    EXPECT_TRUE(v.empty());
    v = 1.5f;
    EXPECT_EQ(v.index(), 1u);
    EXPECT_EQ(*v.get<float>(), 1.5f);
    EXPECT_EQ(v.get<string>(), nullptr);
    v = string("abc");
    EXPECT_STREQ(v.get<string>()->c_str(), "abc");
    variant<float, string, Counted> w(v);
    v = Counted();
    EXPECT_EQ(Counted::sLive, 1);
    EXPECT_STREQ(w.get<string>()->c_str(), "abc");
    w = v;
    EXPECT_EQ(Counted::sLive, 2);
    w.reset();
    EXPECT_TRUE(w.empty());
  }
  EXPECT_EQ(Counted::sLive, 0);
}

}  // namespace
