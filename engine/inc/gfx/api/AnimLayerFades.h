#pragma once
// The timing half of an animation layer: its fade-in and fade-out ramps, the factor they give the
// layer, the time to the layer's next event, the blend of a layer's root motion over the base's, and
// the event-driven step schedule of a layer list's update. The players these drive are not here yet;
// what is here is what decides how much of a layer shows at each moment.
#include "anm/PlayClock.h"
#include "anm/anmTransform.h"

namespace qoz::gfx {

class TLayerFades {
 public:
  TLayerFades() { Reset(); }

  // No clip: fully faded in, no fade-out.
  void Reset();
  // A clip of `length` ticks starts: the fade-in lasts min(fadeIn, length) from the start (none when
  // that is below one tick), the fade-out lasts min(fadeOut, length) and ends with the clip. Negative
  // times count as 0.
  void Play(int length, int fadeIn, int fadeOut);
  // Fades out over `ticks` from the present fade-out value; nothing once faded out. 0 ticks (or fewer)
  // fades out at once: a ramp of no length would otherwise hold its start value for ever.
  void FadeOut(int ticks);
  // Both ramps advance by `ms` at the player's speed (0 moves nothing).
  void Advance(int ms, float speed);

  // min(fade-in value, 1 - fade-out value), in [0, 1].
  float GetFactor() const;
  bool IsFadedOut() const { return !(1.0f - mOut.GetWeight() > 0.0f); }
  // The smaller of `playerNext` and the ticks, at `speed`, until each unfinished ramp ends; no limit
  // when faded out.
  int GetNextEventTime(int playerNext, float speed) const;

  const anm::TFadeRamp& GetFadeIn() const { return mIn; }
  const anm::TFadeRamp& GetFadeOut() const { return mOut; }

 private:
  anm::TFadeRamp mIn;
  anm::TFadeRamp mOut;
};

// Blends a layer's root motion `layer` into `into` with `weight`: nothing at 0 or below (or not a
// number), a copy at 1 or above, else position lerp and rotation nlerp along the shorter arc.
void BlendLayerRoot(anmTransform& into, const anmTransform& layer, float weight);

// Runs `step(t)` over `elapsed` ms, cut at every event time `next()` reports, then once with the rest
// (possibly 0). An event time below one tick is taken as one: a player reporting 0 at an event it
// does not consume would otherwise be stepped by 0 for ever.
template <class TNext, class TStep>
void RunAnimSteps(int elapsed, TNext&& next, TStep&& step) {
  auto limit = [&next] {
    const int s = next();
    return s < 1 ? 1 : s;
  };
  for (int s = limit(); elapsed >= s; s = limit()) {
    step(s);
    elapsed -= s;
  }
  step(elapsed);
}

}  // namespace qoz::gfx
