// The 36-byte connection report a peer sends as "EXTERNAL_ID_CONNECTED_TYPE": read, and a record
// read whole writes back to the same bytes but for the ones the layout keeps at 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "com/game_session/SessionFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qoz;
  com::TResultConexion report;
  if (!com::ReadConnectedType(data, s32(size > 1000 ? 1000 : size), report)) return 0;
  if (report.result < 0 || report.result > 7) abort();
  u8 again[com::kConnectedTypeSize];
  com::WriteConnectedType(again, report);
  if (std::memcmp(again, data, 10) != 0 || std::memcmp(again + 12, data + 12, 8) != 0 ||
      std::memcmp(again + 32, data + 32, 4) != 0)
    abort();
  return 0;
}
