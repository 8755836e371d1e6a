// Other players' match info reaches the events module from the network: whatever a table holds
// under "ActiveEvent" and the two completion keys (any type, any bits), the leaderboard takes a
// player only with finite values, clamped to [0, 1].
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Modules/Events/CEventsGameModule.h"
#include "FuzzGameDocument.h"
#include "qot/ptable/CPropTable.h"

using namespace qoz;
using namespace qoz::game;

namespace {

using NS = qot::HashStringNS;

// Entries, each a kind byte, a key byte and up to 32 value bytes: the table a peer's info could be.
void Fill(const uint8_t* data, size_t size, CPropTable& table) {
  static const char* const kKeys[] = {"ActiveEvent", "start", "end", "other"};
  size_t at = 0;
  for (u32 entries = 0; entries < 64 && at + 2 <= size; ++entries) {
    const uint8_t kind = data[at++] % 4;
    const NS key(kKeys[data[at++] % 4]);
    if (kind == 0) {
      const size_t length = std::min<size_t>(size - at, data[at - 1] % 33);
      table.Add(key, NS(std::string(reinterpret_cast<const char*>(data + at), length).c_str()));
      at += length;
    } else if (kind == 1 && at + 4 <= size) {
      float value;
      std::memcpy(&value, data + at, 4);
      table.Add(key, value);
      at += 4;
    } else if (kind == 2 && at + 4 <= size) {
      s32 value;
      std::memcpy(&value, data + at, 4);
      table.Add(key, value);
      at += 4;
    } else {
      table.Add(key, "rally");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzzres::ReadyGameRuntime() || size > 4096) return 0;
  CPropTable table;
  table.CreateBody();
  Fill(data, size, table);
  float start = -1.0f, end = -1.0f;
  if (CEventsGameModule::ReadMatchInfo(table, NS("rally"), NS("start"), NS("end"), &start, &end)) {
    if (!std::isfinite(start) || !std::isfinite(end) || start < 0.0f || start > 1.0f || end < 0.0f || end > 1.0f)
      std::abort();
  }
  return 0;
}
