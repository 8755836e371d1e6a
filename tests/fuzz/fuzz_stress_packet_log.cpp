// The stress test's traffic log: the packet logger's CSV as an operator hands it to the stress bots.
// Whatever the text, the records kept are bounded, their offsets lie within the day from the first
// and are never negative, their sizes are not negative and their sequences follow each other from
// 400.
#include <cstdint>
#include <cstdlib>

#include "Multiplayer/CServerStresserModule.h"

using namespace qoz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  dtl::vector<gut::CStresserBot::TInfoGameMsg> out;
  const u32 kept = gut::stress_traffic::Read(reinterpret_cast<const char*>(data), u32(size), out);
  if (kept != out.size() || kept > gut::stress_traffic::kMaxRecords) std::abort();
  for (u32 i = 0; i < out.size(); ++i) {
    if (out[i].mTime < 0 || out[i].mTime > gut::stress_traffic::kMaxOffsetMs) std::abort();
    if (out[i].mSize < 0) std::abort();
    if (out[i].mSequence != s32(gut::stress_traffic::kFirstSequence + i)) std::abort();
  }
  return 0;
}
