#pragma once
// The Metrics service's executor: hands each metric record to the analytics adapters the community
// document lists ("Statistics"/"Libraries": Flurry, Omniata, Apsalar and the "Disk" log, see
// Social/analytics/AnalyticsAdapters.h) and removes it; a metric waits for no answer. Each record it
// hands on is also printed, so what the rules send is seen in a run.
#include "Social/CPriorityQueues.h"

namespace qoz::social {

class CMetricsService final : public IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override;
  ECompletion OnCompletion(CPriorityQueues& queue, const qot::HashStringNS& action,
                           const qot::HashStringNS& request) override;
  void ExecuteNow(CPriorityQueues& queue, queue::TObject& record) override;
  // A flush keeps the disk log open from its first record to its last and prints the first
  // kPrintedPerFlush records, then one line counting the others.
  void BeginFlush() override;
  void EndFlush() override;
  static constexpr u32 kPrintedPerFlush = 20;

  // One line: metric "<event>" texts ["..." ...] values [...] (with " timed" and " located").
  static void Print(const queue::TMetric& record);

 private:
  bool mFlushing = false;
  u32 mFlushed = 0;
};

}  // namespace qoz::social
