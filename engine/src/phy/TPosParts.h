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
  // The impulse of a block of rows with measured speeds u and errors: each row's
  // -inverse mass x (u + bias x error), clamped to its axis's bounds, summed as -Σ λ axis (what the
  // joint's apply operations take).
  static GVec3<float> SolveRows(const CJoint& joint, u32 rows, const float* u, const float* errors,
                                const float* invMass, const u16* rowAxes, const GVec3<float>* worldAxes,
                                const GVec3<float>& lower, const GVec3<float>& upper);
};

// A part with no rows: the free parts of both kinds.
struct TFreePart {
  explicit TFreePart(CJoint* joint) : mJoint(joint) {}
  u32 GetDOFMask() const { return 0; }
  u32 GetRowCount() const { return 0; }
  void Prepare() {}
  float SolveVelocity() { return 0.0f; }
  void Project() {}
  void SetLimits(u32, float, float) {}
  void GetLimits(u32& mask, GVec3<float>& minimum, GVec3<float>& maximum) const {
    mask = 0;
    minimum = maximum = GVec3<float>();
  }
  float GetSolverMeasure() const { return 0.0f; }

  CJoint* mJoint;
};

struct TPosFree : TFreePart {
  using TFreePart::TFreePart;
};

struct TPosLocked {
  explicit TPosLocked(CJoint* joint) : mJoint(joint) {}
  u32 GetDOFMask() const { return 7; }
  u32 GetRowCount() const { return 3; }
  void Prepare();
  float SolveVelocity();
  void Project();
  void SetLimits(u32, float, float) {}
  void GetLimits(u32& mask, GVec3<float>& minimum, GVec3<float>& maximum) const {
    mask = 7;
    minimum = maximum = GVec3<float>();
  }
  float GetSolverMeasure() const { return LengthSq(mError); }

  CJoint* mJoint;
  float mInvMass[9] = {};
  GVec3<float> mError;
};

struct TPosLimited {
  explicit TPosLimited(CJoint* joint) : mJoint(joint) {}
  u32 GetDOFMask() const { return mAxisMask; }
  u32 GetRowCount() const { return mAxisCount; }
  void Prepare();
  float SolveVelocity();
  void Project();
  void SetLimits(u32 mask, float minimum, float maximum);
  void GetLimits(u32& mask, GVec3<float>& minimum, GVec3<float>& maximum) const {
    mask = mAxisMask;
    minimum = mMin;
    maximum = mMax;
  }
  float GetSolverMeasure() const {
    return mRowError[0] * mRowError[0] + mRowError[1] * mRowError[1] + mRowError[2] * mRowError[2];
  }

  CJoint* mJoint;
  u32 mAxisMask = 7;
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

 private:
  // The rows of the error e: the limit rows, and while preparing the motor rows of the axes inside
  // their limits, with the bounds of each axis.
  void BuildRows(const GVec3<float>& e, bool preparing);
  void AddRow(u16 axis, float error);
};

}  // namespace qoz::phy
