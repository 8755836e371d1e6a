// The fade screen, the letterbox bars, the icon and the progress display: their fades and growth
// over frames, and the cases that would divide by zero.
#include "Data/StatIds.h"
#include "Data/StatsMessages.h"
#include "Hud/CFadeScreen.h"
#include "Hud/CProgressDisplay.h"
#include "Hud/OverlayMessages.h"
#include "Level/LevelMessages.h"
#include "game/Hud/OverlayFixture.h"

namespace qoz::test {
namespace {

using game::TMsgFadeScreen;

TMsgFadeScreen Fade(s32 mode, float seconds, bool release) {
  return TMsgFadeScreen{mode, seconds, release, GColor<float>(0.0f, 0.0f, 0.0f, 0.25f)};
}

TEST_F(OverlayTest, AFadeRunsOverItsDurationAndStaysUnlessReleased) {
  auto* f = Make<game::CFadeScreen>(&game::CreateFadeScreen, "{ }");
  EXPECT_TRUE(Frame(f, 16).empty());  // nothing before a message
  mLevel->SendMessage(Fade(1, 2.0f, false));
  Frame(f, 1000);
  EXPECT_FLOAT_EQ(f->GetAlpha(), 0.5f);
  const auto calls = Frame(f, 1000);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, TDrawCall::kFill);
  EXPECT_EQ(calls[0].size, V2(480, 320));
  EXPECT_FLOAT_EQ(calls[0].colour.a, 1.0f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(f, 1000).size(), 1u);  // stays black
  EXPECT_TRUE(f->IsActive());

  // Released: the last frame is still drawn, then nothing.
  mLevel->SendMessage(Fade(0, 0.5f, true));
  Frame(f, 250);
  EXPECT_FLOAT_EQ(f->GetAlpha(), 0.5f);
  Frame(f, 250);
  EXPECT_FLOAT_EQ(f->GetAlpha(), 0.0f);
  EXPECT_EQ(Frame(f, 16).size(), 1u);
  EXPECT_FALSE(f->IsActive());
  EXPECT_TRUE(Frame(f, 16).empty());

  // Another mode keeps the colour's own alpha; a reset ends the fade.
  mLevel->SendMessage(Fade(5, 1.0f, false));
  Frame(f, 16);
  EXPECT_FLOAT_EQ(f->GetAlpha(), 0.25f);
  f->Reset();
  EXPECT_TRUE(Frame(f, 16).empty());
}

TEST_F(OverlayTest, FadeDurationsNegativeZeroOrNotANumber) {
  struct Case {
    const char* config;
    TMsgFadeScreen msg;
    u32 after;
    float alpha;
  } cases[] = {
      {"{ }", Fade(1, -1.0f, false), 500, 0.5f},                           // the default 1000 ms
      {"{ .default_fade_time 200 }", Fade(1, -1.0f, false), 100, 0.5f},
      {"{ }", Fade(1, 0.0f, false), 16, 1.0f},                             // no time: the end at once
      {"{ }", Fade(0, 0.0f, false), 16, 0.0f},
      {"{ .default_fade_time 0 }", Fade(1, -1.0f, false), 16, 1.0f},
      {"{ }", Fade(1, NAN, false), 500, 0.5f},                             // taken as the default
      {"{ }", Fade(1, 1e30f, false), 1000, 0.0f},                          // the longest fade
  };
  for (const Case& c : cases) {
    auto* f = Make<game::CFadeScreen>(&game::CreateFadeScreen, c.config);
    mLevel->SendMessage(c.msg);
    Frame(f, c.after);
    EXPECT_NEAR(f->GetAlpha(), c.alpha, 1e-6f) << c.config << " " << c.msg.mTime;
    EXPECT_TRUE(std::isfinite(f->GetAlpha()));
    mElements.pop_back();
  }
  // A negative mode changes nothing.
  auto* f = Make<game::CFadeScreen>(&game::CreateFadeScreen, "{ }");
  mLevel->SendMessage(Fade(-1, 1.0f, false));
  EXPECT_FALSE(f->IsActive());
}

TEST_F(OverlayTest, BlackBarsGrowEaseOutAndShrink) {
  auto* b = Make<game::CBlackBars>(&game::CreateBlackBars, "{ .bar_size 0.1 .transition_time 400 }");
  EXPECT_TRUE(Frame(b, 16).empty());  // nothing before a message
  mLevel->SendMessage(game::TMsgBlackBars{true});
  auto calls = Frame(b, 200);
  // Half the time: 0.5 x 1.5 = 0.75 of 32 units.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FLOAT_EQ(b->GetBarHeight(), 24.0f);
  EXPECT_FLOAT_EQ(calls[0].colour.a, 0.75f);
  EXPECT_EQ(calls[0].at, V2(0, 0));
  EXPECT_EQ(calls[0].size, V2(480, 24));
  EXPECT_EQ(calls[1].at, V2(0, 320 - 24));
  Frame(b, 1000);
  EXPECT_FLOAT_EQ(b->GetBarHeight(), 32.0f);
  mLevel->SendMessage(game::TMsgBlackBars{false});
  Frame(b, 200);
  EXPECT_FLOAT_EQ(b->GetBarHeight(), 24.0f);
  // Shown again while shrinking: from zero height.
  mLevel->SendMessage(game::TMsgBlackBars{true});
  Frame(b, 0);
  EXPECT_FLOAT_EQ(b->GetBarHeight(), 0.0f);
  mLevel->SendMessage(game::TMsgBlackBars{false});
  Frame(b, 399);
  EXPECT_EQ(Frame(b, 1).size(), 0u);  // gone at the end of the transition
  EXPECT_EQ(Frame(b, 16).size(), 0u);
  // A reset takes them away at once.
  mLevel->SendMessage(game::TMsgBlackBars{true});
  Frame(b, 400);
  b->Reset();
  EXPECT_TRUE(Frame(b, 16).empty());
}

TEST_F(OverlayTest, BlackBarsOfTheSampleSizeAndWithoutTransitionTime) {
  // 0.1 of a 640 high design: 64 units; after half the transition 48 at alpha 0.75.
  auto* tall = Make<game::CBlackBars>(&game::CreateBlackBars, "{ .bar_size 0.1 .transition_time 300 }");
  (void)tall;
  // The HUD here is 320 high; the 640 case is the same fraction of twice the height.
  auto* b = Make<game::CBlackBars>(&game::CreateBlackBars, "{ .bar_size 0.2 .transition_time 300 }");
  mLevel->SendMessage(game::TMsgBlackBars{true});
  Frame(b, 150);
  EXPECT_FLOAT_EQ(b->GetBarHeight(), 48.0f);
  EXPECT_FLOAT_EQ(b->GetAlpha(), 0.75f);

  // No transition time: full at once when shown, gone at once when hidden, never a 0 / 0.
  auto* instant = Make<game::CBlackBars>(&game::CreateBlackBars, "{ .bar_size 0.1 }");
  mLevel->SendMessage(game::TMsgBlackBars{true});
  Frame(instant, 16);
  EXPECT_FLOAT_EQ(instant->GetBarHeight(), 32.0f);
  EXPECT_FLOAT_EQ(instant->GetAlpha(), 1.0f);
  mLevel->SendMessage(game::TMsgBlackBars{false});
  EXPECT_TRUE(Frame(instant, 16).empty());
}

// A design resolution far past any int (the HUD resource allows it): the fade's rectangle and the
// bars' sizes stop at the largest int rather than overflowing it.
TEST_F(OverlayTest, AFarDesignResolutionCoversWithTheLargestRectangle) {
  struct FarDrawer : RecordingDrawer {
    using RecordingDrawer::RecordingDrawer;
    V2 GetReferenceResolution() const override { return V2(4e9f, 4e9f); }
  } far(mHud->GetCarpet()->GetDrawer());
  mDocs.push_back(std::make_unique<datatest::TextRes>("{ .bar_size 1 .transition_time 0 }"));
  mElements.emplace_back(game::CreateFadeScreen("fade", 0, resLock(), mLevel.get(), resLock(), &far));
  mElements.emplace_back(game::CreateBlackBars("bars", 0, mDocs.back()->root(), mLevel.get(), resLock(), &far));
  mLevel->SendMessage(Fade(1, 0.0f, false));
  mLevel->SendMessage(game::TMsgBlackBars{true});
  for (auto& e : mElements) e->Update(16);
  const auto fills = far.Of(TDrawCall::kFill);
  ASSERT_EQ(fills.size(), 3u);  // the fade, then both bars
  for (const TDrawCall& c : fills) EXPECT_EQ(c.size.x, float(INT32_MAX));
  for (const TDrawCall& c : fills) EXPECT_EQ(c.size.y, float(INT32_MAX));
}

TEST_F(OverlayTest, TheIconDrawsItsSpriteAndNothingWithoutOne) {
  Sizes()["g/star"] = {12, 8};
  auto* icon = Make<game::CHUDIcon>(&game::CreateHUDIcon, "{ .Sprites { .star \"g/star\" } }");
  icon->SetPosition(V2(30, 40));
  EXPECT_EQ(icon->GetPosition(), V2(30, 40));
  const auto calls = Frame(icon, 16);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].at, V2(30, 40));
  EXPECT_EQ(calls[0].size, V2(12, 8));
  auto* bare = Make<game::CHUDIcon>(&game::CreateHUDIcon, "{ }");
  EXPECT_TRUE(Frame(bare, 16).empty());
}

// ---- progress display ----

const char* const kProgress =
    "{ .activation_stat kills .activation_source level .progress_source player_entity"
    "  .progress_stat score .progress_max_stat score_max .text_offset [ 4 2 ] .font 0 .char_separation 1"
    "  .Sprites { .bar { .file \"g/bar\" } .flash { .file \"g/flash\" } .back { .file \"g/back\" } }"
    "  .background { .image back } .progress_bar { .image bar .position [ 0 20 ] }"
    "  .flash { .image flash .speed 500 } }";

class ProgressTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    Sizes()["g/bar"] = {100, 10};
    // Registered names: the element looks stats up without registering them.
    game::GetStatId("kills");
    game::GetStatId("score");
    game::GetStatId("score_max");
    mLevelStats = std::make_unique<game::CStatsTable>("level");
    mLevelStats->RegisterCallbacks(mLevel.get());
  }
  void TearDown() override {
    mLevelStats->UnregisterCallbacks(mLevel.get());
    mLevelStats.reset();
    OverlayTest::TearDown();
  }
  void Stat(game::CStatsTable& t, const char* name, float v) { t.SetStat(game::GetStatId(name), v); }
  std::unique_ptr<game::CStatsTable> mLevelStats;
};

TEST_F(ProgressTest, CountsFromBothSourcesWithBarTextAndFlash) {
  auto* p = Make<game::CProgressDisplay>(&game::CreateProgressDisplay, kProgress);
  p->SetPosition(V2(100, 50));
  TestEntity player(game::ENTITY_TYPE_PLAYER, 0);
  Stat(*player.stats, "score", 3);
  Stat(*player.stats, "score_max", 10);
  mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(7LL), &player.entity, 0});  // not the local one
  EXPECT_EQ(p->GetProgress(), -1);
  mLevel->SendMessage(game::TMsgPlayerCreated{qotNetInt64(1LL), &player.entity, 1});
  EXPECT_EQ(p->GetProgress(), 3);
  EXPECT_EQ(p->GetMaximum(), 10);
  EXPECT_TRUE(Frame(p, 16).empty());  // the activation stat is still unknown
  Stat(*mLevelStats, "kills", 1);
  mLevel->SendMessage(game::TMsgLevelStatusChanged{game::kLevelReadyToPlay, qotNetInt64(-1LL), nullptr});
  EXPECT_EQ(p->GetActivation(), 1);
  Frame(p, 1000);  // the first value's flash runs out
  const auto calls = Frame(p, 16);
  const auto clipped = mDrawer->Of(TDrawCall::kClipped);
  ASSERT_EQ(clipped.size(), 1u);
  EXPECT_EQ(clipped[0].at, V2(100, 70));
  EXPECT_FLOAT_EQ(clipped[0].clipMax.x, 130.0f);  // 30 % of the bar
  const auto numbers = mDrawer->Of(TDrawCall::kNumber);
  ASSERT_EQ(numbers.size(), 2u);
  EXPECT_EQ(numbers[0].value, 3);
  EXPECT_EQ(numbers[0].at, V2(104, 52));
  EXPECT_EQ(numbers[1].value, 10);
  ASSERT_EQ(mDrawer->Of(TDrawCall::kSeparator).size(), 1u);
  EXPECT_GT(numbers[1].at.x, mDrawer->Of(TDrawCall::kSeparator)[0].at.x);

  // Growth flashes, fading linearly over 500 ms, drawn in sprite mode 2.
  Stat(*player.stats, "score", 4);
  Frame(p, 250);
  EXPECT_FLOAT_EQ(p->GetFlashAlpha(), 0.5f);
  const auto modes = mDrawer->Of(TDrawCall::kMode);
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0].value, 2);
  EXPECT_EQ(modes[1].value, 1);
  Frame(p, 250);
  EXPECT_FLOAT_EQ(p->GetFlashAlpha(), 0.0f);

  // Past the maximum: held at it, no flash. A lower maximum pulls the progress down.
  Stat(*player.stats, "score", 12);
  EXPECT_EQ(p->GetProgress(), 10);
  Frame(p, 16);
  EXPECT_FLOAT_EQ(p->GetFlashAlpha(), 0.0f);
  Stat(*player.stats, "score", 7);
  Stat(*player.stats, "score_max", 5);
  EXPECT_EQ(p->GetProgress(), 5);
  // Activation 0: nothing at all.
  Stat(*mLevelStats, "kills", 0);
  EXPECT_TRUE(Frame(p, 16).empty());
}

TEST_F(ProgressTest, UnknownNamesDisableTheElement) {
  for (const char* config : {"{ .activation_stat no_such_stat_here .activation_source level }",
                             "{ .activation_stat kills .activation_source elsewhere }",
                             "{ .activation_stat kills .activation_source level .progress_source level"
                             "  .progress_stat score .progress_max_stat no_such_max_here }"}) {
    auto* p = Make<game::CProgressDisplay>(&game::CreateProgressDisplay, config);
    Stat(*mLevelStats, "kills", 1);
    Stat(*mLevelStats, "score", 1);
    mLevel->SendMessage(game::TMsgLevelStatusChanged{game::kLevelReadyToPlay, qotNetInt64(-1LL), nullptr});
    EXPECT_TRUE(Frame(p, 16).empty()) << config;
    mElements.pop_back();
  }
}

}  // namespace
}  // namespace qoz::test
