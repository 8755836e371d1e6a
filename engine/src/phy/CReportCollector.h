#pragma once
// qoz::phy::CReportCollector: gathers, between frames, the latest intersection report of every pair
// of which at least one entity is watched, with the pair's summed contact time. The systems hand it
// each report they make (Add); entries stay until the collector goes.
#include <cstdint>

#include "phy/CEntityProxy.h"
#include "phy/GPersistentUnorderedPairMap.h"
#include "phy/phyIntersectionReport.h"
#include "phy/phyReportCollector.h"
#include "qot/dtl/vector.h"

namespace qoz::phy {

// The value of a pair: its latest report, whose time holds the summed contact time.
struct TPairData {
  phyIntersectionReport mReport;
};

class CReportCollector {
 public:
  // Keys are the entities' whole identity words.
  using TMap = GPersistentUnorderedPairMap<std::uintptr_t, TPairData, 8, 2, 2, 10>;
  using TEntry = TMap::TRecord;

  // A collector and its handle; an empty handle when memory runs out. The collector lives until
  // Destroy; handles kept past it see an empty target.
  static phyReportCollector Create(u16 initialCapacity = 32);
  static void Destroy(phyReportCollector& handle);

  explicit CReportCollector(u16 initialCapacity);
  ~CReportCollector();
  CReportCollector(const CReportCollector&) = delete;
  CReportCollector& operator=(const CReportCollector&) = delete;

  // Pairs with this identity are collected from now on. False when memory runs out.
  bool Watch(std::uintptr_t identity);
  // Nothing happens unless entity A or B is watched. A pair seen before (in either order) takes the
  // report and adds dt to its time (persisted 1); a new one takes the report with time 0
  // (persisted 0). A new pair the map cannot hold is dropped (false).
  bool Add(const phyIntersectionReport& report, float dt);

  // The entry of the two identities in either order, or null.
  const TEntry* Find(std::uintptr_t a, std::uintptr_t b) const { return mMap.Find(a, b); }
  u32 GetEntryCount() const { return mMap.GetIndex().GetPairCount(); }
  // The stamp new and updated entries take; Add never advances it.
  u16 GetStamp() const { return mStamp; }
  void AdvanceStamp() { ++mStamp; }

 private:
  CEntityProxy<CReportCollector>* mProxy = nullptr;
  dtl::vector<std::uintptr_t> mWatched;
  TMap mMap;
  u16 mStamp = 0;
};

}  // namespace qoz::phy
