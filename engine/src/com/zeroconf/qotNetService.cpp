// Local services and browsers over zero-configuration discovery.
#include "com/zeroconf/qotNetService.h"

#include <string.h>

#include "qot/mem/CreateObjects.h"
#include "qot/net/Net.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz {

namespace qot {

namespace {

template <class T>
bool Contains(const dtl::vector<T>& list, const T& item) {
  for (const T& each : list)
    if (each == item) return true;
  return false;
}

template <class T>
void RemoveFirst(dtl::vector<T>& list, const T& item) {
  for (u32 i = 0; i < list.size(); ++i)
    if (list[i] == item) {
      list.erase(list.begin() + i);
      return;
    }
}

bool SameService(const qotNetServiceDesc& desc, const salNetZeroConfServiceBrowser::TServiceInfo& record) {
  return desc.mPort == record.mPort && desc.mFullName == record.mFullName && strcmp(desc.mHostName, record.mHost) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Published services

INetService::INetService() { mId.Reset(); }

INetService::~INetService() { INetService::Stop(); }

void INetService::Start(const TListener& result) {
  Stop();
  mActive = 1;
  mResult = result;
  if (!mResult.is_null()) mListeners.push_back(mResult);
}

void INetService::Stop() {
  if (!mActive) return;
  RemoveFirst(mListeners, mResult);
  mResult.reset();
  mListeners.clear();
  mActive = 0;
}

void INetService::RemoveListener(const TListener& listener) { RemoveFirst(mListeners, listener); }

void INetService::Report(EResult result) {
  qotNetService handle(this);
  const dtl::vector<TListener> pass = mListeners;
  for (const TListener& listener : pass)
    if (Contains(mListeners, listener)) listener(handle, result);
}

CNetServiceLocal::~CNetServiceLocal() { CNetServiceLocal::Stop(); }

bool CNetServiceLocal::Init(s32 port, const char* domain, const char* type, const char* name,
                            const TListener& result) {
  Stop();
  mPublishResult = 0;
  mReportPending = 0;
  Start(result);
  mPort = port;
  mDomain = domain ? domain : "";
  mType = type ? type : "";
  mName = name ? name : "";
  AddTask(mTask, ETaskPriority_Idle, TTaskDelegate(this, &CNetServiceLocal::UpdateTask), dtl::any_ptr(),
          HashStringNS("CNetServiceLocal"));
  mDesc.CreateBody();
  mDesc.AddUnique(HashStringNS("type"), HashStringNS("CNetServiceLocal"), true);
  return true;
}

s32 CNetServiceLocal::Publish() {
  mPublishResult = mPlatform.Register(salNetZeroConfService::TDelegate(this, &CNetServiceLocal::OnPlatformEvent), mPort,
                                      mDomain.c_str(), mType.c_str(), mName.c_str(), nullptr, &mDesc);
  mReportPending = 1;
  return mPublishResult;
}

void CNetServiceLocal::Unpublish() {
  mPublishResult = 0;
  mPlatform.Unregister();
}

void CNetServiceLocal::Stop() {
  if (mActive) {
    mPublishResult = 0;
    mPlatform = salNetZeroConfService();
    RemoveTask(mTask);
    mTask = qotTask();
  }
  INetService::Stop();
}

int CNetServiceLocal::UpdateTask(int, qotTask, dtl::any_ptr&) {
  if (mReportPending) {
    mReportPending = 0;
    // A listener may drop the last handle.
    AddRef();
    Report(mPublishResult ? ePublished : eFailed);
    Release();
  }
  return ETaskState_Running;
}

void CNetServiceLocal::OnPlatformEvent(u32 op) {
  if (op != 0) return;
  AddRef();
  Unpublish();
  Report(eFailed);
  Release();
}

// ---------------------------------------------------------------------------------------------
// Browsers

INetServiceBrowser::~INetServiceBrowser() { INetServiceBrowser::Stop(); }

void INetServiceBrowser::Start(const TListener& result) {
  Stop();
  mActive = 1;
  mResult = result;
  if (!mResult.is_null()) mListeners.push_back(mResult);
}

void INetServiceBrowser::Stop() {
  if (!mActive) return;
  RemoveFirst(mListeners, mResult);
  mResult.reset();
  mListeners.clear();
  mFound.clear();
  mActive = 0;
}

void INetServiceBrowser::Report(qotNetServiceDesc* desc, NetServiceBrowser::EResult result) {
  qotNetServiceBrowser handle(this);
  const dtl::vector<TListener> pass = mListeners;
  for (const TListener& listener : pass)
    if (Contains(mListeners, listener)) listener(handle, desc, result);
}

CNetServiceBrowserLocal::~CNetServiceBrowserLocal() { CNetServiceBrowserLocal::Stop(); }

bool CNetServiceBrowserLocal::Init(const char* domain, const char* type, const TListener& result) {
  Stop();
  mBrowsing = 0;
  Start(result);
  mDomain = domain ? domain : "";
  mType = type ? type : "";
  return true;
}

void CNetServiceBrowserLocal::Stop() {
  if (mActive) {
    mPlatform.Stop();
    mBrowsing = 0;
  }
  INetServiceBrowser::Stop();
}

s32 CNetServiceBrowserLocal::Browse() {
  mBrowsing = 1;
  return mPlatform.Browse(salNetZeroConfServiceBrowser::TDelegate(this, &CNetServiceBrowserLocal::OnPlatformEvent),
                          mDomain.c_str(), mType.c_str());
}

void CNetServiceBrowserLocal::StopBrowse() {
  mPlatform.Stop();
  mBrowsing = 0;
  mFound.clear();
}

void CNetServiceBrowserLocal::Reset() {
  mBrowsing = 0;
  mFound.clear();
  Report(nullptr, NetServiceBrowser::eEnded);
}

void CNetServiceBrowserLocal::OnPlatformEvent(u32 op, salNetZeroConfServiceBrowser::TServiceInfo* record) {
  // A listener may drop the last handle.
  AddRef();
  switch (op) {
    case NetServiceBrowser::eFound: {
      if (!record) break;
      bool known = false;
      for (const qotNetServiceDesc& desc : mFound) known = known || SameService(desc, *record);
      if (known || mFound.size() >= GetZeroConfLimits().mMaxFound) break;
      qotNetServiceDesc desc;
      u32 n = 0;
      while (record->mHost[n] && n + 1 < sizeof(desc.mHostName)) {
        desc.mHostName[n] = record->mHost[n];
        ++n;
      }
      desc.mPort = record->mPort;
      desc.mName = record->mName;
      desc.mFullName = record->mFullName;
      desc.mUserData.CreateBody();
      CPropTable::Merge(desc.mUserData, record->mUserData);
      desc.mUnusedId.Reset();
      desc.mId = GenerateNetId();
      desc.mVersion = s32(record->mLastSeen);
      mFound.push_back(desc);
      qotNetServiceDesc copy = mFound.back();
      Report(&copy, NetServiceBrowser::eFound);
      break;
    }
    case NetServiceBrowser::eRemoved: {
      if (!record) break;
      for (u32 i = 0; i < mFound.size(); ++i) {
        if (!SameService(mFound[i], *record)) continue;
        // Out of the list before the listeners hear of it: they may browse again or stop.
        qotNetServiceDesc gone = mFound[i];
        mFound.erase(mFound.begin() + i);
        Report(&gone, NetServiceBrowser::eRemoved);
        break;
      }
      break;
    }
    case NetServiceBrowser::eChanged: {
      if (!record) break;
      for (u32 i = 0; i < mFound.size(); ++i) {
        qotNetServiceDesc& desc = mFound[i];
        if (!SameService(desc, *record) || desc.mVersion == s32(record->mLastSeen)) continue;
        CPropTable merged = desc.mUserData.Clone();
        CPropTable::Merge(merged, record->mUserData);
        // A sender that keeps adding keys stops growing the description.
        if (merged.Size() <= GetZeroConfLimits().mMaxUserDataEntries) desc.mUserData = merged;
        desc.mVersion = s32(record->mLastSeen);
        qotNetServiceDesc copy = desc;
        Report(&copy, NetServiceBrowser::eChanged);
        break;
      }
      break;
    }
    case NetServiceBrowser::eEnded:
      StopBrowse();
      Report(nullptr, NetServiceBrowser::eEnded);
      break;
  }
  Release();
}

}  // namespace qot

// ---------------------------------------------------------------------------------------------
// Handles

qotNetService::qotNetService(qot::INetService* object) : mObject(object) {
  if (mObject) mObject->AddRef();
}

qotNetService& qotNetService::operator=(const qotNetService& other) {
  if (other.mObject) other.mObject->AddRef();
  qot::INetService* old = mObject;
  mObject = other.mObject;
  if (old) old->Release();
  return *this;
}

qotNetService::~qotNetService() {
  if (mObject) mObject->Release();
}

bool qotNetService::Create(qotNetService& out, s32 port, const char* domain, const char* type, const char* name,
                           const qot::INetService::TListener& result) {
  out = qotNetService();
  qot::CNetServiceLocal* local = cfg::CreateObject<qot::CNetServiceLocal>(0);
  if (!local) return false;
  qotNetService handle(local);
  if (!local->Init(port, domain, type, name, result)) return false;
  out = handle;
  return true;
}

s32 qotNetService::Publish() { return mObject ? mObject->Publish() : 0; }

void qotNetService::Unpublish() {
  if (mObject) mObject->Unpublish();
}

qotNetConnection* qotNetService::GetConnection() { return mObject ? mObject->GetConnection() : nullptr; }

CPropTable* qotNetService::GetDesc() { return mObject ? &mObject->mDesc : nullptr; }

void qotNetService::RemoveListener(const qot::INetService::TListener& listener) {
  if (mObject) mObject->RemoveListener(listener);
}

qotNetServiceBrowser::qotNetServiceBrowser(qot::INetServiceBrowser* object) : mObject(object) {
  if (mObject) mObject->AddRef();
}

qotNetServiceBrowser& qotNetServiceBrowser::operator=(const qotNetServiceBrowser& other) {
  if (other.mObject) other.mObject->AddRef();
  qot::INetServiceBrowser* old = mObject;
  mObject = other.mObject;
  if (old) old->Release();
  return *this;
}

qotNetServiceBrowser::~qotNetServiceBrowser() {
  if (mObject) mObject->Release();
}

bool qotNetServiceBrowser::Create(qotNetServiceBrowser& out, const char* domain, const char* type,
                                  const qot::INetServiceBrowser::TListener& result) {
  out = qotNetServiceBrowser();
  qot::CNetServiceBrowserLocal* local = cfg::CreateObject<qot::CNetServiceBrowserLocal>(0);
  if (!local) return false;
  qotNetServiceBrowser handle(local);
  if (!local->Init(domain, type, result)) return false;
  out = handle;
  return true;
}

s32 qotNetServiceBrowser::Browse() { return mObject ? mObject->Browse() : 0; }

void qotNetServiceBrowser::StopBrowse() {
  if (mObject) mObject->StopBrowse();
}

const dtl::vector<qotNetServiceDesc>& qotNetServiceBrowser::GetServices() const {
  static const dtl::vector<qotNetServiceDesc> kEmpty;
  return mObject ? mObject->mFound : kEmpty;
}

}  // namespace qoz
