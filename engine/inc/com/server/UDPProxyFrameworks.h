#pragma once
// The UDP proxy and NAT frameworks of the room-server host: the UDP proxy coordinator (feature
// "UDP_PROXY_COORDINATOR").
#include "com/kit/UDPProxyClient.h"
#include "com/server/SampleFramework.h"

namespace qoz::gut {

class UDPProxyCoordinatorFramework : public SampleFramework {
 public:
  const char* QueryName() override { return "UDPProxyCoordinator"; }
  const char* QueryRequirements() override { return "None."; }
  const char* QueryFunction() override { return "Coordinates the UDP proxy servers."; }
  // The proxy servers logged in; 0 without plug-in.
  u32 GetServerCount() const { return 0; }
};

}  // namespace qoz::gut
