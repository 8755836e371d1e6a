// The player's character built from a profile: equipment, skills and skins applied to the entity
// description the match builds the character from, read back from the entity itself.
#include <memory>
#include <string>

#include "Entities/CEntity.h"
#include "Entities/CPositionDesc.h"
#include "Profile/CPlayerProfile.h"
#include "Profile/CPlayerProgression.h"
#include "Profile/CSkill.h"
#include "Profile/EquipmentSlotTypes.h"
#include "Profile/ProfileMessages.h"
#include "Shop/CShopInventory.h"
#include "game/Data/DataTestRes.h"
#include "game/Entities/EntitiesFixture.h"
#include "support/FakeEntityMgr.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;

class PlayerBuildTest : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    ASSERT_TRUE(LoadTemplates("st.txt", "{ .templates { .fighter { .life [ 100 ] .speed [ 5 ] .accuracy [ 0.4 ]"
                                        " .aim_accuracy [ 0.2 ] } } }"));
    ASSERT_TRUE(LoadEntities("ents.txt",
                             "{ .entities {"
                             "  .hero { .type player .stat_templates [ fighter ] .tags [ human ] .actions { } }"
                             "  .plate_armor { .type dummy .stats { .powerup_health [ 20 ] .powerup_accuracy [ 250 ] } }"
                             "  .vest_armor { .type dummy .stats { .powerup_speed [ 10 ] .powerup_accuracy [ -30 ] } }"
                             "  .cap_look { .type dummy .stats { .powerup_health [ 500 ] } }"
                             "  .reed { .type weapon .weapon_desc { .shoot_type bullet } }"
                             "} }"));
    mShop.emplace_back(std::make_unique<datatest::TextRes>(
        "{ .shop_items {"
        "  .cap { .name \"cap\" .level 1 .coin Grind .slot head .entity_template { .head [ cap_look ] } }"
        "  .plate { .name \"plate\" .level 1 .coin Grind .slot armor .overrides_slots [ head ]"
        "           .entity_template { .armor [ plate_armor ] } }"
        "  .vest { .name \"vest\" .level 1 .coin Grind .slot armor .entity_template { .armor [ vest_armor ] } }"
        "  .grenade { .name \"grenade\" .level 1 .coin Grind .slot gadget .unique false }"
        "  .reed { .name \"reed\" .level 1 .coin Grind .slot weapon }"
        "  .no_weapon_skin { .name \"no_weapon_skin\" .level 0 .coin Grind .slot weapon_skin .hidden always }"
        "  .gilded { .name \"gilded\" .level 1 .coin Premium .slot weapon_skin .bundles [ \"reed\" ] }"
        "  .hood { .name \"hood\" .level 1 .coin Grind .slot head"
        "          .entity_template { .head [ hood_cloth ] .body [ hood_cape ] } }"
        "  .no_head_skin { .name \"no_head_skin\" .level 0 .coin Grind .slot head_skin .hidden always }"
        "  .red_hood { .name \"red_hood\" .level 1 .coin Grind .slot head_skin .bundles [ \"hood\" ]"
        "              .entity_template { .head [ red_cloth ] } }"
        "  .plain_hood { .name \"plain_hood\" .level 1 .coin Grind .slot head_skin .bundles [ \"hood\" ] }"
        "} }"));
    ASSERT_TRUE(mShop.back()->ok);
    ASSERT_TRUE(CShopInventory::Get()->Load(mShop.back()->root()));
    mShop.emplace_back(std::make_unique<datatest::TextRes>(
        "{ .skills [ { .shop_desc { .name \"jumper\" .level 1 .coin Grind .slot skill }"
        "              .entity_filter [ player ] .stats { .jump_height [ 3 ] } } ] }"));
    ASSERT_TRUE(CSkillRegistry::Get()->Load(mShop.back()->root()));
    mShop.emplace_back(std::make_unique<datatest::TextRes>("{ .levels [ { .xp 0 } ] .match_bonus { } }"));
    CPlayerProgression::Get()->Load(mShop.back()->root());
    mProfile = std::make_unique<CPlayerProfile>("ada");
    mLevel = std::make_unique<FakeLevel>();
  }
  void TearDown() override {
    mEntity.reset();
    mLevel.reset();
    mProfile.reset();
    EntitiesTest::TearDown();
  }
  static u32 Id(const char* name) { return CShopInventory::Get()->FindItemByName(name)->GetId(); }
  void Own(const char* name, float count = 1.0f) {
    const CShopDesc* item = CShopInventory::Get()->FindItemByName(name);
    mProfile->GetEquipment()->SetOwnedCount(item->GetSlot(), item->GetId(), count);
  }
  void Equip(const char* name, s32 kind) {
    const TMsgEquipRequest request{s32(Id(name)), kind, 0};
    mProfile->OnEquipRequest(&request, nullptr);
  }
  // The description resolved as the match does, dressed by the profile, and the entity built on it.
  CEntity* Build(const char* name) {
    const CEntityDesc* found = Library()->FindRawDesc(name, nullptr);
    EXPECT_NE(found, nullptr);
    CEntityDesc* desc = new (qot::mem::Alloc(sizeof(CEntityDesc), 0, nullptr)) CEntityDesc();
    EXPECT_TRUE(CEntityDesc::Resolve(found, desc, -1, -1, 0));
    mProfile->ApplySkillsToEntityDesc(desc);
    mProfile->ApplySkinToEntityDesc(desc);
    mProfile->ApplyEquipmentToEntityDesc(false, desc);
    mEntity = std::make_unique<CEntity>();
    EXPECT_TRUE(mEntity->Init("ada", desc, 0x10000000, CPositionDesc(), mLevel.get(), Library()->GetDescIndex(name, nullptr)));
    return mEntity.get();
  }

  std::vector<std::unique_ptr<datatest::TextRes>> mShop;
  std::unique_ptr<CPlayerProfile> mProfile;
  std::unique_ptr<FakeLevel> mLevel;
  std::unique_ptr<CEntity> mEntity;
};

TEST_F(PlayerBuildTest, ArmourAndSkillReachTheEntity) {
  ASSERT_TRUE(mProfile->Load(
      datatest::TextRes("{ .name \"ada\" .Alias \"Ada\" .body_type female .stats { .score [ 7 ] } }").root(), 1));
  Own("cap");
  Own("plate");
  Own("grenade", 3.0f);
  mProfile->GetEquipment()->SetOwnedCount(SLOT_TYPE_SKILL, CSkillRegistry::Get()->GetSkillIdByName("jumper"), 1.0f);
  Equip("plate", TMsgEquipRequest::kEquip);
  Equip("cap", TMsgEquipRequest::kEquipAlone);
  Equip("grenade", TMsgEquipRequest::kEquip);
  // The helmet is kept under the armour: hidden, not gone.
  EXPECT_EQ(mProfile->GetEquippedItem(SLOT_TYPE_HEAD, 0, false), -1);
  EXPECT_EQ(mProfile->GetEquippedItem(SLOT_TYPE_HEAD, 0, true), s32(Id("cap")));

  CEntity* e = Build("hero");
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->GetStat(STAT_LIFE, 0.0f), 120.0f);  // the hidden cap's 500 % does not count
  EXPECT_FLOAT_EQ(e->GetStat(STAT_LIFE_MAX, 0.0f), 120.0f);
  EXPECT_FLOAT_EQ(e->GetStat(GetStatId("jump_height"), 0.0f), 3.0f);
  EXPECT_FLOAT_EQ(e->GetStat(STAT_POWERUP_HEALTH, 0.0f), 0.2f);
  // 250 % accuracy clamps to 1: every accuracy spread is multiplied by 0.
  EXPECT_FLOAT_EQ(e->GetStat(STAT_POWERUP_ACCURACY, -1.0f), 1.0f);
  EXPECT_FLOAT_EQ(e->GetStat(STAT_ACCURACY, -1.0f), 0.0f);
  EXPECT_FLOAT_EQ(e->GetStat(STAT_AIM_ACCURACY, -1.0f), 0.0f);
  EXPECT_FLOAT_EQ(e->GetStat(STAT_SPEED, 0.0f), 5.0f);
  EXPECT_FLOAT_EQ(e->GetStat(STAT_GADGET_AMOUNT, 0.0f), 3.0f);
  EXPECT_FLOAT_EQ(e->GetStat(STAT_SCORE, 0.0f), 7.0f);  // the profile's own stats ride along
  // Body type as a tag; the worn armour's template, not the hidden cap's, in the equipment.
  EXPECT_TRUE(e->mDescription->HasTag(TName("female")));
  const CEntityDesc::TItemsMap* equipment = e->mDescription->GetEquipment();
  ASSERT_NE(equipment, nullptr);
  EXPECT_NE(equipment->get(TName("armor")), nullptr);
  EXPECT_EQ(equipment->get(TName("head")), nullptr);
}

TEST_F(PlayerBuildTest, PowerupsClampAndPreviewsDress) {
  Own("vest");
  Own("cap");
  Equip("vest", TMsgEquipRequest::kEquip);
  CEntity* e = Build("hero");
  // -30 % accuracy clamps to 0: the spreads stay; 10 % speed.
  EXPECT_FLOAT_EQ(e->GetStat(STAT_ACCURACY, -1.0f), 0.4f);
  EXPECT_FLOAT_EQ(e->GetStat(STAT_POWERUP_ACCURACY, -1.0f), 0.0f);
  EXPECT_FLOAT_EQ(e->GetStat(STAT_SPEED, 0.0f), 5.5f);
  EXPECT_FLOAT_EQ(e->GetStat(STAT_LIFE, 0.0f), 100.0f);

  // A previewed plate shows on a preview figure, but gives no powerup.
  Equip("plate", TMsgEquipRequest::kPreview);
  CEntityDesc figure;
  figure.mType = ENTITY_TYPE_PLAYER;
  figure.GetStats().DefineStat(STAT_LIFE, 100.0f, 1.0f, 0);
  mProfile->ApplyEquipmentToEntityDesc(true, &figure);
  ASSERT_NE(figure.GetEquipment(), nullptr);
  const CEntityDesc::TItemList* armour = figure.GetEquipment()->get(TName("armor"));
  ASSERT_NE(armour, nullptr);
  ASSERT_EQ(armour->size(), 1u);
  EXPECT_EQ((*armour)[0], TName("plate_armor"));
  EXPECT_FLOAT_EQ(figure.GetStats().GetStat(STAT_LIFE, 0.0f), 100.0f);
  EXPECT_FLOAT_EQ(figure.GetStats().GetStat(STAT_LIFE_MAX, 0.0f), 100.0f);
}

// The skin chosen for a worn item dresses the slot names its own templates name in them, in place of
// the item's; the item's other slot names keep the item's templates; a skin without templates, the
// empty skin and no skin leave the item's look.
TEST_F(PlayerBuildTest, AChosenSkinsTemplatesStandInForItsItemsInTheSlotsTheyName) {
  Own("hood");
  for (const char* skin : {"red_hood", "plain_hood", "no_head_skin"}) Own(skin);
  Equip("hood", TMsgEquipRequest::kEquip);
  const struct {
    const char* skin;  // null: none chosen
    const char* head;
  } cases[] = {{nullptr, "hood_cloth"}, {"red_hood", "red_cloth"}, {"plain_hood", "hood_cloth"},
               {"no_head_skin", "hood_cloth"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skin ? c.skin : "no skin");
    if (c.skin) {
      const TMsgEquipRequest choose{s32(Id(c.skin)), TMsgEquipRequest::kEquip, s32(Id("hood"))};
      mProfile->OnEquipRequest(&choose, nullptr);
      ASSERT_EQ(mProfile->GetSkinOfItem(Id("hood")), s32(Id(c.skin)));
    }
    for (const bool previews : {false, true}) {
      CEntityDesc figure;
      figure.mType = ENTITY_TYPE_PLAYER;
      mProfile->ApplyEquipmentToEntityDesc(previews, &figure);
      ASSERT_NE(figure.GetEquipment(), nullptr);
      const CEntityDesc::TItemList* head = figure.GetEquipment()->get(TName("head"));
      const CEntityDesc::TItemList* body = figure.GetEquipment()->get(TName("body"));
      ASSERT_NE(head, nullptr);
      ASSERT_NE(body, nullptr);
      ASSERT_EQ(head->size(), 1u);
      EXPECT_EQ((*head)[0], TName(c.head));
      ASSERT_EQ(body->size(), 1u);
      EXPECT_EQ((*body)[0], TName("hood_cape"));
    }
  }
}

TEST_F(PlayerBuildTest, TheChosenSkinTagsTheWeapon) {
  Own("reed");
  Own("gilded");
  CEntityDesc weapon;
  weapon.mShopItem = const_cast<CShopDesc*>(CShopInventory::Get()->FindItemByName("reed"));
  mProfile->ApplySkinToEntityDesc(&weapon);
  EXPECT_EQ(weapon.GetNumTags(), 0u);  // the default skin adds nothing
  const TMsgEquipRequest request{s32(Id("gilded")), TMsgEquipRequest::kEquip, s32(Id("reed"))};
  mProfile->OnEquipRequest(&request, nullptr);
  mProfile->ApplySkinToEntityDesc(&weapon);
  EXPECT_TRUE(weapon.HasTag(TName("gilded")));
  weapon.mShopItem = nullptr;
}

}  // namespace
}  // namespace qoz::test
