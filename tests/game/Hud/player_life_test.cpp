// The player's life bar: fill by fraction, the low-life fill and pulse, the flash at a loss, and
// nothing drawn without a maximum.
#include <algorithm>
#include <vector>

#include "Data/CStatsTable.h"
#include "Data/StatIds.h"
#include "Entities/CEntity.h"
#include "Entities/CEntityDesc.h"
#include "Entities/EntityMessages.h"
#include "Hud/CPlayerLife.h"
#include "game/Hud/HudFixture.h"

namespace qoz::test {
namespace {

const char* const kHud =
    "{ .resolution [ 480 320 ] .Layout @\"hud_layout.txt\""
    "  .Elements { .default { .life { .type PlayerLife .life_red_threshold 0.3 .glow_effect_time 200 .blink_time 500"
    "                                 .Sprites { .bg \"g/bg\" .fill \"g/fill\" .low \"g/low\" .glow \"g/glow\" } }"
    "                         .bare { .type PlayerLife .glow_effect_time 0 .blink_time 0 } } } }";
const char* const kLayout = "{ .default { .life [ 16 16 ] .bare [ 0 0 ] } }";

class PlayerLifeTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    for (const char* s : {"g/bg", "g/fill", "g/low", "g/glow"}) Sizes()[s] = {8u, 40u};
    LoadHud(kHud, kLayout);
    mLife = static_cast<game::CPlayerLife*>(mHud->FindElement("life"));
    ASSERT_NE(mLife, nullptr);
    mPlayer.mDescription = cfg::CreateObject<game::CEntityDesc>(0);
    mPlayer.mDescription->mType = 0;
    mStats = cfg::CreateObject<game::CStatsTable>(0, {}, "player");
    ASSERT_TRUE(mPlayer.AddComponent(mStats));
    mStats->SetStat(game::STAT_LIFE, 100.0f);
    mStats->SetStat(game::STAT_LIFE_MAX, 100.0f);
  }
  void Spawn() { mLevel->SendMessage(game::TMsgEntityCreated{0, &mPlayer, game::CPositionDesc()}); }
  void SetLife(float v) { mStats->SetStat(game::STAT_LIFE, v); }
  // Draws one frame and answers how many sprites it drew.
  u32 Frame(u32 ms) {
    mHud->GetCarpet()->BeginFrame();
    mLife->Update(ms);
    return Batch()->GetDrawCount();
  }

  // The top edges of the sprites drawn (the batch may group them by texture).
  std::vector<float> Tops() {
    std::vector<float> tops;
    for (u32 i = 0; i < Batch()->GetDrawCount(); ++i) tops.push_back(Corner(i).y);
    std::sort(tops.begin(), tops.end());
    return tops;
  }

  game::CEntity mPlayer;
  game::CStatsTable* mStats = nullptr;
  game::CPlayerLife* mLife = nullptr;
};

TEST_F(PlayerLifeTest, NothingIsDrawnBeforeAPlayerExists) {
  EXPECT_EQ(Frame(16), 0u);
  // Nor by a bar without sprites or fade times once a player exists: no division by zero either.
  Spawn();
  auto* bare = static_cast<game::CPlayerLife*>(mHud->FindElement("bare"));
  SetLife(50.0f);
  bare->Update(16);
  EXPECT_EQ(bare->GetFlashAlpha(), 0.0f);
  EXPECT_EQ(bare->GetPulseAlpha(), 0.0f);
}

TEST_F(PlayerLifeTest, TheFillShowsTheLowerPartOfItsSprite) {
  Spawn();
  ASSERT_EQ(mLife->GetSprite(0)->mHeight, 40.0f);
  EXPECT_EQ(Frame(16), 2u);  // background and a full fill, no pulse
  EXPECT_EQ(Tops(), (std::vector<float>{16.0f, 16.0f}));
  SetLife(25.0f);
  Frame(1000);  // the loss's flash runs out first
  // A quarter: the fill starts 30 units down the 40-unit bar; low life: the pulse too.
  EXPECT_EQ(Frame(16), 3u);
  EXPECT_EQ(Tops(), (std::vector<float>{16.0f, 16.0f, 46.0f}));
  SetLife(-20.0f);  // overkill: an empty fill
  Frame(1000);
  Frame(16);
  EXPECT_EQ(Tops(), (std::vector<float>{16.0f, 16.0f}));  // the empty fill is wholly clipped
}

TEST_F(PlayerLifeTest, LowLifePulsesAndALossFlashes) {
  Spawn();
  SetLife(30.0f);  // at the threshold: still the first fill, but pulsing
  EXPECT_FLOAT_EQ(mLife->GetFlashAlpha(), 1.0f);
  Frame(100);
  EXPECT_FLOAT_EQ(mLife->GetFlashAlpha(), 0.5f);
  EXPECT_FLOAT_EQ(mLife->GetPulseAlpha(), 0.2f);
  // A gain during the flash starts no new one.
  SetLife(35.0f);
  EXPECT_FLOAT_EQ(mLife->GetFlashAlpha(), 0.5f);
  SetLife(30.0f);
  EXPECT_FLOAT_EQ(mLife->GetFlashAlpha(), 1.0f);  // a further loss restarts it
  Frame(400);
  EXPECT_FLOAT_EQ(mLife->GetPulseAlpha(), 1.0f);
  Frame(250);
  EXPECT_FLOAT_EQ(mLife->GetPulseAlpha(), 0.5f);
  Frame(250);
  EXPECT_FLOAT_EQ(mLife->GetPulseAlpha(), 0.0f);
  // The reset clears the flash.
  SetLife(20.0f);
  mLife->Reset();
  EXPECT_EQ(mLife->GetFlashAlpha(), 0.0f);
}

}  // namespace
}  // namespace qoz::test
