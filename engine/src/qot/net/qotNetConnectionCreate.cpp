// The creation operations of the connection handle, one per connection kind. Each releases what
// the handle held; a kind that is not built answers false ("not available yet").
#include "qot/net/CNetConnection.h"

namespace qoz {

bool qotNetConnection::Connect(const char* host, u32 port, const TResultDelegate& delegate, bool broadcast) {
  (void)host, (void)port, (void)delegate, (void)broadcast;
  Reset();
  return false;
}

bool qotNetConnection::Listen(u32 port, const TResultDelegate& delegate, u8 multicast) {
  (void)port, (void)delegate, (void)multicast;
  Reset();
  return false;
}

bool qotNetConnection::ConnectRemote(const char* host, u32 port, const qotNetInt64& listenerId,
                                     const TResultDelegate& delegate) {
  (void)host, (void)port, (void)listenerId, (void)delegate;
  Reset();
  return false;
}

bool qotNetConnection::ListenRemote(const char* host, u32 port, const TResultDelegate& delegate) {
  (void)host, (void)port, (void)delegate;
  Reset();
  return false;
}

}  // namespace qoz
