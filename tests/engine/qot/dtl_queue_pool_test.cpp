#include <gtest/gtest.h>

#include <vector>

#include "qot/dtl/objectPool.h"
#include "qot/dtl/scontainer.h"
#include "qot/dtl/static_queue.h"
#include "qot/dtl/string.h"

using qoz::u32;
using namespace qoz::dtl;

namespace {

TEST(DtlStaticQueue, RingDropsOldestWhenFull) {
  static_queue<string, 3> q;
  EXPECT_TRUE(q.empty());
  EXPECT_FALSE(q.pop());
  q.push("a");
  q.push("b");
  q.push("c");
  EXPECT_TRUE(q.full());
  q.push("d");  // "a" is dropped
  EXPECT_EQ(q.size(), 3u);
  EXPECT_EQ(q.head(), 1u);
  EXPECT_STREQ(q[0].c_str(), "b");
  EXPECT_STREQ(q[2].c_str(), "d");
  q.push(q.front());  // pushing the element that is about to go
  EXPECT_STREQ(q.back().c_str(), "b");
  EXPECT_STREQ(q.front().c_str(), "c");
  string out;
  EXPECT_TRUE(q.pop(out));
  EXPECT_STREQ(out.c_str(), "c");
  static_queue<string, 3> copy(q);
  EXPECT_EQ(copy.size(), 2u);
  EXPECT_STREQ(copy[1].c_str(), "b");
  q.clear();
  EXPECT_TRUE(q.empty());
}

struct Obj {
  static int sLive;
  int v;
  string name;
  explicit Obj(int x) : v(x), name("obj") { ++sLive; }
  ~Obj() { --sLive; }
};
int Obj::sLive = 0;

TEST(DtlObjectPool, CreatesAndDestroysObjects) {
  Obj::sLive = 0;
  {
    objectPool<Obj> pool;
    EXPECT_EQ(pool.create(1), nullptr);  // not set up
    ASSERT_TRUE(pool.init(4096, "Obj"));
    std::vector<Obj*> objs;
    for (int i = 0; i < 200; ++i) objs.push_back(pool.create(i));
    EXPECT_EQ(pool.count(), 200u);
    EXPECT_EQ(objs[150]->v, 150);
    pool.destroy(objs[0]);
    EXPECT_EQ(Obj::sLive, 199);
    EXPECT_EQ(pool.count(), 199u);
    pool.clear();
    EXPECT_EQ(Obj::sLive, 0);
    pool.create(5);
    pool.create(6);
  }
  EXPECT_EQ(Obj::sLive, 0);  // teardown destroyed what was left
}

TEST(DtlScontainer, RuntimeDescriptor) {
  scontainer<false> keys(svector<string>::__Init());
  const string a("a"), b("b");
  keys.push_back(&b);
  keys.insert(0, &a);
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_STREQ(static_cast<string*>(keys.at(0))->c_str(), "a");
  EXPECT_EQ(keys.at(2), nullptr);
  scontainer<false> copy(keys);
  EXPECT_TRUE(keys.erase(0));
  EXPECT_STREQ(static_cast<string*>(keys.at(0))->c_str(), "b");
  EXPECT_STREQ(static_cast<string*>(copy.at(1))->c_str(), "b");
  scontainer<true> ints(svector<int>::__Init());
  const int seven = 7;
  ints.push_back(&seven);
  EXPECT_EQ(*static_cast<int*>(ints.at(0)), 7);
  scontainer<true> none;
  EXPECT_EQ(none.push_back(&seven), nullptr);
}

}  // namespace
