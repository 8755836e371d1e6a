#include "qot/debug/CDebugService.h"

#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "sal/crt.h"

namespace qoz::qot::dbg {

CDebugService::CDebugService() = default;

CDebugService::~CDebugService() {
  // The base's own Detach: a derived part is already gone.
  CDebugService::Detach();
}

bool CDebugService::Attach(CDebugMgr* manager, const HashStringNS& name) {
  Detach();
  mManager = nullptr;
  mName = HashStringNS();
  mEnabled = false;
  mAttached = true;
  if (manager && !name.IsEmpty()) {
    mName = name;
    mManager = manager;
    manager->Track(this, true);
    manager->AddService(this);
    return true;
  }
  Detach();
  return false;
}

void CDebugService::Detach() {
  if (!mAttached) return;
  if (CDebugMgr* manager = mManager) {
    manager->RemoveService(this);
    manager->Track(this, false);
  }
  mName = HashStringNS();
  mManager = nullptr;
  mAttached = false;
  mEnabled = false;
}

void CDebugService::Configure(const resLock&) {}

qotNetMsgDesc CDebugService::GetMsgDesc(const char* name, const dtl::TTypeIdInfo* type) {
  return mManager ? mManager->GetMsgDesc(name, type) : qotNetMsgDesc();
}
qotNetMsgDesc CDebugService::GetMsgDescRes(const char* name) {
  return mManager ? mManager->GetMsgDescRes(name) : qotNetMsgDesc();
}
qotNetMsgDesc CDebugService::GetMsgDescPropTable(const char* name) {
  return mManager ? mManager->GetMsgDescPropTable(name) : qotNetMsgDesc();
}
void CDebugService::SendRawToAll(const qotNetMsgDesc& desc, const void* data, s32 size, u32 flags) {
  if (mManager) mManager->SendRawToAll(desc, data, size, flags);
}
void CDebugService::SendRaw(const qotNetMsgDesc& desc, const void* data, s32 size, const qotNetConnection& connection,
                            u32 flags) {
  if (mManager) mManager->SendRaw(desc, data, size, connection, flags);
}
void CDebugService::SendResToAll(const qotNetMsgDesc& desc, const res::CRes& resource, u32 flags) {
  if (mManager) mManager->SendResToAll(desc, resource, flags);
}
void CDebugService::SendRes(const qotNetMsgDesc& desc, const res::CRes& resource, const qotNetConnection& connection,
                            u32 flags) {
  if (mManager) mManager->SendRes(desc, resource, connection, flags);
}
void CDebugService::SendPropTableToAll(const qotNetMsgDesc& desc, CPropTable& table, u32 flags) {
  if (mManager) mManager->SendPropTableToAll(desc, table, flags);
}
void CDebugService::SendPropTable(const qotNetMsgDesc& desc, CPropTable& table, const qotNetConnection& connection,
                                  u32 flags) {
  if (mManager) mManager->SendPropTable(desc, table, connection, flags);
}
void CDebugService::SetConnectionFlags(const qotNetConnection& connection, u8 first, u8 second) {
  if (mManager) mManager->SetConnectionFlags(connection, first, second);
}
qotNetMsgDesc CDebugService::RegisterRawHandler(const char* name, const TRawHandler& handler) {
  return mManager ? mManager->RegisterRawHandler(name, handler, this) : qotNetMsgDesc();
}
void CDebugService::UnregisterRawHandler(const qotNetMsgDesc& desc, const TRawHandler& handler) {
  if (mManager) mManager->UnregisterRawHandler(desc, handler);
}
qotNetMsgDesc CDebugService::RegisterResHandler(const char* name, const TResHandler& handler) {
  return mManager ? mManager->RegisterResHandler(name, handler, this) : qotNetMsgDesc();
}
void CDebugService::UnregisterResHandler(const qotNetMsgDesc& desc, const TResHandler& handler) {
  if (mManager) mManager->UnregisterResHandler(desc, handler);
}
qotNetMsgDesc CDebugService::RegisterPropTableHandler(const char* name, const TPropTableHandler& handler) {
  return mManager ? mManager->RegisterPropTableHandler(name, handler, this) : qotNetMsgDesc();
}
void CDebugService::UnregisterPropTableHandler(const qotNetMsgDesc& desc, const TPropTableHandler& handler) {
  if (mManager) mManager->UnregisterPropTableHandler(desc, handler);
}

void CDebugService::OnConnectionClosed(qotNetConnection&) {}
bool CDebugService::IsConnected() { return false; }
int CDebugService::Subscribe(qotNetConnection&) { return 0; }
void CDebugService::OnSubscribed(qotNetConnection&) {}
void CDebugService::SetEnabled(bool enabled) { mEnabled = enabled; }
bool CDebugService::IsEnabled() { return mEnabled; }
void CDebugService::Update() {}
bool CDebugService::AcceptsFrom(const qotNetConnection&) { return true; }

CDebugService_Server::~CDebugService_Server() {
  mSubscribers.clear();
  FreeRing();
}

bool CDebugService_Server::Attach(CDebugMgr* manager, const HashStringNS& name, bool buffered) {
  const bool attached = CDebugService::Attach(manager, name);
  FreeRing();
  if (attached && buffered) {
    mRing = cfg::CreateObjects<TBufferedMsg>(0, u32(kRingSize));
    if (mRing) mRingSize = kRingSize;
  }
  if (!attached) {
    Detach();
    return false;
  }
  mUnsubscribe = GetMsgDescRes("MsgUnsuscribe");
  return true;
}

void CDebugService_Server::Detach() {
  mSubscribers.clear();
  FreeRing();
  mUnsubscribe = qotNetMsgDesc();
  CDebugService::Detach();
}

void CDebugService_Server::FreeRing() {
  if (mRing) {
    for (s32 i = mRingSize; i-- > 0;) {
      if (mRing[i].mBytes) mem::Free(mRing[i].mBytes, nullptr);
      mRing[i].mBytes = nullptr;
      mRing[i].mCapacity = 0;
    }
    cfg::DestroyObjects(0, mRing);
  }
  mRing = nullptr;
  mRingSize = mRead = mWrite = 0;
}

void CDebugService_Server::Store(const qotNetMsgDesc& desc, const void* data, s32 size) {
  if (mRingSize <= 0 || size < 0 || (size > 0 && !data)) return;
  TBufferedMsg& slot = mRing[mWrite];
  if (slot.mCapacity < size) {
    if (slot.mBytes) mem::Free(slot.mBytes, nullptr);
    slot.mBytes = nullptr;
    slot.mCapacity = 0;
  }
  if (!slot.mBytes && size > 0) {
    slot.mBytes = static_cast<u8*>(mem::Alloc(u32(size), 0, nullptr));
    // Out of memory: the message is not kept, the ring stays as it was.
    if (!slot.mBytes) return;
    slot.mCapacity = size;
  }
  slot.mMsg = desc;
  slot.mLength = size;
  if (size > 0) sal::MemCopy(slot.mBytes, data, u32(size));
  mWrite = (mWrite + 1) % mRingSize;
  if (mWrite == mRead) mRead = (mWrite + 1) % mRingSize;
}

s32 CDebugService_Server::GetBufferedCount() const {
  return mRingSize > 0 ? (mWrite - mRead + mRingSize) % mRingSize : 0;
}

void CDebugService_Server::SendRawToAll(const qotNetMsgDesc& desc, const void* data, s32 size, u32 flags) {
  Store(desc, data, size);
  // A send may end a subscription (its connection failing): walk a copy.
  const dtl::vector<qotNetConnection> subscribers = mSubscribers;
  for (const qotNetConnection& connection : subscribers) SendRaw(desc, data, size, connection, flags);
}

void CDebugService_Server::SendRaw(const qotNetMsgDesc& desc, const void* data, s32 size,
                                   const qotNetConnection& connection, u32 flags) {
  if (IsSubscriber(connection)) CDebugService::SendRaw(desc, data, size, connection, flags);
}

void CDebugService_Server::SendResToAll(const qotNetMsgDesc& desc, const res::CRes& resource, u32 flags) {
  const dtl::vector<qotNetConnection> subscribers = mSubscribers;
  for (const qotNetConnection& connection : subscribers) SendRes(desc, resource, connection, flags);
}

void CDebugService_Server::SendRes(const qotNetMsgDesc& desc, const res::CRes& resource,
                                   const qotNetConnection& connection, u32 flags) {
  if (IsSubscriber(connection)) CDebugService::SendRes(desc, resource, connection, flags);
}

void CDebugService_Server::SendPropTableToAll(const qotNetMsgDesc& desc, CPropTable& table, u32 flags) {
  const dtl::vector<qotNetConnection> subscribers = mSubscribers;
  for (const qotNetConnection& connection : subscribers) SendPropTable(desc, table, connection, flags);
}

void CDebugService_Server::SendPropTable(const qotNetMsgDesc& desc, CPropTable& table,
                                         const qotNetConnection& connection, u32 flags) {
  if (IsSubscriber(connection)) CDebugService::SendPropTable(desc, table, connection, flags);
}

void CDebugService_Server::OnConnectionClosed(qotNetConnection& connection) { RemoveSubscriber(connection); }

bool CDebugService_Server::IsConnected() { return GetManager() && GetManager()->IsConnected(); }

int CDebugService_Server::Subscribe(qotNetConnection& connection) {
  if (IsSubscriber(connection)) return 1;
  return mSubscribers.push_back(connection) ? 1 : 0;
}

void CDebugService_Server::OnSubscribed(qotNetConnection& connection) {
  if (mRingSize <= 0) return;
  // A send may reach back into the service; the ring does not change while it is replayed.
  for (s32 i = mRead; i != mWrite; i = (i + 1) % mRingSize) {
    const TBufferedMsg& slot = mRing[i];
    SendRaw(slot.mMsg, slot.mBytes, slot.mLength, connection, 0);
    if (!mRing) return;
  }
}

void CDebugService_Server::SetEnabled(bool enabled) {
  CDebugService::SetEnabled(enabled);
  if (!enabled) mSubscribers.clear();
  if (CDebugMgr* manager = GetManager()) manager->PublishServices();
}

bool CDebugService_Server::AcceptsFrom(const qotNetConnection& connection) { return IsSubscriber(connection); }

void CDebugService_Server::RemoveSubscriber(const qotNetConnection& connection) {
  for (u32 i = 0; i < mSubscribers.size(); ++i) {
    if (mSubscribers[i] != connection) continue;
    mSubscribers.erase(mSubscribers.begin() + i);
    return;
  }
}

bool CDebugService_Server::FillProperties(CPropTable&) { return true; }
bool CDebugService_Server::ApplyProperties(const CPropTable&) { return true; }

bool CDebugService_Server::IsSubscriber(const qotNetConnection& connection) const {
  if (!connection.IsValid()) return false;
  for (const qotNetConnection& known : mSubscribers)
    if (known == connection) return true;
  return false;
}

int CDebugService_Client::SendKey(const qot::input::TInputEvent&) { return 0; }
int CDebugService_Client::SendMouse(const qot::input::TInputEvent&) { return 0; }
int CDebugService_Client::SendInput(const qot::input::TInputEvent&) { return 0; }
int CDebugService_Client::SendAccelerometer(const qot::input::TInputEvent&) { return 0; }
void CDebugService_Client::OnConnected() {}
void CDebugService_Client::OnDisconnected() {}

}  // namespace qoz::qot::dbg
