#include "Entities/EntityTypes.h"

#include "sal/crt.h"

namespace qoz::game {

namespace {

constexpr const char* kTypeNames[ENTITY_TYPE_COUNT] = {
    "player",  "network_player",     "enemy",     "projectile", "weapon",      "spawn_point",
    "trigger", "explosive_obstacle", "body_part", "bank_item",  "tagged_area", "dummy",
};
constexpr const char* kFactionNames[] = {"ally", "enemy", "any"};
constexpr const char* kCrosshairNames[] = {"none", "assault", "ally"};
constexpr const char* kActionEventNames[] = {
    "on_create", "on_add", "on_equip", "on_target_hit", "on_target_damaged", "on_target_damage_confirmed",
};

template <u32 N>
s32 IndexOf(const char* const (&table)[N], const char* name) {
  if (!name) return -1;
  for (u32 i = 0; i < N; ++i)
    if (sal::StrICmp(table[i], name) == 0) return s32(i);
  return -1;
}

bool InTable(s32 type) { return type >= 0 && type < ENTITY_TYPE_COUNT; }

}  // namespace

EEntityType GetEntityTypeFromName(const char* name) { return EEntityType(IndexOf(kTypeNames, name)); }

const char* GetEntityTypeName(s32 type) { return InTable(type) ? kTypeNames[type] : "INVALID ENTITY TYPE"; }

bool EntityTypeHasMotor(s32 type) { return !InTable(type) || ((0x4E7u >> type) & 1u); }
bool EntityTypeUsesAvoidance(s32 type) { return !InTable(type) || ((0x87u >> type) & 1u); }
bool EntityTypeHasInventory(s32 type) { return type != ENTITY_TYPE_TRIGGER; }
bool IsCharacterType(s32 type) { return u32(type) < 3u; }

EFactionAllegiance GetFactionAllegianceFromName(const char* name) {
  return EFactionAllegiance(IndexOf(kFactionNames, name));
}

const char* GetFactionAllegianceName(s32 value) {
  return u32(value) < 3 ? kFactionNames[value] : "UNKNOWN FACTION ALLEGIANCE";
}

const char* GetGenderName(s32 gender) {
  if (gender == 0) return "male";
  if (gender == 1) return "female";
  return "UNKNOWN";
}

s32 GetCrosshairKindByName(const char* name) { return IndexOf(kCrosshairNames, name); }

s32 GetActionEventByName(const char* name) { return IndexOf(kActionEventNames, name); }

const char* GetActionEventName(s32 index) { return (index >= 0 && index < 6) ? kActionEventNames[index] : ""; }

int GetHitZoneByName(const char* name) { return (name && sal::StrICmp(name, "Head") == 0) ? 0 : -1; }

int GetHitZoneByShapeName(const char* name) {
  if (!name) return -1;
  char lower[128];
  u32 n = 0;
  for (; n < sizeof(lower) - 1 && name[n]; ++n) lower[n] = char(sal::ToLower(u8(name[n])));
  lower[n] = 0;
  return sal::StrStr(lower, "head") ? 0 : -1;
}

}  // namespace qoz::game
