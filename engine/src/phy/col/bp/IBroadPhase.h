#pragma once
// qoz::phy::bp::IBroadPhase: one proxy per collidable object of its owner; answers which pairs may
// touch, which proxies a volume may touch and which a ray segment may hit.
#include "numeric/GVec.h"
#include "phy/col/BoundingVolume.h"
#include "phy/col/bp/GPersistentPairsHashTable.h"
#include "qot/types.h"

namespace qoz::phy::col {
class IDebugDrawer;
}

namespace qoz::phy::bp {

using col::TBoundingVolume;
using TPairTable = TPersistentPairsHashTable;

enum EProxyClass : u32 { BPC_Regular = 1, BPC_Boundary = 2, BPC_Static = 4 };
enum ETestFlags : u32 { BPT_RegularPairs = 1, BPT_BoundaryPairs = 2, BPT_CrossPairs = 4, BPT_Persistent = 8 };

// 1 accepts the pair, 0 rejects it.
using TPairFilter = u32 (*)(void* objectA, void* dataA, void* objectB, void* dataB);
using TRayFilter = u32 (*)(void* object, void* data, void* context);
using TProxyFn = void (*)(void* proxy, void* context);

// Every broad phase's proxy record begins with these fields.
struct TProxyHeader {
  void* mObject;
  u32 mClass;
  u32 mStamp;
  void* mUserData;
};

// The word AddProxy stores: regular unless boundary.
inline u32 StoredClass(u32 cls) { return (cls & BPC_Boundary) ? cls : (cls | BPC_Regular); }

// `ForEachProxy` of a broad phase that keeps its records in a regular list and two boundary lists
// (dynamic, then static): every record of the lists the class mask names, in that order.
template <class TList>
u32 ForEachProxyInLists(u32 classMask, TList& regular, TList& boundary, TList& staticBoundary, TProxyFn fn,
                        void* context) {
  u32 calls = 0;
  auto visit = [&](TList& list) {
    for (typename TList::TWalk w(list); w; w.Next()) {
      fn(w.Get(), context);
      ++calls;
    }
  };
  if (classMask & BPC_Regular) visit(regular);
  if (classMask & BPC_Boundary) {
    visit(boundary);
    visit(staticBoundary);
  }
  return calls;
}

class IRayCastIterator {
 public:
  virtual ~IRayCastIterator() = default;
  virtual void Begin() = 0;
  // The next proxy the segment may hit (its first field is the user object), null at the end.
  virtual void* Next() = 0;
  static u32 AlwaysTrueOFCB(void*, void*, void*) { return 1; }

  GVec3<float> mOrigin;
  GVec3<float> mDirection;
  float mTMin = 0.0f;
  float mTMax = 0.0f;
  float mRadius = 0.0f;
  TRayFilter mFilter = &AlwaysTrueOFCB;
  void* mContext = nullptr;
  u32 mClassMask = 3;
};

class IBroadPhase {
 public:
  virtual ~IBroadPhase() = default;
  // Null when no proxy can be made.
  virtual void* AddProxy(void* object, void* userData, const TBoundingVolume& volume, u32 cls) = 0;
  virtual void SetProxyVolume(void* proxy, const TBoundingVolume& volume) = 0;
  virtual void RemoveProxy(void* proxy) = 0;
  virtual void* GetProxyObject(void* proxy) const = 0;
  virtual void* FindProxy(void* object) = 0;
  virtual void Clear() = 0;
  virtual u32 RemoveProxies(u32 classMask) = 0;
  virtual u32 ForEachProxy(u32 classMask, TProxyFn fn, void* context) = 0;
  virtual void Update() = 0;
  virtual u32 TestAll(TPairTable& table, TPairFilter filter, u32 flags) = 0;
  virtual u32 TestSingle(const TProxyHeader& record, const TBoundingVolume& volume, TPairTable& table,
                         TPairFilter filter, u32 flags) = 0;
  virtual IRayCastIterator& GetRayCastIterator() = 0;
  virtual void Optimize(float) = 0;
  virtual void DebugDraw(col::IDebugDrawer* drawer, u32 arg) = 0;
  // The table's two last slots: no broad phase does anything in them and nothing calls them.
  virtual void ReservedSlot0() {}
  virtual void ReservedSlot1() {}

  u32 mStamp = 0;
};

// AddProxy picks the list from the given word and RemoveProxy finds it again from the stored one;
// a word with neither bit would pick one list and be removed from the other. Reports and answers
// false for such a word.
bool CheckProxyClass(u32 cls);

// The owners' settings name their broad phase by this word.
enum EBroadPhaseType : u32 {
  BPType_BruteForce = 0,
  BPType_SpatialHash = 1,
  BPType_SweepAndPrune = 2,
  BPType_VolTree = 3,
};

// The spatial hash's grid from an owner's three setting vectors: per axis the cell count is the
// integer part of gridSize × factor ÷ cellLength (1 when below 2, and when the settings give no
// usable number), the cell size gridSize ÷ count.
struct TGridParams {
  s32 mCounts[3];
  GVec3<float> mCellSizes;
};
TGridParams ComputeGridParams(const GVec3<float>& gridSize, const GVec3<float>& cellLength,
                              const GVec3<float>& factor);

// The owner's broad phase by type word, made with the engine allocator; capacity is the sum of the
// owner's two counts. Null (with a report) for a type word outside 0 to 3, for a kind not
// available yet, or when no memory is left. DestroyBroadPhase takes null.
IBroadPhase* CreateBroadPhase(u32 type, u16 capacity, const GVec3<float>& gridSize, const GVec3<float>& cellLength,
                              const GVec3<float>& factor);
void DestroyBroadPhase(IBroadPhase* bp);

// Reports (a, b) in that order, found again or added with BPT_Persistent, else added; 1 when the
// pair is in the table (0 when the table is full).
inline u32 ReportPair(TPairTable& table, const void* a, const void* b, u32 flags) {
  const auto ka = reinterpret_cast<TPair::TKey>(a);
  const auto kb = reinterpret_cast<TPair::TKey>(b);
  return ((flags & BPT_Persistent) ? table.FindOrAdd(ka, kb) : table.AddNew(ka, kb)) ? 1u : 0u;
}

}  // namespace qoz::phy::bp
