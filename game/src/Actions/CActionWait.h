#pragma once
// "wait": lives for a time and finishes. The time comes from the description or from the entity's
// stats, an action event can start it again, and its progress can be mirrored into a stat as a
// fraction from 0 to 1 (for a bar). Other actions wait on it through "blocked_by", "cancels",
// sequences and launchers.
#include "Actions/CAction.h"
#include "Data/StatIds.h"

namespace qoz::game {

class CActionInfoWait : public CActionInfo {
 public:
  enum EPercentMode : s32 { PERCENT_INCREASING = 0, PERCENT_DECREASING = 1 };
  // Fails for a "time" that is no number, an unknown "percent_mode" or an unknown "reset_on_event".
  bool Load(const char* name, const resLock& value) override;

  dtl::pair<float, float> mTime{0.0f, 0.0f};  // seconds: mean, spread
  u32 mTimeStat = kInvalidStatId;
  u32 mSpreadStat = kInvalidStatId;
  u32 mPercentageStat = kInvalidStatId;
  s32 mPercentMode = PERCENT_INCREASING;
  s32 mResetEvent = -1;
};

class CActionWait : public CAction {
 public:
  enum EState : s32 { STATE_WAITING = 0 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  s32 GetRemainingTicks() const { return mRemaining; }
  s32 GetTotalTicks() const { return mTotal; }

 private:
  const CActionInfoWait* Info() const { return static_cast<const CActionInfoWait*>(GetInfo()); }

  s32 mRemaining = 0;
  s32 mTotal = 0;
};

}  // namespace qoz::game
