#pragma once
// The play clock, the fade ramp and the play parameters every player carries. Clocks count whole
// milliseconds in 32-bit signed integers, pre-divided by the speed so that advancing is one addition;
// a speed change rescales once. Every float-to-int step saturates (NaN gives 0).
#include "anm/CAnimRes.h"

namespace qoz::anm {

// Saturating conversion: NaN is 0, values past the int range stop at its ends.
inline int ToInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return int(v);
}
inline int ToInt(s64 v) { return v > 2147483647 ? 2147483647 : v < -2147483647 - 1 ? -2147483647 - 1 : int(v); }

constexpr int kNoTimeLimit = 2147483647;

struct TPlayParams {
  float start = 0.0f;  // fraction of the length; clamped to [0, 1]
  float speed = 1.0f;  // negative plays backwards, 0 stops
  u8 loop = 1;
  u8 fractional = 1;
  u8 mirror = 0;
};

struct TFadeParams {
  float transitionPoint = -1.0f;  // fraction of the current animation; negative: at once
  float startWeight = 0.0f;
  float fadeLength = 0.2f;        // fraction of the faded-out animation's length
  u8 rootBlend = 1;
};

class TPlayClock {
 public:
  void Init(const CAnimRes* animation);
  // Answers the overshoot: past the end forwards (positive) or below 0 backwards (negative).
  int Advance(int elapsed, float speed);
  // Advance for a player: a looping clock wraps and plays the overshoot on. A looping clock whose end is
  // 0 (an animation shorter than a millisecond) has nothing to loop over and stops; overshoots longer
  // than the animation go round it once, modulo the end.
  int AdvancePlayer(int elapsed, float speed, bool loop);
  void SetTime(int ms);
  void SetNormalized(float fraction);
  void SetFrame(float frame);
  float GetNormalized() const;
  float GetTime() const;
  float Normalize(int ms) const;
  int GetTimeLeft(float speed);
  int GetTimeTo(int ms, float speed);
  int Wrap();
  // Applies a speed without moving (step 3 of Advance).
  void TakeSpeed(float speed);

  int GetPosition() const { return mPosition; }
  int GetLength() const { return mLength; }
  u32 GetLastFrame() const { return mLastFrame; }
  float GetSpeed() const { return mSpeed; }
  int GetEnd() const { return mEnd; }
  float GetInverseLength() const { return mInverseLength; }
  float GetInverseLastFrame() const { return mInverseLastFrame; }

 private:
  int mPosition = 0;
  int mLength = 0;
  u32 mLastFrame = 0;
  float mSpeed = 1.0f;
  int mEnd = 0;
  float mInverseLength = 0;
  // 0 for animations of 0 or 1 frame, which have no frame to scale by.
  float mInverseLastFrame = 0;
};

class TFadeRamp {
 public:
  void Init(float startWeight, int delay, int duration);
  float GetWeight() const;
  // A speed of 0 (or not a number) changes nothing: the ramp keeps its last speed.
  void SetSpeed(float speed);
  int Advance(int elapsed, float speed);

  float GetStartWeight() const { return mStartWeight; }
  float GetStep() const { return mStep; }
  float GetSpeed() const { return mSpeed; }
  int GetDuration() const { return mDuration; }
  int GetDelay() const { return mDelay; }
  int GetEnd() const { return mEnd; }
  int GetPosition() const { return mPosition; }

 private:
  float mStartWeight = 0;
  float mStep = 0;
  float mSpeed = 1.0f;
  int mDuration = 0;
  int mDelay = 0;
  int mEnd = 0;
  int mPosition = 0;
};

// The state of one player: the parameters in force, the clock and the animation played.
struct TPlayState {
  TPlayState() = default;
  TPlayState(const CAnimResRef& animation, const TPlayParams& params);

  // The current frame: the last frame at the end, else the normalised position times the last frame,
  // rounded down unless the fractional flag is set.
  float GetFrame() const;

  TPlayParams params;
  TPlayClock clock;
  CAnimResRef animation;
};

}  // namespace qoz::anm
