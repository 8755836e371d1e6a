// The kit messages the networking-kit back end reads from its peers: the unconnected pong with the
// address the server saw (28), the NAT type detection result (96) and the server's time-outs for
// every system (145). What is read is bounded: a NAT type 0 to 7, time-outs within the server's
// allowed range, a pong's ping never negative.
#include <cstdint>
#include <cstdlib>

#include "Multiplayer/CMultiplayer_RakNet.h"

using namespace qoz;
using namespace qoz::com;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const u32 n = u32(size);
  u64 time = 0;
  u16 socket = 0;
  kit::SystemAddress seen;
  if (raknet_backend::ReadPong(data, n, &time, &socket, &seen)) {
    if (n < 18) abort();
    if (CMultiplayer_RakNet::PingFrom(time ^ 0x5A5A, time) < 0 || CMultiplayer_RakNet::PingFrom(time, time ^ 0x5A5A) < 0) abort();
  }
  const s32 nat = raknet_backend::ReadNatType(data, n);
  if (nat < -1 || nat > 7) abort();
  u32 first = 0, second = 0;
  if (raknet_backend::ReadTimeOutForAll(data, n, &first, &second)) {
    for (u32 v : {first, second})
      if (v < CMultiplayer_RakNet::kMinPushedTimeOut || v > CMultiplayer_RakNet::kMaxPushedTimeOut) abort();
  }
  return 0;
}
