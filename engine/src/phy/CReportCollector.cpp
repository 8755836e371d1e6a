#include "phy/CReportCollector.h"

#include <new>

namespace qoz::phy {

CReportCollector::CReportCollector(u16 initialCapacity) : mMap(initialCapacity) {}

CReportCollector::~CReportCollector() {
  // The reports hold entity references: each value goes with its entry.
  for (TMap::TPool::TWalk w(mMap.GetPairs()); w; w.Next()) w.Get()->mData.~TPairData();
}

phyReportCollector CReportCollector::Create(u16 initialCapacity) {
  CReportCollector* collector = cfg::CreateObject<CReportCollector>(0, cfg::TMemoryMonitorInfo(), initialCapacity);
  if (!collector) return phyReportCollector();
  collector->mProxy = CEntityProxy<CReportCollector>::Create(collector);
  if (!collector->mProxy) {
    cfg::DestroyObject(0, collector);
    return phyReportCollector();
  }
  return phyReportCollector(collector->mProxy);
}

void CReportCollector::Destroy(phyReportCollector& handle) {
  CReportCollector* collector = handle.GetTarget();
  handle.Reset();
  if (!collector) return;
  collector->mProxy->Detach();
  cfg::DestroyObject(0, collector);
}

bool CReportCollector::Watch(std::uintptr_t identity) {
  for (std::uintptr_t w : mWatched)
    if (w == identity) return true;
  return mWatched.push_back(identity);
}

bool CReportCollector::Add(const phyIntersectionReport& report, float dt) {
  const std::uintptr_t a = report.mEntityA.GetIdentity();
  const std::uintptr_t b = report.mEntityB.GetIdentity();
  bool watched = false;
  for (std::uintptr_t w : mWatched)
    if (w == a || w == b) {
      watched = true;
      break;
    }
  if (!watched) return false;

  bool added = false;
  TEntry* entry = mMap.FindOrAdd(a, b, &added);
  if (!entry) return false;
  entry->mStamp = mStamp;
  if (added) {
    ::new (static_cast<void*>(&entry->mData)) TPairData();
    entry->mState = 0;
    entry->mData.mReport = report;
    entry->mData.mReport.mTime = 0.0f;
    return true;
  }
  entry->mState = 1;
  const float before = entry->mData.mReport.mTime;
  entry->mData.mReport = report;
  entry->mData.mReport.mTime = before + dt;
  return true;
}

}  // namespace qoz::phy
