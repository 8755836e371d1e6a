#pragma once
// Whether multicast DNS can work on this machine: a datagram sent to 224.0.0.251:5353 must come
// back to a socket of this process. Tests that need it skip (or leave that part out) with the
// reason answered here.
#include <unistd.h>

#include <string>
#include <vector>

#include "sal/clock.h"
#include "sal/net/socket.h"
#include "com/zeroconf/CMDnsPacket.h"

namespace qoz::test {

// Null when multicast loops back; else why not.
inline const char* MulticastMissing() {
  // 5353 in network byte order, as the socket calls take it.
  const u16 port = u16((sal::kMDnsPort >> 8) | ((sal::kMDnsPort << 8) & 0xFF00));
  const int a = sal::SockOpen(sal::SOCKET_KIND_UDP);
  if (a < 0) return "no datagram socket";
  const char* why = nullptr;
  if (!sal::SetReuseAddress(a, true) || !sal::SetReusePort(a, true) || !sal::SockBind(a, 0, port))
    why = "port 5353 cannot be shared on this machine";
  else if (!sal::SockJoinMulticast(a, sal::kMDnsGroup) || !sal::SockSetMulticastLoop(a, true))
    why = "this machine cannot join 224.0.0.251 (no multicast route)";
  sal::SetNonBlocking(a, true);
  // A standard query (A, IN) for a name nobody holds: harmless to every responder on the link.
  std::vector<u8> q = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  const std::string label = "qzloop" + std::to_string(getpid() % 100000);
  q.push_back(u8(label.size()));
  q.insert(q.end(), label.begin(), label.end());
  q.push_back(5);
  for (const char c : std::string("local")) q.push_back(u8(c));
  q.insert(q.end(), {0, 0, 1, 0, 1});
  bool back = false;
  for (int i = 0; !why && i < 3 && !back; ++i) {
    if (sal::SockSendTo(a, q.data(), int(q.size()), sal::kMDnsGroup, port) <= 0) {
      why = "multicast send refused here (no multicast route)";
      break;
    }
    for (int t = 0; t < 200 && !back; ++t) {
      u8 buffer[1500];
      const int n = sal::SockRecvFrom(a, buffer, sizeof(buffer), nullptr, nullptr);
      back = n == int(q.size()) && std::vector<u8>(buffer, buffer + n) == q;
      if (n <= 0) sal::SleepMs(1);
    }
  }
  sal::SockClose(a);
  if (!why && !back) why = "multicast to 224.0.0.251 does not loop back on this machine";
  return why;
}

}  // namespace qoz::test
