#pragma once
// The Metrics service's executor: hands each metric record to the analytics libraries the community
// document lists ("Statistics"/"Libraries") and removes it; a metric waits for no answer. The
// libraries' adapters (Flurry, Omniata, Apsalar, and the "Disk" logger that writes the records to
// its log file) come with their own system: until they land the executor prints each record it
// hands on, so what the rules send is seen in a run.
#include "Social/CPriorityQueues.h"

namespace qoz::social {

class CMetricsService final : public IRequestService {
 public:
  void Execute(CPriorityQueues& queue, u32 service) override;
  ECompletion OnCompletion(CPriorityQueues& queue, const qot::HashStringNS& action,
                           const qot::HashStringNS& request) override;
  void ExecuteNow(CPriorityQueues& queue, queue::TObject& record) override;

  // One line: metric "<event>" texts ["..." ...] values [...] (with " timed" and " located").
  static void Print(const queue::TMetric& record);
};

}  // namespace qoz::social
