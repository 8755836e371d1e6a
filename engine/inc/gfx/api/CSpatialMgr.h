#pragma once
// A scene's spatial index: every node of the scene in a volume tree of 18-sided polytopes. Nodes
// mark their entry dirty when their bounds change; the next update asks each dirty node for its
// bounds and re-homes it in the tree. Renderers collect the visible nodes with a frustum query.
#include "gfx/api/BoundingVolumes.h"
#include "phy/col/VolTree.h"
#include "qot/dtl/svector.h"

namespace qoz::gfx {

class CScnFrame;
class CSpatialMgr;

constexpr u32 kNodeKindCount = 9;

// One scene node's entry: its item in the tree and the world bounds its bounds update wrote.
struct CSpatialNode {
  static constexpr u32 kOnDirtyList = 1;

  CSpatialNode() { mBounds.SetEmpty(); }
  // On the manager's dirty list once until the next update.
  void MarkDirty();
  bool IsDirty() const { return (mFlags & kOnDirtyList) != 0; }
  void SetBounds(const TKDop& bounds) { mBounds = bounds; }
  void CopyBounds(const CSpatialNode& other) { mBounds = other.mBounds; }
  const TKDop& GetBounds() const { return mBounds; }

  phy::col::VolTree::Item* mItem = nullptr;
  u32 mFlags = 0;
  TKDop mBounds;
  CScnFrame* mFrame = nullptr;
  CSpatialMgr* mMgr = nullptr;
  // Place in the manager's list of every entry.
  u32 mIndex = 0;
  // Place in the manager's dirty list while on it: a removal takes it off without a search.
  u32 mDirtyIndex = 0;
};

// The nodes a query found, one list per node kind; the lists keep their storage between frames.
struct TVisibleSet {
  dtl::svector<CScnFrame*> mLists[kNodeKindCount];
  void Clear() {
    for (dtl::svector<CScnFrame*>& l : mLists) l.clear();
  }
};

// Per node kind, the frame-flag bits a node must have and those it must not have to be taken.
struct TKindFilter {
  u32 mRequired[kNodeKindCount] = {};
  u32 mForbidden[kNodeKindCount] = {};
};

class CSpatialMgr : public phy::col::VolTree {
 public:
  struct TQueryCounters {
    u32 mNodesVisited = 0;
    u32 mNodesWithItems = 0;
    u32 mNodePlaneTests = 0;
    u32 mNodesUntested = 0;
    u32 mItemPasses = 0;
    u32 mItemsSeen = 0;
    u32 mItemsAccepted = 0;
    u32 mItemPlaneTests = 0;
  };

  CSpatialMgr();
  ~CSpatialMgr();
  CSpatialMgr(const CSpatialMgr&) = delete;
  CSpatialMgr& operator=(const CSpatialMgr&) = delete;

  // Registers the node with empty bounds and marks it dirty; nothing for a node already in an index.
  void Insert(CScnFrame* frame);
  void Remove(CScnFrame* frame);
  // Asks every dirty node for its bounds, re-homes the moved ones and refits the tree.
  void Update();
  // Appends the nodes in the frustum that pass the filter (shown, in a shown and enabled group) to
  // their kind's list of the set.
  void Query(const TKindFilter& filter, TVisibleSet& set, const TFrustum& frustum);
  // Every enabled node that passes the filter, without bounds.
  void QueryAll(const TKindFilter& filter, TVisibleSet& set);
  // Bit 0 draws the tree's nodes, bit 1 its items.
  void DebugDraw();

  u32 GetCount() const { return mEntries.size(); }
  u32 GetDirtyCount() const { return mDirty.size(); }
  const TQueryCounters& GetCounters() const { return mCounters; }
  void SetDebugFlags(u32 flags) { mDebugFlags = flags; }

  // Of the last update: dirty entries, how many of them moved, how many went to the root.
  u32 mLastDirty = 0;
  u32 mLastMoved = 0;
  u32 mLastPushed = 0;
  TQueryCounters mCounters;
  u32 mItemsReturned = 0;
  u32 mNodesDropped = 0;
  u32 mDebugFlags = 0;
  dtl::svector<CSpatialNode*> mDirty;

 private:
  friend struct CSpatialNode;
  struct TQueryEntry {
    Node* mNode;
    TKDop mBounds;
    u32 mPlanes;
  };
  void ProcessItems(Node* node, u32 planes, const TKindFilter& filter, TVisibleSet& set, const TFrustum& frustum);
  // Every entry's frame (null for an entry without one), node by node from the root.
  template <class F>
  void ForEachFrame(const F& f);

  dtl::svector<CSpatialNode*> mEntries;
  // The walks' stacks grow with the tree and keep their storage.
  dtl::svector<TQueryEntry> mQueryStack;
  dtl::svector<Node*> mNodeStack;
  bool mUpdating = false;
};

}  // namespace qoz::gfx
