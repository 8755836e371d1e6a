#include "Actions/CActionLauncher.h"

#include "Actions/CActionInfoMap.h"
#include "Data/DataReaders.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

bool IsArray(const resLock& lock) { return lock.IsValid() && lock.cell->IsCellArray(); }

// An array of names, or a single name.
bool ReadNames(const resLock& lock, CActionInfo::TNameList& out) {
  if (lock.IsEmpty()) return true;
  if (!IsArray(lock)) return out.push_back(lock.AsId(TName()));
  for (u32 i = 0, n = lock.GetSize(); i < n; ++i)
    if (!out.push_back(lock.Item(i).AsId(TName()))) return false;
  return true;
}

}  // namespace

bool CActionInfoLauncher::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const resLock blockers = value.DictFind("blocker_actions");
  if (IsArray(blockers)) {
    for (u32 i = 0, n = blockers.GetSize(); i < n; ++i) {
      if (blockers.Item(i).GetType() != res::TYPE_ID) return false;
      if (!mLists.mBlockers.push_back(blockers.Item(i).AsId(TName()))) return false;
    }
  }
  if (!ReadNames(value.DictFind("action_to_launch"), mLists.mActions)) return false;
  const TName finish = value.DictFind("finish_condition").AsId(TName());
  if (finish == TName("actions_completed")) mFinishCondition = FINISH_ACTIONS_COMPLETED;
  else if (finish == TName("actions_launched")) mFinishCondition = FINISH_ACTIONS_LAUNCHED;
  const resLock conditions = value.DictFind("finish_condition_actions");
  if (IsArray(conditions) && !ReadNames(conditions, mLists.mFinishConditionActions)) return false;
  mCancelAllOnFinish = ResReadBool(value.DictFind("cancel_all_on_finish"), false);
  return true;
}

bool CActionLauncher::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  mLaunched.clear();
  const TMsgActionEvent* cause = manager->GetLaunchCause();
  const CActionInfoMap* source = info->GetSourceMap();
  if (cause && source) {
    for (const TName& name : Info()->mLists.mActions) {
      const CActionInfo* target = source->FindByName(name.c_str());
      if (target && target->HasFlag(CActionInfo::FLAG_BROADCAST_LAUNCH)) {
        mWakingEvent = *cause;
        mHasWakingEvent = true;
        break;
      }
    }
  }
  return true;
}

void CActionLauncher::Launch() {
  CActionManager* manager = GetManager();
  const CActionInfoLauncher::TData& lists = Info()->mLists;
  if (!manager) return;
  bool blocked = false;
  for (const TName& blocker : lists.mBlockers) blocked = blocked || manager->IsRunningByName(blocker);
  if (!blocked) {
    WeakPtr<CAction> alive(this);
    for (const TName& name : lists.mActions) {
      if (manager->IsRunningByName(name)) continue;
      const s32 launched = manager->LaunchByName(name.c_str(), mHasWakingEvent ? &mWakingEvent : nullptr);
      // A launch may end the entity, or cancel this launcher.
      if (!alive.Get() || IsFinished()) return;
      if (launched != -1) mLaunched[name] = launched;
    }
  }
  // Counted by name: a list that names one action twice holds fewer names than entries.
  const CActionInfo::TNameList& wanted =
      lists.mFinishConditionActions.empty() ? lists.mActions : lists.mFinishConditionActions;
  bool all = true;
  for (const TName& name : wanted) all = all && mLaunched.find(name) != mLaunched.end();
  if (!all) return;
  if (Info()->mFinishCondition == CActionInfoLauncher::FINISH_ACTIONS_LAUNCHED) SetFinished(true);
  else if (Info()->mFinishCondition == CActionInfoLauncher::FINISH_ACTIONS_COMPLETED) ChangeState(STATE_WAIT_FINISHED);
}

void CActionLauncher::CancelLaunched() {
  // The cancels may call back into this action; the map is taken first.
  const TLaunched launched = mLaunched;
  mLaunched.clear();
  CActionManager* manager = GetManager();
  WeakPtr<CAction> alive(this);
  for (const auto& entry : launched) {
    if (!alive.Get() || !manager) return;
    manager->CancelById(entry.second);
  }
}

void CActionLauncher::WaitFinished() {
  const CActionManager* manager = GetManager();
  const CActionInfoLauncher* d = Info();
  if (!manager) return;
  if (!d->mLists.mFinishConditionActions.empty()) {
    for (const TName& name : d->mLists.mFinishConditionActions) {
      const auto it = mLaunched.find(name);
      if (it != mLaunched.end() && manager->IsRunning(it->second)) return;
    }
    if (d->mCancelAllOnFinish) {
      WeakPtr<CAction> alive(this);
      CancelLaunched();
      if (!alive.Get()) return;
    }
  } else {
    for (const auto& entry : mLaunched)
      if (manager->IsRunning(entry.second)) return;
  }
  SetFinished(true);
}

void CActionLauncher::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  switch (state) {
    case STATE_READY_TO_LAUNCH:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eReadyToLaunch", "OnUpdate");
        Launch();
      }
      break;
    case STATE_WAIT_FINISHED:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eWaitFinished", "OnUpdate");
        WaitFinished();
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgCancelAction>(type) && static_cast<const TMsgCancelAction*>(message)->mActionId == GetId()) {
        log.Handled("GLOBAL_STATE", "OnCancel");
        CancelLaunched();
      }
      break;
    default:
      break;
  }
}

}  // namespace qoz::game
