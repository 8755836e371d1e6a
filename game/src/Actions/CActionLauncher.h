#pragma once
// "action_launcher": launches a set of actions by name and watches them. Nothing is launched while
// one of its blockers runs, an action already running is never launched again, and it either keeps
// its actions alive (relaunching what ends), finishes once all were launched, or waits until they
// ended. Cancelling it cancels everything it launched.
#include "Actions/CAction.h"
#include "Entities/ComponentMessages.h"
#include "qot/dtl/map.h"

namespace qoz::game {

class CActionInfoLauncher : public CActionInfo {
 public:
  enum EFinishCondition : s32 { FINISH_NEVER = 0, FINISH_ACTIONS_COMPLETED = 1, FINISH_ACTIONS_LAUNCHED = 2 };
  struct TData {
    TNameList mBlockers;
    TNameList mActions;
    TNameList mFinishConditionActions;
  };

  // Fails when "blocker_actions" holds an element that is no identifier.
  bool Load(const char* name, const resLock& value) override;

  TData mLists;
  s32 mFinishCondition = FINISH_NEVER;
  bool mCancelAllOnFinish = false;
};

class CActionLauncher : public CAction {
 public:
  enum EState : s32 { STATE_READY_TO_LAUNCH = 0, STATE_WAIT_FINISHED = 1 };
  using TName = qot::HashStringNS;
  using TLaunched = dtl::map<TName, s32>;

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  // The id of each name's latest launch.
  const TLaunched& GetLaunched() const { return mLaunched; }

 private:
  const CActionInfoLauncher* Info() const { return static_cast<const CActionInfoLauncher*>(GetInfo()); }
  void Launch();
  void WaitFinished();
  void CancelLaunched();

  TLaunched mLaunched;
  bool mHasWakingEvent = false;
  TMsgActionEvent mWakingEvent;
};

}  // namespace qoz::game
