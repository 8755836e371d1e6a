// What the sample content gives a match: the arena's spawn points in groups a and b facing the
// middle, and a pick-ups configuration whose drop selector loads and names pick-ups the entity table
// has, each in one of the configured categories.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Entities/CEntityDesc.h"
#include "Entities/CEntityDescLibrary.h"
#include "Level/CEntityMgr.h"
#include "Level/CNetAdapter.h"
#include "Level/CPickUpsMgr.h"
#include "Level/CSpawnResolver.h"
#include "DrawQueue.h"
#include "LevelFixture.h"
#include "support/SampleDocument.h"

namespace qoz::test {
namespace {

using namespace game;
using TName = qot::HashStringNS;

// The bot manager's word on human factions and the match configuration's mode.
class Answers : public CWeakRefTarget {
 public:
  Answers(CChannel* application, CChannel* level) {
    application->RegisterCallback<TMsgQueryMatchConfig>(this, &Answers::OnConfig);
    level->RegisterCallback<TMsgQueryIsHumanFaction>(this, &Answers::OnHuman);
  }
  void OnConfig(const TMsgQueryMatchConfig* msg) { msg->mConfig->mMatchMode = mode; }
  void OnHuman(const TMsgQueryIsHumanFaction* msg) {
    const_cast<TMsgQueryIsHumanFaction*>(msg)->mIsHuman = msg->mFaction < 50 ? 1 : 0;
  }
  s32 mode = -1;
};

class SampleMatchContent : public LevelTest {
 protected:
  void SetUp() override {
    LevelTest::SetUp();
    ASSERT_TRUE(LoadTemplates("stats_templates.txt", ReadSampleText("qzb/stats_templates.txt")));
    ASSERT_TRUE(LoadEntities("entities_table.txt", ReadSampleText("qzb/entities_table.txt")));
    TSampleDoc params(ReadSampleText("qzb/game_params.txt"));
    ASSERT_TRUE(params.ok);
    CGameParams::Get()->CreateData();
    ASSERT_TRUE(CGameParams::Get()->Load(params.Lock()));
    CDeviceProfiles::Get()->Load();
    std::filesystem::create_directories(mTmp / "data/qzb");
    WriteFile("data/qzb/pickups_selector.bin", ReadSampleText("qzb/pickups_selector.txt"));
    ASSERT_TRUE(NewLevel()->Init(qotNetInt64(1LL), Desc("{ .scene \"scene.txt\" .modules [ ] }"), nullptr));
  }
  DrawQueue draws;
};

TEST_F(SampleMatchContent, TheArenaHasTwoSpawnGroupsFacingTheMiddle) {
  TSampleDoc arena(ReadSampleText("levels/entities/arena.txt"));
  ASSERT_TRUE(arena.ok);
  ASSERT_TRUE(mLevel->GetEntityMgr()->CreateLevelEntities(arena.Lock()));
  CSpawnResolver resolver(LevelChannel());
  resolver.CollectSpawnPoints(CPositionDesc());
  EXPECT_EQ(resolver.GetPoints().size(), 4u);
  for (const char letter : {'a', 'b'}) {
    SCOPED_TRACE(letter);
    const CSpawnResolver::TSpawnGroup* group = resolver.FindGroup(letter);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->mPoints.size(), 2u);
    // West faces east and east faces west.
    const float side = letter == 'a' ? -1.0f : 1.0f;
    EXPECT_EQ(group->mCentre.x, 9.0f * side);
    for (const CSpawnResolver::TSpawnPoint* point : group->mPoints) {
      GVec3<float> facing;
      RotateReferenceAxis(facing, point->mPlacement.mOrientation);
      EXPECT_NEAR(facing.x, -side, 1e-4f);
    }
  }
}

TEST_F(SampleMatchContent, ThePickUpsStartAndEveryDropIsAPickUpOfACategory) {
  CNetAdapter::Get()->AttachGameSession(comGameSession());
  Answers answers(mApplication.get(), LevelChannel());
  // Every leaf the tree can reach, under every answer the walk can meet here (the profile is a
  // fresh one, so "loot_taken" always answers taken_0 and the fighters' later branches wait).
  std::set<std::string> dropped;
  u32 categories = 0;
  std::vector<TName> tags;
  for (const s32 mode : {-1, 0, 1}) {
    answers.mode = mode;
    CPickUpsMgr pickUps;
    ASSERT_TRUE(pickUps.Init(LevelChannel()));
    categories = pickUps.GetData().mMaxByTag.size();
    tags.clear();
    for (const auto& entry : pickUps.GetData().mMaxByTag) tags.push_back(entry.first);
    for (const int draw : {0, DrawQueue::For(0.3), DrawQueue::For(0.6), 0x7FFFFFFF}) {
      for (const s16 killerFaction : {0, 51}) {
        for (const u32 victim : {0x20000000u, 0x10000000u}) {
          DrawQueue::Draws() = {draw};
          const char* name = pickUps.Select(0x10000000u, victim, -1, killerFaction, 1, nullptr);
          if (name) dropped.insert(name);
        }
      }
    }
  }
  EXPECT_EQ(categories, 3u);
  EXPECT_EQ(dropped, (std::set<std::string>{"ink_pot", "ink_refill"}));
  EXPECT_FALSE(dropped.empty());
  for (const std::string& name : dropped) {
    SCOPED_TRACE(name);
    const CEntityDesc* desc = CEntityDescLibrary::Get()->FindDesc(name.c_str(), nullptr);
    ASSERT_NE(desc, nullptr);
    int carried = 0;
    for (const TName& tag : tags) carried += desc->HasTag(tag) ? 1 : 0;
    EXPECT_EQ(carried, 1);
  }
  CNetAdapter::Get()->DetachGameSession();
}

}  // namespace
}  // namespace qoz::test
