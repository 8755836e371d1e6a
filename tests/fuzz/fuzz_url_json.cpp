// The URL-shortening service's JSON answer as the shortener and expander read it: whatever it
// holds, the key is found as a non-empty text or not at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzFormatTypes.h"
#include "Social/url/CURLLinkServices.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FormatTypes();
  if (size > social::url::CHttpAnswer::kMaxJsonBytes) return 0;
  social::url::CURLService::TText out;
  for (const char* key : {"url", "long_url"}) {
    const bool found = social::url::CURLLinkService::FindInJson(data, uint32_t(size), key, out);
    if (found == out.empty()) std::abort();
  }
  return 0;
}
