// The two discovery handles: the service publisher and the browser that merges both methods.
#include "com/zeroconf/salNetZeroConf.h"

#include <strings.h>

#include "qot/mem/CreateObjects.h"
#include "com/zeroconf/CNetZeroConfDnsSd.h"
#include "com/zeroconf/CNetZeroConfServiceBrowserMCastImp.h"
#include "qot/tasks/CQueueManager.h"

namespace qoz {

TZeroConfLimits& GetZeroConfLimits() {
  static TZeroConfLimits limits;
  return limits;
}

namespace {

int DestroyLater(int, qotTask, dtl::any_ptr& object) {
  cfg::DestroyObject(0, static_cast<dtl::CRefCount*>(object.object()));
  return qot::ETaskState_Finished;
}

// A body whose last handle goes while one of its implementations reports into it lives until the
// next task run: the implementation is still inside its own work (a task, a library callback).
struct TDeferredBody : public dtl::CRefCount {
  void Destroy() override {
    if (mEventDepth) {
      mDoomed = 1;
      return;
    }
    cfg::DestroyObject(0, static_cast<dtl::CRefCount*>(this));
  }
  void Enter() { ++mEventDepth; }
  void Leave() {
    if (--mEventDepth || !mDoomed) return;
    qotTask task;
    qot::AddTask(task, qot::ETaskPriority_High, qot::TTaskDelegate(&DestroyLater),
                 dtl::any_ptr(static_cast<dtl::CRefCount*>(this)), qot::HashStringNS("ZeroConfRelease"));
    if (!task.IsValid()) cfg::DestroyObject(0, static_cast<dtl::CRefCount*>(this));
  }
  u32 mEventDepth = 0;
  u8 mDoomed = 0;
};

}  // namespace

bool salNetZeroConfServiceBrowser::TServiceInfo::operator==(const TServiceInfo& other) const {
  return mPort == other.mPort && strcasecmp(mHost, other.mHost) == 0 && mFullName == other.mFullName &&
         mName == other.mName;
}

void salNetZeroConfServiceBrowser::TServiceInfo::SetHost(const char* text) {
  u32 n = 0;
  if (text)
    while (text[n] && n + 1 < sizeof(mHost)) {
      mHost[n] = text[n];
      ++n;
    }
  mHost[n] = 0;
}

// ---------------------------------------------------------------------------------------------
// Browser

struct salNetZeroConfServiceBrowser::TBody : public TDeferredBody {
  using TOperation = sal::INetZeroConfServiceBrowserImp::TNetZeroConfServiceBrowserOperation;

  TBody()
      : mMCast(cfg::CreateObject<sal::CNetZeroConfServiceBrowserMCastImp>(
            0, cfg::TMemoryMonitorInfo(), sal::INetZeroConfServiceBrowserImp::TDelegate(this, &TBody::OnEvent))),
        mDns(cfg::CreateObject<sal::CNetZeroConfServiceBrowserImp>(
            0, cfg::TMemoryMonitorInfo(), sal::INetZeroConfServiceBrowserImp::TDelegate(this, &TBody::OnEvent))) {}
  ~TBody() override {
    mOwner.reset();
    cfg::DestroyObject(0, mMCast);
    cfg::DestroyObject(0, mDns);
  }

  void StopAll() {
    mFound.clear();
    if (mMCast) mMCast->Stop();
    if (mDns) mDns->Stop();
    mOwner.reset();
  }

  void OnEvent(TOperation op, TServiceInfo* record) {
    // The owner may drop the last handle from its callback.
    Enter();
    switch (op) {
      case sal::INetZeroConfServiceBrowserImp::kFound: {
        if (!record) break;
        bool known = false;
        for (u32 i = 0; i < mFound.size() && !known; ++i) known = mFound[i] == *record;
        if (known || mFound.size() >= GetZeroConfLimits().mMaxFound) break;
        mFound.push_back(*record);
        if (!mOwner.is_null()) {
          TServiceInfo copy = mFound.back();
          const TDelegate owner = mOwner;
          owner(0, &copy);
        }
        break;
      }
      case sal::INetZeroConfServiceBrowserImp::kLost: {
        if (!record) break;
        const TServiceInfo gone = *record;
        for (u32 i = 0; i < mFound.size();) {
          if (!(mFound[i] == gone)) {
            ++i;
            continue;
          }
          TServiceInfo copy = mFound[i];
          mFound.erase(mFound.begin() + i);
          if (!mOwner.is_null()) {
            const TDelegate owner = mOwner;
            owner(1, &copy);
          }
        }
        break;
      }
      case sal::INetZeroConfServiceBrowserImp::kUpdated: {
        if (!record) break;
        for (u32 i = 0; i < mFound.size(); ++i) {
          if (!(mFound[i] == *record)) continue;
          mFound[i].mUserData = record->mUserData;
          mFound[i].mLastSeen = record->mLastSeen;
          if (!mOwner.is_null()) {
            TServiceInfo copy = mFound[i];
            const TDelegate owner = mOwner;
            owner(2, &copy);
          }
          break;
        }
        break;
      }
      case sal::INetZeroConfServiceBrowserImp::kFailed: {
        const TDelegate owner = mOwner;
        if (!owner.is_null()) owner(3, record);
        StopAll();
        break;
      }
    }
    Leave();
  }

  dtl::vector<TServiceInfo> mFound;
  sal::CNetZeroConfServiceBrowserMCastImp* mMCast;
  sal::CNetZeroConfServiceBrowserImp* mDns;
  TDelegate mOwner;
};

salNetZeroConfServiceBrowser::salNetZeroConfServiceBrowser(const salNetZeroConfServiceBrowser& other)
    : mBody(other.mBody) {
  if (mBody) mBody->AddRef();
}

salNetZeroConfServiceBrowser& salNetZeroConfServiceBrowser::operator=(const salNetZeroConfServiceBrowser& other) {
  if (other.mBody) other.mBody->AddRef();
  TBody* old = mBody;
  mBody = other.mBody;
  if (old) old->Release();
  return *this;
}

salNetZeroConfServiceBrowser::~salNetZeroConfServiceBrowser() {
  if (mBody) mBody->Release();
}

int salNetZeroConfServiceBrowser::Browse(const TDelegate& owner, const char* domain, const char* type) {
  if (!mBody) {
    mBody = cfg::CreateObject<TBody>(0);
    if (!mBody) return 0;
    mBody->AddRef();
  }
  mBody->mOwner = owner;
  TBody* body = mBody;
  body->AddRef();
  const int dns = body->mDns ? body->mDns->Browse(domain, type) : 0;
  const int mcast = body->mMCast ? body->mMCast->Browse(domain, type) : 0;
  body->Release();
  return dns || mcast ? 1 : 0;
}

void salNetZeroConfServiceBrowser::Stop() {
  if (mBody) mBody->StopAll();
}

u32 salNetZeroConfServiceBrowser::GetCount() const { return mBody ? mBody->mFound.size() : 0; }

const salNetZeroConfServiceBrowser::TServiceInfo* salNetZeroConfServiceBrowser::GetFound(u32 index) const {
  return mBody && index < mBody->mFound.size() ? &mBody->mFound[index] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Service

struct salNetZeroConfService::TBody : public TDeferredBody {
  TBody()
      : mImp(cfg::CreateObject<sal::CNetZeroConfServiceImp>(
            0, cfg::TMemoryMonitorInfo(), sal::INetZeroConfServiceImp::TDelegate(this, &TBody::OnEvent))) {}
  ~TBody() override {
    mOwner.reset();
    cfg::DestroyObject(0, mImp);
  }

  void OnEvent(sal::INetZeroConfServiceImp::TNetZeroConfServiceOperation op) {
    if (op != sal::INetZeroConfServiceImp::kFailed) return;
    Enter();
    const TDelegate owner = mOwner;
    if (!owner.is_null()) owner(0);
    if (mImp) mImp->Unregister();
    mOwner.reset();
    Leave();
  }

  sal::CNetZeroConfServiceImp* mImp;
  TDelegate mOwner;
};

salNetZeroConfService::salNetZeroConfService(const salNetZeroConfService& other) : mBody(other.mBody) {
  if (mBody) mBody->AddRef();
}

salNetZeroConfService& salNetZeroConfService::operator=(const salNetZeroConfService& other) {
  if (other.mBody) other.mBody->AddRef();
  TBody* old = mBody;
  mBody = other.mBody;
  if (old) old->Release();
  return *this;
}

salNetZeroConfService::~salNetZeroConfService() {
  if (mBody) mBody->Release();
}

int salNetZeroConfService::Register(const TDelegate& owner, s32 port, const char* domain, const char* type,
                                    const char* name, const char* host, CPropTable* userData) {
  if (!mBody) {
    mBody = cfg::CreateObject<TBody>(0);
    if (!mBody) return 0;
    mBody->AddRef();
  }
  mBody->mOwner = owner;
  return mBody->mImp ? mBody->mImp->Register(port, domain, type, name, host, userData) : 0;
}

void salNetZeroConfService::Unregister() {
  if (!mBody) return;
  if (mBody->mImp) mBody->mImp->Unregister();
  mBody->mOwner.reset();
}

}  // namespace qoz
