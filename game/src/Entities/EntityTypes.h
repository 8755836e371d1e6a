#pragma once
// The kinds of entity and the small name tables that data files use to name them, their factions,
// genders, crosshairs and action events. Name look-ups ignore case.
#include "qot/types.h"

namespace qoz::game {

enum EEntityType : s32 {
  ENTITY_TYPE_NONE = -1,
  ENTITY_TYPE_PLAYER = 0,
  ENTITY_TYPE_NETWORK_PLAYER = 1,
  ENTITY_TYPE_ENEMY = 2,
  ENTITY_TYPE_PROJECTILE = 3,
  ENTITY_TYPE_WEAPON = 4,
  ENTITY_TYPE_SPAWN_POINT = 5,
  ENTITY_TYPE_TRIGGER = 6,
  ENTITY_TYPE_EXPLOSIVE_OBSTACLE = 7,
  ENTITY_TYPE_BODY_PART = 8,
  ENTITY_TYPE_BANK_ITEM = 9,
  ENTITY_TYPE_TAGGED_AREA = 10,
  ENTITY_TYPE_DUMMY = 11,
  ENTITY_TYPE_COUNT = 12,
  // The "default" entry of an action map, and any type in a weapon's projectile table.
  ENTITY_TYPE_ANY = 13,
};

// The named points of an entity that visibility checks and aiming ask for.
enum EEntityZone : s32 {
  ZONE_CAMERA_EYE = 0,
  ZONE_CAMERA_DIR = 1,
  ZONE_WEAPON_CANNON = 2,
  ZONE_TORSO = 3,
  ZONE_HEAD = 4,
  ZONE_ROOT = 5,
  ZONE_AIM_REF = 6,
};

// -1 for an unknown or null text.
EEntityType GetEntityTypeFromName(const char* name);
// "INVALID ENTITY TYPE" outside 0 to 11.
const char* GetEntityTypeName(s32 type);
// Values outside 0 to 11 (-1 included) answer yes to the three below.
bool EntityTypeHasMotor(s32 type);
bool EntityTypeUsesAvoidance(s32 type);
bool EntityTypeHasInventory(s32 type);
// The player, network players and enemies; -1 is none.
bool IsCharacterType(s32 type);

enum EFactionAllegiance : s32 {
  FACTION_NONE = -1,
  FACTION_ALLY = 0,
  FACTION_ENEMY = 1,
  FACTION_ANY = 2,
};
EFactionAllegiance GetFactionAllegianceFromName(const char* name);
// "ally", "enemy", "any"; "UNKNOWN FACTION ALLEGIANCE" for any other value.
const char* GetFactionAllegianceName(s32 value);

// "male" for 0, "female" for 1, "UNKNOWN" otherwise.
const char* GetGenderName(s32 gender);

// The HUD's crosshair table: "none", "assault", "ally"; -1 for another text.
s32 GetCrosshairKindByName(const char* name);

// "on_create", "on_add", "on_equip", "on_target_hit", "on_target_damaged",
// "on_target_damage_confirmed"; -1 for another text, "" for another index.
s32 GetActionEventByName(const char* name);
const char* GetActionEventName(s32 index);

// 0 for "Head" in any letter case, else -1.
int GetHitZoneByName(const char* name);
// 0 when the first 127 characters of the shape name hold "head" in any letter case, else -1.
int GetHitZoneByShapeName(const char* name);

}  // namespace qoz::game
