// UDP proxy messages as the coordinator reads them from a client and as a client reads them from
// its coordinator, on a started kit peer of 127.0.0.1 with one proxy server: a message cut short is
// dropped, and nobody unconnected or not logged into makes the proxy open a port.
#include <cstdint>
#include <cstdlib>

#include "../support/KitFuzzPeer.h"
#include "com/kit/UDPProxyClient.h"

using namespace qoz;
using namespace qoz::com::kit;

namespace {
struct THandler : UDPProxyClientResultHandler {
  void OnForwardingRequested(const RakNetGUID&) override {}
  void OnForwardingSuccess(const RakNetGUID&, const SystemAddress&, u16, u16) override {}
  void OnForwardingRestart(const RakNetGUID&) override {}
  void OnForwardingNotification(const RakNetGUID&, const SystemAddress&, u16, u16) override {}
  void OnNoServersOnline(const RakNetGUID&) override {}
  void OnRecipientNotConnected(const RakNetGUID&) override {}
  void OnAllServersBusy(const RakNetGUID&) override {}
  void OnForwardingInProgress(const RakNetGUID&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 16) return 0;
  RakPeer* peer = test::FuzzLoopbackPeer();
  THandler handler;
  UDPProxyClient client;
  UDPProxyCoordinator coordinator;
  UDPProxyServer server;
  client.SetResultHandler(&handler);
  coordinator.AddServer(&server);
  peer->AttachPlugin(&client);
  peer->AttachPlugin(&coordinator);
  peer->AttachPlugin(&server);
  const SystemAddress from("127.0.0.1", 7);
  client.SetCoordinator(from);
  test::TFuzzPacket fuzzed(data, size, from);
  Packet& packet = fuzzed.packet;
  coordinator.OnReceive(&packet);
  client.OnReceive(&packet);
  // A coordinator's open or close from a system the server never logged into.
  server.OnReceive(&packet);
  if (server.GetForwardingCount() != 0) abort();
  peer->DetachPlugin(&server);
  peer->DetachPlugin(&client);
  peer->DetachPlugin(&coordinator);
  return 0;
}
