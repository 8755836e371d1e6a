// The singleton repository and the comparison helpers that share its source.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Game/CSingleton.h"
#include "Game/CompareOperators.h"

namespace {
using namespace qoz::game;

std::vector<std::string>& Destroyed() {
  static std::vector<std::string> log;
  return log;
}

template <int N>
struct Named {
  ~Named() { Destroyed().push_back("S" + std::to_string(N)); }
};
using A = Named<1>;
using B = Named<2>;
using C = Named<3>;

// Creates its neighbour while it is being built: the neighbour finishes first and is listed first.
struct Outer;
struct Inner {
  Inner() { CSingleton<Outer>::Create(); }
  ~Inner() { Destroyed().push_back("Inner"); }
};
struct Outer {
  Outer() { CSingleton<Inner>::Create(); }
  ~Outer() { Destroyed().push_back("Outer"); }
};

TEST(SingletonRepository, DestroysInReverseOrderAndStartsAFreshTable) {
  CSingletonRepository& repo = CSingletonRepository::GetInstance();
  repo.DestroyAll();
  Destroyed().clear();

  CSingleton<A>::Create();
  CSingleton<B>::Create();
  A* a = CSingleton<A>::Get();
  CSingleton<A>::Create();  // a no-op while it exists
  EXPECT_EQ(CSingleton<A>::Get(), a);
  CSingleton<C>::Create();
  EXPECT_EQ(repo.GetCount(), 3);

  repo.DestroyAll();
  EXPECT_EQ(Destroyed(), (std::vector<std::string>{"S3", "S2", "S1"}));
  EXPECT_EQ(CSingleton<A>::Get(), nullptr);
  EXPECT_EQ(CSingleton<B>::Get(), nullptr);
  EXPECT_EQ(CSingleton<C>::Get(), nullptr);
  EXPECT_EQ(repo.GetCount(), 0);

  CSingleton<B>::Create();
  ASSERT_EQ(repo.GetCount(), 1);
  EXPECT_EQ(repo.GetEntry(0)->mInstance, CSingleton<B>::Get());
  EXPECT_STREQ(repo.GetEntry(0)->mName, GetTypeName<B>());
  repo.DestroyAll();
}

TEST(SingletonRepository, ACreateFromInsideTheConstructorReturnsAtOnce) {
  CSingletonRepository& repo = CSingletonRepository::GetInstance();
  repo.DestroyAll();
  Destroyed().clear();
  CSingleton<Outer>::Create();
  ASSERT_EQ(repo.GetCount(), 2);
  EXPECT_EQ(repo.GetEntry(0)->mInstance, CSingleton<Inner>::Get());
  repo.DestroyAll();
  EXPECT_EQ(Destroyed(), (std::vector<std::string>{"Outer", "Inner"}));
}

TEST(SingletonRepository, RegisterCountsUpAndGrowsPastItsFirstTable) {
  CSingletonRepository& repo = CSingletonRepository::GetInstance();
  repo.DestroyAll();
  static int destroyed;
  destroyed = 0;
  static int items[200];
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(repo.Register(&items[i], [](void*) { ++destroyed; }, "item"), i + 1);
  EXPECT_EQ(repo.GetEntry(199)->mInstance, &items[199]);
  EXPECT_EQ(repo.GetEntry(63)->mInstance, &items[63]);
  repo.DestroyAll();
  EXPECT_EQ(destroyed, 200);
}

TEST(SingletonRepository, TypeNameIsStableAndFormatted) {
  const char* name = GetTypeName<A>();
  EXPECT_EQ(name, GetTypeName<A>());
  ASSERT_EQ(std::strlen(name), 15u);
  EXPECT_EQ(std::string(name, 7), "Type 0x");
  for (int i = 7; i < 15; ++i) EXPECT_TRUE(std::strchr("0123456789ABCDEF", name[i])) << name;
  EXPECT_STRNE(GetTypeName<A>(), GetTypeName<B>());
}

TEST(CompareOperators, WordsAndRelations) {
  const struct {
    const char* word;
    int index;
  } words[] = {{"eq", 0}, {"NOT", 1}, {"gt", 2}, {"GTEQ", 3}, {"lt", 4}, {"LtEq", 5}, {"ge", -1}, {"", -1}, {nullptr, -1}};
  for (const auto& w : words) EXPECT_EQ(ParseCompareOperator(w.word), w.index) << (w.word ? w.word : "null");

  const float nan = __builtin_nanf("");
  const struct {
    int op;
    float a, b;
    bool result;
  } cases[] = {{0, 1, 1, true}, {0, 1, 2, false}, {1, 1, 2, true}, {2, 2, 1, true}, {2, 1, 1, false},
               {3, 1, 1, true}, {4, 1, 2, true}, {5, 2, 2, true}, {5, 3, 2, false}, {7, 1, 1, false},
               {-1, 1, 1, false}, {0, nan, nan, false}, {1, nan, nan, true}, {3, nan, 1, false}};
  for (const auto& c : cases) EXPECT_EQ(CompareValues(c.op, c.a, c.b), c.result) << c.op << " " << c.a << " " << c.b;
}

TEST(CompareOperators, NormalizeDecimalText) {
  const struct {
    const char* in;
    int decimals;
    const char* out;
  } cases[] = {{"1,234.56", 2, "01234.56"}, {"12,345", 2, "012345"}, {"12,34", 2, "12,34"}, {"1.234,5", 2, "01234,5"},
               {"1234", 2, "1234"},         {"", 2, ""},             {"1.234.567", 0, "001234567"}, {",5", 2, ",5"},
               {"9.99", 2, "9.99"},         {"1 234,99 ", 2, "01 23499 "}};
  for (const auto& c : cases) {
    std::vector<char> out(std::strlen(c.in) + 1, 'x');
    NormalizeDecimalText(c.in, out.data(), c.decimals);
    EXPECT_STREQ(out.data(), c.out) << c.in;
  }
}

}  // namespace
