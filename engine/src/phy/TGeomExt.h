#pragma once
// qoz::phy::TGeomExt: one geometry handed to one system for a pair of the universe's broad phase.
// The records of a pair form a chain kept in the pair's user word.
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::phy {

class CGeom;
class IEntity;

struct TGeomExt {
  CGeom* mGeom;
  // The system that handles the geometry's contacts.
  IEntity* mSystem;
  TGeomExt* mNext;
  // The providing system's bodies version when the chain was built; 0 for a geometry pair.
  u32 mVersion;
  // The receiving system's own; 0 at creation. The universe clears the first after every step.
  u32 mUser[3];
  // The receiving system's cut-down list of a large ground mesh's triangles near its bodies; owned
  // by that system. Null: the whole mesh is collided.
  dtl::vector<u16>* mTriangles = nullptr;
};

}  // namespace qoz::phy
