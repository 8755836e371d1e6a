#pragma once
// "explode": turns its entity (a grenade, a rocket, an explosive barrel) into an explosion. It counts
// a fuse down from a stat (or starts it on an action event), follows the entity's position, and goes
// off when the fuse ends or when a projectile that explodes on collision bounces: TMsgExplosion on
// "Level" (the match controller shares it and each entity's life support takes its damage), the
// entity's removal asked one tick later so that every receiver of the blast still finds it. Another
// peer's explosion of the same entity ends the action and removes the entity here too.
#include "Actions/CAction.h"
#include "Data/StatIds.h"
#include "numeric/GVec.h"

namespace qoz::game {

struct TMsgActionEvent;
struct TMsgExplosion;

class CActionInfoExplode : public CActionInfo {
 public:
  // Fails for a "start_on_event" naming no action event (the fuse would never start, or start on any
  // event without a number), an unknown "explosion_origin" locator, or a fuse stat that is no name.
  bool Load(const char* name, const resLock& value) override;

  s32 mStartEvent = -1;  // -1: the fuse runs from the launch
  bool mDestroyEntity = true;
  s32 mExplosionOrigin = -1;  // a locator; -1: the entity's position
  bool mDrawDebug = false;
  u32 mFuseStat = STAT_TIME_TO_LIVE;
};

class CActionExplode : public CAction {
 public:
  enum EState : s32 { STATE_WAITING_TO_EXPLODE = 0, STATE_WAITING_FOR_TRIGGER = 1 };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  s32 GetFuse() const { return mFuse; }
  const GVec3<float>& GetPosition() const { return mPosition; }
  s32 GetCauseId() const { return mCauseId; }

 private:
  const CActionInfoExplode* Info() const { return static_cast<const CActionInfoExplode*>(GetInfo()); }
  // The fuse and the stat that shows it.
  void SetFuse(s32 ticks, CChannel* entityChannel);
  void Explode();
  // "entity_dead" naming a killer: the blast is the killer's. False for any other event.
  bool NoteCause(const TMsgActionEvent* event);
  // Another peer's explosion of this entity.
  void OnReplicatedExplosion(const TMsgExplosion* explosion);

  s32 mFuse = 0;
  GVec3<float> mPosition;
  s32 mCauseId = -1;
};

}  // namespace qoz::game
