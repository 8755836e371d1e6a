#include "Actions/CActionAIStateMachine.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "Actions/ActionNames.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Entities/CInventory.h"
#include "Entities/CMotor.h"
#include "Entities/CProjectileController.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityMessages.h"
#include "Entities/IEntityLevel.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Level/BotMessages.h"
#include "Level/LevelMessages.h"
#include "phy/col/IDebugDrawer.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;
constexpr float kPi = 3.14159265358979f;
constexpr float kRadians = kPi / 180.0f;
constexpr u32 kOwnerMask = 0xF0000000u;

enum EZone : u32 { kTorso = 3, kHead = 4, kRoot = 5 };

// The tuning stats in the order of the record; the two game parameters are read from the parameters.
struct TTuningDefault {
  const char* mName;
  float mDefault;
  bool mGameParam;
};
const TTuningDefault kTuning[CActionAIStateMachine::kTuningCount] = {
    {"bot_fov", 0.0f, false},
    {"bot_view_distance", 0.0f, false},
    {"bot_accuracy", 0.0f, false},
    {"bot_strafe_inertia", 0.0f, false},
    {"bot_strafe_fixed_time", 0.0f, false},
    {"bot_strafe_random_time", 0.0f, false},
    {"bot_reaction_time", 0.0f, false},
    {"bot_head_turn_speed_at_seek", 0.0f, false},
    {"bot_head_turn_speed_at_fight", 0.0f, false},
    {"bot_retreat_life_threshold", 0.0f, false},
    {"bot_attack_strategy_fixed_time", 0.0f, false},
    {"bot_attack_strategy_random_time", 0.0f, false},
    {"bot_can_hear_shoot_distance", 0.0f, false},
    {"bot_can_hear_walk_distance", 0.0f, false},
    {"bot_weapon_dist_factor", 0.0f, false},
    {"bot_grenade_lapse_fixed_time", 0.0f, false},
    {"bot_grenade_lapse_fixed_random", 0.0f, false},
    {"bot_grenade_reaction_time", 0.0f, false},
    {"bot_grenade_launch_max_dist", 0.0f, false},
    {"bot_grenade_accuracy", 0.0f, false},
    {"bot_explosive_obstacle_use_prob", 0.0f, false},
    {"bot_match_initial_idle_seconds", 5.0f, false},
    {"bot_omni_awareness_radius", 2.0f, false},
    {"player_is_backwards_unaccuracy_time", 0.0f, true},
    {"time_before_force_player_find", 0.0f, true},
    {"bot_max_attack_distance", 1000.0f, false},
};

float Dot(const TVec& a, const TVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float LengthSq(const TVec& a) { return Dot(a, a); }
TVec Sub(const TVec& a, const TVec& b) { return TVec(a.x - b.x, a.y - b.y, a.z - b.z); }
TVec Scale(const TVec& a, float s) { return TVec(a.x * s, a.y * s, a.z * s); }

// The unit vector from a to b; false (and zero) when they coincide, where no direction exists.
bool Direction(const TVec& from, const TVec& to, TVec* out) {
  const TVec d = Sub(to, from);
  const float length = sqrtf(LengthSq(d));
  if (!(length > 0.0f) || !isfinite(length)) {
    *out = TVec(0.0f, 0.0f, 0.0f);
    return false;
  }
  *out = Scale(d, 1.0f / length);
  return true;
}

float AngleBetween(float cosine) { return acosf(cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine)); }

// Seconds to ticks, truncated; negative, huge or NaN products saturate rather than wrap.
u32 SecondsToTicks(float seconds) {
  const double ticks = double(seconds) * 30.0;
  if (!(ticks > 0.0)) return 0;
  return ticks >= 4294967295.0 ? 0xFFFFFFFFu : u32(ticks);
}

float Stat(const CEntity* e, const char* name, float def = 0.0f) {
  return e ? e->GetStat(GetStatId(name), def) : def;
}

bool IsDown(const CEntity* e) { return !e || (e->GetType() != 7 && Stat(e, "life") <= 0.0f); }

// An entity's tags: its description's and those of its own tag list (tagged areas keep theirs there).
bool EntityHasTag(const CEntity* e, const CTagList::TTag& tag) {
  const CTagList* tags = e->GetComponent<CTagList>();
  return (tags && tags->Contains(tag)) || (e->mDescription && e->mDescription->HasTag(tag));
}
u32 EntityTagCount(const CEntity* e) {
  if (const CTagList* tags = e->GetComponent<CTagList>()) return tags->GetCount();
  return e->mDescription ? e->mDescription->GetNumTags() : 0;
}
CTagList::TTag EntityTag(const CEntity* e, u32 index) {
  if (const CTagList* tags = e->GetComponent<CTagList>()) return tags->GetTag(index);
  return e->mDescription ? e->mDescription->GetTag(index) : CTagList::TTag();
}

// Interned at each use: the names' manager does not outlive the engine, a static would.
bool HasDogTag(const CEntity* e) { return EntityHasTag(e, CTagList::TTag("dogtag")); }

template <class TEntry>
bool Listed(const dtl::vector<TEntry>& list, const CEntity* e) {
  for (const TEntry& entry : list)
    if (entry.mEntity.Get() == e) return true;
  return false;
}

template <class TEntry>
void DropGone(dtl::vector<TEntry>& list) {
  for (u32 i = 0; i < list.size();) {
    if (!list[i].mEntity.Get())
      list.erase(list.begin() + i);
    else
      ++i;
  }
}

const char* const kStateLogNames[] = {"eStart", "eSeekOpponent", "eBattleChase", "eBattleFight", "eBattleRetreat", "eIdle"};
const char* const kStateDebugNames[] = {"Start", "SeekOpponent", "BattleChase", "BattleFight", "BattleRetreat"};
const char* const kGoalNames[] = {"RndLoc", "NewArea", "Patrol", "SighLos", "NoisSrc", "Pickup", "PlFind"};

}  // namespace

// ---- description ----

CActionAIStateMachineInfo::~CActionAIStateMachineInfo() { cfg::DestroyObject(0, mIgnoreTargetTags); }

bool CActionAIStateMachineInfo::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  mGrenadeActionName = ResReadHashString(value.DictFind("grenade_action_name"), TName());
  mIgnoreEnemies = ResReadBool(value.DictFind("ignore_enemies"), false);
  mIgnorePickups = ResReadBool(value.DictFind("ignore_pickups"), false);
  const resLock tags = value.DictFind("ignore_target_by_tags");
  if (tags.IsValid()) {
    cfg::DestroyObject(0, mIgnoreTargetTags);
    mIgnoreTargetTags = cfg::CreateObject<CTagList>(0);
    if (!mIgnoreTargetTags || mIgnoreTargetTags->Load(tags) != 1) {
      cfg::DestroyObject(0, mIgnoreTargetTags);
      mIgnoreTargetTags = nullptr;
      return false;
    }
  }
  return true;
}

// ---- the record's lists ----

void CActionAIStateMachine::Data::AddPlayerToList(CEntity* e) {
  if (e && !Listed(mCharacters, e)) mCharacters.push_back(TEntityListEntry{WeakPtr<CEntity>(e), kNotHeard, false});
}
void CActionAIStateMachine::Data::AddPickupToList(CEntity* e) {
  if (e && !Listed(mPickups, e)) mPickups.push_back(TEntityListEntry{WeakPtr<CEntity>(e), kNotHeard, false});
}
void CActionAIStateMachine::Data::AddExplosiveObstacleToList(CEntity* e) {
  if (e && !Listed(mObstacles, e)) mObstacles.push_back(TEntityListEntry{WeakPtr<CEntity>(e), kNotHeard, false});
}
void CActionAIStateMachine::Data::AddGrenadeToList(CEntity* e) {
  if (e && !Listed(mGrenades, e)) mGrenades.push_back(TGrenadeListEntry{WeakPtr<CEntity>(e), false});
}

void CActionAIStateMachine::Data::PushGoal(const TVec& at, u32 ticks, u32 type) {
  TGoal goal;
  goal.x = at.x;
  goal.y = at.y;
  goal.z = at.z;
  goal.mTicksLeft = ticks;
  goal.mType = type;
  mGoals.push_back(goal);
  mGoalsChanged = true;
}

const char* CActionAIStateMachine::GetStateLogName(s32 state) {
  return state >= 0 && state <= eIdle ? kStateLogNames[state] : "GLOBAL_STATE";
}
const char* CActionAIStateMachine::GetGoalName(u32 type) { return type <= kPlFind ? kGoalNames[type] : ""; }
const char* CActionAIStateMachine::GetTuningName(u32 index) { return index < kTuningCount ? kTuning[index].mName : ""; }

// ---- life cycle ----

CActionAIStateMachine::~CActionAIStateMachine() { cfg::DestroyObject(0, mData); }

CChannel* CActionAIStateMachine::OwnChannel() const { return GetManager() ? GetManager()->GetEntityChannel() : nullptr; }
CChannel* CActionAIStateMachine::LevelChannel() const { return GetManager() ? GetManager()->GetLevelChannel() : nullptr; }

bool CActionAIStateMachine::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  cfg::DestroyObject(0, mData);
  mData = cfg::CreateObject<Data>(0);
  if (!mData) return false;
  CChannel* own = OwnChannel();
  CChannel* level = LevelChannel();
  if (own) own->RegisterCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
  if (level) {
    level->RegisterCallback<TMsgEntityCreated>(this, &CAction::HandleMessage);
    level->RegisterCallback<TMsgPlayerCreated>(this, &CAction::HandleMessage);
    level->RegisterCallback<TMsgPlayerKilled>(this, &CAction::HandleMessage);
  }
  if (own) own->RegisterCallback<TMsgDamageDone>(this, &CAction::HandleMessage);
  if (level) level->RegisterCallback<TMsgShootResult>(this, &CAction::HandleMessage);
  if (own) {
    own->RegisterCallback<TMsgActionNotification>(this, &CAction::HandleMessage);
    own->RegisterCallback<TMsgAIDrawInfo>(this, &CAction::HandleMessage);
    own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  }

  // The replies come during the send and fill the lists.
  mData->mFindRequest = NextEntitySearch();
  if (level) {
    TMsgFindEntities find;
    find.mQueryId = mData->mFindRequest;
    find.mKind = TMsgFindEntities::kAll;
    find.mTypeMask = 0x8Fu;
    find.mReply = own;
    level->SendMessage(find);
  }

  mData->mBotsChannel = CChannelRegistry::Get()->FindChannel("BotsChannel");
  if (mData->mBotsChannel) mData->mBotsChannel->RegisterCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);

  CEntity* bot = GetEntity();
  const CGameParams* params = CGameParams::Get();
  for (u32 i = 0; i < kTuningCount; ++i) {
    float v = kTuning[i].mDefault;
    if (kTuning[i].mGameParam)
      v = params ? params->GetParam(GetStatId(kTuning[i].mName)) : 0.0f;
    else
      v = Stat(bot, kTuning[i].mName, v);
    // A tuning that is no number would spread through every comparison: it counts as absent.
    mData->mTuning[i] = isfinite(v) ? v : kTuning[i].mDefault;
  }
  const float* t = mData->mTuning;
  mData->mGrenadeLapse = SecondsToTicks(t[kGrenadeLapseFixedTime] + RandomUnit() * t[kGrenadeLapseRandomTime]);

  mData->mAttackStrategies.AddWeightedValue(kHoldPosition, Stat(bot, "bot_attack_hold_pos_weight"));
  mData->mAttackStrategies.AddWeightedValue(kPushOn, Stat(bot, "bot_attack_push_on_weight"));
  mData->mAttackStrategies.AddWeightedValue(kDefensiveRetreat, Stat(bot, "bot_attack_def_retreat_weight"));
  mData->mAttackStrategies.AddWeightedValue(kStrafe, Stat(bot, "bot_attack_strafe_weight"));

  mData->mTaggedAreas.SetFallback(CTagList::TTag("Invalid"));
  if (bot && bot->GetComponent<CStatsTable>() && level) {
    for (u32 i = 0; i < EntityTagCount(bot); ++i) {
      TMsgAKSQuery has;
      has.mKind = TMsgAKSQuery::kHasTag;
      has.mTag = EntityTag(bot, i);
      level->SendMessage(has);
      if (!has.mAnswered) continue;
      char name[128];
      snprintf(name, sizeof name, "bot_tagged_area_weight_%s", has.mTag.GetText());
      mData->mTaggedAreas.AddWeightedValue(has.mTag, bot->GetStat(GetStatId(name), 0.0f));
    }
  }

  // Nobody keeping the match's time (a bare level) leaves all bits set: the opening idle is over.
  TMsgQueryMatchTicks ticks;
  ticks.mTicks = -1;
  if (level) level->SendMessage(ticks);
  mData->mTicks = u32(ticks.mTicks);
  return true;
}

void CActionAIStateMachine::Shutdown() {
  CAction::Shutdown();
  cfg::DestroyObject(0, mData);
  mData = nullptr;
}

void CActionAIStateMachine::Unsubscribe(CChannel* own, CChannel* level) {
  if (level) {
    level->RemoveCallback<TMsgEntityCreated>(this, &CAction::HandleMessage);
    level->RemoveCallback<TMsgPlayerCreated>(this, &CAction::HandleMessage);
    level->RemoveCallback<TMsgPlayerKilled>(this, &CAction::HandleMessage);
    level->RemoveCallback<TMsgShootResult>(this, &CAction::HandleMessage);
  }
  if (own) {
    own->RemoveCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
    own->RemoveCallback<TMsgDamageDone>(this, &CAction::HandleMessage);
    own->RemoveCallback<TMsgActionNotification>(this, &CAction::HandleMessage);
    own->RemoveCallback<TMsgAIDrawInfo>(this, &CAction::HandleMessage);
    own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  }
  if (mData && mData->mBotsChannel) mData->mBotsChannel->RemoveCallback<TMsgEntityMoved>(this, &CAction::HandleMessage);
}

// ---- helpers ----

bool CActionAIStateMachine::PositionOf(CEntity* e, TVec* position, TVec* facing) const {
  if (!e) return false;
  TMsgGetEntityPosDesc q;
  e->mChannel.SendMessage(q);
  if (!q.mFound) {
    // Entities without a motor (pick-ups, obstacles, grenades) still have a placement.
    if (const CProjectileController* projectile = e->GetComponent<CProjectileController>()) {
      q.mPlacement.mPosition = projectile->GetPosition();
    } else if (const CMotor* motor = e->GetComponent<CMotor>()) {
      q.mPlacement = motor->GetPosition();
    } else {
      return false;
    }
  }
  *position = q.mPlacement.mPosition;
  if (facing) *facing = q.mPlacement.mDirection;
  return true;
}

bool CActionAIStateMachine::BotPosition(TVec* position, TVec* facing) const {
  return PositionOf(GetEntity(), position, facing);
}

void CActionAIStateMachine::AggroUpdate(s32 update, u32 b, s32 amount, float distanceSq) {
  CChannel* level = LevelChannel();
  if (!level) return;
  TMsgAggroQuery q;
  q.mKind = TMsgAggroQuery::kUpdate;
  q.mUpdate = update;
  q.mA = u32(GetEntityId());
  q.mB = b;
  q.mAmount = amount;
  q.mDistanceSq = distanceSq;
  level->SendMessage(q);
}

void CActionAIStateMachine::SendDirection(s32 order, const TVec& v) {
  CChannel* own = OwnChannel();
  if (!own) return;
  TMsgMoveOrder msg;
  msg.mType = order;
  msg.mA = v.x;
  msg.mB = v.y;
  msg.mC = v.z;
  msg.mD = 0.0f;
  own->SendMessage(msg);
}

void CActionAIStateMachine::RaiseEvent(s32 event, const TVec& point) {
  CChannel* own = OwnChannel();
  if (!own) return;
  TMsgActionEvent msg;
  msg.mEvent = event;
  msg.mPlacement = CPositionDesc(point);
  msg.mFlag = false;
  msg.mValue = -1;
  own->SendMessage(msg);
}

bool CActionAIStateMachine::MayMove() const {
  return mData->mTicks >= SecondsToTicks(mData->mTuning[kMatchInitialIdleSeconds]);
}

bool CActionAIStateMachine::LifeSaysRetreat() const {
  const CEntity* bot = GetEntity();
  return Stat(bot, "life") < mData->mTuning[kRetreatLifeThreshold] * Stat(bot, "life_max");
}

bool CActionAIStateMachine::TargetDown() const { return IsDown(mData->mTarget.Get()); }

bool CActionAIStateMachine::TargetPerceived() {
  return CanSee(mData->mTarget.Get(), kTorso, false) || mData->mTargetHeardRecently;
}

bool CActionAIStateMachine::PassesTagFilter(const CEntity* e) const {
  const CTagList* ignored = Info()->mIgnoreTargetTags;
  if (!ignored || !e) return true;
  for (u32 i = 0; i < ignored->GetCount(); ++i)
    if (EntityHasTag(e, ignored->GetTag(i))) return false;
  return true;
}

// ---- perception ----

bool CActionAIStateMachine::CanSee(CEntity* e, u32 zone, bool reversed) {
  TVec b, p, f;
  if (!e || !BotPosition(&b, &f) || !PositionOf(e, &p)) return false;
  const float d2 = LengthSq(Sub(p, b));
  if (Stat(e, "invisibility") > 0.0f) return false;
  const float* t = mData->mTuning;
  if (d2 <= t[kOmniAwarenessRadius] * t[kOmniAwarenessRadius]) return true;
  if (d2 > t[kViewDistance] * t[kViewDistance]) return false;
  TVec u;
  // Coincident points were taken by the awareness radius unless it is negative; no direction then.
  if (!Direction(b, p, &u)) return false;
  if (AngleBetween(Dot(f, u)) > t[kFov] * kRadians * 0.5f) return false;
  CChannel* level = LevelChannel();
  if (!level) return false;
  TMsgVisibilityQuery q;
  if (reversed) {
    q.mObserver = e;
    q.mTarget = GetEntity();
    q.mObserverPart = zone;
    q.mTargetPart = kHead;
  } else {
    q.mObserver = GetEntity();
    q.mTarget = e;
    q.mObserverPart = kHead;
    q.mTargetPart = zone;
  }
  level->SendMessage(q);
  return q.mVisible != 0;
}

void CActionAIStateMachine::UpdatePlayerList() {
  Data& d = *mData;
  TVec b;
  const bool botPlaced = BotPosition(&b);
  for (u32 i = 0; i < d.mCharacters.size();) {
    Data::TEntityListEntry& entry = d.mCharacters[i];
    if (entry.mTicksSinceHeard != 0xFFFFFFFFu) ++entry.mTicksSinceHeard;
    CEntity* e = entry.mEntity.Get();
    if (!e) {
      d.mCharacters.erase(d.mCharacters.begin() + i);
      continue;
    }
    entry.mOutsideView = false;
    TVec c, g, toBot;
    // A bot standing exactly on the character has no direction from it: counted as in view.
    if (e->GetType() == 0 && botPlaced && PositionOf(e, &c, &g) && Direction(c, b, &toBot))
      entry.mOutsideView = AngleBetween(Dot(g, toBot)) > d.mTuning[kFov] * kRadians * 0.5f;
    ++i;
  }

}

void CActionAIStateMachine::ChooseTarget() {
  if (Info()->mIgnoreEnemies) return;
  Data& d = *mData;
  UpdatePlayerList();
  CEntity* previous = d.mTarget.Get();
  d.mTarget = nullptr;
  d.mTargetHeardRecently = false;
  s32 best = -1;
  s32 max = -1;
  CChannel* level = LevelChannel();
  for (u32 i = 0; i < d.mCharacters.size(); ++i) {
    CEntity* e = d.mCharacters[i].mEntity.Get();
    if (IsDown(e)) {
      AggroUpdate(TMsgAggroQuery::kFlagOff, e ? u32(e->mId) : 0xFFFFFFFFu);
      continue;
    }
    TMsgAggroQuery q;
    q.mKind = TMsgAggroQuery::kCompute;
    q.mA = u32(GetEntityId());
    q.mB = u32(e->mId);
    q.mAnswered = 0;
    if (level) level->SendMessage(q);
    const s32 v = s32(q.mResult);
    if (CanSee(e, kTorso, false) || d.mCharacters[i].mTicksSinceHeard < kHeardRecently) {
      AggroUpdate(TMsgAggroQuery::kFlagOn, u32(e->mId));
      if (v > max) {
        best = s32(i);
        max = v;
      }
    } else {
      AggroUpdate(TMsgAggroQuery::kFlagOff, u32(e->mId));
    }
  }
  if (Stat(GetEntity(), "confused") > 0.0f) best = -1;
  if (best < 0) {
    AggroUpdate(TMsgAggroQuery::kTargets, 0xFFFFFFFFu);
    return;
  }
  const Data::TEntityListEntry& chosen = d.mCharacters[u32(best)];
  d.mTarget = chosen.mEntity.Get();
  d.mTargetHeardRecently = chosen.mTicksSinceHeard < kHeardRecently;
  if (d.mTarget.Get() != previous) d.mBackwardsInaccuracy = chosen.mOutsideView ? 1.0f : 0.0f;
  if (!chosen.mOutsideView) d.mBackwardsInaccuracy = 0.0f;
  AggroUpdate(TMsgAggroQuery::kTargets, u32(d.mTarget->mId));
}

void CActionAIStateMachine::HearNoise(u32 sourceId, float radius) {
  if (sourceId == u32(GetEntityId())) return;
  Data& d = *mData;
  CEntity* source = nullptr;
  for (const Data::TEntityListEntry& entry : d.mCharacters) {
    CEntity* e = entry.mEntity.Get();
    if (e && u32(e->mId) == sourceId) {
      source = e;
      break;
    }
  }
  if (!source) return;
  if (!d.mGoals.empty() && d.mGoals.back().mType == kNoisSrc) return;
  TVec b, p;
  if (!BotPosition(&b) || !PositionOf(source, &p)) return;
  if (LengthSq(Sub(p, b)) < radius * radius) d.PushGoal(p, 300, kNoisSrc);
}

void CActionAIStateMachine::SeekPickup() {
  if (Info()->mIgnorePickups) return;
  Data& d = *mData;
  DropGone(d.mPickups);
  TVec b;
  if (!BotPosition(&b)) return;
  float nearest = 1.0e9f;
  bool found = false;
  TVec at;
  for (const Data::TEntityListEntry& entry : d.mPickups) {
    CEntity* e = entry.mEntity.Get();
    TVec p;
    if (!CanSee(e, kRoot, true) || !PositionOf(e, &p)) continue;
    const float d2 = LengthSq(Sub(p, b));
    if (d2 < nearest) {
      nearest = d2;
      at = p;
      found = true;
    }
  }
  if (!found) return;
  if (!d.mGoals.empty() && d.mGoals.back().mType == kPickup) return;
  d.PushGoal(at, 300, kPickup);
}

void CActionAIStateMachine::ChooseExplosiveObstacle() {
  Data& d = *mData;
  CEntity* target = d.mTarget.Get();
  if (!target || d.mTuning[kExplosiveObstacleUseProb] == 0.0f) return;
  DropGone(d.mObstacles);
  d.mObstacleToShoot = nullptr;
  TVec b, targetAt;
  if (!BotPosition(&b) || !PositionOf(target, &targetAt)) return;
  const float life = Stat(GetEntity(), "life");
  for (const Data::TEntityListEntry& entry : d.mObstacles) {
    CEntity* o = entry.mEntity.Get();
    TVec p;
    if (!CanSee(o, kRoot, false) || !PositionOf(o, &p)) continue;
    const float d2 = LengthSq(Sub(p, b));
    const float R = Stat(o, "outer_radius"), r = Stat(o, "inner_radius"), damage = Stat(o, "damage");
    const float R2 = R * R, r2 = r * r;
    float expected = 0.0f;
    if (d2 <= r2) {
      expected = damage;
    } else if (d2 <= R2) {
      const float t = (d2 - r2) / (R2 - r2);
      expected = damage * (1.0f - t * t);
    }
    if (expected < life && LengthSq(Sub(targetAt, p)) <= R2) {
      d.mObstacleToShoot = o;
      return;
    }
  }
}

void CActionAIStateMachine::RememberTargetPosition() {
  TVec p;
  if (PositionOf(mData->mTarget.Get(), &p)) mData->mLastSeenTargetPosition = p;
}

bool CActionAIStateMachine::CheckGrenadeThreat() {
  Data& d = *mData;
  DropGone(d.mGrenades);
  TVec b;
  const bool placed = BotPosition(&b);
  bool any = false;
  for (Data::TGrenadeListEntry& entry : d.mGrenades) {
    CEntity* g = entry.mEntity.Get();
    d.mDangerRadius = Stat(g, "outer_radius");
    TVec p;
    entry.mInDanger = placed && PositionOf(g, &p) && LengthSq(Sub(p, b)) < d.mDangerRadius * d.mDangerRadius;
    any = any || entry.mInDanger;
  }
  if (!any) {
    d.mGrenadeThreatTicks = 0;
    return false;
  }
  if (d.mGrenadeThreatTicks != 0xFFFFFFFFu) ++d.mGrenadeThreatTicks;
  return d.mGrenadeThreatTicks >= SecondsToTicks(d.mTuning[kGrenadeReactionTime]);
}

// ---- movement ----

void CActionAIStateMachine::ReportMovement() {
  TVec b, f;
  if (!BotPosition(&b, &f)) return;
  const TVec d = Sub(b, mData->mPreviousPosition);
  const float a = atan2f(f.x, -f.y);
  const float c = cosf(a), s = sinf(a);
  const TVec l(d.x * c + d.y * s, -d.x * s + d.y * c, d.z);
  RaiseEvent(ACTION_EVENT_MOVEMENT, TVec(-l.y, l.x, 0.0f));
}

void CActionAIStateMachine::FollowGoals() {
  Data& d = *mData;
  TVec b, f;
  if (!BotPosition(&b, &f)) return;
  if (LengthSq(Sub(b, d.mPreviousPosition)) <= 1.0e-6f)
    ++d.mStuckTicks;
  else
    d.mStuckTicks = 0;
  if (d.mStuckTicks >= 30) {
    if (!d.mGoals.empty()) d.mGoals.pop_back();
    d.mGoalsChanged = true;
    d.mStuckTicks = 0;
  }
  ReportMovement();
  d.mPreviousPosition = b;
  if (!d.mGoals.empty()) {
    const Data::TGoal& g = d.mGoals.back();
    const TVec v(g.x - b.x, g.y - b.y, g.z - b.z);
    if (LengthSq(v) < 1.0f && AngleBetween(Dot(f, v)) > d.mTuning[kFov] * kRadians * 0.5f) {
      d.mGoals.pop_back();
      d.mGoalsChanged = true;
    }
  }
  for (u32 i = 0; i < d.mGoals.size();) {
    if (d.mGoals[i].mTicksLeft == 0) {
      d.mGoals.erase(d.mGoals.begin() + i);
      continue;
    }
    --d.mGoals[i].mTicksLeft;
    ++i;
  }
  if (d.mGoals.empty()) {
    TMsgAggroQuery q;
    q.mKind = TMsgAggroQuery::kPlayerUntargetedTicks;
    if (CChannel* level = LevelChannel()) level->SendMessage(q);
    if (!Info()->mIgnoreEnemies && q.mAnswered && float(q.mResult) / 30.0f > d.mTuning[kTimeBeforeForcePlayerFind]) {
      for (const Data::TEntityListEntry& entry : d.mCharacters) {
        CEntity* e = entry.mEntity.Get();
        TVec p;
        if (e && e->GetType() == 0 && PositionOf(e, &p)) {
          d.PushGoal(p, 900, kPlFind);
          break;
        }
      }
    } else {
      ChooseNewGoal();
    }
  }
  if (MayMove() && d.mGoalsChanged && !d.mGoals.empty()) {
    const Data::TGoal& g = d.mGoals.back();
    SendDirection(TMsgMoveOrder::kWalkTo, TVec(g.x, g.y, g.z));
    d.mGoalsChanged = false;
  }
}

void CActionAIStateMachine::ChooseNewGoal() {
  Data& d = *mData;
  TVec b;
  if (!BotPosition(&b)) return;
  CChannel* level = LevelChannel();
  TMsgAKSQuery count;
  count.mKind = TMsgAKSQuery::kCount;
  if (level) level->SendMessage(count);
  if (count.mAnswered && count.mCount > 0 && !d.mTaggedAreas.IsEmpty()) {
    if (d.mAreaState == 0) {
      if (d.mCurrentArea == -1) {
        TMsgAKSQuery pick;
        pick.mKind = TMsgAKSQuery::kRandomAreaWithTag;
        pick.mTag = d.mTaggedAreas.Draw();
        level->SendMessage(pick);
        d.mCurrentArea = pick.mAnswered ? s32(pick.mAreaId) : -1;
      }
      TMsgAKSQuery inside;
      inside.mKind = TMsgAKSQuery::kIsPointInArea;
      inside.mAreaId = u32(d.mCurrentArea);
      inside.mPoint[0] = b.x;
      inside.mPoint[1] = b.y;
      inside.mPoint[2] = b.z;
      level->SendMessage(inside);
      if (inside.mAnswered) {
        d.mAreaState = 1;
        d.mAreaVisits = 0;
        return;
      }
      TMsgAKSQuery point;
      point.mKind = TMsgAKSQuery::kRandomPointInArea;
      point.mAreaId = u32(d.mCurrentArea);
      level->SendMessage(point);
      // An area that is gone gives no point: forget it, so the next choice draws a tag again, and
      // send no goal to a place nobody named.
      if (!point.mAnswered) {
        d.mCurrentArea = -1;
        return;
      }
      d.PushGoal(TVec(point.mPoint[0], point.mPoint[1], point.mPoint[2]), 900, kNewArea);
      return;
    }
    if (d.mAreaVisits > 4) {
      d.mAreaState = 0;
      d.mCurrentArea = -1;
      return;
    }
    TMsgAKSQuery point;
    point.mKind = TMsgAKSQuery::kRandomPointInArea;
    point.mAreaId = u32(d.mCurrentArea);
    level->SendMessage(point);
    if (!point.mAnswered) {
      d.mAreaState = 0;
      d.mCurrentArea = -1;
      return;
    }
    d.PushGoal(TVec(point.mPoint[0], point.mPoint[1], point.mPoint[2]), 900, kPatrol);
    ++d.mAreaVisits;
    return;
  }
  TVec at = b;
  const CMotor* motor = GetEntity() ? GetEntity()->GetComponent<CMotor>() : nullptr;
  if (IEntityNavigation* nav = motor ? motor->GetNavigation() : nullptr) at = nav->GetRandomReachablePoint(b);
  d.PushGoal(at, 900, kRndLoc);
}

void CActionAIStateMachine::LookAt(float x, float y, float z, float degreesPerUpdate) {
  TVec b, f;
  if (!BotPosition(&b, &f)) return;
  TVec u;
  // Standing on the point gives no direction to face: the facing stays.
  if (!Direction(b, TVec(x, y, z), &u)) return;
  const float a = AngleBetween(Dot(f, u));
  const float m = degreesPerUpdate * kRadians;
  if (a <= m) {
    SendDirection(TMsgMoveOrder::kFaceDirection, u);
    return;
  }
  // Turned by m in the plane of f and u: toward u along the part of u across f.
  TVec w = Sub(u, Scale(f, Dot(f, u)));
  const float wl = sqrtf(LengthSq(w));
  if (!(wl > 1.0e-6f)) {
    // Straight behind: any axis across the facing will do; turn about z.
    w = TVec(-f.y, f.x, 0.0f);
    const float l = sqrtf(LengthSq(w));
    if (!(l > 0.0f)) {
      SendDirection(TMsgMoveOrder::kFaceDirection, u);
      return;
    }
    w = Scale(w, 1.0f / l);
  } else {
    w = Scale(w, 1.0f / wl);
  }
  const TVec turned(f.x * cosf(m) + w.x * sinf(m), f.y * cosf(m) + w.y * sinf(m), f.z * cosf(m) + w.z * sinf(m));
  SendDirection(TMsgMoveOrder::kFaceDirection, turned);
}

void CActionAIStateMachine::LookAtEntity(CEntity* e) {
  TVec p;
  if (PositionOf(e, &p)) LookAt(p.x, p.y, p.z, mData->mTuning[kHeadTurnSpeedAtFight] / 30.0f);
}

void CActionAIStateMachine::TurnToWaypoint() {
  CChannel* own = OwnChannel();
  if (!own) return;
  TMsgQueryNextWaypoint q;
  own->SendMessage(q);
  if (q.mFound) LookAt(q.mWaypoint.x, q.mWaypoint.y, q.mWaypoint.z, mData->mTuning[kHeadTurnSpeedAtSeek] / 30.0f);
}

// ---- combat ----

TVec CActionAIStateMachine::AimPoint(CEntity* e) const {
  TVec b, f, p;
  BotPosition(&b, &f);
  PositionOf(e, &p);
  const float d = sqrtf(LengthSq(Sub(p, b)));
  const float h = e && e->GetType() == 2 ? 1.0f : 0.25f;
  return TVec(b.x + 2.0f * d * f.x, b.y + 2.0f * d * f.y, b.z + h + 2.0f * d * f.z);
}

void CActionAIStateMachine::ShootAt(CEntity* e) {
  TVec aim = AimPoint(e);
  TVec b, p;
  BotPosition(&b);
  PositionOf(e, &p);
  const float d = sqrtf(LengthSq(Sub(p, b)));
  const float spare = mData->mTuning[kAccuracy] - mData->mBackwardsInaccuracy;
  const float k = spare < 0.0f ? 1.0f : 1.0f - spare;
  const float s = d * 0.5f * k;
  const float r1 = RandomUnit(), r2 = RandomUnit(), r3 = RandomUnit();
  aim = TVec(aim.x + (r1 - 0.5f) * s, aim.y + (r2 - 0.5f) * s, aim.z + (r3 - 0.5f) * s);
  RaiseEvent(ACTION_EVENT_SHOOT_TO_POS, aim);
}

void CActionAIStateMachine::ThrowGrenade(CEntity* e) {
  TVec aim = AimPoint(e);
  const float s = (1.0f - mData->mTuning[kGrenadeAccuracy]) * 5.0f;
  const float r1 = RandomUnit(), r2 = RandomUnit(), r3 = RandomUnit();
  aim = TVec(aim.x + (r1 - 0.5f) * s, aim.y + (r2 - 0.5f) * s, aim.z + (r3 - 0.5f) * s);
  RaiseEvent(ACTION_EVENT_LAUNCH_GRENADE_TO_POS, aim);
}

bool CActionAIStateMachine::HasGrenade() {
  CEntity* bot = GetEntity();
  CInventory* inventory = bot ? bot->GetComponent<CInventory>() : nullptr;
  CEntityDescLibrary* library = CEntityDescLibrary::Get();
  if (!inventory || !library) return false;
  const CInventory::TName kGadget("gadget");
  const CEntityDesc::TName kGrenade("grenade");
  dtl::vector<s32> indices;
  inventory->GetItemDescIndicesInSlot(kGadget, &indices, false);
  const u32 current = GetStatId("current_ammo"), extra = GetStatId("extra_ammo");
  for (s32 index : indices) {
    const CEntityDesc* desc = library->GetDesc(index);
    if (!desc || desc->mType != 4 || !desc->HasTag(kGrenade)) continue;
    CChannel* channel = inventory->GetItemChannel(inventory->FindItemByDescIndex(index, false));
    if (!channel) continue;
    TMsgGetStats q = {};
    q.mStatIds[0] = current;
    q.mStatIds[1] = extra;
    q.mCount = 2;
    q.mAnswered = false;
    channel->SendMessage(q);
    if (q.mAnswered && (q.mValues[0] > 0.0f || q.mValues[1] > 0.0f)) return true;
  }
  return false;
}

void CActionAIStateMachine::Engage(CEntity* e) {
  Data& d = *mData;
  ++d.mEngageTicks;
  ++d.mTicksSinceGrenadeDecision;
  TVec b, p;
  if (!BotPosition(&b) || !PositionOf(e, &p)) return;
  const float d2 = LengthSq(Sub(p, b));
  const float* t = d.mTuning;
  if (d.mGrenadeMode == 0 && d.mTicksSinceGrenadeDecision >= d.mGrenadeLapse && d2 > d.mDangerRadius * d.mDangerRadius &&
      d2 < t[kGrenadeLaunchMaxDist] * t[kGrenadeLaunchMaxDist] && HasGrenade()) {
    d.mGrenadeMode = 1;
    d.mTicksSinceGrenadeDecision = 0;
    d.mGrenadeLaunched = false;
    d.mGrenadeLapse = SecondsToTicks(t[kGrenadeLapseFixedTime] + RandomUnit() * t[kGrenadeLapseRandomTime]);
  }
  if (d.mEngageTicks < SecondsToTicks(t[kReactionTime])) return;
  if (d.mGrenadeMode == 1) {
    if (!d.mGrenadeLaunched) {
      ThrowGrenade(e);
      d.mGrenadeLaunched = true;
    }
  } else if (d2 < t[kMaxAttackDistance] * t[kMaxAttackDistance]) {
    ShootAt(e);
  }
}

void CActionAIStateMachine::SendStrategyMove(const TVec& direction) { SendDirection(TMsgMoveOrder::kDirection, direction); }

void CActionAIStateMachine::MoveByStrategy() {
  if (!MayMove()) return;
  Data& d = *mData;
  if (d.mStrategyTicksLeft == 0) {
    d.mAttackStrategy = s32(d.mAttackStrategies.Draw());
    d.mStrategyTicksLeft = SecondsToTicks(d.mTuning[kAttackStrategyFixedTime] + RandomUnit() * d.mTuning[kAttackStrategyRandomTime]);
  } else {
    switch (d.mAttackStrategy) {
      case kPushOn: PushOn(); break;
      case kDefensiveRetreat: DefensiveRetreat(); break;
      case kStrafe: Strafe(); break;
      default: HoldPosition(); break;
    }
    --d.mStrategyTicksLeft;
  }
  ReportMovement();
  TVec b;
  if (BotPosition(&b)) d.mPreviousPosition = b;
}

namespace {
// The bot, the target and the unit direction between them; on the target's own spot the
// direction is zero, so every strategy stands instead of dividing by nothing.
struct TStrategyGeometry {
  TVec b, u;
  float d2 = 0.0f;
};
}  // namespace

#define AI_GEOMETRY(g)                                                         \
  TStrategyGeometry g;                                                        \
  {                                                                           \
    TVec p;                                                                   \
    if (!BotPosition(&g.b) || !PositionOf(mData->mTarget.Get(), &p)) return; \
    g.d2 = LengthSq(Sub(p, g.b));                                             \
    Direction(g.b, p, &g.u);                                                  \
  }

void CActionAIStateMachine::HoldPosition() {
  AI_GEOMETRY(g);
  const float min = Stat(GetEntity(), "min_distance");
  TVec v(0.0f, 0.0f, 0.0f);
  if (g.d2 > (min + 0.2f) * (min + 0.2f))
    v = g.u;
  else if (g.d2 < (min - 0.2f) * (min - 0.2f))
    v = Scale(g.u, -1.0f);
  SendStrategyMove(v);
}

void CActionAIStateMachine::PushOn() {
  AI_GEOMETRY(g);
  const float reach = Stat(GetEntity(), "min_distance") * mData->mTuning[kWeaponDistFactor];
  SendStrategyMove(g.d2 > reach * reach ? g.u : TVec(0.0f, 0.0f, 0.0f));
}

void CActionAIStateMachine::DefensiveRetreat() {
  AI_GEOMETRY(g);
  const float max = Stat(GetEntity(), "max_distance");
  SendStrategyMove(g.d2 < max * max ? Scale(g.u, -1.0f) : TVec(0.0f, 0.0f, 0.0f));
}

void CActionAIStateMachine::Strafe() {
  AI_GEOMETRY(g);
  Data& d = *mData;
  const float max = Stat(GetEntity(), "max_distance");
  const float reach = Stat(GetEntity(), "min_distance") * d.mTuning[kWeaponDistFactor];
  TVec approach(0.0f, 0.0f, 0.0f);
  if (g.d2 > max * max)
    approach = g.u;
  else if (g.d2 < reach * reach)
    approach = Scale(g.u, -1.0f);
  const float step = 1.0f - d.mTuning[kStrafeInertia];
  if (d.mStrafeVelocity < d.mStrafeSign)
    d.mStrafeVelocity += step;
  else if (d.mStrafeVelocity > d.mStrafeSign)
    d.mStrafeVelocity -= step;
  const TVec lateral(-g.u.y, g.u.x, 0.0f);
  // The side probe: a walk on the mesh toward the side that stops short means a wall there.
  const TVec side(g.b.x + d.mStrafeSign * lateral.x, g.b.y + d.mStrafeSign * lateral.y, g.b.z);
  const CMotor* motor = GetEntity() ? GetEntity()->GetComponent<CMotor>() : nullptr;
  if (IEntityNavigation* nav = motor ? motor->GetNavigation() : nullptr) {
    u32 poly = IEntityNavigation::kNoPoly;
    TVec ground, reached = g.b, displacement;
    bool blocked = true;
    if (nav->FindNearestPoly(g.b, 1.0f, &poly, &ground)) {
      u32 newPoly = poly;
      if (nav->MoveAlongSurface(ground, poly, side, -1.0f, &reached, &newPoly, &displacement))
        blocked = fabsf(reached.x - side.x) > 0.01f || fabsf(reached.y - side.y) > 0.01f || fabsf(reached.z - side.z) > 0.5f;
    }
    if (blocked) d.mStrafeTimer = 0;
  }
  if (d.mStrafeTimer != 0) --d.mStrafeTimer;
  if (d.mStrafeTimer == 0) {
    d.mStrafeTimer = SecondsToTicks(d.mTuning[kStrafeFixedTime] + RandomUnit() * d.mTuning[kStrafeRandomTime]);
    d.mStrafeSign = -d.mStrafeSign;
  }
  SendStrategyMove(TVec(approach.x + d.mStrafeVelocity * lateral.x, approach.y + d.mStrafeVelocity * lateral.y, approach.z));
}

#undef AI_GEOMETRY

void CActionAIStateMachine::EvadeGrenades() {
  if (!MayMove()) return;
  TVec b, f;
  if (!BotPosition(&b, &f)) return;
  TVec sum(0.0f, 0.0f, 0.0f);
  u32 n = 0;
  for (const Data::TGrenadeListEntry& entry : mData->mGrenades) {
    TVec p;
    if (!entry.mInDanger || !PositionOf(entry.mEntity.Get(), &p)) continue;
    sum = TVec(sum.x + p.x, sum.y + p.y, sum.z + p.z);
    ++n;
  }
  if (n == 0) return;
  const TVec m = Scale(sum, 1.0f / float(n));
  TVec away;
  // A grenade right at the bot's feet has no side to run from: back away from where it faces.
  if (Direction(m, b, &away))
    SendDirection(TMsgMoveOrder::kDirection, away);
  else
    SendDirection(TMsgMoveOrder::kDirection, Scale(f, -1.0f));
}

void CActionAIStateMachine::Attack() {
  Data& d = *mData;
  if (CEntity* obstacle = d.mObstacleToShoot.Get()) {
    LookAtEntity(obstacle);
    Engage(obstacle);
    return;
  }
  CEntity* target = d.mTarget.Get();
  LookAtEntity(target);
  if (CanSee(target, kTorso, false)) Engage(target);
}

// ---- states ----

bool CActionAIStateMachine::KeepFighting() {
  ChooseTarget();
  if (!mData->mTarget.Get()) {
    ChangeState(eSeekOpponent);
    return false;
  }
  ChooseExplosiveObstacle();
  RememberTargetPosition();
  return true;
}

void CActionAIStateMachine::UpdateCommon() {
  Data& d = *mData;
  ++d.mTicks;
  if (d.mBackwardsInaccuracy > 0.0f) {
    // Truncated as a whole count of ticks; a time beyond that range saturates instead of wrapping.
    const float f = float(ClampFloatToInt(d.mTuning[kBackwardsUnaccuracyTime] * 30.0f));
    // Without a decay time the inaccuracy ends at once instead of dividing by zero.
    d.mBackwardsInaccuracy = f > 0.0f ? d.mBackwardsInaccuracy - 1.0f / f : 0.0f;
  }
  if (d.mBackwardsInaccuracy < 0.0f) d.mBackwardsInaccuracy = 0.0f;
}

void CActionAIStateMachine::OnGlobal(u32 type, const void* message, CChannel*, CStateLog& log) {
  Data& d = *mData;
  CEntity* bot = GetEntity();
  const u32 self = u32(GetEntityId());
  if (Is<TMsgEntityFound>(type)) {
    const auto* m = static_cast<const TMsgEntityFound*>(message);
    if (m->mQueryId != d.mFindRequest || !m->mEntity) return;
    log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityFound");
    CEntity* e = m->mEntity;
    const s32 t = e->GetType();
    if (t != 0 && t != 1 && t != 2) {
      if (HasDogTag(e))
        d.AddPickupToList(e);
      else if (t == 7)
        d.AddExplosiveObstacleToList(e);
      else if (t == 3)
        d.AddGrenadeToList(e);
    } else if (u32(e->mId) != self && PassesTagFilter(e)) {
      d.AddPlayerToList(e);
    }
  } else if (Is<TMsgEntityCreated>(type)) {
    CEntity* e = static_cast<const TMsgEntityCreated*>(message)->mEntity;
    if (!e) return;
    log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityCreated");
    if (HasDogTag(e))
      d.AddPickupToList(e);
    else if (e->GetType() == 7)
      d.AddExplosiveObstacleToList(e);
    else if (e->GetType() == 3)
      d.AddGrenadeToList(e);
  } else if (Is<TMsgPlayerCreated>(type)) {
    CEntity* e = static_cast<const TMsgPlayerCreated*>(message)->mEntity;
    if (!e) return;
    log.Handled("GLOBAL_STATE", "OnMsg TMsgPlayerCreated");
    if (u32(e->mId) != self && PassesTagFilter(e)) d.AddPlayerToList(e);
  } else if (Is<TMsgPlayerKilled>(type)) {
    const auto* m = static_cast<const TMsgPlayerKilled*>(message);
    log.Handled("GLOBAL_STATE", "OnMsg TMsgPlayerKilled");
    if ((u32(m->mKillerEntityId) & kOwnerMask) == self && u32(m->mVictimEntityId) != self)
      AggroUpdate(TMsgAggroQuery::kKilled, u32(m->mVictimEntityId));
  } else if (Is<TMsgDamageDone>(type)) {
    const auto* m = static_cast<const TMsgDamageDone*>(message);
    log.Handled("GLOBAL_STATE", "OnMsg TMsgDamageDone");
    const u32 attacker = m->mAttackerId & kOwnerMask;
    if (attacker == self) return;
    const double amount = double(m->mDamage);
    AggroUpdate(TMsgAggroQuery::kDamagedBy, attacker, amount > 0.0 ? (amount >= 2147483647.0 ? 0x7FFFFFFF : s32(amount)) : 0);
    for (Data::TEntityListEntry& entry : d.mCharacters) {
      CEntity* e = entry.mEntity.Get();
      if (e && u32(e->mId) == attacker) {
        entry.mTicksSinceHeard = 0;
        break;
      }
    }
    if (m->mLife <= 0.0f) AggroUpdate(TMsgAggroQuery::kKilledBy, attacker);
  } else if (Is<TMsgEntityMoved>(type)) {
    const auto* m = static_cast<const TMsgEntityMoved*>(message);
    log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityMoved");
    if (LengthSq(m->mVelocity) == 0.0f) return;
    if (u32(m->mEntityId) != self) {
      TVec b;
      if (BotPosition(&b)) AggroUpdate(TMsgAggroQuery::kDistance, u32(m->mEntityId), 0, LengthSq(Sub(m->mPlacement.mPosition, b)));
    }
    if (!Info()->mIgnoreEnemies && GetState() == eSeekOpponent) HearNoise(u32(m->mEntityId), d.mTuning[kCanHearWalkDistance]);
  } else if (Is<TMsgActionNotification>(type)) {
    const auto* m = static_cast<const TMsgActionNotification*>(message);
    log.Handled("GLOBAL_STATE", "OnMsg TMsgActionNotification");
    if ((m->mKind == TMsgActionNotification::FINISHED || m->mKind == TMsgActionNotification::CANCELLED) && m->mInfo &&
        Info()->mGrenadeActionName.GetText()[0] != 0 && strcmp(m->mInfo->GetName(), Info()->mGrenadeActionName.GetText()) == 0 && d.mGrenadeMode == 1)
      d.mGrenadeMode = 0;
  } else if (Is<TMsgActionEvent>(type)) {
    log.Handled("GLOBAL_STATE", "OnMsg TMsgActionEvent");
    if (static_cast<const TMsgActionEvent*>(message)->mEvent == ACTION_EVENT_MATCH_END) {
      SendDirection(TMsgMoveOrder::kClearOrders, TVec(0.0f, 0.0f, 0.0f));
      ChangeState(eIdle);
    }
  } else if (Is<TMsgAIDrawInfo>(type)) {
    log.Handled("GLOBAL_STATE", "OnMsg TMsgAIDrawInfo");
    DrawInfo(static_cast<const TMsgAIDrawInfo*>(message)->mFlags);
  }
  (void)bot;
}

void CActionAIStateMachine::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  if (!mData) return;
  Data& d = *mData;
  if (state == GLOBAL_STATE) {
    OnGlobal(type, message, channel, log);
    return;
  }
  const char* name = GetStateLogName(state);
  if (Is<TMsgActionEnterState>(type)) {
    if (state == eSeekOpponent) {
      log.Handled(name, "OnEnter");
      d.mEngageTicks = 0;
    } else if (state == eBattleFight) {
      log.Handled(name, "OnEnter");
      d.mStrafeSign = RandomUnit() < 0.5f ? -1.0f : 1.0f;
      d.mStrategyTicksLeft = 0;
    }
    return;
  }
  if (Is<TMsgShootResult>(type)) {
    if (state != eSeekOpponent) return;
    log.Handled(name, "OnMsg TMsgShootResult");
    if (!Info()->mIgnoreEnemies)
      HearNoise(u32(static_cast<const TMsgShootResult*>(message)->mFirerId), d.mTuning[kCanHearShootDistance]);
    return;
  }
  if (!Is<TMsgActionUpdateState>(type)) return;
  log.Handled(name, "OnUpdate");
  switch (state) {
    case eStart: {
      const CGameParams* params = CGameParams::Get();
      const bool disabled = params && params->IsDeveloperMode() && params->GetParam(GetStatId("develop_ai_disabled")) > 0.0f;
      ChangeState(disabled ? eIdle : eSeekOpponent);
      break;
    }
    case eSeekOpponent:
      UpdateCommon();
      ChooseTarget();
      SeekPickup();
      if (d.mTarget.Get()) {
        ChangeState(LifeSaysRetreat() ? eBattleRetreat : eBattleFight);
      } else {
        FollowGoals();
        TurnToWaypoint();
      }
      break;
    case eBattleChase:
      UpdateCommon();
      FollowGoals();
      TurnToWaypoint();
      if (d.mGoals.empty() || d.mGoals.back().mType != kSighLos) {
        ChangeState(eSeekOpponent);
        break;
      }
      ChooseTarget();
      if (d.mTarget.Get()) ChangeState(LifeSaysRetreat() ? eBattleRetreat : eBattleFight);
      break;
    case eBattleFight:
      UpdateCommon();
      d.mGoals.clear();
      d.mGoalsChanged = true;
      if (TargetDown()) {
        ChangeState(eSeekOpponent);
        break;
      }
      if (!TargetPerceived()) {
        d.PushGoal(d.mLastSeenTargetPosition, 300, kSighLos);
        ChangeState(eBattleChase);
        break;
      }
      if (LifeSaysRetreat()) {
        ChangeState(eBattleRetreat);
        break;
      }
      if (!KeepFighting()) break;
      if (CheckGrenadeThreat())
        EvadeGrenades();
      else
        MoveByStrategy();
      Attack();
      break;
    case eBattleRetreat:
      UpdateCommon();
      if (TargetDown() || !TargetPerceived()) {
        ChangeState(eSeekOpponent);
        break;
      }
      if (!LifeSaysRetreat()) {
        ChangeState(eBattleFight);
        break;
      }
      if (!KeepFighting()) break;
      FollowGoals();
      Attack();
      break;
    case eIdle:
      ++d.mTicks;
      break;
    default:
      break;
  }
}

// ---- debug drawing ----

void CActionAIStateMachine::DrawInfo(u32 flags) {
  phy::col::IDebugDrawer* drawer = phy::col::GetDebugDraw();
  TVec p, f;
  if (!drawer || !BotPosition(&p, &f)) return;
  const GVec4<float> colour(1.0f, 1.0f, 0.0f, 1.0f);
  const Data& d = *mData;
  if (flags & 1u) {
    // The cone drawn as its two edges in the horizontal plane and the axis.
    const TVec apex(p.x, p.y, p.z + 1.5f);
    const float half = d.mTuning[kFov] * kRadians * 0.5f, length = d.mTuning[kViewDistance];
    for (float side : {-1.0f, 1.0f}) {
      const float c = cosf(side * half), s = sinf(side * half);
      const TVec edge(f.x * c - f.y * s, f.x * s + f.y * c, 0.0f);
      drawer->DrawLine(apex, TVec(apex.x + edge.x * length, apex.y + edge.y * length, apex.z), colour, 0);
    }
  }
  if ((flags & 2u) && GetState() >= eStart && GetState() < eIdle)
    drawer->DrawText(TVec(p.x, p.y, p.z + 2.5f), kStateDebugNames[GetState()], 1, colour, 1.0f, 0);
  if (flags & 4u) {
    char text[40] = {};
    u32 used = 0;
    for (u32 i = d.mGoals.size(); i-- > 0;) {
      char one[20];
      snprintf(one, sizeof one, "%s(%g)", GetGoalName(d.mGoals[i].mType), double(d.mGoals[i].mTicksLeft) / 30.0);
      const int written = snprintf(text + used, sizeof text - used, used ? "|%s" : "%s", one);
      if (written < 0 || used + u32(written) >= sizeof text) break;
      used += u32(written);
    }
    drawer->DrawText(TVec(p.x, p.y, p.z + 3.0f), text, 1, colour, 1.0f, 0);
  }
  if (flags & 8u) {
    const TVec from(p.x, p.y, p.z + 1.0f);
    const float length = d.mTuning[kViewDistance];
    drawer->DrawLine(from, TVec(from.x + f.x * length, from.y + f.y * length, from.z + f.z * length), colour, 0);
  }
}

}  // namespace qoz::game
