#pragma once
// qoz::phyIntersectionQuery: a reusable, counted query of what a volume touches in a universe, now
// or during the next dt. phyUniverse::QueryIntersections (or QueryCapsuleIntersections) collects
// the candidate pairs; First and Next hand out one intersection report per pair that really
// touches.
#include "phy/phyIntersectionReport.h"
#include "qot/types.h"

namespace qoz {
namespace phy {
class CIntersectionQuery;
}

class phyIntersectionQuery {
 public:
  phyIntersectionQuery() = default;
  // A query whose pair table starts with room for that many pairs (the level uses 10); empty when
  // no memory is left.
  static phyIntersectionQuery Create(u32 pairCapacity);
  phyIntersectionQuery(const phyIntersectionQuery& other);
  phyIntersectionQuery& operator=(const phyIntersectionQuery& other);
  ~phyIntersectionQuery();

  bool IsValid() const { return mQuery != nullptr; }
  phy::CIntersectionQuery* GetQuery() const { return mQuery; }

  // The report of the first candidate pair that touches; false when none does, when nothing was
  // run, or when the universe lost members since the run (its pairs may name them).
  bool First(phyIntersectionReport& report);
  // The next one after the last handed out; false past the last.
  bool Next(phyIntersectionReport& report);

 private:
  phy::CIntersectionQuery* mQuery = nullptr;
};

}  // namespace qoz
