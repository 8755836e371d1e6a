#pragma once
// qoz::phy::bp::CVolTreeBP: the broad phase on the dynamic bounding-volume tree, the one every
// universe uses. Each proxy owns one tree item bounded by the 18-sided volume of its tagged volume;
// every node keeps the class unions of its own items and of its subtree, so walks skip subtrees that
// hold no wanted class, and its boundary items first, so each class combination is one run.
#include "phy/GDynamicIterablePool.h"
#include "phy/col/VolTree.h"
#include "phy/col/bp/IBroadPhase.h"
#include "qot/dtl/vector.h"

namespace qoz::phy::bp {

class CVolTreeBP : public IBroadPhase {
 public:
  struct TSpecificProxy {
    TProxyHeader mHeader;
    TBoundingVolume mVolume;
    col::VolTree::Item* mItem;
    // The node that held the item at the last Update.
    col::VolTree::Node* mNode;
  };
  using TList = GDynamicIterablePool<TSpecificProxy, 5>;

  // The tree settings every owner passes.
  static constexpr s32 kDefaultAxisCount = 3;
  static constexpr s32 kDefaultMaxLeafItems = 8;
  static constexpr float kDefaultMinSplitExtent = 4.0f;

  explicit CVolTreeBP(u16 capacity, s32 axisCount = kDefaultAxisCount, s32 maxLeafItems = kDefaultMaxLeafItems,
                      float minSplitExtent = kDefaultMinSplitExtent);

  void* AddProxy(void* object, void* userData, const TBoundingVolume& volume, u32 cls) override;
  void SetProxyVolume(void* proxy, const TBoundingVolume& volume) override;
  void RemoveProxy(void* proxy) override;
  void* GetProxyObject(void* proxy) const override { return static_cast<TSpecificProxy*>(proxy)->mHeader.mObject; }
  void* FindProxy(void* object) override;
  void Clear() override;
  u32 RemoveProxies(u32 classMask) override;
  u32 ForEachProxy(u32 classMask, TProxyFn fn, void* context) override;
  void Update() override;
  u32 TestAll(TPairTable& table, TPairFilter filter, u32 flags) override;
  u32 TestSingle(const TProxyHeader& record, const TBoundingVolume& volume, TPairTable& table, TPairFilter filter,
                 u32 flags) override;
  IRayCastIterator& GetRayCastIterator() override { return mRay; }
  void Optimize(float) override;
  void DebugDraw(col::IDebugDrawer* drawer, u32) override;

  u32 GetProxyCount() const { return mCount; }
  u32 GetChangeCount() const { return mChanges; }
  col::VolTree& GetTree() { return mTree; }

  // Reused by TestAll's pair walk: a crowded node's items are swept along x instead of being paired
  // all with all.
  // The swept range first, then the two other main ranges, so the sweep reads no item.
  struct TSweepKey {
    float mMin;
    float mMax;
    float mOther[4];
    u32 mIndex;
  };
  struct TSweepScratch {
    dtl::vector<col::VolTree::Item*> mItemsA;
    dtl::vector<col::VolTree::Item*> mItemsB;
    dtl::vector<TSweepKey> mKeysA;
    dtl::vector<TSweepKey> mKeysB;
    dtl::vector<u64> mHits;
    dtl::vector<u64> mOrdered;
    dtl::vector<u32> mCounts;
  };

  // The class unions a node keeps in its user bits: its own items', and its whole subtree's.
  static u32 OwnClasses(const col::VolTree::Node* n) { return n->mUserBits & 0xFFFFu; }
  static u32 SubtreeClasses(const col::VolTree::Node* n) { return n->mUserBits >> 16; }

  // What the tree's drawing shows for this broad phase: the node volumes, over-full leaves in red.
  static constexpr u32 kDrawTreeFlags = col::VolTree::kDrawNodes | col::VolTree::kDrawOverfullRed;

 private:
  // A proxy the ray's walk reached, with the ray's interval inside the node that held it: the form
  // a walk takes once the tree changes under it (see TRayCastIterator::Settle).
  struct TRayEntry {
    TSpecificProxy* mProxy;
    col::Range<float> mRange;
  };

  // The ray walk goes down the tree lazily, nearer child first, so an owner that lowers t max at
  // each hit (the nearest-first queries) prunes every node wholly beyond it. Owners may change the
  // tree between two Next calls (a hit callback removes a geometry, or moves one and steps the
  // universe), which frees items and collapses nodes: before any such change the broad phase calls
  // Settle, which finishes the descent into a list of proxies and walks that list from then on.
  class TRayCastIterator : public IRayCastIterator {
   public:
    void Begin() override;
    void* Next() override;
    // Called before the tree changes while a walk may be under way.
    void Settle();
    // A proxy about to be removed is never handed out by the walk under way.
    void Forget(const TSpecificProxy* p);
    void Abandon();

    // A node still to visit, with the ray's entry distance into it.
    struct TNodeEntry {
      col::VolTree::Node* mNode;
      float mNear;
      float mFar;
    };

    // The ray on the nine bounding axes, set up once per walk: the axes it runs along (its
    // component at most 1e-5) are left out, as the slabs cannot clip it.
    struct TIteratorVolTreeRayCast {
      u32 mAxes[col::kNumBoundAxes] = {};
      u32 mAxisCount = 0;
      // How many of the used axes are x, y and z (they come first).
      u32 mMainCount = 0;
      // Per used axis: the origin's projection moved forward by the widening (met by a range's
      // min) and back (met by its max), and 1 / the direction's projection.
      float mMinOrigin[col::kNumBoundAxes] = {};
      float mMaxOrigin[col::kNumBoundAxes] = {};
      float mInverse[col::kNumBoundAxes] = {};
      // The ray's interval inside a volume of nine ranges, starting from [tMin, tMax]; false when
      // it misses.
      bool Clip(const col::FixedVol<float>& v, float tMin, float tMax, float& nearT, float& farT) const;
    };

    CVolTreeBP* mOwner = nullptr;
    u32 mMask = 0;
    TIteratorVolTreeRayCast mWalk{};
    // The lazy descent: nodes still to visit (nearest on top) and the node whose items are being
    // handed out, with how many of them are left.
    dtl::vector<TNodeEntry> mNodes;
    TNodeEntry mCurrent{};
    col::VolTree::Item* mItem = nullptr;
    u32 mItemsLeft = 0;
    bool mLazy = false;
    // The settled walk.
    dtl::vector<TRayEntry> mEntries;
    u32 mCursor = 0;

   private:
    void Push(col::VolTree::Node* n, float tMax);
    bool Open(const TNodeEntry& e);
    bool Accept(TSpecificProxy* p) const;
  };

  TList& ListOf(u32 storedClass);
  bool PlaceItem(TSpecificProxy* p);

  s32 mAxisCount;
  s32 mMaxLeafItems;
  float mMinSplitExtent;
  col::VolTree mTree;
  TList mRegular;
  TList mBoundary;
  TList mStaticBoundary;
  u32 mCount = 0;
  u32 mChanges = 0;
  TRayCastIterator mRay;
  TSweepScratch mSweep;
};

}  // namespace qoz::phy::bp
