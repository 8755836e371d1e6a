// Objective descriptions: their condition sets by "conditions_mode" and "conditions_sets", what drops a
// set or fails an objective, prizes, match conditions and the items shown; and the condition
// descriptions of every type with the keys that make them invalid.
#include <algorithm>
#include <string>
#include <vector>

#include "Entities/CEntityDescLibrary.h"
#include "MatchConfig/MatchConfigMessages.h"
#include "MissionsFixture.h"
#include "Profile/CUserProfile.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;

std::string SetName(const CObjectiveInfo& info, u32 index) {
  const CObjectiveInfo::TConditionsSet* set = info.GetSet(index);
  std::string name = set ? set->GetName() : "?";
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

TEST(ObjectiveNames, TypesAndConditionTypesIgnoreCase) {
  struct Case {
    const char* name;
    s32 objective;
    s32 condition;
  } cases[] = {
      {"mission", 0, -1},  {"Achievement", 1, -1}, {"EVENT", 2, -1},          {"kills", -1, 0},
      {"Kills", -1, 0},    {"pickups", -1, 1},     {"shoot_pressed", -1, 9},  {"Player_Undamaged", -1, 10},
      {"reload", -1, 13},  {"bonus", -1, -1},      {"", -1, -1},              {nullptr, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    EXPECT_EQ(ObjectiveTypeFromName(c.name), c.objective);
    EXPECT_EQ(ObjectiveConditionTypeFromName(c.name), c.condition);
  }
  EXPECT_STREQ(ObjectiveConditionTypeName(12), "mission_event");
  EXPECT_STREQ(ObjectiveConditionTypeName(14), "UNKNOWN");
}

TEST_F(MissionsTest, ConditionsModesNameAndSplitTheSets) {
  const std::string three = ".conditions { .k1 { .type death } .k2 { .type Kills .kills 2 } .k3 { .type death } }";
  struct Case {
    std::string text;
    std::vector<std::string> sets;
    std::vector<u32> counts;
  } cases[] = {
      {"{ .type mission .conditions_mode any .repeat 4 .show_progress ingame " + three + " }", {"k1", "k2", "k3"}, {1, 1, 1}},
      {"{ .type mission " + three + " }", {"obj_set_0"}, {3}},
      {"{ .type mission .conditions_mode all " + three + " }", {"obj_set_0"}, {3}},
      // The sets of "conditions" come before the named ones.
      {"{ .type mission .conditions_sets { .named { .conditions { .x { .type death } } } } " + three + " }",
       {"obj_set_0", "named"}, {3, 1}},
      {"{ .type mission .conditions_mode some " + three + " .conditions_sets { .named { .conditions { .x { .type death } } } } }",
       {"named"}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto info = Objective(c.text);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->GetSetCount(), c.sets.size());
    for (u32 i = 0; i < c.sets.size(); ++i) {
      EXPECT_EQ(SetName(*info, i), c.sets[i]);
      EXPECT_EQ(info->GetSet(i)->mConditionCount, c.counts[i]);
    }
    EXPECT_EQ(info->GetSet(u32(c.sets.size())), nullptr);
  }
  // Each "any" set holds its one condition, with the objective's repeat and show mode.
  auto any = Objective("{ .type mission .conditions_mode any .repeat 4 .show_progress ingame " + three + " }");
  ASSERT_TRUE(any);
  for (u32 i = 0; i < 3; ++i) {
    const CObjectiveInfo::TConditionsSet* set = any->GetSet(i);
    EXPECT_EQ(set->mRepeat, 4u);
    EXPECT_EQ(set->mShowProgress, CObjectiveInfo::kProgressInGame);
    ASSERT_NE(set->mConditions[0], nullptr);
    std::string condition = set->mConditions[0]->GetName();
    for (char& ch : condition) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(condition, SetName(*any, i));
  }
  EXPECT_EQ(any->GetSet(1)->mConditions[0]->GetType(), CONDITION_TYPE_KILLS);
}

TEST_F(MissionsTest, SetsThatDoNotLoadAreDroppedAndAnObjectiveNeedsOne) {
  const std::string good = ".good { .conditions { .a { .type death } } }";
  std::string manyTags = "[";
  for (int i = 0; i <= int(kMaxObjectiveTags); ++i) manyTags += " t" + std::to_string(i);
  manyTags += " ]";
  std::string bigSet = ".big { .conditions {";
  for (u32 i = 0; i < kMaxObjectiveConditions; ++i) bigSet += " .c" + std::to_string(i) + " { .type death }";
  bigSet += " } }";
  // Too large for a float: read as infinity.
  const std::string inf = " 1000000000000000000000000000000000000000.0 ";
  struct Case {
    std::string text;
    s32 sets;  // -1: the objective fails
  } cases[] = {
      {"{ .type mission .conditions_sets { .zero { .repeat 0 .conditions { .a { .type death } } } " + good + " } }", 1},
      {"{ .type mission .conditions_sets { .zero { .repeat 0 .conditions { .a { .type death } } } } }", -1},
      {"{ .type mission .repeat 0 .conditions { .a { .type death } } }", -1},
      {"{ .type mission .conditions_sets { .empty { .conditions { } } " + good + " } }", 1},
      {"{ .type mission .conditions_sets { .odd { .show_progress sometimes .conditions { .a { .type death } } } " + good + " } }", 1},
      {"{ .type mission .conditions_sets { .own { .repeat 3 .show_progress never .conditions { .a { .type death } } } } }", 1},
      {"{ .type tournament .conditions { .a { .type death } } }", -1},
      {"{ .conditions { .a { .type death } } }", -1},
      {"{ .type mission }", -1},
      {"{ .type mission .tags " + manyTags + " .conditions { .a { .type death } } }", -1},
      // 256 conditions fill the objective: a set past them is dropped.
      {"{ .type mission .conditions_sets { " + bigSet + " " + good + " } }", 1},
      {"7", -1},
      // Numbers that are not finite refuse what holds them rather than saturating.
      {"{ .type mission .repeat" + inf + ".conditions { .a { .type death } } }", -1},
      {"{ .type mission .xp" + inf + ".conditions { .a { .type death } } }", -1},
      {"{ .type mission .prize_items { .medal" + inf + "} .conditions { .a { .type death } } }", -1},
      {"{ .type mission .conditions_sets { .endless { .repeat" + inf + ".conditions { .a { .type death } } } " + good + " } }", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 160));
    auto info = Objective(c.text);
    if (c.sets < 0) {
      EXPECT_FALSE(info);
      continue;
    }
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetSetCount(), u32(c.sets));
  }
  auto own = Objective("{ .type mission .repeat 5 .conditions_sets { .own { .repeat 3 .show_progress never .conditions { .a { .type death } } } } }");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->GetSet(0)->mRepeat, 3u);
  EXPECT_EQ(own->GetSet(0)->mShowProgress, CObjectiveInfo::kProgressNever);
  // A condition of an unknown type, or one that does not load, leaves its slot empty.
  auto holes = Objective("{ .type mission .conditions { .a { .type dance } .b { .type death } .c { .type reload } } }");
  ASSERT_TRUE(holes);
  ASSERT_EQ(holes->GetSet(0)->mConditionCount, 3u);
  EXPECT_EQ(holes->GetSet(0)->mConditions[0], nullptr);
  EXPECT_NE(holes->GetSet(0)->mConditions[1], nullptr);
  EXPECT_EQ(holes->GetSet(0)->mConditions[2], nullptr);
}

TEST_F(MissionsTest, RewardsAndPrizeItems) {
  auto info = Objective("{ .type event .grind 30 .xp 40 .score 50 .prize_duration 3600 .tags [ weekly ink ]"
                        "  .prize_items { .reed 2 .splat -1 } .conditions { .a { .type death } } }");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->GetType(), OBJECTIVE_TYPE_EVENT);
  EXPECT_EQ(info->GetGrind(), 30u);
  EXPECT_EQ(info->GetXp(), 40u);
  EXPECT_EQ(info->GetScore(), 50u);
  EXPECT_EQ(info->GetPrizeDuration(), 3600);
  ASSERT_NE(info->GetTags(), nullptr);
  EXPECT_TRUE(info->GetTags()->Contains(TName("INK")));
  ASSERT_EQ(info->GetPrizeCount(), 2u);
  EXPECT_EQ(info->GetPrizeItem(0), TName("reed"));
  EXPECT_EQ(info->GetPrizeItemCount(0), 2);
  EXPECT_EQ(info->GetPrizeItemCount(1), -1);
  EXPECT_TRUE(info->GetPrizeItem(2).IsEmpty());
  EXPECT_EQ(info->GetPrizeItemCount(2), -1);

  auto listed = Objective("{ .type event .prize_items [ reed splat ] .conditions { .a { .type death } } }");
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->GetPrizeItemCount(0), -1);
  EXPECT_EQ(listed->GetPrizeItemCount(1), -1);
  EXPECT_FALSE(Objective("{ .type event .prize_items { .reed 0 } .conditions { .a { .type death } } }"));
  EXPECT_FALSE(Objective("{ .type event .prize_items [ reed 5 ] .conditions { .a { .type death } } }"));
  auto plain = Objective("{ .type event .conditions { .a { .type death } } }");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetPrizeCount(), 0u);
  EXPECT_EQ(plain->GetTags(), nullptr);
  EXPECT_EQ(plain->GetPrizeDuration(), -1);
}

TEST_F(MissionsTest, MatchConditionsComeFromTheObjectiveOrItsDefaults) {
  const std::string cond = ".conditions { .a { .type death } }";
  TMatchConfig single;
  single.mGameMode = GAME_MODE_SINGLEPLAYER;
  single.mMatchMode = MATCH_MODE_DEATHMATCH;
  TMatchConfig team = single;
  team.mGameMode = GAME_MODE_MULTIPLAYER;
  team.mMatchMode = MATCH_MODE_TEAM_DEATHMATCH;
  struct Case {
    std::string text;
    std::string defaults;
    bool single;
    bool team;
  } cases[] = {
      {"{ .type mission " + cond + " }", "", true, false},
      {"{ .type mission .game_mode all .match_mode all " + cond + " }", "", true, true},
      {"{ .type mission .game_mode MULTIPLAYER .match_mode [ team_deathmatch ] " + cond + " }", "", false, true},
      {"{ .type mission " + cond + " }", "{ .game_mode all .match_mode all }", true, true},
      {"{ .type mission .game_mode SINGLEPLAYER " + cond + " }", "{ .game_mode all .match_mode all }", true, false},
      {"{ .type mission .game_mode nowhere " + cond + " }", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + c.defaults);
    auto info = Objective(c.text, "obj", c.defaults);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->IsMatchHonoured(single), c.single);
    EXPECT_EQ(info->IsMatchHonoured(team), c.team);
  }
  auto info = Objective("{ .type mission " + cond + " }");
  ASSERT_TRUE(info);
  for (s32 mode : {-1, 2}) {
    EXPECT_FALSE(info->HasGameMode(mode));
    EXPECT_FALSE(info->HasMatchMode(mode));
  }
  EXPECT_FALSE(CObjectiveInfo().IsMatchHonoured(single));
}

TEST_F(MissionsTest, ShownItemsFollowTheShowMode) {
  const std::string body = " .recommended_items [ \"splat\" \"nosuch\" \"reed\" \"splat\" ]"
                           " .conditions { .buy { .type buy .item [ reed ink_hood ] } .plain { .type death } } }";
  struct Case {
    std::string mode;
    std::vector<u32> items;
  } cases[] = {
      {"", {Id("reed"), Id("ink_hood"), Id("splat")}},
      {".show_items required_and_recommended", {Id("reed"), Id("ink_hood"), Id("splat")}},
      {".show_items required", {Id("reed"), Id("ink_hood")}},
      {".show_items recommended", {Id("splat"), Id("reed")}},
      {".show_items whatever", {Id("reed"), Id("ink_hood"), Id("splat")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto info = Objective("{ .type mission " + c.mode + body);
    ASSERT_TRUE(info);
    CObjectiveInfo::TItemIds items;
    EXPECT_TRUE(info->GetShowItems(&items));
    EXPECT_EQ(std::vector<u32>(items.begin(), items.end()), c.items);
  }
  auto none = Objective("{ .type mission .show_items none" + body);
  ASSERT_TRUE(none);
  CObjectiveInfo::TItemIds items;
  items.push_back(7);
  EXPECT_FALSE(none->GetShowItems(&items));
  ASSERT_TRUE(none->GetRecommendedItems());
  EXPECT_EQ(none->GetRecommendedItems()->size(), 3u);  // the unknown name skipped
  // The defaults dictionary gives the show mode too.
  auto defaulted = Objective("{ .type mission" + body, "obj", "{ .show_items none }");
  ASSERT_TRUE(defaulted);
  EXPECT_EQ(defaulted->GetShowItemsMode(), CObjectiveInfo::kShowNone);
}

TEST_F(MissionsTest, SavedProgressIsAskedByAnyCondition) {
  auto saved = Objective("{ .type mission .conditions_sets { .a { .conditions { .x { .type death } } }"
                         " .b { .conditions { .y { .type death .save_progress true .reset_all_on_fail true } } } } }");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->HasSavedProgress());
  const CObjectiveConditionInfo* y = saved->GetSet(1)->mConditions[0];
  EXPECT_TRUE(y->IsResetAllOnFail());
  EXPECT_FALSE(y->IsFailOnMatchConfigNotHonored());
  auto unsaved = Objective("{ .type mission .conditions { .x { .type death .save_progress false } } }");
  ASSERT_TRUE(unsaved);
  EXPECT_FALSE(unsaved->HasSavedProgress());
}

// ---- condition descriptions ----

TEST_F(MissionsTest, ConditionEntriesAcceptedAndRefused) {
  std::string manyTags = "[";
  for (int i = 0; i <= int(kMaxObjectiveTags); ++i) manyTags += " t" + std::to_string(i);
  manyTags += " ]";
  struct Case {
    std::string entry;
    bool loads;
  } cases[] = {
      {"{ .type kills .kills 3 }", true},
      {"{ .type KILLS .kills 3 }", true},
      {"{ .type kills .kills 0 }", false},
      {"{ .type kills }", false},
      {"{ .type kills .kill_count_mode each_target .kills 2 }", true},
      {"{ .type kills .kill_count_mode sideways .kills 2 }", false},
      {"{ .type kills .kill_count_mode tagged_targets }", false},
      {"{ .type kills .kill_count_mode tagged_targets .target_tags [ barrel ] }", true},
      {"{ .type kills .kills 1 .tarvock_filter any }", true},
      {"{ .type kills .kills 1 .tarvock_filter some }", false},
      {"{ .type kills .kills 1 .range_max 100000000000000000000.0 }", false},
      {"{ .type kills .kills 1 .weapon_tags " + manyTags + " }", false},
      {"{ .type award .awards { .AWARD_KILL 2 } }", true},
      {"{ .type award .awards { .AWARD_KILL 0 .AWARD_ASSIST { .tags [ x ] } } }", false},
      {"{ .type award }", false},
      {"{ .type reload .count 2 }", true},
      {"{ .type reload }", false},
      {"{ .type results .condition position_eq }", false},
      {"{ .type results .condition position_eq .position 1 }", true},
      {"{ .type results .condition deaths_lower_equal }", true},
      {"{ .type results .condition somewhere }", false},
      {"{ .type results .result Winner }", true},
      {"{ .type results .result draw }", false},
      {"{ .type stat .player_stat score .mode increment .value 3 }", true},
      {"{ .type stat .player_stat score }", false},
      {"{ .type stat .player_stat score .mode sometimes }", false},
      {"{ .type stat .player_stat no_such_stat_anywhere .mode increment }", false},
      {"{ .type stat .mode increment }", false},
      {"{ .type stat .player_stat score .mode increment .value 1000000000000000000000000000000000000000.0 }", false},
      {"{ .type time .mode timer .start_trigger match_start }", true},
      {"{ .type time .start_trigger match_start }", false},
      {"{ .type time .mode limit .start_trigger progress_updated }", false},
      {"{ .type time .mode limit .start_trigger [ cond_completed ] }", false},
      {"{ .type time .mode limit .start_trigger [ sometime c1 ] }", false},
      {"{ .type equipment }", true},
      {"{ .type buy .item nosuch }", true},
      {"{ .type pickups .pickup_tags " + manyTags + " }", false},
      {"{ .type run .count 500 }", true},
      {"{ .type death }", true},
      {"{ .type dance }", false},
      {"{ .type reload .count 1000000000000000000000000000000000000000.0 }", false},
      {"{ .type award .awards { .AWARD_KILL 1000000000000000000000000000000000000000.0 } }", false},
      {"{ .type award .awards { .AWARD_KILL { .count 1000000000000000000000000000000000000000.0 } } }", false},
      {"{ }", false},
      {"[ 1 ]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.substr(0, 120));
    EXPECT_EQ(Condition(c.entry) != nullptr, c.loads);
  }
}

TEST_F(MissionsTest, KillDescriptionsReadTheirFilters) {
  auto kills = Condition("{ .type kills .kills 4 .range_max 10 .body_part head .equipment_slot HEAD"
                         "  .weapon_tags reed .enemy_weapon_tags [ a b ] .skill_tags [ s ] .one_shot true"
                         "  .save_progress true }", "headshots");
  ASSERT_TRUE(kills);
  const auto* k = As<CObjectiveConditionInfoKills>(kills);
  ASSERT_TRUE(k);
  EXPECT_STREQ(k->GetName(), "headshots");
  EXPECT_EQ(k->GetType(), CONDITION_TYPE_KILLS);
  EXPECT_TRUE(k->IsSaveProgress());
  EXPECT_EQ(k->GetKillCountMode(), CObjectiveConditionInfoKills::kCountGlobal);
  EXPECT_EQ(k->GetKills(), 4u);
  EXPECT_EQ(k->GetRangeMaxSq(), 100.0f);
  EXPECT_EQ(k->GetRangeMinSq(), 0.0f);
  EXPECT_EQ(k->GetBodyPart(), 0);
  EXPECT_EQ(k->GetEquipmentSlot(), 1);
  EXPECT_EQ(k->GetWeaponTags().Count(), 1u);
  EXPECT_EQ(k->GetEnemyWeaponTags().At(1), TName("b"));
  EXPECT_TRUE(k->GetEnemyWeaponTags().At(2).IsEmpty());
  EXPECT_TRUE(k->IsOneShot());
  EXPECT_TRUE(k->IsCancelOnFail());
  EXPECT_EQ(k->GetTarvockFilter(), CObjectiveConditionInfoKills::kFilterPlayer);
  EXPECT_EQ(k->GetEntityFilter(), CObjectiveConditionInfoKills::kAllEntityTypes);

  struct Case {
    std::string keys;
    s32 bodyPart;
    u32 filter;
  } cases[] = {
      {".body_part Leg", -1, 0xFFF},
      {".body_part HEAD .tagged_entities_filter [ weapon nonsense explosive_obstacle ]", 0, (1u << 4) | (1u << 7)},
      {".tagged_entities_filter [ nonsense ]", -1, 0xFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto tagged = Condition("{ .type kills .kill_count_mode tagged_targets .target_tags [ barrel ] " + c.keys + " }");
    ASSERT_TRUE(tagged);
    const auto* t = As<CObjectiveConditionInfoKills>(tagged);
    EXPECT_EQ(t->GetKills(), 0u);
    EXPECT_EQ(t->GetBodyPart(), c.bodyPart);
    EXPECT_EQ(t->GetEntityFilter(), c.filter);
  }
}

TEST_F(MissionsTest, OtherDescriptionsReadTheirKeys) {
  auto award = Condition("{ .type award .weapon_tags reed"
                         "  .awards { .AWARD_KILL 3 .AWARD_ASSIST { .tags [ team ] } .AWARD_STREAK_3 { .count 2 .tags [ hot ] } } }");
  ASSERT_TRUE(award);
  const auto* a = As<CObjectiveConditionInfoAward>(award);
  ASSERT_EQ(a->GetAwardCount(), 2u);  // the one without a count is skipped
  EXPECT_EQ(a->GetAwardCountAt(0), 3u);
  EXPECT_EQ(a->GetAwardCountAt(1), 2u);
  EXPECT_EQ(a->GetAwardCountAt(2), 0u);
  EXPECT_EQ(a->GetAward(2), nullptr);
  EXPECT_EQ(a->FindAwardTags(TName("award_kill")), nullptr);
  ASSERT_NE(a->FindAwardTags(TName("AWARD_STREAK_3")), nullptr);
  EXPECT_TRUE(a->FindAwardTags(TName("AWARD_STREAK_3"))->Contains(TName("hot")));
  EXPECT_EQ(a->GetWeaponTags().Count(), 1u);

  auto stat = Condition("{ .type stat .player_stat \"\" .entity_stat life .event_stat score .mode current_value .value 2.5 }");
  ASSERT_TRUE(stat);
  const auto* s = As<CObjectiveConditionInfoStat>(stat);
  EXPECT_EQ(s->GetSource(), CObjectiveConditionInfoStat::kSourceEntity);
  EXPECT_EQ(s->GetStatId(), STAT_LIFE);
  EXPECT_EQ(s->GetMode(), CObjectiveConditionInfoStat::kModeCurrentValue);
  EXPECT_EQ(s->GetValue(), 2.5f);

  auto time = Condition("{ .type time .mode limit .time_in_secs 90 .start_trigger [ cond_completed c1 ] .reset_mode later }");
  ASSERT_TRUE(time);
  const auto* t = As<CObjectiveConditionInfoTime>(time);
  EXPECT_EQ(t->GetStartTrigger(), CObjectiveConditionInfoTime::kStartCondCompleted);
  EXPECT_STREQ(t->GetTriggerConditionName(), "c1");
  EXPECT_EQ(t->GetTimeInSecs(), 90);
  EXPECT_EQ(t->GetResetMode(), -1);
  auto updated = Condition("{ .type time .mode timer .start_trigger [ progress_updated c2 ] .reset_mode restart_time_while_in_match }");
  ASSERT_TRUE(updated);
  EXPECT_EQ(As<CObjectiveConditionInfoTime>(updated)->GetStartTrigger(), CObjectiveConditionInfoTime::kStartProgressUpdated);
  EXPECT_EQ(As<CObjectiveConditionInfoTime>(updated)->GetResetMode(), 1);

  auto results = Condition("{ .type results .condition deaths_lower_equal .result tied .consecutive_matches 3 }");
  ASSERT_TRUE(results);
  const auto* r = As<CObjectiveConditionInfoResults>(results);
  EXPECT_EQ(r->GetCondition(), CObjectiveConditionInfoResults::kDeathsLowerEqual);
  EXPECT_EQ(r->GetPosition(), 0u);
  EXPECT_EQ(r->GetResult(), MATCH_RESULT_TIED);
  EXPECT_EQ(r->GetConsecutiveMatches(), 3u);
  auto anyResult = Condition("{ .type results }");
  ASSERT_TRUE(anyResult);
  EXPECT_EQ(As<CObjectiveConditionInfoResults>(anyResult)->GetCondition(), -1);
  EXPECT_EQ(As<CObjectiveConditionInfoResults>(anyResult)->GetConsecutiveMatches(), 1u);

  auto buy = Condition("{ .type buy .item [ reed nosuch splat ] .slot [ gadget nowhere ] .check_on_start true }");
  ASSERT_TRUE(buy);
  const auto* b = As<CObjectiveConditionInfoBuy>(buy);
  ASSERT_EQ(b->GetItemCount(), 2u);
  EXPECT_EQ(b->GetItem(1), s32(Id("splat")));
  EXPECT_EQ(b->GetItem(2), -1);
  ASSERT_EQ(b->GetSlotCount(), 1u);
  EXPECT_EQ(b->GetSlot(0), 4);
  EXPECT_EQ(b->GetSlot(1), -1);
  EXPECT_TRUE(b->IsCheckOnStart());

  auto run = Condition("{ .type run .count 800 .my_faction_only true .exclude_equipment_tags [ heavy ] }");
  ASSERT_TRUE(run);
  const auto* c = As<CObjectiveConditionInfoCollect>(run);
  EXPECT_EQ(c->GetType(), CONDITION_TYPE_RUN);
  EXPECT_EQ(c->GetCount(), 800u);
  EXPECT_TRUE(c->IsMyFactionOnly());
  EXPECT_EQ(c->GetExcludeEquipmentTags().GetCount(), 1u);
  EXPECT_EQ(c->GetPickupTags().GetCount(), 0u);
}

TEST_F(MissionsTest, AMissionEventWithoutCountCountsTheLibrarysMatchingMissions) {
  CMissionsLibrary* missions = CMissionsLibrary::Get();
  const std::string body = ".slot skill .icon kill .conditions { .a { .type death } }";
  ASSERT_TRUE(missions->Load(Doc("{ .m1 { .type mission .tags [ ink starter ] " + body + " }"
                                 "  .m2 { .type mission .tags [ starter ] " + body + " }"
                                 "  .m3 { .type mission .tags [ Starter fast ] " + body + " }"
                                 "  .m4 { .type mission " + body + " }"
                                 "  .m5 { .type achievement .tags [ starter ] " + body + " } }")));
  struct Case {
    std::string keys;
    u32 count;
  } cases[] = {
      {".required_tags starter", 3},
      {".required_tags [ starter ink ]", 1},
      {"", 4},
      {".mission_names [ m2 M4 ]", 2},
      {".required_tags starter .mission_names [ m2 m4 ]", 1},
      {".required_tags starter .count 7", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto event = Condition("{ .type mission_event " + c.keys + " }");
    ASSERT_TRUE(event);
    EXPECT_EQ(As<CObjectiveConditionInfoMissionEvent>(event)->GetCount(), c.count);
  }
  auto untagged = Condition("{ .type mission_event .required_tags starter }");
  EXPECT_FALSE(As<CObjectiveConditionInfoMissionEvent>(untagged)->Matches(missions->FindMission("m4")));
  EXPECT_FALSE(As<CObjectiveConditionInfoMissionEvent>(untagged)->Matches(nullptr));
}

TEST_F(MissionsTest, RequiredItemsComeFromTaggedWeaponsAndTheBuyLists) {
  mFiles.Write("weapons.txt",
               "{ .entities {"
               "  .reed_gun { .type weapon .tags [ reed ] .shop { .name reed_gun .level 1 .coin Grind .slot weapon } }"
               "  .boots { .type body_part .tags [ light ] .shop { .name boots .level 1 .coin Grind .slot legs } }"
               "  .statue { .type dummy .tags [ reed ] .shop { .name statue .level 1 .coin Grind .slot body } }"
               "  .plain_gun { .type weapon .shop { .name plain_gun .level 1 .coin Grind .slot weapon } } } }");
  ASSERT_TRUE(CEntityDescLibrary::Get()->LoadFile(resFileId("weapons.txt"), 0));
  struct Case {
    std::string entry;
    std::vector<u32> items;
  } cases[] = {
      {"{ .type kills .kills 1 .weapon_tags reed .equipment_tags [ light reed ] }", {Id("reed_gun"), Id("boots")}},
      {"{ .type kills .kills 1 }", {}},
      {"{ .type equipment .include_tags [ light ] }", {Id("boots")}},
      {"{ .type pickups .equipment_tags [ reed ] }", {Id("reed_gun")}},
      {"{ .type reload .count 1 .weapon_tags [ reed light ] }", {Id("reed_gun"), Id("boots")}},
      {"{ .type award .awards { .x 1 } .weapon_tags reed }", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    auto condition = Condition(c.entry);
    ASSERT_TRUE(condition);
    CObjectiveConditionInfo::TItemIds items;
    condition->GetRequiredItems(&items);
    // In the library's order of descriptions, each once.
    std::vector<u32> got(items.begin(), items.end()), want = c.items;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
  // A buy condition's slots list the shop's items of the slot for the active player's body.
  auto buy = Condition("{ .type buy .item [ splat reed ] .slot head }");
  ASSERT_TRUE(buy);
  CObjectiveConditionInfo::TItemIds items;
  items.push_back(Id("reed"));
  buy->GetRequiredItems(&items);
  EXPECT_EQ(std::vector<u32>(items.begin(), items.end()),
            (std::vector<u32>{Id("reed"), Id("splat"), Id("starter_cap"), Id("ink_hood")}));
}

}  // namespace
}  // namespace qoz::test
