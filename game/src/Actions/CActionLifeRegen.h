#pragma once
// "life_regen": life given back over time once the entity stops taking damage ("restore"), or
// drained at a steady pace ("leak"). Each step asks the life support (TMsgRestoreHealth); timings
// and amounts are the entity's stats that the description names. Damage starts the wait again.
#include "Actions/CAction.h"

namespace qoz::game {

class CActionInfoLifeRegen : public CActionInfo {
 public:
  enum EMode : s32 { MODE_RESTORE = 0, MODE_LEAK = 1 };
  // Fails unless each of the four stat keys names a known stat.
  bool Load(const char* name, const resLock& value) override;

  u32 mStartDelayStat = 0xFFFFFFFFu;
  u32 mAmountStat = 0xFFFFFFFFu;
  u32 mIntervalStat = 0xFFFFFFFFu;
  u32 mMultiplierStat = 0xFFFFFFFFu;
  s32 mMode = MODE_RESTORE;
};

class CActionLifeRegen : public CAction {
 public:
  enum EState : s32 { STATE_DAMAGE_DONE = 0, STATE_WAITING = 1, STATE_LIFE_REGEN = 2, STATE_WAITING_TO_REGEN = 3 };

  // Refused when there is nothing to do: life already full (restore) or already gone (leak).
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  s32 GetCountdown() const { return mCountdown; }

 private:
  const CActionInfoLifeRegen* Info() const { return static_cast<const CActionInfoLifeRegen*>(GetInfo()); }
  float Stat(u32 id) const;
  s32 Ticks(u32 stat) const;

  s32 mCountdown = 0;
  float mStepsDone = 0.0f;
};

}  // namespace qoz::game
