#include "Actions/CActionStats.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "Data/DataReaders.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/CStatsLibrary.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"
#include "qot/mem/CreateObjects.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

s32 TicksOfSeconds(double seconds) {
  const double ticks = trunc(seconds * double(CActionInfo::kTicksPerSecond));
  if (!(ticks == ticks)) return 0;
  return ticks >= double(INT_MAX) ? INT_MAX : ticks <= double(INT_MIN) ? INT_MIN : s32(ticks);
}

// A name a stat was registered under; unknown names are no stats.
u32 KnownStat(const resLock& lock) {
  const TName id = lock.AsId(TName());
  return id.IsEmpty() ? kInvalidStatId : FindStatId(id.c_str());
}

}  // namespace

// ---- descriptions ----

CActionInfoSetStats::~CActionInfoSetStats() { cfg::DestroyObject(0, mSourceStats); }

bool CActionInfoSetStats::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const resLock sourceEntity = value.DictFind("source_entity");
  const resLock sourceValue = value.DictFind("source_value");
  const resLock sourceTemplate = value.DictFind("source_template");
  const resLock sourceStats = value.DictFind("source_stats");
  if (!sourceEntity.IsEmpty()) {
    mData.mSourceName = sourceEntity.AsId(TName());
    mSourceKind = mData.mSourceName == TName("action_owner") ? SOURCE_OWNER : SOURCE_NAMED_ENTITY;
  } else if (!sourceValue.IsEmpty()) {
    mSourceKind = SOURCE_VALUE;
    mSourceValue = sourceValue.AsFloat(0.0f);
    if (!isfinite(mSourceValue)) return false;
  } else if (!sourceTemplate.IsEmpty()) {
    mSourceKind = SOURCE_TEMPLATE;
    mData.mSourceName = sourceTemplate.AsId(TName());
  } else if (!sourceStats.IsEmpty()) {
    mSourceKind = SOURCE_BLOCK;
    mSourceStats = cfg::CreateObject<CStatsTable>(0, cfg::TMemoryMonitorInfo(), name);
    if (!mSourceStats || !mSourceStats->Load(sourceStats)) return false;
  } else {
    return false;
  }

  const resLock target = value.DictFind("target_entity");
  if (!target.IsEmpty()) {
    const TName id = target.AsId(TName());
    if (id == TName("event_entity")) {
      mTargetKind = TARGET_EVENT_ENTITY;
    } else if (id != TName("action_owner")) {
      mTargetKind = TARGET_NAMED_ENTITY;
      mData.mTargetName = id;
    }
  }

  if (!ModifiesByBlock()) {
    const resLock stats = value.DictFind("stats");
    if (stats.GetType() != res::TYPE_ARRAY || !stats.cell->IsCellArray()) return false;
    mData.mStats.reserve(stats.GetSize());
    for (u32 i = 0; i < stats.GetSize(); ++i) {
      const u32 id = KnownStat(stats.Item(i));
      if (id != kInvalidStatId) mData.mStats.push_back(id);
    }
  }

  const TName duration = value.DictFind("duration_source").AsId(TName());
  if (duration == TName("source_entity_stat")) mDurationKind = DURATION_OWNER_STAT;
  else if (duration == TName("source_template")) mDurationKind = DURATION_TEMPLATE_STAT;
  else if (duration == TName("time")) mDurationKind = DURATION_TIME;
  if (mDurationKind == DURATION_OWNER_STAT || mDurationKind == DURATION_TEMPLATE_STAT) {
    const TName stat = value.DictFind("duration_stat").AsId(TName());
    if (stat.IsEmpty()) return false;
    mDurationStat = GetStatId(stat);
  } else if (mDurationKind == DURATION_TIME) {
    mTime = value.DictFind("time").AsInt(-1);
  }
  return true;
}

bool CActionInfoCompareStats::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const TName first = value.DictFind("first_stat").AsId(TName());
  const TName second = value.DictFind("second_stat").AsId(TName());
  if (first.IsEmpty() || second.IsEmpty()) return false;
  mData.mFirst = FindStatId(first.c_str());
  mData.mSecond = FindStatId(second.c_str());
  static const char* const kCompares[] = {"equal", "unequal", "greater", "greater_or_equal", "lesser", "lesser_or_equal"};
  const TName compare = value.DictFind("compare_type").AsId(TName());
  for (s32 i = 0; i < s32(sizeof kCompares / sizeof kCompares[0]); ++i) {
    if (compare == TName(kCompares[i])) {
      mData.mCompare = i;
      return true;
    }
  }
  return false;
}

// ---- set_stats ----

bool CActionSetStats::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  if (CChannel* own = manager->GetEntityChannel()) {
    own->RegisterCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
    own->RegisterCallback<TMsgNoMoreEntitiesFound>(this, &CAction::HandleMessage);
  }
  const TMsgActionEvent* cause = manager->GetLaunchCause();
  mEventEntityId = Info()->mTargetKind == CActionInfoSetStats::TARGET_EVENT_ENTITY && cause ? cause->mValue : -1;
  return true;
}

void CActionSetStats::Unsubscribe(CChannel* own, CChannel*) {
  if (!own) return;
  own->RemoveCallback<TMsgEntityFound>(this, &CAction::HandleMessage);
  own->RemoveCallback<TMsgNoMoreEntitiesFound>(this, &CAction::HandleMessage);
}

namespace {

// Asks the level for an entity by id or by name; the answers arrive during the send. A name that
// cannot fit the search record names no entity: nothing is sent and no request is kept.
bool SendSearch(CActionManager* manager, s32 entityId, const TName* name, s32* request) {
  TMsgFindEntities find;
  if (name) {
    const char* text = name->c_str();
    if (!text || strlen(text) >= sizeof find.mName) return false;
    snprintf(find.mName, sizeof find.mName, "%s", text);
    find.mKind = TMsgFindEntities::kByName;
  } else {
    find.mKind = TMsgFindEntities::kById;
    find.mEntityId = entityId;
  }
  find.mQueryId = *request = NextEntitySearch();
  find.mReply = manager->GetEntityChannel();
  if (CChannel* level = manager->GetLevelChannel()) level->SendMessage(find);
  return true;
}

}  // namespace

bool CActionSetStats::Start() {
  const CActionInfoSetStats* d = Info();
  CActionManager* manager = GetManager();
  CChannel* own = manager ? manager->GetEntityChannel() : nullptr;
  if (!own) return true;
  WeakPtr<CAction> alive(this);
  switch (d->mSourceKind) {
    case CActionInfoSetStats::SOURCE_OWNER:
      mSource = own;
      mSourceFound = true;
      break;
    case CActionInfoSetStats::SOURCE_NAMED_ENTITY:
      if (!SendSearch(manager, -1, &d->mData.mSourceName, &mSourceRequest)) SetFinished(true);
      break;
    case CActionInfoSetStats::SOURCE_TEMPLATE:
      mSourceStats = CStatsLibrary::Get()->GetTemplate(d->mData.mSourceName.c_str());
      break;
    case CActionInfoSetStats::SOURCE_BLOCK:
      mSourceStats = d->mSourceStats;
      break;
    default:
      break;
  }
  if (!alive.Get()) return false;
  if (IsFinished()) return true;
  switch (d->mTargetKind) {
    case CActionInfoSetStats::TARGET_OWNER:
      mTarget = own;
      mTargetFound = true;
      break;
    case CActionInfoSetStats::TARGET_EVENT_ENTITY:
      // Launched by no event there is no entity to look for: nothing is changed.
      if (mEventEntityId != -1) SendSearch(manager, mEventEntityId, nullptr, &mTargetRequest);
      break;
    default:
      if (!SendSearch(manager, -1, &d->mData.mTargetName, &mTargetRequest)) SetFinished(true);
      break;
  }
  return alive.Get() != nullptr;
}

bool CActionSetStats::Apply() {
  const CActionInfoSetStats* d = Info();
  CChannel* target = mTarget.Get();
  if (!target) return true;
  WeakPtr<CAction> alive(this);
  if (CStatsTable* stats = mSourceStats.Get()) {
    target->SendMessage(TMsgAddStats{stats});
    return alive.Get() != nullptr;
  }
  for (u32 id : d->mData.mStats) {
    // Each send may end either entity: the channels are looked at again every time.
    target = mTarget.Get();
    if (!target) break;
    if (d->mSourceKind == CActionInfoSetStats::SOURCE_VALUE) {
      target->SendMessage(TMsgSetStat{id, d->mSourceValue, false});
    } else if (CChannel* source = mSource.Get()) {
      TMsgGetStat get{id, false, 0.0f};
      source->SendMessage(get);
      if (!alive.Get()) return false;
      target = mTarget.Get();
      if (get.mAnswered && target) target->SendMessage(TMsgSetStat{id, get.mValue, false});
    }
    if (!alive.Get()) return false;
  }
  return true;
}

void CActionSetStats::TakeBack() {
  CChannel* target = mTarget.Get();
  CStatsTable* stats = mSourceStats.Get();
  if (target && stats && Info()->ModifiesByBlock()) target->SendMessage(TMsgRemoveStats{stats});
}

s32 CActionSetStats::DurationTicks() const {
  const CActionInfoSetStats* d = Info();
  switch (d->mDurationKind) {
    case CActionInfoSetStats::DURATION_OWNER_STAT: {
      const CEntity* owner = GetEntity();
      return TicksOfSeconds(owner ? owner->GetStat(d->mDurationStat, 0.0f) : 0.0f);
    }
    case CActionInfoSetStats::DURATION_TIME:
      return d->mTime < 0 ? -1 : TicksOfSeconds(double(d->mTime));
    case CActionInfoSetStats::DURATION_TEMPLATE_STAT: {
      const CStatsTable* stats = mSourceStats.Get();
      if (!stats) return -1;
      const s32 ms = ClampFloatToInt(truncf(stats->GetStat(d->mDurationStat, 0.0f)));
      return TicksOfSeconds(double(ms) / 1000.0);
    }
    default:
      return -1;
  }
}

void CActionSetStats::OnState(s32 state, u32 type, const void* message, CChannel*) {
  CStateLog log(*this);
  const CActionInfoSetStats* d = Info();
  switch (state) {
    case STATE_START:
      if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eStart", "OnUpdate");
        if (!Start() || IsFinished()) return;
        if (!Apply() || IsFinished()) return;
        if (d->mDurationKind != CActionInfoSetStats::DURATION_PERMANENT) ChangeState(STATE_WAITING);
        else SetFinished(true);
      }
      break;
    case STATE_WAITING:
      if (Is<TMsgActionEnterState>(type)) {
        log.Handled("eWaiting", "OnEnter");
        mTicksLeft = DurationTicks();
      } else if (Is<TMsgActionUpdateState>(type)) {
        log.Handled("eWaiting", "OnUpdate");
        if (mTicksLeft >= 0 && mTicksLeft-- <= 1) {
          WeakPtr<CAction> alive(this);
          TakeBack();
          if (alive.Get()) SetFinished(true);
        }
      }
      break;
    case GLOBAL_STATE:
      if (Is<TMsgEntityFound>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgEntityFound");
        const auto* found = static_cast<const TMsgEntityFound*>(message);
        if (!found->mEntity || found->mQueryId == -1) break;
        if (found->mQueryId == mSourceRequest) {
          mSource = &found->mEntity->mChannel;
          mSourceFound = true;
        } else if (found->mQueryId == mTargetRequest) {
          mTarget = &found->mEntity->mChannel;
          mTargetFound = true;
        }
      } else if (Is<TMsgNoMoreEntitiesFound>(type)) {
        log.Handled("GLOBAL_STATE", "OnMsg TMsgNoMoreEntitiesFound");
        const s32 query = static_cast<const TMsgNoMoreEntitiesFound*>(message)->mQueryId;
        if (query == -1) break;
        if ((query == mSourceRequest && !mSourceFound) || (query == mTargetRequest && !mTargetFound)) SetFinished(true);
      } else if (Is<TMsgCancelAction>(type) && static_cast<const TMsgCancelAction*>(message)->mActionId == GetId()) {
        log.Handled("GLOBAL_STATE", "OnCancel");
        if (d->mDurationKind != CActionInfoSetStats::DURATION_PERMANENT) TakeBack();
      }
      break;
    default:
      break;
  }
}

// ---- compare_stats ----

void CActionCompareStats::OnState(s32 state, u32 type, const void*, CChannel*) {
  CStateLog log(*this);
  if (state != STATE_DO_COMPARE || !Is<TMsgActionUpdateState>(type)) return;
  log.Handled("eDoCompare", "OnUpdate");
  const auto* d = static_cast<const CActionInfoCompareStats*>(GetInfo());
  const CEntity* owner = GetEntity();
  const float a = owner ? owner->GetStat(d->mData.mFirst, 0.0f) : 0.0f;
  const float b = owner ? owner->GetStat(d->mData.mSecond, 0.0f) : 0.0f;
  switch (d->mData.mCompare) {
    case CActionInfoCompareStats::EQUAL: mResult = a == b; break;
    case CActionInfoCompareStats::UNEQUAL: mResult = a != b; break;
    case CActionInfoCompareStats::GREATER: mResult = a > b; break;
    case CActionInfoCompareStats::GREATER_OR_EQUAL: mResult = a >= b; break;
    case CActionInfoCompareStats::LESSER: mResult = a < b; break;
    default: mResult = a <= b; break;
  }
  SetFinished(true);
}

}  // namespace qoz::game
