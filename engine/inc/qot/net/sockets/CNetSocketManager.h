#pragma once
// Holds every platform socket: creates them, updates each once per frame, and closes released
// ones gracefully before destroying them. Each pass first checks all their descriptors at once, so
// a socket with nothing waiting skips its own calls to the system.
#include "qot/dtl/vector.h"
#include "qot/net/Net.h"
#include "qot/net/NetUpdate.h"
#include "qot/net/sockets/ISocket.h"
#include "sal/net/socket.h"

namespace qoz::sal {

class CNetSocketManager : public qot::ISocketManager {
 public:
  struct InfoSocket {
    ISocket* mSocket = nullptr;
    u8 mClosing = 0;
    qot::TTimeOut mCloseTimeOut;
    // This pass's readiness check: the descriptor checked (-1: none) and whether it had data.
    int mReadFd = -1;
    u8 mReady = 1;
  };

  static constexpr s32 kCloseTimeOutMs = 10000;
  static constexpr s32 kCloseTimeOutChecks = 20;

  CNetSocketManager() = default;
  ~CNetSocketManager() override;

  int Init();
  void Shutdown();
  void Update() override { Update(false, false); }
  void Update(bool closeAll, bool flush);

  // Role 0 listener, 1 talker; null when the role is wrong or the socket does not open.
  ISocket* CreateTcp(const char* host, u32 port, s32 role, const TSocketListener& listener);
  ISocket* CreateSSL(const char* host, u32 port, s32 role, const TSocketListener& listener);
  // Reliable datagrams: a listener for role 0, a talker for role 1.
  ISocket* CreateUdp(const char* host, u32 port, s32 role, const TSocketListener& listener);
  // Role 2 only.
  ISocket* CreateMultiCast(const char* group, u32 port, s32 role, const TSocketListener& listener);
  ISocket* CreateSimpleMCast(const char* host, u32 port, s32 role, const TSocketListener& listener);

  void AddSocket(ISocket* socket);
  void RemoveSocket(ISocket* socket);

  u32 GetSocketCount() const { return mSockets.size() + mAdded.size(); }
  bool IsEmpty() const { return mSockets.empty() && mAdded.empty() && mRemoved.empty(); }

 private:
  ISocket* Adopt(ISocket* socket, const char* host, u32 port, s32 role, const TSocketListener& listener);
  // Disconnects one socket: true when it was destroyed at once.
  bool Retire(u32 index);
  void DestroyAt(u32 index);
  // One readiness check over every socket's read descriptor.
  void CheckReadiness();

  u8 mInitialised = 0;
  dtl::vector<InfoSocket> mSockets;
  u8 mUpdating = 0;
  dtl::vector<ISocket*> mAdded;
  dtl::vector<ISocket*> mRemoved;
  dtl::vector<TSockReadiness> mReadiness;
};

// The manager engine sockets create their platform sockets through; null outside NetInit and
// NetShutdown.
CNetSocketManager* GetNetSocketManager();
void SetNetSocketManager(CNetSocketManager* manager);

}  // namespace qoz::sal
