// The respawn module beside the match controller it serves, on the host of a match with peer 2:
// the kill the match announces is read the way the match flags it, and the module's request at the
// end of the countdown gets the local player a new entity.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Modules/Match/CRespawnModule.h"
#include "Data/CDeviceProfiles.h"
#include "Data/CGameParams.h"
#include "Entities/ComponentMessages.h"
#include "game/Level/MatchFixture.h"
#include "gut/CGameDataQuery.h"
#include "support/AssertCapture.h"

namespace qoz::test {
namespace {

class RespawnMatchTest : public MatchCombatTest {
 protected:
  void SetUp() override {
    MatchCombatTest::SetUp();
    if (HasFatalFailure()) return;
    CGameParams* params = CGameParams::Get();
    params->CreateData();
    mParams = std::make_unique<datatest::TextRes>("{ .unlock_price_mods { } .stats { .respawn_time_in_secs [ 1 ] } }");
    ASSERT_TRUE(mParams->ok);
    ASSERT_TRUE(params->Load(mParams->root()));
    CDeviceProfiles::Get()->Load();
    mModule = std::make_unique<CRespawnModule>();
    ASSERT_EQ(mModule->Init(), 1);
    mApplication->SendMessage(TMsgLevelStatusChanged{kLevelCreated, qotNetInt64(), mLevel.get()});
  }
  void TearDown() override {
    if (mModule) mModule->End();
    mModule.reset();
    MatchCombatTest::TearDown();
  }
  // The local player's entity left at no life by `attacker`, as its life support reports it.
  void KillOwn(u32 attacker) {
    mOwn->GetComponent<CStatsTable>()->DefineStat(STAT_LIFE, 0.0f, 1.0f, 0);
    TMsgDamageDone done;
    done.mAttackerId = attacker;
    done.mVictimId = mOwn->mId;
    done.mLife = 0.0f;
    LevelChannel()->SendMessage(done);
    Flush();
  }
  std::string Text(const char* key) {
    gui::CGameDataQuery query;
    query.mKey = qot::HashStringNS(key);
    return mModule->GetData()->GetString(query);
  }
  float Number(const char* key) {
    gui::CGameDataQuery query;
    query.mKey = qot::HashStringNS(key);
    return mModule->GetData()->GetFloat(query);
  }

  std::unique_ptr<datatest::TextRes> mParams;
  std::unique_ptr<CRespawnModule> mModule;
};

// Bit 0 of the match's flags is "this peer's player killed": for a local victim, a self-kill. A kill
// by nobody at all reads as one too: nobody is named, no weapon shown. A peer's kill, or a level
// entity's, names its killer.
TEST_F(RespawnMatchTest, TheKillAnnouncedByTheMatchNamesTheKillerOrNobody) {
  struct Row {
    const char* what;
    u32 attacker;
    bool nobody;
  } rows[] = {
      {"own grenade", 0x10000007u, true},
      {"nothing", 0xFFFFFFFFu, true},
      {"peer 2", 0x20000003u, false},
      {"an entity of nobody's, gone", 0x00000009u, false},
  };
  AssertCapture reports;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    KillOwn(r.attacker);
    ASSERT_TRUE(mModule->GetData()->mKilled);
    EXPECT_EQ(Number("who_killed_me_alpha"), r.nobody ? 0.0f : 1.0f);
    EXPECT_EQ(Text("who_killed_me") == "YOU_KILLED_YOURSELF", r.nobody);
    EXPECT_EQ(Text("kill_weapon_info").empty(), r.nobody);
    mModule->GetData()->mKilled = false;
  }
}

// The countdown's request goes through the match to the host (this peer), which respawns the local
// player under its own id.
TEST_F(RespawnMatchTest, TheEndOfTheCountdownRespawnsTheLocalPlayer) {
  KillOwn(0x20000003u);
  ASSERT_EQ(mModule->GetData()->mCountdown, 30);
  LevelChannel()->SendMessage(TMsgPlayerDead{mOwn->mId});
  ASSERT_TRUE(mModule->GetData()->mRespawning);
  const CEntity* dead = mOwn;
  for (u32 tick = 1; tick <= 30; ++tick) {
    LevelChannel()->SendMessage(TMsgOnTick{tick, 0});
    Flush();
    if (tick < 30) ASSERT_EQ(Entity(0x10000000), dead) << tick;
  }
  Flush(2);
  const CEntity* reborn = Entity(0x10000000);
  ASSERT_NE(reborn, nullptr);
  EXPECT_NE(reborn, dead);
  EXPECT_EQ(reborn->GetStat(STAT_LIFE, 0.0f), 100.0f);
  EXPECT_EQ(mMatch->GetLocalPlayer()->mEntity.Get(), reborn);
  EXPECT_FALSE(mModule->GetData()->mRespawning);
}

}  // namespace
}  // namespace qoz::test
