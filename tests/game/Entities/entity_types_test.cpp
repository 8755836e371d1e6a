#include <gtest/gtest.h>

#include <string>

#include "Entities/EntityTypes.h"

namespace qoz::game {
namespace {

TEST(EntityTypes, NamesAndColumnsOfTheTypeTable) {
  struct Row {
    const char* name;
    bool motor, avoidance, inventory, character;
  };
  const Row rows[] = {
      {"player", true, true, true, true},          {"network_player", true, true, true, true},
      {"enemy", true, true, true, true},           {"projectile", false, false, true, false},
      {"weapon", false, false, true, false},       {"spawn_point", true, false, true, false},
      {"trigger", true, false, false, false},      {"explosive_obstacle", true, true, true, false},
      {"body_part", false, false, true, false},    {"bank_item", false, false, true, false},
      {"tagged_area", true, false, true, false},   {"dummy", false, false, true, false},
  };
  for (s32 t = 0; t < 12; ++t) {
    SCOPED_TRACE(rows[t].name);
    EXPECT_EQ(GetEntityTypeFromName(rows[t].name), t);
    EXPECT_STREQ(GetEntityTypeName(t), rows[t].name);
    EXPECT_EQ(EntityTypeHasMotor(t), rows[t].motor);
    EXPECT_EQ(EntityTypeUsesAvoidance(t), rows[t].avoidance);
    EXPECT_EQ(EntityTypeHasInventory(t), rows[t].inventory);
    EXPECT_EQ(IsCharacterType(t), rows[t].character);
  }
  EXPECT_EQ(GetEntityTypeFromName("Weapon"), ENTITY_TYPE_WEAPON);
  EXPECT_EQ(GetEntityTypeFromName("weapons"), ENTITY_TYPE_NONE);
  EXPECT_EQ(GetEntityTypeFromName(nullptr), ENTITY_TYPE_NONE);
  for (s32 outside : {-1, 12, 13, 1000}) {
    EXPECT_STREQ(GetEntityTypeName(outside), "INVALID ENTITY TYPE");
    EXPECT_TRUE(EntityTypeHasMotor(outside));
    EXPECT_TRUE(EntityTypeUsesAvoidance(outside));
    EXPECT_TRUE(EntityTypeHasInventory(outside));
    EXPECT_FALSE(IsCharacterType(outside));
  }
}

TEST(EntityTypes, HitZones) {
  EXPECT_EQ(GetHitZoneByName("Head"), 0);
  EXPECT_EQ(GetHitZoneByName("hEAD"), 0);
  EXPECT_EQ(GetHitZoneByName("Headshot"), -1);
  EXPECT_EQ(GetHitZoneByName(nullptr), -1);
  EXPECT_EQ(GetHitZoneByShapeName("Bip01_HEAD_shape"), 0);
  EXPECT_EQ(GetHitZoneByShapeName("forehead"), 0);
  EXPECT_EQ(GetHitZoneByShapeName("torso"), -1);
  const std::string late = std::string(125, 'x') + "head";  // "he" at 126-127 only
  EXPECT_EQ(GetHitZoneByShapeName(late.c_str()), -1);
  const std::string inside = std::string(123, 'x') + "head";
  EXPECT_EQ(GetHitZoneByShapeName(inside.c_str()), 0);
}

TEST(EntityTypes, SmallNameTables) {
  EXPECT_EQ(GetFactionAllegianceFromName("Enemy"), FACTION_ENEMY);
  EXPECT_EQ(GetFactionAllegianceFromName("team"), FACTION_NONE);
  EXPECT_EQ(GetCrosshairKindByName("ASSAULT"), 1);
  EXPECT_EQ(GetCrosshairKindByName("sniper"), -1);
  EXPECT_STREQ(GetGenderName(1), "female");
  EXPECT_STREQ(GetGenderName(7), "UNKNOWN");
  EXPECT_EQ(GetActionEventByName("ON_EQUIP"), 2);
  EXPECT_STREQ(GetActionEventName(6), "");
}

}  // namespace
}  // namespace qoz::game
