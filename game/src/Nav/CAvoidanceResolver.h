#pragma once
// One obstacle per moving entity (keyed by entity id, a sphere of a radius around its position) and
// the correction that bends a movement target out of the obstacles it would end inside, so that
// entities walking the navigation mesh do not stop inside each other. Game coordinates (z up).
//
// A mover sets its own item each update, switches it off while it computes its own move (so that it
// does not avoid itself), resolves its target and switches it on again; it removes the item when it
// goes away.
#include "numeric/GVec.h"
#include "sal/types.h"

namespace qoz::game {

class CAvoidanceResolver {
 public:
  CAvoidanceResolver();
  ~CAvoidanceResolver();
  CAvoidanceResolver(const CAvoidanceResolver&) = delete;
  CAvoidanceResolver& operator=(const CAvoidanceResolver&) = delete;

  // Creates or overwrites the item; it becomes active.
  void SetItem(u32 key, const GVec3<float>& position, float radius);
  // Creates a missing item (active, radius 1, at the origin) before switching it.
  void SetActive(u32 key, bool active);
  void RemoveItem(u32 key);
  // The target moved onto the surface of every active obstacle it ends inside (items within 1 unit
  // of height of the target, in key order, each seeing the target as the ones before left it), on
  // the side of the segment start-target.
  GVec3<float> Resolve(const GVec3<float>& start, const GVec3<float>& target) const;

  u32 GetItemCount() const;
  // False when there is no item of that key.
  bool GetItem(u32 key, GVec3<float>* position, float* radius, bool* active) const;

  struct TData;

 private:
  TData* mData;
};

}  // namespace qoz::game
