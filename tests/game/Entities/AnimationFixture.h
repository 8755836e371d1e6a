#pragma once
// The entities fixture with the animation module up, a clock and a random source the test drives,
// and animation resources written by the test encoder into the scratch folder.
#include <string>
#include <vector>

#include "EntitiesFixture.h"
#include "anm/AnmModule.h"
#include "engine/anm/AnmTestUtil.h"
#include "Data/GameMath.h"
#include "sal/clock.h"

namespace qoz::test {

class AnimationTest : public EntitiesTest {
 protected:
  void SetUp() override {
    EntitiesTest::SetUp();
    anm::GetModule();
    ASSERT_EQ(qot::LoadModules("anm"), 0);
    RestartClock();
    sDraws.clear();
    game::SetRandomSource(&ScriptedDraw);
  }
  void TearDown() override {
    game::SetRandomSource(nullptr);
    sal::SetClockSource(nullptr);
    EntitiesTest::TearDown();
  }

  // The clock never runs backwards: a test that goes back in time restarts it at 0 first.
  static void RestartClock() {
    sNowMs = 0;
    sal::SetClockSource(&FakeClock);
  }
  static void SetNow(s64 ms) { sNowMs = ms; }
  // The next draws of the random functions, in order; 0 once they run out.
  static void Draws(std::vector<int> draws) { sDraws = std::move(draws); }

  // A character animation of 11 frames over one second whose root goes from the origin to the end
  // point in equal steps.
  static std::string Walk(float x, float y, float z) { return Clip(x, y, z, 11, 11); }
  // The same over frames / framerate seconds.
  static std::string Clip(float x, float y, float z, int frames, int framerate) {
    std::vector<float> positions, rotations;
    const int last = frames - 1;
    for (int f = 0; f <= last; ++f) {
      positions.insert(positions.end(), {x * f / float(last), y * f / float(last), z * f / float(last)});
      rotations.insert(rotations.end(), {0, 0, 0, 1});
    }
    return anmtest::Anim(".duration " + std::to_string(frames) + " .framerate " + std::to_string(framerate) +
                             " .Version 7 .Character 1",
                         anmtest::Header({anmtest::Node("Character", -1, 1, ".Positions 0 .Rotations 0")}),
                         ".Positions " + anmtest::Group("RawFloatSample", anmtest::Floats(positions), {0}) +
                             " .Rotations " + anmtest::Group("RawFloatSample", anmtest::Floats(rotations), {0}));
  }

 private:
  static void FakeClock(s64& seconds, s64& microseconds) {
    seconds = sNowMs / 1000;
    microseconds = (sNowMs % 1000) * 1000;
  }
  static int ScriptedDraw() {
    if (sDraws.empty()) return 0;
    const int next = sDraws.front();
    sDraws.erase(sDraws.begin());
    return next;
  }

  static inline s64 sNowMs = 0;
  static inline std::vector<int> sDraws;
};

}  // namespace qoz::test
