#pragma once
// qoz::phy::IConstraint: what a constrained rigid system solves, joints and contacts alike. The
// system drives every constraint through these calls, in a fixed order per sub-step, and never asks
// which kind it holds.
#include "qot/types.h"

namespace qoz::phy {

struct TSolveError {
  float mLinear = 0.0f;
  float mAngular = 0.0f;
};

class IConstraint {
 public:
  virtual ~IConstraint() = default;
  // Once per sub-step, before the velocity iterations.
  virtual void Prepare() = 0;
  // One sequential-impulse pass; the two error measures feed the system's statistics.
  virtual TSolveError SolveVelocity() = 0;
  // The extra velocity pass; the system's count of those is 0, so nothing calls it today.
  virtual void SolveShock() = 0;
  // After integration, before the position iterations.
  virtual void BeginPositionPass() = 0;
  virtual void SolvePosition() = 0;
  // Relaxes the bodies' graph layers, wakes a sleeping body tied to an awake one and recomputes
  // the inactive flag.
  virtual void UpdateGraphLayer() = 0;
  // Right before the system destroys the constraint: the bodies take the reset layer.
  virtual void Detach(u32 resetLayer) = 0;
  // The most SolveVelocity calls the constraint wants per velocity iteration.
  virtual u32 GetIterationCount() const = 0;
  virtual bool IsActive() const = 0;
  virtual float GetSolverMeasure() const = 0;

  // Depth in the constraint graph: the smaller layer of the two bodies, 0 next to the world.
  u32 mGraphLayer = 0;
  // Every dynamic body of the constraint is asleep.
  bool mInactive = false;
};

}  // namespace qoz::phy
