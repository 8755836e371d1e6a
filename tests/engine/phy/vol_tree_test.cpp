#include "phy/col/VolTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/phy/RecordingDrawer.h"
#include "phy/col/BoundingVolume.h"
#include "phy/col/IDebugDrawer.h"
#include "support/AllocatorScope.h"
#include "support/BudgetAllocator.h"

namespace qoz::phy::col {
namespace {

using V3 = GVec3<float>;
using Node = VolTree::Node;
using Item = VolTree::Item;

FixedVol<float> Box(V3 lo, V3 hi) {
  FixedVol<float> v;
  ToFixedVol(TBoundingVolume::Box(lo, hi), v);
  return v;
}

Item* Add(VolTree& t, uintptr_t id, V3 lo, V3 hi) {
  Item* it = t.AddItem(reinterpret_cast<void*>(id));
  EXPECT_NE(it, nullptr);
  it->mVolume = Box(lo, hi);
  return it;
}

void Update(VolTree& t) {
  t.FlushPending(false);
  TUpdateWalk w{&t};
  ASSERT_TRUE(t.Walk(w));
}

std::vector<uintptr_t> Gather(VolTree& t) {
  dtl::vector<void*> out;
  EXPECT_TRUE(GatherItems(t, out));
  std::vector<uintptr_t> ids;
  for (u32 i = 0; i < out.size(); ++i) ids.push_back(reinterpret_cast<uintptr_t>(out[i]));
  std::sort(ids.begin(), ids.end());
  return ids;
}

u32 Depth(const Node* n) { return n->HasChildren() ? 1 + std::max(Depth(n->mLeft), Depth(n->mRight)) : 1; }

// Every item lies within its node's volume and each ancestor's.
void ExpectContained(const Node* n) {
  n->mItemList.ForEach([n](Item* it) {
    EXPECT_EQ(it->mNode, n);
    for (const Node* a = n; a; a = a->mParent)
      for (u32 x = 0; x < kNumBoundAxes; ++x) {
        EXPECT_LE(a->mVolume.mAxis[x].min, it->mVolume.mAxis[x].min);
        EXPECT_GE(a->mVolume.mAxis[x].max, it->mVolume.mAxis[x].max);
      }
  });
  if (n->HasChildren()) {
    EXPECT_EQ(n->mLeft->mParent, n);
    ExpectContained(n->mLeft);
    ExpectContained(n->mRight);
  }
}

TEST(VolTree, SplitsOnlyPastTheLeafLimitAndWideHalves) {
  VolTree t;
  ASSERT_TRUE(t.Init(3, 4, 1.0f));
  for (int i = 0; i < 4; ++i) Add(t, i + 1, V3(i * 10.f, 0, 0), V3(i * 10.f + 1, 1, 1));
  Update(t);
  EXPECT_FALSE(t.mRoot->HasChildren()) << "exactly the limit is not split";
  Item* fifth = Add(t, 5, V3(40, 0, 0), V3(41, 1, 1));
  (void)fifth;
  Update(t);
  ASSERT_TRUE(t.mRoot->HasChildren());
  EXPECT_EQ(t.mRoot->GetAxis(), 0u);
  EXPECT_EQ(Gather(t), (std::vector<uintptr_t>{1, 2, 3, 4, 5}));
  ExpectContained(t.mRoot);

  // Halves no wider than the minimum extent stay together; so do items all wider than an eighth.
  VolTree narrow;
  ASSERT_TRUE(narrow.Init(3, 1, 100.0f));
  for (int i = 0; i < 6; ++i) Add(narrow, i + 1, V3(i * 10.f, 0, 0), V3(i * 10.f + 1, 1, 1));
  Update(narrow);
  EXPECT_FALSE(narrow.mRoot->HasChildren());
  VolTree wide;
  ASSERT_TRUE(wide.Init(3, 1, 0.1f));
  for (int i = 0; i < 6; ++i) Add(wide, i + 1, V3(i * 1.f, 0, 0), V3(i * 1.f + 4, 1, 1));
  Update(wide);
  EXPECT_FALSE(wide.mRoot->HasChildren());
  EXPECT_EQ(wide.mRoot->mItemList.mCount, 6u);
  // The split counter grows at every attempt, also when nothing is split.
  const u32 before = wide.mRoot->mFlags >> 16;
  wide.mRoot->mFlags |= VolTree::kDirty;
  wide.mMaxLeafItems = 0;
  wide.UpdateNode(wide.mRoot);
  EXPECT_EQ((wide.mRoot->mFlags >> 16), before + 1);
  Node lone{};
  lone.mRange = {1, 0};
  wide.SplitNode(&lone);
  EXPECT_EQ(lone.mFlags, VolTree::kSplitCounterStep);
}

TEST(VolTree, MovesRequeueOnlyWhenLeavingTheNode) {
  VolTree t;
  ASSERT_TRUE(t.Init(3, 2, 1.0f));
  std::vector<Item*> items;
  for (int i = 0; i < 8; ++i) items.push_back(Add(t, i + 1, V3(i * 10.f, 0, 0), V3(i * 10.f + 2, 1, 1)));
  Update(t);
  ASSERT_TRUE(t.mRoot->HasChildren());
  Item* it = items[0];
  Node* home = it->mNode;
  it->mVolume = Box(V3(0.5f, 0, 0), V3(1.5f, 1, 1));
  EXPECT_FALSE(t.ItemMoved(it));
  EXPECT_EQ(it->mNode, home);
  it->mVolume = Box(V3(75, 0, 0), V3(76, 1, 1));
  EXPECT_TRUE(t.ItemMoved(it));
  EXPECT_EQ(it->mNode, t.mPending);
  EXPECT_TRUE(t.ItemMoved(it)) << "already pending";
  Update(t);
  ExpectContained(t.mRoot);
  EXPECT_EQ(Gather(t).size(), 8u);

  // Parked items are never re-queued.
  Item* parked = Add(t, 99, V3(), V3(1, 1, 1));
  t.mPending->mItemList.Remove(parked);
  t.mParked->mItemList.PushBack(parked);
  parked->mNode = t.mParked;
  parked->mVolume = Box(V3(500, 0, 0), V3(501, 1, 1));
  EXPECT_FALSE(t.ItemMoved(parked));
}

TEST(VolTree, HintsReturnAnItemToTheNearestAncestorHoldingIt) {
  VolTree t;
  ASSERT_TRUE(t.Init(1, 1, 0.5f));
  std::vector<Item*> items;
  for (int i = 0; i < 8; ++i) items.push_back(Add(t, i + 1, V3(i * 10.f, 0, 0), V3(i * 10.f + 1, 1, 1)));
  Update(t);
  Item* it = items[3];
  Node* leaf = it->mNode;
  ASSERT_NE(leaf, t.mRoot);
  // Still inside the root's volume, outside its leaf's.
  it->mVolume = Box(V3(33, 0, 0), V3(34, 1, 1));
  ASSERT_TRUE(t.ItemMoved(it));
  ASSERT_NE(it->mHint, nullptr);
  EXPECT_EQ(t.FlushPending(true), 0u) << "an ancestor took it, not the root's re-insertion";
  bool ancestor = false;
  for (Node* n = leaf->mParent; n; n = n->mParent) ancestor |= n == it->mNode;
  EXPECT_TRUE(ancestor);
  for (u32 x = 0; x < kNumBoundAxes; ++x) EXPECT_LE(it->mNode->mVolume.mAxis[x].min, it->mVolume.mAxis[x].min);
  // Without hints every pending item goes to the root.
  it->mVolume = Box(V3(200, 0, 0), V3(201, 1, 1));
  ASSERT_TRUE(t.ItemMoved(it));
  EXPECT_EQ(t.FlushPending(false), 1u);
  EXPECT_EQ(it->mNode, t.mRoot);
  EXPECT_EQ(it->mHint, nullptr);
}

TEST(VolTree, RemovingALeafsLastItemCollapsesItsParent) {
  VolTree t;
  ASSERT_TRUE(t.Init(1, 1, 0.5f));
  Item* a = Add(t, 1, V3(0, 0, 0), V3(1, 1, 1));
  Item* b = Add(t, 2, V3(10, 0, 0), V3(11, 1, 1));
  Update(t);
  ASSERT_TRUE(t.mRoot->HasChildren());
  ASSERT_NE(a->mNode, b->mNode);
  t.RemoveItem(a);
  EXPECT_FALSE(t.mRoot->HasChildren());
  EXPECT_EQ(b->mNode, t.mRoot);
  EXPECT_EQ(Gather(t), (std::vector<uintptr_t>{2}));

  // A moved item's old leaf collapses while the item is pending: its hint must not name the freed
  // node, and a flush with hints is safe.
  Item* c = Add(t, 3, V3(20, 0, 0), V3(21, 1, 1));
  Update(t);
  ASSERT_TRUE(t.mRoot->HasChildren());
  c->mVolume = Box(V3(500, 0, 0), V3(501, 1, 1));
  ASSERT_TRUE(t.ItemMoved(c));
  EXPECT_FALSE(t.mRoot->HasChildren());
  EXPECT_EQ(c->mHint, t.mRoot);
  t.FlushPending(true);
  EXPECT_EQ(c->mNode, t.mRoot);
}

TEST(VolTree, WalksReachEveryItemOfATreeDeeperThanFortySixLevels) {
  VolTree t;
  ASSERT_TRUE(t.Init(1, 1, 1e-6f));
  // Each new item lies beyond all others: it runs down the right edge and splits the last leaf,
  // one level per item.
  std::vector<uintptr_t> ids;
  for (int i = 0; i < 90; ++i) {
    Add(t, i + 1, V3(static_cast<float>(i), 0, 0), V3(i + 0.01f, 1, 1));
    ids.push_back(i + 1);
    Update(t);
  }
  EXPECT_GT(Depth(t.mRoot), 60u);
  EXPECT_EQ(Gather(t), ids);
  ExpectContained(t.mRoot);
}

// The kept child's children were split on its own axis, which the node takes over with them.
TEST(VolTree, PruningAnEmptyChildTakesOverTheKeptChildsAxis) {
  VolTree t;
  t.Init(3, 2, 1.0f);
  // A column of boxes along y at x 0 and a short row far along x: the root splits on x, the column's
  // side then on y.
  for (uintptr_t i = 0; i < 8; ++i) {
    const float y = 20.0f * float(i);
    Add(t, i + 1, V3(0, y, 0), V3(1, y + 1, 1));
  }
  for (uintptr_t i = 0; i < 3; ++i) Add(t, 100 + i, V3(300.0f + float(i), 0, 0), V3(301.0f + float(i), 1, 1));
  Update(t);
  Node* root = t.mRoot;
  ASSERT_TRUE(root->HasChildren());
  Node* keep = root->mLeft->HasChildren() ? root->mLeft : root->mRight;
  Node* drop = keep == root->mLeft ? root->mRight : root->mLeft;
  ASSERT_TRUE(keep->HasChildren());
  ASSERT_FALSE(drop->HasChildren());
  ASSERT_NE(keep->GetAxis(), root->GetAxis()) << "the fixture needs two different split axes";
  // Empty the leaf by hand (a removal would collapse the root instead).
  drop->mItemList.ForEach([&](Item* it) {
    drop->mItemList.Remove(it);
    root->mItemList.PushBack(it);
    it->mNode = root;
  });
  const u32 axis = keep->GetAxis();
  const Range<float> range = keep->mRange, split = keep->mSplit;
  Node* const grandLeft = keep->mLeft;
  ASSERT_TRUE(t.PruneEmptyChild(root));
  EXPECT_EQ(root->mLeft, grandLeft);
  EXPECT_EQ(root->GetAxis(), axis);
  EXPECT_EQ(root->mRange.min, range.min);
  EXPECT_EQ(root->mRange.max, range.max);
  EXPECT_EQ(root->mSplit.min, split.min);
  EXPECT_EQ(root->mSplit.max, split.max);
  t.RefitNode(root);
  EXPECT_EQ(root->mSplit.min, root->mRight->mVolume.mAxis[axis].min);
  EXPECT_EQ(root->mSplit.max, root->mLeft->mVolume.mAxis[axis].max);
  ExpectContained(root);
}

// A volume that is not finite (NaN or infinite bounds, from a body whose state overflowed) must not
// reach the splits: the tree parks it, keeps the others, and takes it back once it is finite again.
TEST(VolTree, NonFiniteVolumesAreParkedAndReturnWhenFinite) {
  const float nan = std::nanf(""), inf = INFINITY;
  struct Case {
    const char* name;
    V3 lo, hi;
  };
  const Case cases[] = {{"nan", V3(nan, nan, nan), V3(nan, nan, nan)},
                        {"nan on one axis", V3(0, nan, 0), V3(1, 1, 1)},
                        {"infinite", V3(-inf, 0, 0), V3(inf, 1, 1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VolTree t;
    ASSERT_TRUE(t.Init(3, 2, 0.01f));
    for (int i = 0; i < 12; ++i) Add(t, i + 1, V3(i * 3.f, 0, 0), V3(i * 3.f + 1, 1, 1));
    Item* bad = Add(t, 99, c.lo, c.hi);
    Update(t);
    EXPECT_EQ(bad->mNode, t.mParked);
    ExpectContained(t.mRoot);
    EXPECT_EQ(Gather(t).size(), 12u);
    // Still not finite: it stays parked; finite again: its owner brings it back to the tree.
    EXPECT_FALSE(t.ItemMoved(bad));
    EXPECT_FALSE(t.Unpark(bad));
    bad->mVolume = Box(V3(5, 0, 0), V3(6, 1, 1));
    EXPECT_FALSE(t.ItemMoved(bad));
    EXPECT_TRUE(t.Unpark(bad));
    Update(t);
    EXPECT_EQ(Gather(t).size(), 13u);
    ExpectContained(t.mRoot);
    // And a tree item that turns non-finite leaves the tree on its next move.
    bad->mVolume = Box(c.lo, c.hi);
    EXPECT_TRUE(t.ItemMoved(bad));
    Update(t);
    EXPECT_EQ(bad->mNode, t.mParked);
    EXPECT_EQ(Gather(t).size(), 12u);
    t.RemoveItem(bad);
  }
}

TEST(VolTree, NoMemoryForAnItemAnswersNull) {
  test::BudgetAllocatorFactory factory;
  test::AllocatorScope scope("budget-alloc");
  {
    VolTree t;
    ASSERT_TRUE(t.Init(3, 8, 4.0f));
    test::BudgetAllocator::Budget() = 0;
    EXPECT_EQ(t.AddItem(reinterpret_cast<void*>(1)), nullptr);
    test::BudgetAllocator::Budget() = -1;
    EXPECT_TRUE(Gather(t).empty());
    Add(t, 2, V3(0, 0, 0), V3(1, 1, 1));
    EXPECT_EQ(Gather(t), std::vector<uintptr_t>{2});
  }
}

TEST(VolTree, DebugDrawing) {
  VolTree t;
  ASSERT_TRUE(t.Init(3, 1, 0.5f));
  Add(t, 1, V3(0, 0, 0), V3(1, 1, 1));
  Add(t, 2, V3(10, 0, 0), V3(11, 1, 1));
  Update(t);
  test::RecordingDrawer d;
  DrawVolTree(t, &d, VolTree::kDrawNodes | VolTree::kDrawNodeLabels);
  ASSERT_EQ(d.Count("box"), 3u);
  EXPECT_EQ(d.Count("text"), 0u) << "no engine-wide drawer: labels are skipped";
  // Post-order: the root comes last with depth 1.
  EXPECT_FLOAT_EQ(d.calls.back().colour.y, 0.8f);
  EXPECT_FLOAT_EQ(d.calls[0].colour.z, 0.4f);
  test::RecordingDrawer labels;
  SetDebugDraw(&labels);
  d.calls.clear();
  DrawVolTree(t, &d, VolTree::kDrawNodes | VolTree::kDrawNodeLabels | VolTree::kDrawItems);
  SetDebugDraw(nullptr);
  EXPECT_EQ(labels.Count("text"), 3u);
  EXPECT_EQ(d.Count("box"), 5u);
}

}  // namespace
}  // namespace qoz::phy::col
