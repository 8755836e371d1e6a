// What cloud servers send each other: the leader-protocol messages (151 to 153) and the counts row as
// the cloud server framework reads them, and the server-to-server rows a cloud server takes from the
// servers of its mesh, fed as a run of packets [u8 sender][u16 length, little-endian][bytes]. What the
// server holds stays within its bounds, and once every sender has gone it holds nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "com/kit/CloudServer.h"
#include "com/server/CloudServerFramework.h"

using namespace qoz;
using namespace qoz::com::kit;
using gut::CloudServerFramework;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  CloudServer server;
  constexpr u32 kSenders = 4;
  // Senders 1 and 2 are servers of the mesh; 3 and 4 are not.
  server.AddServer(SystemAddress(0x7F000001u, 1000), RakNetGUID(1));
  server.AddServer(SystemAddress(0x7F000001u, 1001), RakNetGUID(2));
  size_t at = 0;
  while (at + 3 <= size) {
    const u32 sender = data[at] % kSenders;
    const size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
    at += 3;
    if (length > size - at) break;
    std::vector<u8> bytes(data + at, data + at + length);
    at += length;
    u8 id = 0;
    u32 values[2] = {};
    u32 count = 0;
    if (CloudServerFramework::ReadLeaderMessage(bytes.data(), u32(bytes.size()), id, values, count) &&
        (count > 2 || bytes.size() < 1 + 4 * count))
      __builtin_trap();
    u32 counts[5] = {};
    if (CloudServerFramework::ReadCounts(bytes.data(), u32(bytes.size()), counts) &&
        bytes.size() != CloudServerFramework::kCountBytes)
      __builtin_trap();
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
  if (server.GetRowCount() != 0 || server.GetServerCount() != 0) __builtin_trap();
  return 0;
}
