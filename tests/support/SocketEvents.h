#pragma once
// Records what a platform socket reports, for tests.
#include <algorithm>
#include <vector>

#include "qot/net/sockets/ISocket.h"

namespace qoz::test {

struct TSocketEvents {
  std::vector<unsigned> codes;
  std::vector<sal::ISocket*> accepted;
  void On(sal::ISocket*, sal::ISocket* other, unsigned event) {
    codes.push_back(event);
    if (event == sal::SOCKET_EVENT_ACCEPTED) accepted.push_back(other);
  }
  sal::TSocketListener Listener() { return sal::TSocketListener(this, &TSocketEvents::On); }
  bool Has(unsigned code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
};

}  // namespace qoz::test
