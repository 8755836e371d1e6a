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

  // The class unions a node keeps in its user bits: its own items', and its whole subtree's.
  static u32 OwnClasses(const col::VolTree::Node* n) { return n->mUserBits & 0xFFFFu; }
  static u32 SubtreeClasses(const col::VolTree::Node* n) { return n->mUserBits >> 16; }

  // What the tree's drawing shows for this broad phase: the node volumes, over-full leaves in red.
  static constexpr u32 kDrawTreeFlags = col::VolTree::kDrawNodes | col::VolTree::kDrawOverfullRed;

 private:
  // A proxy the ray's walk reached, with the ray's interval inside the node that held it. The walk
  // keeps proxies rather than nodes: an owner may remove proxies between two Next calls, which
  // frees items and collapses nodes.
  struct TRayEntry {
    TSpecificProxy* mProxy;
    col::Range<float> mRange;
  };

  class TRayCastIterator : public IRayCastIterator {
   public:
    void Begin() override;
    void* Next() override;
    // A proxy about to be removed is never handed out by the walk under way.
    void Forget(const TSpecificProxy* p);

    // The walk that collects the nodes the ray reaches, with the ray's interval inside each.
    struct TIteratorVolTreeRayCast {
      static constexpr bool kLeave = false;
      static constexpr bool kAllChildren = true;
      TRayCastIterator* mOwner;
      GVec3<float> mOrigin;
      GVec3<float> mDirection;
      float mTMin = 1.0f;
      float mTMax = 0.0f;
      float mRadius = 0.0f;
      // The ray on the nine bounding axes, projected once per walk.
      float mOriginOnAxes[col::kNumBoundAxes] = {};
      float mDirectionOnAxes[col::kNumBoundAxes] = {};
      bool mOk = true;
      bool OnEnter(col::VolTree::Node* n);
      void OnLeave(col::VolTree::Node*) {}
    };

    CVolTreeBP* mOwner = nullptr;
    u32 mMask = 0;
    TIteratorVolTreeRayCast mWalk{};
    dtl::vector<TRayEntry> mEntries;
    u32 mCursor = 0;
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
};

}  // namespace qoz::phy::bp
