// The content service's download answer as the content-delivery client reads it: the JSON tree, its
// "data" text checked against "checksum" and decoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFormatTypes.h"
#include "com/kit/CDN_Http.h"
#include "res/EditRes.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FormatTypes();
  if (size > (1u << 18)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  res::EditRes answer;
  if (qot::JSONToEditRes(&answer, text.c_str()) != 1) return 0;
  dtl::vector<u8> bytes;
  if (com::kit::CDN_Http::ReadDownloadAnswer(answer.GetRoot(), bytes) &&
      bytes.size() > com::kit::CDN_Http::kMaxDownloadBytes)
    __builtin_trap();
  return 0;
}
