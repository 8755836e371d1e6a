#pragma once
// The makers of intersection reports: an overlap of two entities, and the contact detail of a
// manifold for the contact reports.
#include "phy/phyIntersectionReport.h"

namespace qoz::phy {

class IEntity;
class CGeom;
namespace col {
struct TContactManifold;
}

// Entities and user data from the two entities; overlap only (detail kind 0), start time -1, state
// 1 (new), time 0.
void Make_phyOverlapReport(phyIntersectionReport& report, IEntity* a, IEntity* b);

// The same for two geometries: a rigid body's geometry is reported as its body (entity and user
// data).
void Make_phyOverlapReport_G2G(phyIntersectionReport& report, CGeom* a, CGeom* b);
// Entities as Make_phyOverlapReport_G2G, detail kind 2 from the manifold (SetContactDetail), start
// time -1, state 1, time 0.
void Make_phyContactReport_G2G(phyIntersectionReport& report, CGeom* a, CGeom* b,
                               const col::TContactManifold& manifold);

// Detail kind 2 from the manifold: its first 16 contacts (the count clamped), the rest zero, and
// the manifold's normal and depth.
void SetContactDetail(phyIntersectionReport& report, const col::TContactManifold& manifold);

}  // namespace qoz::phy
