#include "Actions/CActionAutotarget.h"

#include <math.h>
#include <string.h>

#include "Actions/ActionNames.h"
#include "Data/CGameParams.h"
#include "Data/DataReaders.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CMotor.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannelRegistry.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using TVec = GVec3<float>;
constexpr float kRadians = 3.14159265358979f / 180.0f;
constexpr s32 kLookDurationMs = 133;

float ReadFinite(const resLock& cell, float def) {
  const float v = ResReadFloat(cell, def);
  return isfinite(v) ? v : def;
}

// A zone's name, or -1 for a cell that is not one of the seven.
s32 ZoneOf(const resLock& cell) {
  if (cell.GetType() != res::TYPE_STRING && cell.GetType() != res::TYPE_ID) return -1;
  return GetLocatorFromName(ResReadString(cell, ""));
}

float Stat(const CEntity* e, const char* name) { return e ? e->GetStat(GetStatId(name), 0.0f) : 0.0f; }

bool ZonePosition(CEntity* e, s32 zone, TVec* out) {
  TMsgGetEntityZonePos q;
  q.mEntityId = -1;
  q.mZone = zone;
  e->mChannel.SendMessage(q);
  if (!q.mFound) return false;
  *out = q.mPosition;
  return true;
}

TVec Facing(const CEntity* e) {
  const CMotor* motor = e ? e->GetComponent<CMotor>() : nullptr;
  return motor ? motor->GetPosition().mDirection : TVec(0.0f, -1.0f, 0.0f);
}

// The unit vector from a to b; false when they coincide and there is no direction to compare.
bool Normalised(const TVec& a, const TVec& b, TVec* out, float* lengthSq) {
  const TVec d(b.x - a.x, b.y - a.y, b.z - a.z);
  const float l2 = d.x * d.x + d.y * d.y + d.z * d.z;
  const float l = sqrtf(l2);
  if (lengthSq) *lengthSq = l2;
  if (!(l > 0.0f) || !isfinite(l)) return false;
  *out = TVec(d.x / l, d.y / l, d.z / l);
  return true;
}

float Dot(const TVec& a, const TVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// ---- description ----

CActionAutotargetInfo::~CActionAutotargetInfo() {
  cfg::DestroyObjects(0, mZones);
  cfg::DestroyObjects(0, mThresholds);
}

s32 CActionAutotargetInfo::GetTargetZone(u32 index) const { return index < mZoneCount ? mZones[index] : -1; }

float CActionAutotargetInfo::GetTimeThreshold(s32 zone) const {
  for (u32 i = 0; i < mZoneCount; ++i)
    if (mZones[i] == zone) return mThresholds[i];
  return 0.0f;
}

bool CActionAutotargetInfo::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  mConeCos = cosf(ReadFinite(value.DictFind("cone_angle"), 10.0f) * kRadians);
  mSecondaryConeCos = cosf(ReadFinite(value.DictFind("secondary_cone_angle"), 10.0f) * kRadians);
  mDistanceThreshold = ReadFinite(value.DictFind("cone_angle_distance_threshold"), -1.0f);
  mTargetingSpeed = ReadFinite(value.DictFind("targeting_speed"), 8.6f) * kRadians;
  const double ticks = double(ResReadUInt(value.DictFind("max_time"), 0)) * 30.0;
  mMaxTicks = ticks >= 2147483647.0 ? 0x7FFFFFFF : s32(ticks);
  mMaxQueries = ResReadUInt(value.DictFind("max_queries"), 0);
  mEnabled = ResReadBool(value.DictFind("enabled"), true);
  mDistanceDivisor = ReadFinite(value.DictFind("distance_divisor"), 1.0f);
  mOrigin = ZoneOf(value.DictFind("origin"));
  if (mOrigin < 0) return false;

  const resLock target = value.DictFind("target");
  cfg::DestroyObjects(0, mZones);
  cfg::DestroyObjects(0, mThresholds);
  mZones = nullptr;
  mThresholds = nullptr;
  mZoneCount = 0;
  const bool single = target.GetType() != res::TYPE_ARRAY;
  const u32 count = single ? 1u : target.GetSize();
  // An empty list names no zone to aim at: as bad as a missing one.
  if (count == 0) return false;
  mZones = cfg::CreateObjects<s32>(0, count);
  mThresholds = cfg::CreateObjects<float>(0, count);
  if (!mZones || !mThresholds) return false;
  for (u32 i = 0; i < count; ++i) {
    const resLock cell = single ? target : target.Item(i);
    s32 zone;
    float threshold = 0.0f;
    if (cell.GetType() == res::TYPE_DICT) {
      zone = ZoneOf(cell.DictFind("zone"));
      threshold = ReadFinite(cell.DictFind("time_treshold"), 0.0f);
    } else {
      zone = ZoneOf(cell);
    }
    if (zone < 0) return false;
    mZones[i] = zone;
    mThresholds[i] = threshold;
    mZoneCount = i + 1;
  }
  return true;
}

// ---- runtime ----

CActionAutotarget::CActionAutotarget() : mData(cfg::CreateObject<TData>(0)) {}

CActionAutotarget::~CActionAutotarget() { cfg::DestroyObject(0, mData); }

bool CActionAutotarget::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!mData || !CAction::Init(id, info, manager)) return false;
  mLevelChannel = manager->GetLevelChannel();
  mData->mReply.RegisterCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
  mData->mReply.RegisterCallback<TMsgNoMoreEntitiesFound>(this, &CAction::HandleMessage);
  const CActionAutotargetInfo* d = Info();
  mConeCos = d->mConeCos;
  mSecondaryConeCos = d->mSecondaryConeCos;
  mThresholdSq = d->mDistanceThreshold > 0.0f ? d->mDistanceThreshold * d->mDistanceThreshold : -1.0f;
  mTicksLeft = d->mMaxTicks;
  mQueriesLeft = d->mMaxQueries == 0 ? 1 : (d->mMaxQueries > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(d->mMaxQueries));
  if (!d->mEnabled) return false;
  if (CChannel* application = CChannelRegistry::Get()->FindChannel("Application")) {
    TMatchConfig config;
    TMsgQueryMatchConfig query;
    query.mConfig = &config;
    application->SendMessage(query);
    // The record's second word stays -1 when nobody holds a configuration.
    if (config.mMatchMode != -1) mSearchesEnabled = config.mAutoAssist;
  }
  return true;
}

void CActionAutotarget::Unsubscribe(CChannel*, CChannel*) {
  if (!mData) return;
  mData->mReply.RemoveCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
  mData->mReply.RemoveCallback<TMsgNoMoreEntitiesFound>(this, &CAction::HandleMessage);
}

CEntity* CActionAutotarget::Best() const {
  return mData->mBest >= 0 ? mData->mCandidates[mData->mBest].mEntity.Get() : nullptr;
}

float CActionAutotarget::ChooseCone(CEntity* self, CEntity* candidate) const {
  const CMotor* a = self ? self->GetComponent<CMotor>() : nullptr;
  const CMotor* b = candidate ? candidate->GetComponent<CMotor>() : nullptr;
  if (mThresholdSq < 0.0f || !a || !b) return mConeCos;
  const TVec& p = a->GetPosition().mPosition;
  const TVec& q = b->GetPosition().mPosition;
  const TVec d(q.x - p.x, q.y - p.y, q.z - p.z);
  return Dot(d, d) < mThresholdSq ? mSecondaryConeCos : mConeCos;
}

bool CActionAutotarget::IsInCone(CEntity* self, CEntity* candidate, s32 zone, float cone, TVec* direction,
                                 float* distanceSq, float* cosine) const {
  TVec at, from;
  if (!ZonePosition(candidate, zone, &at) || !ZonePosition(self, Info()->mOrigin, &from)) return false;
  // A candidate on the origin point itself has no direction: it cannot be in front.
  if (!Normalised(from, at, direction, distanceSq)) return false;
  *cosine = Dot(*direction, Facing(self));
  return *cosine > cone;
}

s32 CActionAutotarget::ChooseZone(CEntity* target) {
  const CActionAutotargetInfo* d = Info();
  if (d->mZoneCount == 1) return d->mZones[0];
  CEntity* self = GetEntity();
  TVec origin;
  if (!self || !target || !ZonePosition(self, d->mOrigin, &origin)) return -1;
  const TVec facing = Facing(self);
  s32 kept = -1;
  float best = -2.0f;
  for (u32 i = 0; i < d->mZoneCount; ++i) {
    TVec at, u;
    if (!ZonePosition(target, d->mZones[i], &at)) continue;
    const float c = Normalised(origin, at, &u, nullptr) ? Dot(facing, u) : -1.0f;
    if (c > best) {
      best = c;
      kept = d->mZones[i];
    }
  }
  dtl::vector<dtl::pair<s32, u32>>& counters = mData->mZoneCounters;
  if (counters.empty())
    for (u32 i = 0; i < d->mZoneCount; ++i) counters.push_back(dtl::pair<s32, u32>(d->mZones[i], 0u));
  u32 keptCount = 0;
  for (auto& counter : counters) {
    counter.second = counter.first == kept ? counter.second + 1 : 0;
    if (counter.first == kept) keptCount = counter.second;
  }
  const double needed = double(d->GetTimeThreshold(kept)) * 30.0;
  return double(keptCount) >= (needed > 0.0 ? double(s64(needed)) : 0.0) ? kept : d->mZones[0];
}

void CActionAutotarget::Evaluate(CEntity* e) {
  CEntity* self = GetEntity();
  if (!e || !self) return;
  TData& d = *mData;
  const float range = Stat(self, "max_distance");
  const float cone = ChooseCone(self, e);
  if (!(Stat(e, "life") > 0.0f) || Stat(e, "faction") == Stat(self, "faction") || Stat(self, "disable_autotarget") != 0.0f ||
      d.mCandidateCount >= kMaxCandidates)
    return;
  TVec direction;
  float distanceSq = 0.0f, cosine = 0.0f;
  if (!IsInCone(self, e, Info()->mZones[0], cone, &direction, &distanceSq, &cosine) || distanceSq > range * range) return;
  if (mLevelChannel) {
    TMsgCheckVisibility check;
    check.mObserverId = self->mId;
    check.mObserverZone = 0;
    check.mTargetId = e->mId;
    check.mTargetZone = 4;
    mLevelChannel->SendMessage(check);
    if (!check.mVisible) return;
  } else {
    return;
  }
  const float divisor = Info()->mDistanceDivisor;
  const double bucket = divisor != 0.0f ? double(sqrtf(distanceSq)) / double(divisor) : 0.0;
  TCandidate& c = d.mCandidates[d.mCandidateCount];
  c.mEntity = e;
  // Saturated: a zero or tiny divisor must not overflow the conversion.
  c.mBucket = bucket >= 2147483647.0 ? 0x7FFFFFFF : (bucket <= -2147483648.0 ? s32(0x80000000u) : s32(bucket));
  c.mDirection = direction;
  c.mCos = cosine;
  const s32 index = s32(d.mCandidateCount++);
  if (d.mBest < 0) {
    d.mBest = index;
    return;
  }
  const TCandidate& best = d.mCandidates[d.mBest];
  if (c.mBucket < best.mBucket || (c.mBucket == best.mBucket && c.mCos > best.mCos)) d.mBest = index;
}

void CActionAutotarget::EndOfSearch() {
  CChannel* own = GetManager() ? GetManager()->GetEntityChannel() : nullptr;
  if (!own) return;
  CEntity* best = Best();
  if (!best) {
    mData->mZoneCounters.clear();
    TMsgSetAutotarget none;
    none.mEntity = nullptr;
    none.mZone = Info()->mZones[0];
    own->SendMessage(none);
    return;
  }
  if (best->mId != mLastTargetId) mData->mZoneCounters.clear();
  const s32 zone = ChooseZone(best);
  TMsgLookAtEntity look;
  look.mEntityId = best->mId;
  look.mZone = zone;
  look.mDurationMs = kLookDurationMs;
  look.mTurnSpeed = Info()->mTargetingSpeed;
  own->SendMessage(look);
  TMsgSetAutotarget set;
  set.mEntity = best;
  set.mZone = zone;
  own->SendMessage(set);
}

void CActionAutotarget::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  if (state == GLOBAL_STATE) {
    if (Is<TMsgCancelAction>(type) && static_cast<const TMsgCancelAction*>(message)->mActionId == GetId()) {
      log.Handled("GLOBAL_STATE", "OnCancel");
      if (CChannel* own = GetManager() ? GetManager()->GetEntityChannel() : nullptr) {
        TMsgSetAutotarget none;
        none.mEntity = nullptr;
        none.mZone = -1;
        own->SendMessage(none);
      }
    }
    return;
  }
  if (state != 0) return;
  if (Is<TMsgEntityFound>(type)) {
    log.Handled("eRunning", "OnMsg TMsgEntityFound");
    Evaluate(static_cast<const TMsgEntityFound*>(message)->mEntity);
  } else if (Is<TMsgNoMoreEntitiesFound>(type)) {
    log.Handled("eRunning", "OnMsg TMsgNoMoreEntitiesFound");
    EndOfSearch();
  } else if (Is<TMsgActionUpdateState>(type)) {
    log.Handled("eRunning", "OnUpdate");
    const CActionAutotargetInfo* d = Info();
    if (d->mMaxTicks > 0) {
      if (mTicksLeft != 0)
        --mTicksLeft;
      else
        SetFinished(true);
    }
    if (mQueriesLeft == 0) {
      if (CEntity* best = Best()) {
        CChannel* own = GetManager()->GetEntityChannel();
        TMsgLookAtEntity look;
        look.mEntityId = best->mId;
        look.mZone = ChooseZone(best);
        look.mDurationMs = kLookDurationMs;
        look.mTurnSpeed = d->mTargetingSpeed;
        if (own) own->SendMessage(look);
      }
    } else if (mSearchesEnabled) {
      CEntity* best = Best();
      mLastTargetId = best ? best->mId : -1;
      for (TCandidate& c : mData->mCandidates) c.mEntity = nullptr;
      mData->mCandidateCount = 0;
      mData->mBest = -1;
      TMsgFindEntities find;
      find.mQueryId = NextEntitySearch();
      find.mKind = TMsgFindEntities::kAll;
      find.mTypeMask = 6u;
      find.mReply = &mData->mReply;
      if (channel) channel->SendMessage(find);
    }
    if (d->mMaxQueries > 0 && mQueriesLeft != 0) --mQueriesLeft;
  }
}

}  // namespace qoz::game
