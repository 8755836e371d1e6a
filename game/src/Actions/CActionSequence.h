#pragma once
// "sequence": launches other actions of its own action file in steps. All actions of a step start
// together; the sequence waits for those marked "wait_to_finish", then starts the next step, and
// finishes after the last. A failed launch marked "cancels_sequence" aborts it. Cancelled, it
// cancels what it waits for and still launches the non-cancellable actions of the steps it did not
// reach, so that clean-up always runs.
#include "Actions/CAction.h"
#include "Entities/ComponentMessages.h"

namespace qoz::game {

class CActionInfoSequence : public CActionInfo {
 public:
  struct TActionToLaunch {
    const CActionInfo* mInfo = nullptr;
    bool mWaitToFinish = true;
    bool mCancelsSequence = true;
  };

  // "sequence" must be an array of steps; names resolve against the entries read before this one
  // in the same file, and a name that resolves to none is left out of its step.
  bool Load(const char* name, const resLock& value) override;

  u32 GetStepCount() const { return mStepEnds.size(); }
  // The specs of a step: [begin, end) of GetSpecs().
  u32 GetStepBegin(u32 step) const { return step == 0 ? 0u : mStepEnds[step - 1]; }
  u32 GetStepEnd(u32 step) const { return mStepEnds[step]; }
  const dtl::vector<TActionToLaunch>& GetSpecs() const { return mSpecs; }
  bool ForwardsWakingEvent() const { return mForwardWakingEvent; }

 private:
  bool ReadSpec(const resLock& spec);

  // Every step's specs one after another; each step ends where mStepEnds says.
  dtl::vector<TActionToLaunch> mSpecs;
  dtl::vector<u32> mStepEnds;
  bool mForwardWakingEvent = false;
};

class CActionSequence : public CAction {
 public:
  enum EState : s32 { STATE_IDLE = 0, STATE_LAUNCHING = 1, STATE_WAITING = 2 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  s32 GetCurrentStep() const { return mStep; }
  const dtl::vector<s32>& GetWaitedIds() const { return mWaited; }

 private:
  const CActionInfoSequence* Info() const { return static_cast<const CActionInfoSequence*>(GetInfo()); }
  // The event a spec's action is launched with; null when it gets none.
  const TMsgActionEvent* CauseFor(const CActionInfoSequence::TActionToLaunch& spec) const;
  void LaunchStep();
  void CheckWaited();
  void CancelWaited();
  void OnCancel();

  s32 mStep = 0;
  s32 mStepCount = 0;
  dtl::vector<s32> mWaited;
  bool mHasWakingEvent = false;
  TMsgActionEvent mWakingEvent;
};

}  // namespace qoz::game
