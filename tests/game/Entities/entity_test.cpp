#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "Data/CStatsTable.h"
#include "EntitiesFixture.h"
#include "Entities/CEntity.h"
#include "Entities/CInventory.h"
#include "Entities/CProjectileController.h"
#include "Entities/CWeaponController.h"
#include "Entities/CAnimation.h"
#include "Entities/CAnimator.h"
#include "Entities/CEntityCarpet.h"
#include "Entities/CAwardManager.h"
#include "Entities/ComponentStandIns.h"
#include "Entities/DataLibraries.h"
#include "Game/CTagList.h"
#include "support/FakeEntityMgr.h"

namespace qoz::test {
namespace {

using namespace game;

class EntityRoad : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    mLevel = std::make_unique<FakeLevel>();
    mMgr = std::make_unique<FakeEntityMgr>(mLevel.get());
  }
  void TearDown() override {
    mMgr.reset();
    mLevel.reset();
    EntitiesTest::TearDown();
  }

  CEntity* Create(const char* desc, s32 id, const char* name = "", const CTagList* tags = nullptr,
                  const GVec3<float>& at = {0, 0, 0}) {
    TMsgCreateEntity msg;
    msg.mRequest = NextCreateRequest();
    std::strncpy(msg.mDescName, desc, sizeof msg.mDescName - 1);
    std::strncpy(msg.mEntityName, name, sizeof msg.mEntityName - 1);
    msg.mEntityId = id;
    msg.mPlacement.mPosition = at;
    msg.mTags = tags;
    mLevel->mLevel.SendMessage(msg);
    return mMgr->Find(id);
  }

  void LoadSample() {
    ASSERT_TRUE(LoadTemplates("st.txt", "{ .templates { .soldier { .life [ 100 ] } } }"));
    ASSERT_TRUE(LoadEntities(
        "ents.txt",
        "{ .entities {"
        "  .soldier_base { .type player .stat_templates [ soldier ] .tags [ human ] .actions { } }"
        "  .hero { .template soldier_base .awards \"awards.txt\" }"
        "  .heroine { .template soldier_base }"
        "  .bot { .type enemy .awards \"missing.txt\" }"
        "  .rifle { .type weapon .weapon_desc { .shoot_type bullet } }"
        "  .grenade { .type projectile }"
        "  .door { .type trigger }"
        "  .mark { .type dummy }"
        "  .arm { .type body_part }"
        "  .other { .type network_player } }"
        "  .entities_aliases { .soldier [ { .tags female .template heroine } ] } }"));
    WriteFile("awards.txt", "{ .awards [ ] }");
  }

  std::unique_ptr<FakeLevel> mLevel;
  std::unique_ptr<FakeEntityMgr> mMgr;
};

TEST_F(EntityRoad, FromTheRequestToTheAnnouncement) {
  LoadSample();
  std::vector<std::string> seen;
  struct Listener : CWeakRefTarget {
    std::vector<std::string>* out;
    void On(const TMsgEntityCreated* msg) { out->push_back(std::string("created ") + msg->mEntity->mName); }
  } listener;
  listener.out = &mMgr->trace;
  mLevel->mLevel.RegisterCallback<TMsgEntityCreated>(&listener, &Listener::On);

  CTagList female;
  female.Add(CTagList::TTag("female"));
  CEntity* e = Create("soldier", 7, "", &female);
  ASSERT_NE(e, nullptr);
  const std::vector<std::string> expected = {"found heroine", "resolved heroine", "init 7", "created heroine"};
  EXPECT_EQ(mMgr->trace, expected);
  // The index is the template's: the description it started from has one.
  EXPECT_EQ(e->mLibraryIndex, Library()->GetDescIndex("soldier_base", nullptr));
  EXPECT_STREQ(e->mChannel.GetName(), "PlayerChannel");
  EXPECT_FLOAT_EQ(e->GetStat(STAT_LIFE, 0), 100.0f);
  EXPECT_EQ(e->GetType(), ENTITY_TYPE_PLAYER);

  mMgr->trace.clear();
  EXPECT_EQ(Create("nobody", 8), nullptr);
  EXPECT_EQ(mMgr->trace, std::vector<std::string>{"no description nobody"});

  // Queries on "Level" reach every entity through "Entities".
  CEntity* bot = Create("bot", 9, "Bot number nine with a name well past the field");
  ASSERT_NE(bot, nullptr);
  EXPECT_EQ(std::strlen(bot->mName), 31u);
  EXPECT_STREQ(bot->mChannel.GetName(), bot->mName);
  TMsgQueryEntityChannel query;
  query.mEntityId = 9;
  mLevel->mLevel.SendMessage(query);
  EXPECT_EQ(query.mChannel, &bot->mChannel);
  query = TMsgQueryEntityChannel();
  query.mEntityId = 99;
  mLevel->mLevel.SendMessage(query);
  EXPECT_EQ(query.mChannel, nullptr);

  // Stat messages on the entity's channel reach its table.
  bot->mChannel.SendMessage(TMsgSetStat{STAT_LIFE, 42.0f, 0});
  EXPECT_FLOAT_EQ(bot->GetStat(STAT_LIFE, 0), 42.0f);

  mLevel->mLevel.SendMessage(TMsgDestroyEntity{9, ENTITY_TYPE_ENEMY});
  query = TMsgQueryEntityChannel();
  query.mEntityId = 9;
  mLevel->mLevel.SendMessage(query);
  EXPECT_EQ(query.mChannel, nullptr);
}

TEST_F(EntityRoad, ComponentsFollowTheTypeTable) {
  LoadSample();
  struct Row {
    const char* desc;
    bool stats, motor, avoidance, position, carpetInit, actions, animator, projectile, weapon, inventory, tags, awards;
  };
  const Row rows[] = {
      {"hero", 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 1, 1},
      {"bot", 1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0},  // its awards file cannot be read
      {"other", 1, 1, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0},
      {"rifle", 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0},
      {"grenade", 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0},
      {"door", 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0},
      {"mark", 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0},
      {"arm", 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0},
  };
  s32 id = 100;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.desc);
    CEntity* e = Create(r.desc, ++id, "", nullptr, {1, 2, 3});
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetComponent<CStatsTable>() != nullptr, r.stats);
    EXPECT_EQ(e->GetComponent<CMotor>() != nullptr, r.motor);
    if (CMotor* m = e->GetComponent<CMotor>()) {
      EXPECT_EQ(m->mAvoidance, r.avoidance);
    }
    EXPECT_EQ(e->GetComponent<CPositionDesc>() != nullptr, r.position);
    if (CPositionDesc* p = e->GetComponent<CPositionDesc>()) {
      EXPECT_FLOAT_EQ(p->mPosition.z, 3.0f);
    }
    ASSERT_NE(e->GetComponent<CEntityCarpet>(), nullptr);
    EXPECT_EQ(e->GetComponent<CEntityCarpet>()->IsInitialised(), r.carpetInit);
    const auto& asked = mLevel->actionsAsked;
    EXPECT_EQ(std::find(asked.begin(), asked.end(), id) != asked.end(), r.actions);
    EXPECT_EQ(e->GetComponent<CAnimator>() != nullptr, r.animator);
    EXPECT_EQ(e->GetComponent<CProjectileController>() != nullptr, r.projectile);
    EXPECT_EQ(e->GetComponent<CWeaponCarpet>() != nullptr, r.weapon);
    EXPECT_EQ(e->GetComponent<CWeaponController>() != nullptr, r.weapon);
    EXPECT_EQ(e->GetComponent<CInventory>() != nullptr, r.inventory);
    EXPECT_EQ(e->GetComponent<CTagList>() != nullptr, r.tags);
    EXPECT_EQ(e->GetComponent<CAwardManager>() != nullptr, r.awards);
  }
}

TEST_F(EntityRoad, ThePresentationStandsWhereTheMotorPutTheEntity) {
  LoadSample();
  FakeNavMesh mesh;
  mesh.points.push_back({10.0f, 10.0f, 1.0f});
  mLevel->navMesh = &mesh;
  CEntity* bot = Create("bot", 5, "", nullptr, {9.0f, 11.0f, 0.0f});
  ASSERT_NE(bot, nullptr);
  EXPECT_FLOAT_EQ(bot->GetComponent<CMotor>()->GetPosition().mPosition.z, 1.0f);
  EXPECT_FLOAT_EQ(bot->GetComponent<CEntityCarpet>()->GetSpawnPosition().x, 10.0f);
  // A dummy keeps the placement it was asked for.
  CEntity* mark = Create("mark", 6, "", nullptr, {9.0f, 11.0f, 0.0f});
  EXPECT_FLOAT_EQ(mark->GetComponent<CPositionDesc>()->mPosition.x, 9.0f);
  // The level's mesh outlives its entities.
  mMgr.reset();
}

TEST_F(EntityRoad, InitRefusesWhatCannotBeBuilt) {
  LoadSample();
  CEntityDesc* desc = CEntityDescLibrary::Get()->CloneDesc("copy", *Library()->FindDesc("bot", nullptr));
  {
    CEntity entity;
    EXPECT_FALSE(entity.Init("no id", desc, -1, CPositionDesc(), mLevel.get(), 0));
    EXPECT_EQ(entity.GetComponent<CStatsTable>(), nullptr);
    EXPECT_NE(entity.GetComponent<CEntityCarpet>(), nullptr);
  }
  CEntity bare;
  EXPECT_FALSE(bare.Init("null", nullptr, 3, CPositionDesc(), mLevel.get(), 0));
  EXPECT_EQ(bare.GetType(), -1);
  EXPECT_EQ(bare.GetGroup(), nullptr);

}

TEST_F(EntityRoad, TheSampleContentLoads) {
  std::filesystem::create_directories(mTmp / "data/qzb");
  std::filesystem::copy_file(std::string(QOZ_TEST_DATA) + "/../../data/qzb/stats_templates.txt",
                             mTmp / "data/qzb/stats_templates.bin");
  std::filesystem::copy_file(std::string(QOZ_TEST_DATA) + "/../../data/qzb/entities_table.txt",
                             mTmp / "data/qzb/entities_table.bin");
  // The animation sets with their links files and clips: each text document stands where its binary goes.
  const std::filesystem::path animations = std::string(QOZ_TEST_DATA) + "/../../data/animations";
  for (const auto& file : std::filesystem::recursive_directory_iterator(animations)) {
    if (!file.is_regular_file()) continue;
    std::filesystem::path to = mTmp / "data/animations" / std::filesystem::relative(file.path(), animations);
    to.replace_extension(".bin");
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(file.path(), to);
  }
  LoadDataLibraries();
  ASSERT_GT(Library()->GetDescCount(), 5u);
  for (u32 i = 0; i < Library()->GetDescCount(); ++i) {
    const CEntityDesc* d = Library()->GetDesc(i);
    SCOPED_TRACE(d->mName);
    CEntity* e = Create(d->mName, s32(200 + i));
    EXPECT_NE(e, nullptr);
  }
  for (const auto& r : mAsserts.Reports()) ADD_FAILURE() << r.message;
  // The fighters animate: both layers of each play their set's idle.
  CEntity* one = Create("quill_fighter", 300);
  ASSERT_NE(one, nullptr);
  for (s32 layer = 0; layer < 2; ++layer) {
    const CAnimationResolver* r = one->GetComponent<CAnimator>()->GetResolver(layer);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->GetCurrent(), nullptr) << layer;
    EXPECT_STREQ(r->GetCurrent()->GetName(), "idle");
  }
  EXPECT_EQ(one->GetComponent<CAnimator>()->GetDetectors().size(), 8u);
  // Without its sets document the start-up says so.
  std::filesystem::remove(mTmp / "data/animations/animation_sets.bin");
  LoadDataLibraries();
  ASSERT_FALSE(mAsserts.Reports().empty());
  EXPECT_NE(mAsserts.Reports().back().message.find("animation sets"), std::string::npos);
}

}  // namespace
}  // namespace qoz::test
