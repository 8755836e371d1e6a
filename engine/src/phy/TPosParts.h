#pragma once
// The position parts of the joint classes: where anchor 2 may lie relative to frame 1. TPosFree
// leaves it anywhere, TPosLocked holds it on anchor 1 (a ball joint), TPosLimited keeps it between
// a minimum and a maximum along each joint axis, locks axes whose two limits meet and drives axes
// with linear motors. Parts have no virtual operations; their joint class calls them directly.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "qot/types.h"

namespace qoz::phy {

class CJoint;

// What the position and rotation parts share.
struct TPosBase {
  // The bias rate of every joint row: the error-reduction factor over the step (0 without settings).
  static float BiasRate(const CJoint& joint);
  // The effective-mass matrix of a point constraint at the two anchors, in world axes: only bodies
  // that can move add to it, a geometry or the world adds nothing.
  static GMat3x3<float> ComputeMassMatrix(const CJoint& joint);
  // The inverse of a row block's effective mass, 1 to 3 rows, row-major in the upper-left corner of
  // out. A block no body can move along (zero, or so small its inverse is not a number) gives
  // zeros: no impulse rather than an infinite one.
  static void Invert(const float* a, u32 rows, float* out);
  // The inverse of the world effective mass k read along the joint axes (3 x 3, row-major).
  static void InvertInAxes(const CJoint& joint, const GMat3x3<float>& k, float* out);
  // The impulse of three rows along the joint axes with velocity terms u and errors (local
  // components): each axis's -inverse mass x (u + bias x error) clamped to its ± max, in world
  // axes and negated, as the joint's apply operations take it.
  static GVec3<float> LockedImpulse(const CJoint& joint, const float* invMass, const GVec3<float>& u,
                                    const GVec3<float>& error, const GVec3<float>& max);
  static float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
};

// What a part with a fixed set of rows answers whatever its state: its mask, its rows and no
// limits of its own.
template <u32 kMask, u32 kRows>
struct GFixedRows {
  static u32 GetDOFMask() { return kMask; }
  static u32 GetRowCount() { return kRows; }
  static void SetLimits(u32, float, float) {}
  static void GetLimits(u32& mask, GVec3<float>& minimum, GVec3<float>& maximum) {
    mask = kMask;
    minimum = maximum = GVec3<float>();
  }
};

// A part without rows does nothing.
struct TNoRows : GFixedRows<0, 0> {
  static void Prepare() {}
  static float SolveVelocity() { return 0.0f; }
  static void Project() {}
  static float GetSolverMeasure() { return 0.0f; }
};

// The free parts of both kinds.
struct TFreePart : TNoRows {
  explicit TFreePart(CJoint* joint) : mJoint(joint) {}

  CJoint* mJoint;
};

struct TPosFree : TFreePart {
  using TFreePart::TFreePart;
};

struct TPosLocked : GFixedRows<7, 3> {
  explicit TPosLocked(CJoint* joint) : mJoint(joint) {}
  void Prepare();
  float SolveVelocity();
  void Project();
  float GetSolverMeasure() const { return LengthSq(mError); }

  CJoint* mJoint;
  float mInvMass[9] = {};
  GVec3<float> mError;
};

// The rows of a limited part, position or rotation: each axis of the list held between its minimum
// and maximum, locked where the two meet, or driven by its motor. The feature bits of axis a are
// limit bit + a and motor bit + a; the axis bits of a limit mask are axis bit + a.
struct TLimitedRows {
  TLimitedRows(CJoint* joint, u32 axisMask) : mJoint(joint), mAxisMask(axisMask) {}
  u32 GetDOFMask() const { return mAxisMask; }
  u32 GetRowCount() const { return mAxisCount; }
  void GetLimits(u32& mask, GVec3<float>& minimum, GVec3<float>& maximum) const {
    mask = mAxisMask;
    minimum = mMin;
    maximum = mMax;
  }
  float GetSolverMeasure() const {
    return mRowError[0] * mRowError[0] + mRowError[1] * mRowError[1] + mRowError[2] * mRowError[2];
  }

  CJoint* mJoint;
  u32 mAxisMask;
  u16 mAxes[3] = {0, 1, 2};
  u16 mAxisCount = 3;
  u16 mRowAxes[3] = {};
  u16 mRowCount = 0;
  GVec3<float> mMin;
  GVec3<float> mMax;
  GVec3<float> mLower;
  GVec3<float> mUpper;
  GVec3<float> mWorldAxes[3];
  float mInvMass[9] = {};
  float mRowError[3] = {};

 protected:
  void SetAxisLimits(u32 mask, u32 axisBit, float minimum, float maximum);
  // The rows of the error e (local components): the limit rows, and while preparing the motor rows
  // of the axes inside their limits, with the bounds of each axis (from maxImpulse).
  void BuildRows(const GVec3<float>& e, const GVec3<float>& maxImpulse, u32 limitBit, u32 motorBit, bool preparing);
  // The world axes of the rows in use and the inverse of their block of the effective mass k.
  void PrepareBlock(const GMat3x3<float>& k);
  // The rows' speeds along their axes from the relative velocity v (less the motor targets of the
  // axes with their motor bit): answers their squared sum and sets impulse to what the joint's apply
  // operations take.
  float SolveBlock(const GVec3<float>& v, u32 motorBit, const GVec3<float>& target, GVec3<float>& impulse) const;

 private:
  void AddRow(u16 axis, float error);
};

struct TPosLimited : TLimitedRows {
  explicit TPosLimited(CJoint* joint) : TLimitedRows(joint, 7) {}
  void Prepare();
  float SolveVelocity();
  void Project();
  void SetLimits(u32 mask, float minimum, float maximum) { SetAxisLimits(mask, 0, minimum, maximum); }
};

}  // namespace qoz::phy
