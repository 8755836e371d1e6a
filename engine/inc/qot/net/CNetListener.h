#pragma once
// Listens for mixed connections (a TCP link paired with a datagram link) and keeps the accepted
// client sockets, reporting what happens to them through one listener delegate.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/CRefPtr.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetSocket.h"
#include "qot/types.h"

namespace qoz::qot {

class CNetListener : public dtl::CRefCount {
 public:
  enum EResult : s32 {
    eResult_Listening = 0,
    eResult_Closed = 1,
    // The listener closes after reporting it.
    eResult_Error = 2,
    eResult_ClientConnected = 3,
    eResult_ClientClosed = 4,
    // Follows a client's broken result, which no engine socket reports.
    eResult_ClientBroken = 5,
    eResult_ClientError = 6,
    eResult_ClientData = 7,
  };
  // (this listener, the client or the listening socket, result).
  using TListenerDelegate = dtl::delegate<void(CNetListener&, qotNetSocket&, EResult)>;

  // Clients: 1 accepted, 2 ready.
  struct TInfoClient {
    qotNetSocket mSocket;
    s32 mState = 0;
  };

  CNetListener() = default;
  ~CNetListener() override;

  // Listens on the port (0: any free one) of every interface, or of the one dotted bind address. Option 1 gives the accepted clients
  // a multicast channel to join. Releases what `out` held first; false (and `out` empty) when the
  // listening socket cannot be opened.
  static bool Create(dtl::CRefPtr<CNetListener>& out, u32 port, const TListenerDelegate& listener, s32 option,
                     const char* bindAddress = nullptr);

  virtual void Close();
  virtual qotNetSocket GetSocket() const { return mSocket; }
  // Not available: reports it and answers 0.
  virtual s32 ConnectedClients() const;
  virtual u32 GetPort() const { return mSocket.GetPort(); }
  // The old socket's client entry now holds the new socket, with the same state; false when the old
  // socket is not a client.
  virtual bool ReplaceClient(const qotNetSocket& socket, const qotNetSocket& old);
  virtual void SetOptions(u8 first, u8 second) {
    (void)first;
    (void)second;
  }
  virtual void SetBufferSize(s32 selector, s32 which, s32 bytes);
  virtual salNetStats GetStats() const { return mSocket.GetStats(); }
  // Lets go of a client whose socket its connection closed itself (that socket reports nothing
  // more): the entry goes and this listener stops hearing the socket.
  void RemoveClient(const qotNetSocket& socket);

  u8 mOpen = 0;
  qotNetSocket mSocket;
  dtl::vector<TInfoClient> mClients;
  TListenerDelegate mListener;

 private:
  // A dotted address binds that interface alone (null or empty: every interface).
  bool Listen(u32 port, const TListenerDelegate& listener, s32 option, const char* bindAddress = nullptr);
  void OnSocketEvent(qotNetSocket& socket, qotNetSocket& other, qotNetSocket::EResult result, unsigned channel);
  void OnClientEvent(qotNetSocket& socket, qotNetSocket& other, qotNetSocket::EResult result, unsigned channel);
  void Report(qotNetSocket& socket, EResult result);
};

}  // namespace qoz::qot
