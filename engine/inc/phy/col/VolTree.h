#pragma once
// qoz::phy::col::VolTree: a changing set of items, each bounded by an 18-sided volume, in a binary
// tree whose nodes split their items along one bounding axis at a time. The volume-tree broad phase
// and the scene's spatial index each keep one and run their own walks over it with Walk.
#include <cstdint>

#include "phy/col/FixedVol.h"
#include "qot/dtl/rawPool.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::phy::col {

class IDebugDrawer;

class VolTree {
 public:
  struct Node;

  struct Item {
    Item* mNext;
    Item* mPrev;
    u32 mUserFlags;
    FixedVol<float> mVolume;
    Node* mNode;
    Node* mHint;
    void* mUserData;
  };

  // Intrusive circular list of a node's items; mHead->mPrev is the last one.
  struct ItemList {
    Item* mHead = nullptr;
    u32 mCount = 0;

    bool Empty() const { return mHead == nullptr; }
    void PushBack(Item* item);
    void PushFront(Item* item);
    void Remove(Item* item);
    // Moves every item of other to the end of this list.
    void Splice(ItemList& other);
    // Calls fn(item) on each item; fn may unlink the item it is given.
    template <class F>
    void ForEach(F&& fn) const {
      Item* it = mHead;
      for (u32 n = mCount; n > 0; --n) {
        Item* next = it->mNext;
        fn(it);
        it = next;
      }
    }
  };

  struct Node {
    u32 mFlags;
    u32 mUserBits;
    Range<float> mRange;
    Range<float> mSplit;
    VolTree* mTree;
    Node* mParent;
    Node* mLeft;
    Node* mRight;
    ItemList mItemList;
    FixedVol<float> mVolume;
    u8 mRefit;

    bool HasChildren() const { return mLeft != nullptr; }
    u32 GetAxis() const { return (mFlags >> kAxisShift) & 0xF; }
  };

  static constexpr u32 kDirty = 1u;
  static constexpr u32 kAxisShift = 4;
  static constexpr u32 kAxisMask = 0xF0u;
  static constexpr u32 kSplitCounterStep = 0x10000u;
  static constexpr u32 kBlockBytes = 8912;

  // Debug-drawing flags.
  static constexpr u32 kDrawNodes = 1;
  static constexpr u32 kDrawNodeLabels = 2;
  static constexpr u32 kDrawOverfullRed = 4;
  static constexpr u32 kDrawItems = 8;
  static constexpr u32 kDrawItemLabels = 16;

  VolTree() = default;
  ~VolTree();
  VolTree(const VolTree&) = delete;
  VolTree& operator=(const VolTree&) = delete;

  bool Init(u32 axisCount, u32 maxLeafItems, float minSplitExtent);
  void Clear();

  // Null when no item can be allocated. The owner writes the volume, then calls ItemMoved.
  Item* AddItem(void* userData);
  bool ItemMoved(Item* item);
  // The flush parks an item whose volume is not finite (NaN or infinite bounds would split a leaf
  // without end); its owner brings it back once the volume is finite again: true when it did.
  bool Unpark(Item* item);
  void RemoveItem(Item* item);
  u32 FlushPending(bool useHints);

  void UpdateNode(Node* node);
  u32 ChooseSplitAxis(Node* node);
  void SplitNode(Node* node);
  void RefitNode(Node* node);
  bool PruneEmptyChild(Node* node);
  bool CollapseNode(Node* node);

  // The traversal frame. The walker gives:
  //   bool OnEnter(Node*)        false skips the node's subtree;
  //   void OnLeave(Node*)        after the subtree, when kLeave is true;
  //   kAllChildren               true enters both children without the frame's range check.
  // Pending items are flushed to the root first. The stack grows as deep as the tree is; false only
  // when it cannot grow (the walk then ends early).
  template <class W>
  bool Walk(W& walker);

  Node* mRoot = nullptr;
  Node* mPending = nullptr;
  Node* mParked = nullptr;
  u32 mAxisCount = 0;
  u32 mMaxLeafItems = 0xFFFFFFFFu;
  float mMinSplitExtent = 10000.0f;

 private:
  Node* NewNode(Node* parent);
  void FreeNode(Node* node);
  void MoveItem(Item* item, Node* to);
  // Unlinks the item from its node; an emptied leaf collapses its parent, else the node is dirty.
  // Answers the node the item's hint should name (null when the old node went away with nothing
  // left to name).
  Node* Detach(Item* item);
  void ReleaseAll();

  dtl::rawPool mNodes;
  dtl::rawPool mItems;
  dtl::vector<std::uintptr_t> mStack;
};

// The owner's update walk: splits dirty nodes on the way down; on the way up drops an empty child
// and recomputes every volume, so each node's volume holds its whole subtree afterwards. Owners
// that keep data of their own per node derive and extend OnLeave.
struct TUpdateWalk {
  static constexpr bool kLeave = true;
  static constexpr bool kAllChildren = true;
  VolTree* mTree;
  bool OnEnter(VolTree::Node* n) {
    if (n->mFlags & VolTree::kDirty) mTree->UpdateNode(n);
    return true;
  }
  void OnLeave(VolTree::Node* n) {
    mTree->PruneEmptyChild(n);
    mTree->RefitNode(n);
  }
};

// Appends the user data of every item.
bool GatherItems(VolTree& tree, dtl::vector<void*>& out);
// Draws the tree: flags are VolTree::kDraw*.
void DrawVolTree(VolTree& tree, IDebugDrawer* drawer, u32 flags);

template <class W>
bool VolTree::Walk(W& walker) {
  if (!mRoot) return true;
  if (!mPending->mItemList.Empty()) FlushPending(false);
  mStack.clear();
  if (!mStack.push_back(reinterpret_cast<std::uintptr_t>(mRoot))) return false;
  while (!mStack.empty()) {
    const std::uintptr_t top = mStack.back();
    Node* node = reinterpret_cast<Node*>(top & ~std::uintptr_t(1));
    if (top & 1) {
      mStack.pop_back();
      walker.OnLeave(node);
      continue;
    }
    if (!walker.OnEnter(node)) {
      mStack.pop_back();
      continue;
    }
    if constexpr (W::kLeave) {
      mStack.back() = top | 1;
    } else {
      mStack.pop_back();
    }
    if (!node->HasChildren()) continue;
    const bool left = W::kAllChildren || node->mRange.min <= node->mSplit.max;
    const bool right = W::kAllChildren || node->mSplit.min <= node->mRange.max;
    // Left above right, so the left subtree is walked first.
    if (right && !mStack.push_back(reinterpret_cast<std::uintptr_t>(node->mRight))) return false;
    if (left && !mStack.push_back(reinterpret_cast<std::uintptr_t>(node->mLeft))) return false;
  }
  return true;
}

}  // namespace qoz::phy::col
