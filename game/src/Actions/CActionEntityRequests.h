#pragma once
// Three small actions that act once for their entity and end; none has keys of its own.
// - "projectile_damage": a projectile attached to an entity (the launching event's entity) deals
//   its "damage_on_attach" to it, credited to the player or bot owning the projectile (the owner
//   bits of its id), with the owner's position as the damage vector.
// - "destroy_entity": the entity asks the level to remove it, one tick later.
// - "request_pickup": the entity asks the match host for the pick-up the launching event names and,
//   when the host grants it, announces TMsgPickupItem.
#include "Actions/CAction.h"

namespace qoz::game {

class CActionProjectileDamage : public CAction {
 public:
  enum EState : s32 { STATE_DAMAGE = 0 };
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;
  s32 GetTargetId() const { return mTargetId; }
  s32 GetRequest() const { return mRequest; }

 private:
  s32 mTargetId = -1;
  s32 mRequest = -1;
};

class CActionDestroyEntity : public CAction {
 public:
  enum EState : s32 { STATE_DESTROY = 0 };
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;
};

class CActionRequestPickup : public CAction {
 public:
  enum EState : s32 { STATE_RUNNING = 0, STATE_WAITING = 1 };
  // False without a launching event or for an event that names no entity.
  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;
  s32 GetPickUpId() const { return mPickUpId; }

 private:
  s32 mPickUpId = -1;
};

}  // namespace qoz::game
