#include "phy/col/bp/CSpatialHashBP.h"

#include <cmath>
#include <limits>
#include <utility>

#include "phy/col/IDebugDrawer.h"
#include "qot/debug/assert.h"

namespace qoz::phy::bp {

namespace {

using V = GVec3<float>;
using TProxy = CSpatialHashBP::TSpecificProxy;

bool IsBoundary(const TProxy* p) { return (p->mHeader.mClass & BPC_Boundary) != 0; }
bool IsHuge(const TProxy* p) { return (p->mHeader.mClass & CSpatialHashBP::SH_Huge) != 0; }
bool IsLarge(const TProxy* p) { return (p->mHeader.mClass & CSpatialHashBP::SH_Large) != 0; }

bool SameCell(const TProxy* p, const CSpatialHashBP::TCellCoord& c) {
  return p->mCell[0] == c.x && p->mCell[1] == c.y && p->mCell[2] == c.z;
}

// Centre distance against the half extents, computed as the volume test computes it for two boxes,
// so the hash and the brute-force broad phase decide a pair alike. Touching boxes overlap.
bool BoxesOverlap(const V& amin, const V& amax, const V& bmin, const V& bmax) {
  for (u32 i = 0; i < 3; ++i) {
    const float d = (amin[i] + amax[i]) * 0.5f - (bmin[i] + bmax[i]) * 0.5f;
    const float h = (amax[i] - amin[i]) * 0.5f + (bmax[i] - bmin[i]) * 0.5f;
    if (!(std::fabs(d) <= h)) return false;
  }
  return true;
}

// Partitions [first, first + n) so that entries passing the test come first; answers their number.
template <class F>
u32 Partition(TProxy** first, u32 n, F&& test) {
  u32 front = 0;
  for (u32 i = 0; i < n; ++i)
    if (test(first[i])) std::swap(first[front++], first[i]);
  return front;
}

// The pair function of TestAll.
struct TPairs {
  TPairTable& mTable;
  TPairFilter mFilter;
  u32 mFlags;
  u32 mM;
  u32 mX;
  u32 mCount = 0;

  void Pair(const TProxy* p, const TProxy* q) {
    const u32 a = p->mHeader.mClass;
    const u32 b = q->mHeader.mClass;
    if (!((a & b & mM) || (mX & (a ^ b)))) return;
    if (a & b & 3) {
      if (q < p) std::swap(p, q);
    } else if (b & BPC_Boundary) {
      std::swap(p, q);
    }
    if (!mFilter(p->mHeader.mObject, p->mHeader.mUserData, q->mHeader.mObject, q->mHeader.mUserData)) return;
    if (!BoxesOverlap(p->mMin, p->mMax, q->mMin, q->mMax)) return;
    mCount += ReportPair(mTable, p, q, mFlags);
  }
  // Only skips work: the pair function decides.
  bool PreTest(u32 classes, u32 other) const { return (mFlags & BPT_CrossPairs) || (mM & classes & other); }
};

}  // namespace

bool CSpatialHashBP::CheckParams(u32 capacity, const s32 counts[3], const GVec3<float>& sizes) {
  if (capacity > kMaxCapacity) {
    QOZ_ASSERT_MSG(false, "CSpatialHashBP: a capacity of %u is above %u (a cell's run count has 14 bits)", capacity,
                   kMaxCapacity);
    return false;
  }
  u64 total = 1;
  for (u32 a = 0; a < 3; ++a) {
    if (counts[a] < 1 || !(sizes[a] > 0.0f) || !std::isfinite(sizes[a])) {
      QOZ_ASSERT_MSG(false, "CSpatialHashBP: axis %u has %d cells of size %f", a, counts[a], double(sizes[a]));
      return false;
    }
    total *= u64(counts[a]);
  }
  if (total > kMaxCellTotal) {
    QOZ_ASSERT_MSG(false, "CSpatialHashBP: a grid of %llu cells is not below 65536 (table indices have 16 bits)",
                   static_cast<unsigned long long>(total));
    return false;
  }
  return true;
}

CSpatialHashBP::CSpatialHashBP(u16 capacity, const s32 counts[3], const GVec3<float>& sizes) : mProxies(capacity) {
  mRay.mOwner = this;
  const s32 one[3] = {1, 1, 1};
  mValid = CheckParams(capacity, counts, sizes);
  mCapacity = mValid ? capacity : 0;
  if (mValid && (!mSorted.resize(mCapacity, nullptr) || !mByCell.resize(mCapacity, nullptr) ||
                 !mRay.mCellList.resize(kRayListCells, TCellCoord{}))) {
    QOZ_ASSERT_MSG(false, "CSpatialHashBP: no memory for %u proxies", mCapacity);
    mValid = false;
    mCapacity = 0;
  }
  if (!mValid || !SetGrid(counts, sizes)) {
    mValid = false;
    mCapacity = 0;
    SetGrid(one, V(1, 1, 1));
  }
  Clear();
}

bool CSpatialHashBP::SetGrid(const s32 counts[3], const GVec3<float>& sizes) {
  if (!CheckParams(mCapacity, counts, sizes)) return false;
  const s32 total = counts[0] * counts[1] * counts[2];
  if (!mCells.resize(u32(total), 0u) || !mOccupied.resize(u32(total), 0u)) return false;
  for (u32 a = 0; a < 3; ++a) {
    mN[a] = counts[a];
    mCellSize[a] = sizes[a];
    mInvCellSize[a] = counts[a] == 1 ? 0.0f : 1.0f / sizes[a];
    mHalfCell[a] = sizes[a] * 0.5f;
    mGridExtent[a] = sizes[a] * float(counts[a]);
  }
  mNyNz = counts[1] * counts[2];
  mCellTotal = total;
  mOccupiedCount = 0;
  mCellsDirty = true;
  mRay.mState = 0;
  return true;
}

s16 CSpatialHashBP::CellCoord(float v, u32 axis) const {
  float q = v * mInvCellSize[axis];
  // Far or non-finite values would make the conversion undefined: they end in the outermost cells
  // (NaN in cell 0), where the box test still decides every pair.
  if (!(q == q)) q = 0.0f;
  if (q < -32767.0f) q = -32767.0f;
  if (q > 32767.0f) q = 32767.0f;
  s32 c = static_cast<s32>(q);
  if (q < 0.0f) --c;
  return static_cast<s16>(c);
}

u16 CSpatialHashBP::TableIndex(s32 x, s32 y, s32 z) const {
  auto wrap = [](s32 c, s32 n) { return c >= 0 ? c % n : n - ((-c) % n) - 1; };
  return static_cast<u16>(wrap(z, mN[2]) + mN[2] * wrap(y, mN[1]) + mNyNz * wrap(x, mN[0]));
}

u32 CSpatialHashBP::SizeClass(const V& min, const V& max) const {
  s32 product = 1;
  bool large = false;
  for (u32 a = 0; a < 3; ++a) {
    const s32 n = s32(CellCoord(max[a] + mHalfCell[a], a)) - s32(CellCoord(min[a] - mHalfCell[a], a)) + 1;
    if (n > 8) return SH_Large | SH_Huge;
    product *= n;
    if (!(mHalfCell[a] > (max[a] - min[a]) * 0.5f)) large = true;
  }
  if (product > 64) return SH_Large | SH_Huge;
  return large ? SH_Large : 0u;
}

u32 CSpatialHashBP::ListCells(const V& min, const V& max, TCellCoord* out, u32 capacity) const {
  s32 lo[3], hi[3];
  for (u32 a = 0; a < 3; ++a) {
    lo[a] = CellCoord(min[a] - mHalfCell[a], a);
    hi[a] = CellCoord(max[a] + mHalfCell[a], a);
  }
  u32 n = 0;
  for (s32 x = lo[0]; x <= hi[0]; ++x)
    for (s32 y = lo[1]; y <= hi[1]; ++y)
      for (s32 z = lo[2]; z <= hi[2]; ++z) {
        if (n == capacity) return n;
        out[n++] = TCellCoord{s16(x), s16(y), s16(z)};
      }
  return n;
}

void CSpatialHashBP::Place(TProxy* p) {
  for (u32 a = 0; a < 3; ++a) p->mCell[a] = CellCoord((p->mMin[a] + p->mMax[a]) * 0.5f, a);
  p->mIndex = TableIndex(p->mCell[0], p->mCell[1], p->mCell[2]);
  p->mSlot = kNoHandle;
}

void* CSpatialHashBP::AddProxy(void* object, void* userData, const TBoundingVolume& volume, u32 cls) {
  if (!CheckProxyClass(cls)) return nullptr;
  if (mCount >= mCapacity) {
    QOZ_ASSERT_MSG(false, "CSpatialHashBP: no room for a proxy beyond the capacity of %u", mCapacity);
    return nullptr;
  }
  TProxy* p = mProxies.New();
  if (!p) return nullptr;
  col::GetBox(volume, p->mMin, p->mMax);
  const u32 size = SizeClass(p->mMin, p->mMax);
  p->mHeader = {object, StoredClass(cls & ~(SH_Large | SH_Huge)) | size, mStamp, userData};
  p->mIndex = kNoHandle;
  p->mSlot = kNoHandle;
  p->mCell[0] = p->mCell[1] = p->mCell[2] = 0;
  if (!size) {
    Place(p);
    mCellsDirty = true;
  }
  mClassesDirty = true;
  ++mCount;
  return p;
}

void CSpatialHashBP::CompactHoles() {
  for (u32 i = 0; i < mOccupiedCount; ++i) {
    TCell& cell = mCells[mOccupied[i]];
    const u32 first = CellFirst(cell);
    const u32 count = CellCount(cell);
    u32 kept = 0, classes = 0;
    for (u32 k = 0; k < count; ++k) {
      TProxy* q = mByCell[first + k];
      if (!q) continue;
      q->mSlot = u16(kept);
      classes |= q->mHeader.mClass & 3;
      mByCell[first + kept++] = q;
    }
    for (u32 k = kept; k < count; ++k) mByCell[first + k] = nullptr;
    cell = MakeCell(first, kept, classes);
  }
  mHoles = false;
}

bool CSpatialHashBP::TakeOutOfCell(TProxy* p) {
  if (p->mIndex == kNoHandle) return true;
  if (mHoles && !mRay.Active()) CompactHoles();
  const TCell cell = mCells[p->mIndex];
  const u32 first = CellFirst(cell);
  const u32 count = CellCount(cell);
  const u32 slot = p->mSlot;
  const bool inRun = count != 0 && slot != kNoHandle && slot < count && mByCell[first + slot] == p;
  const u16 index = p->mIndex;
  p->mIndex = kNoHandle;
  p->mSlot = kNoHandle;
  if (!inRun) return false;
  if (mRay.Active()) {
    // The walk under way reads this run: leave a hole it skips, squeezed out when the walk ends.
    mByCell[first + slot] = nullptr;
    mHoles = true;
    return false;
  }
  TProxy* last = mByCell[first + count - 1];
  mByCell[first + slot] = last;
  last->mSlot = u16(slot);
  mByCell[first + count - 1] = nullptr;
  u32 classes = 0;
  for (u32 i = 0; i + 1 < count; ++i) classes |= mByCell[first + i]->mHeader.mClass;
  mCells[index] = MakeCell(first, count - 1, classes);
  return true;
}

void CSpatialHashBP::SetProxyVolume(void* proxy, const TBoundingVolume& volume) {
  TProxy* p = static_cast<TProxy*>(proxy);
  V min, max;
  col::GetBox(volume, min, max);
  p->mHeader.mStamp = mStamp;
  if (p->mHeader.mClass & BPC_Static) return;
  if (min.x == p->mMin.x && min.y == p->mMin.y && min.z == p->mMin.z && max.x == p->mMax.x && max.y == p->mMax.y &&
      max.z == p->mMax.z)
    return;
  p->mMin = min;
  p->mMax = max;
  const u32 size = SizeClass(min, max);
  const u32 old = p->mHeader.mClass & (SH_Large | SH_Huge);
  if (size & ~old) mClassesDirty = true;
  p->mHeader.mClass = (p->mHeader.mClass & ~(SH_Large | SH_Huge)) | size;
  if (size) {
    if (!TakeOutOfCell(p)) mCellsDirty = true;
    return;
  }
  if (p->mIndex == kNoHandle) {
    Place(p);
    mCellsDirty = true;
    return;
  }
  s16 c[3];
  for (u32 a = 0; a < 3; ++a) c[a] = CellCoord((min[a] + max[a]) * 0.5f, a);
  if (c[0] == p->mCell[0] && c[1] == p->mCell[1] && c[2] == p->mCell[2]) return;
  // A move onto another world cell of the same table cell also rebuilds: the ray walk's bounds and
  // the runs' coordinates must follow.
  if (!TakeOutOfCell(p)) mCellsDirty = true;
  Place(p);
  mCellsDirty = true;
}

void CSpatialHashBP::ForgetDuringWalk(TProxy* p) {
  if (!mRay.Active()) return;
  // The sorted list still holds what the last classification put there.
  const u32 classified = mParts[0] + mParts[1];
  for (u32 i = 0; i < classified; ++i)
    if (mSorted[i] == p) mSorted[i] = nullptr;
}

void CSpatialHashBP::RemoveProxy(void* proxy) {
  TProxy* p = static_cast<TProxy*>(proxy);
  if (!TakeOutOfCell(p)) mCellsDirty = true;
  ForgetDuringWalk(p);
  mProxies.Delete(p);
  mClassesDirty = true;
  --mCount;
}

void* CSpatialHashBP::FindProxy(void* object) {
  for (TList::TWalk w(mProxies); w; w.Next())
    if (w.Get()->mHeader.mObject == object) return w.Get();
  return nullptr;
}

void CSpatialHashBP::Clear() {
  mRay.mState = 0;
  mProxies.Reset();
  mCount = 0;
  mOccupiedCount = 0;
  for (u32& part : mParts) part = 0;
  mClassesDirty = true;
  mCellsDirty = true;
}

u32 CSpatialHashBP::RemoveProxies(u32 classMask) {
  u32 removed = 0;
  for (TList::TWalk w(mProxies); w;) {
    TProxy* p = w.Get();
    if (p->mHeader.mClass & classMask) {
      if (mRay.Active()) {
        TakeOutOfCell(p);
        ForgetDuringWalk(p);
      }
      w.DeleteCurrent();
      ++removed;
    } else {
      w.Next();
    }
  }
  mCount -= removed;
  if (removed) {
    mClassesDirty = true;
    mCellsDirty = true;
  }
  return removed;
}

u32 CSpatialHashBP::ForEachProxy(u32 classMask, TProxyFn fn, void* context) {
  u32 calls = 0;
  for (TList::TWalk w(mProxies); w; w.Next())
    if (w.Get()->mHeader.mClass & classMask) {
      fn(w.Get(), context);
      ++calls;
    }
  return calls;
}

void CSpatialHashBP::ClassifyProxies() {
  mRay.mState = 0;
  u32 front = 0;
  u32 back = mCount;
  for (TList::TWalk w(mProxies); w; w.Next()) {
    TProxy* p = w.Get();
    if (IsLarge(p)) mSorted[front++] = p;
    else mSorted[--back] = p;
  }
  TProxy** s = mSorted.data();
  const u32 large = front;
  const u32 small = mCount - large;
  const u32 boundaryLarge = Partition(s, large, IsBoundary);
  const u32 boundarySmall = Partition(s + large, small, IsBoundary);
  const u32 boundaryHuge = Partition(s, boundaryLarge, IsHuge);
  const u32 regularHuge = Partition(s + boundaryLarge, large - boundaryLarge, IsHuge);
  const u32 parts[8] = {large, small, boundaryLarge, large - boundaryLarge, boundarySmall, small - boundarySmall,
                        boundaryHuge, regularHuge};
  for (u32 i = 0; i < 8; ++i) mParts[i] = parts[i];
  mClassesDirty = false;
}

void CSpatialHashBP::RebuildCells() {
  mRay.mState = 0;
  ++mStamp;
  for (TCell& c : mCells) c = 0;
  mOccupiedCount = 0;
  TProxy** small = mSorted.data() + mParts[0];
  const u32 n = mParts[1];
  for (u32 a = 0; a < 3; ++a) {
    mCoordMin[a] = 32767;
    mCoordMax[a] = -32768;
  }
  // Counts; the cell words hold plain counts until the slots are handed out.
  for (u32 i = 0; i < n; ++i) {
    TProxy* p = small[i];
    // A proxy that grew large since the last classification is reclassified before this runs.
    u32& c = mCells[p->mIndex];
    if (c == 0) mOccupied[mOccupiedCount++] = p->mIndex;
    ++c;
    for (u32 a = 0; a < 3; ++a) {
      if (p->mCell[a] < mCoordMin[a]) mCoordMin[a] = p->mCell[a];
      if (p->mCell[a] > mCoordMax[a]) mCoordMax[a] = p->mCell[a];
    }
  }
  u32 sum = 0;
  for (u32 i = 0; i < mOccupiedCount; ++i) {
    TCell& c = mCells[mOccupied[i]];
    const u32 count = c;
    c = MakeCell(sum, 0, 0);
    sum += count;
  }
  for (u32 i = 0; i < n; ++i) {
    TProxy* p = small[i];
    TCell& c = mCells[p->mIndex];
    const u32 slot = CellCount(c);
    mByCell[CellFirst(c) + slot] = p;
    p->mSlot = u16(slot);
    c = MakeCell(CellFirst(c), slot + 1, CellClasses(c) | (p->mHeader.mClass & 3));
  }
  mCellsDirty = false;
  mHoles = false;
}

void CSpatialHashBP::Update() {
  // Taken before the classification, which ends a walk under way.
  const bool walking = mRay.Active();
  const bool classified = mClassesDirty;
  if (mClassesDirty) ClassifyProxies();
  if (mCellsDirty) RebuildCells();
  if (classified && !walking) RetuneIfDegenerate();
}

void CSpatialHashBP::RetuneIfDegenerate() {
  // Cells far from the proxies' sizes make the work grow with their mismatch: proxies wider than a
  // cell are paired with each other one by one (and huge ones with everything), and crowded cells
  // pair their runs whole and with every neighbouring run. Past these bounds the grid is retuned
  // to the proxies' sizes; the pairs found are the same on any grid. A set of proxies is retuned
  // once, until its count doubles or halves.
  if (mCount < kRetuneMinProxies) return;
  if (mTunedCount != 0 && mCount < 2 * mTunedCount && 2 * mCount > mTunedCount) return;
  const bool tooFine = mParts[0] * kRetuneRatio > mCount;
  const bool tooCoarse = mOccupiedCount > 0 && mParts[1] > kRetuneRatio * mOccupiedCount;
  if (!tooFine && !tooCoarse) return;
  mTunedCount = mCount;
  // 40 cells a side keep the table within its 16-bit indices; an axis of one cell (a flat world)
  // stays one cell.
  s32 maxCounts[3];
  for (u32 a = 0; a < 3; ++a) maxCounts[a] = mN[a] == 1 ? 1 : 40;
  TuneCellSize(1.0f, 3.0f, 0.1f, maxCounts);
}

u32 CSpatialHashBP::TestAll(TPairTable& table, TPairFilter filter, u32 flags) {
  Update();
  TPairs t{table, filter, flags, flags & 3u, (flags & BPT_CrossPairs) ? 3u : 0u};
  TProxy** s = mSorted.data();
  const u32 nBL = mParts[2];
  const u32 nRL = mParts[3];
  TProxy** bl = s;
  TProxy** rl = s + nBL;
  TProxy** bs = s + mParts[0];
  TProxy** rs = bs + mParts[4];
  const u32 nBS = mParts[4];
  const u32 nRS = mParts[5];
  const u32 nBH = mParts[6];
  const u32 nRH = mParts[7];

  if (flags & BPT_BoundaryPairs)
    for (u32 i = 0; i < nBL; ++i)
      for (u32 j = i + 1; j < nBL; ++j) t.Pair(bl[i], bl[j]);
  if (flags & BPT_CrossPairs)
    for (u32 i = 0; i < nBL; ++i)
      for (u32 j = 0; j < nRL; ++j) t.Pair(bl[i], rl[j]);
  if (flags & BPT_RegularPairs)
    for (u32 i = 0; i < nRL; ++i)
      for (u32 j = i + 1; j < nRL; ++j) t.Pair(rl[i], rl[j]);

  // One large, non-huge proxy against the small proxies of the cells it covers.
  auto largeVsSmall = [&](const TProxy* p) {
    const u32 listed = ListCells(p->mMin, p->mMax, mCellList, kListCells);
    for (u32 k = 0; k < listed; ++k) {
      const TCell cell = mCells[TableIndex(mCellList[k])];
      const u32 count = CellCount(cell);
      if (!count || !t.PreTest(CellClasses(cell), p->mHeader.mClass)) continue;
      TProxy* const* run = mByCell.data() + CellFirst(cell);
      for (u32 i = 0; i < count; ++i)
        if (SameCell(run[i], mCellList[k])) t.Pair(p, run[i]);
    }
  };
  if ((flags & BPT_BoundaryPairs) || t.mX)
    for (u32 i = nBH; i < nBL; ++i) largeVsSmall(bl[i]);
  if ((flags & BPT_RegularPairs) || t.mX)
    for (u32 i = nRH; i < nRL; ++i) largeVsSmall(rl[i]);

  if (!(flags & BPT_BoundaryPairs) && nRS < mOccupiedCount) {
    // Fewer proxies than cells: each regular small proxy looks around itself.
    for (u32 i = 0; i < nRS; ++i) {
      const TProxy* p = rs[i];
      const u32 listed = ListCells(p->mMin, p->mMax, mCellList, kListCells);
      for (u32 k = 0; k < listed; ++k) {
        const TCell cell = mCells[TableIndex(mCellList[k])];
        const u32 count = CellCount(cell);
        TProxy* const* run = mByCell.data() + CellFirst(cell);
        for (u32 j = 0; j < count; ++j) {
          const TProxy* q = run[j];
          if (SameCell(q, mCellList[k]) && (p < q || !(q->mHeader.mClass & BPC_Regular))) t.Pair(p, q);
        }
      }
    }
    if (flags & BPT_CrossPairs) {
      for (u32 i = 0; i < nBH; ++i)
        for (u32 j = 0; j < nRS; ++j) t.Pair(bl[i], rs[j]);
      for (u32 i = 0; i < nRH; ++i)
        for (u32 j = 0; j < nBS; ++j) t.Pair(rl[i], bs[j]);
    }
    if (flags & BPT_RegularPairs)
      for (u32 i = 0; i < nRH; ++i)
        for (u32 j = 0; j < nRS; ++j) t.Pair(rl[i], rs[j]);
    return t.mCount;
  }

  // Otherwise cell by cell: each run within itself, against the runs of higher table index around
  // it, and against the huge proxies.
  for (u32 o = 0; o < mOccupiedCount; ++o) {
    const u32 index = mOccupied[o];
    const TCell cell = mCells[index];
    const u32 classes = CellClasses(cell);
    if (!(flags & BPT_CrossPairs) && !(classes & t.mM)) continue;
    const u32 count = CellCount(cell);
    TProxy* const* run = mByCell.data() + CellFirst(cell);
    if (count >= 2 && (classes & (t.mM | t.mX)))
      for (u32 i = 0; i < count; ++i)
        for (u32 j = i + 1; j < count; ++j) t.Pair(run[i], run[j]);

    V umin = run[0]->mMin;
    V umax = run[0]->mMax;
    bool mixed = false;
    for (u32 i = 1; i < count; ++i) {
      const TProxy* p = run[i];
      for (u32 a = 0; a < 3; ++a) {
        if (p->mMin[a] < umin[a]) umin[a] = p->mMin[a];
        if (p->mMax[a] > umax[a]) umax[a] = p->mMax[a];
        if (p->mCell[a] != run[0]->mCell[a]) mixed = true;
      }
    }
    // Proxies of [from, to) of this run against the cells listed for them.
    auto neighbours = [&](u32 from, u32 to, u32 listed, u32 sideClasses) {
      for (u32 k = 0; k < listed; ++k) {
        const u32 other = TableIndex(mCellList[k]);
        if (other <= index) continue;
        const TCell oc = mCells[other];
        const u32 ocount = CellCount(oc);
        if (!ocount || !t.PreTest(CellClasses(oc), sideClasses)) continue;
        TProxy* const* orun = mByCell.data() + CellFirst(oc);
        for (u32 j = 0; j < ocount; ++j) {
          if (!SameCell(orun[j], mCellList[k])) continue;
          for (u32 i = from; i < to; ++i) t.Pair(run[i], orun[j]);
        }
      }
    };
    if (!mixed) {
      neighbours(0, count, ListCells(umin, umax, mCellList, kListCells), classes);
    } else {
      for (u32 i = 0; i < count; ++i)
        neighbours(i, i + 1, ListCells(run[i]->mMin, run[i]->mMax, mCellList, kListCells),
                   run[i]->mHeader.mClass);
    }

    auto huge = [&](TProxy* const* list, u32 n) {
      for (u32 h = 0; h < n; ++h) {
        const TProxy* q = list[h];
        if (!t.PreTest(classes, q->mHeader.mClass) || !BoxesOverlap(q->mMin, q->mMax, umin, umax)) continue;
        for (u32 i = 0; i < count; ++i) t.Pair(run[i], q);
      }
    };
    huge(bl, nBH);
    huge(rl, nRH);
  }
  return t.mCount;
}

u32 CSpatialHashBP::TestSingle(const TProxyHeader& record, const TBoundingVolume& volume, TPairTable& table,
                               TPairFilter filter, u32 flags) {
  Update();
  V bmin, bmax;
  col::GetBox(volume, bmin, bmax);
  const V gmin(bmin.x - mHalfCell.x, bmin.y - mHalfCell.y, bmin.z - mHalfCell.z);
  const V gmax(bmax.x + mHalfCell.x, bmax.y + mHalfCell.y, bmax.z + mHalfCell.z);
  const u32 wanted = flags & 3u;
  u32 n = 0;
  auto test = [&](const TProxy* q) {
    if (!filter(record.mObject, record.mUserData, q->mHeader.mObject, q->mHeader.mUserData)) return;
    if (!BoxesOverlap(bmin, bmax, q->mMin, q->mMax)) return;
    n += ReportPair(table, &record, q, flags);
  };
  if (SizeClass(gmin, gmax) & SH_Huge) {
    for (TList::TWalk w(mProxies); w; w.Next())
      if (w.Get()->mHeader.mClass & wanted) test(w.Get());
    return n;
  }
  TProxy** s = mSorted.data();
  if (flags & BPT_BoundaryPairs)
    for (u32 i = 0; i < mParts[2]; ++i) test(s[i]);
  if (flags & BPT_RegularPairs)
    for (u32 i = 0; i < mParts[3]; ++i) test(s[mParts[2] + i]);
  const u32 listed = ListCells(gmin, gmax, mCellList, kListCells);
  for (u32 k = 0; k < listed; ++k) {
    const TCell cell = mCells[TableIndex(mCellList[k])];
    TProxy* const* run = mByCell.data() + CellFirst(cell);
    for (u32 i = 0; i < CellCount(cell); ++i)
      if (SameCell(run[i], mCellList[k]) && (run[i]->mHeader.mClass & wanted)) test(run[i]);
  }
  return n;
}

void CSpatialHashBP::Optimize(float fraction) {
  const s32 maxCounts[3] = {32, 32, 1};
  TuneCellSize(fraction, 3.0f, 0.1f, maxCounts);
}

namespace {

void HeapSort(float* v, u32 n) {
  auto sift = [v](u32 root, u32 end) {
    while (2 * root + 1 < end) {
      u32 child = 2 * root + 1;
      if (child + 1 < end && v[child] < v[child + 1]) ++child;
      if (!(v[root] < v[child])) return;
      std::swap(v[root], v[child]);
      root = child;
    }
  };
  for (u32 i = n / 2; i-- > 0;) sift(i, n);
  for (u32 end = n; end > 1; --end) {
    std::swap(v[0], v[end - 1]);
    sift(0, end - 1);
  }
}

// The largest extent of the window grown around the median while values stay close to its mean.
float ReferenceExtent(const float* v, u32 n, float fraction, float tolerance) {
  u32 lo = (n - 1) / 2;
  u32 hi = n / 2;
  float sum = v[lo] + (hi != lo ? v[hi] : 0.0f);
  u32 size = hi - lo + 1;
  float limit = fraction * float(n);
  if (!(limit >= 0.0f)) limit = 0.0f;
  const u32 target = limit >= float(n) ? n : u32(limit);
  auto deviation = [&](float mean, float value) {
    // A mean of zero gives no relative measure: such a side cannot join.
    return mean > 0.0f ? std::fabs((mean - value) / mean) : tolerance;
  };
  bool first = true;
  while (first || size < target) {
    first = false;
    const float mean = sum / float(size);
    const float below = lo > 0 ? deviation(mean, v[lo - 1]) : tolerance;
    const float above = hi + 1 < n ? deviation(mean, v[hi + 1]) : tolerance;
    if (above <= below && above < tolerance) {
      sum += v[++hi];
    } else if (below < tolerance) {
      sum += v[--lo];
    } else {
      break;
    }
    ++size;
  }
  return v[hi];
}

}  // namespace

void CSpatialHashBP::TuneCellSize(float fraction, float tolerance, float margin, const s32 maxCounts[3]) {
  if (mCount < 2) return;
  dtl::vector<float> extents;
  if (!extents.resize(mCount, 0.0f)) return;
  V umin, umax;
  bool firstProxy = true;
  for (TList::TWalk w(mProxies); w; w.Next()) {
    const TProxy* p = w.Get();
    if (firstProxy) {
      umin = p->mMin;
      umax = p->mMax;
      firstProxy = false;
    }
    for (u32 a = 0; a < 3; ++a) {
      if (p->mMin[a] < umin[a]) umin[a] = p->mMin[a];
      if (p->mMax[a] > umax[a]) umax[a] = p->mMax[a];
    }
  }
  s32 counts[3];
  V sizes;
  for (u32 a = 0; a < 3; ++a) {
    u32 i = 0;
    for (TList::TWalk w(mProxies); w; w.Next(), ++i) extents[i] = w.Get()->mMax[a] - w.Get()->mMin[a];
    HeapSort(extents.data(), mCount);
    const float reference = ReferenceExtent(extents.data(), mCount, fraction, tolerance);
    const float size = reference * (1.0f + margin);
    // Proxies without extent on this axis give no cell size: the axis keeps its grid.
    if (!(reference > 0.0f) || !std::isfinite(size)) {
      counts[a] = mN[a];
      sizes[a] = mCellSize[a];
      continue;
    }
    const float q = (umax[a] - umin[a]) / size;
    s32 n = 1;
    if (q >= 1.0f) n = q >= float(maxCounts[a]) ? maxCounts[a] : s32(q);
    counts[a] = n < 1 ? 1 : n;
    sizes[a] = size;
  }
  if (!SetGrid(counts, sizes)) return;
  for (TList::TWalk w(mProxies); w; w.Next()) {
    TProxy* p = w.Get();
    const u32 size = SizeClass(p->mMin, p->mMax);
    p->mHeader.mClass = (p->mHeader.mClass & ~(SH_Large | SH_Huge)) | size;
    if (size) {
      p->mIndex = kNoHandle;
      p->mSlot = kNoHandle;
    } else {
      Place(p);
    }
  }
  ClassifyProxies();
  RebuildCells();
}

void CSpatialHashBP::DebugDraw(col::IDebugDrawer* drawer, u32 arg) {
  if (!drawer) return;
  const GVec4<float> none(0, 0, 0, 0);
  for (TList::TWalk w(mProxies); w; w.Next()) {
    const TProxy* p = w.Get();
    const float g = (p->mHeader.mClass & BPC_Static) ? 0.0f : 1.0f;
    const GVec4<float> colour = IsBoundary(p) ? GVec4<float>(0, 1, 0, 1) : GVec4<float>(0, g, 1, 1);
    drawer->DrawBox(p->mMin, p->mMax, colour, none, arg);
    if (IsHuge(p)) {
      const V c((p->mMin.x + p->mMax.x) * 0.5f, (p->mMin.y + p->mMax.y) * 0.5f, (p->mMin.z + p->mMax.z) * 0.5f);
      drawer->DrawLine(c, V(c.x, c.y, c.z + 100.0f), GVec4<float>(0, 1, 1, 1), 0);
    }
  }
  // The cell boundaries in the three coordinate planes through the grid's origin.
  const GVec4<float> grey(0.2f, 0.2f, 0.2f, 1);
  for (u32 plane = 0; plane < 3; ++plane) {
    const u32 u = (plane + 1) % 3;
    const u32 v = (plane + 2) % 3;
    for (u32 pass = 0; pass < 2; ++pass) {
      const u32 along = pass ? v : u;
      const u32 across = pass ? u : v;
      for (s32 i = 0; i <= mN[across]; ++i) {
        V from, to;
        from[across] = to[across] = mCellSize[across] * float(i);
        to[along] = mGridExtent[along];
        drawer->DrawLine(from, to, grey, 0);
      }
    }
  }
}

// Ray walks

bool CSpatialHashBP::TRayCastIterator::Accept(TProxy* p) const {
  if (!p || !(p->mHeader.mClass & mMask) || !mFilter(p->mHeader.mObject, p->mHeader.mUserData, mContext)) return false;
  // The box's slabs against the segment from 0 to t max. Only a direction component of exactly 0
  // runs along a slab: treating small components as parallel would miss boxes a long ray reaches.
  float nearT = 0.0f;
  float farT = mTMax;
  for (u32 a = 0; a < 3; ++a) {
    const float d = mDirection[a];
    const float o = mOrigin[a];
    if (d == 0.0f) {
      if (o < p->mMin[a] || o > p->mMax[a]) return false;
      continue;
    }
    float t0 = (p->mMin[a] - o) / d;
    float t1 = (p->mMax[a] - o) / d;
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > nearT) nearT = t0;
    if (t1 < farT) farT = t1;
    if (!(nearT <= farT)) return false;
  }
  return true;
}

void CSpatialHashBP::TRayCastIterator::Begin() {
  mOwner->Update();
  mMask = mClassMask & 3;
  mState = 0;
  bool axis = false;
  bool finite = std::isfinite(mTMin) && std::isfinite(mTMax);
  for (u32 a = 0; a < 3; ++a) {
    if (std::fabs(mDirection[a]) > 1e-6f) axis = true;
    finite = finite && std::isfinite(mOrigin[a]) && std::isfinite(mDirection[a]);
  }
  // Without a direction there is no ray to walk along: no hit.
  if (!axis || !finite) return;
  mState = 1;
  mCursor = 0;
  mEnd = mOwner->mParts[0];
}

bool CSpatialHashBP::TRayCastIterator::SetUpCells() {
  const CSpatialHashBP& o = *mOwner;
  if (o.mParts[1] == 0) return false;
  // Clip the segment to where the small proxies are: their boxes reach at most half a cell beyond
  // the cells of their centres. Axes of one cell put every proxy in cell 0 and clip nothing.
  mT0 = mTMin;
  mT1 = mTMax;
  for (u32 a = 0; a < 3; ++a) {
    if (o.mInvCellSize[a] == 0.0f) continue;
    // The outermost coordinates also hold everything clamped beyond them: no bound on that side.
    const float inf = std::numeric_limits<float>::infinity();
    const float lo = o.mCoordMin[a] <= -32768 ? -inf : (float(o.mCoordMin[a]) - 1.0f) * o.mCellSize[a];
    const float hi = o.mCoordMax[a] >= 32767 ? inf : (float(o.mCoordMax[a]) + 2.0f) * o.mCellSize[a];
    const float d = mDirection[a];
    if (d == 0.0f) {
      if (mOrigin[a] < lo || mOrigin[a] > hi) return false;
      continue;
    }
    float t0 = (lo - mOrigin[a]) / d;
    float t1 = (hi - mOrigin[a]) / d;
    if (t0 > t1) std::swap(t0, t1);
    if (t0 > mT0) mT0 = t0;
    if (t1 < mT1) mT1 = t1;
  }
  if (!(mT0 <= mT1)) return false;

  // The main axis: the fewest cells to list over the whole segment.
  const float length = mT1 - mT0;
  double best = 0.0;
  bool found = false;
  for (u32 i = 0; i < 3; ++i) {
    const float di = std::fabs(mDirection[i]);
    if (!(di > 1e-6f)) continue;
    float step = o.mCellSize[i] / di;
    if (step > length) step = length;
    double estimate = 1.0;
    for (u32 j = 0; j < 3; ++j) {
      const double margin = o.mN[j] > 1 ? 2.0 : 0.0;
      const double span = j == i ? double(length) * di : double(step) * std::fabs(mDirection[j]);
      estimate *= std::floor(span * o.mInvCellSize[j]) + 1.0 + margin;
    }
    if (!found || estimate < best) {
      best = estimate;
      mAxis = i;
      found = true;
    }
  }
  if (!found) return false;
  const float di = std::fabs(mDirection[mAxis]);
  mStep = o.mCellSize[mAxis] / di;
  // Cells much finer on another axis would make one step cover many of them there: shorter steps
  // keep every piece within a few cells on each axis.
  for (u32 j = 0; j < 3; ++j) {
    const float dj = std::fabs(mDirection[j]);
    if (j == mAxis || o.mInvCellSize[j] == 0.0f || !(dj > 0.0f)) continue;
    const float limit = 2.0f * o.mCellSize[j] / dj;
    if (limit < mStep) mStep = limit;
  }
  // Room for what one piece lists: its extent on each axis plus a cell of growth.
  u64 need = 1;
  for (u32 a = 0; a < 3; ++a) {
    const float extent = mStep * std::fabs(mDirection[a]) + o.mCellSize[a];
    need *= o.mInvCellSize[a] == 0.0f ? 1u : u64(std::floor(extent * o.mInvCellSize[a])) + 2u;
  }
  if (need > mCellList.size() && !mCellList.resize(u32(need), TCellCoord{})) return false;

  // The first piece ends at the first cell boundary of the main axis after the start.
  mPieceStart = mT0;
  float end = mT0 + mStep;
  if (o.mInvCellSize[mAxis] != 0.0f) {
    const float p0 = mOrigin[mAxis] + mDirection[mAxis] * mT0;
    const s32 c = o.CellCoord(p0, mAxis);
    const float boundary = float(mDirection[mAxis] > 0.0f ? c + 1 : c) * o.mCellSize[mAxis];
    const float t = mT0 + (boundary - p0) / mDirection[mAxis];
    if (t > mT0 && t < end) end = t;
  }
  mPieceEnd = end;
  mPieces = 0;
  mHavePrevious = false;
  mLastPiece = false;
  ListPiece();
  return true;
}

void CSpatialHashBP::TRayCastIterator::ListPiece() {
  const CSpatialHashBP& o = *mOwner;
  if (!(mPieceEnd < mT1)) {
    mPieceEnd = mT1;
    mLastPiece = true;
  }
  // The piece's box grown by half a cell on every axis holds the centre of every small proxy the
  // piece of the ray crosses.
  s32 lo[3], hi[3];
  for (u32 a = 0; a < 3; ++a) {
    const float p = mOrigin[a] + mDirection[a] * mPieceStart;
    const float q = mOrigin[a] + mDirection[a] * mPieceEnd;
    const float mn = p < q ? p : q;
    const float mx = p < q ? q : p;
    lo[a] = o.CellCoord(mn - o.mHalfCell[a], a);
    hi[a] = o.CellCoord(mx + o.mHalfCell[a], a);
  }
  // Blocks move monotonically along the ray, so a cell listed by an earlier piece is in the
  // previous piece's block.
  const u32 capacity = mCellList.size();
  mListed = 0;
  for (s32 x = lo[0]; x <= hi[0]; ++x)
    for (s32 y = lo[1]; y <= hi[1]; ++y)
      for (s32 z = lo[2]; z <= hi[2]; ++z) {
        if (mHavePrevious && x >= mPrevLo[0] && x <= mPrevHi[0] && y >= mPrevLo[1] && y <= mPrevHi[1] &&
            z >= mPrevLo[2] && z <= mPrevHi[2])
          continue;
        if (mListed == capacity) break;
        mCellList[mListed++] = TCellCoord{s16(x), s16(y), s16(z)};
      }
  for (u32 a = 0; a < 3; ++a) {
    mPrevLo[a] = lo[a];
    mPrevHi[a] = hi[a];
  }
  mHavePrevious = true;
  ++mPieces;
  mCurrentCell = 0;
  mCursor = mEnd = 0;
}

bool CSpatialHashBP::TRayCastIterator::NextPiece() {
  // Pieces are bounded by the occupied cells' span; the count guards against a step lost in
  // rounding at large distances.
  if (mLastPiece || mPieces > 4u * 65536u) return false;
  const float start = mPieceEnd;
  float end = start + mStep;
  if (!(end > start)) end = mT1;
  mPieceStart = start;
  mPieceEnd = end;
  ListPiece();
  return true;
}

void* CSpatialHashBP::TRayCastIterator::Next() {
  CSpatialHashBP& o = *mOwner;
  if (mState == 1) {
    while (mCursor < mEnd) {
      TProxy* p = o.mSorted[mCursor++];
      if (Accept(p)) return p;
    }
    mState = SetUpCells() ? 4 : 0;
  }
  while (mState == 4) {
    while (mCursor < mEnd) {
      TProxy* p = o.mByCell[mCursor++];
      if (p && SameCell(p, mCurrent) && Accept(p)) return p;
    }
    if (mCurrentCell < mListed) {
      mCurrent = mCellList[mCurrentCell++];
      const TCell cell = o.mCells[o.TableIndex(mCurrent)];
      mCursor = CellFirst(cell);
      mEnd = mCursor + CellCount(cell);
      continue;
    }
    if (!NextPiece()) mState = 0;
  }
  if (o.mHoles) o.CompactHoles();
  return nullptr;
}

}  // namespace qoz::phy::bp
