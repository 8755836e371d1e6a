// A datagram as the NTP client reads it: taken only as a server answer of 48 bytes or more with a
// stratum of 1 to 15 and a transmit time, which becomes that time in Unix seconds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Social/ntp/CNTP.h"

using qoz::social::ntp::CNTP;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  int32_t time = -7;
  const bool taken = CNTP::ReadAnswer(data, uint32_t(size), time);
  if (!taken) return time == -7 ? 0 : (std::abort(), 0);
  if (size < 48 || (data[0] & 7) != 4 || data[1] < 1 || data[1] > 15) std::abort();
  const uint32_t seconds = (uint32_t(data[40]) << 24) | (uint32_t(data[41]) << 16) | (uint32_t(data[42]) << 8) | data[43];
  if (uint32_t(time) != seconds - 2208988800u) std::abort();
  return 0;
}
