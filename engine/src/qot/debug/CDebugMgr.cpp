#include "qot/debug/CDebugMgr.h"

#include "qot/debug/CDebugService.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz::qot::dbg {

u32 ToNetSendFlags(u32 debugFlags) {
  return ((debugFlags & 1u) << 1) | ((debugFlags & 2u) << 1) | ((debugFlags & 4u) >> 2);
}

CDebugMgr::CDebugMgr() = default;

CDebugMgr::~CDebugMgr() {
  CDebugMgr::Shutdown();
  // A service that outlives its manager must not reach back into it.
  while (!mAttached.empty()) {
    CDebugService* service = mAttached.back();
    mAttached.pop_back();
    service->mManager = nullptr;
    service->Detach();
  }
  mTask.Reset();
}

bool CDebugMgr::Init() {
  Shutdown();
  mInitialised = true;
  AddTask(mTask, ETaskPriority_Normal, TTaskDelegate(this, &CDebugMgr::Step), dtl::any_ptr(),
          HashStringNS("CDebugMgr"));
  if (!mTask.IsValid()) mInitialised = false;
  return mInitialised;
}

void CDebugMgr::Shutdown() {
  if (!mInitialised) return;
  if (mTask.IsValid()) RemoveTask(mTask);
  mTask.Reset();
  if (mWalking) {
    // A walk in progress keeps its indices: the list is emptied slot by slot and shrunk after it.
    for (CDebugService*& service : mServices) service = nullptr;
    mHoles = true;
  } else {
    mServices.clear();
  }
  mInitialised = false;
}

int CDebugMgr::Step(int, qotTask, dtl::any_ptr&) {
  UpdateServices();
  return ETaskState_Running;
}

void CDebugMgr::AddService(CDebugService* service) { mServices.push_back(service); }

void CDebugMgr::RemoveService(CDebugService* service) {
  for (u32 i = mServices.size(); i-- > 0;) {
    if (mServices[i] != service) continue;
    if (mWalking) {
      mServices[i] = nullptr;
      mHoles = true;
    } else {
      mServices.erase(mServices.begin() + i);
    }
  }
}

template <class F>
void CDebugMgr::ForEachService(F&& call) {
  const u32 count = mServices.size();
  ++mWalking;
  for (u32 i = 0; i < count && i < mServices.size(); ++i) {
    if (CDebugService* service = mServices[i]) call(service);
  }
  if (--mWalking == 0) Compact();
}

void CDebugMgr::Compact() {
  if (!mHoles) return;
  mHoles = false;
  u32 kept = 0;
  for (u32 i = 0; i < mServices.size(); ++i)
    if (mServices[i]) mServices[kept++] = mServices[i];
  while (mServices.size() > kept) mServices.pop_back();
}

void CDebugMgr::Track(CDebugService* service, bool attached) {
  for (u32 i = 0; i < mAttached.size(); ++i) {
    if (mAttached[i] != service) continue;
    if (!attached) mAttached.erase(mAttached.begin() + i);
    return;
  }
  if (attached) mAttached.push_back(service);
}

qotNetMsgDesc CDebugMgr::GetMsgDesc(const char*, const dtl::TTypeIdInfo*) { return qotNetMsgDesc(); }
qotNetMsgDesc CDebugMgr::GetMsgDescRes(const char*) { return qotNetMsgDesc(); }
qotNetMsgDesc CDebugMgr::GetMsgDescPropTable(const char*) { return qotNetMsgDesc(); }
void CDebugMgr::SendRawToAll(const qotNetMsgDesc&, const void*, s32, u32) {}
void CDebugMgr::SendRaw(const qotNetMsgDesc&, const void*, s32, const qotNetConnection&, u32) {}
void CDebugMgr::SendResToAll(const qotNetMsgDesc&, const res::CRes&, u32) {}
void CDebugMgr::SendRes(const qotNetMsgDesc&, const res::CRes&, const qotNetConnection&, u32) {}
void CDebugMgr::SendPropTableToAll(const qotNetMsgDesc&, CPropTable&, u32) {}
void CDebugMgr::SendPropTable(const qotNetMsgDesc&, CPropTable&, const qotNetConnection&, u32) {}
void CDebugMgr::SetConnectionFlags(const qotNetConnection&, u8, u8) {}
qotNetMsgDesc CDebugMgr::RegisterRawHandler(const char*, const TRawHandler&, CDebugService*) { return qotNetMsgDesc(); }
void CDebugMgr::UnregisterRawHandler(const qotNetMsgDesc&, const TRawHandler&) {}
qotNetMsgDesc CDebugMgr::RegisterResHandler(const char*, const TResHandler&, CDebugService*) { return qotNetMsgDesc(); }
void CDebugMgr::UnregisterResHandler(const qotNetMsgDesc&, const TResHandler&) {}
qotNetMsgDesc CDebugMgr::RegisterPropTableHandler(const char*, const TPropTableHandler&, CDebugService*) {
  return qotNetMsgDesc();
}
void CDebugMgr::UnregisterPropTableHandler(const qotNetMsgDesc&, const TPropTableHandler&) {}
bool CDebugMgr::IsConnected() { return false; }
void CDebugMgr::PublishServices() {}

void CDebugMgr::UpdateServices() {
  ForEachService([](CDebugService* service) { service->Update(); });
}

CDebugService* CDebugMgr::FindService(const HashStringNS& name) const {
  for (CDebugService* service : mServices)
    if (service && service->GetName() == name) return service;
  return nullptr;
}

int CDebugMgr::SubscribeService(const HashStringNS& name, qotNetConnection& connection) {
  CDebugService* service = FindService(name);
  if (!service || !service->IsEnabled()) return 0;
  return service->Subscribe(connection);
}

void CDebugMgr::NotifySubscribed(const HashStringNS& name, qotNetConnection& connection) {
  ForEachService([&](CDebugService* service) {
    if (service->GetName() == name) service->OnSubscribed(connection);
  });
}

void CDebugMgr::NotifyConnectionClosed(qotNetConnection& connection) {
  ForEachService([&](CDebugService* service) { service->OnConnectionClosed(connection); });
}

u32 CDebugMgr::GetServiceCount() const {
  if (!mHoles) return mServices.size();
  u32 count = 0;
  for (CDebugService* service : mServices) count += service ? 1 : 0;
  return count;
}

CDebugService* CDebugMgr::GetService(u32 index) const {
  if (!mHoles) return index < mServices.size() ? mServices[index] : nullptr;
  for (CDebugService* service : mServices) {
    if (!service) continue;
    if (index-- == 0) return service;
  }
  return nullptr;
}

}  // namespace qoz::qot::dbg
