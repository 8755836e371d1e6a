// Skills, their registry and the skill grid: descriptions accepted and refused, what a skill does to
// an entity description, lookups, and which grid nodes a profile can reach and buy.
#include <memory>
#include <string>

#include "Entities/CEntityDesc.h"
#include "Entities/EntityTypes.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CSkill.h"
#include "Profile/CSkillMap.h"
#include "Profile/CUserProfile.h"
#include "Profile/EquipmentSlotTypes.h"
#include "ProfileFixture.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;

std::string Skill(const std::string& name, const std::string& rest, u32 level = 1) {
  return "{ .shop_desc { .name \"" + name + "\" .level " + std::to_string(level) +
         " .price 5 .coin Grind .slot skill } " + rest + " }";
}

class SkillsTest : public ProfileTest {
 protected:
  CSkillRegistry* Load(const std::string& skills) {
    CSkillRegistry* registry = CSkillRegistry::Get();
    registry->Load(Doc("{ .skills [ " + skills + " ] }"));
    return registry;
  }
  std::unique_ptr<CEntityDesc> Desc(s32 type, const char* tag = nullptr) {
    auto desc = std::make_unique<CEntityDesc>();
    desc->mType = type;
    if (tag) desc->AddTag(TName(tag), 0);
    return desc;
  }
  static u32 Items(const CEntityDesc& desc) {
    const CEntityDesc::TItemList* list = desc.mItems ? desc.mItems->get(TName("skill")) : nullptr;
    return list ? list->size() : 0;
  }
};

TEST_F(SkillsTest, DescriptionsAcceptedAndRefused) {
  struct Case {
    std::string text;
    bool accepted;
    u32 filter;
  } cases[] = {
      {Skill("plain", ""), true, 0xFFF},
      {Skill("players", ".entity_filter [ player enemy nonsense ]"), true, 0x5},
      {Skill("nobody", ".entity_filter [ nonsense ]"), false, 0},
      {Skill("empty_filter", ".entity_filter [ ]"), false, 0},
      {Skill("single_item", ".items grenade"), false, 0},
      {Skill("single_tag", ".required_tags human"), false, 0},
      {Skill("bad_stats", ".stats [ 1 2 ]"), false, 0},
      {"{ .entity_filter [ player ] }", false, 0},  // no shop record
      {"{ .shop_desc { .name \"broken\" .slot skill } }", false, 0},  // the shop refuses the record
      {"7", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CSkillRegistry* registry = Load(c.text);
    ASSERT_EQ(registry->GetNumSkills(), c.accepted ? 1u : 0u);
    if (c.accepted) EXPECT_EQ(registry->GetSkill(0)->GetEntityFilter(), c.filter);
  }
  EXPECT_FALSE(CSkillRegistry::Get()->Load(Doc("{ .skills { } }")));
  EXPECT_EQ(CSkillRegistry::Get()->GetNumSkills(), 0u);
}

TEST_F(SkillsTest, ApplyFollowsTheFilterAndTags) {
  CSkillRegistry* registry = Load(
      Skill("tough", ".entity_filter [ player ] .stats { .life [ 10 ] } .items [ shield shield ]") + " " +
      Skill("human_only", ".required_tags [ human ] .stats { .speed [ 1 ] }") + " " +
      Skill("never", ".required_tags [ ] .stats { .speed [ 1 ] }"));
  ASSERT_EQ(registry->GetNumSkills(), 3u);
  const CSkill* tough = registry->GetSkill(0);
  struct Case {
    s32 type;
    const char* tag;
    u32 skill;
    float life, speed;
    u32 items;
  } cases[] = {
      {ENTITY_TYPE_PLAYER, nullptr, 0, 10, 0, 1},  // an item listed twice is given once
      {ENTITY_TYPE_ENEMY, nullptr, 0, 0, 0, 0},
      {-1, nullptr, 0, 0, 0, 0},
      {ENTITY_TYPE_ENEMY, "human", 1, 0, 1, 0},
      {ENTITY_TYPE_PLAYER, "robot", 1, 0, 0, 0},
      {ENTITY_TYPE_PLAYER, "human", 2, 0, 0, 0},  // an empty tag list never matches
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skill * 100 + u32(c.type + 1));
    auto desc = Desc(c.type, c.tag);
    registry->GetSkill(c.skill)->Apply(desc.get(), false);
    EXPECT_EQ(desc->GetStats().GetStat(STAT_LIFE, 0.0f), c.life);
    EXPECT_EQ(desc->GetStats().GetStat(STAT_SPEED, 0.0f), c.speed);
    EXPECT_EQ(Items(*desc), c.items);
  }
  // Again with the items already given: the stats once more, no item.
  auto desc = Desc(ENTITY_TYPE_PLAYER);
  tough->Apply(desc.get(), true);
  tough->Apply(desc.get(), true);
  EXPECT_EQ(desc->GetStats().GetStat(STAT_LIFE, 0.0f), 20.0f);
  EXPECT_EQ(Items(*desc), 0u);
}

TEST_F(SkillsTest, LookupsAndLevels) {
  CSkillRegistry* registry = Load(Skill("Quick_Step", "", 0) + " " + Skill("quick_step", "", 0) + " " + Skill("zero", "", 0));
  EXPECT_EQ(registry->GetMinSkillLevel(), 1000u);
  const u32 id = registry->GetSkillIdByName("QUICK_STEP");
  ASSERT_NE(id, CSkill::kNoId);
  // The first of a name wins, by id as by name.
  EXPECT_EQ(registry->GetSkillById(id), registry->GetSkill(0));
  EXPECT_STREQ(registry->GetSkill(0)->GetName(), "Quick_Step");
  EXPECT_EQ(registry->GetSkillIdByName("nothing"), CSkill::kNoId);
  EXPECT_EQ(registry->GetSkillIdByName(""), CSkill::kNoId);
  EXPECT_EQ(registry->GetSkill(3), nullptr);
  EXPECT_EQ(registry->GetSkill(0)->GetGrindPrice(), 5);
  EXPECT_EQ(registry->GetSkill(0)->GetPremiumPrice(), 0);
  registry = Load(Skill("a", "", 0) + " " + Skill("b", "", 7) + " " + Skill("c", "", 4));
  EXPECT_EQ(registry->GetMinSkillLevel(), 4u);
  registry->Clear();
  EXPECT_EQ(registry->GetMinSkillLevel(), 1000u);
}

class SkillMapTest : public SkillsTest {
 protected:
  void SetUp() override {
    SkillsTest::SetUp();
    UseProgression("{ .levels [ { .xp 0 } { .xp 100 } { .xp 200 } ] .match_bonus { } }");
    Load(Skill("root", "", 1) + " " + Skill("left", "", 2) + " " + Skill("right", "", 3) + " " + Skill("far", "", 3));
    mUser = std::make_unique<CUserProfile>();
    CUserProfile::SetDeviceProfile(mUser.get());
  }
  void TearDown() override {
    CUserProfile::SetDeviceProfile(nullptr);
    mUser.reset();
    SkillsTest::TearDown();
  }
  CPlayerProfile* AddPlayer() {
    mUser->AddPlayerProfile(Doc("{ .name \"ada\" .Alias \"Ada\" .body_type female .stats { } }"));
    mUser->SetActivePlayerProfile(0);
    return mUser->GetActivePlayerProfile();
  }
  static u32 SkillId(const char* name) { return CSkillRegistry::Get()->GetSkillIdByName(name); }
  std::unique_ptr<CUserProfile> mUser;
};

TEST_F(SkillMapTest, LinksOpenNodesBothWays) {
  CSkillMap* map = CSkillMap::Get();
  ASSERT_TRUE(map->Load(Doc("{ .Nodes ["
                            "  { .Skill \"root\" .Alias \"A\" .Pos [ 1 2 ] .Links [ \"b\" \"nowhere\" ] }"
                            "  { .Skill \"LEFT\" .Alias \"B\" .Visible false }"
                            "  { .Skill \"right\" .Alias \"C\" .Links [ \"B\" ] }"
                            "  { .Skill \"unknown\" .Alias \"D\" .Links [ \"A\" ] }"
                            "  { .Skill \"far\" } ] }")));
  ASSERT_EQ(map->GetNumNodes(), 5u);
  EXPECT_EQ(map->GetNodePos(0).x, 1.0f);
  EXPECT_EQ(map->GetNodePos(0).y, 2.0f);
  EXPECT_EQ(map->GetNodePos(99).x, 0.0f);
  EXPECT_FALSE(map->IsNodeVisible(1));
  EXPECT_TRUE(map->IsNodeVisible(0));
  EXPECT_EQ(map->GetNodeSkill(3), CSkillMap::kNoSkill);
  EXPECT_STREQ(map->GetNodeAlias(SkillId("left")), "B");
  EXPECT_STREQ(map->GetNodeAlias(SkillId("far")), "");  // no alias: its load stopped
  // Links: the node an entry names first, the listing node second; unknown aliases and nodes without
  // an alias make none.
  ASSERT_EQ(map->GetNumLinks(), 2u);
  EXPECT_EQ(map->GetLinkFirst(0), 1u);
  EXPECT_EQ(map->GetLinkSecond(0), 0u);
  EXPECT_EQ(map->GetLinkFirst(1), 1u);
  EXPECT_EQ(map->GetLinkSecond(1), 2u);
  EXPECT_EQ(map->GetLinkFirst(5), CSkillMap::kNoNode);

  // Without an active profile nothing is answered.
  EXPECT_EQ(map->IsNodeLocked(0), -1);
  EXPECT_EQ(map->GetNodeState(0), -1);
  CPlayerProfile* player = AddPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(map->IsNodeLocked(0), 1);
  EXPECT_EQ(map->IsNodeLocked(99), -1);
  // Owning B opens A (B is named in A's links) and C (C names B).
  player->AddOwnedItem(SLOT_TYPE_SKILL, SkillId("left"), 1);
  EXPECT_EQ(map->IsNodeLocked(1), 0);
  EXPECT_EQ(map->IsNodeLocked(0), 0);
  EXPECT_EQ(map->IsNodeLocked(2), 0);
  EXPECT_EQ(map->IsNodeLocked(3), 1);
  // And the other way: owning A alone opens B.
  player->GetEquipment()->mOwned[SLOT_TYPE_SKILL].clear();
  player->AddOwnedItem(SLOT_TYPE_SKILL, SkillId("root"), 1);
  EXPECT_EQ(map->IsNodeLocked(1), 0);
  EXPECT_EQ(map->IsNodeLocked(2), 1);

  // Purchase states at level 1: owned, buyable by level, locked by level, unlocked early.
  EXPECT_EQ(map->GetNodeState(0), 0);
  EXPECT_EQ(map->GetNodeState(1), 1);
  player->SetStat(STAT_EXPERIENCE_POINTS, 100.0f);
  EXPECT_EQ(map->GetNodeState(1), 2);
  EXPECT_EQ(map->GetNodeState(2), 1);
  player->GetEquipment()->mUnlocked[SLOT_TYPE_SKILL].push_back(SkillId("right"));
  EXPECT_EQ(map->GetNodeState(2), 2);
  // A device profile gone is no longer asked.
  mUser.reset();
  EXPECT_EQ(map->IsNodeLocked(0), -1);
}

TEST_F(SkillMapTest, DocumentsWithoutNodes) {
  CSkillMap* map = CSkillMap::Get();
  ASSERT_TRUE(map->Load(Doc("{ .Nodes [ { .Skill \"root\" .Alias \"A\" } ] }")));
  EXPECT_FALSE(map->Load(resLock()));
  EXPECT_EQ(map->GetNumNodes(), 1u);  // an empty lock leaves the map as it was
  EXPECT_FALSE(map->Load(Doc("{ .Nodes { } }")));
  EXPECT_EQ(map->GetNumNodes(), 0u);
  EXPECT_TRUE(map->Load(Doc("{ .Nodes [ 5 \"x\" { .Links 3 } ] }")));
  EXPECT_EQ(map->GetNumNodes(), 3u);
  EXPECT_EQ(map->GetNumLinks(), 0u);
}

TEST_F(SkillsTest, SupersededSkillsAreNotApplied) {
  CSkillRegistry* registry = Load(Skill("thick", ".stats { .life [ 10 ] }") + " " +
                                  Skill("thicker", ".stats { .life [ 25 ] } .override \"THICK\"") + " " +
                                  Skill("quick", ".stats { .speed [ 2 ] }"));
  CPlayerProfile player("ada");
  for (u32 i = 0; i < registry->GetNumSkills(); ++i) player.AddOwnedItem(SLOT_TYPE_SKILL, registry->GetSkill(i)->GetId(), 1);
  player.AddOwnedItem(SLOT_TYPE_SKILL, 4242, 1);  // a skill the registry does not know
  auto desc = Desc(ENTITY_TYPE_PLAYER);
  player.ApplySkillsToEntityDesc(desc.get());
  EXPECT_EQ(desc->GetStats().GetStat(STAT_LIFE, 0.0f), 25.0f);
  EXPECT_EQ(desc->GetStats().GetStat(STAT_SPEED, 0.0f), 2.0f);
}

}  // namespace
}  // namespace qoz::test
