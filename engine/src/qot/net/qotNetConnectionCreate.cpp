// The creation operations of the connection handle, one per connection kind. Each releases what
// the handle held and keeps the new connection only when its start succeeded (false otherwise).
#include "qot/mem/CreateObjects.h"
#include "qot/net/CNetConnection.h"
#include "qot/net/CNetConnectionDirect.h"
#include "qot/net/CNetConnectionRelayed.h"

namespace qoz {

namespace {

// The object is held by a handle of its own during its start, so a failed start releases it.
template <class T, class F>
bool Create(qotNetConnection& out, F start) {
  out.Reset();
  T* connection = cfg::CreateObject<T>(0);
  if (!connection) return false;
  qotNetConnection held(connection);
  if (!start(*connection)) {
    connection->Close();
    return false;
  }
  out = held;
  return true;
}

}  // namespace

bool qotNetConnection::Connect(const char* host, u32 port, const TResultDelegate& delegate, bool broadcast) {
  return Create<qot::CNetConnectionTalker>(
      *this, [&](qot::CNetConnectionTalker& talker) { return talker.Connect(host, port, delegate, broadcast); });
}

bool qotNetConnection::Listen(u32 port, const TResultDelegate& delegate, u8 multicast, const char* bindAddress) {
  return Create<qot::CNetConnectionListener>(
      *this, [&](qot::CNetConnectionListener& listener) { return listener.Listen(port, delegate, multicast, bindAddress); });
}

bool qotNetConnection::ConnectRemote(const char* host, u32 port, const qotNetInt64& listenerId,
                                     const TResultDelegate& delegate) {
  return Create<qot::CNetConnectionRemote>(*this, [&](qot::CNetConnectionRemote& remote) {
    return remote.Start(host, port, listenerId, delegate);
  });
}

bool qotNetConnection::ListenRemote(const char* host, u32 port, const TResultDelegate& delegate) {
  return Create<qot::CNetConnectionRemoteListener>(
      *this, [&](qot::CNetConnectionRemoteListener& listener) { return listener.Start(host, port, delegate); });
}

}  // namespace qoz
