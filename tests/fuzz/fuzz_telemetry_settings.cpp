// The online settings' "TelemetrySettings" come with downloaded content: whatever a section holds (a
// binary resource or its text form), the telemetry module's settings stay within their bounds, and
// the address is a web address or the local default.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Modules/Metrics/CTarvockTelemetryModule.h"
#include "FuzzGameDocument.h"
#include "res/CRes.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  res::CRes resource;
  if (!fuzzres::ReadGameDocument(data, size, resource)) return 0;
  using T = CTarvockTelemetryModule;
  T::TSettings s;
  T::ReadSettings(resLock(&resource), s);
  if (s.mPort == 0 || s.mTimeOut == 0 || s.mTimeOut > T::kMaxTimeOut) abort();
  if (s.mMaxItems == 0 || s.mMaxItems > T::kMaxItems) abort();
  if (s.mMinTime == 0 || s.mMinTime > T::kMaxMinTime) abort();
  if (s.mMaxQueued == 0 || s.mMaxQueued > T::kMaxQueued) abort();
  const char* url = s.mUrl.c_str();
  if (std::strlen(url) > T::kMaxUrl) abort();
  if (strncasecmp(url, "http://", 7) != 0 && strncasecmp(url, "https://", 8) != 0) abort();
  return 0;
}
