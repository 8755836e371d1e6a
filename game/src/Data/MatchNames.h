#pragma once
// The names that game documents use for game modes, match modes, match results, match limits and
// equipment slots, compared without regard to case. Unknown names answer -1. Beside the names, what
// each match mode implies for match-making: teams, how many factions and players, the party that may
// enter together, and which match modes a game mode offers.
#include "qot/dtl/vector.h"
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::game {

enum EGameMode : s32 { GAME_MODE_SINGLEPLAYER = 0, GAME_MODE_MULTIPLAYER = 1 };
enum EMatchMode : s32 { MATCH_MODE_TEAM_DEATHMATCH = 0, MATCH_MODE_DEATHMATCH = 1 };
enum EMatchResult : s32 { MATCH_RESULT_WINNER = 0, MATCH_RESULT_LOSER = 1, MATCH_RESULT_TIED = 2 };

constexpr u32 kTimeLimitCount = 17;
constexpr u32 kScoreLimitCount = 19;
constexpr u32 kEquipmentSlotCount = 18;

// "SINGLEPLAYER", "MULTIPLAYER".
s32 GameModeFromName(const char* name);
// "TEAM_DEATHMATCH", "DEATHMATCH".
s32 MatchModeFromName(const char* name);
// "UNKNOWN" for a value outside the table.
const char* GameModeName(s32 gameMode);
const char* MatchModeName(s32 matchMode);
// "winner", "loser", "tied".
s32 MatchResultFromName(const char* name);

// Appends the modes a list node names: an array item by item, any other node as one item; "all"
// appends both modes (0, then 1), an unknown name nothing. True when the list holds a mode afterwards,
// counting those it held before; false, appending nothing, for an empty lock or a null list.
bool ReadGameModeList(const resLock& node, dtl::vector<EGameMode>* out);
bool ReadMatchModeList(const resLock& node, dtl::vector<EMatchMode>* out);

bool IsTeamMatchMode(s32 matchMode);
// Factions are teams, or single players where there are no teams. -1 for a value outside the table.
s32 MatchModeMaxFactions(s32 matchMode);
s32 MatchModeMinFactions(s32 matchMode);
s32 MatchModeMaxPlayersForFaction(s32 matchMode);
s32 MatchModeMinPlayersForFaction(s32 matchMode);
s32 MatchModeMinPlayersToStart(s32 matchMode);
// The largest party that may enter a match of the mode together.
s32 MatchModeMaxPartySize(s32 matchMode);
// The mode's icon file; the empty text outside the table.
const char* MatchModeIcon(s32 matchMode);
// A party never holds more members than this, whatever the mode.
constexpr s32 MaxPartySize() { return 4; }
// 1 when the match mode may be chosen in the game mode: both online, deathmatch alone against bots.
s32 IsMatchModeAvailable(s32 gameMode, s32 matchMode);

// "NO", "01:00" ... "10:00" (17 names).
s32 TimeLimitFromName(const char* name);
// "NO", "1000" ... "9500" in steps of 500 (19 names).
s32 ScoreLimitFromName(const char* name);
// The option's name; "UNKNOWN" outside the table (a negative index counts as past its end).
const char* TimeLimitName(s32 index);
const char* ScoreLimitName(s32 index);
// "weapon" (0) ... "armor_skin" (17).
s32 FindEquipmentSlotType(const char* name);
// The slot type's name; "INVALID" outside the table.
const char* GetEquipmentSlotTypeName(s32 slot);

}  // namespace qoz::game
