// A host migration through the real match: the match session module on a level with the match
// controller, on the peer chosen as the new host. The old match saves the local player's place and
// life and the match time; the record travels to the host as the session carries it, and the
// reloaded match takes its time back from it when the player joins again.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Match/CScoreBoardModule.h"
#include "Modules/Match/CTarvockGameModule.h"
#include "Modules/Match/MatchSessionMessages.h"
#include "Data/CDeviceProfiles.h"
#include "Data/CLocationsRegistry.h"
#include "Data/MatchNames.h"
#include "Data/StatIds.h"
#include "Entities/CMotor.h"
#include "MatchConfig/CMatchConfigModule.h"
#include "game/Level/MatchFixture.h"

namespace qoz::test {
namespace {

using namespace qoz::game;
using TVec = GVec3<float>;

struct Seen : CWeakRefTarget {
  void OnProjectile(const TMsgProjectileStatus* msg) { projectiles.push_back(msg->mEntityId); }
  void OnStatus(const TMsgLevelStatusChanged* msg) { statuses.push_back(msg->mStatus); }
  std::vector<s32> projectiles;
  std::vector<s32> statuses;
};

class MatchMigration : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    CDeviceProfiles::Get()->Load();
    resFileId file;
    ASSERT_TRUE(CTarvockFileRegistry::Get()->GetFile(9, &file));  // the locations
    const std::string path = file.GetFullPath();
    std::filesystem::create_directories(mTmp / path.substr(0, path.rfind('/')));
    WriteFile(path,
              "{ .locations [ { .name Arena .level { .name Arena .scene \"scene.txt\""
              " .modules [ match_controller ] .entities \"arena\" } } ] }");
    ASSERT_TRUE(CLocationsRegistry::Get()->Load());
    // An online deathmatch of a minute, held by the match configuration module in place of the
    // fixture's own answer.
    mDeathmatch.reset();
    mConfig = std::make_unique<CMatchConfigModule>();
    mApplication->SendMessage(TMsgSetGameMode{GAME_MODE_MULTIPLAYER});
    mApplication->SendMessage(
        TMsgSetMatchConfig{MATCH_MODE_DEATHMATCH, 0, TimeLimitFromName("01:00"), 0, false, 0, false});
    UseSession(true);
  }
  void TearDown() override {
    if (mModule) mModule->End();
    mModule.reset();
    mConfig.reset();
    MatchTest::TearDown();
  }
  CChannel* Level() { return mModule->GetLevel()->GetLevelChannel(); }
  void Status(s32 status) { Level()->SendMessage(TMsgLevelStatusChanged{status, qotNetInt64(), mModule->GetLevel()}); }
  // Starts the match and loads its level until this peer's player stands in it.
  CEntity* LoadAndJoin() {
    if (mModule->Init() != 1 || !mModule->GetLevel()) return nullptr;
    Status(kLevelInitialised);
    Load();
    Status(kLevelReady);
    return mModule->GetLevel()->GetEntityMgr()->FindEntity(0x10000000);
  }
  // The level loads as the application's frames drive it, and this peer reports itself ready.
  void Load() {
    for (int i = 0; i < 10; ++i) {
      qot::CQueueManager::Update(qot::GetQueueManager());
      CChannelRegistry::Get()->Update(0);
      Level()->SendMessage(TMsgOnTick{0, 0});
    }
    Level()->SendMessage(TMsgLevelStatusChanged{kLevelNoLoadingErrors, qotNetInt64(), nullptr});
    Flush(4);
  }
  s32 Ticks() {
    TMsgQueryMatchTicks query;
    Level()->SendMessage(query);
    return query.mTicks;
  }

  std::unique_ptr<CMatchConfigModule> mConfig;
  std::unique_ptr<CTarvockGameModule> mModule = std::make_unique<CTarvockGameModule>();
};

TEST_F(MatchMigration, TheNewHostContinuesWithItsPlayerItsTimeAndItsProjectiles) {
  mModule->SetActionSink(CTarvockGameModule::TActionSink([](const qot::HashStringNS&, bool) {}));
  CEntity* own = LoadAndJoin();
  ASSERT_NE(own, nullptr);
  Status(kLevelReadyToPlay);
  mModule->Update(12345);
  own->GetComponent<CMotor>()->SetPosition(TVec(-7.0f, 3.0f, 0.0f));
  const float x = own->GetComponent<CMotor>()->GetPosition().mPosition.x;

  // Chosen as the new host: the match fills the record, the module adds the time.
  TMsgHostMigrationStatus chosen;
  chosen.mHostId = Peer(1);
  chosen.mStage = 1;
  chosen.mLocalHost = 1;
  mModule->OnHostMigrationStatus(&chosen);
  const CTarvockGameModule::TData* d = mModule->GetData();
  ASSERT_NE(d->mPlayerStatus, nullptr);
  const u32 expected = TMsgPlayerStatusOnMigration::kPlayerId | TMsgPlayerStatusOnMigration::kBlock |
                       TMsgPlayerStatusOnMigration::kValue | CTarvockGameModule::kMigratedTimeBit;
  EXPECT_EQ(d->mPlayerStatus->mPresence, expected);
  EXPECT_EQ(mModule->GetEndReason(), kEndMatchHostMigration);
  // A projectile in flight when the host left, as the match appends it.
  TMsgProjectileStatus flying;
  flying.mEntityId = 0x10000042;
  mModule->GetData()->mProjectiles.push_back(flying);

  // The reloaded match: the record goes to the host's address as it loads.
  mModule->End();
  mFake->sent.clear();
  Seen seen;
  ASSERT_EQ(mModule->Init(), 1);
  ASSERT_NE(mModule->GetLevel(), nullptr);
  Level()->RegisterCallback<TMsgProjectileStatus>(&seen, &Seen::OnProjectile);
  Status(kLevelInitialised);
  // This peer hosts: the record reaches its own match at once.
  ASSERT_NE(mModule->GetLevel()->GetComponent<CMatchController>()->FindMigrationStatus(Peer(1)), nullptr);

  Load();
  CEntity* back = mModule->GetLevel()->GetEntityMgr()->FindEntity(0x10000000);
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(back->GetComponent<CMotor>()->GetPosition().mPosition.x, x, 0.01f);  // where it stood
  EXPECT_EQ(Ticks(), 12345 / 33);  // the old match's time, from the player's own record
  Status(kLevelReady);
  EXPECT_EQ(mModule->GetData()->mLevelCache, nullptr);
  EXPECT_EQ(mModule->GetEndReason(), -1);
  Status(kLevelReadyToPlay);
  EXPECT_EQ(seen.projectiles, (std::vector<s32>{0x10000042}));
  EXPECT_TRUE(mModule->GetData()->mProjectiles.empty());
  mModule->Update(1000);
  EXPECT_EQ(Ticks(), 13345 / 33);
}

// With the scoreboard running, the new host's record carries its player's score, and the continued
// match sends the whole board to every peer once this peer's player is back.
TEST_F(MatchMigration, TheNewHostsScoresGoOnAfterTheChange) {
  mModule->SetActionSink(CTarvockGameModule::TActionSink([](const qot::HashStringNS&, bool) {}));
  CScoreBoardModule board;
  ASSERT_EQ(board.Init(), 1);
  CEntity* own = LoadAndJoin();
  ASSERT_NE(own, nullptr);
  Status(kLevelReadyToPlay);
  TMsgAwardGiven award;
  award.mOwnerId = u32(own->mId);
  award.mMatchScore = 300.0f;
  award.mDogtags = 2;
  own->mChannel.SendMessage(award);
  TMsgHostMigrationStatus chosen;
  chosen.mHostId = Peer(1);
  chosen.mStage = 1;
  chosen.mLocalHost = 1;
  mModule->OnHostMigrationStatus(&chosen);
  const TMsgPlayerStatusOnMigration* record = mModule->GetData()->mPlayerStatus;
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->mPresence & TMsgPlayerStatusOnMigration::kScore);
  EXPECT_EQ(record->mScore.mScore, 300);
  EXPECT_EQ(record->mScore.mDogtags, 2);
  ASSERT_NE(board.GetData()->mSnapshot, nullptr);

  mModule->End();
  mFake->sent.clear();
  ASSERT_EQ(mModule->Init(), 1);
  Status(kLevelInitialised);
  Load();
  EXPECT_EQ(board.GetData()->mSnapshot, nullptr);  // merged once the player was back
  const TScore* score = board.FindScore(Peer(1));
  ASSERT_NE(score, nullptr);
  EXPECT_EQ(score->mScore, 300);
  EXPECT_EQ(score->mDogtags, 2);
  EXPECT_FALSE(mFake->SentOf("UpdateScoreBoard").empty());
  mModule->End();
  mModule.reset();
  board.End();
}

}  // namespace
}  // namespace qoz::test
