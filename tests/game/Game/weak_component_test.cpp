// Weak references and the component container.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Game/CComponentContainer.h"
#include "Game/WeakPtr.h"
#include "support/AssertCapture.h"

namespace {
using namespace qoz;
using namespace qoz::game;

struct Pad {
  int mPad[3] = {1, 2, 3};
};
// The anchor is not the object's first base, so reading a reference must adjust the address.
struct Target : Pad, CWeakRefTarget {
  int mValue = 7;
};

TEST(WeakPtr, ReferencesEmptyWhenTheirObjectDies) {
  auto* t = new Target;
  WeakPtr<Target> a(t), b(t);
  EXPECT_EQ(a.Get(), t);
  EXPECT_EQ(b->mValue, 7);
  {
    WeakPtr<Target> c(t);
    WeakPtr<Target> copy(c);
    EXPECT_EQ(copy.Get(), t);
  }  // destroyed before the object: unlinked, not left dangling
  WeakPtr<Target> d;
  d = a;
  a = nullptr;  // leaving its object keeps the others linked
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_EQ(d.Get(), t);
  delete t;
  EXPECT_EQ(b.Get(), nullptr);
  EXPECT_EQ(d.Get(), nullptr);
  EXPECT_FALSE(b);
}

TEST(WeakPtr, ACopyOutlivesTheOriginalAndVectorsMoveThem) {
  Target t;
  dtl::vector<WeakPtr<Target>> refs;
  {
    WeakPtr<Target> first(&t);
    WeakPtr<Target> copy(first);
    for (int i = 0; i < 40; ++i) refs.push_back(copy);  // reallocation copies and destroys nodes
  }
  for (const WeakPtr<Target>& r : refs) EXPECT_EQ(r.Get(), &t);
  refs.erase(refs.begin() + 3);
  Target* other = new Target;
  refs[0] = other;
  delete other;
  EXPECT_EQ(refs[0].Get(), nullptr);
  EXPECT_EQ(refs[1].Get(), &t);
}

TEST(WeakPtr, FreeFunctionsIgnoreNulls) {
  TWeakRefNode node;
  WeakRefInit(nullptr);
  WeakRefLink(nullptr, &node);
  WeakRefLink(nullptr, nullptr);
  WeakRefUnlink(nullptr, &node);
  WeakRefClearAll(nullptr);
  EXPECT_EQ(node.mTarget, nullptr);
}

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}
template <char N>
struct Part {
  ~Part() { Log().push_back(std::string(1, N)); }
};
using PA = Part<'A'>;
using PB = Part<'B'>;
using PC = Part<'C'>;

template <class T>
T* Make() {
  return cfg::CreateObject<T>(0);
}

TEST(ComponentContainer, DestroysLastAttachedFirst) {
  Log().clear();
  {
    CComponentContainer box;
    box.AddComponent(Make<PA>());
    box.AddComponent(Make<PB>());
    box.AddComponent(Make<PC>());
    EXPECT_NE(box.GetComponent<PB>(), nullptr);
  }
  EXPECT_EQ(Log(), (std::vector<std::string>{"C", "B", "A"}));

  Log().clear();
  CComponentContainer box;
  box.AddComponent(Make<PA>());
  box.AddComponent(Make<PB>());
  box.AddComponent(Make<PC>());
  box.RemoveComponent<PB>();
  EXPECT_EQ(Log(), (std::vector<std::string>{"B"}));
  EXPECT_EQ(box.GetComponent<PB>(), nullptr);
  box.RemoveComponent<PB>();  // absent: nothing happens
  box.DestroyComponents();
  EXPECT_EQ(Log(), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(box.GetComponent<PA>(), nullptr);

  // Usable again after DestroyComponents.
  Log().clear();
  box.AddComponent(Make<PC>());
  box.AddComponent(Make<PA>());
  box.DestroyComponents();
  EXPECT_EQ(Log(), (std::vector<std::string>{"A", "C"}));
}

// A component whose destructor attaches another one to the same container while it is being
// emptied: the late one is destroyed too (LeakSanitizer would report it otherwise).
CComponentContainer* gAttachOnDestroy = nullptr;
struct PLate {
  ~PLate() { Log().push_back("late"); }
};
struct PAttacher {
  ~PAttacher() {
    Log().push_back("attacher");
    if (gAttachOnDestroy) gAttachOnDestroy->AddComponent(Make<PLate>());
  }
};

TEST(ComponentContainer, AComponentAttachedWhileDestroyingIsDestroyedToo) {
  Log().clear();
  {
    CComponentContainer box;
    gAttachOnDestroy = &box;
    box.AddComponent(Make<PA>());
    box.AddComponent(Make<PAttacher>());
    box.DestroyComponents();
    gAttachOnDestroy = nullptr;
    EXPECT_EQ(box.GetComponent<PLate>(), nullptr);
  }
  EXPECT_EQ(Log(), (std::vector<std::string>{"attacher", "A", "late"}));
}

TEST(ComponentContainer, IndexesAreSharedAndLookupsStayPerContainer) {
  CComponentContainer one, two;
  PA* a = Make<PA>();
  one.AddComponent(a);
  EXPECT_EQ(one.GetComponent<PA>(), a);
  EXPECT_EQ(two.GetComponent<PA>(), nullptr);
  EXPECT_EQ(one.GetStaticIndex<PA>(), two.GetStaticIndex<PA>());
  EXPECT_EQ(CComponentContainer::GetComponentTypeIndex(dtl::TypeId<PA>::Get()), one.GetStaticIndex<PA>());
  EXPECT_NE(one.GetStaticIndex<PA>(), one.GetStaticIndex<PB>());
}

TEST(ComponentContainer, ASecondComponentOfOneClassIsRefusedAndDestroyed) {
  Log().clear();
  test::AssertCapture asserts;
  CComponentContainer box;
  PA* first = Make<PA>();
  EXPECT_TRUE(box.AddComponent(first));
  EXPECT_TRUE(box.AddComponent(first));  // the same object again changes nothing
  EXPECT_FALSE(box.AddComponent(Make<PA>()));
  EXPECT_EQ(asserts.Reports().size(), 1u);
  EXPECT_EQ(Log(), (std::vector<std::string>{"A"}));
  EXPECT_EQ(box.GetComponent<PA>(), first);
  EXPECT_FALSE(box.AddComponent<PB>(nullptr));
}

int gManyDestroyed = 0;
template <int N>
struct Many {
  ~Many() { ++gManyDestroyed; }
};

template <int... N>
void AskFor(std::integer_sequence<int, N...>, std::vector<u32>& out) {
  CComponentContainer box;
  (out.push_back(box.GetStaticIndex<Many<N>>()), ...);
}

// The class table is the program's own and is never emptied: this test fills it, so it runs in a
// process of its own (a fresh one, not a fork of this one), where it also finds the table empty.
// Filled here, it would leave every class a later test attaches without a slot.
TEST(ComponentContainer, ClassesNeverShareASlotAndThoseBeyondTheTableAreRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The game's 41 classes fit; a run that asks for more gets no index rather than a shared one.
        std::vector<u32> indexes;
        AskFor(std::make_integer_sequence<int, 41>(), indexes);
        std::vector<u32> sorted = indexes;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
        EXPECT_LT(sorted.back(), CComponentContainer::kMaxComponentTypes);

        test::AssertCapture asserts;
        indexes.clear();
        AskFor(std::make_integer_sequence<int, 60>(), indexes);
        EXPECT_EQ(indexes[59], CComponentContainer::kNoIndex);
        EXPECT_FALSE(asserts.Reports().empty());
        CComponentContainer box;
        gManyDestroyed = 0;
        EXPECT_FALSE(box.AddComponent(cfg::CreateObject<Many<59>>(0)));
        EXPECT_EQ(gManyDestroyed, 1);
        EXPECT_EQ(box.GetComponent<Many<59>>(), nullptr);
        box.RemoveComponent<Many<59>>();
        asserts.Clear();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
