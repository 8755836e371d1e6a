#include "Actions/CActionLoadActions.h"

#include "Entities/CEntity.h"
#include "Entities/CInventory.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"

namespace qoz::game {

namespace {

// The set goes in with the moment of an entity's creation.
constexpr s64 kOnCreate = 0;

}  // namespace

bool CActionInfoLoadActions::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const resLock actions = value.DictFind("actions");
  if (!actions.IsEmpty() && !mActions.Load(name, actions)) return false;
  const resLock target = value.DictFind("target_entity");
  if (!target.IsEmpty()) {
    const TName id = target.AsId(TName());
    mTarget = id == TName("action_owner") ? TARGET_OWNER : id == TName("event_entity") ? TARGET_EVENT_ENTITY : TARGET_OTHER;
  }
  const resLock moment = value.DictFind("when_to_set");
  if (!moment.IsEmpty()) {
    const TName id = moment.AsId(TName());
    // Any other moment would leave the action without one: refused rather than guessed.
    if (id == TName("on_enter")) mMoment = MOMENT_ON_ENTER;
    else if (id == TName("on_update")) mMoment = MOMENT_ON_UPDATE;
    else return false;
  }
  return true;
}

void CActionInfoLoadActions::GetSet(CActionsDesc::ActionsView* out) const {
  mActions.GetView(CActionsDesc::kBankSelf, kOnCreate, CActionsDesc::kDefaultType, out);
}

bool CActionLoadActions::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  CChannel* own = manager->GetEntityChannel();
  if (!own) return false;
  own->RegisterCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
  if (Info()->mTarget != CActionInfoLoadActions::TARGET_EVENT_ENTITY) {
    mTarget = own;
  } else if (const TMsgActionEvent* cause = manager->GetLaunchCause()) {
    SendEntitySearchById(manager->GetLevelChannel(), cause->mValue, own, &mRequestId);
  }
  return true;
}

void CActionLoadActions::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
}

bool CActionLoadActions::SendSet() {
  CChannel* target = mTarget.Get();
  if (!target) return false;
  TMsgAddInfoActions add;
  Info()->GetSet(&add.mView);
  add.mRemember = false;
  add.mAdded = &mAdded;
  mSent = true;
  WeakPtr<CAction> alive(this);
  target->SendMessage(add);
  return alive.Get() != nullptr;
}

void CActionLoadActions::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  switch (state) {
    case STATE_LAUNCHING:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eLaunching", "OnUpdate");
        // Both moments set here: the action starts in this state without entering it, so "on_enter"
        // has no other moment to take its set in.
        if (mTarget.Get() && SendSet()) ChangeState(STATE_WAITING);
      }
      break;
    case STATE_WAITING:
      if (Is<TMsgActionEnterState>(type)) log.Handled("eWaiting", "OnEnter");
      else if (Is<TMsgActionUpdateState>(type)) log.Handled("eWaiting", "OnUpdate");
      break;
    case GLOBAL_STATE:
      if (Is<TMsgEntityFound>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityFound");
        const auto* found = static_cast<const TMsgEntityFound*>(message);
        if (found->mQueryId == mRequestId && mRequestId != -1 && found->mEntity) mTarget = &found->mEntity->mChannel;
      } else if (Is<TMsgCancelAction>(type) && static_cast<const TMsgCancelAction*>(message)->mActionId == GetId()) {
        log.Handled("GLOBAL_STATE", "OnCancel");
        // Only what this action added goes back: the target's own descriptions of the same files,
        // held before the set came, stay.
        CChannel* target = mTarget.Get();
        if (target && mSent && !mAdded.empty()) {
          dtl::vector<const CActionInfo*> added;
          added.swap(mAdded);
          TMsgRemoveInfoActions remove;
          Info()->GetSet(&remove.mView);
          remove.mOnly = &added;
          target->SendMessage(remove);
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace qoz::game
