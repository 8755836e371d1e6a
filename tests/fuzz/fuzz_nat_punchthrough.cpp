// NAT punch-through messages as the client reads them from its facilitator and as the facilitator
// reads them from a client, on a started kit peer of 127.0.0.1: what a message makes the client
// hold stays bounded, and a message that is cut short is dropped.
#include <cstdint>
#include <cstdlib>

#include "../support/KitFuzzPeer.h"
#include "com/kit/NatPunchthrough.h"

using namespace qoz;
using namespace qoz::com::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 16) return 0;
  RakPeer* peer = test::FuzzLoopbackPeer();
  NatPunchthroughClient client;
  NatPunchthroughServer server;
  peer->AttachPlugin(&client);
  peer->AttachPlugin(&server);
  const SystemAddress facilitator("127.0.0.1", 7);
  client.SetFacilitator(facilitator);
  test::TFuzzPacket fuzzed(data, size, (data[0] & 1) ? facilitator : SystemAddress("127.0.0.1", 8));
  Packet& packet = fuzzed.packet;
  for (int k = 0; k < 4; ++k) {
    client.OnReceive(&packet);
    server.OnReceive(&packet);
  }
  if (client.GetPunchCount() > NatPunchthroughClient::kMaxPunches) abort();
  peer->DetachPlugin(&client);
  peer->DetachPlugin(&server);
  return 0;
}
