#pragma once
// qoz::phy::bp::CSpatialHashBP: a uniform grid folded into a fixed table of cells. Small proxies
// (narrower than a cell on every axis) sit in the cell of their centre and meet through neighbouring
// cells; large ones list the cells they cover; huge ones (too many cells) are tested by brute force.
// Proxies of different world cells that fold onto one table cell are told apart by their stored
// cell coordinates. The cells are rebuilt lazily, by counting sort, only when something changed.
#include "phy/GDynamicIterablePool.h"
#include "phy/col/bp/IBroadPhase.h"
#include "qot/dtl/vector.h"

namespace qoz::phy::bp {

class CSpatialHashBP : public IBroadPhase {
 public:
  // The hash's own bits in a proxy's class word.
  static constexpr u32 SH_Large = 0x10;
  static constexpr u32 SH_Huge = 0x20;

  // A run's count has 14 bits and table indices 16.
  static constexpr u32 kMaxCapacity = 16383;
  static constexpr u32 kMaxCellTotal = 65535;
  // Cells one enumeration may list: only boxes of at most 8 cells per axis and 64 in all are listed.
  static constexpr u32 kListCells = 64;
  static constexpr u32 kRayListCells = 256;
  // Below this many proxies the grid is kept whatever it is; past it, see RetuneIfDegenerate.
  static constexpr u32 kRetuneMinProxies = 256;
  static constexpr u32 kRetuneRatio = 8;

  // One table cell: bits 0-15 first slot of its run in the proxies-by-cell array, 16-29 the run's
  // count, 30-31 the union of the run's class words AND 3.
  using TCell = u32;
  static u32 CellFirst(TCell c) { return c & 0xFFFFu; }
  static u32 CellCount(TCell c) { return (c >> 16) & 0x3FFFu; }
  static u32 CellClasses(TCell c) { return c >> 30; }
  static TCell MakeCell(u32 first, u32 count, u32 classes) {
    return (first & 0xFFFFu) | ((count & 0x3FFFu) << 16) | ((classes & 3u) << 30);
  }

  struct TCellCoord {
    s16 x, y, z;
  };

  struct TSpecificProxy {
    TProxyHeader mHeader;
    GVec3<float> mMin;
    GVec3<float> mMax;
    s16 mCell[3];
    // kNoHandle when the proxy is in no cell, or not yet placed in its cell's run.
    u16 mIndex;
    u16 mSlot;
  };
  using TList = GDynamicIterablePool<TSpecificProxy, 5>;

  // Reports and answers false for a grid or capacity the hash cannot hold: a capacity above
  // 16,383, a cell count below 1, 65,536 cells or more, a cell size that is not a positive number.
  static bool CheckParams(u32 capacity, const s32 counts[3], const GVec3<float>& sizes);

  // Refused parameters (CheckParams) leave a hash that holds nothing: AddProxy answers null.
  CSpatialHashBP(u16 capacity, const s32 counts[3], const GVec3<float>& sizes);
  ~CSpatialHashBP() override = default;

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
  void Optimize(float fraction) override;
  void DebugDraw(col::IDebugDrawer* drawer, u32 arg) override;

  // Retunes the grid to the proxies' extents (see Optimize); nothing changes with fewer than two.
  void TuneCellSize(float fraction, float tolerance, float margin, const s32 maxCounts[3]);
  // False (grid unchanged) for counts or sizes CheckParams refuses, or when memory runs out.
  bool SetGrid(const s32 counts[3], const GVec3<float>& sizes);

  bool IsValid() const { return mValid; }
  u32 GetProxyCount() const { return mCount; }
  u32 GetCapacity() const { return mCapacity; }
  const s32* GetCellCounts() const { return mN; }
  const GVec3<float>& GetCellSize() const { return mCellSize; }
  const u32* GetPartSizes() const { return mParts; }
  u32 GetOccupiedCellCount() const { return mOccupiedCount; }
  const TCell* GetCells() const { return mCells.data(); }
  u32 GetRayCellListCapacity() const { return mRay.mCellList.size(); }

  // The grid's rules, shared by placing, lookups and the ray walk.
  s16 CellCoord(float v, u32 axis) const;
  u16 TableIndex(s32 x, s32 y, s32 z) const;
  u16 TableIndex(const TCellCoord& c) const { return TableIndex(c.x, c.y, c.z); }
  // SH_Large, SH_Large | SH_Huge or 0 for a box.
  u32 SizeClass(const GVec3<float>& min, const GVec3<float>& max) const;
  // The cells of the box grown by half a cell on each side, x outermost, then y, then z; at most
  // capacity of them.
  u32 ListCells(const GVec3<float>& min, const GVec3<float>& max, TCellCoord* out, u32 capacity) const;

 private:
  class TRayCastIterator : public IRayCastIterator {
   public:
    ~TRayCastIterator() override = default;
    void Begin() override;
    void* Next() override;

    bool Active() const { return mState != 0; }
    bool Accept(TSpecificProxy* p) const;
    // Prepares the walk through the cells; false when no cell can hold a hit.
    bool SetUpCells();
    // Lists the cells of the current piece that the previous piece did not list.
    void ListPiece();
    bool NextPiece();

    CSpatialHashBP* mOwner = nullptr;
    u32 mMask = 0;
    // 1 large proxies, 4 cells, 0 finished.
    u32 mState = 0;
    u32 mCursor = 0;
    u32 mEnd = 0;
    u32 mAxis = 0;
    float mStep = 0.0f;
    // The segment of the cell walk and the current piece's distances.
    float mT0 = 0.0f;
    float mT1 = 0.0f;
    float mPieceStart = 0.0f;
    float mPieceEnd = 0.0f;
    bool mLastPiece = false;
    u32 mPieces = 0;
    u32 mListed = 0;
    u32 mCurrentCell = 0;
    TCellCoord mCurrent{};
    // The block of cells the previous piece listed, so that none is listed twice.
    bool mHavePrevious = false;
    s32 mPrevLo[3] = {};
    s32 mPrevHi[3] = {};
    dtl::vector<TCellCoord> mCellList;
  };

  void Place(TSpecificProxy* p);
  // False when the proxy could not be taken out in place and the cells need a rebuild.
  bool TakeOutOfCell(TSpecificProxy* p);
  // A proxy about to be deleted leaves every array a ray walk under way reads.
  void ForgetDuringWalk(TSpecificProxy* p);
  void ClassifyProxies();
  void RebuildCells();
  // Retunes the grid (TuneCellSize) when it no longer fits the proxies: more than one in
  // kRetuneRatio of them wider than a cell, or more than kRetuneRatio small ones per occupied cell.
  void RetuneIfDegenerate();
  // Squeezes out of every run the holes that removals during a walk left.
  void CompactHoles();
  void Reset();

  TList mProxies;
  u32 mCount = 0;
  u32 mCapacity = 0;
  bool mValid = false;
  GVec3<float> mCellSize;
  GVec3<float> mInvCellSize;
  s32 mN[3] = {1, 1, 1};
  s32 mNyNz = 1;
  GVec3<float> mHalfCell;
  GVec3<float> mGridExtent;
  bool mCellsDirty = true;
  bool mHoles = false;
  s32 mCellTotal = 0;
  dtl::vector<TCell> mCells;
  dtl::vector<TSpecificProxy*> mByCell;
  u32 mOccupiedCount = 0;
  // Table indices of the occupied cells, in the order the last rebuild met them.
  dtl::vector<u32> mOccupied;
  bool mClassesDirty = true;
  // Large, small, boundary large, regular large, boundary small, regular small, boundary huge,
  // regular huge.
  u32 mParts[8] = {};
  dtl::vector<TSpecificProxy*> mSorted;
  TCellCoord mCellList[kListCells];
  // The proxy count at the last retune (0: never retuned).
  u32 mTunedCount = 0;
  // The cell coordinates the small proxies occupied at the last rebuild: a ray walk need not step
  // through cells outside them.
  s32 mCoordMin[3] = {};
  s32 mCoordMax[3] = {};
  TRayCastIterator mRay;
};

}  // namespace qoz::phy::bp
