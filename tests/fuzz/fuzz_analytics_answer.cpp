// The analytics service's answer to a post comes over the network: whatever the body holds, the
// client accepts at most the events it sent, and only from an object with a whole "accepted" count.
#include <cstdint>
#include <cstdlib>

#include "FuzzGameDocument.h"
#include "Social/analytics/CAnalyticsClient.h"

using namespace qoz;
using social::analytics::CAnalyticsClient;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzres::ReadyGameRuntime() || size > 0xFFFFF) return 0;
  const u32 sent = size > 0 ? data[0] : 0;
  u32 accepted = 0xFFFFFFFFu;
  const bool ok = CAnalyticsClient::ReadAnswer(data, u32(size), sent, accepted);
  if (ok && accepted > sent) abort();
  if (ok && size > CAnalyticsClient::kMaxAnswerBytes) abort();
  return 0;
}
