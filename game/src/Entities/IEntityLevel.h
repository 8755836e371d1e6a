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

class IEntityNavMesh {
 public:
  static constexpr u32 kNoPoly = 0xFFFF;
  virtual ~IEntityNavMesh() = default;
  // The polygon nearest to the position within a box of the half-size, with the nearest point on it;
  // kNoPoly when none.
  virtual u32 FindNearestPoly(const GVec3<float>& position, float halfSize, GVec3<float>* point) = 0;
};

class IEntityLevel {
 public:
  virtual ~IEntityLevel() = default;
  virtual CChannel* GetLevelChannel() = 0;
  virtual CChannel* GetEntitiesChannel() = 0;
  // Null in levels without navigation.
  virtual IEntityNavMesh* GetNavMesh() = 0;
  // Gives the entity its action manager, made from the description's action files. The actions live
  // above the entities, so the level makes the manager; a level without actions gives none.
  virtual void AttachActionManager(CEntity*, const CActionsDesc*) {}
};

}  // namespace qoz::game
