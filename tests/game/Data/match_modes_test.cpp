// Game modes, match modes and match results: their names both ways, the mode lists of data files, and
// what each match mode implies for match-making.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/MatchNames.h"
#include "DataTestRes.h"

namespace {
using namespace qoz;
using namespace qoz::game;
using datatest::TextRes;

TEST(MatchModes, NamesReadWithoutRegardToCaseAndOnlyWhole) {
  struct Case {
    s32 (*lookup)(const char*);
    const char* name;
    s32 want;
  };
  const Case cases[] = {
      {GameModeFromName, "SINGLEPLAYER", 0},  {GameModeFromName, "multiplayer", 1},
      {GameModeFromName, "Multiplayer", 1},   {GameModeFromName, "MULTI", -1},
      {GameModeFromName, "", -1},             {GameModeFromName, nullptr, -1},
      {MatchModeFromName, "team_deathmatch", 0}, {MatchModeFromName, "DeathMatch", 1},
      {MatchModeFromName, "DEATHMATCHES", -1}, {MatchResultFromName, "winner", 0},
      {MatchResultFromName, "LOSER", 1},      {MatchResultFromName, "Tied", 2},
      {MatchResultFromName, "draw", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(c.lookup(c.name), c.want);
  }
  const std::pair<s32, const char*> gameModes[] = {{0, "SINGLEPLAYER"}, {1, "MULTIPLAYER"}, {2, "UNKNOWN"}, {-1, "UNKNOWN"}};
  for (const auto& [mode, name] : gameModes) EXPECT_STREQ(GameModeName(mode), name) << mode;
  const std::pair<s32, const char*> matchModes[] = {{0, "TEAM_DEATHMATCH"}, {1, "DEATHMATCH"}, {5, "UNKNOWN"}, {-1, "UNKNOWN"}};
  for (const auto& [mode, name] : matchModes) EXPECT_STREQ(MatchModeName(mode), name) << mode;
}

TEST(MatchModes, EachMatchModeSetsTheLimitsOfMatchMaking) {
  struct Row {
    s32 mode;
    bool teams;
    s32 maxFactions, minFactions, maxPlayers, minPlayers, toStart, party;
    const char* icon;
  };
  const Row rows[] = {
      {0, true, 2, 1, 4, 1, 2, 4, "data/gui/uncompressed/team_deathmatch_icon.tex"},
      {1, false, 8, 1, 1, 1, 2, 1, "data/gui/uncompressed/free_for_all_icon.tex"},
      {5, false, -1, -1, -1, -1, -1, -1, ""},
      {-1, false, -1, -1, -1, -1, -1, -1, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    EXPECT_EQ(IsTeamMatchMode(r.mode), r.teams);
    EXPECT_EQ(MatchModeMaxFactions(r.mode), r.maxFactions);
    EXPECT_EQ(MatchModeMinFactions(r.mode), r.minFactions);
    EXPECT_EQ(MatchModeMaxPlayersForFaction(r.mode), r.maxPlayers);
    EXPECT_EQ(MatchModeMinPlayersForFaction(r.mode), r.minPlayers);
    EXPECT_EQ(MatchModeMinPlayersToStart(r.mode), r.toStart);
    EXPECT_EQ(MatchModeMaxPartySize(r.mode), r.party);
    EXPECT_STREQ(MatchModeIcon(r.mode), r.icon);
  }
  EXPECT_EQ(MaxPartySize(), 4);
  // Online both match modes; alone against bots only deathmatch; nothing in an unknown game mode.
  const s32 available[3][2] = {{0, 1}, {1, 1}, {0, 0}};
  for (s32 game = 0; game < 3; ++game)
    for (s32 match = 0; match < 2; ++match)
      EXPECT_EQ(IsMatchModeAvailable(game, match), available[game][match]) << game << " " << match;
  EXPECT_EQ(IsMatchModeAvailable(1, 2), 0);
  EXPECT_EQ(IsMatchModeAvailable(-1, 1), 0);
}

TEST(MatchModes, ModeListsOfDataFiles) {
  struct Case {
    const char* text;  // the list node is the document's "modes"
    std::vector<s32> before;
    bool want;
    std::vector<s32> after;
  };
  const Case matchCases[] = {
      {"{ .modes [ all DEATHMATCH ] }", {}, true, {0, 1, 1}},  // duplicates stay
      {"{ .modes [ \"team_deathmatch\" ] }", {}, true, {0}},
      {"{ .modes DEATHMATCH }", {}, true, {1}},                // a single item
      {"{ .modes \"ALL\" }", {}, true, {0, 1}},
      {"{ .modes [ capture_the_flag dm ] }", {}, false, {}},   // only unknown names
      {"{ .modes [ capture_the_flag ] }", {1}, true, {1}},     // what the list held counts
      {"{ .modes [ ] }", {}, false, {}},
      {"{ .modes 7 }", {}, false, {}},
  };
  for (const Case& c : matchCases) {
    SCOPED_TRACE(c.text);
    TextRes doc(c.text);
    ASSERT_TRUE(doc.ok);
    dtl::vector<EMatchMode> modes;
    for (s32 m : c.before) modes.push_back(EMatchMode(m));
    EXPECT_EQ(ReadMatchModeList(doc["modes"], &modes), c.want);
    dtl::vector<EMatchMode> held;
    held.push_back(MATCH_MODE_DEATHMATCH);
    EXPECT_FALSE(ReadMatchModeList(doc["absent"], &held));  // no node: false, whatever the list held
    std::vector<s32> got(modes.begin(), modes.end());
    EXPECT_EQ(got, c.after);
  }
  TextRes games("{ .modes [ multiplayer Singleplayer all nobody ] }");
  ASSERT_TRUE(games.ok);
  dtl::vector<EGameMode> gameModes;
  EXPECT_TRUE(ReadGameModeList(games["modes"], &gameModes));
  EXPECT_EQ(std::vector<s32>(gameModes.begin(), gameModes.end()), (std::vector<s32>{1, 0, 0, 1}));
  // No node or no list: false, nothing appended.
  EXPECT_FALSE(ReadGameModeList(resLock(), &gameModes));
  EXPECT_EQ(gameModes.size(), 4u);
  EXPECT_FALSE(ReadGameModeList(games["modes"], nullptr));
  EXPECT_FALSE(ReadMatchModeList(games["nothing"], nullptr));
}

TEST(MatchModes, LimitOptionsByIndex) {
  EXPECT_STREQ(TimeLimitName(0), "NO");
  EXPECT_STREQ(TimeLimitName(6), "02:25");
  EXPECT_STREQ(TimeLimitName(16), "10:00");
  // Past the table, and a negative index taken as unsigned, the name is "UNKNOWN".
  EXPECT_STREQ(TimeLimitName(17), "UNKNOWN");
  EXPECT_STREQ(TimeLimitName(-1), "UNKNOWN");
  EXPECT_STREQ(ScoreLimitName(18), "9500");
  EXPECT_STREQ(ScoreLimitName(19), "UNKNOWN");
  for (s32 i = 0; i < s32(kTimeLimitCount); ++i) EXPECT_EQ(TimeLimitFromName(TimeLimitName(i)), i);
  for (s32 i = 0; i < s32(kScoreLimitCount); ++i) EXPECT_EQ(ScoreLimitFromName(ScoreLimitName(i)), i);
  // The name lists are the same tables.
  for (s32 i = 0; i < s32(kTimeLimitCount); ++i) EXPECT_EQ(GetTimeLimitNames()[i], TimeLimitName(i));
  for (s32 i = 0; i < s32(kScoreLimitCount); ++i) EXPECT_EQ(GetScoreLimitNames()[i], ScoreLimitName(i));
}

TEST(MatchModes, LimitValuesAndNamesReadAsTheTablesHaveThem) {
  // "NO" is no limit (-1, not -1000); "02:25" stands between "02:15" and "02:30".
  const std::pair<s32, s32> times[] = {{0, -1}, {1, 60000}, {5, 135000}, {6, 145000}, {7, 150000},
                                       {16, 600000}, {17, -1}, {-1, -1}};
  for (const auto& [index, ms] : times) EXPECT_EQ(TimeLimitMs(index), ms) << index;
  const std::pair<s32, float> scores[] = {{0, -1.0f}, {1, 1000.0f}, {18, 9500.0f}, {19, -1.0f}, {-1, -1.0f}};
  for (const auto& [index, score] : scores) EXPECT_EQ(ScoreLimitValue(index), score) << index;
  const std::pair<const char*, s32> names[] = {{"no", 0}, {"02:00", 4}, {"2:00", -1}, {"02:00 ", -1}, {nullptr, -1}};
  for (const auto& [name, index] : names) EXPECT_EQ(TimeLimitFromName(name), index) << (name ? name : "(null)");
  EXPECT_EQ(ScoreLimitFromName("No"), 0);
  EXPECT_EQ(ScoreLimitFromName("10000"), -1);
}

TEST(MatchModes, EquipmentSlotsTheirSkinsAndKinds) {
  struct Row {
    s32 slot;
    const char* name;
    s32 skin, kind;
  };
  const Row rows[] = {{0, "weapon", 12, 0},  {4, "gadget", 16, 0},      {5, "elite", -1, 2},
                      {6, "bank", -1, 1},    {9, "armor", 17, 0},       {10, "rental", -1, 1},
                      {11, "deals", -1, 2},  {12, "weapon_skin", -1, 0}, {18, "INVALID", -1, -1},
                      {-1, "INVALID", -1, -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.slot);
    EXPECT_STREQ(GetEquipmentSlotTypeName(r.slot), r.name);
    EXPECT_EQ(GetSkinSlot(r.slot), r.skin);
    EXPECT_EQ(GetSlotKind(r.slot), r.kind);
  }
  EXPECT_EQ(BodyTypeFromName("MALE"), 0);
  EXPECT_EQ(BodyTypeFromName("female"), 1);
  EXPECT_EQ(BodyTypeFromName("any"), -1);
  EXPECT_EQ(BodyTypeFromName(nullptr), -1);
}

}  // namespace
