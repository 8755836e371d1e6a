// The socket manager.
#include "qot/net/sockets/CNetSocketManager.h"

#include "qot/mem/CreateObjects.h"
#include "qot/net/sockets/Sockets.h"
#include "qot/net/sockets/SocketUdp.h"
#include "sal/clock.h"

namespace qoz::sal {

namespace {
CNetSocketManager* gSocketManager = nullptr;

template <class T>
bool RemoveFrom(dtl::vector<T*>& list, T* item) {
  for (T** p = list.begin(); p != list.end(); ++p) {
    if (*p == item) {
      list.erase(p);
      return true;
    }
  }
  return false;
}
}  // namespace

CNetSocketManager* GetNetSocketManager() { return gSocketManager; }
void SetNetSocketManager(CNetSocketManager* manager) { gSocketManager = manager; }

CNetSocketManager::~CNetSocketManager() {
  Shutdown();
  if (gSocketManager == this) gSocketManager = nullptr;
}

int CNetSocketManager::Init() {
  if (mInitialised)
    while (!IsEmpty()) Update(true, true);
  mInitialised = 1;
  gSocketManager = this;
  return 1;
}

void CNetSocketManager::Shutdown() {
  if (!mInitialised) return;
  // Graceful closes get their time-outs; anything still closing after that goes regardless, so
  // shutdown always ends.
  for (int pass = 0; pass < 3000 && !IsEmpty(); ++pass) {
    Update(true, true);
    if (pass >= 20) SleepMs(1);
  }
  for (ISocket* s : mAdded) cfg::DestroyObject(0, s);
  mAdded.clear();
  for (InfoSocket& info : mSockets) cfg::DestroyObject(0, info.mSocket);
  mSockets.clear();
  mRemoved.clear();
  mInitialised = 0;
}

ISocket* CNetSocketManager::Adopt(ISocket* socket, const char* host, u32 port, s32 role,
                                  const TSocketListener& listener) {
  if (!socket) return nullptr;
  if (!socket->Open(HashStringNS(host ? host : ""), port, role, listener)) {
    cfg::DestroyObject(0, socket);
    return nullptr;
  }
  mAdded.push_back(socket);
  return socket;
}

ISocket* CNetSocketManager::CreateTcp(const char* host, u32 port, s32 role, const TSocketListener& listener) {
  if (role != SOCKET_ROLE_LISTENER && role != SOCKET_ROLE_TALKER) return nullptr;
  return Adopt(cfg::CreateObject<CSocketTcp>(0), host, port, role, listener);
}

ISocket* CNetSocketManager::CreateSSL(const char* host, u32 port, s32 role, const TSocketListener& listener) {
  if (role != SOCKET_ROLE_LISTENER && role != SOCKET_ROLE_TALKER) return nullptr;
  return Adopt(cfg::CreateObject<CSocketSSL>(0), host, port, role, listener);
}

ISocket* CNetSocketManager::CreateUdp(const char* host, u32 port, s32 role, const TSocketListener& listener) {
  if (role == SOCKET_ROLE_LISTENER) return Adopt(cfg::CreateObject<CSocketUdpListener>(0), host, port, role, listener);
  if (role == SOCKET_ROLE_TALKER) return Adopt(cfg::CreateObject<CSocketUdpTalker>(0), host, port, role, listener);
  return nullptr;
}

ISocket* CNetSocketManager::CreateMultiCast(const char* group, u32 port, s32 role, const TSocketListener& listener) {
  if (role != SOCKET_ROLE_MULTICAST) return nullptr;
  return Adopt(cfg::CreateObject<CSocketMultiCast>(0), group, port, role, listener);
}

ISocket* CNetSocketManager::CreateSimpleMCast(const char* host, u32 port, s32 role, const TSocketListener& listener) {
  if (role != SOCKET_ROLE_MULTICAST) return nullptr;
  return Adopt(cfg::CreateObject<CSocketSimpleMCast>(0), host, port, role, listener);
}

void CNetSocketManager::AddSocket(ISocket* socket) {
  if (socket) mAdded.push_back(socket);
}

void CNetSocketManager::RemoveSocket(ISocket* socket) {
  if (!socket) return;
  if (mUpdating || socket->GetRole() != SOCKET_ROLE_LISTENER || socket->KeepWhileClosing()) {
    if (!mRemoved.contains(socket)) mRemoved.push_back(socket);
    return;
  }
  if (!RemoveFrom(mAdded, socket)) {
    for (u32 i = 0; i < mSockets.size(); ++i) {
      if (mSockets[i].mSocket == socket) {
        mSockets.erase(mSockets.begin() + i);
        break;
      }
    }
  }
  RemoveFrom(mRemoved, socket);
  cfg::DestroyObject(0, socket);
}

void CNetSocketManager::DestroyAt(u32 index) {
  ISocket* socket = mSockets[index].mSocket;
  mSockets.erase(mSockets.begin() + index);
  RemoveFrom(mRemoved, socket);
  cfg::DestroyObject(0, socket);
}

bool CNetSocketManager::Retire(u32 index) {
  InfoSocket& info = mSockets[index];
  if (info.mClosing) return false;
  if (info.mSocket->Disconnect(2) == 1) {
    info.mClosing = 1;
    info.mCloseTimeOut.Start(kCloseTimeOutMs, kCloseTimeOutChecks);
    return false;
  }
  DestroyAt(index);
  return true;
}

void CNetSocketManager::CheckReadiness() {
  const u32 count = mSockets.size();
  mReadiness.clear();
  u32 checked = 0;
  for (u32 i = 0; i < count; ++i) {
    InfoSocket& info = mSockets[i];
    info.mReadFd = info.mSocket->GetReadDescriptor();
    info.mReady = 1;
    if (info.mReadFd < 0) continue;
    mReadiness.push_back(TSockReadiness{info.mReadFd, 0});
    ++checked;
  }
  if (checked == 0 || mReadiness.size() != checked) return;
  // A failed check leaves every entry ready: each socket then asks the system itself.
  SockCheckReadable(mReadiness.data(), int(checked));
  for (u32 i = 0, at = 0; i < count; ++i) {
    InfoSocket& info = mSockets[i];
    if (info.mReadFd >= 0) info.mReady = mReadiness[at++].ready;
  }
}

void CNetSocketManager::Update(bool closeAll, bool flush) {
  (void)flush;
  while (!mAdded.empty()) {
    InfoSocket info;
    info.mSocket = mAdded.front();
    info.mCloseTimeOut.Restart();
    mSockets.push_back(info);
    mAdded.erase(mAdded.begin());
  }
  mUpdating = 1;
  while (!mRemoved.empty()) {
    ISocket* socket = mRemoved.front();
    mRemoved.erase(mRemoved.begin());
    for (u32 i = 0; i < mSockets.size(); ++i) {
      if (mSockets[i].mSocket == socket) {
        Retire(i);
        break;
      }
    }
  }
  CheckReadiness();
  // Handlers may release sockets (queued on the removal list) or create them (queued on the added
  // list) during this pass; the socket list itself only changes here.
  for (u32 i = 0; i < mSockets.size();) {
    ISocket* socket = mSockets[i].mSocket;
    socket->BeginPass(mSockets[i].mReady != 0, mSockets[i].mReadFd);
    socket->Update();
    socket->EndPass();
    InfoSocket& info = mSockets[i];
    if (info.mClosing) {
      const bool finished =
          socket->IsCloseFinished() || (!socket->KeepWhileClosing() && info.mCloseTimeOut.HasExpired());
      if (finished) {
        DestroyAt(i);
        continue;
      }
    } else if (closeAll) {
      if (Retire(i)) continue;
    }
    ++i;
  }
  mUpdating = 0;
}

}  // namespace qoz::sal
