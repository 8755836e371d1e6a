// Action descriptions: the name tables, the base keys with their defaults, the name and tag lists, the
// factory and the time to live in ticks.
#include <gtest/gtest.h>

#include <string>

#include "Actions/ActionNames.h"
#include "Actions/CActionInfo.h"
#include "Data/GameMath.h"
#include "Entities/EntityTypes.h"
#include "ActionInfoMaker.h"
#include "game/Data/DataTestRes.h"

namespace qoz::test {
namespace {

using datatest::TextRes;
using game::CActionInfo;
using TName = CActionInfo::TName;

TEST(ActionNames, LookupsAndNames) {
  struct Case {
    s32 (*lookup)(const char*);
    const char* name;
    s32 expected;
  };
  const Case cases[] = {
      {game::GetActionTypeFromName, "player_move", 0},
      {game::GetActionTypeFromName, "AIM", 5},
      {game::GetActionTypeFromName, "enable_physics", 42},
      {game::GetActionTypeFromName, "enable_physic", -1},
      {game::GetActionTypeFromName, "", -1},
      {game::GetActionTypeFromName, nullptr, -1},
      {game::GetActionEventFromName, "movement", 0},
      {game::GetActionEventFromName, "Entity_Created", 15},
      {game::GetActionEventFromName, "damage_received", 39},
      {game::GetActionEventFromName, "trap_kill", 73},
      {game::GetActionEventFromName, "on_create", -1},
      {game::GetActionEventFromName, nullptr, -1},
      {game::GetLocatorFromName, "camera_eye", game::ZONE_CAMERA_EYE},
      {game::GetLocatorFromName, "Aim_Ref", game::ZONE_AIM_REF},
      {game::GetLocatorFromName, "hand", -1},
      {game::GetResupplyKindFromName, "HEALTH", 0},
      {game::GetResupplyKindFromName, "ammo", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lookup(c.name), c.expected) << (c.name ? c.name : "(null)");

  EXPECT_STREQ(game::GetActionTypeName(27), "auto_move");
  EXPECT_STREQ(game::GetActionTypeName(43), "Unknown ActionType");
  EXPECT_STREQ(game::GetActionTypeName(-1), "Unknown ActionType");
  EXPECT_STREQ(game::GetActionEventTableName(74), "");
  EXPECT_STREQ(game::GetActionEventTableName(-1), "");
  // Every name finds its own value again: no name is repeated or out of place.
  for (s32 t = 0; t < game::ACTION_TYPE_COUNT; ++t) EXPECT_EQ(game::GetActionTypeFromName(game::GetActionTypeName(t)), t);
  for (s32 e = 0; e < game::ACTION_EVENT_COUNT; ++e) {
    EXPECT_EQ(game::GetActionEventFromName(game::GetActionEventTableName(e)), e);
  }
}

struct ActionInfoTest : ::testing::Test, ActionInfoMaker {};

TEST_F(ActionInfoTest, FactoryRefusesWhatItCannotBuild) {
  CActionInfo* info = Create("{ .type LAUNCH_FX .name flame }", "fire");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetType(), game::ACTION_LAUNCH_FX);
  EXPECT_STREQ(info->GetName(), "fire");
  EXPECT_STREQ(info->GetSourceName(), "data/actions/knight.act");
  EXPECT_EQ(Create("{ .type shooting }"), nullptr);
  EXPECT_EQ(Create("{ .cancellable 0 }"), nullptr);
  TextRes doc("{ .type wait }");
  EXPECT_EQ(game::CreateActionInfo(nullptr, "x", doc.root()), nullptr);
  EXPECT_EQ(game::CreateActionInfo(&map, "x", resLock()), nullptr);
}

TEST_F(ActionInfoTest, BaseKeysAndDefaults) {
  using F = CActionInfo::EFlags;
  struct Case {
    const char* text;
    u32 flags;
    s32 policy;
  };
  const Case cases[] = {
      {"{ .type wait }", F::FLAG_CANCELLABLE, CActionInfo::KEEP_OLDER_INSTANCE},
      {"{ .type wait .cancellable false }", 0, CActionInfo::KEEP_OLDER_INSTANCE},
      {"{ .type wait .cancellable 0 .notify_launch 1 .notify_finish true .notify_cancel 2 }",
       F::FLAG_NOTIFY_LAUNCH | F::FLAG_NOTIFY_FINISH | F::FLAG_NOTIFY_CANCEL, CActionInfo::KEEP_OLDER_INSTANCE},
      {"{ .type wait .broadcast_launch true .type_exclusive true .autoblocks keep_newer_instance }",
       F::FLAG_BROADCAST_LAUNCH | F::FLAG_TYPE_EXCLUSIVE | F::FLAG_CANCELLABLE, CActionInfo::KEEP_NEWER_INSTANCE},
      {"{ .type wait .autoblocks Keep_All_Instances .time_to_live 2 }",
       F::FLAG_CANCELLABLE | F::FLAG_TIME_TO_LIVE, CActionInfo::KEEP_ALL_INSTANCES},
      {"{ .type wait .autoblocks keep_some_instances }", F::FLAG_CANCELLABLE, CActionInfo::KEEP_OLDER_INSTANCE},
  };
  for (const Case& c : cases) {
    CActionInfo* info = Create(c.text);
    ASSERT_NE(info, nullptr) << c.text;
    EXPECT_EQ(info->GetFlags(), c.flags) << c.text;
    EXPECT_EQ(info->GetInstancePolicy(), c.policy) << c.text;
  }
}

int LowestDraw() { return 0; }
int HighestDraw() { return 0x7FFFFFFF; }

TEST_F(ActionInfoTest, TimeToLiveInTicks) {
  struct Case {
    const char* text;
    game::TRandomSource source;
    s32 ticks;
  };
  const Case cases[] = {
      {"{ .type wait .time_to_live 0.5 }", LowestDraw, 15},
      {"{ .type wait .time_to_live [ 2 0.5 ] }", LowestDraw, 45},
      {"{ .type wait .time_to_live [ 2 0.5 ] }", HighestDraw, 74},
      {"{ .type wait .time_to_live [ 3 ] }", HighestDraw, 90},
  };
  for (const Case& c : cases) {
    CActionInfo* info = Create(c.text);
    ASSERT_NE(info, nullptr) << c.text;
    EXPECT_TRUE(info->HasFlag(CActionInfo::FLAG_TIME_TO_LIVE));
    const game::TRandomSource old = game::SetRandomSource(c.source);
    EXPECT_EQ(info->GetTicksToLive(), c.ticks) << c.text;
    game::SetRandomSource(old);
  }
  // A lifetime beyond every float never ends by chance: refused.
  EXPECT_EQ(Create("{ .type wait .time_to_live 1000000000000000000000000000000000000000.0 }"), nullptr);
}

std::string Names(const CActionInfo::TNameList* list) {
  std::string out;
  if (!list) return "-";
  for (const TName& n : *list) out += std::string(out.empty() ? "" : " ") + n.c_str();
  return out;
}

TEST_F(ActionInfoTest, LinksFillTheirLists) {
  TextRes doc(
      "{ .activated_by [ shoot no_such_event Entity_Dead ] .tags [ attack melee ] .blocked_by [ dead ]"
      "  .blocked_by_tags [ stunned ] .required_tags { .actions [ armed ] .equipped_items [ sword ] .other [ x ] }"
      "  .cancels { .on_start [ aim any_action ] .on_finish [ reload ] }"
      "  .cancels_by_tags [ casting ] }");
  CActionInfo info;
  ASSERT_TRUE(info.Load("strike", doc.root()));
  ASSERT_TRUE(info.LoadLinks(doc.root()));
  EXPECT_TRUE(info.IsActivatedBy(game::ACTION_EVENT_SHOOT));
  EXPECT_TRUE(info.IsActivatedBy(game::ACTION_EVENT_ENTITY_DEAD));
  EXPECT_FALSE(info.IsActivatedBy(game::ACTION_EVENT_MOVEMENT));
  EXPECT_EQ(info.GetActivatedBy()->size(), 2u);
  EXPECT_TRUE(info.HasTag(TName("MELEE")));
  EXPECT_FALSE(info.HasTag(TName("ranged")));
  EXPECT_EQ(Names(info.GetBlockedBy()), "dead");
  EXPECT_EQ(Names(info.GetBlockedByTags()), "stunned");
  EXPECT_EQ(Names(info.GetRequiredTags(CActionInfo::REQUIRED_ACTIONS)), "armed");
  EXPECT_EQ(Names(info.GetRequiredTags(CActionInfo::REQUIRED_EQUIPPED_ITEMS)), "sword");
  EXPECT_EQ(info.GetRequiredTags(2), nullptr);
  EXPECT_EQ(Names(info.GetCancels(CActionInfo::PHASE_ON_START)), "aim any_action");
  EXPECT_EQ(Names(info.GetCancels(CActionInfo::PHASE_ON_FINISH)), "reload");
  EXPECT_TRUE(info.CancelsAnyAction(CActionInfo::PHASE_ON_START));
  EXPECT_FALSE(info.CancelsAnyAction(CActionInfo::PHASE_ON_FINISH));
  EXPECT_EQ(Names(info.GetCancelsByTags(CActionInfo::PHASE_ON_START)), "casting");
  EXPECT_EQ(info.GetCancelsByTags(CActionInfo::PHASE_ON_FINISH), nullptr);
  EXPECT_EQ(info.GetCancels(2), nullptr);
}

TEST_F(ActionInfoTest, ListShapes) {
  struct Case {
    const char* text;
    bool loads;
    const char* cancelsOnStart;
    const char* requiredActions;
  };
  const Case cases[] = {
      {"{ .cancels [ a b ] }", true, "a b", "-"},
      {"{ .cancels { .on_start [ a b ] } }", true, "a b", "-"},
      {"{ .required_tags [ armed ] }", true, "-", "armed"},
      {"{ }", true, "-", "-"},
      // A list that is no array ends the reading.
      {"{ .cancels a }", false, "-", "-"},
      {"{ .tags blue .cancels [ a ] }", false, "-", "-"},
  };
  for (const Case& c : cases) {
    TextRes doc(c.text);
    CActionInfo info;
    EXPECT_EQ(info.LoadLinks(doc.root()), c.loads) << c.text;
    EXPECT_EQ(Names(info.GetCancels(CActionInfo::PHASE_ON_START)), c.cancelsOnStart) << c.text;
    EXPECT_EQ(Names(info.GetRequiredTags(CActionInfo::REQUIRED_ACTIONS)), c.requiredActions) << c.text;
  }
  TextRes array("[ 1 2 ]");
  CActionInfo info;
  EXPECT_FALSE(info.LoadLinks(array.root()));
  EXPECT_FALSE(info.LoadLinks(resLock()));
}

}  // namespace
}  // namespace qoz::test
