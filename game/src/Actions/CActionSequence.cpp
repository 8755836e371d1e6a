#include "Actions/CActionSequence.h"

#include "Actions/CActionInfoMap.h"
#include "Data/DataReaders.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

bool IsArray(const resLock& lock) { return lock.IsValid() && lock.cell->IsCellArray(); }

}  // namespace

bool CActionInfoSequence::ReadSpec(const resLock& spec) {
  TActionToLaunch entry;
  resLock nameCell = spec;
  if (spec.GetType() == res::TYPE_DICT) {
    nameCell = spec.DictFind("action");
    entry.mWaitToFinish = ResReadBool(spec.DictFind("wait_to_finish"), true);
    entry.mCancelsSequence = ResReadBool(spec.DictFind("cancels_sequence"), true);
  }
  const TName name = nameCell.AsId(TName());
  const CActionInfoMap* map = GetSourceMap();
  // Only entries read before this one exist yet, so a sequence can never name itself or a later entry.
  entry.mInfo = map && !name.IsEmpty() ? map->FindByName(name.c_str()) : nullptr;
  if (!entry.mInfo) return true;
  return mSpecs.push_back(entry);
}

bool CActionInfoSequence::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const resLock steps = value.DictFind("sequence");
  if (!IsArray(steps)) return false;
  for (u32 s = 0, n = steps.GetSize(); s < n; ++s) {
    const resLock step = steps.Item(s);
    if (IsArray(step)) {
      for (u32 i = 0, m = step.GetSize(); i < m; ++i)
        if (!ReadSpec(step.Item(i))) return false;
    } else if (!ReadSpec(step)) {
      return false;
    }
    if (!mStepEnds.push_back(mSpecs.size())) return false;
  }
  mForwardWakingEvent = ResReadBool(value.DictFind("forward_waking_event"), false);
  return true;
}

bool CActionSequence::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  const CActionInfoSequence* d = Info();
  mStep = 0;
  mStepCount = s32(d->GetStepCount());
  const TMsgActionEvent* cause = manager->GetLaunchCause();
  bool keep = d->ForwardsWakingEvent();
  for (const auto& spec : d->GetSpecs()) keep = keep || spec.mInfo->HasFlag(CActionInfo::FLAG_BROADCAST_LAUNCH);
  if (cause && keep) {
    mWakingEvent = *cause;
    mHasWakingEvent = true;
  }
  return true;
}

const TMsgActionEvent* CActionSequence::CauseFor(const CActionInfoSequence::TActionToLaunch& spec) const {
  if (!mHasWakingEvent) return nullptr;
  if (Info()->ForwardsWakingEvent() || spec.mInfo->HasFlag(CActionInfo::FLAG_BROADCAST_LAUNCH)) return &mWakingEvent;
  return nullptr;
}

void CActionSequence::CancelWaited() {
  // A cancel may call back into this action (its own notifications); the list is taken first.
  dtl::vector<s32> waited;
  waited.swap(mWaited);
  CActionManager* manager = GetManager();
  WeakPtr<CAction> alive(this);
  for (s32 id : waited) {
    if (!alive.Get() || !manager) return;
    manager->CancelById(id);
  }
}

void CActionSequence::LaunchStep() {
  const CActionInfoSequence* d = Info();
  if (mStep < 0 || mStep >= mStepCount) {
    SetFinished(true);
    return;
  }
  CActionManager* manager = GetManager();
  WeakPtr<CAction> alive(this);
  for (u32 i = d->GetStepBegin(u32(mStep)), end = d->GetStepEnd(u32(mStep)); i < end; ++i) {
    const CActionInfoSequence::TActionToLaunch spec = d->GetSpecs()[i];
    const TMsgActionEvent* cause = CauseFor(spec);
    const s32 launched = manager->Launch(spec.mInfo, cause);
    if (launched != -1 && cause && alive.Get()) manager->SendEventToAction(cause, launched);
    // What was launched may have ended the entity, or cancelled this sequence.
    if (!alive.Get() || IsFinished()) return;
    if (launched == -1 && spec.mCancelsSequence) {
      CancelWaited();
      if (alive.Get()) SetFinished(true);
      return;
    }
    if (spec.mWaitToFinish) mWaited.push_back(launched);
  }
  ChangeState(STATE_WAITING);
}

void CActionSequence::CheckWaited() {
  CActionManager* manager = GetManager();
  while (!mWaited.empty()) {
    if (manager && manager->IsRunning(mWaited[0])) return;
    mWaited[0] = mWaited.back();
    mWaited.pop_back();
  }
  ++mStep;
  if (mStep < mStepCount) ChangeState(STATE_LAUNCHING);
  else SetFinished(true);
}

void CActionSequence::OnCancel() {
  CancelWaited();
  WeakPtr<CAction> alive(this);
  CActionManager* manager = GetManager();
  const CActionInfoSequence* d = Info();
  if (!alive.Get() || !manager || !d) return;
  const TMsgActionEvent* cause = mHasWakingEvent && d->ForwardsWakingEvent() ? &mWakingEvent : nullptr;
  // Clean-up of the steps not reached; none of them is waited for.
  for (s32 step = mStep + 1; step < mStepCount; ++step) {
    for (u32 i = d->GetStepBegin(u32(step)), end = d->GetStepEnd(u32(step)); i < end; ++i) {
      const CActionInfo* info = d->GetSpecs()[i].mInfo;
      if (info->HasFlag(CActionInfo::FLAG_CANCELLABLE)) continue;
      const s32 launched = manager->Launch(info, cause);
      if (!alive.Get()) return;
      if (launched != -1 && cause) manager->SendEventToAction(cause, launched);
      if (!alive.Get()) return;
    }
  }
  SetFinished(true);
}

void CActionSequence::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  switch (state) {
    case STATE_IDLE:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eIdle", "OnUpdate");
        ChangeState(STATE_LAUNCHING);
      }
      break;
    case STATE_LAUNCHING:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eLaunching", "OnEnter");
        LaunchStep();
      }
      break;
    case STATE_WAITING:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eWaiting", "OnUpdate");
        CheckWaited();
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgCancelAction>(type) && static_cast<const TMsgCancelAction*>(message)->mActionId == GetId()) {
        log.Handled("GLOBAL_STATE", "OnCancel");
        OnCancel();
      }
      break;
    default:
      break;
  }
}

}  // namespace qoz::game
