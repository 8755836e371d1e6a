#include "Social/CMetricsService.h"

#include <cstdio>

namespace qoz::social {

void CMetricsService::Execute(CPriorityQueues& queue, u32 service) {
  const CPriorityQueues::TList& list = queue.GetList(service);
  if (list.empty()) return;
  ExecuteNow(queue, *list.front());
  queue.RemoveFirst(service);
}

IRequestService::ECompletion CMetricsService::OnCompletion(CPriorityQueues& queue, const qot::HashStringNS& action,
                                                           const qot::HashStringNS& request) {
  (void)queue, (void)action, (void)request;
  return kNoMatch;
}

void CMetricsService::ExecuteNow(CPriorityQueues& queue, queue::TObject& record) {
  (void)queue;
  if (record.GetType() == queue::TMetric::TypeName()) Print(static_cast<const queue::TMetric&>(record));
}

void CMetricsService::Print(const queue::TMetric& record) {
  std::fprintf(stderr, "metric \"%s\" texts [", record.mEvent.c_str());
  for (u32 i = 0; i < record.mParameters.size(); ++i)
    std::fprintf(stderr, "%s\"%s\"", i ? " " : "", record.mParameters[i].c_str());
  std::fprintf(stderr, "] values [");
  for (u32 i = 0; i < record.mValues.size(); ++i) std::fprintf(stderr, "%s%f", i ? " " : "", double(record.mValues[i]));
  std::fprintf(stderr, "]%s%s\n", record.mTimed ? " timed" : "", record.mTrackLocation ? " located" : "");
}

}  // namespace qoz::social
