// "metrics.config" may come with downloaded content: whatever a document holds (a binary resource or
// its text form), the collector's trace lists stay within their bounds and hold only names.
#include <cstdint>
#include <cstdlib>

#include "Modules/Metrics/CTarvockMetrics.h"
#include "FuzzGameDocument.h"
#include "res/CRes.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  CTarvockMetrics::TTraceConfig config;
  CTarvockMetrics::ReadTraceConfig(resLock(&resource), config);
  if (config.mStates.size() > CTarvockMetrics::kMaxTraceEntries) abort();
  if (config.mButtons.size() > CTarvockMetrics::kMaxTraceEntries) abort();
  for (const qot::HashStringNS& state : config.mStates)
    if (state.IsEmpty()) abort();
  return 0;
}
