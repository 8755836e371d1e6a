#include "Level/CSpawnResolver.h"

#include <cmath>

#include "Data/CGameParams.h"
#include "Data/GameMath.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Entities/EntityTypes.h"
#include "Game/CChannel.h"
#include "Game/CChannelRegistry.h"
#include "Level/LevelMessages.h"
#include "Level/MatchMessages.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr char kGroupMarker[] = "spawn_point_";
constexpr float kJitter = 0.1f;

float Param(const char* name) {
  const CGameParams* params = CGameParams::Get();
  const float value = params ? params->GetParamByName(name) : 0.0f;
  return std::isfinite(value) ? value : 0.0f;
}

// Float tuning and stats become integers without leaving the type's range.
s32 ToInt(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0f) return 0x7FFFFFFF;
  if (value <= -2147483648.0f) return s32(0x80000000u);
  return s32(value);
}
u32 ToUInt(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967295.0f) return 0xFFFFFFFFu;
  return u32(value);
}

s32 FactionOf(const CEntity* entity) { return ToInt(entity->GetStat(STAT_FACTION, -1.0f)); }

const CPositionDesc* PlacementOf(const CEntity* entity) {
  const CMotor* motor = entity ? entity->GetComponent<CMotor>() : nullptr;
  return motor ? &motor->GetPosition() : nullptr;
}

float DistanceSq(const GVec3<float>& a, const GVec3<float>& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// The letter after the first "spawn_point_" of the lower-cased name, 0 when there is none.
char GroupLetter(const char* name) {
  char text[CSpawnResolver::kNameBufferSize];
  sal::SPrintf(text, s32(sizeof(text)), "%s", name ? name : "");
  for (char* c = text; *c; ++c)
    if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
  const char* found = sal::StrStr(text, kGroupMarker);
  if (!found) return 0;
  const char letter = found[sizeof(kGroupMarker) - 1];
  return letter >= 'a' && letter <= 'z' ? letter : 0;
}

}  // namespace

CSpawnResolver::CSpawnResolver(CChannel* levelChannel) : mData(cfg::CreateObject<TData>(0)) {
  if (!mData) return;
  mData->mLevelChannel = levelChannel;
  const float radius = Param("respawn_invasion_dist");
  mData->mInvasionRadiusSq = radius * radius;
  mData->mReuseTimeMs = ToInt(Param("respawn_reuse_time_in_secs") * 1000.0f);
  if (!levelChannel) return;
  levelChannel->RegisterCallback<TMsgSetPlayerSpawn>(this, &CSpawnResolver::OnSetPlayerSpawn);
  levelChannel->RegisterCallback<TMsgEntityFound>(this, &CSpawnResolver::OnEntityFound);
  levelChannel->RegisterCallback<TMsgNoMoreEntitiesFound>(this, &CSpawnResolver::OnNoMoreEntitiesFound);
  levelChannel->RegisterCallback<TMsgPlayerKilled>(this, &CSpawnResolver::OnPlayerKilled);
  levelChannel->RegisterCallback<TMsgOnTick>(this, &CSpawnResolver::OnTick);
}

void CSpawnResolver::OnTick(const TMsgOnTick* msg) {
  if (mData) mData->mLevelTimeMs = msg->mTimeMs;
}

CSpawnResolver::~CSpawnResolver() {
  if (mData) {
    DestroyPoints();
    cfg::DestroyObject(0, mData);
  }
}

void CSpawnResolver::DestroyPoints() {
  for (TSpawnPoint* point : mData->mPoints) cfg::DestroyObject(0, point);
  mData->mPoints.clear();
  mData->mGroups.clear();
}

const CSpawnResolver::TSpawnGroup* CSpawnResolver::FindGroup(char letter) const {
  return mData ? mData->mGroups.get(letter) : nullptr;
}

void CSpawnResolver::CollectSpawnPoints(const CPositionDesc& defaultPlacement) {
  if (!mData) return;
  mData->mDefaultPlacement = defaultPlacement;
  DestroyPoints();
  TMsgFindEntities find;
  find.mQueryId = NextEntitySearch();
  find.mKind = TMsgFindEntities::kAll;
  find.mTypeMask = 1u << ENTITY_TYPE_SPAWN_POINT;
  // The answers arrive during the send, so the request must be known before it goes.
  mData->mPendingRequest = find.mQueryId;
  if (mData->mLevelChannel) mData->mLevelChannel->SendMessage(find);
}

void CSpawnResolver::OnEntityFound(const TMsgEntityFound* msg) {
  if (!mData || mData->mPendingRequest == -1 || msg->mQueryId != mData->mPendingRequest || !msg->mEntity) return;
  TSpawnPoint* point = cfg::CreateObject<TSpawnPoint>(0);
  if (!point) return;
  point->mName = qot::HashStringNS(msg->mEntity->mName);
  if (const CPositionDesc* placement = PlacementOf(msg->mEntity)) point->mPlacement = *placement;
  if (!mData->mPoints.push_back(point)) cfg::DestroyObject(0, point);
}

void CSpawnResolver::OnNoMoreEntitiesFound(const TMsgNoMoreEntitiesFound* msg) {
  if (!mData || mData->mPendingRequest == -1 || msg->mQueryId != mData->mPendingRequest) return;
  mData->mPendingRequest = -1;
  for (TSpawnPoint* point : mData->mPoints) {
    const char letter = GroupLetter(point->mName.c_str());
    if (letter) mData->mGroups[letter].mPoints.push_back(point);
  }
  for (auto& entry : mData->mGroups) {
    TSpawnGroup& group = entry.second;
    GVec3<float> sum(0.0f, 0.0f, 0.0f);
    for (const TSpawnPoint* point : group.mPoints) {
      sum.x += point->mPlacement.mPosition.x;
      sum.y += point->mPlacement.mPosition.y;
      sum.z += point->mPlacement.mPosition.z;
    }
    const float n = float(group.mPoints.size());
    group.mCentre = GVec3<float>(sum.x / n, sum.y / n, sum.z / n);
  }
}

void CSpawnResolver::OnSetPlayerSpawn(const TMsgSetPlayerSpawn* msg) {
  if (!mData) return;
  char name[TMsgSetPlayerSpawn::kNameSize];
  sal::SPrintf(name, s32(sizeof(name)), "%.*s", int(sizeof(name) - 1), msg->mName);
  if (name[0]) mData->mForcedName = qot::HashStringNS(name);
}

void CSpawnResolver::OnPlayerKilled(const TMsgPlayerKilled* msg) {
  if (!mData || !mData->mLevelChannel) return;
  TMsgQueryPlayerFaction query;
  query.mPlayerId = msg->mVictimNetId;
  mData->mLevelChannel->SendMessage(query);
  // An unanswered faction would match the free groups' owner mark and count against a group
  // nobody holds.
  if (query.mFaction == kFreeGroup) return;
  for (auto& entry : mData->mGroups) {
    TSpawnGroup& group = entry.second;
    if (group.mOwner != query.mFaction) continue;
    if (group.mDeathsLeft > s32(0x80000000u)) --group.mDeathsLeft;
    break;
  }
}

int CSpawnResolver::GetSpawnPosition(u16 faction, const dtl::vector<CEntity*>& players, CPositionDesc* out) {
  if (!out) return 0;
  if (!mData) return 0;
  if (!mData->mForcedName.IsEmpty()) {
    for (const TSpawnPoint* point : mData->mPoints) {
      if (point->mName != mData->mForcedName) continue;
      *out = point->mPlacement;
      return 1;
    }
    *out = mData->mDefaultPlacement;
    return 0;
  }
  if (mData->mPoints.empty()) {
    *out = mData->mDefaultPlacement;
    return 0;
  }
  CChannelRegistry* registry = CChannelRegistry::Get();
  CChannel* application = registry ? registry->FindChannel("Application") : nullptr;
  if (!application) {
    *out = mData->mDefaultPlacement;
    return 0;
  }
  TMatchConfig config;
  application->SendMessage(TMsgQueryMatchConfig{&config});
  if (config.mMatchMode == 0 && !mData->mGroups.empty()) {
    if (ChooseGroupPoint(faction, players, out)) return 1;
    *out = mData->mDefaultPlacement;
    return 0;
  }
  if (config.mMatchMode == 0 || config.mMatchMode == 1) {
    if (players.empty()) {
      const TSpawnPoint* point = mData->mPoints[u32(RandomInt(0, s32(mData->mPoints.size()) - 1))];
      *out = point->mPlacement;
      return 1;
    }
    return ChoosePoint(faction, mData->mPoints, players, out);
  }
  *out = mData->mDefaultPlacement;
  return 0;
}

int CSpawnResolver::ChooseGroupPoint(u16 faction, const dtl::vector<CEntity*>& players, CPositionDesc* out) {
  dtl::vector<TSpawnGroup*> free;
  dtl::vector<TSpawnGroup*> others;
  TSpawnGroup* group = nullptr;
  for (auto& entry : mData->mGroups) {
    TSpawnGroup& g = entry.second;
    if (g.mOwner == kFreeGroup) free.push_back(&g);
    else if (g.mOwner == faction) group = &g;
    else others.push_back(&g);
  }
  if (!group) {
    if (others.empty()) {
      group = mData->mGroups.get(RandomUnit() <= 0.5f ? 'a' : 'b');
    } else if (others.size() == 1) {
      // The second team takes the letter the first one did not.
      for (const auto& entry : mData->mGroups) {
        if (&entry.second != others[0]) continue;
        if (entry.first == 'a') group = mData->mGroups.get('b');
        else if (entry.first == 'b') group = mData->mGroups.get('a');
      }
    }
  }
  bool chooseAnew = !group;
  if (group) {
    // A team leaves its group only for a free one: with none free it keeps spawning there rather
    // than at the level's default placement.
    if (group->mDeathsLeft <= 0 && !free.empty()) chooseAnew = true;
    else if (!free.empty() && IsInvaded(*group, players)) chooseAnew = true;
    if (chooseAnew) group->mOwner = kFreeGroup;
  }
  if (chooseAnew) {
    group = FarthestGroup(free, others);
    if (!group) return 0;
  }
  if (group->mOwner == kFreeGroup) {
    group->mOwner = faction;
    group->mDeathsLeft = ToInt(Param("deaths_to_change_respawn_group"));
  }
  return ChoosePoint(faction, group->mPoints, players, out);
}

bool CSpawnResolver::IsInvaded(const TSpawnGroup& group, const dtl::vector<CEntity*>& players) const {
  if (group.mOwner == kFreeGroup || players.empty()) return false;
  const u32 threshold = ToUInt(Param("respawn_invasion_players_count"));
  u32 count = 0;
  for (const CEntity* player : players) {
    if (!player || FactionOf(player) == s32(group.mOwner)) continue;
    const CPositionDesc* placement = PlacementOf(player);
    if (!placement) continue;
    for (const TSpawnPoint* point : group.mPoints) {
      if (DistanceSq(point->mPlacement.mPosition, placement->mPosition) > mData->mInvasionRadiusSq) continue;
      if (++count >= threshold) return true;
    }
  }
  return false;
}

CSpawnResolver::TSpawnGroup* CSpawnResolver::FarthestGroup(const dtl::vector<TSpawnGroup*>& candidates,
                                                           const dtl::vector<TSpawnGroup*>& others) const {
  if (candidates.empty()) return nullptr;
  if (others.empty()) return candidates[u32(RandomInt(0, s32(candidates.size()) - 1))];
  TSpawnGroup* best = nullptr;
  float bestDistance = 0.0f;
  for (TSpawnGroup* candidate : candidates) {
    float nearest = INFINITY;
    for (const TSpawnGroup* other : others) {
      const float d = DistanceSq(candidate->mCentre, other->mCentre);
      if (d < nearest) nearest = d;
    }
    // Only a distance above 0 counts: a group sharing its centre with another team's is no refuge.
    if (nearest > bestDistance) {
      bestDistance = nearest;
      best = candidate;
    }
  }
  return best;
}

int CSpawnResolver::ChoosePoint(u16 faction, const dtl::vector<TSpawnPoint*>& points,
                                const dtl::vector<CEntity*>& players, CPositionDesc* out) {
  // The match's clock, not the wall's: a loaded or unpaced run simulates its seconds in other times.
  // In 32 bits, differences stay right across its wrap.
  const u32 now = mData->mLevelTimeMs;
  dtl::vector<u32>& available = mData->mAvailable;
  available.clear();
  u32 oldest = 0;
  s32 oldestAge = 0;
  for (u32 i = 0; i < points.size(); ++i) {
    // A point never used is the oldest of all, also once the clock has passed what 32 signed bits
    // of milliseconds count.
    const s32 age = points[i]->mLastUse == 0 ? 0x7FFFFFFF : s32(now - points[i]->mLastUse);
    // A point never used is free however young the clock is.
    if (points[i]->mLastUse == 0 || age >= mData->mReuseTimeMs) available.push_back(i);
    if (i == 0 || age > oldestAge) {
      oldest = i;
      oldestAge = age;
    }
  }
  dtl::vector<CPositionDesc>& enemies = mData->mEnemyPlacements;
  enemies.clear();
  for (const CEntity* player : players) {
    if (!player || FactionOf(player) == s32(faction)) continue;
    if (const CPositionDesc* placement = PlacementOf(player)) enemies.push_back(*placement);
  }
  u32 chosen = oldest;
  if (!available.empty() && !enemies.empty()) {
    float best = -1.0f;
    for (u32 index : available) {
      float nearest = INFINITY;
      for (const CPositionDesc& enemy : enemies) {
        const float d = DistanceSq(points[index]->mPlacement.mPosition, enemy.mPosition);
        if (d < nearest) nearest = d;
      }
      if (nearest > best) {
        best = nearest;
        chosen = index;
      }
    }
  }
  TSpawnPoint* point = points[chosen];
  // 0 means never used, so a use at the clock's very first millisecond is kept as 1.
  point->mLastUse = now ? now : 1u;
  const float dx = RandomFloat(-kJitter, kJitter);
  const float dy = RandomFloat(-kJitter, kJitter);
  out->mPosition = GVec3<float>(point->mPlacement.mPosition.x + dx, point->mPlacement.mPosition.y + dy,
                                point->mPlacement.mPosition.z);
  RotateReferenceAxis(out->mDirection, point->mPlacement.mOrientation);
  return 1;
}

}  // namespace qoz::game
