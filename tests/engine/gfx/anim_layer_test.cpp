// Animation layers: fade weights over time, the time to a layer's next event, the root-motion blend
// and the step schedule of a layer list's update.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/api/AnimLayerFades.h"
#include "numeric/TQuaternion.h"

namespace qoz::test {
namespace {

using gfx::TLayerFades;

TEST(GfxAnimLayer, FactorFollowsFadeInAndFadeOutOverTheClip) {
  // A 1000 ms clip, 200 ms fade-in, 300 ms fade-out ending with the clip.
  TLayerFades fades;
  fades.Play(1000, 200, 300);
  struct {
    int at;
    float factor;
  } const cases[] = {{0, 0.0f}, {100, 0.5f}, {200, 1.0f}, {500, 1.0f}, {700, 1.0f}, {850, 0.5f}, {1000, 0.0f}};
  int now = 0;
  for (const auto& c : cases) {
    fades.Advance(c.at - now, 1.0f);
    now = c.at;
    EXPECT_NEAR(fades.GetFactor(), c.factor, 1e-5f) << "at " << c.at;
    EXPECT_EQ(fades.IsFadedOut(), c.at == 1000) << "at " << c.at;
  }
}

TEST(GfxAnimLayer, FadeLengthsAreBoundByTheClip) {
  TLayerFades instant;
  instant.Play(1000, 0, 0);
  EXPECT_EQ(instant.GetFactor(), 1.0f) << "fade-in 0 gives full weight at once";

  TLayerFades longer;
  longer.Play(400, 1000, 0);
  EXPECT_EQ(longer.GetFadeIn().GetDuration(), 400) << "fade-in longer than the clip lasts the clip";
  longer.Advance(200, 1.0f);
  EXPECT_NEAR(longer.GetFactor(), 0.5f, 1e-5f);

  TLayerFades negative;
  negative.Play(500, -10, -10);
  EXPECT_EQ(negative.GetFactor(), 1.0f);
  negative.Advance(500, 1.0f);
  EXPECT_FALSE(negative.IsFadedOut()) << "no fade-out asked, none happens";

  TLayerFades none;
  EXPECT_EQ(none.GetFactor(), 1.0f) << "a layer without clip is not faded";
  EXPECT_FALSE(none.IsFadedOut());
}

TEST(GfxAnimLayer, FadeOutStartsFromThePresentValueAndZeroTicksIsAtOnce) {
  TLayerFades fades;
  fades.Play(10000, 0, 0);
  fades.Advance(1000, 1.0f);
  fades.FadeOut(400);
  fades.Advance(100, 1.0f);
  EXPECT_NEAR(fades.GetFactor(), 0.75f, 1e-5f);
  fades.Advance(300, 1.0f);
  EXPECT_TRUE(fades.IsFadedOut());

  TLayerFades now;
  now.Play(10000, 0, 0);
  now.FadeOut(0);
  EXPECT_TRUE(now.IsFadedOut());
  EXPECT_EQ(now.GetFactor(), 0.0f);
}

TEST(GfxAnimLayer, FadesRunAtThePlayersSpeed) {
  TLayerFades fades;
  fades.Play(1000, 200, 0);
  fades.Advance(50, 0.0f);
  EXPECT_EQ(fades.GetFactor(), 0.0f) << "a stopped player holds its fades";
  fades.Advance(99, 2.0f);
  EXPECT_LT(fades.GetFactor(), 1.0f);
  fades.Advance(1, 2.0f);
  EXPECT_EQ(fades.GetFactor(), 1.0f) << "a 200 ms fade-in at double speed ends after 100 ms";
}

TEST(GfxAnimLayer, NextEventTimeIsTheNearestRampEndOrPlayerEvent) {
  TLayerFades fades;
  fades.Play(1000, 200, 300);
  EXPECT_EQ(fades.GetNextEventTime(anm::kNoTimeLimit, 1.0f), 200);
  EXPECT_EQ(fades.GetNextEventTime(150, 1.0f), 150);
  EXPECT_EQ(fades.GetNextEventTime(anm::kNoTimeLimit, 2.0f), 100);
  fades.Advance(200, 1.0f);
  EXPECT_EQ(fades.GetNextEventTime(anm::kNoTimeLimit, 1.0f), 800) << "fade-in done: the fade-out's end";
  fades.Advance(800, 1.0f);
  EXPECT_EQ(fades.GetNextEventTime(5, 1.0f), anm::kNoTimeLimit) << "faded out: no more events";
}

TEST(GfxAnimLayer, RootBlendMovesTowardsTheLayerByItsWeight) {
  const numeric::TQuaternion<float> quarter =
      numeric::FromAxisAngle(GVec3<float>(0, 1, 0), 1.5707963f);
  anmTransform layer;
  layer.position = GVec3<float>(4, 0, -2);
  layer.rotation = quarter;
  layer.scale = GVec3<float>(2, 2, 2);

  anmTransform half;
  gfx::BlendLayerRoot(half, layer, 0.5f);
  EXPECT_NEAR(half.position.x, 2.0f, 1e-5f);
  EXPECT_NEAR(half.position.z, -1.0f, 1e-5f);
  const numeric::TQuaternion<float> eighth = numeric::FromAxisAngle(GVec3<float>(0, 1, 0), 0.78539816f);
  EXPECT_NEAR(numeric::Dot(half.rotation, eighth), 1.0f, 1e-5f);
  EXPECT_EQ(half.scale.x, 1.0f) << "a partial blend keeps the base's scale";

  anmTransform flipped;
  anmTransform negated = layer;
  negated.rotation = -quarter;
  gfx::BlendLayerRoot(flipped, negated, 0.5f);
  EXPECT_NEAR(numeric::Dot(flipped.rotation, eighth), 1.0f, 1e-5f) << "the shorter arc is taken";

  anmTransform full;
  gfx::BlendLayerRoot(full, layer, 1.0f);
  EXPECT_EQ(full.position.x, 4.0f);
  EXPECT_EQ(full.scale.x, 2.0f);

  for (float w : {0.0f, -1.0f, __builtin_nanf("")}) {
    anmTransform kept;
    gfx::BlendLayerRoot(kept, layer, w);
    EXPECT_EQ(kept.position.x, 0.0f) << "weight " << w;
  }
}

TEST(GfxAnimLayer, StepsAreCutAtEventsAndZeroLengthEventsStillAdvance) {
  struct {
    const char* what;
    int elapsed;
    std::vector<int> events;  // answers of next(), the last repeated
    std::vector<int> steps;
  } const cases[] = {
      {"no events", 16, {anm::kNoTimeLimit}, {16}},
      {"one event inside", 16, {10, anm::kNoTimeLimit}, {10, 6}},
      {"event at the end", 16, {16, anm::kNoTimeLimit}, {16, 0}},
      {"zero update still steps", 0, {anm::kNoTimeLimit}, {0}},
      {"events of zero length", 3, {0}, {1, 1, 1, 0}},
      {"negative event time", 2, {-5}, {1, 1, 0}},
  };
  for (const auto& c : cases) {
    std::vector<int> steps;
    size_t asked = 0;
    // Past a bound the schedule is forced to end, so a loop that never advances fails instead of hanging.
    auto next = [&] {
      if (steps.size() > 64) return anm::kNoTimeLimit;
      const int e = c.events[asked < c.events.size() ? asked : c.events.size() - 1];
      ++asked;
      return e;
    };
    gfx::RunAnimSteps(c.elapsed, next, [&](int t) { steps.push_back(t); });
    EXPECT_EQ(steps, c.steps) << c.what;
  }
}

}  // namespace
}  // namespace qoz::test
