#include "anm/PlayClock.h"

#include <cmath>

namespace qoz::anm {
namespace {

constexpr float kTiny = 1e-6f;

float Clamp01(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

}  // namespace

void TPlayClock::Init(const CAnimRes* animation) {
  const u32 frames = animation ? animation->GetFrameCount() : 0;
  mPosition = 0;
  mLength = animation ? ToInt(s64(animation->GetLength())) : 0;
  mLastFrame = frames ? frames - 1 : 0;
  mSpeed = 1.0f;
  mEnd = mLength;
  mInverseLength = mLength > 0 ? 1.0f / float(mLength) : 0.0f;
  mInverseLastFrame = frames > 1 ? 1.0f / float(frames - 1) : 0.0f;
}

void TPlayClock::TakeSpeed(float s) {
  if (s == mSpeed) return;
  const float m = std::fabs(s);
  const float old = std::fabs(mSpeed);
  const float k = 1.0f / m;
  if (m <= kTiny) {
    if (mPosition == mEnd) mPosition = mLength;
    else if (old > kTiny) mPosition = ToInt(float(mPosition) * old);
    mEnd = mLength;
  } else if (std::fabs(k) > kTiny) {
    const float real = mPosition == mEnd ? float(mLength) : old > kTiny ? float(mPosition) * old : float(mPosition);
    mPosition = ToInt(k * real);
    mEnd = ToInt(std::fabs(k * float(mLength)));
  }
  mSpeed = s;
}

int TPlayClock::Advance(int d, float s) {
  if (s == 0) return 0;
  if (d < 0) {
    s = -s;
    d = d == -2147483647 - 1 ? 2147483647 : -d;
  }
  TakeSpeed(s);
  if (s > 0) {
    const s64 p = s64(mPosition) + d;
    if (p > mEnd) {
      mPosition = mEnd;
      return ToInt(p - mEnd);
    }
    mPosition = int(p);
    return 0;
  }
  if (s < 0) {
    const s64 p = s64(mPosition) - d;
    if (p < 0) {
      mPosition = 0;
      return ToInt(p);
    }
    mPosition = int(p);
  }
  return 0;
}

int TPlayClock::AdvancePlayer(int d, float speed, bool loop) {
  for (;;) {
    if (loop) Wrap();
    d = Advance(d, speed);
    if (!loop || d <= 0 || mEnd <= 0) return d;
    if (d > mEnd) d = (d - 1) % mEnd + 1;
  }
}

void TPlayClock::SetTime(int t) {
  const float m = std::fabs(mSpeed);
  const int c = t < 0 ? 0 : (t > mLength ? mLength : t);
  mPosition = m <= kTiny ? c : ToInt(float(c) * (1.0f / m));
}

void TPlayClock::SetNormalized(float f) { mPosition = ToInt(Clamp01(f) * float(mEnd)); }

void TPlayClock::SetFrame(float f) {
  const float c = f > 0 ? (f < float(mLastFrame) ? f : float(mLastFrame)) : 0.0f;
  SetNormalized(c * mInverseLastFrame);
}

float TPlayClock::GetNormalized() const {
  if (mPosition == mEnd) return 1.0f;
  const float m = std::fabs(mSpeed);
  const float p = m > kTiny ? float(mPosition) * m : float(mPosition);
  return Clamp01(p * mInverseLength);
}

float TPlayClock::GetTime() const {
  if (mPosition == mEnd) return float(mLength);
  const float m = std::fabs(mSpeed);
  return m <= kTiny ? float(mPosition) : m * float(mPosition);
}

float TPlayClock::Normalize(int a) const { return a == mLength ? 1.0f : Clamp01(float(a) * mInverseLength); }

int TPlayClock::GetTimeLeft(float s) {
  if (s == 0) return kNoTimeLimit;
  TakeSpeed(s);
  return s > 0 ? mEnd - mPosition : mPosition;
}

int TPlayClock::GetTimeTo(int a, float s) {
  if (s == 0) return kNoTimeLimit;
  TakeSpeed(s);
  const int target = ToInt((1.0f / std::fabs(s)) * float(a));
  return ToInt(s > 0 ? s64(target) - mPosition : s64(mPosition) - target);
}

int TPlayClock::Wrap() {
  if (mSpeed > 0 && mPosition == mEnd) {
    mPosition = 0;
    return 1;
  }
  if (mSpeed < 0 && mPosition == 0) {
    mPosition = mEnd;
    return 1;
  }
  return 0;
}

void TFadeRamp::Init(float startWeight, int delay, int duration) {
  mStartWeight = startWeight;
  mStep = duration > 0 ? (1.0f - startWeight) / float(duration) : 0.0f;
  mSpeed = 1.0f;
  mDuration = duration;
  mDelay = delay;
  mEnd = ToInt(s64(delay) + duration);
  mPosition = 0;
}

float TFadeRamp::GetWeight() const {
  if (mPosition == mEnd && mDuration > 0) return 1.0f;
  // The position counts ticks pre-divided by the speed while the delay and the step count ticks of
  // the ramp itself: compare in the ramp's ticks, or a faster ramp would creep and then jump to 1.
  const float whole = float(s64(mDuration) + mDelay);
  float x = mSpeed * float(mPosition);
  if (x > whole) x = whole;
  if (x < float(mDelay)) return mStartWeight;
  return mStartWeight + mStep * (x - float(mDelay));
}

void TFadeRamp::SetSpeed(float s) {
  s = std::fabs(s);
  if (!(s > 0) || s == mSpeed) return;
  const float k = 1.0f / s;
  const float x = mPosition == mEnd ? float(s64(mDuration) + mDelay) : mSpeed * float(mPosition);
  mEnd = ToInt(std::fabs(k * float(s64(mDelay) + mDuration)));
  mPosition = ToInt(k * x);
  mSpeed = s;
}

int TFadeRamp::Advance(int d, float s) {
  if (s == 0) return 0;
  SetSpeed(s);
  const s64 p = s64(mPosition) + d;
  if (p > mEnd) {
    mPosition = mEnd;
    return ToInt(float(p - mEnd) * std::fabs(s));
  }
  if (p < 0) {
    mPosition = 0;
    return ToInt(-p);
  }
  mPosition = int(p);
  return 0;
}

TPlayState::TPlayState(const CAnimResRef& anim, const TPlayParams& p) : params(p), animation(anim) {
  clock.Init(anim.Get());
  if (anim.IsValid()) clock.SetNormalized(p.start);
}

float TPlayState::GetFrame() const {
  const float last = float(clock.GetLastFrame());
  const float frame = clock.GetPosition() == clock.GetEnd() ? last : clock.GetNormalized() * last;
  return params.fractional ? frame : std::floor(frame);
}

}  // namespace qoz::anm
