#include "Actions/CActionTrigger.h"

#include <math.h>
#include <string.h>

#include "Data/DataReaders.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CMotor.h"
#include "Entities/CProjectileController.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Level/LevelMessages.h"
#include "Data/StatsMessages.h"
#include "phy/col/IDebugDrawer.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;
using TVec = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

constexpr float kPi = 3.14159265358979f;

bool IsArray(const resLock& lock) { return lock.IsValid() && lock.cell->IsCellArray(); }

u32 TypeBit(const TName& name) {
  const s32 type = GetEntityTypeFromName(name.c_str());
  return type >= 0 && type < ENTITY_TYPE_COUNT ? 1u << type : 0u;
}


float Dot(const TVec& a, const TVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// 1 / sqrt(x) from the bit-level first guess and two Newton steps, as facing directions always were.
float FastInverseSqrt(float x) {
  u32 bits;
  memcpy(&bits, &x, sizeof bits);
  bits = 0x5f3759dfu - (bits >> 1);
  float y;
  memcpy(&y, &bits, sizeof y);
  y = y * (1.5f - 0.5f * x * y * y);
  y = y * (1.5f - 0.5f * x * y * y);
  return y;
}

bool ReadFinite(const resLock& lock, float def, float& out) {
  out = ResReadFloat(lock, def);
  return isfinite(out);
}

}  // namespace

CActionInfoTrigger::~CActionInfoTrigger() { cfg::DestroyObject(0, mRequiredTags); }

bool CActionInfoTrigger::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const s32 event = GetActionEventFromName(value.DictFind("action_event").AsId(TName()).c_str());
  if (event >= 0) mActionEvent = event;
  const resLock activator = value.DictFind("activator");
  if (IsArray(activator)) {
    for (u32 i = 0, n = activator.GetSize(); i < n; ++i) mActivatorMask |= TypeBit(activator.Item(i).AsId(TName()));
    if (mActivatorMask == 0) return false;
  } else if (!activator.IsEmpty()) {
    mActivatorMask = TypeBit(activator.AsId(TName()));
  }
  mDrawDebug = ResReadBool(value.DictFind("draw_debug"), false);
  mResetOnExit = ResReadBool(value.DictFind("reset_on_exit"), false);
  const resLock mode = value.DictFind("mode");
  if (!mode.IsEmpty()) {
    const TName id = mode.AsId(TName());
    if (id == TName("volume")) mMode = MODE_VOLUME;
    else if (id == TName("distance")) mMode = MODE_DISTANCE;
    else if (id == TName("stat_change")) mMode = MODE_STAT_CHANGE;
    else if (id == TName("projectile_impact")) mMode = MODE_PROJECTILE_IMPACT;
    else return false;
  }
  const resLock impact = value.DictFind("projectile_impact_type");
  if (!impact.IsEmpty()) {
    const TName id = impact.AsId(TName());
    mImpactKind = id == TName("ally") ? IMPACT_ALLY : id == TName("enemy") ? IMPACT_ENEMY : id == TName("ground") ? IMPACT_GROUND
                  : id == TName("wall") ? IMPACT_WALL : IMPACT_OTHER;
  }
  mCheckVisibility = ResReadBool(value.DictFind("check_visibility"), false);
  const resLock faction = value.DictFind("faction_allegiance");
  if (!faction.IsEmpty()) {
    const TName id = faction.AsId(TName());
    if (id == TName("ally")) mFactionAllegiance = FACTION_ALLY;
    else if (id == TName("enemy")) mFactionAllegiance = FACTION_ENEMY;
    else if (id == TName("any")) mFactionAllegiance = FACTION_ANY;
    else return false;
  }
  const resLock stat = value.DictFind("trigger_stat");
  if (!stat.IsEmpty()) {
    const TName statName = stat.AsId(TName());
    if (statName.IsEmpty()) return false;
    mTriggerStat = GetStatId(statName);
    const resLock statValue = value.DictFind("trigger_stat_value");
    if (statValue.IsEmpty() || !ReadFinite(statValue, 0.0f, mTriggerStatValue)) return false;
  }
  mLaunchAction = value.DictFind("launch_action").AsId(TName());
  mDistanceStat = value.DictFind("distance_stat").AsId(TName());
  mFrontFace = ResReadBool(value.DictFind("front_face"), false);
  if (!ReadFinite(value.DictFind("front_angle"), 0.0f, mFrontAngle) ||
      !ReadFinite(value.DictFind("height_var"), 0.0f, mHeightVar))
    return false;
  const resLock tags = value.DictFind("required_activator_tags");
  if (!tags.IsEmpty()) {
    mRequiredTags = cfg::CreateObject<CTagList>(0);
    if (!mRequiredTags || mRequiredTags->Load(tags) == 0) return false;
  }
  // These modes have nothing to fire on without their kind or their stat.
  if (mMode == MODE_PROJECTILE_IMPACT && mImpactKind == IMPACT_UNSET) return false;
  if (mMode == MODE_STAT_CHANGE && mTriggerStat == kInvalidStatId) return false;
  return true;
}

// ---- runtime ----

bool CActionTrigger::OwnPlacement(CPositionDesc& out) const {
  const CEntity* entity = GetEntity();
  if (!entity) return false;
  if (const CMotor* motor = entity->GetComponent<CMotor>()) {
    out = motor->GetPosition();
    return true;
  }
  if (const CProjectileController* projectile = entity->GetComponent<CProjectileController>()) {
    out.mPosition = projectile->GetPosition();
    out.mOrientation = projectile->GetOrientation();
    return true;
  }
  return false;
}

void CActionTrigger::BuildVolume() {
  CPositionDesc at;
  const CEntity* entity = GetEntity();
  if (!entity || !OwnPlacement(at)) return;
  const float w = entity->GetStat(STAT_WIDTH, 1.0f), h = entity->GetStat(STAT_HEIGHT, 1.0f);
  mVolume.Clear();
  const TVec corners[4] = {{-w / 2, -h / 2, 0.0f}, {w / 2, -h / 2, 0.0f}, {w / 2, h / 2, 0.0f}, {-w / 2, h / 2, 0.0f}};
  for (const TVec& corner : corners) {
    const TVec p = numeric::Rotate(at.mOrientation, corner) + at.mPosition;
    mVolume.AddPoint(p.x, p.y, p.z);
  }
  mVolume.mBottom = at.mPosition.z - 0.5f;
  mVolume.mTop = at.mPosition.z + 1.0f;
}

bool CActionTrigger::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  const CActionInfoTrigger* d = Info();
  CEntity* entity = GetEntity();
  CChannel* own = manager->GetEntityChannel();
  CChannel* level = manager->GetLevelChannel();
  if (!entity || !own) return false;
  if (level) {
    level->RegisterCallback<TMsgEntityCreated>(this, &CAction::HandleMessage);
    level->RegisterCallback<TMsgResetTriggers>(this, &CAction::HandleMessage);
  }
  own->RegisterCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
  own->RegisterCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);
  if (d->mMode == CActionInfoTrigger::MODE_VOLUME || d->mMode == CActionInfoTrigger::MODE_STAT_CHANGE) {
    own->RegisterCallback<TMsgStatChanged>(this, &CAction::HandleMessage);
    // The stats table tells only its registered listeners: the trigger's stat, and the sizes the
    // volume is built from.
    TMsgRegisterToStatChanges reg{};
    for (u32 i = 0; i < kStatsPerMessage; ++i) reg.mStatIds[i] = kInvalidStatId;
    reg.mStatIds[0] = d->mMode == CActionInfoTrigger::MODE_STAT_CHANGE ? d->mTriggerStat : STAT_WIDTH;
    reg.mStatIds[1] = STAT_HEIGHT;
    reg.mCount = d->mMode == CActionInfoTrigger::MODE_STAT_CHANGE ? 1 : 2;
    reg.mChannel = own;
    // A listener of the registration may end the entity, its channels and its manager.
    WeakPtr<CEntity> entityAlive(entity);
    own->SendMessage(reg);
    if (!entityAlive.Get()) return false;
  }
  if (d->mMode == CActionInfoTrigger::MODE_VOLUME) BuildVolume();
  if (d->mMode == CActionInfoTrigger::MODE_DISTANCE) {
    const u32 stat = d->mDistanceStat.IsEmpty() ? STAT_TRIGGER_DISTANCE : GetStatId(d->mDistanceStat);
    const float v = entity->GetStat(stat, 3.0f);
    mSquaredDistance = v * v;
  }
  if (d->mMode == CActionInfoTrigger::MODE_PROJECTILE_IMPACT)
    own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  if (!d->mDistanceStat.IsEmpty()) mDistanceStatId = GetStatId(d->mDistanceStat);
  return true;
}

void CActionTrigger::Unsubscribe(CChannel* own, CChannel* level) {
  if (level) {
    level->RemoveCallback<TMsgEntityCreated>(this, &CAction::HandleMessage);
    level->RemoveCallback<TMsgResetTriggers>(this, &CAction::HandleMessage);
  }
  if (own) {
    own->RemoveCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
    own->RemoveCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);
    own->RemoveCallback<TMsgStatChanged>(this, &CAction::HandleMessage);
    own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  }
  for (const TEntity& tracked : mTracked)
    if (CEntity* entity = tracked.mEntity.Get()) entity->mChannel.RemoveCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);
}

bool CActionTrigger::IsInside(const TVec& p, CEntity* entity) const {
  const CActionInfoTrigger* d = Info();
  CPositionDesc at;
  if (!OwnPlacement(at)) return false;
  bool inside = false;
  if (d->mMode == CActionInfoTrigger::MODE_DISTANCE) {
    const TVec v = at.mPosition - p;
    inside = Dot(v, v) <= mSquaredDistance;
  } else if (d->mMode == CActionInfoTrigger::MODE_VOLUME) {
    inside = mVolume.Contains(p.x, p.y, p.z);
  }
  if (!inside || !entity || !d->mCheckVisibility) return inside;
  CChannel* level = entity->mLevelChannel;
  if (!level) return false;
  // What answers the questions may end the entity looked at: gone, it is seen nowhere.
  const s32 id = entity->mId;
  WeakPtr<CEntity> seen(entity);
  auto clear = [&](const TVec& to) {
    TMsgTracePhysicsRay ray;
    ray.mFrom = at.mPosition;
    ray.mTo = to;
    level->SendMessage(ray);
    return !ray.mHit || ray.mHitEntityId == id;
  };
  if (clear(p)) return true;
  if (!seen.Get()) return false;
  TMsgGetEntityZonePos head;
  head.mEntityId = id;
  head.mZone = ZONE_HEAD;
  entity->mChannel.SendMessage(head);
  return head.mFound && seen.Get() && clear(head.mPosition);
}

void CActionTrigger::Track(CEntity* entity) {
  const CActionInfoTrigger* d = Info();
  CEntity* self = GetEntity();
  if (!entity || entity == self) return;
  const s32 type = entity->GetType();
  if (type < 0 || type >= ENTITY_TYPE_COUNT || !(d->mActivatorMask & (1u << type))) return;
  if (d->mRequiredTags) {
    const CEntityDesc* desc = entity->mDescription;
    for (u32 i = 0, n = d->mRequiredTags->GetCount(); i < n; ++i)
      if (!desc || !desc->HasTag(TName(d->mRequiredTags->GetTag(i).c_str()))) return;
  }
  if (d->mFactionAllegiance != -1) {
    CChannel* level = entity->mLevelChannel;
    TMsgQueryFactionAllegiance ask;
    ask.mEntityId = self ? self->mId : -1;
    ask.mOtherId = entity->mId;
    ask.mAnswer = -1;
    WeakPtr<CEntity> alive(entity);
    WeakPtr<CAction> self_alive(this);
    if (level) level->SendMessage(ask);
    if (!self_alive.Get() || !alive.Get()) return;
    // "any" takes allies and enemies alike; an unanswered question matches nothing.
    const bool match = d->mFactionAllegiance == FACTION_ANY ? (ask.mAnswer == FACTION_ALLY || ask.mAnswer == FACTION_ENEMY)
                                                            : ask.mAnswer == d->mFactionAllegiance;
    if (!match) return;
  }
  // One entry an entity: a second subscription would hear each move twice. The room of an entity
  // gone is taken again, so a long match does not grow the list with every entity it ever saw.
  TEntity* slot = nullptr;
  for (TEntity& tracked : mTracked) {
    const CEntity* known = tracked.mEntity.Get();
    if (known == entity) return;
    if (!known && !slot) slot = &tracked;
  }
  if (slot) *slot = TEntity{WeakPtr<CEntity>(entity), false};
  else if (!mTracked.push_back(TEntity{WeakPtr<CEntity>(entity), false})) return;
  entity->mChannel.RegisterCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);
}

bool CActionTrigger::Fire(s32 value) {
  const CActionInfoTrigger* d = Info();
  CActionManager* manager = GetManager();
  if (!manager) return false;
  WeakPtr<CAction> alive(this);
  if (!d->mLaunchAction.IsEmpty()) {
    manager->LaunchByName(d->mLaunchAction.c_str(), nullptr);
  } else if (CChannel* own = manager->GetEntityChannel()) {
    own->SendMessage(TMsgActionEvent{d->mActionEvent, CPositionDesc(), false, value});
  }
  return alive.Get() != nullptr;
}

TVec CActionTrigger::FacingOf(const TQuat& q) {
  TVec axis(0.0f, 0.0f, 1.0f);
  float angle = 0.0f;
  if (fabsf(fabsf(q.w) - 1.0f) <= 1e-6f) {
    angle = q.w > 0.0f ? 0.0f : kPi;
  } else {
    const float w = fmaxf(-1.0f, fminf(1.0f, q.w));
    angle = 2.0f * acosf(w);
    if (angle > kPi) angle = 2.0f * kPi - angle;
    const float s = FastInverseSqrt(1.0f - w * w);
    axis = TVec(-q.x * s, -q.y * s, -q.z * s);
  }
  // Rodrigues' formula on +y.
  const TVec v(0.0f, 1.0f, 0.0f);
  const float c = cosf(angle), sn = sinf(angle);
  const TVec kxv(axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x);
  const float kv = Dot(axis, v);
  TVec f(v.x * c + kxv.x * sn + axis.x * kv * (1.0f - c), v.y * c + kxv.y * sn + axis.y * kv * (1.0f - c),
         v.z * c + kxv.z * sn + axis.z * kv * (1.0f - c));
  const float length = sqrtf(Dot(f, f));
  if (length > 0.0f && isfinite(length)) f = TVec(f.x / length, f.y / length, f.z / length);
  return f;
}

void CActionTrigger::OnMoved(const TMsgEntityMoved& msg) {
  const CActionInfoTrigger* d = Info();
  u32 index = mTracked.size();
  while (index-- > 0) {
    const CEntity* e = mTracked[index].mEntity.Get();
    if (e && e->mId == msg.mEntityId) break;
  }
  CEntity* entity = index < mTracked.size() ? mTracked[index].mEntity.Get() : nullptr;
  // Entities with no life to lose (a projectile, a crate) count as alive.
  if (!entity || !(entity->GetStat(STAT_LIFE, 1.0f) > 0.0f)) return;
  TVec p = msg.mPlacement.mPosition;
  // A placement of no numbers passes every comparison of the box test by failing it.
  if (!isfinite(p.x) || !isfinite(p.y) || !isfinite(p.z)) return;
  CPositionDesc at;
  const bool placed = OwnPlacement(at);
  if (mDistanceStatId != kInvalidStatId && placed) {
    const TVec towards = at.mPosition - p;
    const float distance = sqrtf(Dot(towards, towards));
    const float step = fminf(distance, entity->GetStat(mDistanceStatId, 0.0f));
    if (distance > 0.0f && step > 0.0f) p = p + towards * (step / distance);
  }
  WeakPtr<CAction> alive(this);
  WeakPtr<CEntity> entityAlive(entity);
  const bool inside = IsInside(p, entity);
  // The questions asked may have changed the list: the entry is looked at again.
  if (!alive.Get() || !entityAlive.Get() || index >= mTracked.size() || mTracked[index].mEntity.Get() != entity) return;
  TEntity* entry = &mTracked[index];
  if (inside == entry->mInside) return;
  bool met = false;
  if (!d->mFrontFace) {
    met = d->mHeightVar <= 0.0f || fabsf(p.z - at.mPosition.z) <= d->mHeightVar * 0.5f + 0.1f;
  } else {
    const TVec f = FacingOf(msg.mPlacement.mOrientation);
    const TVec between = at.mPosition - msg.mPlacement.mPosition;
    const float length = sqrtf(Dot(between, between));
    // An entity on the trigger's own spot has no direction to it.
    const float dot = length > 0.0f ? Dot(f, between) / length : 0.0f;
    met = d->mFrontAngle <= 0.0f ? dot < 0.0f : fabsf(dot) >= d->mFrontAngle;
  }
  if (!met) return;
  entry->mInside = !entry->mInside;
  if (!Fire(entity->mId)) return;
  if (!d->mResetOnExit) ChangeState(STATE_TRIGGERED);
}

void CActionTrigger::OnImpact(const TMsgActionEvent& msg) {
  // Raising an impact event of its own, the trigger would hear its answer as a new hit, and answer
  // that for ever.
  if (mFiringImpact) return;
  const CActionInfoTrigger* d = Info();
  CEntity* self = GetEntity();
  const s32 value = msg.mValue;
  bool ground = false, ally = false;
  if (value == -1) {
    ground = msg.mPlacement.mPosition.z > 0.0f;
  } else if (self && self->mLevelChannel) {
    TMsgQueryFactionAllegiance ask;
    ask.mEntityId = s32(u32(self->mId) & 0xF0000000u);
    ask.mOtherId = value;
    ask.mAnswer = -1;
    WeakPtr<CAction> alive(this);
    self->mLevelChannel->SendMessage(ask);
    if (!alive.Get()) return;
    ally = ask.mAnswer == FACTION_ALLY;
  }
  bool fires = false;
  switch (d->mImpactKind) {
    case CActionInfoTrigger::IMPACT_ALLY: fires = value != -1 && ally; break;
    case CActionInfoTrigger::IMPACT_ENEMY: fires = value != -1 && !ally; break;
    case CActionInfoTrigger::IMPACT_GROUND: fires = value == -1 && ground; break;
    case CActionInfoTrigger::IMPACT_WALL: fires = value == -1 && !ground; break;
    default: break;
  }
  if (!fires) {
    SetFinished(true);
    return;
  }
  mFiringImpact = true;
  if (!Fire(self ? self->mId : -1)) return;
  mFiringImpact = false;
  ChangeState(STATE_TRIGGERED);
}

void CActionTrigger::DrawDebug() const {
  phy::col::IDebugDrawer* drawer = phy::col::GetDebugDraw();
  const CEntity* entity = GetEntity();
  CPositionDesc at;
  if (!drawer || !entity || !OwnPlacement(at)) return;
  const GVec4<float> colour(1.0f, 0.5f, 0.0f, 1.0f);
  if (Info()->mMode == CActionInfoTrigger::MODE_DISTANCE) {
    drawer->DrawSphere(at.mPosition, entity->GetStat(STAT_TRIGGER_DISTANCE, 0.0f), colour, colour, 0, 8);
  } else if (Info()->mMode == CActionInfoTrigger::MODE_VOLUME) {
    mVolume.DebugDraw(colour);
  }
}

void CActionTrigger::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  const CActionInfoTrigger* d = Info();
  CActionManager* manager = GetManager();
  CChannel* own = manager ? manager->GetEntityChannel() : nullptr;
  switch (state) {
    case STATE_START:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eStart", "OnUpdate");
        mFindRequest = NextEntitySearch();
        TMsgFindEntities find;
        find.mQueryId = mFindRequest;
        find.mKind = TMsgFindEntities::kAll;
        find.mTypeMask = d->mActivatorMask;
        find.mReply = own;
        ChangeState(STATE_WAITING);
        if (CChannel* level = manager ? manager->GetLevelChannel() : nullptr) level->SendMessage(find);
      }
      break;
    case STATE_WAITING:
      if (Is<TMsgEntityCreated>(type)) {
        log.Handled("eWaiting", "OnMsg TMsgEntityCreated");
        Track(static_cast<const TMsgEntityCreated*>(message)->mEntity);
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eWaiting", "OnUpdate");
        if (d->mDrawDebug) DrawDebug();
      } else if (Is<TMsgEntityMoved>(type)) {
        log.Handled("eWaiting", "OnMsg TMsgEntityMoved");
        const auto* moved = static_cast<const TMsgEntityMoved*>(message);
        if (moved->mEntityId != GetEntityId()) OnMoved(*moved);
      }
      break;
    case STATE_TRIGGERED:
      if (Is<TMsgResetTriggers>(type)) {
        log.Handled("eTriggered", "OnMsg TMsgResetTriggers");
        ChangeState(STATE_WAITING);
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgStatChanged>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgStatChanged");
        if (d->mMode == CActionInfoTrigger::MODE_VOLUME) BuildVolume();
        const auto* changed = static_cast<const TMsgStatChanged*>(message);
        if (channel && channel == own && d->mMode == CActionInfoTrigger::MODE_STAT_CHANGE &&
            changed->mStatId == d->mTriggerStat && changed->mNewValue == d->mTriggerStatValue &&
            changed->mNewValue != changed->mOldValue)
          Fire(GetEntityId());
      } else if (Is<TMsgEntityMoved>(type)) {
        const auto* moved = static_cast<const TMsgEntityMoved*>(message);
        if (moved->mEntityId != GetEntityId()) break;
        log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityMoved");
        if (d->mMode == CActionInfoTrigger::MODE_VOLUME) BuildVolume();
      } else if (Is<TMsgEntityFound>(type)) {
        const auto* found = static_cast<const TMsgEntityFound*>(message);
        if (found->mQueryId != mFindRequest || mFindRequest == -1) break;
        log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityFound");
        Track(found->mEntity);
      } else if (Is<TMsgActionEvent>(type)) {
        const auto* event = static_cast<const TMsgActionEvent*>(message);
        if (event->mEvent != TMsgActionEvent::kProjectileImpacts) break;
        log.Handled("GLOBAL_STATE", "OnMsg TMsgActionEvent");
        OnImpact(*event);
      }
      break;
    default:
      break;
  }
}

}  // namespace qoz::game
