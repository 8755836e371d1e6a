#include "phy/col/bp/CBruteForceBP.h"

#include "phy/col/IDebugDrawer.h"

namespace qoz::phy::bp {

void CopyVolume(TBoundingVolume& to, const TBoundingVolume& from) {
  u32 used = 0;
  switch (from.mKind) {
    case col::EVolumeKind_Sphere: used = 4; break;
    case col::EVolumeKind_Box: used = 6; break;
    case col::EVolumeKind_Capsule: used = 7; break;
    default: break;
  }
  for (u32 i = 0; i < 7; ++i) to.mData[i] = i < used ? from.mData[i] : 0.0f;
  to.mKind = from.mKind;
}

namespace {

using TProxy = CBruteForceBP::TSpecificProxy;

u32 Pair(TPairTable& table, TPairFilter filter, u32 flags, const TProxyHeader& p, const TBoundingVolume& pv,
         const TProxy* q, const void* reportP) {
  if (!filter(p.mObject, p.mUserData, q->mHeader.mObject, q->mHeader.mUserData)) return 0;
  if (!col::OverlapVolumeVsVolume(pv, q->mVolume)) return 0;
  return ReportPair(table, reportP, q, flags);
}

}  // namespace

CBruteForceBP::CBruteForceBP(u16 capacity) : mRegular(capacity), mBoundary(capacity) { mRay.mOwner = this; }

void* CBruteForceBP::AddProxy(void* object, void* userData, const TBoundingVolume& volume, u32 cls) {
  if (!CheckProxyClass(cls)) return nullptr;
  TProxy* p = ((cls & BPC_Regular) ? mRegular : mBoundary).New();
  if (!p) return nullptr;
  p->mHeader = {object, StoredClass(cls), mStamp, userData};
  CopyVolume(p->mVolume, volume);
  ++mCount;
  return p;
}

void CBruteForceBP::SetProxyVolume(void* proxy, const TBoundingVolume& volume) {
  TProxy* p = static_cast<TProxy*>(proxy);
  CopyVolume(p->mVolume, volume);
  p->mHeader.mStamp = mStamp;
}

void CBruteForceBP::RemoveProxy(void* proxy) {
  TProxy* p = static_cast<TProxy*>(proxy);
  TList& list = (p->mHeader.mClass & BPC_Regular) ? mRegular : mBoundary;
  // An owner may drop a geometry from inside a ray walk (a hit callback).
  mRay.OnRemove(p, list);
  list.Delete(p);
  --mCount;
}

void* CBruteForceBP::FindProxy(void* object) {
  for (TList* list : {&mRegular, &mBoundary})
    for (TList::TWalk w(*list); w; w.Next())
      if (w.Get()->mHeader.mObject == object) return w.Get();
  return nullptr;
}

void CBruteForceBP::Clear() {
  mRay.mList = nullptr;
  mRegular.Reset();
  mBoundary.Reset();
  mCount = 0;
}

u32 CBruteForceBP::RemoveProxies(u32 classMask) {
  u32 removed = 0;
  for (TList* list : {&mRegular, &mBoundary})
    for (TList::TWalk w(*list); w;) {
      if (w.Get()->mHeader.mClass & classMask) {
        mRay.OnRemove(w.Get(), *list);
        w.DeleteCurrent();
        ++removed;
      } else {
        w.Next();
      }
    }
  mCount -= removed;
  return removed;
}

u32 CBruteForceBP::ForEachProxy(u32 classMask, TProxyFn fn, void* context) {
  u32 calls = 0;
  for (TList* list : {&mRegular, &mBoundary})
    for (TList::TWalk w(*list); w; w.Next())
      if (w.Get()->mHeader.mClass & classMask) {
        fn(w.Get(), context);
        ++calls;
      }
  return calls;
}

u32 CBruteForceBP::TestAll(TPairTable& table, TPairFilter filter, u32 flags) {
  u32 n = 0;
  auto within = [&](TList& list) {
    for (TList::TWalk a(list); a; a.Next()) {
      TList::TWalk b = a;
      for (b.Next(); b; b.Next()) n += Pair(table, filter, flags, a.Get()->mHeader, a.Get()->mVolume, b.Get(), a.Get());
    }
  };
  if (flags & BPT_BoundaryPairs) within(mBoundary);
  if (flags & BPT_CrossPairs)
    for (TList::TWalk a(mBoundary); a; a.Next())
      for (TList::TWalk b(mRegular); b; b.Next())
        n += Pair(table, filter, flags, a.Get()->mHeader, a.Get()->mVolume, b.Get(), a.Get());
  if (flags & BPT_RegularPairs) within(mRegular);
  return n;
}

u32 CBruteForceBP::TestSingle(const TProxyHeader& record, const TBoundingVolume& volume, TPairTable& table,
                              TPairFilter filter, u32 flags) {
  u32 n = 0;
  if (flags & BPT_BoundaryPairs)
    for (TList::TWalk b(mBoundary); b; b.Next()) n += Pair(table, filter, flags, record, volume, b.Get(), &record);
  if (flags & BPT_RegularPairs)
    for (TList::TWalk b(mRegular); b; b.Next()) n += Pair(table, filter, flags, record, volume, b.Get(), &record);
  return n;
}

void CBruteForceBP::DebugDraw(col::IDebugDrawer* drawer, u32) {
  for (TList* list : {&mRegular, &mBoundary})
    for (TList::TWalk w(*list); w; w.Next()) {
      const TProxy* p = w.Get();
      const bool boundary = list == &mBoundary;
      const float g = (p->mHeader.mClass & BPC_Static) ? 0.0f : 1.0f;
      col::DebugDrawVolume(drawer, p->mVolume, boundary ? GVec4<float>(0, g, 0, 1) : GVec4<float>(0, g, 1, 1), 0.5f);
    }
}

void CBruteForceBP::TRayCastIterator::Start(TList* list) {
  mList = list;
  mItem = list->GetFirstUsed();
  const TProxy* first = list->Get(mItem);
  mLast = first ? TList::GetPrev(first) : kNoHandle;
}

void CBruteForceBP::TRayCastIterator::Begin() {
  mMask = mClassMask & 3;
  Start(mOwner->mRegular.GetCount() ? &mOwner->mRegular : &mOwner->mBoundary);
}

void CBruteForceBP::TRayCastIterator::OnRemove(const TProxy* p, const TList& list) {
  if (mList != &list || mItem == kNoHandle) return;
  const u16 h = TList::GetHandle(p);
  if (h == mItem) {
    mItem = h == mLast ? kNoHandle : TList::GetNext(p);
  } else if (h == mLast) {
    // Still ahead of the cursor: the walk now ends one record earlier.
    mLast = TList::GetPrev(p);
  }
}

void* CBruteForceBP::TRayCastIterator::Next() {
  while (mList) {
    if (mItem == kNoHandle) {
      if (mList == &mOwner->mRegular) {
        Start(&mOwner->mBoundary);
        continue;
      }
      mList = nullptr;
      break;
    }
    TProxy* p = mList->Get(mItem);
    mItem = mItem == mLast ? kNoHandle : TList::GetNext(p);
    col::Range<float> range;
    if (mFilter(p->mHeader.mObject, p->mHeader.mUserData, mContext) && (p->mHeader.mClass & mMask) &&
        col::OverlapThickRayVsVolume(p->mVolume, mOrigin, mDirection, mTMax, mRadius, range))
      return p;
  }
  return nullptr;
}

}  // namespace qoz::phy::bp
