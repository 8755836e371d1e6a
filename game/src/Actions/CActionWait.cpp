#include "Actions/CActionWait.h"

#include <limits.h>
#include <math.h>

#include "Data/DataReaders.h"
#include "Data/GameMath.h"
#include "Data/StatsMessages.h"
#include "Entities/CEntity.h"
#include "Entities/ComponentMessages.h"
#include "Game/CChannel.h"

namespace qoz::game {

namespace {

using TName = qot::HashStringNS;

u32 StatOf(const resLock& lock) {
  const TName name = lock.AsId(TName());
  return name.IsEmpty() ? kInvalidStatId : GetStatId(name);
}

}  // namespace

bool CActionInfoWait::Load(const char* name, const resLock& value) {
  if (!CActionInfo::Load(name, value)) return false;
  const resLock time = value.DictFind("time");
  if (!time.IsEmpty()) {
    ResReadRange(&mTime, time, 0.0f, 0.0f);
    if (!isfinite(mTime.first) || !isfinite(mTime.second)) return false;
  }
  const resLock timeStat = value.DictFind("time_stat");
  if (timeStat.IsValid() && timeStat.cell->IsCellArray()) {
    if (timeStat.GetSize() > 0) mTimeStat = StatOf(timeStat.Item(0));
    if (timeStat.GetSize() > 1) mSpreadStat = StatOf(timeStat.Item(1));
  } else if (!timeStat.IsEmpty()) {
    mTimeStat = StatOf(timeStat);
  }
  const resLock percentage = value.DictFind("percentage_stat");
  if (!percentage.IsEmpty()) mPercentageStat = StatOf(percentage);
  const resLock mode = value.DictFind("percent_mode");
  if (!mode.IsEmpty()) {
    const TName id = mode.AsId(TName());
    if (id == TName("increasing")) mPercentMode = PERCENT_INCREASING;
    else if (id == TName("decreasing")) mPercentMode = PERCENT_DECREASING;
    else return false;
  }
  const resLock reset = value.DictFind("reset_on_event");
  if (!reset.IsEmpty()) {
    mResetEvent = GetActionEventFromName(reset.AsId(TName()).c_str());
    if (mResetEvent < 0) return false;
  }
  return true;
}

bool CActionWait::Init(s32 id, const CActionInfo* info, CActionManager* manager) {
  if (!CAction::Init(id, info, manager)) return false;
  const CActionInfoWait* d = Info();
  const CEntity* entity = GetEntity();
  auto stat = [entity](u32 statId) { return entity && statId != kInvalidStatId ? entity->GetStat(statId, 0.0f) : 0.0f; };
  s32 ticks = 0;
  if (d->mTimeStat == kInvalidStatId) {
    const float sample = RandomAround(TMathVec2(d->mTime.first, d->mTime.second));
    // -1 waits until something else ends the action.
    ticks = sample == -1.0f ? INT_MAX : ClampFloatToInt(truncf(sample * CActionInfo::kTicksPerSecond));
  } else if (d->mSpreadStat == kInvalidStatId) {
    ticks = ClampFloatToInt(truncf(stat(d->mTimeStat) * CActionInfo::kTicksPerSecond));
  } else {
    const float sample = RandomAround(TMathVec2(stat(d->mTimeStat), stat(d->mSpreadStat)));
    ticks = ClampFloatToInt(truncf(sample * CActionInfo::kTicksPerSecond));
  }
  // Any time below one tick ends at the first update alike; 0 keeps the count from going under.
  if (ticks < 0) ticks = 0;
  mRemaining = mTotal = ticks;
  CChannel* own = manager->GetEntityChannel();
  // Subscribed before the bar is told: a listener of the stat may end the entity and its channel.
  if (own && d->mResetEvent >= 0) own->RegisterCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
  if (own && d->mPercentageStat != kInvalidStatId) own->SendMessage(TMsgSetStat{d->mPercentageStat, 0.0f, false});
  return true;
}

void CActionWait::Unsubscribe(CChannel* own, CChannel*) {
  if (own) own->RemoveCallback<TMsgActionEvent>(this, &CAction::HandleMessage);
}

void CActionWait::OnState(s32 state, u32 type, const void* message, CChannel* channel) {
  CStateLog log(*this);
  if (state != STATE_WAITING) return;
  if (Is<TMsgActionEvent>(type)) {
    if (static_cast<const TMsgActionEvent*>(message)->mEvent != Info()->mResetEvent) return;
    log.Handled("eWaiting", "OnMsg TMsgActionEvent");
    mRemaining = mTotal;
  } else if (Is<TMsgActionUpdateState>(type)) {
    log.Handled("eWaiting", "OnUpdate");
    const s32 old = mRemaining;
    mRemaining = old - 1;
    // Finish before telling the stat: its listeners may end the entity, and this action with it.
    if (mRemaining < 1) SetFinished(true);
    const u32 percentage = Info()->mPercentageStat;
    if (percentage != kInvalidStatId && channel) {
      const float x = old >= 2 ? 1.0f - float(mRemaining) / float(mTotal) : 1.0f;
      const float v = Info()->mPercentMode == CActionInfoWait::PERCENT_INCREASING ? x : 1.0f - x;
      channel->SendMessage(TMsgSetStat{percentage, v, false});
    }
  }
}

}  // namespace qoz::game
