// What clients send a cloud server: a run of packets, each [u8 sender][u16 length, little-endian]
// [bytes], read by the server plug-in (posts, releases, gets, balance requests). What it holds stays
// within its bounds, and once every sender has gone it holds nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "com/kit/CloudServer.h"

using namespace qoz;
using namespace qoz::com::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  CloudServer server;
  constexpr u32 kSenders = 4;
  size_t at = 0;
  while (at + 3 <= size) {
    const u32 sender = data[at] % kSenders;
    const size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
    at += 3;
    if (length > size - at) break;
    std::vector<u8> bytes(data + at, data + at + length);
    at += length;
    Packet packet;
    packet.guid = RakNetGUID(sender + 1);
    packet.systemAddress = SystemAddress(0x7F000001u, u16(1000 + sender));
    packet.data = bytes.data();
    packet.length = u32(bytes.size());
    packet.bitSize = packet.length * 8;
    server.OnReceive(&packet);
    if (server.GetRowCount() > kSenders * cloud::kMaxRowsPerClient) __builtin_trap();
  }
  for (u32 sender = 0; sender < kSenders; ++sender)
    server.OnClosedConnection(SystemAddress(0x7F000001u, u16(1000 + sender)), RakNetGUID(sender + 1),
                              LCR_CONNECTION_LOST);
  if (server.GetRowCount() != 0) __builtin_trap();
  return 0;
}
