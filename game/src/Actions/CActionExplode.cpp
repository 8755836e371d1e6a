#include "Actions/CActionExplode.h"

#include <math.h>

#include "Data/CStatsTable.h"
#include "Data/DataReaders.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CDebugDrawerModule.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CMotor.h"
#include "Entities/CProjectileController.h"
#include "Entities/CProjectileDesc.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Level/MatchMessages.h"
#include "Level/NetMessages.h"
#include "qot/debug/assert.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;
using TVec = GVec3<float>;

constexpr s32 kEventEntityExploded = 69;
constexpr u32 kDestroyDelayTicks = 1;


}  // namespace

bool CActionInfoExplode::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const resLock start = value.DictFind("start_on_event");
  if (!start.IsEmpty()) {
    mStartEvent = GetActionEventFromName(start.AsId(TName()).c_str());
    if (mStartEvent < 0) return false;
  }
  mDestroyEntity = ResReadBool(value.DictFind("destroy_entity"), true);
  const resLock origin = value.DictFind("explosion_origin");
  if (!origin.IsEmpty()) {
    mExplosionOrigin = GetLocatorFromName(origin.AsId(TName()).c_str());
    if (mExplosionOrigin < 0) return false;
  }
  mDrawDebug = ResReadBool(value.DictFind("draw_debug"), false);
  const resLock fuse = value.DictFind("time_to_live_stat");
  if (!fuse.IsEmpty()) {
    const TName stat = fuse.AsId(TName());
    if (stat.IsEmpty()) return false;
    mFuseStat = GetStatId(stat);
  }
  return true;
}

bool CActionExplode::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  CEntity* entity = GetEntity();
  CChannel* own = manager->GetEntityChannel();
  if (!entity || !own) return false;
  const CActionInfoExplode* d = Info();
  const bool projectile = entity->GetType() == ENTITY_TYPE_PROJECTILE;
  const CProjectileDesc* flight =
      projectile && entity->mDescription ? entity->mDescription->GetComponent<CProjectileDesc>() : nullptr;
  if (projectile && !flight) return false;
  mCauseId = entity->mId;

  mFuse = ClampFloatToInt(truncf(entity->GetStat(d->mFuseStat, 0.0f) * CActionInfo::kTicksPerSecond));
  if (CStatsTable* stats = entity->GetComponent<CStatsTable>()) stats->DefineStat(STAT_TICKS_TO_EXPLODE, float(mFuse), 1.0f, 0);

  own->RegisterCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);
  own->RegisterCallback<TMsgExplosion>(this, &CAction::HandleMessage);
  own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  if (projectile) {
    own->RegisterCallback<TMsgSetTicksToLive>(this, &CAction::HandleMessage);
    if (flight->mExplodeOnCollision) own->RegisterCallback<TMsgProjectileBounced>(this, &CAction::HandleMessage);
  }

  if (d->mExplosionOrigin < 0) {
    if (EntityTypeHasMotor(entity->GetType())) {
      if (const CMotor* motor = entity->GetComponent<CMotor>()) mPosition = motor->GetPosition().mPosition;
    } else if (const CProjectileController* controller = entity->GetComponent<CProjectileController>()) {
      mPosition = controller->GetPosition();
    }
  } else {
    TMsgGetEntityZonePos zone;
    zone.mEntityId = entity->mId;
    zone.mZone = d->mExplosionOrigin;
    own->SendMessage(zone);
    if (zone.mFound) mPosition = zone.mPosition;
  }
  if (d->mStartEvent >= 0) ChangeState(STATE_WAITING_FOR_TRIGGER);
  return true;
}

void CActionExplode::Unsubscribe(CChannel* own, CChannel*) {
  if (!own) return;
  own->RemoveCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgExplosion>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgSetTicksToLive>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgProjectileBounced>(this, &CAction::HandleMessage);
}

void CActionExplode::SetFuse(s32 ticks, CChannel* own) {
  mFuse = ticks;
  if (own) own->SendMessage(TMsgSetStat{STAT_TICKS_TO_EXPLODE, float(ticks), false});
}

void CActionExplode::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  const s32 self = GetEntityId();
  switch (state) {
    case STATE_WAITING_TO_EXPLODE:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eWaitingToExplode", "OnUpdate");
        // A wait for the start event asked at launch takes effect after this first dispatch: the
        // fuse stays frozen until then.
        if (IsStateChangePending()) break;
        if (mFuse > 0) {
          --mFuse;
          // The stat's listeners run inside this send and may end the entity, this action with it.
          const s32 fuse = mFuse;
          WeakPtr<CAction> alive(this);
          SetFuse(fuse, channel);
          if (!alive.Get()) return;
        }
        if (mFuse == 0) Explode();
      }
      break;
    case STATE_WAITING_FOR_TRIGGER:
      if (Is<TMsgActionEvent>(type) && static_cast<const TMsgActionEvent*>(message)->mEvent == Info()->mStartEvent) {
        log.Handled("eWaitingForTrigger", "OnMsg TMsgActionEvent");
        // Taken here the event does not reach the global handler: a barrel set off by its own
        // death still credits its blast to whoever killed it.
        NoteCause(static_cast<const TMsgActionEvent*>(message));
        ChangeState(STATE_WAITING_TO_EXPLODE);
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgProjectileBounced>(type)) {
        const auto* bounce = static_cast<const TMsgProjectileBounced*>(message);
        if (bounce->mEntityId != self) return;
        log.Handled("GLOBAL_STATE", "OnMsg TMsgProjectileBounced");
        mPosition = bounce->mPosition;
        Explode();
      } else if (Is<TMsgSetTicksToLive>(type)) {
        const auto* ttl = static_cast<const TMsgSetTicksToLive*>(message);
        if (ttl->mEntityId != self) return;
        log.Handled("GLOBAL_STATE", "OnMsg TMsgSetTicksToLive");
        SetFuse(ttl->mTicks, channel);
      } else if (Is<TMsgEntityMoved>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityMoved");
        mPosition = static_cast<const TMsgEntityMoved*>(message)->mPlacement.mPosition;
      } else if (Is<TMsgExplosion>(type)) {
        const auto* explosion = static_cast<const TMsgExplosion*>(message);
        if (explosion->mEntityId != self) return;
        log.Handled("GLOBAL_STATE", "OnMsg TMsgExplosion");
        OnReplicatedExplosion(explosion);
      } else if (Is<TMsgActionEvent>(type)) {
        const auto* event = static_cast<const TMsgActionEvent*>(message);
        if (!NoteCause(event)) return;
        log.Handled("GLOBAL_STATE", "OnMsg TMsgActionEvent");
      }
      break;
    default:
      break;
  }
}

bool CActionExplode::NoteCause(const TMsgActionEvent* event) {
  if (event->mEvent != ACTION_EVENT_ENTITY_DEAD || event->mValue == -1) return false;
  // Whoever destroyed an explosive obstacle is credited with its blast.
  mCauseId = event->mValue;
  return true;
}

void CActionExplode::Explode() {
  CEntity* entity = GetEntity();
  CActionManager* manager = GetManager();
  CChannel* level = manager ? manager->GetLevelChannel() : nullptr;
  if (!entity) return;
  const CActionInfoExplode* d = Info();
  const TVec point = mPosition + TVec(0.0f, 0.0f, entity->GetStat(STAT_Z_OFFSET, 0.0f));
  if (d->mDrawDebug && gDebugDrawerModule)
    gDebugDrawerModule->AddSphere(point, entity->GetStat(STAT_OUTER_RADIUS, 0.0f), 10, 10, GColor<float>(1.0f, 0.0f, 0.0f, 1.0f),
                                  GColor<float>(0.0f, 0.0f, 0.0f, 0.0f));
  if (d->mDestroyEntity && level)
    level->DelayMessage(TMsgDestroyEntity{entity->mId, entity->GetType()}, kDestroyDelayTicks);
  SetFinished(true);
  TMsgExplosion explosion;
  explosion.mEntityId = entity->mId;
  explosion.mResponsibleId = u32(mCauseId);
  explosion.mPosition = point;
  explosion.mInnerRadius = entity->GetStat(STAT_INNER_RADIUS, 0.0f);
  explosion.mOuterRadius = entity->GetStat(STAT_OUTER_RADIUS, 0.0f);
  explosion.mDamage = entity->GetStat(STAT_DAMAGE, 0.0f);
  explosion.mValue = u32(entity->mLibraryIndex);
  // Last: every receiver runs inside this send, and one of them may end the entity and this action.
  if (level) level->SendMessage(explosion);
}

void CActionExplode::OnReplicatedExplosion(const TMsgExplosion*) {
  CEntity* entity = GetEntity();
  CActionManager* manager = GetManager();
  CChannel* level = manager ? manager->GetLevelChannel() : nullptr;
  CChannel* own = manager ? manager->GetEntityChannel() : nullptr;
  if (!entity) return;
  if (Info()->mDestroyEntity && level)
    level->DelayMessage(TMsgDestroyEntity{entity->mId, entity->GetType()}, kDestroyDelayTicks);
  SetFinished(true);
  TMsgActionEvent exploded;
  exploded.mEvent = kEventEntityExploded;
  exploded.mFlag = false;
  exploded.mValue = -1;
  if (own) own->SendMessage(exploded);
}

}  // namespace qoz::game
