// The level table: levels, tiers and grind bonuses by XP, match bonuses by mode and outcome, and the
// per-level locations with their weights, picks and bot counts; what a damaged document leaves.
#include <cmath>
#include <map>
#include <random>

#include "Data/CLocationsRegistry.h"
#include "Data/GameMath.h"
#include "ProfileFixture.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;

std::string Levels(const std::string& levels, const std::string& rest = ".match_bonus { }") {
  return "{ .levels [ " + levels + " ] " + rest + " }";
}

TEST_F(ProfileTest, LevelsFollowTheXpThresholds) {
  CPlayerProgression* t = UseProgression(Levels("{ .level 1 .xp 0 } { .xp 100 .grind_bonus 7 } { .xp 250 }"));
  const std::pair<u32, u32> levels[] = {{0, 1}, {99, 1}, {100, 2}, {249, 2}, {250, 3}, {10000, 3}, {0xFFFFFFFFu, 3}};
  for (const auto& [xp, level] : levels) EXPECT_EQ(t->GetLevelForXP(xp), level) << xp;
  EXPECT_EQ(t->GetNumLevels(), 3u);
  EXPECT_EQ(t->GetMaxXP(), 250u);
  const std::pair<u32, u32> thresholds[] = {{0, 0}, {1, 0}, {2, 100}, {3, 250}, {99, 250}};
  for (const auto& [level, xp] : thresholds) EXPECT_EQ(t->GetXPForLevel(level), xp) << level;
  const std::pair<u32, u32> bonuses[] = {{0, 0}, {1, 0}, {2, 7}, {3, 0}, {99, 0}};
  for (const auto& [level, grind] : bonuses) EXPECT_EQ(t->GetGrindBonus(level), grind) << level;

  // One level: every XP reaches it; a first level above 0 still does; an empty table has none.
  t = UseProgression(Levels("{ .xp 50 }"));
  EXPECT_EQ(t->GetLevelForXP(0), 1u);
  EXPECT_EQ(t->GetLevelForXP(100000), 1u);
  t = UseProgression(Levels("{ .xp 50 } { .xp 80 }"));
  EXPECT_EQ(t->GetLevelForXP(0), 1u);
  t = UseProgression(Levels(""));
  EXPECT_EQ(t->GetNumLevels(), 0u);
  const u32 none[] = {t->GetLevelForXP(5), t->GetXPForLevel(1), t->GetMaxXP(), t->GetTierForXP(5),
                      t->GetTierForLevel(1), t->GetLevelsToNextTier(1), t->GetGrindBonus(1), t->GetBotCount(1)};
  for (u32 value : none) EXPECT_EQ(value, 0u);
}

TEST_F(ProfileTest, TiersCarryOverAndCountToTheNext) {
  CPlayerProgression* t = UseProgression(
      Levels("{ .xp 0 .tier 1 } { .xp 100 } { .xp 200 } { .xp 300 .tier 2 } { .xp 400 }"));
  const u32 tiers[] = {1, 1, 1, 2, 2};
  for (u32 level = 1; level <= 5; ++level) EXPECT_EQ(t->GetTierForLevel(level), tiers[level - 1]) << level;
  const std::pair<u32, u32> toNext[] = {{1, 3}, {2, 2}, {3, 1}, {4, 0}, {5, 0}, {0, 4}, {60, 0}};
  for (const auto& [level, count] : toNext) EXPECT_EQ(t->GetLevelsToNextTier(level), count) << level;
  // Below the first threshold: the first level's tier; a table starting without a tier is in tier 1.
  t = UseProgression(Levels("{ .xp 50 .tier 3 } { .xp 60 .tier 4 }"));
  EXPECT_EQ(t->GetTierForXP(10), 3u);
  t = UseProgression(Levels("{ .xp 0 } { .xp 60 .tier 4 }"));
  EXPECT_EQ(t->GetTierForLevel(1), 1u);
}

// Thresholds that do not rise (a damaged table): the searches answer what the plain scans of the
// level table answer.
TEST_F(ProfileTest, LevelAndTierSearchesMatchTheScansOnAnyThresholds) {
  std::mt19937 random(163);
  for (int round = 0; round < 40; ++round) {
    const u32 n = 1 + random() % 12;
    std::vector<u32> xp(n), tier(n);
    std::string text;
    for (u32 i = 0; i < n; ++i) {
      xp[i] = random() % 50;
      tier[i] = 1 + random() % 4;
      text += "{ .xp " + std::to_string(xp[i]) + " .tier " + std::to_string(tier[i]) + " } ";
    }
    const CPlayerProgression* t = UseProgression(Levels(text));
    for (u32 x = 0; x < 55; ++x) {
      u32 level = n;
      for (u32 i = 1; n >= 2 && i < n; ++i)
        if (xp[i] > x) {
          level = i;
          break;
        }
      u32 tierOf = tier[0];
      for (u32 i = n; i-- > 0;)
        if (xp[i] <= x) {
          tierOf = tier[i];
          break;
        }
      ASSERT_EQ(t->GetLevelForXP(x), level) << text << " xp " << x;
      ASSERT_EQ(t->GetTierForXP(x), tierOf) << text << " xp " << x;
    }
  }
}

TEST_F(ProfileTest, MatchBonusesByModeTierAndOutcome) {
  CPlayerProgression* t = UseProgression(Levels(
      "{ .xp 0 }",
      ".match_bonus { .SINGLEPLAYER { .DEATHMATCH {"
      "    .win [ { .tier 1 .grind 100 .xp 50 } { .grind 999 } { .tier 2 .grind 200 } { .tier 1 .xp 55 } ]"
      "    .THIRD_PLACE [ { .tier 1 .grind 30 } ] .fifth_place [ { .tier 1 .grind 9 } ] } }"
      "  .COOP { .DEATHMATCH { .win [ { .tier 1 .grind 1 } ] } } .MULTIPLAYER { .CAPTURE { } } }"));
  CPlayerProgression::TMatchBonuses bonuses;
  ASSERT_TRUE(t->GetMatchBonuses(1, GAME_MODE_SINGLEPLAYER, MATCH_MODE_DEATHMATCH, &bonuses));
  // A second element for the same tier updates what it names; an element without tier is skipped.
  EXPECT_EQ(bonuses.mBonus[MATCH_BONUS_WIN].mGrind, 100u);
  EXPECT_EQ(bonuses.mBonus[MATCH_BONUS_WIN].mXP, 55u);
  EXPECT_EQ(bonuses.mBonus[MATCH_BONUS_THIRD_PLACE].mGrind, 30u);
  EXPECT_EQ(bonuses.mBonus[MATCH_BONUS_LOSE].mGrind, 0u);
  ASSERT_TRUE(t->GetMatchBonuses(2, GAME_MODE_SINGLEPLAYER, MATCH_MODE_DEATHMATCH, &bonuses));
  EXPECT_EQ(bonuses.mBonus[MATCH_BONUS_WIN].mGrind, 200u);
  EXPECT_EQ(bonuses.mBonus[MATCH_BONUS_WIN].mXP, 0u);
  // Unknown modes and tiers find nothing and leave the answer alone.
  bonuses.mBonus[0].mGrind = 77;
  EXPECT_FALSE(t->GetMatchBonuses(3, GAME_MODE_SINGLEPLAYER, MATCH_MODE_DEATHMATCH, &bonuses));
  EXPECT_FALSE(t->GetMatchBonuses(1, GAME_MODE_SINGLEPLAYER, MATCH_MODE_TEAM_DEATHMATCH, &bonuses));
  EXPECT_FALSE(t->GetMatchBonuses(1, GAME_MODE_MULTIPLAYER, MATCH_MODE_DEATHMATCH, &bonuses));
  EXPECT_EQ(bonuses.mBonus[0].mGrind, 77u);
  EXPECT_EQ(MatchBonusKindFromName("Fourth_Place_Onward"), MATCH_BONUS_FOURTH_PLACE_ONWARD);
  EXPECT_EQ(MatchBonusKindFromName("fifth_place"), -1);
}

TEST_F(ProfileTest, ADamagedDocumentLeavesWhatItCouldRead) {
  struct Case {
    const char* text;
    bool result;
    u32 levels;
    bool locations;
  } cases[] = {
      {"{ .levels [ { .xp 0 } ] .match_bonus { } .match_config [ { .bot_count 2 } ] }", true, 1, true},
      {"{ .levels [ ] .match_bonus { } .match_config [ { .bot_count 2 } ] }", false, 0, false},
      {"{ .levels { .a 1 } .match_bonus { } }", false, 0, false},
      {"{ .match_bonus { } }", false, 0, false},
      // Levels without match bonuses stay; the locations are then not read.
      {"{ .levels [ { .xp 0 } { .xp 9 } ] .match_config [ { .bot_count 2 } ] }", false, 2, false},
      {"{ .levels [ { .xp 0 } ] .match_bonus [ 1 ] .match_config [ { .bot_count 2 } ] }", false, 1, false},
      {"{ .levels [ { .xp \"many\" .tier -3 } 7 ] .match_bonus { } .match_config 5 }", true, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CPlayerProgression* t = CPlayerProgression::Get();
    t->Clear();
    EXPECT_EQ(t->Load(Doc(c.text)), c.result);
    EXPECT_EQ(t->GetNumLevels(), c.levels);
    EXPECT_EQ(t->GetBotCount(1), c.locations ? 2u : 0u);
  }
  EXPECT_FALSE(CPlayerProgression::Get()->Load(resLock()));
}

class ProgressionLocationsTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    mFiles.Write("data/levels/locations.bin",
                 "{ .locations [ { .name Inkpot } { .name Inkwell } { .name Attic .developer_mode true }"
                 " { .name Bindery } ] }");
    ASSERT_TRUE(CLocationsRegistry::Get()->Load());
    ASSERT_EQ(CLocationsRegistry::Get()->GetNumAvailableLocations(), 3u);
  }
  CPlayerProgression* Configs(const std::string& configs) {
    return UseProgression(Levels("{ .xp 0 } { .xp 10 } { .xp 20 } { .xp 30 } { .xp 40 } { .xp 50 } { .xp 60 }",
                                 ".match_bonus { } .match_config [ " + configs + " ]"));
  }
  static std::map<std::string, float> Weights(const CPlayerProgression* t, u32 level) {
    std::map<std::string, float> out;
    for (const auto& w : t->GetLocationsByLevel()[level - 1].mWeights) out[w.first.c_str()] = w.second;
    return out;
  }
  static int gDraw;
  static int Draw() { return gDraw; }
};
int ProgressionLocationsTest::gDraw = 0;

TEST_F(ProgressionLocationsTest, WeightsListedOtherAndDefault) {
  const CPlayerProgression* t = Configs(
      "{ .locations { .other 3.0 } .bot_count 4 }"
      "{ .locations { } }"
      "{ }"
      "{ .locations { .Inkwell 2 .Bindery 1 } .bot_count 1 }"
      "{ .locations { .Inkwell 2 .other 0.5 .Nowhere 1 } }"
      "{ .locations { .Inkwell 0 .Bindery 2 .Inkpot -1 } }"
      "{ .locations { .other 0 } }"
      "{ .locations { .other -2 } }");
  using W = std::map<std::string, float>;
  EXPECT_EQ(Weights(t, 1), (W{{"Inkpot", 3}, {"Inkwell", 3}, {"Bindery", 3}}));
  EXPECT_EQ(t->GetLocationsByLevel()[0].mTotal, 9.0f);
  EXPECT_EQ(Weights(t, 2), (W{{"Inkpot", 1}, {"Inkwell", 1}, {"Bindery", 1}}));
  EXPECT_EQ(Weights(t, 3), (W{{"Inkpot", 1}, {"Inkwell", 1}, {"Bindery", 1}}));
  EXPECT_EQ(Weights(t, 4), (W{{"Inkwell", 2}, {"Bindery", 1}}));
  // A name that is not a location is kept as listed; "other" fills the available ones only.
  EXPECT_EQ(Weights(t, 5), (W{{"Inkwell", 2}, {"Nowhere", 1}, {"Inkpot", 0.5f}, {"Bindery", 0.5f}}));
  // A negative weight is not stored but counts in the total.
  EXPECT_EQ(Weights(t, 6), (W{{"Inkwell", 0}, {"Bindery", 2}}));
  EXPECT_EQ(t->GetLocationsByLevel()[5].mTotal, 1.0f);
  // "other" alone at 0 or below: every available location at 1, none locked.
  for (u32 level : {7u, 8u}) {
    EXPECT_EQ(Weights(t, level), (W{{"Inkpot", 1}, {"Inkwell", 1}, {"Bindery", 1}}));
    EXPECT_EQ(t->GetLocationsByLevel()[level - 1].mTotal, 3.0f);
    EXPECT_FALSE(t->IsLocationLocked(TName("Inkpot"), level));
  }

  EXPECT_EQ(t->GetBotCount(1), 4u);
  EXPECT_EQ(t->GetBotCount(4), 1u);
  EXPECT_EQ(t->GetBotCount(0), 0u);
  EXPECT_EQ(t->GetBotCount(9), 0u);
  EXPECT_TRUE(t->IsLocationLocked(TName("Inkpot"), 0));
  EXPECT_TRUE(t->IsLocationLocked(TName("Inkpot"), 9));
  EXPECT_TRUE(t->IsLocationLocked(TName("Inkpot"), 4));
  EXPECT_FALSE(t->IsLocationLocked(TName("INKWELL"), 4));
  EXPECT_TRUE(t->IsLocationLocked(TName("Inkwell"), 6));  // weight 0
  EXPECT_FALSE(t->IsLocationLocked(TName("Inkpot"), 1));
  EXPECT_EQ(t->GetFirstLevelWithLocation(TName("Bindery")), 1u);
  EXPECT_EQ(t->GetFirstLevelWithLocation(TName("Nowhere")), 5u);
  EXPECT_EQ(t->GetFirstLevelWithLocation(TName("Attic")), 0u);
}

TEST_F(ProgressionLocationsTest, PicksFollowTheWeightsInNameOrder) {
  const CPlayerProgression* t = Configs(
      "{ .locations { .Inkwell 1 .Bindery 3 } }"
      "{ .locations { .Inkwell 0 .Bindery 0 } }"
      "{ .locations { .Nowhere 1 } }"
      "{ .locations { .Inkwell 0 .Bindery 1 .Inkpot -1 } }");
  const TRandomSource old = SetRandomSource(&Draw);
  // In name order Bindery (position 2 among Inkpot, Inkwell, Bindery) takes the draws below 0.75,
  // Inkwell (position 1) the rest.
  struct Case {
    u32 level;
    float r;
    s32 position;
  } cases[] = {{1, 0.0f, 2}, {1, 0.7f, 2}, {1, 0.76f, 1}, {1, 0.999f, 1},
               {2, 0.5f, 2},  // nothing to draw: the first entry in name order
               {3, 0.1f, 0},  // not an available location
               {4, 0.3f, 2},  // a total of 0: the first entry
               {0, 0.1f, 0}, {9, 0.1f, 0}};
  for (const Case& c : cases) {
    gDraw = int(c.r * 2147483648.0);
    EXPECT_EQ(t->PickLocation(c.level), c.position) << c.level << " " << c.r;
  }
  SetRandomSource(old);
}

TEST_F(ProgressionLocationsTest, WeightsBeyondTheFloatRangeAreRefused) {
  const CPlayerProgression* t =
      Configs("{ .locations { .Inkpot 300000000000000000000000000000000000000.0 .Inkwell 300000000000000000000000000000000000000.0 .Bindery 1 } } { .locations { .Inkpot 200000000000000000000000000000000000000.0 .other 300000000000000000000000000000000000000.0 } }");
  using W = std::map<std::string, float>;
  EXPECT_EQ(Weights(t, 1), (W{{"Inkpot", 3e38f}, {"Bindery", 1}}));
  EXPECT_TRUE(std::isfinite(t->GetLocationsByLevel()[0].mTotal));
  EXPECT_TRUE(std::isfinite(t->GetLocationsByLevel()[1].mTotal));
  // "other" itself would take the total past the range: the level keeps what it listed.
  EXPECT_EQ(Weights(t, 2), (W{{"Inkpot", 2e38f}}));
}

// The sample's table as the game reads it at start-up.
TEST_F(ProgressionLocationsTest, TheSampleTable) {
  mFiles.Write("data/qzb/player_progression.bin", datatest::ReadTestFile("../../data/qzb/player_progression.txt"));
  ASSERT_TRUE(LoadPlayerProgression());
  const CPlayerProgression* t = CPlayerProgression::Get();
  EXPECT_EQ(t->GetNumLevels(), 20u);
  EXPECT_EQ(t->GetTierForLevel(4), 1u);
  EXPECT_EQ(t->GetTierForLevel(5), 2u);
  EXPECT_EQ(t->GetLevelsToNextTier(1), 4u);
  EXPECT_EQ(t->GetBotCount(1), 3u);
  CPlayerProgression::TMatchBonuses bonuses;
  for (u32 tier = 1; tier <= 4; ++tier)
    EXPECT_TRUE(t->GetMatchBonuses(tier, GAME_MODE_MULTIPLAYER, MATCH_MODE_TEAM_DEATHMATCH, &bonuses)) << tier;
}

}  // namespace
}  // namespace qoz::test
