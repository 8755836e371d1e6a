#pragma once
// The makers of intersection reports: an overlap of two entities, and the contact detail of a
// manifold for the contact reports.
#include "phy/phyIntersectionReport.h"

namespace qoz::phy {

class IEntity;
namespace col {
struct TContactManifold;
}

// Entities and user data from the two entities; overlap only (detail kind 0), start time -1, state
// 1 (new), time 0.
void Make_phyOverlapReport(phyIntersectionReport& report, IEntity* a, IEntity* b);

// Detail kind 2 from the manifold: its first 16 contacts (the count clamped), the rest zero, and
// the manifold's normal and depth.
void SetContactDetail(phyIntersectionReport& report, const col::TContactManifold& manifold);

}  // namespace qoz::phy
