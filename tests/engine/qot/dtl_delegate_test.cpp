#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qot/dtl/delegate.h"

using qoz::dtl::delegate;
using qoz::dtl::make_delegate;
using qoz::dtl::multicastdelegate;
using qoz::dtl::static_delegate;

namespace {

struct Base {
  int mBias = 0;
  virtual ~Base() = default;
  virtual int Virt(int a) { return a + mBias; }
  int Plain(int a) { return a * 2 + mBias; }
  int Const(int a) const { return a * 3 + mBias; }
};
struct Other {
  int mPad[3] = {1, 2, 3};
  virtual ~Other() = default;
};
// Base is not at offset 0, so a member call must adjust the object pointer.
struct Derived : Other, Base {
  int Virt(int a) override { return a + 1000 + mBias; }
};

int Twice(int a) { return 2 * a; }
int Thrice(int a) { return 3 * a; }

TEST(DtlDelegate, NullAndCalls) {
  delegate<int(int)> none;
  EXPECT_TRUE(none.is_null());
  EXPECT_FALSE(static_cast<bool>(none));
  EXPECT_EQ(none(5), 0);  // nothing to call answers the default
  delegate<void()> noneVoid;
  noneVoid();

  Derived d;
  d.mBias = 1;
  Base* b = &d;
  delegate<int(int)> plain(b, &Base::Plain);
  delegate<int(int)> virt(b, &Base::Virt);
  delegate<int(int)> cnst(static_cast<const Base*>(b), &Base::Const);
  delegate<int(int)> freeFn(&Twice);
  static_delegate<int(int), &Thrice> stat;
  EXPECT_FALSE(plain.is_null());
  EXPECT_FALSE(freeFn.is_null());
  EXPECT_FALSE(stat.is_null());
  EXPECT_EQ(plain(5), 11);
  EXPECT_EQ(virt(5), 1006);  // dispatched to the override
  EXPECT_EQ(cnst(5), 16);
  EXPECT_EQ(freeFn(5), 10);
  EXPECT_EQ(stat(5), 15);
  delegate<int(int)> sliced = stat;
  EXPECT_EQ(sliced(2), 6);
  EXPECT_EQ(make_delegate(b, &Base::Plain)(1), 3);
}

TEST(DtlDelegate, EqualityByObjectAndTarget) {
  Base x, y;
  delegate<int(int)> a(&x, &Base::Plain);
  EXPECT_EQ(a, delegate<int(int)>(&x, &Base::Plain));
  EXPECT_NE(a, delegate<int(int)>(&y, &Base::Plain));
  EXPECT_NE(a, delegate<int(int)>(&x, &Base::Virt));
  EXPECT_EQ(delegate<int(int)>(&x, &Base::Virt), delegate<int(int)>(&x, &Base::Virt));
  EXPECT_EQ(delegate<int(int)>(&Twice), delegate<int(int)>(&Twice));
  EXPECT_NE(delegate<int(int)>(&Twice), delegate<int(int)>(&Thrice));
  EXPECT_EQ(delegate<int(int)>(), delegate<int(int)>(nullptr));
  static_delegate<int(int), &Twice> s1, s2;
  static_delegate<int(int), &Thrice> s3;
  EXPECT_EQ(s1, s2);
  EXPECT_NE(static_cast<delegate<int(int)>&>(s1), static_cast<delegate<int(int)>&>(s3));
  EXPECT_NE(static_cast<delegate<int(int)>&>(s1), delegate<int(int)>(&Twice));
  a.reset();
  EXPECT_TRUE(a.is_null());
}

struct Listener {
  std::vector<int>* log;
  int id;
  multicastdelegate<void(int)>* owner = nullptr;
  void On(int v) {
    log->push_back(id * 100 + v);
    if (owner) owner->remove(delegate<void(int)>(this, &Listener::On));
  }
};

TEST(DtlDelegate, MulticastCallsInOrderAndSurvivesRemoval) {
  std::vector<int> log;
  Listener a{&log, 1}, b{&log, 2}, c{&log, 3};
  multicastdelegate<void(int)> m;
  m(0);
  m += delegate<void(int)>(&a, &Listener::On);
  m += delegate<void(int)>(&b, &Listener::On);
  m.add(delegate<void(int)>());  // null delegates are not kept
  m.add_unique(delegate<void(int)>(&a, &Listener::On));
  m += delegate<void(int)>(&c, &Listener::On);
  EXPECT_EQ(m.size(), 3u);
  b.owner = &m;  // b removes itself while being called
  m(7);
  EXPECT_EQ(log, (std::vector<int>{107, 207, 307}));  // c, present when the call started, still runs
  log.clear();
  m(8);
  EXPECT_EQ(log, (std::vector<int>{108, 308}));
  m -= delegate<void(int)>(&a, &Listener::On);
  EXPECT_EQ(m.size(), 1u);
}


// One delegate acts on the list the first time it is called; who is called in that call and the next.
struct Actor {
  std::string* log = nullptr;
  char name = '?';
  std::function<void()> once;
  delegate<void()> D() { return delegate<void()>(this, &Actor::On); }
  void On() {
    *log += name;
    if (once) {
      const std::function<void()> f = std::move(once);
      once = nullptr;
      f();
    }
  }
};

TEST(DtlDelegate, MulticastCallsFollowTheLiveList) {
  using TM = multicastdelegate<void()>;
  struct Case {
    const char* name;
    int actor;  // which of a, b, c acts
    std::function<void(TM&, Actor*, Actor&)> act;  // (list, a b c, a new one n)
    const char* first;
    const char* second;
    bool bRemovesNew = false;  // b removes n the first time it is called
  } cases[] = {
      {"adds one: called in the same call", 0, [](TM& m, Actor*, Actor& n) { m += n.D(); }, "abcn", "abcn"},
      {"the last adds one", 2, [](TM& m, Actor*, Actor& n) { m += n.D(); }, "abcn", "abcn"},
      {"removes itself and a later one", 0,
       [](TM& m, Actor* x, Actor&) {
         m -= x[0].D();
         m -= x[2].D();
       },
       "ab", "b"},
      {"removes an earlier one: no neighbour skipped", 1, [](TM& m, Actor* x, Actor&) { m -= x[0].D(); }, "abc", "bc"},
      {"leaves and comes back: not called twice", 0,
       [](TM& m, Actor* x, Actor&) {
         m -= x[0].D();
         m += x[0].D();
       },
       "abc", "bca"},
      {"a later one leaves and comes back: called once, last", 0,
       [](TM& m, Actor* x, Actor&) {
         m -= x[1].D();
         m += x[1].D();
       },
       "acb", "acb"},
      {"adds one that a later one removes", 0, [](TM& m, Actor*, Actor& n) { m += n.D(); }, "abc", "abc", true},
      {"clears the list: the call stops", 0, [](TM& m, Actor*, Actor&) { m.clear(); }, "a", ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    TM m;
    Actor x[3];
    Actor n;
    for (int i = 0; i < 3; ++i) x[i] = Actor{&log, char('a' + i), nullptr};
    n = Actor{&log, 'n', nullptr};
    for (Actor& a : x) m += a.D();
    x[c.actor].once = [&] { c.act(m, x, n); };
    if (c.bRemovesNew) x[1].once = [&] { m -= n.D(); };
    m();
    EXPECT_EQ(log, c.first);
    log.clear();
    m();
    EXPECT_EQ(log, c.second);
  }
}

}  // namespace
