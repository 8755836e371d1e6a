// NAT punch-through messages as the client reads them from its facilitator and as the facilitator
// reads them from a client, on a started kit peer of 127.0.0.1: what a message makes the client
// hold stays bounded, and a message that is cut short is dropped.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "com/kit/NatPunchthrough.h"
#include "com/kit/RakPeer.h"

using namespace qoz;
using namespace qoz::com::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 16) return 0;
  static RakPeer* peer = [] {
    RakPeer* p = new RakPeer;
    SocketDescriptor d(0, "127.0.0.1");
    if (p->Startup(4, &d, 1) != RAKNET_STARTED) abort();
    return p;
  }();
  NatPunchthroughClient client;
  NatPunchthroughServer server;
  peer->AttachPlugin(&client);
  peer->AttachPlugin(&server);
  const SystemAddress facilitator("127.0.0.1", 7);
  client.SetFacilitator(facilitator);
  const u32 n = u32(size - 1);
  u8* bytes = static_cast<u8*>(std::malloc(n));
  std::memcpy(bytes, data + 1, n);
  Packet packet;
  packet.data = bytes;
  packet.length = n;
  packet.bitSize = n * 8;
  packet.guid = RakNetGUID(u64(data[0]) + 1);
  packet.systemAddress = (data[0] & 1) ? facilitator : SystemAddress("127.0.0.1", 8);
  for (int k = 0; k < 4; ++k) {
    client.OnReceive(&packet);
    server.OnReceive(&packet);
  }
  if (client.GetPunchCount() > NatPunchthroughClient::kMaxPunches) abort();
  peer->DetachPlugin(&client);
  peer->DetachPlugin(&server);
  std::free(bytes);
  return 0;
}
