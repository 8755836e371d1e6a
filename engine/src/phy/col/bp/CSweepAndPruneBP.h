#pragma once
// qoz::phy::bp::CSweepAndPruneBP: sweep and prune on the first coordinate axis. Each of the three
// lists (regular, boundary, static boundary) is kept sorted by the minimum of its proxies'
// projections, re-sorted by an in-place merge sort only when something put it out of order. Pairs
// are decided on the axis alone; the narrow phase does the rest.
#include "phy/GDynamicIterablePool.h"
#include "phy/col/bp/IBroadPhase.h"
#include "qot/dtl/vector.h"

namespace qoz::phy::bp {

class CSweepAndPruneBP : public IBroadPhase {
 public:
  struct TSpecificProxy {
    TProxyHeader mHeader;
    TBoundingVolume mVolume;
    col::Range<float> mInterval;
  };
  using TList = GDynamicIterablePool<TSpecificProxy, 5>;

  explicit CSweepAndPruneBP(u16 capacity);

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
  void Optimize(float) override {}
  void DebugDraw(col::IDebugDrawer* drawer, u32) override;

  u32 GetProxyCount() const { return mCount; }
  // 0 regular, 1 boundary, 2 static boundary.
  TList& GetList(u32 i) { return *mLists[i]; }
  u32 GetUnsortedCount(u32 i) const { return mUnsorted[i]; }

  // Sorts n consecutive records of the list's ring, from first, by projection minimum (stable);
  // answers the handle of the new first record.
  static u16 Sort_IPMS(TList& list, u16 first, u32 n);

 private:
  class TRayCastIterator : public IRayCastIterator {
   public:
    void Begin() override;
    void* Next() override;
    // Keeps the walk on live records when a proxy of its current list is about to be deleted.
    void OnRemove(const TSpecificProxy* p, const TList& list);
    void Start(u32 list);
    CSweepAndPruneBP* mOwner = nullptr;
    u32 mMask = 0;
    // 3 when the walk is over.
    u32 mList = 3;
    u16 mItem = kNoHandle;
    u16 mLast = kNoHandle;
  };

  u32 ListIndexOf(u32 cls) const;
  void Delete(TSpecificProxy* p, u32 list);
  u32 Sweep(TList& regular, TList& boundary, TPairTable& table, TPairFilter filter, u32 flags);

  TList mRegular;
  TList mBoundary;
  TList mStaticBoundary;
  TList* mLists[3] = {&mRegular, &mBoundary, &mStaticBoundary};
  u32 mCount = 0;
  GVec3<float> mAxisOrigin{0, 0, 0};
  GVec3<float> mAxisDirection{1, 0, 0};
  u32 mUnsorted[3] = {};
  // The sweep's two active sets, kept between sweeps so that a sweep does not allocate.
  dtl::vector<TSpecificProxy*> mActive[2];
  TRayCastIterator mRay;
};

}  // namespace qoz::phy::bp
