#include "phy/col/VolTree.h"

#include <cmath>
#include <cstdio>

#include "phy/col/FixedVolOps.h"
#include "phy/col/IDebugDrawer.h"

namespace qoz::phy::col {

namespace {

void Unite(Range<float>& r, float lo, float hi) {
  if (r.min > r.max) {
    r = {lo, hi};
  } else {
    if (lo < r.min) r.min = lo;
    if (hi > r.max) r.max = hi;
  }
}

bool Contains(const FixedVol<float>& outer, const FixedVol<float>& inner) {
  for (u32 a = 0; a < kNumBoundAxes; ++a)
    if (!(outer.mAxis[a].min <= inner.mAxis[a].min && inner.mAxis[a].max <= outer.mAxis[a].max)) return false;
  return true;
}

// An empty axis holds {1, 0}; any other bound must be a number the splits can order and halve.
bool Finite(const FixedVol<float>& v) {
  for (u32 a = 0; a < kNumBoundAxes; ++a)
    if (!std::isfinite(v.mAxis[a].min) || !std::isfinite(v.mAxis[a].max)) return false;
  return true;
}

void UniteVol(FixedVol<float>& v, const FixedVol<float>& o) {
  for (u32 a = 0; a < kNumBoundAxes; ++a)
    if (!o.IsEmpty(a)) v.Extend(a, o.mAxis[a].min, o.mAxis[a].max);
}

}  // namespace

// Item lists

void VolTree::ItemList::PushBack(Item* item) {
  if (!mHead) {
    item->mNext = item->mPrev = item;
    mHead = item;
  } else {
    Item* last = mHead->mPrev;
    item->mPrev = last;
    item->mNext = mHead;
    last->mNext = item;
    mHead->mPrev = item;
  }
  ++mCount;
}

void VolTree::ItemList::PushFront(Item* item) {
  PushBack(item);
  mHead = item;
}

void VolTree::ItemList::Remove(Item* item) {
  if (item->mNext == item) {
    mHead = nullptr;
  } else {
    item->mPrev->mNext = item->mNext;
    item->mNext->mPrev = item->mPrev;
    if (mHead == item) mHead = item->mNext;
  }
  item->mNext = item->mPrev = item;
  --mCount;
}

void VolTree::ItemList::Splice(ItemList& other) {
  if (!other.mHead) return;
  if (!mHead) {
    mHead = other.mHead;
  } else {
    Item* last = mHead->mPrev;
    Item* otherLast = other.mHead->mPrev;
    last->mNext = other.mHead;
    other.mHead->mPrev = last;
    otherLast->mNext = mHead;
    mHead->mPrev = otherLast;
  }
  mCount += other.mCount;
  other.mHead = nullptr;
  other.mCount = 0;
}

// The tree

VolTree::~VolTree() { ReleaseAll(); }

void VolTree::ReleaseAll() {
  // Records have no destructors of their own: dropping the blocks releases them.
  mNodes.destroy();
  mItems.destroy();
  mRoot = mPending = mParked = nullptr;
}

bool VolTree::Init(u32 axisCount, u32 maxLeafItems, float minSplitExtent) {
  ReleaseAll();
  if (!mNodes.init(sizeof(Node), kBlockBytes, "VolTree::mNodes") ||
      !mItems.init(sizeof(Item), kBlockBytes, "VolTree::mItems"))
    return false;
  mRoot = NewNode(nullptr);
  mPending = NewNode(nullptr);
  mParked = NewNode(nullptr);
  mAxisCount = axisCount > kNumBoundAxes ? kNumBoundAxes : axisCount;
  mMaxLeafItems = maxLeafItems;
  mMinSplitExtent = minSplitExtent;
  if (!mPending || !mParked) mRoot = nullptr;
  return mRoot != nullptr;
}

void VolTree::Clear() {
  mRoot = mPending = mParked = nullptr;
  mNodes.reset();
  mItems.reset();
}

VolTree::Node* VolTree::NewNode(Node* parent) {
  Node* n = static_cast<Node*>(mNodes.alloc());
  if (!n) return nullptr;
  n->mFlags = 0;
  n->mUserBits = 0;
  n->mRange = {1.0f, 0.0f};
  n->mSplit = {1.0f, 0.0f};
  n->mTree = this;
  n->mParent = parent;
  n->mLeft = n->mRight = nullptr;
  n->mItemList = ItemList();
  n->mVolume.SetEmpty();
  n->mRefit = 0;
  return n;
}

void VolTree::FreeNode(Node* node) {
  // Pending items may still name the node as the one they left; they must not keep its address.
  mPending->mItemList.ForEach([node](Item* it) {
    if (it->mHint == node) it->mHint = nullptr;
  });
  mNodes.free(node);
}

void VolTree::MoveItem(Item* item, Node* to) {
  to->mItemList.PushBack(item);
  item->mNode = to;
}

VolTree::Item* VolTree::AddItem(void* userData) {
  if (!mPending) return nullptr;
  Item* item = static_cast<Item*>(mItems.alloc());
  if (!item) return nullptr;
  item->mNext = item->mPrev = item;
  item->mUserFlags = 0;
  item->mVolume.SetEmpty();
  item->mNode = nullptr;
  item->mHint = nullptr;
  item->mUserData = userData;
  MoveItem(item, mPending);
  mPending->mFlags |= kDirty;
  mPending->mRefit = 1;
  return item;
}

VolTree::Node* VolTree::Detach(Item* item) {
  Node* node = item->mNode;
  node->mItemList.Remove(item);
  item->mNode = nullptr;
  if (node->mItemList.Empty() && !node->HasChildren() && node->mParent) {
    Node* parent = node->mParent;
    CollapseNode(parent);
    // The old node went back to the pool: its parent, which now holds what was left, stands in.
    return parent;
  }
  node->mFlags |= kDirty;
  return node;
}

bool VolTree::ItemMoved(Item* item) {
  Node* node = item->mNode;
  if (node == mPending) return true;
  if (node == mParked) return false;
  if (!node->mRefit && Contains(node->mVolume, item->mVolume)) return false;
  Node* hint = Detach(item);
  item->mHint = hint;
  MoveItem(item, mPending);
  mPending->mFlags |= kDirty;
  mPending->mRefit = 1;
  return true;
}

bool VolTree::Unpark(Item* item) {
  if (item->mNode != mParked || !Finite(item->mVolume)) return false;
  mParked->mItemList.Remove(item);
  MoveItem(item, mPending);
  mPending->mFlags |= kDirty;
  mPending->mRefit = 1;
  return true;
}

void VolTree::RemoveItem(Item* item) {
  if (!item) return;
  if (item->mNode) Detach(item);
  item->mHint = nullptr;
  mItems.free(item);
}

u32 VolTree::FlushPending(bool useHints) {
  u32 toRoot = 0;
  ItemList& pending = mPending->mItemList;
  while (!pending.Empty()) {
    Item* item = pending.mHead;
    pending.Remove(item);
    // A NaN bound orders against nothing and an infinite one halves into NaN: either would split
    // a leaf without end. Such an item waits outside the tree, pairing with nothing.
    if (!Finite(item->mVolume)) {
      item->mHint = nullptr;
      MoveItem(item, mParked);
      continue;
    }
    Node* target = nullptr;
    if (useHints && item->mHint) {
      for (Node* n = item->mHint->mParent; n; n = n->mParent) {
        if (n->mRefit) continue;
        if (Contains(n->mVolume, item->mVolume)) {
          target = n;
          break;
        }
      }
    }
    item->mHint = nullptr;
    if (target) {
      MoveItem(item, target);
      target->mFlags |= kDirty;
      continue;
    }
    MoveItem(item, mRoot);
    mRoot->mFlags |= kDirty;
    mRoot->mRefit = 1;
    ++toRoot;
  }
  return toRoot;
}

void VolTree::UpdateNode(Node* node) {
  if (node->HasChildren()) {
    SplitNode(node);
  } else if (ChooseSplitAxis(node) > mMaxLeafItems) {
    SplitNode(node);
  }
  node->mFlags &= ~kDirty;
}

u32 VolTree::ChooseSplitAxis(Node* node) {
  FixedVol<float> u;
  u.SetEmpty();
  float sums[kNumBoundAxes] = {};
  u32 count = 0;
  node->mItemList.ForEach([&](Item* it) {
    AddToNodeVolume(it->mVolume, u, sums);
    ++count;
  });
  float split = 0.0f;
  const u32 axis = static_cast<u32>(col::ChooseSplitAxis(mAxisCount, u, sums, count, split));
  node->mFlags = (node->mFlags & ~kAxisMask) | (axis << kAxisShift);
  node->mRange = u.mAxis[axis];
  node->mSplit = {split, split};
  return count;
}

void VolTree::SplitNode(Node* node) {
  const u32 a = node->GetAxis();
  const float r0 = node->mRange.min;
  const float r1 = node->mRange.max;
  const float s = 0.5f * (node->mSplit.min + node->mSplit.max);
  if (node->mItemList.Empty()) {
    node->mFlags += kSplitCounterStep;
    return;
  }
  ItemList left, right;
  Range<float> l = {1.0f, 0.0f};
  Range<float> r = {1.0f, 0.0f};
  u32 counted = 0;
  const float large = 0.125f * (r1 - r0);
  node->mItemList.ForEach([&](Item* it) {
    const float e = it->mVolume.mAxis[a].min;
    const float d = it->mVolume.mAxis[a].max;
    if (d - e >= large) {
      Unite(node->mRange, e, d);
      return;
    }
    ++counted;
    node->mItemList.Remove(it);
    if (0.5f * (e + d) < s) {
      left.PushBack(it);
      Unite(l, e, d);
    } else {
      right.PushBack(it);
      Unite(r, e, d);
    }
  });
  node->mFlags += kSplitCounterStep;
  if (counted == 0) return;
  if (!left.Empty()) Unite(node->mRange, l.min, l.max);
  if (!right.Empty()) Unite(node->mRange, r.min, r.max);
  const float overlap = l.max - r.min;
  const float limit = std::fmax(mMinSplitExtent, overlap);
  if (!node->HasChildren() && counted > mMaxLeafItems && (r.max - r.min > limit || l.max - l.min > limit)) {
    Node* nl = NewNode(node);
    Node* nr = nl ? NewNode(node) : nullptr;
    if (nr) {
      node->mSplit = {r.min, l.max};
      node->mLeft = nl;
      node->mRight = nr;
    } else if (nl) {
      mNodes.free(nl);
    }
  }
  if (node->HasChildren() && (overlap < r.max - r.min || overlap < l.max - l.min)) {
    Unite(node->mSplit, l.max, l.max);
    Unite(node->mSplit, r.min, r.min);
    auto handOver = [](ItemList& list, Node* child) {
      if (list.Empty()) return;
      list.ForEach([child](Item* it) { it->mNode = child; });
      child->mItemList.Splice(list);
      child->mFlags |= kDirty;
      child->mRefit = 1;
    };
    handOver(left, node->mLeft);
    handOver(right, node->mRight);
    return;
  }
  node->mItemList.Splice(left);
  node->mItemList.Splice(right);
}

void VolTree::RefitNode(Node* node) {
  node->mVolume.SetEmpty();
  node->mItemList.ForEach([node](Item* it) { UniteVol(node->mVolume, it->mVolume); });
  const u32 a = node->GetAxis();
  if (node->HasChildren()) {
    UniteVol(node->mVolume, node->mLeft->mVolume);
    UniteVol(node->mVolume, node->mRight->mVolume);
    node->mSplit = {node->mRight->mVolume.mAxis[a].min, node->mLeft->mVolume.mAxis[a].max};
  }
  node->mRange = node->mVolume.mAxis[a];
  node->mRefit = 0;
}

bool VolTree::PruneEmptyChild(Node* node) {
  if (!node->HasChildren()) return false;
  auto empty = [](const Node* n) { return n->mItemList.Empty() && !n->HasChildren(); };
  Node* l = node->mLeft;
  Node* r = node->mRight;
  if (!empty(l) && !empty(r)) return false;
  Node* keep = empty(l) ? r : l;
  keep->mItemList.ForEach([node](Item* it) { it->mNode = node; });
  node->mItemList.Splice(keep->mItemList);
  node->mLeft = keep->mLeft;
  node->mRight = keep->mRight;
  if (node->mLeft) {
    node->mLeft->mParent = node;
    node->mRight->mParent = node;
    // The grandchildren were split on the kept child's axis.
    node->mFlags = (node->mFlags & ~kAxisMask) | (keep->mFlags & kAxisMask);
    node->mRange = keep->mRange;
    node->mSplit = keep->mSplit;
  }
  node->mRefit = 1;
  FreeNode(l);
  FreeNode(r);
  return true;
}

bool VolTree::CollapseNode(Node* node) {
  if (!node->HasChildren()) return false;
  for (Node* child : {node->mLeft, node->mRight}) {
    CollapseNode(child);
    child->mItemList.ForEach([node](Item* it) { it->mNode = node; });
    node->mItemList.Splice(child->mItemList);
  }
  Node* l = node->mLeft;
  Node* r = node->mRight;
  node->mLeft = node->mRight = nullptr;
  FreeNode(l);
  FreeNode(r);
  node->mFlags |= kDirty;
  node->mRefit = 1;
  return true;
}

// Gathering and drawing

namespace {

struct TGatherIterator {
  static constexpr bool kLeave = false;
  static constexpr bool kAllChildren = false;
  dtl::vector<void*>& mOut;
  bool mOk = true;
  bool OnEnter(VolTree::Node* n) {
    n->mItemList.ForEach([this](VolTree::Item* it) {
      if (!mOut.push_back(it->mUserData)) mOk = false;
    });
    return true;
  }
  void OnLeave(VolTree::Node*) {}
};

struct TIteratorDrawDebug {
  static constexpr bool kLeave = true;
  static constexpr bool kAllChildren = false;
  IDebugDrawer* mDrawer;
  u32 mFlags;
  u32 mDepth;
  u32 mAxisCount;
  u32 mMaxLeafItems;

  bool OnEnter(VolTree::Node*) {
    ++mDepth;
    return true;
  }
  void OnLeave(VolTree::Node* n) {
    const float g = std::fmin(static_cast<float>(mDepth) / 5.0f, 1.0f);
    const GVec4<float> depthColour(0.0f, 1.0f - g, g, 1.0f);
    const GVec3<float> centre(0.5f * (n->mVolume.mAxis[0].min + n->mVolume.mAxis[0].max),
                              0.5f * (n->mVolume.mAxis[1].min + n->mVolume.mAxis[1].max),
                              0.5f * (n->mVolume.mAxis[2].min + n->mVolume.mAxis[2].max));
    char text[64];
    if (mFlags & VolTree::kDrawNodes) {
      const bool overfull = (mFlags & VolTree::kDrawOverfullRed) && n->mItemList.mCount > mMaxLeafItems;
      DrawSlabs(mDrawer, n->mVolume.mAxis, overfull ? GVec4<float>(1, 0, 0, 1) : depthColour, mAxisCount);
      if ((mFlags & VolTree::kDrawNodeLabels) && GetDebugDraw()) {
        std::snprintf(text, sizeof(text), "%lx (%x)", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(n)),
                      n->mUserBits);
        GetDebugDraw()->DrawText(centre, text, 0, depthColour, 1.0f, 0);
      }
    }
    if (mFlags & VolTree::kDrawItems) {
      n->mItemList.ForEach([&](VolTree::Item* it) {
        DrawSlabs(mDrawer, it->mVolume.mAxis, GVec4<float>(0, 0, 1, 1), mAxisCount);
        if ((mFlags & VolTree::kDrawItemLabels) && GetDebugDraw()) {
          std::snprintf(text, sizeof(text), "%lx (%lx)",
                        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(it)),
                        static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(it->mUserData)));
          GetDebugDraw()->DrawText(centre, text, 0, GVec4<float>(0, 0, 1, 1), 1.0f, 0);
        }
      });
    }
    --mDepth;
  }
};

}  // namespace

bool GatherItems(VolTree& tree, dtl::vector<void*>& out) {
  TGatherIterator it{out};
  return tree.Walk(it) && it.mOk;
}

void DrawVolTree(VolTree& tree, IDebugDrawer* drawer, u32 flags) {
  if (!drawer) return;
  TIteratorDrawDebug it{drawer, flags, 0, tree.mAxisCount, tree.mMaxLeafItems};
  tree.Walk(it);
}

}  // namespace qoz::phy::col
