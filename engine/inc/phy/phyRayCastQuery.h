#pragma once
// qoz::phyRayCastQuery: a reusable, counted ray cast through a universe, set up by
// phyUniverse::StartRayCast and walked hit by hit (First, Next) or run to its nearest hit
// (FindClosest).
#include "numeric/GVec.h"
#include "phy/phyEntity.h"

namespace qoz {
namespace phy {
class CRayCastQuery;
}

struct phyRayCastHit {
  phyEntity mEntity;
  float mDistance = 0.0f;
  // The particle hit in a particle system; not written for other hits.
  s32 mElement = -1;
  GVec3<float> mNormal;
  s32 mHit = 0;
  // Only with the query's flag bit 0.
  u32 mMaterial = 0;
  u32 mUser[2] = {0, 0};
};

class phyRayCastQuery {
 public:
  enum EFlags : u32 {
    kReportMaterial = 1,
    // Each hit narrows the rest of the search to nearer hits.
    kNearestFirst = 2,
  };

  phyRayCastQuery() = default;
  // The capacity is not used.
  static phyRayCastQuery Create(u32 capacity);
  phyRayCastQuery(const phyRayCastQuery& other);
  phyRayCastQuery& operator=(const phyRayCastQuery& other);
  ~phyRayCastQuery();

  bool IsValid() const { return mQuery != nullptr; }
  phy::CRayCastQuery* GetQuery() const { return mQuery; }

  // False when the ray misses the universe, nothing is hit, or the universe is gone.
  bool First(phyRayCastHit& hit);
  bool Next(phyRayCastHit& hit);
  void SetMaxDistance(float distance);
  // False when nothing was hit since the setup.
  bool GetClosest(phyRayCastHit& hit) const;
  bool FindClosest(phyRayCastHit& hit);

 private:
  phy::CRayCastQuery* mQuery = nullptr;
};

}  // namespace qoz
