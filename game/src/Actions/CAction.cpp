#include "Actions/CAction.h"

#include <stdio.h>

#include "Actions/CActionLogMgr.h"
#include "Game/CChannel.h"
#include "qot/dtl/TypeId.h"

namespace qoz::game {

bool CAction::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  mId = id;
  mInfo = info;
  mManager = manager;
  if (!info || !manager) return false;
  if (CChannel* channel = manager->GetEntityChannel()) {
    channel->RegisterCallback<TMsgActionUpdateState>(this, &CAction::OnUpdateState);
  }
  if (info->HasFlag(CActionInfo::FLAG_TIME_TO_LIVE)) mTicksToLive = info->GetTicksToLive();
  return true;
}

void CAction::Shutdown() {
  // Without the entity its channels went with it: there is nothing left to unsubscribe from. The
  // entity itself is asked, not its id: ids of the upper id spaces are negative as 32-bit values.
  if (mManager && mManager->GetEntity()) {
    CChannel* entityChannel = mManager->GetEntityChannel();
    if (entityChannel) entityChannel->RemoveCallback<TMsgActionUpdateState>(this, &CAction::OnUpdateState);
    Unsubscribe(entityChannel, mManager->GetLevelChannel());
  }
  mInfo = nullptr;
  mManager = nullptr;
}

void CAction::Cancel() {
  if (!mManager || !mInfo || !mInfo->HasFlag(CActionInfo::FLAG_CANCELLABLE)) return;
  mManager->CancelById(mId);
}

void CAction::Describe(dtl::string& out) const {
  out.append("[Action type]: ");
  out.append(GetActionTypeName(mInfo ? mInfo->GetType() : ACTION_TYPE_NONE));
  out.append(" - [Action name]: ");
  out.append(GetName());
  out.append(" - [State]: ");
  // Room for every 32-bit value with its sign and the terminator.
  char state[12];
  snprintf(state, sizeof(state), "%d", int(mState));
  out.append(state);
}

void CAction::Unsubscribe(CChannel*, CChannel*) {}

void CAction::HandleMessage(unsigned int messageType, const void* message, CChannel* channel) {
  if (mFinished) return;
  // A handler's messages may end the entity, and this action with it: its room then belongs to
  // the pool (or to the next action launched), so nothing more of it is touched.
  WeakPtr<CAction> alive(this);
  OnState(mState, messageType, message, channel);
  if (!alive.Get()) return;
  if (!mHandled) OnState(GLOBAL_STATE, messageType, message, channel);
  for (u32 pass = 0; alive.Get() && pass < kMaxStatePasses && mStateChangePending; ++pass) {
    mStateChangePending = false;
    const s32 tick = GetTick();
    CChannel* entityChannel = mManager ? mManager->GetEntityChannel() : nullptr;
    const TMsgActionLeaveState leave{u32(tick)};
    OnState(mState, dtl::TypeId<TMsgActionLeaveState>::Id(), &leave, entityChannel);
    if (!alive.Get()) return;
    mState = mNextState;
    mLastChangeTick = tick;
    const TMsgActionEnterState enter{u32(tick)};
    OnState(mState, dtl::TypeId<TMsgActionEnterState>::Id(), &enter, entityChannel);
  }
}

void CAction::OnUpdateState(const TMsgActionUpdateState* message, CChannel* channel) {
  if (mFinished) return;
  // A state change earlier in this tick already gave the action its turn.
  if (mLastChangeTick == GetTick()) return;
  WeakPtr<CAction> alive(this);
  HandleMessage(dtl::TypeId<TMsgActionUpdateState>::Id(), message, channel);
  if (!alive.Get()) return;
  if (mInfo && mInfo->HasFlag(CActionInfo::FLAG_TIME_TO_LIVE) && --mTicksToLive <= 0) SetFinished(true);
}

const char* CAction::GetHandlerName(u32 messageType) {
  if (messageType == dtl::TypeId<TMsgActionEnterState>::Id()) return "OnEnter";
  if (messageType == dtl::TypeId<TMsgActionLeaveState>::Id()) return "OnLeave";
  if (messageType == dtl::TypeId<TMsgActionUpdateState>::Id()) return "OnUpdate";
  if (messageType == dtl::TypeId<TMsgCancelAction>::Id()) return "OnCancel";
  return nullptr;
}

CAction::CStateLog::CStateLog(CAction& action) : mAction(action) {
  mAction.mHandled = false;
  CActionLogMgr* log = CActionLogMgr::Get();
  mHadSelection = log->HasSelection();
  mPreviousId = log->GetSelectedId();
  log->Select(u32(mAction.GetEntityId()));
}

CAction::CStateLog::~CStateLog() {
  CActionLogMgr* log = CActionLogMgr::Get();
  if (mHadSelection) log->Select(mPreviousId);
  else log->Deselect();
}

void CAction::CStateLog::Handled(const char* stateName, const char* handlerName) {
  CActionLogMgr::Get()->Log(u32(mAction.mId), mAction.GetName(), stateName, u32(mAction.GetTick()), handlerName);
  mAction.mHandled = true;
}

void CAction::ChangeState(s32 state, bool force) {
  if (!force && state == mState) return;
  mNextState = state;
  mStateChangePending = true;
}

}  // namespace qoz::game
