#include "Actions/CActionShoot.h"

#include <math.h>

#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CInventory.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;

constexpr float kPi = 3.14159265358979f;

// Asks the channel for the stats; each value keeps its default unless a stats table answers.
template <u32 N>
void AskStats(CChannel* channel, const u32 (&ids)[N], const float (&defaults)[N], float (&out)[N]) {
  TMsgGetStats ask{};
  for (u32 i = 0; i < kStatsPerMessage; ++i) ask.mStatIds[i] = i < N ? ids[i] : kInvalidStatId;
  for (u32 i = 0; i < N; ++i) ask.mValues[i] = defaults[i];
  ask.mCount = N;
  if (channel) channel->SendMessage(ask);
  for (u32 i = 0; i < N; ++i) out[i] = ask.mValues[i];
}

// Milliseconds to ticks, truncated, within what a delayed message can wait.
u32 ReloadDelayTicks(float ms) {
  const s32 ticks = ClampFloatToInt(truncf(ms / 1000.0f * 30.0f));
  return ticks <= 0 ? 0u : (u32(ticks) > CChannel::kMaxDelay ? CChannel::kMaxDelay : u32(ticks));
}

}  // namespace

bool CActionInfoShoot::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  mShotOrigin = GetLocatorFromName(ResReadString(value.DictFind("shoot_origin"), nullptr));
  if (mShotOrigin < 0) return false;
  const resLock offset = value.DictFind("origin_offset");
  if (!offset.IsEmpty()) {
    if (offset.GetType() != res::TYPE_ARRAY || offset.GetSize() != 3) return false;
    float v[3];
    for (u32 i = 0; i < 3; ++i) {
      v[i] = ResReadFloat(offset.Item(i), NAN);
      if (!isfinite(v[i])) return false;
    }
    mOriginOffset = TVec(-v[0], -v[1], v[2]);
  }
  mConsumeAmmo = ResReadBool(value.DictFind("consume_ammo"), true);
  if (const char* weapon = ResReadString(value.DictFind("weapon"), nullptr)) mWeapon = weapon;
  if (const char* stat = ResReadString(value.DictFind("map_weapon_stat"), nullptr)) mMappedWeaponStat = FindStatId(stat);
  mUseEnemyOnTarget = ResReadBool(value.DictFind("use_enemy_on_target"), true);
  mSendShootFiredEvent = ResReadBool(value.DictFind("send_shoot_fired_event"), false);
  return true;
}

bool CActionShoot::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  CEntity* entity = GetEntity();
  CChannel* own = manager->GetEntityChannel();
  if (!entity || !own) return false;
  CChannel* weapon = own;
  if (!Info()->mWeapon.empty()) {
    const CInventory* inventory = entity->GetComponent<CInventory>();
    weapon = inventory ? inventory->GetItemChannel(inventory->FindItemByName(Info()->mWeapon.c_str(), false)) : nullptr;
    if (!weapon) return false;
  }
  mWeaponChannel = weapon;
  if (Info()->mConsumeAmmo) {
    TMsgGetStat ammo{STAT_CURRENT_AMMO, false, 0.0f};
    weapon->SendMessage(ammo);
    if (!(ammo.mValue > 0.0f)) {
      weapon->DelayMessage(TMsgActionEvent{ACTION_EVENT_RELOAD_WEAPON, CPositionDesc(), false, -1}, 0);
      return false;
    }
  }
  own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  return true;
}

void CActionShoot::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
}

void CActionShoot::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  switch (state) {
    case STATE_SHOOTING:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eShooting", "OnUpdate");
        Fire(channel);
      }
      break;
    case STATE_COOLING_DOWN:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eCoolingDown", "OnUpdate");
        CoolDown(channel);
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgActionEvent>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgActionEvent");
        const auto* event = static_cast<const TMsgActionEvent*>(message);
        if (event->mEvent == ACTION_EVENT_SHOOT_TO_POS || event->mEvent == ACTION_EVENT_LAUNCH_GRENADE_TO_POS) {
          // A position that is no number would make a shot (and its result) that lands nowhere:
          // the shot then takes its usual target.
          const GVec3<float>& at = event->mPlacement.mPosition;
          if (!isfinite(at.x) || !isfinite(at.y) || !isfinite(at.z)) break;
          mHasTargetPosition = true;
          mTargetPosition = event->mPlacement.mPosition;
          mTargetEntityId = event->mValue;
        }
      }
      break;
    default:
      break;
  }
}

s32 CActionShoot::FindWeaponItem() const {
  const CEntity* entity = GetEntity();
  const CInventory* inventory = entity ? entity->GetComponent<CInventory>() : nullptr;
  if (!inventory) return -1;
  if (!Info()->mWeapon.empty()) {
    const s32 named = inventory->FindItemByName(Info()->mWeapon.c_str(), false);
    if (named != -1) return named;
  }
  return inventory->FindItemByType(ENTITY_TYPE_WEAPON, true);
}

void CActionShoot::RequestReload(CChannel* channel, float autoReloadMs) const {
  // A negative delay (the default when no stats table answered) turns the automatic reload off.
  if (!channel || autoReloadMs < 0.0f || !isfinite(autoReloadMs)) return;
  channel->DelayMessage(TMsgActionEvent{ACTION_EVENT_RELOAD_WEAPON, CPositionDesc(), false, -1},
                        ReloadDelayTicks(autoReloadMs));
}

void CActionShoot::Fire(CChannel* channel) {
  CChannel* weapon = mWeaponChannel.Get();
  CEntity* entity = GetEntity();
  if (!entity) {
    SetFinished(true);
    return;
  }
  float stats[5];
  AskStats(weapon, {STAT_CURRENT_AMMO, STAT_RATE_OF_FIRE, STAT_DISPERSION_RATIO, STAT_CURRENT_ACCURACY, STAT_AUTO_RELOAD_TIME},
           {0.0f, 0.0f, 0.0f, 0.0f, -1.0f}, stats);
  const float ammo = stats[0], rate = stats[1], ratio = stats[2], accuracy = stats[3], autoReload = stats[4];
  if (!(ammo > 0.0f) && Info()->mConsumeAmmo) {
    RequestReload(channel, autoReload);
    SetFinished(true);
    return;
  }
  TVec origin;
  if (!GetShotOrigin(origin)) {
    SetFinished(true);
    return;
  }
  TVec target = GetShotTarget(origin);
  mCooldown = rate > 0.0f ? ClampFloatToInt(truncf(1.0f / rate * 30.0f)) : 0;
  if (accuracy > 0.0f && RandomFloat(0.0f, 100.0f) < ratio) target = Disperse(origin, target);
  const s32 item = FindWeaponItem();
  WeakPtr<CAction> alive(this);
  if (Info()->mSendShootFiredEvent && channel) {
    channel->SendMessage(TMsgActionEvent{ACTION_EVENT_SHOOT_FIRED, CPositionDesc(), false, -1});
    if (!alive.Get()) return;
  }
  TMsgShoot shot;
  shot.mFirerType = entity->GetType();
  shot.mFirerId = entity->mId;
  shot.mFrom = origin;
  shot.mTo = target;
  shot.mFireInterval = mCooldown;
  shot.mProjectileId = mTargetEntityId;
  shot.mConsume = Info()->mConsumeAmmo;
  shot.mWeaponIndex = item;
  mTargetEntityId = -1;
  weapon = mWeaponChannel.Get();
  if (weapon) weapon->SendMessage(shot);
  if (!alive.Get()) return;
  const u32 mapped = Info()->mMappedWeaponStat;
  if (mapped != kInvalidStatId && (weapon = mWeaponChannel.Get()) != nullptr) {
    TMsgGetStat value{mapped, false, 0.0f};
    weapon->SendMessage(value);
    if (value.mAnswered && channel) channel->SendMessage(TMsgSetStat{mapped, value.mValue, false});
    if (!alive.Get()) return;
  }
  ChangeState(STATE_COOLING_DOWN);
}

void CActionShoot::CoolDown(CChannel* channel) {
  if (--mCooldown > 0) return;
  float stats[2];
  AskStats(mWeaponChannel.Get(), {STAT_CURRENT_AMMO, STAT_AUTO_RELOAD_TIME}, {0.0f, -1.0f}, stats);
  if (Info()->mConsumeAmmo && !(stats[0] > 0.0f)) RequestReload(channel, stats[1]);
  SetFinished(true);
}

bool CActionShoot::GetShotOrigin(TVec& origin) const {
  CActionManager* manager = GetManager();
  CChannel* own = manager ? manager->GetEntityChannel() : nullptr;
  if (!own) return false;
  TMsgGetEntityZonePos ask;
  ask.mZone = Info()->mShotOrigin;
  ask.mOrientation = TQuatF::Identity();
  own->SendMessage(ask);
  if (!ask.mFound) {
    const CEntity* entity = GetEntity();
    const CInventory* inventory = entity ? entity->GetComponent<CInventory>() : nullptr;
    const s32 item = FindWeaponItem();
    if (CChannel* channel = inventory && item != -1 ? inventory->GetItemChannel(item) : nullptr) channel->SendMessage(ask);
    if (!ask.mFound) return false;
  }
  origin = ask.mPosition;
  const TVec& offset = Info()->mOriginOffset;
  if (LengthSq(offset) > 0.0f) origin = origin + numeric::Rotate(ask.mOrientation, offset);
  return true;
}

TVec CActionShoot::GetShotTarget(const TVec& origin) {
  if (mHasTargetPosition) {
    mHasTargetPosition = false;
    return mTargetPosition;
  }
  CActionManager* manager = GetManager();
  CChannel* own = manager ? manager->GetEntityChannel() : nullptr;
  if (Info()->mUseEnemyOnTarget && own) {
    TMsgQueryEnemyOnTarget query;
    own->SendMessage(query);
    if (query.mFound && query.mTarget.mEntityId != -1) return query.mTarget.mPoint;
  }
  const CEntity* entity = GetEntity();
  const CMotor* motor = entity ? entity->GetComponent<CMotor>() : nullptr;
  TVec f = motor ? motor->GetPosition().mDirection : TVec(0.0f, -1.0f, 0.0f);
  const float angle = entity ? entity->GetStat(STAT_SHOOT_ANGLE, 0.0f) : 0.0f;
  const TVec axis = UnitOrZero(Cross(f, TVec(0.0f, 0.0f, 1.0f)));
  if (angle != 0.0f && LengthSq(axis) > 0.0f) {
    const float half = angle * kPi / 180.0f / 2.0f;
    const float s = sinf(half);
    f = numeric::Rotate(TQuatF(axis.x * s, axis.y * s, axis.z * s, cosf(half)), f);
  }
  const float reach = entity ? entity->GetStat(STAT_MAX_DISTANCE, 100.0f) : 100.0f;
  return origin + f * reach;
}

TVec CActionShoot::Disperse(const TVec& origin, const TVec& target) const {
  const TVec d = target - origin;
  const float length = Length(d);
  float stats[2];
  AskStats(mWeaponChannel.Get(), {STAT_CURRENT_ACCURACY, STAT_ACCURACY_DISTANCE}, {0.0f, 0.0f}, stats);
  // A target on the origin has no line to spread around, and a weapon without an accuracy distance
  // no scale for its spread: the shot keeps its target rather than fly off by a division by zero.
  if (!(length > 0.0f) || !(stats[1] > 0.0f)) return target;
  const float r = length * stats[0] / stats[1];
  if (!isfinite(r)) return target;
  const float a = RandomFloat(0.0f, 2.0f * kPi);
  const float m = r > 0.0f ? RandomFloat(-r, r) : 0.0f;
  TMathQuat turn;
  QuatFromDownTo(turn, d / length);
  return target + numeric::Rotate(turn, TVec(m * sinf(a), 0.0f, m * cosf(a)));
}

}  // namespace qoz::game
