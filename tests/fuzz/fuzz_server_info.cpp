// The 92-byte server description of "NewServer": read only when it is one description whose host
// text ends within its 64 bytes; what was read is written back the same, with bytes 76-83 zero.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "com/comMatchServer.h"
#include "qot/strings/CHStrMgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    qoz::qot::CHStrMgr::Init();
    return true;
  }();
  (void)ready;
  qoz::comServerInfo info;
  if (!info.Read(data, qoz::s32(size > 0x7fffffff ? 0x7fffffff : size))) return 0;
  qoz::u8 out[qoz::comServerInfo::kWireSize];
  info.Write(out);
  const size_t host = std::strlen(reinterpret_cast<const char*>(data));
  if (host >= 64 || std::memcmp(out, data, host + 1) != 0 || std::memcmp(out + 64, data + 64, 2) != 0 ||
      std::memcmp(out + 68, data + 68, 8) != 0 || std::memcmp(out + 84, data + 84, 8) != 0)
    __builtin_trap();
  for (int i = 76; i < 84; ++i)
    if (out[i] != 0) __builtin_trap();
  return 0;
}
