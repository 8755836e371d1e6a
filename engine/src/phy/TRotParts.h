#pragma once
// The rotation parts that work on the whole relative rotation of frame 2 against frame 1, taken as
// one rotation vector read along the joint axes (its components, not angles taken in sequence).
// TRotLocked keeps the frames aligned; TRotLimited keeps each component between a minimum and a
// maximum, locks axes whose two limits meet and drives axes with angular motors.
#include "numeric/GMat.h"
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "phy/TPosParts.h"
#include "qot/types.h"

namespace qoz {
class CPropTable;
}

namespace qoz::phy {

class CJoint;

struct TRotBase {
  // The angular effective mass in world axes: the world inverse inertias of the bodies that can
  // turn (a geometry or the world adds nothing).
  static GMat3x3<float> ComputeMassMatrix(const CJoint& joint);
  // The rotation vector of frame 2 against frame 1, read along the joint axes.
  static GVec3<float> RelativeRotation(const CJoint& joint);
  // What CorrectRotation takes to undo the turn q: its vector part, taken the short way. q and -q
  // are the same turn and a body's quaternion may carry either sign (after a full spin it does);
  // the plain vector part would push a small error further when w < 0.
  static GVec3<float> UndoVector(const numeric::TQuaternion<float>& q);
};

struct TRotLocked : GFixedRows<0x70000, 3> {
  explicit TRotLocked(CJoint* joint) : mJoint(joint) {}
  void Prepare();
  float SolveVelocity();
  void Project();
  float GetSolverMeasure() const { return LengthSq(mError); }
  void ApplyProperties(CPropTable&) {}

  CJoint* mJoint;
  float mInvMass[9] = {};
  GVec3<float> mError;
};

struct TRotLimited : TLimitedRows {
  explicit TRotLimited(CJoint* joint) : TLimitedRows(joint, 0x70000) {}
  void Prepare();
  float SolveVelocity();
  // Limited rotations are held by their velocity rows alone.
  void Project() {}
  void SetLimits(u32 mask, float minimum, float maximum) { SetAxisLimits(mask, 16, minimum, maximum); }
  void ApplyProperties(CPropTable&) {}
};

}  // namespace qoz::phy
