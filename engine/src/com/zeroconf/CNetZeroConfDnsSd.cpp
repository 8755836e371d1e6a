// DNS service discovery: the browser with its resolves, and the registered service.
#include "com/zeroconf/CNetZeroConfDnsSd.h"

#include <poll.h>
#include <strings.h>

#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/net/interfaces.h"
#include "sal/net/socket.h"

namespace qoz::sal {

namespace {

constexpr u32 kAddFlag = 2;

// The read callback's question: is a reply waiting? -1 when the descriptor cannot be asked.
int Readable(int fd) {
  if (fd < 0) return -1;
  pollfd p{fd, POLLIN, 0};
  const int n = poll(&p, 1, 0);
  if (n < 0) return -1;
  if (n == 0) return 0;
  return (p.revents & (POLLERR | POLLNVAL)) ? -1 : 1;
}

// The library's descriptor made non-blocking, as the run loop would watch it.
bool Attach(TDnsSdRef ref) {
  const int fd = GetDnsSdOps().mSockFd(ref);
  return fd >= 0 && SetNonBlocking(fd, true);
}

void CopyText(char* out, u32 capacity, const char* text) {
  u32 n = 0;
  if (text)
    while (text[n] && n + 1 < capacity) {
      out[n] = text[n];
      ++n;
    }
  out[n] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Resolve

int CNetZeroConfServiceResolve::Init(const char* name, const char* type, const char* domain, TServiceInfo* record) {
  Stop();
  mRecord = record;
  mResolved = 0;
  if (GetDnsSdOps().mResolve(&mRef, name, type, domain, &CNetZeroConfServiceResolve::OnReply, this) != 0) {
    mRef = nullptr;
    mState = kFailed;
    return 0;
  }
  mState = kResolving;
  if (mRecord) mRecord->mName = name ? name : "";
  if (!Attach(mRef)) {
    mState = kFailed;
    return 0;
  }
  return 1;
}

void CNetZeroConfServiceResolve::Stop() {
  if (mRef) GetDnsSdOps().mDeallocate(mRef);
  mRef = nullptr;
  if (mState != kFailed) mState = kStopped;
}

void CNetZeroConfServiceResolve::Poll() {
  if (!mRef || mState != kResolving) return;
  const int ready = Readable(GetDnsSdOps().mSockFd(mRef));
  if (ready == 0) return;
  if (ready < 0 || GetDnsSdOps().mProcessResult(mRef) != 0) {
    Stop();
    mState = kFailed;
  }
}

void CNetZeroConfServiceResolve::OnReply(void* context, u32 flags, s32 error, const char* fullName,
                                         const char* host, u16 port, u16 txtLength, const u8* txt) {
  (void)flags;
  CNetZeroConfServiceResolve* self = static_cast<CNetZeroConfServiceResolve*>(context);
  if (!self) return;
  if (error != 0) {
    self->Stop();
    return;
  }
  TServiceInfo* record = self->mRecord;
  if (!record) return;
  u32 n = 0;
  while (host && host[n] && n < sizeof(record->mHost)) ++n;
  if (host && n < sizeof(record->mHost)) {
    record->SetHost(host);
    if (n > 0 && record->mHost[n - 1] == '.') record->mHost[n - 1] = 0;
  } else {
    record->mHost[0] = 0;
  }
  record->mPort = u16((port >> 8) | (port << 8));
  record->mFullName = fullName ? fullName : "";
  if (!record->mUserData.HasBody()) record->mUserData.CreateBody();
  ReadUserDataTxt(txt, txtLength, record->mUserData);
  self->mResolved = 1;
}

// ---------------------------------------------------------------------------------------------
// Browser

CNetZeroConfServiceBrowserImp::CNetZeroConfServiceBrowserImp(const TDelegate& owner)
    : INetZeroConfServiceBrowserImp(owner) {
  qot::AddTask(mTask, qot::ETaskPriority_Normal, qot::TTaskDelegate(this, &CNetZeroConfServiceBrowserImp::UpdateTask),
               dtl::any_ptr(), qot::HashStringNS("NetZeroConfServiceBrowser"));
}

CNetZeroConfServiceBrowserImp::~CNetZeroConfServiceBrowserImp() {
  qot::RemoveTask(mTask);
  mOwner.reset();
  ClearAllServicesFound();
  Stop();
}

int CNetZeroConfServiceBrowserImp::Browse(const char* domain, const char* type) {
  if (mBrowsing) Stop();
  if (GetDnsSdOps().mBrowse(&mRef, type, domain, &CNetZeroConfServiceBrowserImp::OnBrowseReply, this) != 0) {
    mRef = nullptr;
    return 0;
  }
  mBrowsing = 1;
  return Attach(mRef) ? 1 : 0;
}

void CNetZeroConfServiceBrowserImp::Stop() {
  if (!mBrowsing) return;
  ClearAllServicesFound();
  if (mRef) GetDnsSdOps().mDeallocate(mRef);
  mRef = nullptr;
  mBrowsing = 0;
}

void CNetZeroConfServiceBrowserImp::CallBackRead() {
  if (!mRef) return;
  const int ready = Readable(GetDnsSdOps().mSockFd(mRef));
  if (ready == 0) return;
  if (ready > 0 && GetDnsSdOps().mProcessResult(mRef) == 0) return;
  Stop();
  if (!mOwner.is_null()) mOwner(kFailed, nullptr);
}

void CNetZeroConfServiceBrowserImp::OnBrowseReply(void* context, u32 flags, s32 error, const char* name,
                                                  const char* type, const char* domain) {
  CNetZeroConfServiceBrowserImp* self = static_cast<CNetZeroConfServiceBrowserImp*>(context);
  if (!self || error != 0) return;
  char fullName[1009];
  const bool built = GetDnsSdOps().mConstructFullName(fullName, sizeof(fullName), name, type, domain) == 0;
  if (!(flags & kAddFlag)) {
    if (built) self->Remove(fullName);
    return;
  }
  if (!built) return;
  for (TServiceInfo_* entry : self->mFound)
    if (strcasecmp(entry->mFullName, fullName) == 0) return;
  if (self->mFound.size() >= GetZeroConfLimits().mMaxFound) return;
  TServiceInfo_* entry = cfg::CreateObject<TServiceInfo_>(0);
  if (!entry) return;
  CopyText(entry->mServiceName, sizeof(entry->mServiceName), name);
  CopyText(entry->mFullName, sizeof(entry->mFullName), fullName);
  entry->mRecord.mUserData.CreateBody();
  entry->mResolve.Init(name, type, domain, &entry->mRecord);
  self->mFound.push_back(entry);
}

bool CNetZeroConfServiceBrowserImp::IsPublished(const TServiceInfo* record) const {
  for (const TServiceInfo* published : mPublished)
    if (published == record) return true;
  return false;
}

void CNetZeroConfServiceBrowserImp::Unpublish(TServiceInfo* record) {
  for (u32 i = 0; i < mPublished.size(); ++i)
    if (mPublished[i] == record) {
      mPublished.erase(mPublished.begin() + i);
      return;
    }
}

int CNetZeroConfServiceBrowserImp::UpdateTask(int, qotTask, dtl::any_ptr&) {
  if (!mBrowsing) return qot::ETaskState_Running;
  CallBackRead();
  for (u32 i = 0; i < mFound.size(); ++i) mFound[i]->mResolve.Poll();
  // Entries may go while the owner hears of others; walk by index and look again each time.
  for (u32 i = 0; mBrowsing && i < mFound.size(); ++i) {
    TServiceInfo_* entry = mFound[i];
    if (entry->mResolve.mState != CNetZeroConfServiceResolve::kResolving || !entry->mResolve.mResolved) continue;
    entry->mResolve.mResolved = 0;
    TServiceInfo* same = nullptr;
    for (TServiceInfo* published : mPublished)
      if (strcasecmp(published->mFullName.c_str(), entry->mRecord.mFullName.c_str()) == 0) same = published;
    if (same) {
      ++same->mLastSeen;
      if (!mOwner.is_null()) mOwner(kUpdated, same);
    } else {
      mPublished.push_back(&entry->mRecord);
      if (!mOwner.is_null()) mOwner(kFound, &entry->mRecord);
    }
  }
  return qot::ETaskState_Running;
}

void CNetZeroConfServiceBrowserImp::Remove(const char* fullName) {
  for (u32 i = 0; i < mPublished.size();) {
    TServiceInfo* record = mPublished[i];
    if (strcasecmp(record->mFullName.c_str(), fullName) != 0) {
      ++i;
      continue;
    }
    mPublished.erase(mPublished.begin() + i);
    if (!mOwner.is_null()) mOwner(kLost, record);
  }
  for (u32 i = 0; i < mFound.size(); ++i) {
    TServiceInfo_* entry = mFound[i];
    if (strcasecmp(entry->mFullName, fullName) != 0) continue;
    if (IsPublished(&entry->mRecord)) {
      Unpublish(&entry->mRecord);
      if (!mOwner.is_null()) mOwner(kLost, &entry->mRecord);
    }
    mFound.erase(mFound.begin() + i);
    entry->mResolve.Stop();
    cfg::DestroyObject(0, entry);
    return;
  }
}

void CNetZeroConfServiceBrowserImp::ClearAllServicesFound() {
  while (!mPublished.empty()) {
    TServiceInfo* record = mPublished.back();
    mPublished.pop_back();
    if (!mOwner.is_null()) mOwner(kLost, record);
  }
  while (!mFound.empty()) {
    TServiceInfo_* entry = mFound.back();
    mFound.pop_back();
    cfg::DestroyObject(0, entry);
  }
}

// ---------------------------------------------------------------------------------------------
// Service

CNetZeroConfServiceImp::CNetZeroConfServiceImp(const TDelegate& owner) : INetZeroConfServiceImp(owner) {
  qot::AddTask(mTask, qot::ETaskPriority_Normal, qot::TTaskDelegate(this, &CNetZeroConfServiceImp::UpdateTask),
               dtl::any_ptr(), qot::HashStringNS("NetZeroConfService"));
  mTimeOut.Start(kRefreshMs, kRefreshChecks);
}

CNetZeroConfServiceImp::~CNetZeroConfServiceImp() {
  qot::RemoveTask(mTask);
  mOwner.reset();
  Unregister();
}

void CNetZeroConfServiceImp::OnRegisterReply(void* context, u32 flags, s32 error) {
  // Name conflicts and the like are the library's business; a broken link shows in CallBackRead.
  (void)context, (void)flags, (void)error;
}

int CNetZeroConfServiceImp::Register(s32 port, const char* domain, const char* type, const char* name,
                                     const char* host, CPropTable* userData) {
  if (mRegistered) Unregister();
  // Without a host the library announces this machine under its own name, whose address records
  // carry every local address; an address list is no host name to put into a service record.
  TTxtRecord txt;
  mUserData = userData;
  if (userData) {
    mLayoutCounter = userData->HasBody() ? userData->GetValues()->GetChangeCounter() : 0;
    mValueCounter = userData->HasBody() ? userData->GetBody()->mValueCounter : 0;
    if (!BuildUserDataTxt(*userData, txt)) txt.mBytes.clear();
  }
  const u16 netPort = u16((u16(port) >> 8) | (u16(port) << 8));
  if (GetDnsSdOps().mRegister(&mRef, name, type, domain, host, netPort, u16(txt.mBytes.size()),
                              txt.mBytes.empty() ? nullptr : txt.mBytes.data(),
                              &CNetZeroConfServiceImp::OnRegisterReply, this) != 0) {
    mRef = nullptr;
    return 0;
  }
  if (!Attach(mRef)) {
    GetDnsSdOps().mDeallocate(mRef);
    mRef = nullptr;
    return 0;
  }
  mRegistered = 1;
  return 1;
}

void CNetZeroConfServiceImp::Unregister() {
  if (!mRegistered) return;
  mRegistered = 0;
  if (mRef) GetDnsSdOps().mDeallocate(mRef);
  mRef = nullptr;
}

void CNetZeroConfServiceImp::CallBackRead() {
  if (!mRef) return;
  const int ready = Readable(GetDnsSdOps().mSockFd(mRef));
  if (ready == 0) return;
  if (ready > 0 && GetDnsSdOps().mProcessResult(mRef) == 0) return;
  Unregister();
  if (!mOwner.is_null()) mOwner(kFailed);
}

bool CNetZeroConfServiceImp::TableChanged() const {
  if (!mUserData || !mUserData->HasBody()) return false;
  for (u32 i = 0; i < mUserData->Size(); ++i)
    if (mUserData->IsModified(i)) return true;
  return mUserData->GetValues()->GetChangeCounter() != mLayoutCounter ||
         mUserData->GetBody()->mValueCounter != mValueCounter;
}

void CNetZeroConfServiceImp::RefreshTxt() {
  if (!mRegistered || !TableChanged()) return;
  TTxtRecord txt;
  if (!BuildUserDataTxt(*mUserData, txt)) return;
  if (GetDnsSdOps().mUpdateTxt(mRef, u16(txt.mBytes.size()), txt.mBytes.empty() ? nullptr : txt.mBytes.data(), 0) !=
      0)
    return;
  mLayoutCounter = mUserData->GetValues()->GetChangeCounter();
  mValueCounter = mUserData->GetBody()->mValueCounter;
  mUserData->ClearModified();
}

int CNetZeroConfServiceImp::UpdateTask(int, qotTask, dtl::any_ptr&) {
  if (!mRegistered) return qot::ETaskState_Running;
  CallBackRead();
  if (mRegistered && mTimeOut.HasExpired()) {
    RefreshTxt();
    mTimeOut.Restart();
  }
  return qot::ETaskState_Running;
}

}  // namespace qoz::sal
