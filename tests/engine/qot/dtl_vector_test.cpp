#include <gtest/gtest.h>

#include "qot/dtl/fvector.h"
#include "qot/dtl/vector.h"

using qoz::u32;
using qoz::dtl::fvector;
using qoz::dtl::svector;
using qoz::dtl::vector;

namespace {

// Counts live objects so that every copy-construct has its destroy.
struct Tracked {
  static int sLive;
  int v;
  Tracked(int x = 0) : v(x) { ++sLive; }
  Tracked(const Tracked& o) : v(o.v) { ++sLive; }
  Tracked& operator=(const Tracked& o) = default;
  ~Tracked() {
    v = -999;
    --sLive;
  }
  bool operator==(const Tracked& o) const { return v == o.v; }
};
int Tracked::sLive = 0;

template <class V>
std::vector<int> Values(const V& v) {
  std::vector<int> out;
  for (const auto& e : v) out.push_back(static_cast<int>(e.v));
  return out;
}

struct Pod {
  int v;
  bool operator==(const Pod& o) const { return v == o.v; }
};

class VectorTest : public ::testing::Test {
 protected:
  void SetUp() override { Tracked::sLive = 0; }
  void TearDown() override { EXPECT_EQ(Tracked::sLive, 0); }
};

template <class T>
class VectorFamilies : public VectorTest {};
using FamilyTypes = ::testing::Types<Tracked, Pod>;
TYPED_TEST_SUITE(VectorFamilies, FamilyTypes);

TYPED_TEST(VectorFamilies, GrowthRuleIs8Then12Then18Then27) {
  vector<TypeParam> v;
  EXPECT_EQ(v.capacity(), 0u);
  EXPECT_EQ(v.data(), nullptr);
  std::vector<u32> caps;
  for (int i = 0; i < 28; ++i) {
    ASSERT_NE(v.push_back(TypeParam{i}), nullptr);
    if (caps.empty() || caps.back() != v.capacity()) caps.push_back(v.capacity());
  }
  EXPECT_EQ(caps, (std::vector<u32>{8, 12, 18, 27, 40}));
  for (int i = 0; i < 28; ++i) EXPECT_EQ(v[i].v, i);
}

TYPED_TEST(VectorFamilies, InsertEraseKeepOrder) {
  vector<TypeParam> v;
  for (int i = 0; i < 5; ++i) v.push_back(TypeParam{i});
  TypeParam* p = v.insert(v.begin() + 2, TypeParam{9});
  ASSERT_EQ(p, v.begin() + 2);
  EXPECT_EQ(Values(v), (std::vector<int>{0, 1, 9, 2, 3, 4}));
  const TypeParam three[3] = {{7}, {8}, {6}};
  v.insert(v.begin(), three, three + 3);
  EXPECT_EQ(Values(v), (std::vector<int>{7, 8, 6, 0, 1, 9, 2, 3, 4}));
  v.insert(v.end(), 2, TypeParam{5});
  EXPECT_EQ(Values(v), (std::vector<int>{7, 8, 6, 0, 1, 9, 2, 3, 4, 5, 5}));
  EXPECT_EQ(v.erase(v.begin() + 1), v.begin() + 1);
  EXPECT_EQ(Values(v), (std::vector<int>{7, 6, 0, 1, 9, 2, 3, 4, 5, 5}));
  EXPECT_EQ(v.erase(v.begin() + 2, v.begin() + 5), v.begin() + 2);
  EXPECT_EQ(Values(v), (std::vector<int>{7, 6, 2, 3, 4, 5, 5}));
  v.pop_back();
  EXPECT_EQ(Values(v), (std::vector<int>{7, 6, 2, 3, 4, 5}));
}

TYPED_TEST(VectorFamilies, EraseUnordered) {
  struct Case {
    int index;
    std::vector<int> expect;
  };
  const Case cases[] = {{3, {0, 1, 2}}, {0, {3, 1, 2}}, {1, {0, 3, 2}}};
  for (const Case& c : cases) {
    vector<TypeParam> v;
    for (int i = 0; i < 4; ++i) v.push_back(TypeParam{i});
    v.erase_unordered(v.begin() + c.index);
    EXPECT_EQ(Values(v), c.expect) << "index " << c.index;
  }
}

TYPED_TEST(VectorFamilies, ValuesTakenFromTheVectorItself) {
  vector<TypeParam> v;
  for (int i = 0; i < 8; ++i) v.push_back(TypeParam{i});
  ASSERT_EQ(v.capacity(), 8u);
  v.push_back(v[0]);  // reallocates under the source
  v.insert(v.begin(), v.back());
  v.insert(v.begin() + 1, 2, v[3]);
  v.insert(v.begin(), v.begin() + 1, v.begin() + 4);
  EXPECT_EQ(Values(v), (std::vector<int>{2, 2, 0, 0, 2, 2, 0, 1, 2, 3, 4, 5, 6, 7, 0}));
  v.resize(40, v[1]);
  EXPECT_EQ(v[39].v, 2);
}

TEST_F(VectorTest, CopyMoveAndAssign) {
  vector<Tracked> a;
  for (int i = 0; i < 10; ++i) a.push_back(Tracked(i));
  vector<Tracked> b(a);
  EXPECT_EQ(b, a);
  EXPECT_EQ(b.capacity(), a.capacity());  // assignment reserves the source's capacity
  vector<Tracked> c;
  c.push_back(Tracked(42));
  c = a;
  EXPECT_EQ(Values(c), Values(a));
  void* storage = a.data();
  vector<Tracked> d(static_cast<vector<Tracked>&&>(a));
  EXPECT_EQ(d.data(), storage);
  EXPECT_TRUE(a.empty());
  vector<Tracked>& self = c;
  c = self;
  EXPECT_EQ(c.size(), 10u);
  d.swap(c);
  EXPECT_EQ(c.data(), storage);
  vector<int> e = {1, 2, 3};
  vector<int> f = e;
  EXPECT_TRUE(e == f);
  f[1] = 5;
  EXPECT_TRUE(e != f);
}

// Capacity rules belong to the container: vector<T> grows by the object family's rules and svector<T>
// by the plain-data rules, whether or not the elements are copied as bytes.
TEST_F(VectorTest, ResizeGrowthFollowsTheContainer) {
  vector<Tracked> o;
  o.resize(8, Tracked(3));  // object resize stops only once capacity exceeds the size
  EXPECT_EQ(o.capacity(), 12u);
  EXPECT_EQ(Values(o), std::vector<int>(8, 3));
  o.resize(2);
  EXPECT_EQ(o.size(), 2u);
  EXPECT_EQ(Tracked::sLive, 2);

  vector<int> v;
  v.resize(9, 7);
  EXPECT_EQ(v.capacity(), 12u);
  EXPECT_EQ(v[8], 7);
  vector<int> sized(9);
  EXPECT_EQ(sized.capacity(), 12u);

  svector<int> p;
  p.resize(3);
  EXPECT_EQ(p.capacity(), 8u);
  p.resize(9, 7);
  EXPECT_EQ(p.capacity(), 9u);  // plain data grows to exactly max(8, n)
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[8], 7);
  svector<Tracked> so;
  so.resize(9, Tracked(1));
  EXPECT_EQ(so.capacity(), 9u);
}

TEST_F(VectorTest, BlockInsertGrowsExactlyOnlyInThePlainDataVariant) {
  const int more[3] = {10, 11, 12};
  svector<int> p;
  for (int i = 0; i < 8; ++i) p.push_back(i);
  p.insert(p.begin() + 4, more, more + 3);
  EXPECT_EQ(p.capacity(), 11u);
  p.insert(p.end(), 2, 9);
  EXPECT_EQ(p.capacity(), 13u);
  p.push_back(1);
  EXPECT_EQ(p.capacity(), 19u);  // single appends use the growth rule
  const int expect[] = {0, 1, 2, 3, 10, 11, 12, 4, 5, 6, 7, 9, 9, 1};
  ASSERT_EQ(p.size(), 14u);
  for (u32 i = 0; i < p.size(); ++i) EXPECT_EQ(p[i], expect[i]);

  vector<int> v;
  for (int i = 0; i < 8; ++i) v.push_back(i);
  v.insert(v.begin() + 4, more, more + 3);
  EXPECT_EQ(v.capacity(), 12u);
  v.insert(v.end(), 2, 9);
  EXPECT_EQ(v.capacity(), 18u);
  for (u32 i = 0; i < 13; ++i) EXPECT_EQ(v[i], expect[i]);
  vector<Tracked> o;
  o.insert(o.end(), 9, Tracked(2));
  EXPECT_EQ(o.capacity(), 12u);
}

TEST_F(VectorTest, ReserveAndShrink) {
  vector<Tracked> v;
  v.reserve(20);
  EXPECT_EQ(v.capacity(), 20u);
  v.reserve(5);
  EXPECT_EQ(v.capacity(), 20u);
  v.push_back(Tracked(1));
  v.shrink_to_fit();
  EXPECT_EQ(v.capacity(), 1u);
  EXPECT_EQ(v[0].v, 1);
  v.clear();
  EXPECT_EQ(v.capacity(), 1u);
  v.free_mem();
  EXPECT_EQ(v.capacity(), 0u);
  EXPECT_EQ(v.data(), nullptr);
}

TEST_F(VectorTest, FixedStorageNeverMovesOrGrows) {
  fvector<Tracked, 4> f;
  Tracked* storage = f.data();
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(f.capacity(), 4u);
  for (int i = 0; i < 4; ++i) ASSERT_NE(f.push_back(Tracked(i)), nullptr);
  EXPECT_TRUE(f.full());
  EXPECT_EQ(f.push_back(Tracked(4)), nullptr);
  EXPECT_EQ(f.insert(f.begin(), Tracked(5)), nullptr);
  EXPECT_FALSE(f.reserve(100) && f.capacity() != 4u);
  EXPECT_FALSE(f.resize(5));
  EXPECT_EQ(f.data(), storage);
  EXPECT_EQ(Values(f), (std::vector<int>{0, 1, 2, 3}));
  f.shrink_to_fit();
  f.erase(f.begin());
  f.free_mem();
  EXPECT_EQ(f.data(), storage);
  f.push_back(Tracked(8));
  fvector<Tracked, 4> g(f);
  EXPECT_NE(g.data(), f.data());
  EXPECT_EQ(Values(g), (std::vector<int>{8}));
  vector<Tracked> big;
  for (int i = 0; i < 6; ++i) big.push_back(Tracked(i));
  g = big;  // only what fits is copied
  EXPECT_EQ(Values(g), (std::vector<int>{0, 1, 2, 3}));
  vector<Tracked> moved(static_cast<vector<Tracked>&&>(g));
  EXPECT_EQ(Values(moved), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(VectorTest, NestedVectorsAndEmplace) {
  struct Node {
    int v = 0;
    vector<Node> kids;
  };
  vector<Node> tree;
  Node* n = tree.emplace_back();
  n->v = 1;
  n->kids.emplace_back()->v = 2;
  for (int i = 0; i < 20; ++i) tree.push_back(tree[0]);
  EXPECT_EQ(tree[20].kids[0].v, 2);
  vector<svector<int>> vv(3, svector<int>{1, 2});
  EXPECT_EQ(vv[2][1], 2);
}

TEST_F(VectorTest, BadPositionsFailWithoutDamage) {
  vector<int> v = {1, 2, 3};
  int other = 0;
  EXPECT_EQ(v.insert(&other, 5), nullptr);
  EXPECT_EQ(v.erase(v.end()), nullptr);
  EXPECT_EQ(v.erase(v.begin() + 2, v.begin() + 1), nullptr);
  EXPECT_EQ(v.size(), 3u);
}

}  // namespace
