#pragma once
// What an entity needs of the level it lives in: the "Level" channel, the "Entities" channel every
// entity channel is linked into, and the navigation mesh its motor stands on. The level implements
// it; tests give a small fake.
#include "Entities/CPositionDesc.h"
#include "qot/types.h"

namespace qoz::game {

class CActionsDesc;
class CChannel;
class CEntity;
class CNavPath;

// One circle per moving entity, keyed by entity id; a move's target is pushed out of the active
// circles it would end inside. Game coordinates, z up.
class IEntityAvoidance {
 public:
  virtual ~IEntityAvoidance() = default;
  // Creates or overwrites the item; it becomes active.
  virtual void UpdateItem(u32 id, const GVec3<float>& position, float radius) = 0;
  virtual void SetItemActive(u32 id, bool active) = 0;
  virtual void RemoveItem(u32 id) = 0;
  // The target of the move from `from`, pushed out of the active items.
  virtual GVec3<float> Resolve(const GVec3<float>& from, const GVec3<float>& to) = 0;
};

// The walkable surface as the motor moves on it, in game coordinates. Polygon references are 32-bit,
// so every query answers found / not found beside the reference: kNoPoly is what callers store for
// "none", and on a large mesh it can be a real reference too.
class IEntityNavigation {
 public:
  static constexpr u32 kNoPoly = 0xFFFF;
  virtual ~IEntityNavigation() = default;
  // The polygon nearest to the position within a box of the half-size, with the nearest point on it.
  // False (outputs untouched) when none.
  virtual bool FindNearestPoly(const GVec3<float>& position, float halfSize, u32* poly, GVec3<float>* point) = 0;
  // The polygon of the nearest mesh triangle hit by the segment going `depth` straight down from the
  // point, with the hit point. False (outputs untouched) when nothing is hit.
  virtual bool ProbeDown(const GVec3<float>& point, float depth, u32* poly, GVec3<float>* hit) = 0;
  // From the ground position on its polygon towards the target. A jump link of the polygon that the
  // move matches within the maximum angle (degrees; -1 allows none) lands the entity on the link's far
  // end and writes the displacement (old position minus landing point); otherwise the position slides
  // along the surface and the displacement is left alone. Outputs untouched when the move fails.
  // False when the entity ends off the mesh (a landing where no polygon was found; newPoly kNoPoly).
  virtual bool MoveAlongSurface(const GVec3<float>& ground, u32 poly, const GVec3<float>& target, float maxAngle,
                                GVec3<float>* position, u32* newPoly, GVec3<float>* displacement) = 0;
  // A whole path or nothing; a failure leaves the path as it was.
  virtual bool FindPath(const GVec3<float>& from, const GVec3<float>& to, CNavPath* path) = 0;
  // The mesh keeps a weak reference to every live path.
  virtual void AddPath(CNavPath* path) = 0;
  virtual void RemovePath(CNavPath* path) = 0;
  // Null when the level has none.
  virtual IEntityAvoidance* GetAvoidanceResolver() = 0;
  // A random point with a path from start; start itself when none is found (or the mesh cannot tell).
  virtual GVec3<float> GetRandomReachablePoint(const GVec3<float>& start) { return start; }
};

class IEntityLevel {
 public:
  virtual ~IEntityLevel() = default;
  virtual CChannel* GetLevelChannel() = 0;
  virtual CChannel* GetEntitiesChannel() = 0;
  // Gives the entity its action manager, made from the description's action files. The actions live
  // above the entities, so the level makes the manager; a level without actions gives none.
  virtual void AttachActionManager(CEntity*, const CActionsDesc*) {}
  // What motors move on; null in levels without navigation.
  virtual IEntityNavigation* GetNavigation() = 0;
};

}  // namespace qoz::game
