#include "Actions/TimeStats.h"

#include <math.h>

#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "res/EType.h"

namespace qoz::game {

namespace {

// No part of a reload or a swap waits longer than an hour of ticks, so three parts add up safely.
constexpr s32 kMaxPartTicks = 30 * 3600;

// A stat name is written bare or quoted, as every other name of a description may be.
bool IsName(const resLock& cell) { return cell.GetType() == res::TYPE_ID || cell.GetType() == res::TYPE_STRING; }

u32 ReadStatName(const resLock& cell) {
  const qot::HashStringNS name = cell.AsId(qot::HashStringNS());
  // A name that is no stat is a duration of 0, which the invalid id reads as.
  return name.IsEmpty() ? kInvalidStatId : FindStatId(name.c_str());
}

}  // namespace

bool TTimeStats::Load(const resLock& value) {
  mCount = 0;
  if (value.GetType() == res::TYPE_ARRAY) {
    const u32 n = value.GetSize();
    if (n == 0 || n > kMax) return false;
    for (u32 i = 0; i < n; ++i) {
      if (!IsName(value.Item(i))) return false;
      mIds[mCount++] = ReadStatName(value.Item(i));
    }
    return true;
  }
  if (!IsName(value)) return false;
  mIds[mCount++] = ReadStatName(value);
  return true;
}

void TTimeStats::Ticks(const CEntity* entity, float speed, s32& total, s32& last) const {
  if (!(speed > 0.0f) || !isfinite(speed)) speed = 1.0f;
  total = last = 0;
  for (u32 i = 0; i < mCount; ++i) {
    const float seconds = entity ? entity->GetStat(mIds[i], 0.0f) : 0.0f;
    const float ticks = truncf(seconds / speed * 30.0f);
    last = ticks > 0.0f ? (ticks < float(kMaxPartTicks) ? s32(ticks) : kMaxPartTicks) : 0;
    total += last;
  }
}

}  // namespace qoz::game
