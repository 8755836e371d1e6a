#include "Actions/CActionLifeSupport.h"

#include <math.h>
#include <string.h>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CActionsDesc.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CInventory.h"
#include "Entities/CMotor.h"
#include "Entities/CProjectileController.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Level/MatchMessageCodecs.h"
#include "Level/NetMessages.h"
#include "gut/CGameApp.h"
#include "gut/CSettings.h"
#include "qot/dtl/TypeId.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;

constexpr s32 kEventDamageReceived = 39;
constexpr s32 kEventHitReceived = 40;
constexpr s32 kEventExplosionDamageReceived = 41;
constexpr s32 kEventExplosionHitReceived = 42;
constexpr s32 kEventSuicide = 58;
constexpr s32 kEventDamageDone = 62;
constexpr s32 kEventExplosionDamageDone = 63;
constexpr s32 kMomentTargetHit = 3;
constexpr s32 kMomentTargetDamaged = 4;
constexpr s32 kMomentTargetDamageConfirmed = 5;
constexpr s32 kZoneTorso = 3;
constexpr s32 kZoneHead = 4;
// Ray layers tested thick: entity volumes and what they carry.
constexpr s32 kThickLayers = 6;

// The debug switches are developers' tools: a player's build never reads them.
float ReadDebugSwitch(bool byName, const char* key) {
#ifdef NDEBUG
  (void)byName;
  (void)key;
  return 0.0f;
#else
  CGameApp* app = CGameApp::GetInstance();
  if (!app) return 0.0f;
  CSettings* settings = byName ? static_cast<CSettings*>(app->GetServiceByName(qot::HashStringNS("CVariables")))
                               : app->GetService<CSettings>();
  return settings ? settings->GetFloat(qot::HashStringNS(key)) : 0.0f;
#endif
}

const CEntityDesc* DescAt(s32 index) {
  const CEntityDescLibrary* library = index >= 0 ? CEntityDescLibrary::Get() : nullptr;
  return library ? library->GetDesc(index) : nullptr;
}

}  // namespace

bool CActionInfoLifeSupport::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const TName mode = value.DictFind("mode").AsId(TName());
  if (mode == TName("active")) mMode = MODE_ACTIVE;
  else if (mode == TName("passive")) mMode = MODE_PASSIVE;
  else return false;
  mIgnoreFaction = value.DictFind("ignore_faction").AsId(TName()) == TName("true");
  return true;
}

bool CActionLifeSupport::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  CChannel* own = manager->GetEntityChannel();
  const CEntity* entity = GetEntity();
  if (!own || !entity) return false;
  const bool passive = Info()->GetMode() == CActionInfoLifeSupport::MODE_PASSIVE;
  own->RegisterCallback<TMsgRestoreHealth>(this, &CAction::HandleMessage);
  if (passive) {
    own->RegisterCallback<TMsgDamageDone>(this, &CAction::HandleMessage);
  } else {
    own->RegisterCallback<TMsgReceiveDamage>(this, &CAction::HandleMessage);
    own->RegisterCallback<TMsgEntityFalling>(this, &CAction::HandleMessage);
    own->RegisterCallback<TMsgExplosion>(this, &CAction::HandleMessage);
    own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  }
  mGodMode = mOneShot = false;
  if (entity->GetType() == ENTITY_TYPE_PLAYER) mGodMode = ReadDebugSwitch(true, "god_mode") != 0.0f;
  else mOneShot = ReadDebugSwitch(false, "one_shot") != 0.0f;
  ChangeState(passive ? STATE_PASSIVE : STATE_ACTIVE);
  return true;
}

void CActionLifeSupport::Unsubscribe(CChannel* own, CChannel*) {
  if (!own) return;
  own->RemoveCallback<TMsgRestoreHealth>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgDamageDone>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgReceiveDamage>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgEntityFalling>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgExplosion>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
}

void CActionLifeSupport::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  switch (state) {
    case STATE_ACTIVE:
      // A passive action reaches its state at its first dispatch: a report arriving before then
      // is mirrored all the same rather than lost.
      if (Info()->GetMode() == CActionInfoLifeSupport::MODE_PASSIVE) {
        if (Is<TMsgDamageDone>(type)) {
          log.Handled("ePassive", "OnMsg TMsgDamageDone");
          OnMirroredReport(static_cast<const TMsgDamageDone*>(message), channel);
        }
        break;
      }
      if (Is<TMsgActionEvent>(type)) {
        log.Handled("eActive", "OnMsg TMsgActionEvent");
        const auto* event = static_cast<const TMsgActionEvent*>(message);
        const CEntity* entity = GetEntity();
        if (event->mEvent == kEventSuicide && entity && channel) {
          TMsgReceiveDamage request;
          request.mAttackerId = entity->mId;
          request.mPoint = GetOwnPosition();
          request.mDamage = entity->GetStat(STAT_LIFE_MAX, 0.0f);
          channel->SendMessage(request);
        }
      } else if (Is<TMsgEntityFalling>(type)) {
        log.Handled("eActive", "OnMsg TMsgEntityFalling");
        OnFalling(static_cast<const TMsgEntityFalling*>(message));
      } else if (Is<TMsgReceiveDamage>(type)) {
        log.Handled("eActive", "OnMsg TMsgReceiveDamage");
        const auto* d = static_cast<const TMsgReceiveDamage*>(message);
        ApplyDamage(u32(d->mAttackerId), d->mPoint, d->mDamage, d->mWeaponIndex, d->mHitPart, d->mFlag);
      } else if (Is<TMsgExplosion>(type)) {
        log.Handled("eActive", "OnMsg TMsgExplosion");
        OnExplosion(static_cast<const TMsgExplosion*>(message));
      }
      break;
    case STATE_PASSIVE:
      if (Is<TMsgDamageDone>(type)) {
        log.Handled("ePassive", "OnMsg TMsgDamageDone");
        OnMirroredReport(static_cast<const TMsgDamageDone*>(message), channel);
      }
      break;
    case STATE_DEAD:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eDead", "OnEnter");
        OnDeath(channel);
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgRestoreHealth>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgRestoreHealth");
        OnRestoreHealth(static_cast<const TMsgRestoreHealth*>(message), channel);
      }
      break;
    default:
      break;
  }
}

void CActionLifeSupport::ApplyDamage(u32 attacker, const TVec& vector, float damage, s32 source, s32 extra,
                                     bool explosion) {
  CEntity* entity = GetEntity();
  CActionManager* manager = GetManager();
  if (!entity || !manager) return;
  CChannel* own = &entity->mChannel;
  CChannel* level = manager->GetLevelChannel();
  const u32 self = u32(entity->mId);

  // Damage from another player, bot or the level between allies stops here.
  if ((attacker & 0xF0000000u) != (self & 0xF0000000u) && level) {
    TMsgQueryFactionAllegiance query;
    query.mEntityId = s32(attacker);
    query.mOtherId = entity->mId;
    query.mAnswer = -1;
    level->SendMessage(query);
    if (query.mAnswer == 0 && !Info()->IgnoresFaction()) return;
  }

  TMsgDamageDone report;
  report.mAttackerId = attacker;
  report.mVector = vector;
  report.mVictimId = entity->mId;
  report.mSourceIndex = source;
  report.mExtra = extra;
  report.mExplosion = explosion;
  report.mRawDamage = damage;

  float d = damage;
  CChannelRegistry* registry = CChannelRegistry::Get();
  if (CChannel* entities = registry ? registry->FindChannel("Entities") : nullptr) {
    TMsgApplyDamageMod mod;
    mod.mAttackerOwnerId = attacker & 0xF0000000u;
    mod.mVictimId = entity->mId;
    mod.mSourceIndex = source;
    mod.mQuery = TMsgApplyDamageMod::kReduction;
    mod.mValue = entity->GetStat(STAT_DAMAGE_REDUCTION, 0.0f);
    entities->SendMessage(mod);
    float r = mod.mValue;
    mod.mQuery = TMsgApplyDamageMod::kAmplification;
    mod.mValue = 1.0f;
    entities->SendMessage(mod);
    const float a = mod.mValue;
    // A reduction that is not a number counts as none rather than poisoning life.
    r = r > 1.0f ? 1.0f : (r >= 0.0f ? r : 0.0f);
    d = d * a * (1.0f - r);
    report.mAmplification = a;
    report.mReduction = r;
  }
  const float life = entity->GetStat(STAT_LIFE, 0.0f);
  if (mGodMode) d = d < life - 1.0f ? d : life - 1.0f;
  if (mOneShot) d = life;

  own->SendMessage(TMsgAddStatBonus{STAT_LIFE, -d, false});
  const float after = entity->GetStat(STAT_LIFE, 0.0f);
  report.mLife = after;
  report.mDamage = d;
  // Receivers may end the entity: everything after the reports checks that it still stands.
  WeakPtr<CEntity> alive(entity);
  if (level) level->SendMessage(report);
  if (!alive.Get()) return;
  own->SendMessage(report);
  if (!alive.Get()) return;
  TMsgDamageDoneExtraInfo extraInfo;
  static_cast<TMsgDamageDone&>(extraInfo) = report;
  own->SendMessage(extraInfo);
  if (!alive.Get()) return;

  NotifySourceActionSet(source, d > 0.0f ? kMomentTargetDamaged : kMomentTargetHit);
  if (!alive.Get()) return;
  if (source != -1) {
    const s32 event = explosion ? (d > 0.0f ? kEventExplosionDamageReceived : kEventExplosionHitReceived)
                                : (d > 0.0f ? kEventDamageReceived : kEventHitReceived);
    PostEvent(own, event, -1);
    if (!alive.Get()) return;
  }
  if (!(after > 0.0f) && GetState() == STATE_ACTIVE) {
    mKillerId = s32(attacker);
    mKillerSource = source;
    mKillerExtra = extra;
    ChangeState(STATE_DEAD);
  }
}

void CActionLifeSupport::NotifySourceActionSet(s32 source, s32 moment) {
  if (source == -1 || moment > kMomentTargetDamageConfirmed) return;
  const CEntityDesc* desc = DescAt(source);
  CEntity* entity = GetEntity();
  const CActionsDesc* actions = desc ? desc->GetComponent<CActionsDesc>() : nullptr;
  if (!actions || !entity) return;
  CActionsDesc::ActionsView view;
  if (!actions->GetView(CActionsDesc::kBankSelf, moment, entity->GetType(), &view) || view.GetCount() == 0) return;
  entity->mChannel.SendMessage(TMsgAddInfoActions{view, false});
}

void CActionLifeSupport::PostEvent(CChannel* channel, s32 event, s32 value) {
  if (!channel) return;
  TMsgActionEvent msg;
  msg.mEvent = event;
  msg.mFlag = false;
  msg.mValue = value;
  channel->SendMessage(msg);
}

TVec CActionLifeSupport::GetOwnPosition() const {
  const CEntity* entity = GetEntity();
  if (!entity) return TVec();
  if (entity->GetType() == ENTITY_TYPE_PROJECTILE) {
    const CProjectileController* projectile = entity->GetComponent<CProjectileController>();
    return projectile ? projectile->GetPosition() : TVec();
  }
  if (EntityTypeHasMotor(entity->GetType())) {
    const CMotor* motor = entity->GetComponent<CMotor>();
    return motor ? motor->GetPosition().mPosition : TVec();
  }
  return TVec();
}

void CActionLifeSupport::OnFalling(const TMsgEntityFalling* msg) {
  CEntity* entity = GetEntity();
  if (!entity || msg->mKind != TMsgEntityFalling::kLanded) return;
  const float life = entity->GetStat(STAT_LIFE, 0.0f);
  const float safe = entity->GetStat(STAT_SAFE_FALL_DISTANCE, 0.0f);
  const float dead = entity->GetStat(STAT_DEAD_FALL_DISTANCE, 0.0f);
  const float h = msg->mFallDistance;
  if (dead == 0.0f) return;
  float damage = 0.0f;
  if (h >= dead) damage = life;
  else if (dead <= safe || h < safe) return;
  else damage = entity->GetStat(STAT_LIFE_MAX, 0.0f) * (h - safe) / (dead - safe);
  if (!(damage > 0.0f)) return;
  TMsgReceiveDamage request;
  request.mAttackerId = s32(msg->mEntityId);
  request.mVictimId = entity->mId;
  request.mPoint = GetOwnPosition();
  request.mDamage = damage;
  entity->mChannel.SendMessage(request);
}

void CActionLifeSupport::OnExplosion(const TMsgExplosion* e) {
  CEntity* entity = GetEntity();
  CActionManager* manager = GetManager();
  if (!entity || !manager || e->mEntityId == entity->mId) return;
  CChannel* own = &entity->mChannel;
  TMsgGetEntityZonePos torso;
  torso.mZone = kZoneTorso;
  own->SendMessage(torso);
  const TVec p = torso.mFound ? torso.mPosition : GetOwnPosition();

  // Damage is credited to the launcher of a thrown explosive.
  const s32 launcher = GetLauncherDescIndex(e);
  const s32 source = launcher != -1 ? launcher : s32(e->mValue);
  if (const CEntityDesc* launcher = DescAt(source)) {
    if (launcher->GetStats().GetStat(STAT_TARVOCK_IGNORES_EXPLOSION, 0.0f) > 0.0f &&
        (e->mResponsibleId & 0xF0000000u) == u32(entity->mId))
      return;
  }

  const float d2 = LengthSq(e->mPosition - p);
  if (!(d2 <= e->mOuterRadius * e->mOuterRadius)) return;

  CChannel* level = manager->GetLevelChannel();
  auto clear = [&](const TVec& from) {
    if (!level) return true;
    TMsgTracePhysicsRay ray;
    ray.mFrom = from;
    ray.mTo = e->mPosition;
    ray.mSingleTarget = e->mEntityId;
    ray.mCollisionGroup = kThickLayers;
    level->SendMessage(ray);
    return !ray.mHit || (ray.mHitEntityId != -1 && ray.mHitEntityId == e->mEntityId);
  };
  TMsgGetEntityZonePos head;
  head.mZone = kZoneHead;
  own->SendMessage(head);
  if (!(head.mFound && clear(head.mPosition)) && !clear(p)) return;

  float damage = e->mDamage;
  const float inner = e->mInnerRadius, outer = e->mOuterRadius;
  if (d2 > inner * inner) damage = damage * (1.0f - (sqrtf(d2) - inner) / (outer - inner));
  damage *= entity->GetStat(STAT_EXPLOSION_DAMAGE_MULTIPLIER, 1.0f);
  if (!(damage >= 0.01f)) damage = 0.0f;

  TMsgReceiveDamage request;
  request.mAttackerId = s32(e->mResponsibleId);
  request.mVictimId = entity->mId;
  request.mPoint = e->mPosition;
  request.mDamage = damage;
  request.mWeaponIndex = source;
  request.mHitPart = -1;
  request.mFlag = true;
  own->SendMessage(request);
}

void CActionLifeSupport::OnRestoreHealth(const TMsgRestoreHealth* msg, CChannel* channel) {
  CEntity* entity = GetEntity();
  if (!entity || !channel) return;
  const float x = msg->mAmount;
  if (x < 0.0f) {
    TMsgReceiveDamage request;
    request.mAttackerId = entity->mId;
    request.mPoint = GetOwnPosition();
    request.mDamage = -x;
    channel->SendMessage(request);
    return;
  }
  if (!(x >= 0.0f)) return;
  const float l = entity->GetStat(STAT_LIFE, 0.0f);
  const float m = entity->GetStat(STAT_LIFE_MAX, 0.0f);
  const float target = l + x < m ? l + x : m;
  WeakPtr<CEntity> alive(entity);
  channel->SendMessage(TMsgAddStatBonus{STAT_LIFE, target - l, false});
  if (!alive.Get() || l + x < m) return;
  const TMsgLifeFull full{entity->mId};
  if (CChannel* level = GetManager() ? GetManager()->GetLevelChannel() : nullptr) level->SendMessage(full);
  if (alive.Get()) entity->mChannel.SendMessage(full);
}

void CActionLifeSupport::OnMirroredReport(const TMsgDamageDone* r, CChannel* channel) {
  if (!r || !channel) return;
  WeakPtr<CEntity> alive(GetEntity());
  channel->SendMessage(TMsgSetStat{STAT_LIFE, r->mLife, false});
  if (!alive.Get()) return;
  NotifySourceActionSet(r->mSourceIndex, kMomentTargetDamageConfirmed);
  if (!alive.Get()) return;
  s32 event;
  if (!(r->mLife > 0.0f)) event = ACTION_EVENT_ENTITY_DEAD;
  else if (r->mExplosion) event = r->mDamage > 0.0f ? kEventExplosionDamageDone : kEventExplosionHitReceived;
  else event = r->mDamage > 0.0f ? kEventDamageDone : kEventHitReceived;
  PostEvent(channel, event, -1);
}

void CActionLifeSupport::OnDeath(CChannel* channel) {
  CEntity* entity = GetEntity();
  if (!entity) return;
  TMsgEntityDead dead;
  dead.mEntityId = entity->mId;
  dead.mEntityType = entity->GetType();
  char name[32];
  strncpy(name, entity->mName, sizeof name - 1);
  name[sizeof name - 1] = 0;
  dead.mName = name;
  dead.mValues[0] = mKillerId;
  dead.mValues[1] = mKillerSource;
  dead.mValues[2] = mKillerExtra;
  WeakPtr<CEntity> alive(entity);
  CChannel* own = channel ? channel : &entity->mChannel;
  own->SendMessage(dead);
  if (!alive.Get()) return;
  if (CChannel* level = GetManager() ? GetManager()->GetLevelChannel() : nullptr) level->SendMessage(dead);
  if (!alive.Get()) return;
  PostEvent(&entity->mChannel, ACTION_EVENT_ENTITY_DEAD, mKillerId);
}

}  // namespace qoz::game
