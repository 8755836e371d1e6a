#pragma once
// qoz::phy::bp::CBruteForceBP: two unsorted lists, every candidate pair tested.
#include "phy/GDynamicIterablePool.h"
#include "phy/col/bp/IBroadPhase.h"

namespace qoz::phy::bp {

class CBruteForceBP : public IBroadPhase {
 public:
  struct TSpecificProxy {
    TProxyHeader mHeader;
    TBoundingVolume mVolume;
  };
  using TList = GDynamicIterablePool<TSpecificProxy, 5>;

  explicit CBruteForceBP(u16 capacity);

  void* AddProxy(void* object, void* userData, const TBoundingVolume& volume, u32 cls) override;
  void SetProxyVolume(void* proxy, const TBoundingVolume& volume) override;
  void RemoveProxy(void* proxy) override;
  void* GetProxyObject(void* proxy) const override { return static_cast<TSpecificProxy*>(proxy)->mHeader.mObject; }
  void* FindProxy(void* object) override;
  void Clear() override;
  u32 RemoveProxies(u32 classMask) override;
  u32 ForEachProxy(u32 classMask, TProxyFn fn, void* context) override;
  void Update() override {}
  u32 TestAll(TPairTable& table, TPairFilter filter, u32 flags) override;
  u32 TestSingle(const TProxyHeader& record, const TBoundingVolume& volume, TPairTable& table, TPairFilter filter,
                 u32 flags) override;
  IRayCastIterator& GetRayCastIterator() override { return mRay; }
  void Optimize(float) override {}
  void DebugDraw(col::IDebugDrawer* drawer, u32) override;

  u32 GetProxyCount() const { return mCount; }

 private:
  class TRayCastIterator : public IRayCastIterator {
   public:
    void Begin() override;
    void* Next() override;
    // Keeps the walk on live records when a proxy of its current list is about to be deleted.
    void OnRemove(const TSpecificProxy* p, const TList& list);
    // Positions the walk on the list's first record.
    void Start(TList* list);
    CBruteForceBP* mOwner = nullptr;
    u32 mMask = 0;
    TList* mList = nullptr;
    // The next record to look at and the last one of the walk in this list.
    u16 mItem = kNoHandle;
    u16 mLast = kNoHandle;
  };

  TList mRegular;
  TList mBoundary;
  u32 mCount = 0;
  TRayCastIterator mRay;
};

// Copies only what the volume's kind uses.
void CopyVolume(TBoundingVolume& to, const TBoundingVolume& from);

}  // namespace qoz::phy::bp
