#include "phy/col/bp/CSweepAndPruneBP.h"

#include "phy/col/IDebugDrawer.h"
#include "phy/col/bp/CBruteForceBP.h"
#include "qot/debug/assert.h"

namespace qoz::phy::bp {

namespace {

using TProxy = CSweepAndPruneBP::TSpecificProxy;
using TList = CSweepAndPruneBP::TList;

float MinOf(const TList& list, u16 h) { return list.Get(h)->mInterval.min; }

// Closed intervals: touching projections overlap; an empty one overlaps nothing.
bool Intervals(const col::Range<float>& p, const col::Range<float>& q) {
  return !(p.max < p.min || p.min > q.max || q.max < q.min || q.min > p.max);
}

u32 PairOnAxis(TPairTable& table, TPairFilter filter, u32 flags, const TProxy* p, const TProxy* q) {
  if (!filter(p->mHeader.mObject, p->mHeader.mUserData, q->mHeader.mObject, q->mHeader.mUserData)) return 0;
  if (!Intervals(p->mInterval, q->mInterval)) return 0;
  return ReportPair(table, p, q, flags);
}

u16 Advance(u16 h, u32 n, const TList& list) {
  for (; n > 0; --n) h = TList::GetNext(list.Get(h));
  return h;
}

// Merges the run of na records from a with the run of nb records that follows it, relinking
// records of the second run in front of the first run's records they precede.
u16 Merge_IPMS(TList& list, u16 a, u32 na, u16 b, u32 nb) {
  const u16 first = MinOf(list, b) < MinOf(list, a) ? b : a;
  while (na > 0 && nb > 0) {
    TProxy* p = list.Get(a);
    TProxy* q = list.Get(b);
    if (q->mInterval.min < p->mInterval.min) {
      const u16 next = TList::GetNext(q);
      list.MoveBefore(q, p);
      b = next;
      --nb;
    } else {
      a = TList::GetNext(p);
      --na;
    }
  }
  return first;
}

}  // namespace

u16 CSweepAndPruneBP::Sort_IPMS(TList& list, u16 first, u32 n) {
  if (n < 2) return first;
  const u32 half = n / 2;
  if (n > 3) first = Sort_IPMS(list, first, half);
  u16 second = Advance(first, half, list);
  if (n - half > 1) second = Sort_IPMS(list, second, n - half);
  return Merge_IPMS(list, first, half, second, n - half);
}

CSweepAndPruneBP::CSweepAndPruneBP(u16 capacity)
    : mRegular(capacity), mBoundary(capacity), mStaticBoundary(capacity) {
  mRay.mOwner = this;
}

u32 CSweepAndPruneBP::ListIndexOf(u32 cls) const {
  if (cls & BPC_Regular) return 0;
  return (cls & BPC_Static) ? 2 : 1;
}

void* CSweepAndPruneBP::AddProxy(void* object, void* userData, const TBoundingVolume& volume, u32 cls) {
  if (!CheckProxyClass(cls)) return nullptr;
  const u32 i = ListIndexOf(cls);
  TProxy* p = mLists[i]->New();
  if (!p) return nullptr;
  ++mUnsorted[i];
  p->mHeader = {object, StoredClass(cls), mStamp, userData};
  col::ProjectOnAxis(p->mInterval, volume, mAxisOrigin, mAxisDirection);
  CopyVolume(p->mVolume, volume);
  ++mCount;
  return p;
}

void CSweepAndPruneBP::SetProxyVolume(void* proxy, const TBoundingVolume& volume) {
  TProxy* p = static_cast<TProxy*>(proxy);
  col::ProjectOnAxis(p->mInterval, volume, mAxisOrigin, mAxisDirection);
  CopyVolume(p->mVolume, volume);
  p->mHeader.mStamp = mStamp;
  const u32 i = ListIndexOf(p->mHeader.mClass);
  TList& list = *mLists[i];
  const u16 h = TList::GetHandle(p);
  const u16 head = list.GetFirstUsed();
  const float min = p->mInterval.min;
  if (h != head && MinOf(list, TList::GetPrev(p)) > min) {
    ++mUnsorted[i];
  } else {
    const u16 next = TList::GetNext(p);
    if (next != head && MinOf(list, next) < min) ++mUnsorted[i];
  }
}

void CSweepAndPruneBP::Delete(TProxy* p, u32 i) {
  TList& list = *mLists[i];
  mRay.OnRemove(p, list);
  // The pool moves its head to the successor of a deleted record; a sorted list keeps its head.
  const u16 head = list.GetFirstUsed();
  const bool wasHead = TList::GetHandle(p) == head;
  list.Delete(p);
  if (!wasHead) list.SetFirstUsed(head);
}

void CSweepAndPruneBP::RemoveProxy(void* proxy) {
  TProxy* p = static_cast<TProxy*>(proxy);
  Delete(p, ListIndexOf(p->mHeader.mClass));
  --mCount;
}

void* CSweepAndPruneBP::FindProxy(void* object) {
  for (TList* list : mLists)
    for (TList::TWalk w(*list); w; w.Next())
      if (w.Get()->mHeader.mObject == object) return w.Get();
  return nullptr;
}

void CSweepAndPruneBP::Clear() {
  mRay.mList = 3;
  for (u32 i = 0; i < 3; ++i) {
    mLists[i]->Reset();
    mUnsorted[i] = 0;
  }
  mCount = 0;
}

u32 CSweepAndPruneBP::RemoveProxies(u32 classMask) {
  u32 removed = 0;
  for (u32 i = 0; i < 3; ++i) {
    TList& list = *mLists[i];
    for (u16 n = list.GetCount(); n > 0; --n) {
      // Every record is looked at once, in list order, whatever the deletions do to the head.
      TProxy* p = list.GetFirst();
      if (p->mHeader.mClass & classMask) {
        mRay.OnRemove(p, list);
        list.Delete(p);
        ++removed;
      } else {
        list.SetFirstUsed(TList::GetNext(p));
      }
    }
  }
  mCount -= removed;
  return removed;
}

u32 CSweepAndPruneBP::ForEachProxy(u32 classMask, TProxyFn fn, void* context) {
  return ForEachProxyInLists(classMask, mRegular, mBoundary, mStaticBoundary, fn, context);
}

void CSweepAndPruneBP::Update() {
  for (u32 i = 0; i < 3; ++i) {
    TList& list = *mLists[i];
    if (mUnsorted[i] && list.GetCount() >= 2) list.SetFirstUsed(Sort_IPMS(list, list.GetFirstUsed(), list.GetCount()));
    mUnsorted[i] = 0;
  }
}

u32 CSweepAndPruneBP::Sweep(TList& regular, TList& boundary, TPairTable& table, TPairFilter filter, u32 flags) {
  // Active sets by projection maximum, largest first: the last entry ends first.
  dtl::vector<TProxy*>& a1 = mActive[0];
  dtl::vector<TProxy*>& a2 = mActive[1];
  a1.clear();
  a2.clear();
  u32 n = 0;
  TList* lists[2] = {&regular, &boundary};
  dtl::vector<TProxy*>* sets[2] = {&a1, &a2};
  u16 cursor[2] = {regular.GetFirstUsed(), boundary.GetFirstUsed()};
  u32 left[2] = {regular.GetCount(), boundary.GetCount()};

  // Ends the active record with the smallest maximum (the list-2 one only if strictly smaller),
  // pairing it with every record of the other set as (list-2 record, list-1 record).
  auto endOne = [&]() {
    u32 s;
    if (a1.empty()) s = 1;
    else if (a2.empty()) s = 0;
    else s = a2.back()->mInterval.max < a1.back()->mInterval.max ? 1 : 0;
    TProxy* p = sets[s]->back();
    sets[s]->pop_back();
    if (s == 0) {
      for (TProxy* q : a2) n += PairOnAxis(table, filter, flags, q, p);
    } else {
      for (TProxy* q : a1) n += PairOnAxis(table, filter, flags, p, q);
    }
  };
  auto smallestMax = [&](float& out) {
    if (a1.empty() && a2.empty()) return false;
    if (a1.empty()) out = a2.back()->mInterval.max;
    else if (a2.empty()) out = a1.back()->mInterval.max;
    else out = a2.back()->mInterval.max < a1.back()->mInterval.max ? a2.back()->mInterval.max : a1.back()->mInterval.max;
    return true;
  };

  while (left[0] > 0 || !a1.empty()) {
    if (left[0] == 0 && left[1] == 0) {
      while (!a1.empty()) endOne();
      break;
    }
    // On equal minima the list-2 record starts first.
    u32 s;
    if (left[0] == 0) s = 1;
    else if (left[1] == 0) s = 0;
    else s = MinOf(*lists[0], cursor[0]) < MinOf(*lists[1], cursor[1]) ? 0 : 1;
    TProxy* p = lists[s]->Get(cursor[s]);
    float m;
    while (smallestMax(m) && m < p->mInterval.min) endOne();
    dtl::vector<TProxy*>& set = *sets[s];
    u32 at = 0;
    while (at < set.size() && set[at]->mInterval.max > p->mInterval.max) ++at;
    set.insert(set.begin() + at, p);
    cursor[s] = TList::GetNext(p);
    --left[s];
  }
  return n;
}

u32 CSweepAndPruneBP::TestAll(TPairTable& table, TPairFilter filter, u32 flags) {
  // An add, a move or a removal may have left a list out of order since the owner's Update, and
  // the sweep would miss pairs on it.
  Update();
  u32 n = 0;
  if ((flags & BPT_CrossPairs) && mRegular.GetCount()) {
    if (mBoundary.GetCount()) n += Sweep(mRegular, mBoundary, table, filter, flags);
    if (mStaticBoundary.GetCount()) n += Sweep(mRegular, mStaticBoundary, table, filter, flags);
  }
  if ((flags & BPT_RegularPairs) && mRegular.GetCount())
    for (TList::TWalk a(mRegular); a; a.Next()) {
      TList::TWalk b = a;
      for (b.Next(); b; b.Next()) n += PairOnAxis(table, filter, flags, a.Get(), b.Get());
    }
  return n;
}

u32 CSweepAndPruneBP::TestSingle(const TProxyHeader& record, const TBoundingVolume& volume, TPairTable& table,
                                 TPairFilter filter, u32 flags) {
  col::Range<float> interval;
  col::ProjectOnAxis(interval, volume, mAxisOrigin, mAxisDirection);
  u32 n = 0;
  auto test = [&](TList& list) {
    for (TList::TWalk w(list); w; w.Next()) {
      const TProxy* q = w.Get();
      if (!filter(record.mObject, record.mUserData, q->mHeader.mObject, q->mHeader.mUserData)) continue;
      if (!Intervals(interval, q->mInterval)) continue;
      n += ReportPair(table, &record, q, flags);
    }
  };
  if (flags & BPT_BoundaryPairs) {
    test(mBoundary);
    test(mStaticBoundary);
  }
  if (flags & BPT_RegularPairs) test(mRegular);
  return n;
}

void CSweepAndPruneBP::DebugDraw(col::IDebugDrawer* drawer, u32) {
  if (!drawer) return;
  for (TList::TWalk w(mRegular); w; w.Next()) {
    const float g = (w.Get()->mHeader.mClass & BPC_Static) ? 0.0f : 1.0f;
    col::DebugDrawVolume(drawer, w.Get()->mVolume, GVec4<float>(0, g, 1, 1));
  }
  for (TList::TWalk w(mBoundary); w; w.Next()) col::DebugDrawVolume(drawer, w.Get()->mVolume, GVec4<float>(0, 1, 0, 1));
  for (TList::TWalk w(mStaticBoundary); w; w.Next())
    col::DebugDrawVolume(drawer, w.Get()->mVolume, GVec4<float>(0, 0, 0, 1));
  // Markers along the sweep axis, shrinking away from its origin.
  const GVec4<float> white(1, 1, 1, 1);
  const GVec4<float> none(0, 0, 0, 0);
  for (u32 i = 0; i < 5; ++i) {
    const float at = 2.0f * float(i);
    const float half = (1.0f - 0.225f * float(i)) * 0.5f;
    const GVec3<float> c(mAxisOrigin.x + mAxisDirection.x * at, mAxisOrigin.y + mAxisDirection.y * at,
                         mAxisOrigin.z + mAxisDirection.z * at);
    drawer->DrawBox(GVec3<float>(c.x - half, c.y - half, c.z - half), GVec3<float>(c.x + half, c.y + half, c.z + half),
                    white, none, 0);
  }
}

void CSweepAndPruneBP::TRayCastIterator::Start(u32 list) {
  mList = list;
  TList& l = *mOwner->mLists[list];
  mItem = l.GetFirstUsed();
  const TProxy* first = l.Get(mItem);
  mLast = first ? TList::GetPrev(first) : kNoHandle;
}

void CSweepAndPruneBP::TRayCastIterator::Begin() {
  mMask = mClassMask & 3;
  Start(mOwner->mRegular.GetCount() ? 0 : (mOwner->mBoundary.GetCount() ? 1 : 2));
}

void CSweepAndPruneBP::TRayCastIterator::OnRemove(const TProxy* p, const TList& list) {
  if (mList > 2 || mOwner->mLists[mList] != &list || mItem == kNoHandle) return;
  const u16 h = TList::GetHandle(p);
  if (h == mItem) {
    mItem = h == mLast ? kNoHandle : TList::GetNext(p);
  } else if (h == mLast) {
    mLast = TList::GetPrev(p);
  }
}

void* CSweepAndPruneBP::TRayCastIterator::Next() {
  while (mList < 3) {
    if (mItem == kNoHandle) {
      if (mList < 2) Start(mList + 1);
      else mList = 3;
      continue;
    }
    TList& list = *mOwner->mLists[mList];
    TProxy* p = list.Get(mItem);
    mItem = mItem == mLast ? kNoHandle : TList::GetNext(p);
    col::Range<float> range;
    if (mFilter(p->mHeader.mObject, p->mHeader.mUserData, mContext) && (p->mHeader.mClass & mMask) &&
        col::OverlapRayVsVolume(p->mVolume, mOrigin, mDirection, mTMax, range))
      return p;
  }
  return nullptr;
}

}  // namespace qoz::phy::bp
