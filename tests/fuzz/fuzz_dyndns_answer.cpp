// The dynamic-DNS service's answers as the dynamic-DNS client reads them: an update's result code,
// and a lookup's address (only a dotted IPv4 text).
#include <cstddef>
#include <cstdint>

#include "FuzzFormatTypes.h"
#include "com/kit/CDNConfig.h"

using namespace qoz;
using com::kit::DynDNS;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FormatTypes();
  if (size > (1u << 16)) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const s32 code = DynDNS::ReadUpdateAnswer(text, u32(size));
  if (code < DynDNS::kResultGood || code > DynDNS::kResultRefusedName) __builtin_trap();
  u32 address = 0;
  DynDNS::ReadResolveAnswer(text, u32(size), &address);
  return 0;
}
