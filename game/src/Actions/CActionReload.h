#pragma once
// "reload": times a reload of the entity's weapon and announces its phases with TMsgReload on the
// entity's channel; the weapon and the inventory move the ammunition when they hear the end of it.
// Three styles: the whole magazine at once, shell by shell until the magazine is full (weapons that
// reload by the "round"), and the pump cycle between shots of a pump-action weapon.
#include "Actions/CAction.h"
#include "Actions/TimeStats.h"

namespace qoz::game {

class CActionInfoReload : public CActionInfo {
 public:
  enum EStyle : s32 { STYLE_PLAIN = 0, STYLE_ON_END = 1, STYLE_PUMP = 2, STYLE_COMPLETE = 3 };
  // Fails without a valid "stat_time", with an unknown "reload" style or "interrupted_by" event.
  bool Load(const char* name, const resLock& value) override;

  TTimeStats mTimeStats;
  s32 mStyle = STYLE_PLAIN;
  bool mCheckAmmo = false;
  bool mAnnounceStart = false;
  bool mSendAmmoInfo = false;
  s32 mInterruptedBy = -1;
};

class CActionReload : public CAction {
 public:
  enum EState : s32 { STATE_IDLE = 0, STATE_RELOADING = 1, STATE_RELOAD_COMPLETE = 2 };
  enum EPhase : s32 { PHASE_START = 0, PHASE_RELOAD = 1, PHASE_END = 2, PHASE_COMPLETE = 3, PHASE_PUMP = 4 };

  // Refused when check ammo finds nothing to reload, or a pump finds no round to cycle.
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  s32 GetCountdown() const { return mCountdown; }
  s32 GetStepTicks() const { return mStepTicks; }

 private:
  const CActionInfoReload* Info() const { return static_cast<const CActionInfoReload*>(GetInfo()); }
  bool CanLoad() const;
  void Announce(CChannel* channel) const;
  void FinishOrRepeat(CChannel* channel);
  void CountTick();

  s32 mCountdown = 0;
  s32 mStepTicks = 0;
  bool mInterrupted = false;
};

}  // namespace qoz::game
