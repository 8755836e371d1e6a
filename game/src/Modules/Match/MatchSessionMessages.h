#pragma once
// The level's questions the match session module answers on the level's "Level" channel, and the
// word that the game session is being let go of, on "Application".
#include "Level/MatchMessages.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::game {

// One match tick is 33 ms of match time.
struct TMsgQueryMatchTicks {
  s32 mTicks = 0;  // out
};
struct TMsgQueryLevelStatus {
  s32 mStatus = -1;  // out
};
struct TMsgFreeSession {};

// TMsgFillPlayerStatusOnMigration is the match's (Level/MatchMessages.h).
// After the saved level state was handed back (TMsgRestoreLevelCacheData).
struct TMsgLevelCacheDataRestored {};

}  // namespace qoz::game
