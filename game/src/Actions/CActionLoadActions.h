#pragma once
// "load_actions": gives an entity more action descriptions for as long as it runs. It sends a set of
// action files to an entity's action manager, which adds their descriptions; cancelled, it sends
// back for removal what the set added, which also cancels what was launched from it. The receiver
// is the action's own entity or the entity the launching event names.
#include "Actions/CAction.h"
#include "Entities/CActionsDesc.h"

namespace qoz::game {

class CActionInfoLoadActions : public CActionInfo {
 public:
  enum ETarget : s32 { TARGET_OTHER = -1, TARGET_EVENT_ENTITY = 0, TARGET_OWNER = 1 };
  enum EMoment : s32 { MOMENT_ON_ENTER = 0, MOMENT_ON_UPDATE = 1 };

  // Fails for an "actions" value that is no action set and for a "when_to_set" other than
  // "on_enter" and "on_update".
  bool Load(const char* name, const resLock& value) override;
  // The files listed for creation, for any entity type.
  void GetSet(CActionsDesc::ActionsView* out) const;

  CActionsDesc mActions;
  s32 mTarget = TARGET_OWNER;
  s32 mMoment = MOMENT_ON_UPDATE;
};

class CActionLoadActions : public CAction {
 public:
  enum EState : s32 { STATE_LAUNCHING = 0, STATE_WAITING = 1 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  CChannel* GetTargetChannel() const { return mTarget.Get(); }
  bool HasSentSet() const { return mSent; }

 private:
  const CActionInfoLoadActions* Info() const { return static_cast<const CActionInfoLoadActions*>(GetInfo()); }
  // False when the target is not known or the action ended while the set was taken.
  bool SendSet();

  s32 mRequestId = -1;
  WeakPtr<CChannel> mTarget;
  bool mSent = false;
  // What the target took of the set: only that goes back, never descriptions it held before.
  dtl::vector<const CActionInfo*> mAdded;
};

}  // namespace qoz::game
