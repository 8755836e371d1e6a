#include "qot/debug/CDebugService.h"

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

void CDebugService_Server::Detach() {
  mSubscribers.clear();
  CDebugService::Detach();
}

void CDebugService_Server::OnConnectionClosed(qotNetConnection& connection) {
  for (u32 i = mSubscribers.size(); i-- > 0;)
    if (mSubscribers[i] == connection) mSubscribers.erase(mSubscribers.begin() + i);
}

bool CDebugService_Server::IsConnected() { return GetManager() && GetManager()->IsConnected(); }

int CDebugService_Server::Subscribe(qotNetConnection& connection) {
  for (const qotNetConnection& known : mSubscribers)
    if (known == connection) return 1;
  return mSubscribers.push_back(connection) ? 1 : 0;
}

}  // namespace qoz::qot::dbg
