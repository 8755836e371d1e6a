#pragma once
// Binders work out, once per (skeleton header, target table), which decoded element of which channel
// feeds which entry of the target table, as a bind list; they run as cooperative tasks, ten table groups
// per run, or finish at once. The binder manager shares binders between the players of one owner by key
// and keeps up to nine released binders for reuse.
#include "anm/BindList.h"
#include "anm/CSkeletonData.h"
#include "anm/THeaderNode.h"
#include "qot/dtl/delegate.h"
#include "qot/tasks/CTask.h"
#include "qot/tasks/CTaskQueue.h"

namespace qoz::anm {

using TTargetDelegate = dtl::delegate<CPropTable()>;

// A header node and the "Pose" flag. Animations exported with one header file share binders; a header
// without a file hash (zero) is told apart by its owner, so different skeletons never share one.
struct TBinderKey {
  THeaderNode node;
  bool pose = false;
  bool operator==(const TBinderKey& o) const;
};

class CBinder {
 public:
  static constexpr u32 kGroupsPerRun = 10;
  // Property groups nest at most this deep inside a node group; deeper ones bind nothing.
  static constexpr u32 kMaxGroupDepth = 32;

  CBinder(const TTargetDelegate& target, const TBinderKey& key);
  ~CBinder();
  CBinder(const CBinder&) = delete;
  CBinder& operator=(const CBinder&) = delete;

  void SetDelegate(const TTargetDelegate& target) { mDelegate = target; }
  void RefreshTarget();
  void Bind(u32 groups);
  // RefreshTarget and Bind until the whole target is bound.
  void Finish();
  bool IsFinished() const { return mTarget.HasBody() && mProgress >= mTarget.Size(); }
  void StartTask();
  void StopTask();

  const TBinderKey& GetKey() const { return mKey; }
  CBindList<TBindAnim>& GetBindList() { return mBinds; }
  CSkeletonData* GetSkeletonData() const { return mSkeleton; }
  const CPropTable& GetTarget() const { return mTarget; }
  u32 GetProgress() const { return mProgress; }

 private:
  int OnTask(int steps, qotTask task, dtl::any_ptr& parameter);
  void BindChildren(u32 first, u32 count, const res::CResLock& channels, u32 depth);
  void BindProperty(u32 entry, const res::CResLock& channels);
  u32 ChildCount(u32 pos) const;

  TTargetDelegate mDelegate;
  CPropTable mTarget;
  s64 mTargetLayout = -1;
  CBindList<TBindAnim> mBinds;
  CSkeletonData* mSkeleton = nullptr;  // counted
  TBinderKey mKey;
  u32 mProgress = 0;
  int mReserve = 0;
  qotTask mTask;
  qotTaskQueue mQueue;
};

class CBinderManager {
 public:
  static constexpr u32 kMaxReleased = 9;

  struct TInfo {
    CBinder* binder = nullptr;  // owned
    s32 refCount = 0;
  };
  struct TBinding {
    CBindList<TBindAnim>* binds = nullptr;
    CSkeletonData* skeleton = nullptr;
    CPropTable target;
  };

  CBinderManager();
  ~CBinderManager();
  CBinderManager(const CBinderManager&) = delete;
  CBinderManager& operator=(const CBinderManager&) = delete;

  void SetDelegate(const TTargetDelegate& target);
  void Request(const TBinderKey& key);
  void Release(const TBinderKey& key);
  // The binder finished and its results; empty for a key that is not active.
  TBinding GetBinding(const TBinderKey& key);
  void Finish(const TBinderKey& key);
  bool IsFinished(const TBinderKey& key) const;
  bool Has(const TBinderKey& key) const;

  const dtl::svector<TInfo>& GetActive() const { return mActive; }
  const dtl::svector<TInfo>& GetReleased() const { return mReleased; }

 private:
  int FindActive(const TBinderKey& key) const;

  TTargetDelegate mDelegate;
  dtl::svector<TInfo> mActive;
  dtl::svector<TInfo> mReleased;
};

}  // namespace qoz::anm
