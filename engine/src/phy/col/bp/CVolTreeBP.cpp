#include "phy/col/bp/CVolTreeBP.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "phy/col/IDebugDrawer.h"
#include "phy/col/bp/CBruteForceBP.h"
#include "qot/debug/assert.h"
#include "qot/dtl/algorithm.h"

namespace qoz::phy::bp {

namespace {

using col::FixedVol;
using col::kNumBoundAxes;
using col::VolTree;
using TProxy = CVolTreeBP::TSpecificProxy;

TProxy* ProxyOf(const VolTree::Item* it) { return static_cast<TProxy*>(it->mUserData); }
u32 ClassOf(const VolTree::Item* it) { return ProxyOf(it)->mHeader.mClass; }

// The item bounds of a volume. "Everything" overlaps every volume, so its bounds are unbounded:
// the ±1000 box of its own description would let the tree miss proxies near the scene's corners
// (the diagonal slabs of a point inside ±1000 reach past 1400).
void BoundsOf(const TBoundingVolume& v, FixedVol<float>& out) {
  if (v.mKind == col::EVolumeKind_Everything) {
    constexpr float big = std::numeric_limits<float>::max();
    for (u32 a = 0; a < kNumBoundAxes; ++a) out.mAxis[a] = {-big, big};
    return;
  }
  col::ToFixedVol(v, out);
}

// Touching ranges overlap.
bool Overlap(const FixedVol<float>& a, const FixedVol<float>& b) {
  for (u32 i = 0; i < kNumBoundAxes; ++i)
    if (a.mAxis[i].max < b.mAxis[i].min || b.mAxis[i].max < a.mAxis[i].min) return false;
  return true;
}

// The two main ranges besides the swept one: a pair apart on either cannot touch (the item bounds
// hold the proxy's volume), so the exact test is spared.
inline bool OverlapOther(const CVolTreeBP::TSweepKey& a, const CVolTreeBP::TSweepKey& b) {
  return !(a.mOther[1] < b.mOther[0] || b.mOther[1] < a.mOther[0] || a.mOther[3] < b.mOther[2] ||
           b.mOther[3] < a.mOther[2]);
}

// Below these sizes the plain all-with-all loops are cheaper than sorting.
constexpr u32 kSweepMinItems = 16;
constexpr u32 kSweepMinPairs = 128;
// Candidate pairs one sweep may hold; a denser pile is paired the plain way instead.
constexpr u32 kSweepMaxHits = 1u << 20;

// Sorts the sweep's small arrays: quicksort with a median of three down to short stretches, which
// insertion sort finishes; a stretch that splits badly too often is heap-sorted instead, so the
// work stays n log n whatever the order.
template <class T, class Less>
void SortSweep(T* a, long n, Less less, int depth = 48) {
  while (n > 16) {
    if (depth-- == 0) {
      dtl::heap_sort(a, a + n, less);
      return;
    }
    T* mid = a + n / 2;
    T* last = a + n - 1;
    if (less(*mid, *a)) dtl::swap_values(*mid, *a);
    if (less(*last, *mid)) {
      dtl::swap_values(*last, *mid);
      if (less(*mid, *a)) dtl::swap_values(*mid, *a);
    }
    const T pivot = *mid;
    long i = 0, j = n - 1;
    for (;;) {
      while (less(a[i], pivot)) ++i;
      while (less(pivot, a[j])) --j;
      if (i >= j) break;
      dtl::swap_values(a[i], a[j]);
      ++i;
      --j;
    }
    // The smaller side recursively, the larger one in the loop.
    const long left = j + 1;
    if (left < n - left) {
      SortSweep(a, left, less, depth);
      a += left;
      n -= left;
    } else {
      SortSweep(a + left, n - left, less, depth);
      n = left;
    }
  }
  for (long i = 1; i < n; ++i) {
    T v = a[i];
    long k = i;
    for (; k > 0 && less(v, a[k - 1]); --k) a[k] = a[k - 1];
    a[k] = v;
  }
}

// A run of a node's item list: its boundary items come first after Update.
struct TRun {
  VolTree::Item* mFirst = nullptr;
  u32 mCount = 0;
  template <class F>
  void ForEach(F&& fn) const {
    VolTree::Item* it = mFirst;
    for (u32 n = mCount; n > 0; --n, it = it->mNext) fn(it);
  }
};

void SplitRuns(const VolTree::Node* n, TRun& boundary, TRun& regular) {
  const VolTree::ItemList& list = n->mItemList;
  VolTree::Item* it = list.mHead;
  u32 b = 0;
  while (b < list.mCount && (ClassOf(it) & BPC_Boundary)) {
    ++b;
    it = it->mNext;
  }
  boundary = {list.mHead, b};
  regular = {it, list.mCount - b};
}

// The pair walk of TestAll: children before the node; each node meets its own items, its
// descendants and, through its two children, the two subtrees against each other.
struct TIteratorTestAll {
  static constexpr bool kLeave = true;
  static constexpr bool kAllChildren = true;

  TPairTable& mTable;
  TPairFilter mFilter;
  u32 mFlags;
  u32 mM;
  u32 mX;
  CVolTreeBP::TSweepScratch* mScratch;
  u32 mCount = 0;

  bool OnEnter(VolTree::Node*) { return true; }

  // Only skips work; the pair function decides.
  bool Classes(u32 u, u32 v) const { return (mM & u & v) || (mX && (u || v)); }

  void Pair(const TProxy* p, const TProxy* q) {
    const u32 a = p->mHeader.mClass;
    const u32 b = q->mHeader.mClass;
    if (!((a & b & mM) || (mX & (a ^ b)))) return;
    if (a & b & 3) {
      if (q < p) std::swap(p, q);
    } else if (b & BPC_Boundary) {
      std::swap(p, q);
    }
    // The volumes first: they sit in the proxy records, while the filter reaches into the owners.
    if (!col::OverlapVolumeVsVolume(p->mVolume, q->mVolume)) return;
    if (!mFilter(p->mHeader.mObject, p->mHeader.mUserData, q->mHeader.mObject, q->mHeader.mUserData)) return;
    mCount += ReportPair(mTable, p, q, mFlags);
  }

  // The sweeps hand Pair the same pairs in the same order as the plain loops, less those whose item
  // bounds are apart (Pair would turn them away at the volume test without a trace): they collect
  // the candidates, then sort them back into list order.
  void Within(const TRun& run) {
    if (run.mCount < kSweepMinItems || !SweepWithin(run)) {
      VolTree::Item* a = run.mFirst;
      for (u32 i = 0; i < run.mCount; ++i, a = a->mNext) {
        VolTree::Item* b = a->mNext;
        for (u32 j = i + 1; j < run.mCount; ++j, b = b->mNext) Pair(ProxyOf(a), ProxyOf(b));
      }
    }
  }
  void Across(const TRun& first, const TRun& second) {
    if (first.mCount * u64(second.mCount) >= kSweepMinPairs && SweepAcross(first, nullptr, second)) return;
    first.ForEach([&](VolTree::Item* a) { second.ForEach([&](VolTree::Item* b) { Pair(ProxyOf(a), ProxyOf(b)); }); });
  }
  // Each item of first whose bounds reach the other node's volume, against every item of second.
  void Across(const TRun& first, const FixedVol<float>& other, const TRun& second) {
    if (first.mCount * u64(second.mCount) >= kSweepMinPairs && SweepAcross(first, &other, second)) return;
    first.ForEach([&](VolTree::Item* a) {
      if (!Overlap(a->mVolume, other)) return;
      second.ForEach([&](VolTree::Item* b) { Pair(ProxyOf(a), ProxyOf(b)); });
    });
  }

  // How the item centres spread along x, y and z, gathered with the ranges.
  struct TSpread {
    float mSum[3] = {};
    float mSquares[3] = {};
    u32 mCount = 0;
    // The main axis along which the centres spread most: the sweep meets fewest candidates there.
    u32 Axis() const {
      u32 best = 0;
      float bestSpread = -1.0f;
      for (u32 k = 0; k < 3 && mCount; ++k) {
        const float spread = mSquares[k] - mSum[k] * mSum[k] / float(mCount);
        if (spread > bestSpread) {
          bestSpread = spread;
          best = k;
        }
      }
      return best;
    }
  };

  // The run's items in list order (those reaching filter, when given) with their x, y and z ranges
  // (in mMin/mMax, mOther[0..1], mOther[2..3]). A range that is not one (empty, or not a number)
  // spans everything, so the sweep never drops what the exact test would decide.
  static bool Gather(const TRun& run, const FixedVol<float>* filter, dtl::vector<VolTree::Item*>& items,
                     dtl::vector<CVolTreeBP::TSweepKey>& keys, TSpread& spread) {
    items.clear();
    keys.clear();
    bool ok = true;
    run.ForEach([&](VolTree::Item* it) {
      if (!ok || (filter && !Overlap(it->mVolume, *filter))) return;
      CVolTreeBP::TSweepKey k;
      float* out[3][2] = {{&k.mMin, &k.mMax}, {&k.mOther[0], &k.mOther[1]}, {&k.mOther[2], &k.mOther[3]}};
      for (u32 a = 0; a < 3; ++a) {
        float lo = it->mVolume.mAxis[a].min, hi = it->mVolume.mAxis[a].max;
        if (!(lo <= hi)) {
          lo = -std::numeric_limits<float>::infinity();
          hi = std::numeric_limits<float>::infinity();
        }
        *out[a][0] = lo;
        *out[a][1] = hi;
        const float c = 0.5f * (lo + hi);
        if (std::isfinite(c)) {
          spread.mSum[a] += c;
          spread.mSquares[a] += c * c;
        }
      }
      ++spread.mCount;
      k.mIndex = items.size();
      ok = keys.push_back(k) && items.push_back(it);
    });
    return ok;
  }

  // The swept range becomes the axis's (x takes its place among the other two); then the keys are
  // sorted by where it starts.
  static void Order(dtl::vector<CVolTreeBP::TSweepKey>& keys, u32 axis) {
    if (axis != 0)
      for (CVolTreeBP::TSweepKey& k : keys) {
        const u32 o = axis == 1 ? 0 : 2;
        dtl::swap_values(k.mMin, k.mOther[o]);
        dtl::swap_values(k.mMax, k.mOther[o + 1]);
      }
    SortSweep(keys.data(), long(keys.size()),
              [](const CVolTreeBP::TSweepKey& a, const CVolTreeBP::TSweepKey& b) { return a.mMin < b.mMin; });
  }

  bool Hit(u32 i, u32 j) {
    return mScratch->mHits.size() < kSweepMaxHits && mScratch->mHits.push_back((u64(i) << 32) | j);
  }

  // Pair for every collected candidate, in list order; false (nothing paired) when the scratch
  // could not hold them.
  bool PairHits(bool ok, const dtl::vector<VolTree::Item*>& a, const dtl::vector<VolTree::Item*>& b) {
    if (!ok) return false;
    CVolTreeBP::TSweepScratch& s = *mScratch;
    dtl::vector<u64>* hits = &s.mHits;
    const u32 n = a.size();
    // Bucketed by the first item (list order); each bucket's partners are then sorted on their own.
    if (s.mCounts.resize(n + 1) && s.mOrdered.resize(hits->size())) {
      for (u32& c : s.mCounts) c = 0;
      for (const u64 h : *hits) ++s.mCounts[u32(h >> 32) + 1];
      for (u32 i = 1; i <= n; ++i) s.mCounts[i] += s.mCounts[i - 1];
      for (const u64 h : *hits) s.mOrdered[s.mCounts[u32(h >> 32)]++] = h;
      // Each count now ends its bucket.
      hits = &s.mOrdered;
      for (u32 i = 0, start = 0; i < n; start = s.mCounts[i++])
        SortSweep(hits->data() + start, long(s.mCounts[i] - start), [](u64 x, u64 y) { return x < y; });
    } else {
      SortSweep(hits->data(), long(hits->size()), [](u64 x, u64 y) { return x < y; });
    }
    for (const u64 h : *hits) Pair(ProxyOf(a[u32(h >> 32)]), ProxyOf(b[u32(h)]));
    return true;
  }

  bool SweepWithin(const TRun& run) {
    CVolTreeBP::TSweepScratch& s = *mScratch;
    TSpread spread;
    if (!Gather(run, nullptr, s.mItemsA, s.mKeysA, spread)) return false;
    Order(s.mKeysA, spread.Axis());
    s.mHits.clear();
    const u32 n = s.mKeysA.size();
    const CVolTreeBP::TSweepKey* k = s.mKeysA.data();
    bool ok = true;
    for (u32 p = 0; p < n && ok; ++p)
      for (u32 q = p + 1; q < n && k[q].mMin <= k[p].mMax; ++q) {
        const u32 i = k[p].mIndex < k[q].mIndex ? k[p].mIndex : k[q].mIndex;
        const u32 j = k[p].mIndex < k[q].mIndex ? k[q].mIndex : k[p].mIndex;
        if (!OverlapOther(k[p], k[q])) continue;
        if (!(ok = Hit(i, j))) break;
      }
    return PairHits(ok, s.mItemsA, s.mItemsA);
  }

  bool SweepAcross(const TRun& first, const FixedVol<float>* filter, const TRun& second) {
    CVolTreeBP::TSweepScratch& s = *mScratch;
    TSpread spread;
    if (!Gather(first, filter, s.mItemsA, s.mKeysA, spread) || !Gather(second, nullptr, s.mItemsB, s.mKeysB, spread))
      return false;
    const u32 axis = spread.Axis();
    Order(s.mKeysA, axis);
    Order(s.mKeysB, axis);
    s.mHits.clear();
    const CVolTreeBP::TSweepKey* ka = s.mKeysA.data();
    const CVolTreeBP::TSweepKey* kb = s.mKeysB.data();
    const u32 na = s.mKeysA.size(), nb = s.mKeysB.size();
    u32 ia = 0, ib = 0;
    bool ok = true;
    // Whichever range starts first meets the other list's ranges that start before it ends.
    while (ia < na && ib < nb && ok) {
      if (ka[ia].mMin <= kb[ib].mMin) {
        for (u32 q = ib; q < nb && kb[q].mMin <= ka[ia].mMax && ok; ++q)
          if (OverlapOther(ka[ia], kb[q]))
            ok = Hit(ka[ia].mIndex, kb[q].mIndex);
        ++ia;
      } else {
        for (u32 q = ia; q < na && ka[q].mMin <= kb[ib].mMax && ok; ++q)
          if (OverlapOther(ka[q], kb[ib]))
            ok = Hit(ka[q].mIndex, kb[ib].mIndex);
        ++ib;
      }
    }
    return PairHits(ok, s.mItemsA, s.mItemsB);
  }

  void Items1(const VolTree::Node* n) {
    TRun b, r;
    SplitRuns(n, b, r);
    if (mFlags & BPT_BoundaryPairs) Within(b);
    if (mFlags & BPT_CrossPairs) Across(b, r);
    if (mFlags & BPT_RegularPairs) Within(r);
  }

  void Items2(const VolTree::Node* n1, const VolTree::Node* n2) {
    TRun b1, r1, b2, r2;
    SplitRuns(n1, b1, r1);
    SplitRuns(n2, b2, r2);
    if (mFlags & BPT_BoundaryPairs) Across(b1, n2->mVolume, b2);
    if (mFlags & BPT_CrossPairs) {
      Across(b1, n2->mVolume, r2);
      Across(b2, n1->mVolume, r1);
    }
    if (mFlags & BPT_RegularPairs) Across(r1, n2->mVolume, r2);
  }

  void ParentVsSubtree(const VolTree::Node* node, const VolTree::Node* sub) {
    if (!Classes(CVolTreeBP::OwnClasses(node), CVolTreeBP::SubtreeClasses(sub))) return;
    if (!sub->mItemList.Empty() && Classes(CVolTreeBP::OwnClasses(node), CVolTreeBP::OwnClasses(sub)))
      Items2(node, sub);
    if (sub->HasChildren()) {
      NodeVsSubtree(node, sub->mLeft);
      NodeVsSubtree(node, sub->mRight);
    }
  }

  void NodeVsSubtree(const VolTree::Node* node, const VolTree::Node* sub) {
    if (!Overlap(node->mVolume, sub->mVolume)) return;
    ParentVsSubtree(node, sub);
  }

  void Subtrees(const VolTree::Node* a, const VolTree::Node* b) {
    if (!Classes(CVolTreeBP::SubtreeClasses(a), CVolTreeBP::SubtreeClasses(b)) || !Overlap(a->mVolume, b->mVolume))
      return;
    if (!a->mItemList.Empty() && !b->mItemList.Empty() &&
        Classes(CVolTreeBP::OwnClasses(a), CVolTreeBP::OwnClasses(b)))
      Items2(a, b);
    if (a->HasChildren() && b->HasChildren()) {
      Subtrees(a, b->mLeft);
      Subtrees(a, b->mRight);
      if (!b->mItemList.Empty()) {
        NodeVsSubtree(b, a->mLeft);
        NodeVsSubtree(b, a->mRight);
      }
    } else if (a->HasChildren()) {
      Subtrees(a->mLeft, b);
      Subtrees(a->mRight, b);
    } else if (b->HasChildren()) {
      Subtrees(a, b->mLeft);
      Subtrees(a, b->mRight);
    }
  }

  void OnLeave(VolTree::Node* n) {
    const u32 own = CVolTreeBP::OwnClasses(n);
    const bool items = !n->mItemList.Empty();
    if (items && ((own & mM) || (mX & own & 3))) Items1(n);
    if (items && n->HasChildren()) {
      ParentVsSubtree(n, n->mLeft);
      ParentVsSubtree(n, n->mRight);
    }
    if (n->HasChildren()) Subtrees(n->mLeft, n->mRight);
  }
};

struct TIteratorTestSingle {
  static constexpr bool kLeave = false;
  static constexpr bool kAllChildren = true;

  const TProxyHeader& mRecord;
  const TBoundingVolume& mVolume;
  FixedVol<float> mBounds;
  TPairTable& mTable;
  TPairFilter mFilter;
  u32 mFlags;
  u32 mCount = 0;

  void Test(const TProxy* q) {
    if (!mFilter(mRecord.mObject, mRecord.mUserData, q->mHeader.mObject, q->mHeader.mUserData)) return;
    if (!col::OverlapVolumeVsVolume(mVolume, q->mVolume)) return;
    mCount += ReportPair(mTable, &mRecord, q, mFlags);
  }

  void TestSingle_Node(const VolTree::Node* n) {
    TRun b, r;
    SplitRuns(n, b, r);
    if (mFlags & BPT_BoundaryPairs) b.ForEach([this](VolTree::Item* it) { Test(ProxyOf(it)); });
    if (mFlags & BPT_RegularPairs) r.ForEach([this](VolTree::Item* it) { Test(ProxyOf(it)); });
  }

  bool OnEnter(VolTree::Node* n) {
    const u32 wanted = mFlags & 3;
    if (!(CVolTreeBP::SubtreeClasses(n) & wanted) || !Overlap(n->mVolume, mBounds)) return false;
    if (CVolTreeBP::OwnClasses(n) & wanted) TestSingle_Node(n);
    return true;
  }
  void OnLeave(VolTree::Node*) {}
};

// The owners' update walk, which also keeps each node's class unions and boundary-first order.
struct TIteratorUpdate : col::TUpdateWalk {
  void OnLeave(VolTree::Node* n) {
    col::TUpdateWalk::OnLeave(n);
    u32 own = 0;
    VolTree::ItemList boundary, regular;
    n->mItemList.ForEach([&](VolTree::Item* it) {
      TProxy* p = ProxyOf(it);
      own |= p->mHeader.mClass;
      p->mNode = n;
      n->mItemList.Remove(it);
      ((p->mHeader.mClass & BPC_Boundary) ? boundary : regular).PushBack(it);
    });
    n->mItemList.Splice(boundary);
    n->mItemList.Splice(regular);
    own &= 0xFFFFu;
    u32 sub = own;
    if (n->HasChildren()) sub |= CVolTreeBP::SubtreeClasses(n->mLeft) | CVolTreeBP::SubtreeClasses(n->mRight);
    n->mUserBits = own | (sub << 16);
  }
};

}  // namespace

CVolTreeBP::CVolTreeBP(u16 capacity, s32 axisCount, s32 maxLeafItems, float minSplitExtent)
    : mAxisCount(axisCount),
      mMaxLeafItems(maxLeafItems),
      mMinSplitExtent(minSplitExtent),
      mRegular(capacity),
      mBoundary(capacity),
      mStaticBoundary(capacity) {
  mRay.mOwner = this;
  mRay.mNodes.reserve(64);
  mRay.mEntries.reserve(32);
  mTree.Init(static_cast<u32>(mAxisCount), static_cast<u32>(mMaxLeafItems), mMinSplitExtent);
}

CVolTreeBP::TList& CVolTreeBP::ListOf(u32 cls) {
  if (cls & BPC_Regular) return mRegular;
  return (cls & BPC_Static) ? mStaticBoundary : mBoundary;
}

bool CVolTreeBP::PlaceItem(TSpecificProxy* p) {
  p->mNode = nullptr;
  p->mItem = mTree.AddItem(p);
  if (!p->mItem) return false;
  BoundsOf(p->mVolume, p->mItem->mVolume);
  ++mChanges;
  return true;
}

void* CVolTreeBP::AddProxy(void* object, void* userData, const TBoundingVolume& volume, u32 cls) {
  if (!CheckProxyClass(cls)) return nullptr;
  TList& list = ListOf(cls);
  TProxy* p = list.New();
  if (!p) return nullptr;
  p->mHeader = {object, StoredClass(cls), mStamp, userData};
  CopyVolume(p->mVolume, volume);
  if (!PlaceItem(p)) {
    list.Delete(p);
    return nullptr;
  }
  ++mCount;
  return p;
}

void CVolTreeBP::SetProxyVolume(void* proxy, const TBoundingVolume& volume) {
  mRay.Settle();
  TProxy* p = static_cast<TProxy*>(proxy);
  // Owners hand every proxy its volume each pass, most of them unchanged: the item's bounds are
  // then those it already has.
  TBoundingVolume copy;
  CopyVolume(copy, volume);
  const bool same = copy.mKind == p->mVolume.mKind && std::memcmp(copy.mData, p->mVolume.mData, sizeof copy.mData) == 0;
  if (!same) p->mVolume = copy;
  p->mHeader.mStamp = mStamp;
  if (!p->mItem) return;
  if (!same) BoundsOf(p->mVolume, p->mItem->mVolume);
  // An item still inside its node's volume stays; one that left it waits in the pending node.
  const bool pendingBefore = p->mItem->mNode == mTree.mPending;
  if ((mTree.ItemMoved(p->mItem) || mTree.Unpark(p->mItem)) && !pendingBefore) ++mChanges;
}

void CVolTreeBP::RemoveProxy(void* proxy) {
  TProxy* p = static_cast<TProxy*>(proxy);
  mRay.Forget(p);
  mTree.RemoveItem(p->mItem);
  ListOf(p->mHeader.mClass).Delete(p);
  --mCount;
  ++mChanges;
}

void* CVolTreeBP::FindProxy(void* object) {
  for (TList* list : {&mRegular, &mBoundary, &mStaticBoundary})
    for (TList::TWalk w(*list); w; w.Next())
      if (w.Get()->mHeader.mObject == object) return w.Get();
  return nullptr;
}

void CVolTreeBP::Clear() {
  mRay.Abandon();
  mRegular.Reset();
  mBoundary.Reset();
  mStaticBoundary.Reset();
  mCount = 0;
  mChanges = 0;
  mTree.Clear();
  mTree.Init(static_cast<u32>(mAxisCount), static_cast<u32>(mMaxLeafItems), mMinSplitExtent);
}

u32 CVolTreeBP::RemoveProxies(u32 classMask) {
  mRay.Settle();
  u32 removed = 0;
  for (TList* list : {&mRegular, &mBoundary, &mStaticBoundary})
    for (TList::TWalk w(*list); w;) {
      TProxy* p = w.Get();
      if (p->mHeader.mClass & classMask) {
        mRay.Forget(p);
        mTree.RemoveItem(p->mItem);
        w.DeleteCurrent();
        ++removed;
      } else {
        w.Next();
      }
    }
  mCount -= removed;
  mChanges += removed;
  return removed;
}

u32 CVolTreeBP::ForEachProxy(u32 classMask, TProxyFn fn, void* context) {
  return ForEachProxyInLists(classMask, mRegular, mBoundary, mStaticBoundary, fn, context);
}

void CVolTreeBP::Update() {
  if (mChanges == 0) return;
  mRay.Settle();
  mTree.FlushPending(false);
  TIteratorUpdate walk;
  walk.mTree = &mTree;
  const bool complete = mTree.Walk(walk);
  QOZ_ASSERT_MSG(complete, "CVolTreeBP: the tree walk ran out of memory");
  (void)complete;
  mChanges = 0;
}

u32 CVolTreeBP::TestAll(TPairTable& table, TPairFilter filter, u32 flags) {
  // A stale tree could hide pairs: bring it up to date if the owner has not.
  Update();
  TIteratorTestAll walk{table, filter, flags, flags & 3u, (flags & BPT_CrossPairs) ? 3u : 0u, &mSweep};
  mTree.Walk(walk);
  return walk.mCount;
}

u32 CVolTreeBP::TestSingle(const TProxyHeader& record, const TBoundingVolume& volume, TPairTable& table,
                           TPairFilter filter, u32 flags) {
  Update();
  TIteratorTestSingle walk{record, volume, {}, table, filter, flags};
  BoundsOf(volume, walk.mBounds);
  mTree.Walk(walk);
  return walk.mCount;
}

void CVolTreeBP::Optimize(float) {
  mRay.Settle();
  mTree.Init(static_cast<u32>(mAxisCount), static_cast<u32>(mMaxLeafItems), mMinSplitExtent);
  for (TList* list : {&mStaticBoundary, &mBoundary, &mRegular})
    for (TList::TWalk w(*list); w; w.Next()) {
      const bool placed = PlaceItem(w.Get());
      QOZ_ASSERT_MSG(placed, "CVolTreeBP: no memory for a tree item");
      (void)placed;
    }
  ++mChanges;
  Update();
}

void CVolTreeBP::DebugDraw(col::IDebugDrawer* drawer, u32) {
  if (!drawer) return;
  for (TList::TWalk w(mRegular); w; w.Next()) {
    const float g = (w.Get()->mHeader.mClass & BPC_Static) ? 0.0f : 1.0f;
    col::DebugDrawVolume(drawer, w.Get()->mVolume, GVec4<float>(0, g, 1, 1));
  }
  for (TList::TWalk w(mBoundary); w; w.Next()) col::DebugDrawVolume(drawer, w.Get()->mVolume, GVec4<float>(0, 1, 0, 1));
  for (TList::TWalk w(mStaticBoundary); w; w.Next())
    col::DebugDrawVolume(drawer, w.Get()->mVolume, GVec4<float>(0, 0, 0, 1));
  col::DrawVolTree(mTree, drawer, kDrawTreeFlags);
}

// Ray walks

namespace {
// One slab of a ray walk: [tMin, tMax] narrowed to the ray's part between the range's planes.
inline void ClipSlab(const col::Range<float>& r, float minOrigin, float maxOrigin, float inverse, float& tMin,
                     float& tMax) {
  const float t0 = (r.min - minOrigin) * inverse;
  const float t1 = (r.max - maxOrigin) * inverse;
  tMin = std::max(tMin, std::min(t0, t1));
  tMax = std::min(tMax, std::max(t0, t1));
}
}  // namespace

bool CVolTreeBP::TRayCastIterator::TIteratorVolTreeRayCast::Clip(const FixedVol<float>& v, float tMin, float tMax,
                                                                  float& nearT, float& farT) const {
  // The three main axes reject most volumes a ray misses: the diagonals only when those pass.
  u32 k = 0;
  for (; k < mMainCount; ++k) ClipSlab(v.mAxis[mAxes[k]], mMinOrigin[k], mMaxOrigin[k], mInverse[k], tMin, tMax);
  if (tMin > tMax) return false;
  for (; k < mAxisCount; ++k) ClipSlab(v.mAxis[mAxes[k]], mMinOrigin[k], mMaxOrigin[k], mInverse[k], tMin, tMax);
  nearT = tMin;
  farT = tMax;
  return tMin <= tMax;
}

void CVolTreeBP::TRayCastIterator::Abandon() {
  mLazy = false;
  mNodes.clear();
  mItem = nullptr;
  mItemsLeft = 0;
  mEntries.clear();
  mCursor = 0;
}

void CVolTreeBP::TRayCastIterator::Begin() {
  Abandon();
  mMask = mClassMask & 3;
  float o[kNumBoundAxes], d[kNumBoundAxes];
  col::ProjectOnBoundAxes(mOrigin, o);
  col::ProjectOnBoundAxes(mDirection, d);
  TIteratorVolTreeRayCast& w = mWalk;
  w.mAxisCount = 0;
  w.mMainCount = 0;
  for (u32 a = 0; a < kNumBoundAxes; ++a) {
    if (std::fabs(d[a]) <= 1e-5f) continue;
    const u32 k = w.mAxisCount++;
    const float inv = 1.0f / d[a];
    w.mAxes[k] = a;
    w.mInverse[k] = inv;
    // Each node range widened by the radius on both sides, without touching the node: its min
    // against the origin moved forward, its max against the origin moved back.
    w.mMinOrigin[k] = o[a] + mRadius;
    w.mMaxOrigin[k] = o[a] - mRadius;
    if (a < 3) w.mMainCount = w.mAxisCount;
  }
  mOwner->Update();
  VolTree& tree = mOwner->mTree;
  if (!tree.mRoot) return;
  // Items added since the last Update wait in the pending node, outside the tree.
  if (!tree.mPending->mItemList.Empty()) {
    ++mOwner->mChanges;
    mOwner->Update();
  }
  mLazy = true;
  Push(tree.mRoot, mTMax);
}

void CVolTreeBP::TRayCastIterator::Push(VolTree::Node* n, float tMax) {
  if (!(SubtreeClasses(n) & mMask)) return;
  float nearT, farT;
  if (!mWalk.Clip(n->mVolume, mTMin, tMax, nearT, farT)) return;
  const bool pushed = mNodes.push_back(TNodeEntry{n, nearT, farT});
  QOZ_ASSERT_MSG(pushed, "CVolTreeBP: the ray walk ran out of memory");
  (void)pushed;
}

bool CVolTreeBP::TRayCastIterator::Open(const TNodeEntry& e) {
  VolTree::Node* n = e.mNode;
  mCurrent = e;
  if (OwnClasses(n) & mMask) {
    mItem = n->mItemList.mHead;
    mItemsLeft = n->mItemList.mCount;
  }
  if (!n->HasChildren()) return mItemsLeft > 0;
  // The nearer child goes on top of the stack.
  float nl, fl, nr, fr;
  const bool left = (SubtreeClasses(n->mLeft) & mMask) && mWalk.Clip(n->mLeft->mVolume, mTMin, mTMax, nl, fl);
  const bool right = (SubtreeClasses(n->mRight) & mMask) && mWalk.Clip(n->mRight->mVolume, mTMin, mTMax, nr, fr);
  auto push = [this](VolTree::Node* c, float nearT, float farT) {
    const bool pushed = mNodes.push_back(TNodeEntry{c, nearT, farT});
    QOZ_ASSERT_MSG(pushed, "CVolTreeBP: the ray walk ran out of memory");
    (void)pushed;
  };
  if (left && right) {
    if (nl <= nr) {
      push(n->mRight, nr, fr);
      push(n->mLeft, nl, fl);
    } else {
      push(n->mLeft, nl, fl);
      push(n->mRight, nr, fr);
    }
  } else if (left) {
    push(n->mLeft, nl, fl);
  } else if (right) {
    push(n->mRight, nr, fr);
  }
  return mItemsLeft > 0;
}

bool CVolTreeBP::TRayCastIterator::Accept(TProxy* p) const {
  col::Range<float> range;
  return mFilter(p->mHeader.mObject, p->mHeader.mUserData, mContext) &&
         col::OverlapThickRayVsVolume(p->mVolume, mOrigin, mDirection, mTMax, mRadius, range);
}

void CVolTreeBP::TRayCastIterator::Settle() {
  if (!mLazy) return;
  mLazy = false;
  mEntries.clear();
  mCursor = 0;
  bool ok = true;
  auto keep = [&](TProxy* p, const TNodeEntry& e) {
    if ((p->mHeader.mClass & mMask) && !mEntries.push_back(TRayEntry{p, {e.mNear, e.mFar}})) ok = false;
  };
  for (; mItemsLeft > 0; --mItemsLeft, mItem = mItem->mNext) keep(ProxyOf(mItem), mCurrent);
  mItem = nullptr;
  while (!mNodes.empty()) {
    const TNodeEntry e = mNodes.back();
    mNodes.pop_back();
    VolTree::Node* n = e.mNode;
    if (OwnClasses(n) & mMask) n->mItemList.ForEach([&](VolTree::Item* it) { keep(ProxyOf(it), e); });
    if (n->HasChildren()) {
      Push(n->mLeft, mTMax);
      Push(n->mRight, mTMax);
    }
  }
  QOZ_ASSERT_MSG(ok, "CVolTreeBP: the ray walk ran out of memory");
}

void CVolTreeBP::TRayCastIterator::Forget(const TProxy* p) {
  Settle();
  for (u32 i = mCursor; i < mEntries.size(); ++i)
    if (mEntries[i].mProxy == p) {
      mEntries[i].mProxy = nullptr;
      return;
    }
}

void* CVolTreeBP::TRayCastIterator::Next() {
  while (mLazy) {
    while (mItemsLeft > 0) {
      VolTree::Item* it = mItem;
      mItem = it->mNext;
      --mItemsLeft;
      TProxy* p = ProxyOf(it);
      float nearT, farT;
      // The item's nine ranges hold the proxy's volume: most proxies the ray misses stop there,
      // before the filter and the volume's own test.
      if ((p->mHeader.mClass & mMask) && mWalk.Clip(it->mVolume, mTMin, mTMax, nearT, farT) && Accept(p)) return p;
    }
    if (mNodes.empty()) {
      mLazy = false;
      return nullptr;
    }
    const TNodeEntry e = mNodes.back();
    mNodes.pop_back();
    // The caller may have lowered t max since the node was reached.
    if (e.mNear <= mTMax) Open(e);
  }
  while (mCursor < mEntries.size()) {
    const TRayEntry& e = mEntries[mCursor++];
    if (!e.mProxy || e.mRange.max < 0.0f || e.mRange.min > mTMax) continue;
    if (Accept(e.mProxy)) return e.mProxy;
  }
  return nullptr;
}

}  // namespace qoz::phy::bp
