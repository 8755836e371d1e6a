#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "qot/ptable/CPropTable.h"
#include "qot/ui/IDragListener.h"

namespace {
using namespace qoz;
using namespace qoz::qot::ui;

struct Listener : IDragListener {
  int mCalls = 0;
  std::function<void()> mOnCall;
  void OnDragEvent(CPropTable&) override {
    ++mCalls;
    if (mOnCall) mOnCall();
  }
};

std::vector<IDragListener*> Listed() {
  std::vector<IDragListener*> out;
  for (unsigned i = 0; i < GetDragListenerCount(); ++i) out.push_back(GetDragListener(i));
  return out;
}

class DragListeners : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseDragListeners(); }
  CPropTable mEvent;
};

TEST_F(DragListeners, AddKeepsOneCopyAndRemoveKeepsOrder) {
  Listener a, b, c, never;
  AddDragListener(&a);
  AddDragListener(&b);
  AddDragListener(&a);
  AddDragListener(&c);
  EXPECT_EQ(Listed(), (std::vector<IDragListener*>{&a, &b, &c}));
  RemoveDragListener(&never);
  RemoveDragListener(&b);
  EXPECT_EQ(Listed(), (std::vector<IDragListener*>{&a, &c}));
}

TEST_F(DragListeners, ChangesDuringAPassWaitForItsEnd) {
  Listener a, b, c, d;
  AddDragListener(&a);
  AddDragListener(&b);
  AddDragListener(&c);
  // a removes itself and c (not yet called) and adds d: b is still called, c is not (it was removed
  // before its turn and may be gone), d only from the next pass.
  a.mOnCall = [&] {
    RemoveDragListener(&a);
    RemoveDragListener(&c);
    AddDragListener(&d);
    EXPECT_EQ(Listed(), (std::vector<IDragListener*>{&b}));
  };
  NotifyDragListeners(mEvent);
  EXPECT_EQ(a.mCalls, 1);
  EXPECT_EQ(b.mCalls, 1);
  EXPECT_EQ(c.mCalls, 0);
  EXPECT_EQ(d.mCalls, 0);
  EXPECT_EQ(Listed(), (std::vector<IDragListener*>{&b, &d}));
  NotifyDragListeners(mEvent);
  EXPECT_EQ(d.mCalls, 1);
  EXPECT_EQ(a.mCalls, 1);
}

TEST_F(DragListeners, QueuedChangesKeepTheirOrder) {
  Listener a, b, c;
  AddDragListener(&a);
  AddDragListener(&b);
  // Remove then add: b stays. Add then remove: c never arrives.
  a.mOnCall = [&] {
    RemoveDragListener(&b);
    AddDragListener(&b);
    AddDragListener(&c);
    RemoveDragListener(&c);
  };
  NotifyDragListeners(mEvent);
  EXPECT_EQ(Listed(), (std::vector<IDragListener*>{&a, &b}));
}

TEST_F(DragListeners, ANestedPassLeavesTheQueueToTheOuterOne) {
  Listener a, b;
  AddDragListener(&a);
  int depth = 0;
  a.mOnCall = [&] {
    if (depth++ > 0) return;
    RemoveDragListener(&a);
    AddDragListener(&b);
    NotifyDragListeners(mEvent);
    EXPECT_TRUE(Listed().empty());
  };
  NotifyDragListeners(mEvent);
  EXPECT_EQ(a.mCalls, 1);
  EXPECT_EQ(b.mCalls, 0);
  EXPECT_EQ(Listed(), (std::vector<IDragListener*>{&b}));
}

// A listener that removes and deletes another one before its turn: the deleted one is never reached
// (AddressSanitizer reports a use after free otherwise).
TEST_F(DragListeners, AListenerDeletedDuringAPassIsNotCalled) {
  Listener first, last;
  Listener* doomed = new Listener;
  AddDragListener(&first);
  AddDragListener(doomed);
  AddDragListener(&last);
  first.mOnCall = [&] {
    RemoveDragListener(doomed);
    delete doomed;
    doomed = nullptr;
  };
  NotifyDragListeners(mEvent);
  EXPECT_EQ(first.mCalls, 1);
  EXPECT_EQ(last.mCalls, 1);
  EXPECT_EQ(Listed(), (std::vector<IDragListener*>{&first, &last}));
}

}  // namespace
