#include "anm/CBinder.h"

#include "anm/AnmKeys.h"

#include "anm/CAPI.h"
#include "anm/CHeadManager.h"
#include "anm/CPropRegistry.h"
#include "anm/HierarchyTable.h"
#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::anm {
namespace {


CPropTable EmptyTarget() { return CPropTable(); }

bool IsNodeGroup(const CPropTable& t, u32 pos) {
  return t.IsType<unsigned>(pos) || t.IsType<anmPropHeader>(pos) || t.IsType<anmHierarchy>(pos);
}

}  // namespace

bool TBinderKey::operator==(const TBinderKey& o) const {
  if (!(node == o.node) || pose != o.pose) return false;
  return node.GetHash() != qot::THashValue<4>() || node.GetOwner() == o.node.GetOwner();
}

CBinder::CBinder(const TTargetDelegate& target, const TBinderKey& key) : mDelegate(target), mKey(key) {}

CBinder::~CBinder() {
  StopTask();
  if (mSkeleton) mSkeleton->DropRef();
  mSkeleton = nullptr;
}

void CBinder::RefreshTarget() {
  const CPropTable table = mDelegate ? mDelegate() : CPropTable();
  const s64 layout = table.HasBody() ? s64(table.GetValues()->GetChangeCounter()) : -1;
  if (table.SharesBodyWith(mTarget) && layout == mTargetLayout) return;
  mTarget = table;
  mTargetLayout = layout;
  mBinds.Clear();
  mProgress = 0;
}

u32 CBinder::ChildCount(u32 pos) const {
  u32 n = 0;
  if (const anmHierarchy* h = mTarget.GetValue<anmHierarchy>(pos)) n = h->childCount < 0 ? 0 : u32(h->childCount);
  else n = HeaderChildCount(mTarget, pos);
  const u32 room = mTarget.Size() - pos - 1;
  return n < room ? n : room;
}

void CBinder::Bind(u32 groups) {
  mReserve = int(mKey.node.GetTreeSize());
  CAPI* api = GetAPI();
  CHeadManager* heads = api ? api->GetHeadManager() : nullptr;
  if (mKey.pose && mProgress == 0 && heads && mKey.node.GetOwner()) {
    if (!mSkeleton) {
      mSkeleton = cfg::CreateObject<CSkeletonData>(0);
      if (mSkeleton) mSkeleton->AddRef();
    }
    if (mSkeleton) mSkeleton->Assign(heads->GetBindPose(mKey.node.GetOwner()->GetHeaderIndex()));
  }
  for (u32 done = 0; done < groups && mProgress < mTarget.Size(); ++done) {
    const u32 pos = mProgress;
    const u32 children = ChildCount(pos);
    THeaderNode node;
    if (IsNodeGroup(mTarget, pos)) {
      node = mKey.node.Find(mTarget.GetName(pos));
    } else if (const anmBoneHeader* bone = mTarget.GetValue<anmBoneHeader>(pos)) {
      const THeaderNode base = bone->name.IsEmpty() ? mKey.node : mKey.node.Find(bone->name);
      node = base.Find(mTarget.GetName(pos));
      // A pose starts from the bone's own position instead of the header's bind position.
      if (mKey.pose && node.IsValid() && mSkeleton) {
        CTransformUtil::TValueSet pose = mSkeleton->View();
        u32 index = 0;
        if (node.GetChannelIndex(keys::kPositions, index)) {
          if (index < pose.positions[0].mCount) pose.positions[0].mData[index] = bone->position;
        } else if (node.GetChannelIndex(keys::kBonePos, index)) {
          if (index < pose.positions[1].mCount) pose.positions[1].mData[index] = bone->position;
        }
      }
    }
    if (node.IsValid()) BindChildren(pos + 1, children, node.GetChannels(), 0);
    mProgress = pos + children + 1;
  }
}

void CBinder::BindChildren(u32 first, u32 count, const res::CResLock& channels, u32 depth) {
  for (u32 c = first; c < first + count && c < mTarget.Size();) {
    if (const anmPropsGroup* group = mTarget.GetValue<anmPropsGroup>(c)) {
      const u32 room = mTarget.Size() - c - 1;
      const u32 inner = group->childCount < room ? group->childCount : room;
      const res::CResLock sub = channels.DictFind(mTarget.GetName(c));
      if (depth + 1 < kMaxGroupDepth && sub.IsValid() && sub.IsDict()) BindChildren(c + 1, inner, sub, depth + 1);
      c += inner + 1;
      continue;
    }
    BindProperty(c, channels);
    ++c;
  }
}

void CBinder::BindProperty(u32 entry, const res::CResLock& channels) {
  qot::HashStringNS name = mTarget.GetName(entry);
  res::CResLock value = channels.DictFind(name);
  if (!value.IsValid()) {
    if (name == keys::kPositions) name = keys::kBonePos;
    else if (name == keys::kRotations) name = keys::kBoneRot;
    else return;
    value = channels.DictFind(name);
  }
  if (!value.IsValid() || value.GetType() != res::TYPE_UINT) return;
  CAPI* api = GetAPI();
  const CPropRegistry* registry = api ? api->GetPropRegistry() : nullptr;
  if (!registry) return;
  // The entry must hold the record's own value type: its operations write that many bytes in place.
  const u32 record = registry->FindRecord(name);
  if (record >= registry->GetRecordCount() || registry->GetType(record) != mTarget.GetType(entry)) return;
  const u32 source = value.GetUInt();
  if (source > 0x7FFFFFFFu) return;
  int g = mBinds.FindGrp(name);
  if (g < 0) g = mBinds.AddGrp(name, mReserve);
  if (g < 0) return;
  CBindList<TBindAnim>::TInfo* info = mBinds.GetGrp(u32(g));
  info->binds.push_back(TBindAnim{int(source), int(entry)});
  if (int(source) > info->maxSource) info->maxSource = int(source);
  mBinds.GetTable().GetValuePtrW(u32(g));
}

void CBinder::Finish() {
  for (;;) {
    RefreshTarget();
    if (!mTarget.HasBody() || mProgress >= mTarget.Size()) return;
    Bind(kGroupsPerRun);
  }
}

int CBinder::OnTask(int, qotTask, dtl::any_ptr&) {
  RefreshTarget();
  Bind(kGroupsPerRun);
  RefreshTarget();
  return mProgress >= mTarget.Size() ? qot::ETaskState_Finished : qot::ETaskState_Running;
}

void CBinder::StartTask() {
  StopTask();
  qot::GetDefaultQueue(mQueue, qot::GetQueueManager(), qot::ETaskPriority_Idle);
  if (!mQueue.IsValid()) return;
  const CAnimRes* owner = mKey.node.GetOwner();
  const qot::HashStringNS name = owner && !owner->GetFileId().IsEmpty() ? qot::HashStringNS(owner->GetFileId().GetFullPath())
                                                                       : qot::HashStringNS();
  qot::CTaskQueue::AddTask(mTask, mQueue, qot::TTaskDelegate(this, &CBinder::OnTask), dtl::any_ptr(), name);
}

void CBinder::StopTask() {
  if (mTask.IsValid() && mQueue.IsValid()) qot::CTaskQueue::RemoveTask(mQueue, mTask);
  mTask.Reset();
  mQueue.Reset();
}

CBinderManager::CBinderManager() : mDelegate(dtl::static_delegate<CPropTable(), &EmptyTarget>()) {}

CBinderManager::~CBinderManager() {
  for (TInfo& i : mActive) cfg::DestroyObject(0, i.binder);
  for (TInfo& i : mReleased) cfg::DestroyObject(0, i.binder);
}

void CBinderManager::SetDelegate(const TTargetDelegate& target) {
  if (target == mDelegate) return;
  mDelegate = target;
  for (TInfo& i : mActive) i.binder->SetDelegate(target);
}

int CBinderManager::FindActive(const TBinderKey& key) const {
  for (u32 i = 0; i < mActive.size(); ++i)
    if (mActive[i].binder->GetKey() == key) return int(i);
  return -1;
}

void CBinderManager::Request(const TBinderKey& key) {
  const int at = FindActive(key);
  if (at >= 0) {
    ++mActive[u32(at)].refCount;
    return;
  }
  CBinder* binder = nullptr;
  for (u32 i = 0; i < mReleased.size(); ++i) {
    if (mReleased[i].binder->GetKey() == key) {
      binder = mReleased[i].binder;
      mReleased.erase(mReleased.begin() + i);
      break;
    }
  }
  if (!binder) binder = cfg::CreateObject<CBinder>(0, cfg::TMemoryMonitorInfo(), mDelegate, key);
  if (!binder) return;
  if (!mActive.push_back(TInfo{binder, 1})) {
    cfg::DestroyObject(0, binder);
    return;
  }
  binder->StartTask();
}

void CBinderManager::Release(const TBinderKey& key) {
  const int at = FindActive(key);
  if (at < 0 || --mActive[u32(at)].refCount > 0) return;
  CBinder* binder = mActive[u32(at)].binder;
  mActive.erase(mActive.begin() + at);
  binder->StopTask();
  if (mReleased.size() >= kMaxReleased) {
    cfg::DestroyObject(0, mReleased[kMaxReleased - 1].binder);
    mReleased[kMaxReleased - 1] = TInfo{binder, 0};
  } else if (!mReleased.push_back(TInfo{binder, 0})) {
    cfg::DestroyObject(0, binder);
  }
}

CBinderManager::TBinding CBinderManager::GetBinding(const TBinderKey& key) {
  TBinding out;
  const int at = FindActive(key);
  if (at < 0) return out;
  CBinder* binder = mActive[u32(at)].binder;
  binder->Finish();
  out.binds = &binder->GetBindList();
  out.skeleton = binder->GetSkeletonData();
  out.target = binder->GetTarget();
  return out;
}

void CBinderManager::Finish(const TBinderKey& key) {
  const int at = FindActive(key);
  if (at >= 0) mActive[u32(at)].binder->Finish();
}

bool CBinderManager::IsFinished(const TBinderKey& key) const {
  const int at = FindActive(key);
  return at >= 0 && mActive[u32(at)].binder->IsFinished();
}

bool CBinderManager::Has(const TBinderKey& key) const { return FindActive(key) >= 0; }

}  // namespace qoz::anm
