#pragma once
// "life_support": the one place an entity's life changes through damage. Active, it takes damage
// requests (TMsgReceiveDamage) and turns its own landings, nearby blasts and the suicide event into
// such requests; each is checked against factions, scaled by the damage modifiers every entity
// answers on "Entities", taken from "life" and reported (TMsgDamageDone on "Level" and the entity's
// channel); at 0 life the action dies once and announces it. Passive, it mirrors the reports that
// reach the entity from another peer. Both restore life (TMsgRestoreHealth).
#include "Actions/CAction.h"
#include "Entities/ComponentMessages.h"

namespace qoz::game {

class CActionInfoLifeSupport : public CActionInfo {
 public:
  enum EMode : s32 { MODE_ACTIVE = 0, MODE_PASSIVE = 1 };
  // Fails without "mode" "active" or "passive".
  bool Load(const char* name, const resLock& value) override;
  s32 GetMode() const { return mMode; }
  bool IgnoresFaction() const { return mIgnoreFaction; }

 private:
  s32 mMode = -1;
  bool mIgnoreFaction = false;
};

class CActionLifeSupport : public CAction {
 public:
  enum EState : s32 { STATE_ACTIVE = 0, STATE_PASSIVE = 1, STATE_DEAD = 2 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  void ApplyDamage(u32 attacker, const GVec3<float>& vector, float damage, s32 source, s32 extra, bool explosion);
  bool IsGodMode() const { return mGodMode; }
  bool IsOneShot() const { return mOneShot; }
  s32 GetKillerId() const { return mKillerId; }

 private:
  const CActionInfoLifeSupport* Info() const { return static_cast<const CActionInfoLifeSupport*>(GetInfo()); }
  GVec3<float> GetOwnPosition() const;
  void NotifySourceActionSet(s32 source, s32 moment);
  void PostEvent(CChannel* channel, s32 event, s32 value);
  void OnFalling(const TMsgEntityFalling* msg);
  void OnExplosion(const struct TMsgExplosion* msg);
  void OnRestoreHealth(const struct TMsgRestoreHealth* msg, CChannel* channel);
  void OnMirroredReport(const TMsgDamageDone* msg, CChannel* channel);
  void OnDeath(CChannel* channel);

  bool mGodMode = false;
  bool mOneShot = false;
  s32 mKillerId = -1;
  s32 mKillerSource = -1;
  s32 mKillerExtra = -1;
};

}  // namespace qoz::game
