#pragma once
// A path over the navigation mesh: its points in game coordinates, from start to end. Queries fill
// it; movers and bots keep weak references to it.
#include "Game/WeakPtr.h"
#include "numeric/GVec.h"
#include "qot/dtl/vector.h"
#include "sal/types.h"

namespace qoz::game {

class CNavPath : public CWeakRefTarget {
 public:
  void Clear() { mPoints.clear(); }
  void AddPoint(float x, float y, float z) { mPoints.push_back(GVec3<float>(x, y, z)); }
  u32 GetCount() const { return static_cast<u32>(mPoints.size()); }
  // The origin for an index past the end.
  GVec3<float> GetPoint(u32 index) const { return index < mPoints.size() ? mPoints[index] : GVec3<float>(); }

 private:
  dtl::vector<GVec3<float>> mPoints;
};

}  // namespace qoz::game
