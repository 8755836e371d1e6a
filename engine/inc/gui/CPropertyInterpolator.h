#pragma once
// The animator of one float property of a control: the displayed value follows the stored target over
// a duration, along a linear or a bezier curve, after an optional delay. Controls step their animators
// with the GUI's millisecond clock once a frame.
#include "qot/types.h"

namespace qoz::gui {

enum ECurveType : s32 {
  kCurveLinear = 0,
  kCurveBezier = 1,
  kCurveNone = 2,  // no animator: the property jumps
};

// What goes with every float set. All zero: no delay, not immediate, the animator's own curve and
// duration.
struct TAnimParams {
  enum : u32 {
    kHasDuration = 1u << 0,
    kHasCurve = 1u << 1,
  };
  s32 mDelay = 0;
  bool mImmediate = false;
  u32 mFlags = 0;
  s32 mDuration = 0;
  s32 mCurve = kCurveLinear;

  static TAnimParams Immediate() {
    TAnimParams p;
    p.mImmediate = true;
    return p;
  }
};

class CPropertyInterpolator {
 public:
  CPropertyInterpolator() = default;
  CPropertyInterpolator(float value, ECurveType curve, s32 durationMs);

  // Starts a motion towards value, or jumps there when the parameters say immediate. A target equal
  // to the present one leaves a running motion alone.
  void SetTarget(float value, const TAnimParams& params);
  // Advances to now (milliseconds of the GUI clock); true when the displayed value changed or a jump
  // is still to be reported.
  bool Step(s32 now);
  bool IsFinished() const { return mCurrent == mPoints[3]; }
  void SetDefaults(ECurveType curve, s32 durationMs);
  // At rest at value: every point, the current value and the target equal to it; nothing pending.
  void RestAt(float value);

  float GetCurrent() const { return mCurrent; }
  float GetTarget() const { return mPoints[3]; }
  float GetPoint(u32 i) const { return i < 4 ? mPoints[i] : 0.0f; }
  ECurveType GetDefaultCurve() const { return mDefaultCurve; }
  s32 GetDefaultDuration() const { return mDefaultDuration; }
  s32 GetRemaining() const { return mRemaining; }

 private:
  float mCurrent = 0.0f;
  float mPoints[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  ECurveType mCurve = kCurveLinear;
  s32 mDuration = 0;
  ECurveType mDefaultCurve = kCurveLinear;
  s32 mDefaultDuration = 0;
  s32 mRemaining = 0;
  s32 mLastTime = -1;
  bool mJumpPending = false;
  TAnimParams mParams;
};

}  // namespace qoz::gui
