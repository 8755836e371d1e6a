#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/AllocatorScope.h"
#include "support/BudgetAllocator.h"
#include "qot/bindings/TBindManager.h"
#include "qot/mem/memory.h"
#include "qot/strings/HashString.h"
#include "qot/bindings/qotBindedObj.h"
#include "qot/ptable/CPropTable.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using NS = HashStringNS;

// A lamp exposed through the manager: two properties, two actions.
struct CLamp {
  float mPower = 1.0f;
  NS mName = "lamp";
  bool mOn = false;
  int mBlinks = 0;
};

// The lamp's reflection, as the subsystem that owns lamps would write it. It records what ran.
struct CLampBindings;
std::vector<const CLampBindings*> gCallOrder;

struct CLampBindings {
  std::vector<std::string> mLog;
  bool mAnswer = true;
  TBindingMethods mMethods;

  CLampBindings() {
    mMethods.mGetProperties = TBindGetHandler(this, &CLampBindings::GetProperties);
    mMethods.mSetProperties = TBindSetHandler(this, &CLampBindings::SetProperties);
    mMethods.mGetActions = TBindGetHandler(this, &CLampBindings::GetActions);
    mMethods.mDoAction = TBindActionHandler(this, &CLampBindings::DoAction);
  }

  bool GetProperties(u32, CPropTable& out, const void* object) {
    mLog.push_back("get");
    gCallOrder.push_back(this);
    const CLamp* lamp = static_cast<const CLamp*>(object);
    out.Add("Power", lamp->mPower);
    out.Add("Name", lamp->mName);
    return mAnswer;
  }
  bool SetProperties(u32, CPropTable& in, void* object) {
    mLog.push_back("set");
    if (!object) return mAnswer;
    CLamp* lamp = static_cast<CLamp*>(object);
    in.GetValue<float>("Power", lamp->mPower);
    in.GetValue<NS>("Name", lamp->mName);
    return mAnswer;
  }
  bool GetActions(u32, CPropTable& out, const void*) {
    mLog.push_back("actions");
    out.Add("Toggle", NS("Switches the lamp"));
    out.Add("Blink", NS("Blinks n times"));
    return mAnswer;
  }
  bool DoAction(u32, CPropTable& params, void* object, const NS& name) {
    mLog.push_back("do " + std::string(name.c_str()));
    CLamp* lamp = static_cast<CLamp*>(object);
    if (name == NS("Toggle")) {
      lamp->mOn = !lamp->mOn;
      return mAnswer;
    }
    if (name == NS("Blink")) {
      int n = 0;
      if (!params.GetValue<int>("Times", n)) return false;
      lamp->mBlinks += n;
      return mAnswer;
    }
    return false;
  }
};

struct THooks {
  static inline std::vector<u32> sRefreshed;
  static inline std::vector<qotBindedObj> sNotified;
  static inline int sCreated = 0, sDestroyed = 0;
  static void Create() { ++sCreated; }
  static void Destroy() { ++sDestroyed; }
  static void Refresh(u32 type) { sRefreshed.push_back(type); }
  static void Notify(const qotBindedObj& o) { sNotified.push_back(o); }
};

class Bindings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreatePropHolder());
    THooks::sRefreshed.clear();
    THooks::sNotified.clear();
    THooks::sCreated = THooks::sDestroyed = 0;
    mHooks.mCreateCore = &THooks::Create;
    mHooks.mDestroyCore = &THooks::Destroy;
    mHooks.mRefreshType = &THooks::Refresh;
    mHooks.mNotifyObject = &THooks::Notify;
    SetExposeHooks(&mHooks);
    EXPECT_EQ(CreateBindings(), 1);
    ASSERT_NE(GetBindManager(), nullptr);
    EXPECT_EQ(THooks::sCreated, 1);
  }
  void TearDown() override {
    THooks::sNotified.clear();
    DestroyBindings();
    EXPECT_EQ(GetBindManager(), nullptr);
    EXPECT_EQ(THooks::sDestroyed, 1);
    SetExposeHooks(nullptr);
  }

  TExposeHooks mHooks;
  const u32 kLampType = dtl::TypeId<CLamp>::Id();
};

TEST(BindingsWithoutManager, EverythingAnswersFalse) {
  ASSERT_EQ(GetBindManager(), nullptr);
  CLampBindings b;
  CLamp lamp;
  CPropTable t;
  EXPECT_FALSE(RegisterBindings(5, b.mMethods));
  EXPECT_FALSE(UnregisterBindings(5, b.mMethods));
  EXPECT_FALSE(BindGetProperties(5, t, &lamp, true));
  EXPECT_FALSE(BindSetProperties(5, t, &lamp));
  EXPECT_FALSE(BindGetActions(5, t, &lamp, true));
  EXPECT_FALSE(BindDoAction(5, t, &lamp, "Toggle"));
  EXPECT_TRUE(b.mLog.empty());
}

TEST_F(Bindings, TypeWithoutHandlers) {
  CPropTable out;
  out.Add("stale", 1);
  EXPECT_TRUE(BindGetProperties(12345, out, nullptr, true));
  EXPECT_EQ(out.Size(), 0u);
  EXPECT_TRUE(BindSetProperties(12345, out, nullptr));
  EXPECT_TRUE(BindDoAction(12345, out, nullptr, "x"));
  out.Add("kept", 1);
  EXPECT_TRUE(BindGetActions(12345, out, nullptr, false));
  EXPECT_EQ(out.Size(), 1u);
}

TEST_F(Bindings, EverySetRunsInOrderAndAnswersCombine) {
  CLampBindings first, second;
  second.mAnswer = false;
  EXPECT_TRUE(RegisterBindings(kLampType, first.mMethods));
  EXPECT_TRUE(RegisterBindings(kLampType, second.mMethods));
  EXPECT_EQ(THooks::sRefreshed, (std::vector<u32>{kLampType, kLampType}));

  // Only get-properties filled: the null handlers are skipped.
  CLampBindings partial;
  TBindingMethods onlyGet;
  onlyGet.mGetProperties = partial.mMethods.mGetProperties;
  EXPECT_TRUE(RegisterBindings(kLampType, onlyGet));

  CLamp lamp;
  CPropTable out;
  gCallOrder.clear();
  EXPECT_FALSE(BindGetProperties(kLampType, out, &lamp, true));
  EXPECT_EQ(gCallOrder, (std::vector<const CLampBindings*>{&first, &second, &partial}));
  EXPECT_EQ(out.Size(), 6u);  // three sets listed their two properties each
  EXPECT_EQ(first.mLog, (std::vector<std::string>{"get"}));
  EXPECT_EQ(second.mLog, (std::vector<std::string>{"get"}));
  EXPECT_EQ(partial.mLog, (std::vector<std::string>{"get"}));

  CPropTable params;
  EXPECT_FALSE(BindDoAction(kLampType, params, &lamp, "Toggle"));
  EXPECT_FALSE(lamp.mOn);  // toggled twice
  EXPECT_EQ(first.mLog.back(), "do Toggle");
  EXPECT_EQ(second.mLog.back(), "do Toggle");
  EXPECT_EQ(partial.mLog.size(), 1u);

  EXPECT_EQ(GetBindManager()->GetHolderCount(kLampType), 3u);
}

// An allocator that has no memory to give: every growing container fails.
TEST_F(Bindings, RegisteringWithoutMemoryAnswersFalseAndChangesNothing) {
  test::BudgetAllocatorFactory factory;
  CLampBindings b;
  {
    test::AllocatorScope scope("budget-alloc");
    ASSERT_STREQ(mem::GetActiveAllocator()->GetName(), "BudgetAllocator");
    test::BudgetAllocator::Budget() = 0;
    EXPECT_FALSE(RegisterBindings(kLampType, b.mMethods));
    test::BudgetAllocator::Budget() = -1;
  }
  EXPECT_EQ(GetBindManager()->GetHolderCount(kLampType), 0u);
  EXPECT_TRUE(THooks::sRefreshed.empty());
}

TEST_F(Bindings, TypesSharingABucketStayApart) {
  const u32 a = 2, b = 2 + 64;  // (type >> 1) & 31 is 1 for both
  ASSERT_EQ(TBindManager::BucketOf(a), TBindManager::BucketOf(b));
  CLampBindings ba, bb;
  RegisterBindings(a, ba.mMethods);
  RegisterBindings(b, bb.mMethods);
  CLamp lamp;
  CPropTable out;
  BindGetProperties(a, out, &lamp, true);
  EXPECT_EQ(ba.mLog.size(), 1u);
  EXPECT_TRUE(bb.mLog.empty());
}

TEST_F(Bindings, UnregisterRemovesEveryIdenticalSet) {
  CLampBindings kept, dropped;
  RegisterBindings(kLampType, dropped.mMethods);
  RegisterBindings(kLampType, kept.mMethods);
  RegisterBindings(kLampType, dropped.mMethods);
  RegisterBindings(kLampType + 64, dropped.mMethods);  // same set, another type
  EXPECT_TRUE(UnregisterBindings(kLampType, dropped.mMethods));
  EXPECT_EQ(GetBindManager()->GetHolderCount(kLampType), 1u);
  EXPECT_EQ(GetBindManager()->GetHolderCount(kLampType + 64), 1u);
  EXPECT_EQ(THooks::sRefreshed.back(), kLampType);

  CLamp lamp;
  CPropTable out;
  BindGetProperties(kLampType, out, &lamp, true);
  EXPECT_EQ(kept.mLog.size(), 1u);
  EXPECT_TRUE(dropped.mLog.empty());
}

TEST_F(Bindings, ListingClearsMarksButActionsKeepThem) {
  CLampBindings b;
  RegisterBindings(kLampType, b.mMethods);
  CLamp lamp;
  CPropTable out;
  out.Add("before", 1);
  *out.GetValueW<int>(0) = 2;
  EXPECT_TRUE(BindGetProperties(kLampType, out, &lamp, false));
  ASSERT_EQ(out.Size(), 3u);
  for (u32 i = 0; i < out.Size(); ++i) EXPECT_FALSE(out.IsModified(i));

  CPropTable actions;
  actions.Add("before", 1);
  *actions.GetValueW<int>(0) = 2;
  EXPECT_TRUE(BindGetActions(kLampType, actions, &lamp, false));
  EXPECT_EQ(actions.Size(), 3u);
  EXPECT_TRUE(actions.IsModified(0));
}

TEST_F(Bindings, BoundObjectListsChangesAndRuns) {
  CLampBindings b;
  RegisterBindings(kLampType, b.mMethods);
  CLamp lamp;
  const qotBindedObj obj = qotBindedObj::Make(&lamp);
  ASSERT_TRUE(obj.IsValid());
  EXPECT_EQ(obj.GetType(), kLampType);

  CPropTable props;
  props.Add("junk", 1);
  EXPECT_TRUE(obj.GetProperties(props));
  ASSERT_EQ(props.Size(), 2u);
  EXPECT_EQ(*props.FindValue<float>("Power"), 1.0f);

  // Change a property the way a tool would: edit the listed table and hand it back.
  EXPECT_TRUE(props.FindAndSetValue("Power", 0.25f));
  EXPECT_TRUE(props.FindAndSetValue("Name", NS("desk lamp")));
  EXPECT_TRUE(obj.SetProperties(props));
  EXPECT_EQ(lamp.mPower, 0.25f);
  EXPECT_EQ(lamp.mName, NS("desk lamp"));
  ASSERT_EQ(THooks::sNotified.size(), 1u);
  EXPECT_EQ(THooks::sNotified[0], obj);

  CPropTable actions;
  EXPECT_TRUE(obj.GetActions(actions));
  EXPECT_EQ(actions.Size(), 2u);
  EXPECT_GE(actions.Find<NS>("Toggle"), 0);

  CPropTable params;
  EXPECT_TRUE(obj.DoAction("Toggle", params));
  EXPECT_TRUE(lamp.mOn);
  params.Add("Times", 3);
  EXPECT_TRUE(obj.DoAction("Blink", params));
  EXPECT_EQ(lamp.mBlinks, 3);
  EXPECT_FALSE(obj.DoAction("Explode", params));
  EXPECT_EQ(THooks::sNotified.size(), 1u);  // actions are not announced

  // Failing handlers: listing still answers true, setting answers false and is still announced.
  b.mAnswer = false;
  EXPECT_TRUE(obj.GetProperties(props));
  EXPECT_FALSE(obj.SetProperties(props));
  EXPECT_EQ(THooks::sNotified.size(), 2u);
}

TEST_F(Bindings, EmptyAndReadOnlyBoundObjects) {
  CLampBindings b;
  RegisterBindings(kLampType, b.mMethods);
  CPropTable t;
  t.Add("stale", 1);

  const qotBindedObj empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_FALSE(empty.GetProperties(t));
  EXPECT_FALSE(empty.SetProperties(t));
  EXPECT_FALSE(empty.GetActions(t));
  EXPECT_FALSE(empty.DoAction("Toggle", t));
  EXPECT_EQ(t.Size(), 1u);

  CLamp lamp;
  const qotBindedObj readOnly = qotBindedObj::MakeConst(&lamp);
  EXPECT_TRUE(readOnly.IsReadOnly());
  EXPECT_FALSE(readOnly.SetProperties(t));
  EXPECT_FALSE(readOnly.DoAction("Toggle", t));
  EXPECT_TRUE(b.mLog.empty());
  EXPECT_TRUE(THooks::sNotified.empty());
  EXPECT_TRUE(readOnly.GetProperties(t));
  EXPECT_EQ(t.Size(), 2u);
  EXPECT_TRUE(readOnly.GetActions(t));
  EXPECT_EQ(b.mLog, (std::vector<std::string>{"get", "actions"}));

  // A binding to the type rather than an instance: the handlers get a null object.
  const qotBindedObj typeOnly(kLampType, nullptr, nullptr, nullptr);
  EXPECT_TRUE(typeOnly.SetProperties(t));
  EXPECT_EQ(b.mLog.back(), "set");

  // A type without handlers: listing answers true with an emptied table.
  int other = 0;
  t.Add("stale", 1);
  EXPECT_TRUE(qotBindedObj::Make(&other).GetProperties(t));
  EXPECT_EQ(t.Size(), 0u);
}

// A counted keeper that records its release.
struct CKeeper : public dtl::CRefCount {
  static inline int sReleased = 0;
  void Destroy() override { ++sReleased; }
};

TEST(BoundObject, IdentityAndOwnerCounting) {
  ASSERT_TRUE(CreatePropHolder());
  CKeeper::sReleased = 0;  // counted over the program's life, not this test's
  CKeeper keeper;
  int x = 0, y = 0;
  {
    qotBindedObj a(7, &keeper, &x, &x);
    EXPECT_EQ(keeper.GetRefCount(), 1);
    qotBindedObj b = a;
    EXPECT_EQ(keeper.GetRefCount(), 2);
    qotBindedObj& self = a;
    a = self;  // self-assignment keeps the owner
    EXPECT_EQ(keeper.GetRefCount(), 2);
    b = qotBindedObj();
    EXPECT_EQ(keeper.GetRefCount(), 1);
    EXPECT_EQ(CKeeper::sReleased, 0);

    EXPECT_EQ(qotBindedObj(7, nullptr, nullptr, &x), a);  // owner and write address take no part
    EXPECT_NE(qotBindedObj(8, nullptr, &x, &x), a);
    EXPECT_NE(qotBindedObj(7, nullptr, &y, &y), a);
    EXPECT_EQ(qotBindedObj(qotBindedObj()), qotBindedObj());

    // Stored in a table and in a vector inside a table, the bound object keeps its owner counted.
    CPropTable t;
    t.Add("obj", a);
    dtl::vector<qotBindedObj> list;
    list.push_back(a);
    t.Add("list", list);
    list.clear();
    EXPECT_EQ(keeper.GetRefCount(), 3);
    CPropTable clone = t.Clone();
    EXPECT_EQ(keeper.GetRefCount(), 5);
  }
  EXPECT_EQ(keeper.GetRefCount(), 0);
  EXPECT_EQ(CKeeper::sReleased, 1);
}

}  // namespace
