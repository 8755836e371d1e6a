#pragma once
// qoz::phy::TCollisionInfo: what the pair filters know of a universe member: who owns it (members
// of one owner never pair), its class and filter bits for collisions and for intersection queries,
// how it responds to intersections, the partners it must never collide with, and its material.
#include <cstdint>

#include "phy/GDiscards.h"
#include "qot/types.h"

namespace qoz::phy {

class IEntity;

struct TCollisionInfo {
  using TDiscards = GDiscards<8>;

  // Allocates the list from the module's discards pool on first use; a partner already listed is
  // not added twice. False when the list already holds its 8 partners, or no list can be had
  // (the module is not initialised).
  bool AddDiscard(IEntity* entity);
  // The last entry takes the removed one's place; an emptied list goes back to the pool.
  void RemoveDiscard(IEntity* entity);
  // For a member being destroyed: its list goes back to the pool.
  void ReleaseDiscards();
  bool IsDiscarded(const IEntity* entity) const;
  // The list, or null when it is empty or its pool went away with the module's Shutdown.
  TDiscards* GetDiscards() const;

  // Identity of the object the member belongs to (a geometry: its own proxy).
  std::uintptr_t mOwner = 0;
  u32 mCollisionClass = 0xFFFFFFFFu;
  u32 mCollisionFilter = 0xFFFFFFFFu;
  // Read only by a rigid system's report test.
  u32 mCollisionResponseMask = 0xFFFFFFFFu;
  std::uintptr_t mIntersectionOwner = 0;
  u32 mIntersectionClass = 0xFFFFFFFFu;
  u32 mIntersectionFilter = 0xFFFFFFFFu;
  u32 mIntersectionResponse = 0;
  TDiscards* mDiscards = nullptr;
  u32 mMaterial = 0;
  // The module start the list was taken in (lists of an earlier start are gone with their pool).
  u32 mDiscardsGeneration = 0;
};

// The broad phases' pair tests. CollisionFilter serves the universe's and the rigid systems' pair
// tests, IntersectionFilter the intersection queries.
class IMemberEntity;
bool CollisionFilter(IMemberEntity* a, IMemberEntity* b);
bool IntersectionFilter(IMemberEntity* a, IMemberEntity* b);

}  // namespace qoz::phy
