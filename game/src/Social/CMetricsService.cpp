#include "Social/CMetricsService.h"

#include <cstdio>

#include "Social/analytics/AnalyticsAdapters.h"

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
  if (record.GetType() != queue::TMetric::TypeName()) return;
  auto& metric = static_cast<queue::TMetric&>(record);
  // A flush of a whole session's metrics would bury the run's other lines.
  if (!mFlushing || mFlushed < kPrintedPerFlush) Print(metric);
  if (mFlushing) ++mFlushed;
  TAnalyticsSelection enabled;
  enabled.mFlurry = queue.UsesFlurry();
  enabled.mOmniata = queue.UsesOmniata();
  enabled.mApsalar = queue.UsesApsalar();
  enabled.mDisk = queue.UsesDisk();
  HandMetricToAdapters(enabled, metric.mEvent.c_str(), metric.mTimed != 0, metric.mTrackLocation != 0,
                       metric.mParameters, metric.mValues, metric.mExtra);
}

void CMetricsService::BeginFlush() {
  mFlushing = true;
  mFlushed = 0;
  disk::CLibDisk::BeginBatch();
}

void CMetricsService::EndFlush() {
  disk::CLibDisk::EndBatch();
  if (mFlushed > kPrintedPerFlush)
    std::fprintf(stderr, "metrics: %u more records flushed (not printed)\n", mFlushed - kPrintedPerFlush);
  mFlushing = false;
  mFlushed = 0;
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
