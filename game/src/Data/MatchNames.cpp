#include "Data/MatchNames.h"

#include "Data/DataReaders.h"
#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr const char* kGameModes[] = {"SINGLEPLAYER", "MULTIPLAYER"};
constexpr const char* kMatchModes[] = {"TEAM_DEATHMATCH", "DEATHMATCH"};
constexpr const char* kMatchResults[] = {"winner", "loser", "tied"};
constexpr const char* kUnknown = "UNKNOWN";

// What a match mode implies for match-making, in EMatchMode order.
struct TMatchModeLimits {
  bool mTeams;
  s32 mMaxFactions;
  s32 mMinFactions;
  s32 mMaxPlayersForFaction;
  s32 mMinPlayersForFaction;
  s32 mMinPlayersToStart;
  s32 mMaxPartySize;
  const char* mIcon;
};
constexpr TMatchModeLimits kMatchModeLimits[] = {
    {true, 2, 1, 4, 1, 2, 4, "data/gui/uncompressed/team_deathmatch_icon.tex"},
    {false, 8, 1, 1, 1, 2, 1, "data/gui/uncompressed/free_for_all_icon.tex"},
};
constexpr TMatchModeLimits kNoMatchMode = {false, -1, -1, -1, -1, -1, -1, ""};

const TMatchModeLimits& LimitsOf(s32 matchMode) {
  return u32(matchMode) < sizeof kMatchModeLimits / sizeof kMatchModeLimits[0] ? kMatchModeLimits[matchMode]
                                                                               : kNoMatchMode;
}
constexpr const char* kTimeLimits[kTimeLimitCount] = {"NO",    "01:00", "01:30", "01:45", "02:00", "02:15",
                                                      "02:25", "02:30", "02:45", "03:00", "04:00", "05:00",
                                                      "06:00", "07:00", "08:00", "09:00", "10:00"};
constexpr const char* kScoreLimits[kScoreLimitCount] = {"NO",   "1000", "1500", "2000", "2500", "3000", "3500",
                                                        "4000", "4500", "5000", "5500", "6000", "6500", "7000",
                                                        "7500", "8000", "8500", "9000", "9500"};
constexpr const char* kEquipmentSlots[kEquipmentSlotCount] = {
    "weapon", "head",  "body",   "legs",  "gadget",      "elite",     "bank",      "skill",     "bundle",
    "armor",  "rental", "deals", "weapon_skin", "head_skin", "body_skin", "legs_skin", "gadget_skin", "armor_skin"};

template <u32 N>
s32 IndexOf(const char* const (&names)[N], const char* name) {
  if (!name) return -1;
  for (u32 i = 0; i < N; ++i)
    if (sal::StrICmp(names[i], name) == 0) return s32(i);
  return -1;
}

template <u32 N>
const char* NameOf(const char* const (&names)[N], s32 index, const char* outside) {
  return u32(index) < N ? names[index] : outside;
}

// Both list readers: the node's items (or the node itself) appended by name, "all" meaning every mode.
template <class TMode, u32 N>
bool ReadModeList(const resLock& node, dtl::vector<TMode>* out, const char* const (&names)[N]) {
  if (node.IsEmpty() || !out) return false;
  const bool array = node.GetType() == res::TYPE_ARRAY;
  const u32 count = array ? node.GetSize() : 1;
  for (u32 i = 0; i < count; ++i) {
    const char* name = ResReadString(array ? node.Item(i) : node, nullptr);
    if (name && sal::StrICmp(name, "all") == 0) {
      for (u32 mode = 0; mode < N; ++mode) out->push_back(TMode(mode));
      continue;
    }
    const s32 mode = IndexOf(names, name);
    if (mode >= 0) out->push_back(TMode(mode));
  }
  return !out->empty();
}

}  // namespace

const char* GameModeName(s32 gameMode) { return NameOf(kGameModes, gameMode, kUnknown); }
const char* MatchModeName(s32 matchMode) { return NameOf(kMatchModes, matchMode, kUnknown); }
s32 MatchResultFromName(const char* name) { return IndexOf(kMatchResults, name); }
const char* TimeLimitName(s32 index) { return NameOf(kTimeLimits, index, kUnknown); }
const char* ScoreLimitName(s32 index) { return NameOf(kScoreLimits, index, kUnknown); }

bool ReadGameModeList(const resLock& node, dtl::vector<EGameMode>* out) { return ReadModeList(node, out, kGameModes); }
bool ReadMatchModeList(const resLock& node, dtl::vector<EMatchMode>* out) {
  return ReadModeList(node, out, kMatchModes);
}

bool IsTeamMatchMode(s32 matchMode) { return LimitsOf(matchMode).mTeams; }
s32 MatchModeMaxFactions(s32 matchMode) { return LimitsOf(matchMode).mMaxFactions; }
s32 MatchModeMinFactions(s32 matchMode) { return LimitsOf(matchMode).mMinFactions; }
s32 MatchModeMaxPlayersForFaction(s32 matchMode) { return LimitsOf(matchMode).mMaxPlayersForFaction; }
s32 MatchModeMinPlayersForFaction(s32 matchMode) { return LimitsOf(matchMode).mMinPlayersForFaction; }
s32 MatchModeMinPlayersToStart(s32 matchMode) { return LimitsOf(matchMode).mMinPlayersToStart; }
s32 MatchModeMaxPartySize(s32 matchMode) { return LimitsOf(matchMode).mMaxPartySize; }
const char* MatchModeIcon(s32 matchMode) { return LimitsOf(matchMode).mIcon; }

s32 IsMatchModeAvailable(s32 gameMode, s32 matchMode) {
  if (gameMode == GAME_MODE_MULTIPLAYER) return matchMode == MATCH_MODE_TEAM_DEATHMATCH || matchMode == MATCH_MODE_DEATHMATCH;
  if (gameMode == GAME_MODE_SINGLEPLAYER) return matchMode == MATCH_MODE_DEATHMATCH;
  return 0;
}

s32 GameModeFromName(const char* name) { return IndexOf(kGameModes, name); }
s32 MatchModeFromName(const char* name) { return IndexOf(kMatchModes, name); }
s32 TimeLimitFromName(const char* name) { return IndexOf(kTimeLimits, name); }
s32 ScoreLimitFromName(const char* name) { return IndexOf(kScoreLimits, name); }
s32 FindEquipmentSlotType(const char* name) { return IndexOf(kEquipmentSlots, name); }
const char* GetEquipmentSlotTypeName(s32 slot) { return NameOf(kEquipmentSlots, slot, "INVALID"); }

}  // namespace qoz::game
