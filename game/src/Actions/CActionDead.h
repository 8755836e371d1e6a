#pragma once
// "dead": what a body does once its entity has died. On its first update it drops every movement
// order, starts the death effect at the body, turns towards its killer when asked, and then keeps
// the corpse (players' entities: the local player's death is announced for its respawn) or removes
// the entity from the level after a delay.
#include "Actions/CAction.h"
#include "qot/dtl/string.h"

namespace qoz::game {

class CActionInfoDead : public CActionInfo {
 public:
  // Fails for a "time_to_disappear" that is not a finite number.
  bool Load(const char* name, const resLock& value) override;

  dtl::string mEffect;  // empty: no effect
  bool mFaceKiller = false;
  s32 mDisappearTicks = 150;
};

class CActionDead : public CAction {
 public:
  enum EState : s32 { STATE_FRESH_CORPSE = 0, STATE_DEAD = 1, STATE_WAITING_TO_DISAPPEAR = 2 };
  static constexpr s32 kLookAtKillerMs = 5000;
  static constexpr float kLookAtKillerSpeed = 2.0f;

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  s32 GetCountdown() const { return mCountdown; }
  s32 GetKillerId() const { return mKillerId; }

 private:
  const CActionInfoDead* Info() const { return static_cast<const CActionInfoDead*>(GetInfo()); }
  void OnDeath(CChannel* channel);

  s32 mCountdown = 0;
  s32 mKillerId = -1;
};

}  // namespace qoz::game
