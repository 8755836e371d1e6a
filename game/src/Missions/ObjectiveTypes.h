#pragma once
// The vocabulary of objectives: who owns one (a mission, an achievement, a live event), the fourteen
// kinds of condition an objective is made of, and the bounds every objective document is read within.
// Names compare without regard to case; an unknown name answers -1.
#include "qot/types.h"

namespace qoz::game {

enum EObjectiveType : s32 {
  OBJECTIVE_TYPE_NONE = -1,
  OBJECTIVE_TYPE_MISSION = 0,
  OBJECTIVE_TYPE_ACHIEVEMENT = 1,
  OBJECTIVE_TYPE_EVENT = 2,
};
constexpr u32 kObjectiveTypeCount = 3;

enum EObjectiveConditionType : s32 {
  CONDITION_TYPE_NONE = -1,
  CONDITION_TYPE_KILLS = 0,
  CONDITION_TYPE_PICKUPS = 1,
  CONDITION_TYPE_STAT = 2,
  CONDITION_TYPE_DEATH = 3,
  CONDITION_TYPE_TIME = 4,
  CONDITION_TYPE_BUY = 5,
  CONDITION_TYPE_RUN = 6,
  CONDITION_TYPE_AWARD = 7,
  CONDITION_TYPE_RESULTS = 8,
  CONDITION_TYPE_SHOOT_PRESSED = 9,
  CONDITION_TYPE_PLAYER_UNDAMAGED = 10,
  CONDITION_TYPE_EQUIPMENT = 11,
  CONDITION_TYPE_MISSION_EVENT = 12,
  CONDITION_TYPE_RELOAD = 13,
};
constexpr u32 kObjectiveConditionTypeCount = 14;

// "mission", "achievement", "event".
s32 ObjectiveTypeFromName(const char* name);
// "kills" ... "reload", in the order of EObjectiveConditionType.
s32 ObjectiveConditionTypeFromName(const char* name);
// The name of the value; "UNKNOWN" outside the table.
const char* ObjectiveTypeName(s32 type);
const char* ObjectiveConditionTypeName(s32 type);

// A tag list of a description holds at most this many tags: a mission's filters are tested against
// every mission of the library, so their length multiplies.
constexpr u32 kMaxObjectiveTags = 64;
// Lists of items, names, slots and awards of one description.
constexpr u32 kMaxObjectiveListLength = 256;
// Condition entries of one objective over all its sets: a failure that resets every condition can
// be reported again by each of them in turn, so this bounds both the depth and the work of that chain.
constexpr u32 kMaxObjectiveConditions = 256;

}  // namespace qoz::game
