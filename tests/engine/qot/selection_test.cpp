// Selections: what is selected after each change, what the objects and the listeners hear, and the
// neutral answers of the empty handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qot/bindings/TBindManager.h"
#include "qot/bindings/qotSelection.h"
#include "qot/ptable/CPropHolder.h"

namespace {
using namespace qoz;
using namespace qoz::qot;
using NS = HashStringNS;

struct CThing {
  const char* mName;
};
struct COther {};

// Records every action run on a CThing with the selection name it carried.
std::vector<std::string> gActions;

bool ThingAction(u32, CPropTable& params, void* object, const NS& name) {
  NS selection;
  params.GetValue<NS>("SelectionName", selection);
  gActions.push_back(std::string(name.c_str()) + " " + static_cast<CThing*>(object)->mName + " [" +
                     selection.c_str() + "]");
  return true;
}

// Listener calls as "+a+b -c".
struct CRecorder {
  std::vector<std::string> mCalls;
  void OnChange(CSelection::TRun added, CSelection::TRun removed) {
    std::string text;
    for (u32 i = 0; i < added.size(); ++i) text += "+" + std::string(static_cast<const CThing*>(added[i].GetConstObject())->mName);
    text += " ";
    for (u32 i = 0; i < removed.size(); ++i)
      text += "-" + std::string(static_cast<const CThing*>(removed[i].GetConstObject())->mName);
    mCalls.push_back(text);
  }
  CSelection::TListener Listener() { return CSelection::TListener(this, &CRecorder::OnChange); }
};

class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreatePropHolder());
    SetExposeHooks(nullptr);
    ASSERT_EQ(CreateBindings(), 1);
    mMethods.mDoAction = TBindActionHandler(&ThingAction);
    ASSERT_TRUE(RegisterBindings(dtl::TypeId<CThing>::Id(), mMethods));
    gActions.clear();
    mSel = qotSelection(CSelection::Create("Editor"));
    ASSERT_TRUE(mSel.IsValid());
    mSel.AddListener(mRec.Listener());
  }
  void TearDown() override {
    mSel = qotSelection();
    DestroyBindings();
  }

  TBindingMethods mMethods;
  qotSelection mSel;
  CRecorder mRec;
  CThing a{"a"}, b{"b"}, c{"c"};
  qotBindedObj A = qotBindedObj::Make(&a), B = qotBindedObj::Make(&b), C = qotBindedObj::Make(&c);
  const u32 kThing = dtl::TypeId<CThing>::Id();
};

TEST_F(Selection, SelectReplacesTheWholeSelectionAndAnnouncesOnlyChanges) {
  mSel.Select(A);
  EXPECT_EQ(gActions, (std::vector<std::string>{"_OnSelected a [Editor]"}));
  EXPECT_EQ(mRec.mCalls, (std::vector<std::string>{"+a "}));

  // The only selected object again: nothing recorded, nothing announced.
  mSel.Select(A);
  EXPECT_EQ(gActions.size(), 1u);
  EXPECT_EQ(mRec.mCalls.size(), 1u);

  ASSERT_TRUE(mSel.Insert(B, 5));
  ASSERT_TRUE(mSel.Insert(C, 0));
  gActions.clear();
  mRec.mCalls.clear();
  // A stays without a new "_OnSelected"; the others leave in list order; the added run is empty.
  mSel.Select(A);
  EXPECT_EQ(gActions, (std::vector<std::string>{"_OnUnselected c [Editor]", "_OnUnselected b [Editor]"}));
  EXPECT_EQ(mRec.mCalls, (std::vector<std::string>{" -c-b"}));
  EXPECT_EQ(mSel.Get()->GetCount(), 1u);
  EXPECT_EQ(mSel.GetSelected(0), A);
}

TEST_F(Selection, ClearDeselectsInOrderAndAnEmptyClearIsSilent) {
  mSel.Clear();
  EXPECT_TRUE(mRec.mCalls.empty());
  mSel.Insert(A, 0);
  mSel.Insert(B, 1);
  gActions.clear();
  mRec.mCalls.clear();
  mSel.Clear();
  EXPECT_EQ(gActions, (std::vector<std::string>{"_OnUnselected a [Editor]", "_OnUnselected b [Editor]"}));
  EXPECT_EQ(mRec.mCalls, (std::vector<std::string>{" -a-b"}));
  EXPECT_EQ(mSel.GetSelected(0), qotBindedObj());
}

TEST_F(Selection, InsertFindAndGetSelectedFollowTheFirstItemAtAnAddress) {
  const qotBindedObj aAsOther(dtl::TypeId<COther>::Id(), nullptr, &a, &a);
  ASSERT_TRUE(mSel.Insert(A, 0));
  EXPECT_FALSE(mSel.Insert(A, 0));          // same address and type
  EXPECT_TRUE(mSel.Insert(aAsOther, 9));    // same address, another type: a second item
  EXPECT_EQ(mSel.Get()->GetCount(), 2u);
  EXPECT_EQ(mSel.Find(&a, kThing), 0);
  // Only the first item at an address is looked at.
  EXPECT_EQ(mSel.Find(&a, dtl::TypeId<COther>::Id()), -1);
  EXPECT_FALSE(mSel.IsSelected(&a, dtl::TypeId<COther>::Id()));
  EXPECT_EQ(mSel.Find(&b, kThing), -1);

  // The last item, by type or of any type; an insertion at the front does not change it.
  EXPECT_EQ(mSel.GetSelected(0), aAsOther);
  EXPECT_EQ(mSel.GetSelected(kThing), A);
  ASSERT_TRUE(mSel.Insert(B, 0));
  EXPECT_EQ(mSel.GetSelected(0), aAsOther);
  EXPECT_EQ(mSel.GetSelected(kThing), A);
  EXPECT_EQ(mSel.GetSelected(12345), qotBindedObj());
}

TEST_F(Selection, RemoveIsSilent) {
  mSel.Insert(A, 0);
  mSel.Insert(B, 1);
  gActions.clear();
  mRec.mCalls.clear();
  EXPECT_TRUE(mSel.Remove(&a));
  EXPECT_FALSE(mSel.Remove(&a));
  EXPECT_TRUE(gActions.empty());
  EXPECT_TRUE(mRec.mCalls.empty());
  EXPECT_EQ(mSel.Get()->GetCount(), 1u);
}

TEST_F(Selection, ReadOnlyObjectsAndTypesWithoutHandlersAreSelectedQuietly) {
  COther other;
  mSel.RemoveListener(mRec.Listener());  // it names CThings only
  mSel.Select(qotBindedObj::MakeConst(&a));
  mSel.Insert(qotBindedObj::Make(&other), 1);
  EXPECT_TRUE(gActions.empty());
  EXPECT_EQ(mSel.Get()->GetCount(), 2u);
}

struct CCollect : TSelectionItemPred {
  qotSelection mSel;
  std::vector<const void*> mSeen;
  bool mDropFirst = false;
  void operator()(qotBindedObj item) override {
    mSeen.push_back(item.GetConstObject());
    if (mDropFirst) mSel.Remove(item.GetConstObject());
  }
};

TEST_F(Selection, ForEachFiltersByTypeAndSurvivesAVisitorThatRemoves) {
  COther other;
  mSel.RemoveListener(mRec.Listener());
  mSel.Insert(A, 0);
  mSel.Insert(qotBindedObj::Make(&other), 1);
  mSel.Insert(B, 2);
  CCollect all;
  mSel.ForEach(all, 0);
  EXPECT_EQ(all.mSeen, (std::vector<const void*>{&a, &other, &b}));
  CCollect things;
  mSel.ForEach(things, kThing);
  EXPECT_EQ(things.mSeen, (std::vector<const void*>{&a, &b}));

  CCollect dropping;
  dropping.mSel = mSel;
  dropping.mDropFirst = true;
  mSel.ForEach(dropping, 0);
  EXPECT_EQ(dropping.mSeen.size(), 2u);  // the count is kept, and the walk stops at the end of the list
  EXPECT_EQ(mSel.Get()->GetCount(), 1u);
}

// A listener that removes itself and drops the last handle to the selection during the announcement.
struct CLeaver {
  qotSelection mSel;
  int mCalls = 0;
  void OnChange(CSelection::TRun, CSelection::TRun) {
    ++mCalls;
    mSel.RemoveListener(CSelection::TListener(this, &CLeaver::OnChange));
    mSel = qotSelection();
  }
};

TEST_F(Selection, ListenersAreUniqueAndMayLeaveDuringTheCall) {
  mSel.AddListener(mRec.Listener());  // already listed
  mSel.Select(A);
  EXPECT_EQ(mRec.mCalls.size(), 1u);
  mSel.RemoveListener(mRec.Listener());
  mSel.Select(B);
  EXPECT_EQ(mRec.mCalls.size(), 1u);

  CLeaver leaver;
  CRecorder after;
  leaver.mSel = mSel;
  mSel.AddListener(CSelection::TListener(&leaver, &CLeaver::OnChange));
  mSel.AddListener(after.Listener());
  mSel = qotSelection();  // the leaver now holds the only handle
  leaver.mSel.Select(C);
  EXPECT_EQ(leaver.mCalls, 1);
  EXPECT_EQ(after.mCalls, (std::vector<std::string>{"+c -b"}));  // still called in the same pass
  EXPECT_FALSE(leaver.mSel.IsValid());
}

TEST(SelectionHandle, EmptyHandleGivesNeutralAnswers) {
  qotSelection empty;
  CThing t{"t"};
  const qotBindedObj obj = qotBindedObj::Make(&t);
  CCollect pred;
  empty.Select(obj);
  empty.Clear();
  empty.ForEach(pred, 0);
  empty.AddListener(CSelection::TListener());
  empty.RemoveListener(CSelection::TListener());
  EXPECT_TRUE(empty.GetName().IsEmpty());
  EXPECT_FALSE(empty.Insert(obj, 0));
  EXPECT_FALSE(empty.Remove(&t));
  EXPECT_FALSE(empty.IsSelected(&t, obj.GetType()));
  EXPECT_EQ(empty.Find(&t, obj.GetType()), -1);
  EXPECT_EQ(empty.GetSelected(0), qotBindedObj());
  EXPECT_TRUE(pred.mSeen.empty());
}

}  // namespace
