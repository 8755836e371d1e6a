#pragma once
// "trigger": makes its entity react to others. It fires when an entity of chosen types enters or
// leaves a box around it (volume) or comes within a distance of it (distance), when one of its own
// stats reaches a value (stat_change), or when it, typically a projectile, hits something of a chosen
// kind (projectile_impact). Firing launches an action by name or sends an action event ("trigger_raised"
// by default) on the trigger entity's channel. Candidates are filtered by tags, faction, line of
// sight, height and facing; level scripts re-arm fired triggers with TMsgResetTriggers.
#include "Actions/CAction.h"
#include "Data/StatIds.h"
#include "Entities/CPositionDesc.h"
#include "Game/CTagList.h"

namespace qoz::game {

class CActionInfoTrigger : public CActionInfo {
 public:
  enum EMode : s32 { MODE_VOLUME = 0, MODE_DISTANCE = 1, MODE_STAT_CHANGE = 2, MODE_PROJECTILE_IMPACT = 3 };
  enum EImpact : s32 { IMPACT_UNSET = -1, IMPACT_ALLY = 0, IMPACT_ENEMY = 1, IMPACT_GROUND = 2, IMPACT_WALL = 3, IMPACT_OTHER = 4 };
  static constexpr s32 kDefaultEvent = 55;  // "trigger_raised"

  CActionInfoTrigger() = default;
  ~CActionInfoTrigger() override;
  // Fails for an unknown "mode" or "faction_allegiance", an "activator" array naming no known type,
  // a "trigger_stat" without its value, unreadable "required_activator_tags", numbers that are no
  // numbers, and a mode without what it needs (projectile_impact without its kind, stat_change
  // without its stat).
  bool Load(const char* name, const resLock& value) override;

  s32 mActionEvent = kDefaultEvent;
  u32 mActivatorMask = 0;
  bool mDrawDebug = false;
  bool mResetOnExit = false;
  s32 mMode = MODE_VOLUME;
  s32 mImpactKind = IMPACT_UNSET;
  bool mCheckVisibility = false;
  s32 mFactionAllegiance = -1;
  u32 mTriggerStat = kInvalidStatId;
  float mTriggerStatValue = 0.0f;
  TName mLaunchAction;
  TName mDistanceStat;
  bool mFrontFace = false;
  float mFrontAngle = 0.0f;
  float mHeightVar = 0.0f;
  CTagList* mRequiredTags = nullptr;
};

class CActionTrigger : public CAction {
 public:
  enum EState : s32 { STATE_START = 0, STATE_WAITING = 1, STATE_TRIGGERED = 2 };
  struct TEntity {
    WeakPtr<CEntity> mEntity;
    bool mInside = false;
  };

  bool Init(s32 id, const CActionInfo* info, CActionManager* manager) override;
  void Unsubscribe(CChannel* entityChannel, CChannel* levelChannel) override;
  void OnState(s32 state, u32 messageType, const void* message, CChannel* channel) override;

  const TConvexVolume& GetVolume() const { return mVolume; }
  float GetSquaredDistance() const { return mSquaredDistance; }
  const dtl::vector<TEntity>& GetTracked() const { return mTracked; }
  // Whether P (standing for the entity, when given) counts as inside.
  bool IsInside(const GVec3<float>& point, CEntity* entity) const;
  // The facing direction a moved entity's orientation gives, as the trigger reads it.
  static GVec3<float> FacingOf(const numeric::TQuaternion<float>& q);

 private:
  const CActionInfoTrigger* Info() const { return static_cast<const CActionInfoTrigger*>(GetInfo()); }
  bool OwnPlacement(CPositionDesc& out) const;
  void BuildVolume();
  void Track(CEntity* entity);
  // False when the action did not survive firing.
  bool Fire(s32 value);
  void OnMoved(const struct TMsgEntityMoved& msg);
  void OnImpact(const struct TMsgActionEvent& msg);
  void DrawDebug() const;

  TConvexVolume mVolume;
  float mSquaredDistance = 0.0f;
  dtl::vector<TEntity> mTracked;
  s32 mFindRequest = -1;
  u32 mDistanceStatId = kInvalidStatId;
  bool mFiringImpact = false;
};

}  // namespace qoz::game
