#include "com/kit/UDPProxyClient.h"

#include <cstdio>

namespace qoz::com::kit {
namespace {
void NotAvailable() {
  static bool told = false;
  if (!told) std::fprintf(stderr, "UDPProxyClient: forwarding through a UDP proxy is not available yet\n");
  told = true;
}
}  // namespace

// The proxy's coordinator and server are not built yet: every request fails at once, so a direct
// connection moves past this method with a failure rather than waiting for an answer.
bool UDPProxyClient::RequestForwarding(const SystemAddress&, const RakNetGUID&, u32, u32, u16) {
  NotAvailable();
  return false;
}

bool UDPProxyClient::CancelForwarding(const SystemAddress&, const RakNetGUID&, u16, u16) { return false; }

bool UDPProxyClient::CancelAllForwardings(const SystemAddress&) { return false; }

}  // namespace qoz::com::kit
