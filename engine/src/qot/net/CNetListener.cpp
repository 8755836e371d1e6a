#include "qot/net/CNetListener.h"

#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::qot {

CNetListener::~CNetListener() { Close(); }

bool CNetListener::Create(dtl::CRefPtr<CNetListener>& out, u32 port, const TListenerDelegate& listener, s32 option,
                          const char* bindAddress) {
  out.reset();
  CNetListener* created = cfg::CreateObject<CNetListener>(0);
  if (!created) return false;
  dtl::CRefPtr<CNetListener> held(created);
  if (!created->Listen(port, listener, option, bindAddress)) return false;
  out = held;
  return true;
}

bool CNetListener::Listen(u32 port, const TListenerDelegate& listener, s32 option, const char* bindAddress) {
  Close();
  mOpen = 1;
  mListener = listener;
  if (!mSocket.CreateMIX(bindAddress ? bindAddress : "", port, sal::SOCKET_ROLE_LISTENER,
                         qotNetSocket::TEventDelegate(this, &CNetListener::OnSocketEvent),
                         qotNetSocket::TEventDelegate(this, &CNetListener::OnClientEvent), option)) {
    Close();
    return false;
  }
  return true;
}

void CNetListener::Close() {
  if (!mOpen) return;
  const qotNetSocket::TEventDelegate clientHandler(this, &CNetListener::OnClientEvent);
  mSocket.RemoveListener(qotNetSocket::TEventDelegate(this, &CNetListener::OnSocketEvent));
  // The listening socket may outlive this listener in another handle: the sockets it still
  // accepts must not be handed this listener's handler.
  if (INetSocket* socket = mSocket.Get(); socket && socket->GetKind() == 2)
    static_cast<CNetSocketMIX*>(socket)->mAcceptDelegate.reset();
  for (const TInfoClient& client : mClients) client.mSocket.RemoveListener(clientHandler);
  mClients.clear();
  mSocket.Reset();
  mOpen = 0;
}

s32 CNetListener::ConnectedClients() const {
  static u8 ignore = 0;
  if (!ignore) dbg::AssertFailed(&ignore, 0, 1, 0, "src/qot/net/CNetListener", 26, "false", "Not implemented");
  return 0;
}

bool CNetListener::ReplaceClient(const qotNetSocket& socket, const qotNetSocket& old) {
  for (TInfoClient& client : mClients) {
    if (client.mSocket != old) continue;
    // The old socket is no client any more: what happens to it is not this listener's to report.
    old.RemoveListener(qotNetSocket::TEventDelegate(this, &CNetListener::OnClientEvent));
    client.mSocket = socket;
    return true;
  }
  return false;
}

void CNetListener::SetBufferSize(s32 selector, s32 which, s32 bytes) { mSocket.SetBufferSize(selector, which, bytes); }

void CNetListener::Report(qotNetSocket& socket, EResult result) {
  if (!mListener.is_null()) mListener(*this, socket, result);
}

void CNetListener::RemoveClient(const qotNetSocket& socket) {
  for (u32 i = 0; i < mClients.size(); ++i)
    if (mClients[i].mSocket == socket) {
      socket.RemoveListener(qotNetSocket::TEventDelegate(this, &CNetListener::OnClientEvent));
      mClients.erase(mClients.begin() + i);
      return;
    }
}

void CNetListener::OnSocketEvent(qotNetSocket& socket, qotNetSocket& other, qotNetSocket::EResult result, unsigned) {
  // The listener delegate may drop the last handle to this listener.
  const dtl::CRefPtr<CNetListener> self(this);
  switch (result) {
    case qotNetSocket::eResult_Ready: Report(socket, eResult_Listening); break;
    case qotNetSocket::eResult_Closed: Report(socket, eResult_Closed); break;
    case qotNetSocket::eResult_Error:
      Report(socket, eResult_Error);
      Close();
      break;
    case qotNetSocket::eResult_Accepted: mClients.push_back(TInfoClient{other, 1}); break;
    default: break;
  }
}

void CNetListener::OnClientEvent(qotNetSocket& socket, qotNetSocket&, qotNetSocket::EResult result, unsigned) {
  const dtl::CRefPtr<CNetListener> self(this);
  // Kept: the listener delegate may release the socket it is told about.
  qotNetSocket client = socket;
  switch (result) {
    case qotNetSocket::eResult_Ready:
      for (TInfoClient& entry : mClients)
        if (entry.mSocket == client) entry.mState = 2;
      Report(client, eResult_ClientConnected);
      break;
    case qotNetSocket::eResult_Closed:
    case qotNetSocket::eResult_Broken:
    case qotNetSocket::eResult_Error: {
      const EResult mapped = result == qotNetSocket::eResult_Closed   ? eResult_ClientClosed
                             : result == qotNetSocket::eResult_Broken ? eResult_ClientBroken
                                                                      : eResult_ClientError;
      Report(client, mapped);
      RemoveClient(client);
      break;
    }
    case qotNetSocket::eResult_Data: Report(client, eResult_ClientData); break;
    default: break;
  }
}

}  // namespace qoz::qot
