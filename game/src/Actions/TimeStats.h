#pragma once
// The durations a reload or a weapon swap takes, named by the entity's stats.
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

class CEntity;

// "stat_time": one stat name or an array of one to three; each names a duration in seconds.
struct TTimeStats {
  static constexpr u32 kMax = 3;
  u32 mIds[kMax] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  u32 mCount = 0;
  // False for an empty array, more than three names or a cell that is no name nor array of names.
  bool Load(const resLock& value);
  // Each part's seconds divided by the speed, as ticks truncated; the sum goes to total, the last
  // part's ticks to last. A speed that is not a positive number counts as 1.
  void Ticks(const CEntity* entity, float speed, s32& total, s32& last) const;
};

}  // namespace qoz::game
