// The objectives libraries: descriptions filed by their own type and found by name, missions by tier
// and slot with the reward thresholds, and the sample documents the game ships.
#include <map>
#include <string>
#include <vector>

#include "MatchConfig/MatchConfigMessages.h"
#include "MissionsFixture.h"
#include "support/SampleDocument.h"

namespace qoz::test {
namespace {

using namespace game;

const char* kCondition = ".conditions { .a { .type death } }";

std::string Lower(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

TEST_F(MissionsTest, DescriptionsAreFiledByTheirOwnTypeAndFoundByName) {
  CAchievementsLibrary* library = CAchievementsLibrary::Get();
  ASSERT_TRUE(library->Load(Doc(std::string("{ .first { .type achievement .xp 1 ") + kCondition + " }"
                                "  .weekly { .type event " + kCondition + " }"
                                "  .broken { .type achievement }"
                                "  .odd { .type mission " + kCondition + " } }")));
  EXPECT_EQ(library->GetCount(OBJECTIVE_TYPE_ACHIEVEMENT), 1u);
  EXPECT_EQ(library->GetCount(OBJECTIVE_TYPE_EVENT), 1u);
  EXPECT_EQ(library->GetCount(OBJECTIVE_TYPE_MISSION), 1u);
  EXPECT_EQ(library->Find(OBJECTIVE_TYPE_ACHIEVEMENT, "weekly"), nullptr);
  ASSERT_NE(library->Find(OBJECTIVE_TYPE_EVENT, "WEEKLY"), nullptr);
  // A second document adds to the first: the description loaded first answers for a name.
  ASSERT_TRUE(library->Load(Doc(std::string("{ .FIRST { .type achievement .xp 2 ") + kCondition + " } }")));
  EXPECT_EQ(library->GetCount(OBJECTIVE_TYPE_ACHIEVEMENT), 2u);
  EXPECT_EQ(library->Find(OBJECTIVE_TYPE_ACHIEVEMENT, "first")->GetXp(), 1u);
  EXPECT_EQ(library->Get(OBJECTIVE_TYPE_ACHIEVEMENT, 1)->GetXp(), 2u);
  for (s32 type : {-1, 3}) {
    EXPECT_EQ(library->GetCount(type), 0u);
    EXPECT_EQ(library->Get(type, 0), nullptr);
    EXPECT_EQ(library->Find(type, "first"), nullptr);
  }
  EXPECT_EQ(library->Get(OBJECTIVE_TYPE_ACHIEVEMENT, 2), nullptr);
  EXPECT_FALSE(library->Load(Doc("[ 1 2 ]")));
  EXPECT_FALSE(library->Load(resLock()));
  EXPECT_EQ(library->GetCount(OBJECTIVE_TYPE_ACHIEVEMENT), 2u);
}

TEST_F(MissionsTest, MissionsNeedASlotAndAnIconAndAreFiledByTier) {
  CMissionsLibrary* missions = CMissionsLibrary::Get();
  struct Case {
    std::string keys;
    bool loads;
    s32 slot;
    u32 tier;
  } cases[] = {
      {".slot fidelity .icon kill", true, MISSION_SLOT_FIDELITY, 1},
      {".slot Wildcard .icon Medal .tier 3", true, MISSION_SLOT_WILDCARD, 3},
      {".slot SKILL .icon timed .tier 0", true, MISSION_SLOT_SKILL, 0},
      {".slot bonus .icon kill", false, -1, 0},
      {".icon kill", false, -1, 0},
      {".slot skill .icon star", false, -1, 0},
      {".slot skill", false, -1, 0},
      {".slot skill .icon kill .tier 4000000000", true, MISSION_SLOT_SKILL, 4000000000u},
      {".slot skill .icon kill .tier 1000000000000000000000000000000000000000.0", false, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    missions->Clear();
    ASSERT_TRUE(missions->Load(Doc("{ .m { .type mission " + c.keys + " " + kCondition + " } }")));
    EXPECT_EQ(missions->GetMissionCount(), c.loads ? 1u : 0u);
    EXPECT_EQ(missions->GetCount(OBJECTIVE_TYPE_MISSION), c.loads ? 1u : 0u);
    if (!c.loads) continue;
    const CMissionInfo* mission = missions->FindMission("M");
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->GetSlot(), c.slot);
    EXPECT_EQ(mission->GetTier(), c.tier);
    const CMissionsLibrary::TMissionList* list = nullptr;
    ASSERT_TRUE(missions->GetMissionsOfTier(c.tier, &list));
    EXPECT_EQ(list->size(), 1u);
    EXPECT_FALSE(missions->GetMissionsOfTier(c.tier + 1, &list));
  }
  EXPECT_STREQ(MissionSlotName(2), "wildcard");
  EXPECT_STREQ(MissionSlotName(3), "UNKNOWN SLOT");
  EXPECT_STREQ(MissionIconTexture(MissionIconFromName("RUN")), "data/gui/uncompressed/mision_panel_Icon_speed.tex");
  EXPECT_STREQ(MissionIconTexture(8), "");
  EXPECT_STREQ(MissionIconTexture(-1), "");
}

TEST_F(MissionsTest, TiersOfAnyNumberAndOrderAreFiledAscendingInLoadOrder) {
  CMissionsLibrary* missions = CMissionsLibrary::Get();
  auto mission = [](const char* name, const char* tier) {
    return std::string(" .") + name + " { .type mission .slot skill .icon kill .tier " + tier + " " + kCondition + " }";
  };
  auto filed = [&] {
    std::vector<std::string> out;
    for (u32 i = 0; i < missions->GetTierCount(); ++i) {
      const CMissionsLibrary::TMissionList* list = nullptr;
      const u32 tier = missions->GetTierAt(i);
      if (!missions->GetMissionsOfTier(tier, &list)) continue;
      std::string line = std::to_string(tier) + ":";
      for (const CMissionInfo* info : *list) line += std::string(" ") + info->GetName();
      out.push_back(line);
    }
    return out;
  };
  missions->Clear();
  ASSERT_TRUE(missions->Load(Doc("{" + mission("a", "5") + mission("b", "3000000") + mission("c", "2") +
                                 mission("d", "5") + mission("e", "2") + " }")));
  EXPECT_EQ(filed(), (std::vector<std::string>{"2: c e", "5: a d", "3000000: b"}));
  // A second document joins the filed tiers.
  ASSERT_TRUE(missions->Load(Doc("{" + mission("f", "5") + mission("g", "3") + mission("h", "4000000000") + " }")));
  EXPECT_EQ(filed(), (std::vector<std::string>{"2: c e", "3: g", "5: a d f", "3000000: b", "4000000000: h"}));
  EXPECT_EQ(missions->GetMissionCount(), 8u);
}

TEST_F(MissionsTest, RewardThresholdsAddUp) {
  CMissionsLibrary* missions = CMissionsLibrary::Get();
  EXPECT_EQ(missions->GetRewardIndex(5), 0u);
  missions->LoadRewards(Doc("{ .x [ { .completed 3 .gold 10 } { .completed 5 .gold 25 } ] }").DictFind("x"));
  ASSERT_EQ(missions->GetRewardCount(), 2u);
  EXPECT_EQ(missions->GetRewardThreshold(0), 3);
  EXPECT_EQ(missions->GetRewardThreshold(1), 8);
  struct Case {
    s32 completed;
    u32 index;
  } cases[] = {{-1, 0}, {2, 0}, {3, 1}, {7, 1}, {8, 2}, {100, 2}};
  for (const Case& c : cases) EXPECT_EQ(missions->GetRewardIndex(c.completed), c.index) << c.completed;
  EXPECT_EQ(missions->GetRewardGold(1), 25);
  for (s32 index : {-1, 2}) {
    EXPECT_EQ(missions->GetRewardGold(index), 0);
    EXPECT_EQ(missions->GetRewardThreshold(index), 0);
  }
  // Not an array: no rewards.
  missions->Clear();
  missions->LoadRewards(Doc("{ .completed 3 .gold 10 }"));
  EXPECT_EQ(missions->GetRewardCount(), 0u);
  // Thresholds that would pass the 32-bit range stay at its top, not wrap to a small one.
  missions->LoadRewards(Doc("{ .x [ { .completed 2147483647 .gold 1 } { .completed 2147483647 .gold 2 } { .gold 3 } ] }").DictFind("x"));
  ASSERT_EQ(missions->GetRewardCount(), 3u);
  EXPECT_EQ(missions->GetRewardThreshold(1), 2147483647);
  EXPECT_EQ(missions->GetRewardIndex(1000), 0u);
  EXPECT_EQ(missions->GetRewardIndex(2147483647), 3u);
}

// The documents the game ships: every condition type used, three tiers of missions filling the three
// slots, and the rewards after 3, 8 and 15 missions.
TEST_F(MissionsTest, TheSampleDocumentsLoadWhole) {
  TSampleDoc shop(ReadSampleText("qzb/entities_table.txt"));
  ASSERT_TRUE(shop.ok);
  Shop()->Clear();
  ASSERT_TRUE(Shop()->Load(shop.Lock()));
  TSampleDoc missionsDoc(ReadSampleText("qzb/missions.txt"));
  TSampleDoc achievementsDoc(ReadSampleText("qzb/achievements.txt"));
  ASSERT_TRUE(missionsDoc.ok);
  ASSERT_TRUE(achievementsDoc.ok);
  CMissionsLibrary* missions = CMissionsLibrary::Get();
  ASSERT_TRUE(missions->Load(missionsDoc.Lock().DictFind("missions")));
  missions->LoadRewards(missionsDoc.Lock().DictFind("rewards"));
  CAchievementsLibrary* achievements = CAchievementsLibrary::Get();
  ASSERT_TRUE(achievements->Load(achievementsDoc.Lock().DictFind("achievements")));

  // Every description of the documents loaded.
  EXPECT_EQ(missions->GetCount(OBJECTIVE_TYPE_MISSION), missionsDoc.Lock().DictFind("missions").GetSize());
  EXPECT_EQ(missions->GetMissionCount(), 10u);
  EXPECT_EQ(achievements->GetCount(OBJECTIVE_TYPE_ACHIEVEMENT), 8u);
  EXPECT_EQ(achievements->GetCount(OBJECTIVE_TYPE_EVENT), 1u);
  EXPECT_EQ(achievements->GetCount(OBJECTIVE_TYPE_MISSION), 0u);
  ASSERT_EQ(missions->GetTierCount(), 3u);
  for (u32 tier = 1; tier <= 3; ++tier) {
    SCOPED_TRACE(tier);
    const CMissionsLibrary::TMissionList* list = nullptr;
    ASSERT_TRUE(missions->GetMissionsOfTier(tier, &list));
    std::vector<s32> slots;
    for (const CMissionInfo* mission : *list) slots.push_back(mission->GetSlot());
    // Tier 2 offers a second mission for the fidelity slot.
    std::vector<s32> expected{MISSION_SLOT_FIDELITY, MISSION_SLOT_SKILL, MISSION_SLOT_WILDCARD};
    if (tier == 2) expected.push_back(MISSION_SLOT_FIDELITY);
    EXPECT_EQ(slots, expected);
  }
  ASSERT_EQ(missions->GetRewardCount(), 3u);
  EXPECT_EQ(missions->GetRewardThreshold(0), 3);
  EXPECT_EQ(missions->GetRewardThreshold(1), 8);
  EXPECT_EQ(missions->GetRewardThreshold(2), 15);
  EXPECT_EQ(missions->GetRewardGold(2), 50);

  // Each condition type appears; no entry was refused.
  std::map<s32, u32> byType;
  u32 refused = 0;
  for (const CObjectivesLibrary* library : {static_cast<const CObjectivesLibrary*>(missions),
                                            static_cast<const CObjectivesLibrary*>(achievements)})
    for (s32 type = 0; type < s32(kObjectiveTypeCount); ++type)
      for (u32 i = 0; i < library->GetCount(type); ++i)
        for (u32 s = 0; s < library->Get(type, i)->GetSetCount(); ++s) {
          const CObjectiveInfo::TConditionsSet* set = library->Get(type, i)->GetSet(s);
          for (u32 c = 0; c < set->mConditionCount; ++c) {
            if (set->mConditions[c]) ++byType[set->mConditions[c]->GetType()];
            else ++refused;
          }
        }
  EXPECT_EQ(refused, 0u);
  for (s32 type = 0; type < s32(kObjectiveConditionTypeCount); ++type)
    EXPECT_GE(byType[type], 1u) << ObjectiveConditionTypeName(type);

  // What the documents say in particular: the starter missions counted, the blitz's repeated set,
  // a shop item found by name, the podium's match modes.
  const CObjectiveInfo* learner = achievements->Find(OBJECTIVE_TYPE_ACHIEVEMENT, "quick_learner");
  ASSERT_NE(learner, nullptr);
  EXPECT_EQ(static_cast<const CObjectiveConditionInfoMissionEvent*>(learner->GetSet(0)->mConditions[0])->GetCount(), 3u);
  const CMissionInfo* blitz = missions->FindMission("blitz");
  ASSERT_NE(blitz, nullptr);
  EXPECT_EQ(Lower(blitz->GetSet(0)->GetName()), "quick_fives");
  EXPECT_EQ(blitz->GetSet(0)->mRepeat, 2u);
  EXPECT_EQ(blitz->GetPrizeItemCount(0), 3);
  const CMissionInfo* shopper = missions->FindMission("window_shopper");
  ASSERT_NE(shopper, nullptr);
  CObjectiveInfo::TItemIds items;
  ASSERT_TRUE(shopper->GetShowItems(&items));
  EXPECT_EQ(items[0], Shop()->FindItemByName("ink_hood")->GetId());
  TMatchConfig team;
  team.mGameMode = GAME_MODE_SINGLEPLAYER;
  team.mMatchMode = MATCH_MODE_TEAM_DEATHMATCH;
  EXPECT_TRUE(missions->FindMission("podium")->IsMatchHonoured(team));
  EXPECT_FALSE(missions->FindMission("kill_3_enemies")->IsMatchHonoured(team));
  const CObjectiveInfo* all = achievements->Find(OBJECTIVE_TYPE_ACHIEVEMENT, "all_rounder");
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->GetSetCount(), 2u);
  EXPECT_EQ(all->GetSet(1)->mRepeat, 2u);
}

}  // namespace
}  // namespace qoz::test
