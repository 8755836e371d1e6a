#pragma once
// The names that game documents use for game modes, match modes, match limits and equipment slots,
// compared without regard to case. Unknown names answer -1.
#include "qot/types.h"

namespace qoz::game {

enum EGameMode : s32 { GAME_MODE_SINGLEPLAYER = 0, GAME_MODE_MULTIPLAYER = 1 };
enum EMatchMode : s32 { MATCH_MODE_TEAM_DEATHMATCH = 0, MATCH_MODE_DEATHMATCH = 1 };

constexpr u32 kTimeLimitCount = 17;
constexpr u32 kScoreLimitCount = 19;
constexpr u32 kEquipmentSlotCount = 18;

// "SINGLEPLAYER", "MULTIPLAYER".
s32 GameModeFromName(const char* name);
// "TEAM_DEATHMATCH", "DEATHMATCH".
s32 MatchModeFromName(const char* name);
// "NO", "01:00" ... "10:00" (17 names).
s32 TimeLimitFromName(const char* name);
// "NO", "1000" ... "9500" in steps of 500 (19 names).
s32 ScoreLimitFromName(const char* name);
// "weapon" (0) ... "armor_skin" (17).
s32 FindEquipmentSlotType(const char* name);

}  // namespace qoz::game
