#include "qot/sched/CScheduler.h"

#include <new>

#include "qot/debug/assert.h"
#include "qot/dtl/vector.h"
#include "qot/mem/memory.h"
#include "sal/clock.h"

namespace qoz::qot::time {

struct CScheduler::TData {
  enum : u8 { kActive = 1, kRemoved = 2 };

  struct TInfo {
    s32 mKind = 0;
    s32 mPriority = 0;
    u32 mPeriod = 0;
    u32 mReserved = 0;
    TProcessDelegate mDelegate;
    s32 mId = -1;
    u64 mLast = 0;
    u8 mFlags = 0;

    bool IsLive() const { return (mFlags & kActive) && !(mFlags & kRemoved); }
  };

  s32 mIdCounter = 0;
  u64 mGameTime = 0;
  u32 mMinStep = 0;
  u32 mMaxStep = 0xFFFFFFFFu;
  u64 mAccumulated = 0;
  dtl::vector<TInfo> mLists[3];
  dtl::vector<TInfo> mPending;
  u64 mLastClock = 0;
  u8 mPaused = 0;
  // A step asked for from inside a process waits until the running advance is over: the lists
  // must not change under it.
  u8 mAdvancing = 0;
  u64 mDeferredStep = 0;

  TInfo* Find(int id) {
    for (auto& list : mLists)
      for (TInfo& info : list)
        if (info.mId == id) return &info;
    for (TInfo& info : mPending)
      if (info.mId == id) return &info;
    return nullptr;
  }
};

namespace {
CScheduler::TData* gScheduler = nullptr;

void DropRemoved(dtl::vector<CScheduler::TData::TInfo>& list) {
  for (u32 i = list.size(); i-- > 0;)
    if (list[i].mFlags & CScheduler::TData::kRemoved) list.erase(list.begin() + i);
}
}  // namespace

bool CScheduler::Create() {
  if (gScheduler) return false;
  void* block = mem::Alloc(sizeof(TData), 0, nullptr);
  if (!block) return false;
  gScheduler = ::new (block) TData();
  gScheduler->mLastClock = sal::GetTickMs();
  return true;
}

void CScheduler::Destroy() {
  if (!gScheduler) return;
  QOZ_ASSERT_MSG(!gScheduler->mAdvancing, "the scheduler cannot be destroyed from one of its processes");
  gScheduler->~TData();
  mem::Free(gScheduler, nullptr);
  gScheduler = nullptr;
}

bool CScheduler::Exists() { return gScheduler != nullptr; }

void CScheduler::ApplyPending(TData& d) {
  if (d.mAdvancing) return;
  for (auto& list : d.mLists) DropRemoved(list);
  DropRemoved(d.mPending);
  for (const TData::TInfo& info : d.mPending) {
    auto& list = d.mLists[info.mKind];
    // After every record of equal priority, so processes of one priority run in order of addition.
    u32 at = 0;
    while (at < list.size() && list[at].mPriority >= info.mPriority) ++at;
    list.insert(list.begin() + at, info);
  }
  d.mPending.clear();
}

void CScheduler::Update() {
  if (!gScheduler) return;
  TData& d = *gScheduler;
  ApplyPending(d);
  const u64 clock = sal::GetTickMs();
  const u64 dt = (d.mPaused || clock < d.mLastClock) ? 0 : clock - d.mLastClock;
  d.mLastClock = clock;
  d.mAccumulated += dt;
  if (d.mAccumulated < d.mMinStep) return;
  const u64 step = dt >= d.mMaxStep ? d.mMaxStep : d.mAccumulated;
  d.mAccumulated = 0;
  Advance(d, step);
}

void CScheduler::Advance(TData& d, u64 step) {
  if (d.mAdvancing) {
    d.mDeferredStep += step;
    return;
  }
  d.mAdvancing = 1;
  for (;;) {
    const u64 target = d.mGameTime + step;

    // Fixed pass: the earliest due call first, the higher priority on a tie, then list order.
    for (;;) {
      TData::TInfo* best = nullptr;
      u64 bestDue = 0;
      u64 bestStep = 0;
      auto consider = [&](TData::TInfo& info, u64 due) {
        if (due > target) return;
        if (!best || due < bestDue || (due == bestDue && info.mPriority > best->mPriority)) {
          best = &info;
          bestDue = due;
          bestStep = due - info.mLast;
        }
      };
      // A fixed process of period 0 would be due forever; it is never called.
      for (TData::TInfo& info : d.mLists[EProcessKind_Fixed])
        if (info.IsLive() && info.mPeriod > 0) consider(info, info.mLast + info.mPeriod);
      for (TData::TInfo& info : d.mLists[EProcessKind_Aligned])
        if (info.IsLive() && info.mPeriod > 0)
          consider(info, info.mLast + info.mPeriod - info.mLast % info.mPeriod);
      if (!best) break;
      if (d.mGameTime < best->mLast) d.mGameTime = best->mLast;
      best->mLast += bestStep;
      const TProcessDelegate call = best->mDelegate;
      call(u32(bestStep));
    }

    // Frame pass: per-frame and aligned lists merged by descending priority, aligned first on a tie.
    auto& perFrame = d.mLists[EProcessKind_PerFrame];
    auto& aligned = d.mLists[EProcessKind_Aligned];
    u32 i1 = 0, i2 = 0;
    while (i1 < perFrame.size() || i2 < aligned.size()) {
      const bool takeAligned =
          i1 >= perFrame.size() || (i2 < aligned.size() && aligned[i2].mPriority >= perFrame[i1].mPriority);
      TData::TInfo& info = takeAligned ? aligned[i2++] : perFrame[i1++];
      if (!info.IsLive() || info.mLast > target) continue;
      const u64 elapsed = target - info.mLast;
      info.mLast = target;
      const TProcessDelegate call = info.mDelegate;
      call(u32(elapsed));
    }

    d.mGameTime = target;
    if (!d.mDeferredStep) break;
    step = d.mDeferredStep;
    d.mDeferredStep = 0;
  }
  d.mAdvancing = 0;
}

int CScheduler::AddProcess(const TProcessDelegate& process, int kind, u32 period, int priority) {
  if (!gScheduler) return -1;
  QOZ_ASSERT_MSG(kind >= EProcessKind_Fixed && kind <= EProcessKind_Aligned, "unknown process kind %d", kind);
  if (kind < EProcessKind_Fixed || kind > EProcessKind_Aligned) return -1;
  QOZ_ASSERT_MSG(kind != EProcessKind_Fixed || period > 0, "a fixed process needs a period");
  TData& d = *gScheduler;
  TData::TInfo info;
  info.mKind = kind;
  info.mPriority = priority;
  info.mPeriod = period;
  info.mDelegate = process;
  info.mId = ++d.mIdCounter;
  info.mLast = period ? d.mGameTime - d.mGameTime % period : d.mGameTime;
  info.mFlags = TData::kActive;
  if (!d.mPending.push_back(info)) return -1;
  return info.mId;
}

bool CScheduler::IsAdvancing() { return gScheduler && gScheduler->mAdvancing; }

void CScheduler::RemoveProcess(int id) {
  if (!gScheduler) return;
  if (TData::TInfo* info = gScheduler->Find(id)) info->mFlags |= TData::kRemoved;
}

int CScheduler::FindProcess(const TProcessDelegate& process) {
  if (!gScheduler) return -1;
  TData& d = *gScheduler;
  for (auto& list : d.mLists)
    for (const TData::TInfo& info : list)
      if (info.IsLive() && info.mDelegate == process) return info.mId;
  for (const TData::TInfo& info : d.mPending)
    if (info.IsLive() && info.mDelegate == process) return info.mId;
  return -1;
}

void CScheduler::SetProcessPeriod(int id, u32 period) {
  if (!gScheduler) return;
  TData::TInfo* info = gScheduler->Find(id);
  QOZ_ASSERT_MSG(info, "no process with id %d", id);
  if (info) info->mPeriod = period;
}

void CScheduler::SetPaused(bool paused) {
  if (!gScheduler) return;
  TData& d = *gScheduler;
  if (paused == (d.mPaused != 0)) return;
  d.mLastClock = sal::GetTickMs();
  d.mPaused = paused ? 1 : 0;
}

bool CScheduler::IsPaused() { return gScheduler && gScheduler->mPaused; }

void CScheduler::Step(u32 ms) {
  if (!gScheduler) return;
  TData& d = *gScheduler;
  ApplyPending(d);
  if (d.mPaused) Advance(d, ms);
}

u64 CScheduler::GetTime() { return gScheduler ? gScheduler->mGameTime : 0; }

void CScheduler::SetMaxStep(u32 ms) {
  if (gScheduler) gScheduler->mMaxStep = ms;
}

void CScheduler::SetMinStep(u32 ms) {
  if (gScheduler) gScheduler->mMinStep = ms;
}

}  // namespace qoz::qot::time
