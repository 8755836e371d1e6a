#include "Data/MatchNames.h"

#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr const char* kGameModes[] = {"SINGLEPLAYER", "MULTIPLAYER"};
constexpr const char* kMatchModes[] = {"TEAM_DEATHMATCH", "DEATHMATCH"};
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

}  // namespace

s32 GameModeFromName(const char* name) { return IndexOf(kGameModes, name); }
s32 MatchModeFromName(const char* name) { return IndexOf(kMatchModes, name); }
s32 TimeLimitFromName(const char* name) { return IndexOf(kTimeLimits, name); }
s32 ScoreLimitFromName(const char* name) { return IndexOf(kScoreLimits, name); }
s32 FindEquipmentSlotType(const char* name) { return IndexOf(kEquipmentSlots, name); }

}  // namespace qoz::game
