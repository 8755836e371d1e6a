#include "Missions/ObjectiveTypes.h"

#include "Missions/ObjectiveReaders.h"

namespace qoz::game {

namespace {

constexpr const char* kObjectiveTypes[kObjectiveTypeCount] = {"mission", "achievement", "event"};

constexpr const char* kConditionTypes[kObjectiveConditionTypeCount] = {
    "kills", "pickups", "stat", "death", "time", "buy", "run", "award", "results", "shoot_pressed",
    "player_undamaged", "equipment", "mission_event", "reload",
};

}  // namespace

s32 ObjectiveTypeFromName(const char* name) { return IndexOfName(kObjectiveTypes, name); }

s32 ObjectiveConditionTypeFromName(const char* name) { return IndexOfName(kConditionTypes, name); }

const char* ObjectiveTypeName(s32 type) { return u32(type) < kObjectiveTypeCount ? kObjectiveTypes[type] : "UNKNOWN"; }

const char* ObjectiveConditionTypeName(s32 type) {
  return u32(type) < kObjectiveConditionTypeCount ? kConditionTypes[type] : "UNKNOWN";
}

}  // namespace qoz::game
