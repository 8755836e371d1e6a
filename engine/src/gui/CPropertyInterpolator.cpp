#include "gui/CPropertyInterpolator.h"

namespace qoz::gui {

namespace {
// Durations and delays come from layout data: negative ones count as none, and their sum saturates.
s32 SaturatedSum(s32 a, s32 b) {
  const s64 sum = s64(a < 0 ? 0 : a) + s64(b < 0 ? 0 : b);
  return sum > 0x7FFFFFFF ? 0x7FFFFFFF : s32(sum);
}
}  // namespace

CPropertyInterpolator::CPropertyInterpolator(float value, ECurveType curve, s32 durationMs)
    : mDefaultCurve(curve), mDefaultDuration(durationMs) {
  RestAt(value);
}

void CPropertyInterpolator::RestAt(float value) {
  mCurrent = value;
  for (float& p : mPoints) p = value;
  mRemaining = 0;
  mJumpPending = false;
}

void CPropertyInterpolator::SetDefaults(ECurveType curve, s32 durationMs) {
  mDefaultCurve = curve;
  mDefaultDuration = durationMs;
}

void CPropertyInterpolator::SetTarget(float value, const TAnimParams& params) {
  mParams = params;
  if (params.mImmediate) {
    mCurrent = value;
    for (float& p : mPoints) p = value;
    mRemaining = 0;
    mLastTime = -1;
    mParams = TAnimParams();
    mJumpPending = true;
    return;
  }
  if (value == mPoints[3]) return;
  mCurve = (params.mFlags & TAnimParams::kHasCurve) ? ECurveType(params.mCurve) : mDefaultCurve;
  mDuration = (params.mFlags & TAnimParams::kHasDuration) ? params.mDuration : mDefaultDuration;
  if (mDuration < 0) mDuration = 0;
  const float from = mCurrent;
  const float previous = mPoints[3];
  mPoints[0] = from;
  switch (mCurve) {
    case kCurveLinear:
      mPoints[1] = 0.75f * from + 0.25f * value;
      mPoints[2] = 0.25f * from + 0.75f * value;
      break;
    case kCurveBezier:
      // Redirected mid-way, the motion bends through where it was heading; from rest it eases out.
      mPoints[1] = from == previous ? 0.3f * from + 0.7f * value : previous;
      mPoints[2] = value;
      break;
    default:
      break;
  }
  mPoints[3] = value;
  mRemaining = SaturatedSum(mDuration, params.mDelay);
}

bool CPropertyInterpolator::Step(s32 now) {
  if (mLastTime == -1) mLastTime = now;
  const s64 elapsed = s64(now) - s64(mLastTime);
  mLastTime = now;
  if (mJumpPending) {
    mJumpPending = false;
    return true;
  }
  if (mCurrent == mPoints[3]) return false;
  const s64 remaining = s64(mRemaining) - (elapsed > 0 ? elapsed : 0);
  mRemaining = remaining < -0x7FFFFFFF ? -0x7FFFFFFF : s32(remaining);
  if (mRemaining < 1 || mDuration <= 0) {
    // A motion without duration holds its start through the delay, then lands.
    if (mRemaining >= 1) return false;
    mCurrent = mPoints[0] = mPoints[1] = mPoints[2] = mPoints[3];
    return true;
  }
  float t = float(mDuration - mRemaining) / float(mDuration);
  if (t < 0.0f) t = 0.0f;
  const float a = mPoints[0] + (mPoints[1] - mPoints[0]) * t;
  const float b = mPoints[2] + (mPoints[3] - mPoints[2]) * t;
  mCurrent = a + (b - a) * t;
  return true;
}

}  // namespace qoz::gui
