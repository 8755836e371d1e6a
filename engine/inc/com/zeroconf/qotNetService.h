#pragma once
// Local services: announcing an offer on the local network (a game waiting for players) and
// browsing for the offers of one service type, over zero-configuration discovery. Outcomes reach
// the result delegate and listeners on the main thread: published-service outcomes from the
// service's task, browser results as the platform reports them. Built with the resource module.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/net/qotNetInt64.h"
#include "com/zeroconf/salNetZeroConf.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "qot/tasks/CTask.h"

namespace qoz {

class qotNetConnection;
class qotNetService;
class qotNetServiceBrowser;

// One found service.
struct qotNetServiceDesc {
  char mHostName[512] = {};
  u16 mPort = 0;
  qot::HashStringNS mName;
  // Recognises the same service again.
  qot::HashStringNS mFullName;
  CPropTable mUserData;
  qotNetInt64 mUnusedId;
  // Given when the service is first found.
  qotNetInt64 mId;
  // A changed version marks changed user data.
  s32 mVersion = 0;
};

namespace NetServiceBrowser {
enum EResult : u32 { eFound = 0, eRemoved = 1, eChanged = 2, eEnded = 3 };
}

namespace qot {

class INetService : public dtl::CRefCount {
 public:
  enum EResult : u32 { ePublished = 0, eFailed = 1 };
  using TListener = dtl::delegate<void(qotNetService&, EResult)>;

  INetService();
  ~INetService() override;
  virtual void Stop();
  virtual s32 Publish() { return 0; }
  virtual void Unpublish() {}
  virtual qotNetConnection* GetConnection() { return nullptr; }

  void Start(const TListener& result);
  // Calls each listener registered when the pass starts and still registered when its turn comes.
  void Report(EResult result);
  void RemoveListener(const TListener& listener);

  CPropTable mDesc;
  qotNetInt64 mId;
  u8 mActive = 0;
  TListener mResult;
  dtl::vector<TListener> mListeners;
};

class CNetServiceLocal : public INetService {
 public:
  ~CNetServiceLocal() override;
  bool Init(s32 port, const char* domain, const char* type, const char* name, const TListener& result);
  void Stop() override;
  s32 Publish() override;
  void Unpublish() override;

  u8 mReportPending = 0;
  qotTask mTask;
  s32 mPort = 0;
  HashStringNS mDomain;
  HashStringNS mType;
  HashStringNS mName;
  s32 mPublishResult = 0;
  salNetZeroConfService mPlatform;

 private:
  int UpdateTask(int, qotTask, dtl::any_ptr&);
  void OnPlatformEvent(u32 op);
};

class INetServiceBrowser : public dtl::CRefCount {
 public:
  using TListener = dtl::delegate<void(qotNetServiceBrowser&, qotNetServiceDesc*, NetServiceBrowser::EResult)>;

  ~INetServiceBrowser() override;
  virtual void Stop();
  virtual s32 Browse() { return 0; }
  virtual void StopBrowse() {}
  virtual void Reset() {}

  void Start(const TListener& result);
  void Report(qotNetServiceDesc* desc, NetServiceBrowser::EResult result);

  dtl::vector<qotNetServiceDesc> mFound;
  u8 mActive = 0;
  TListener mResult;
  dtl::vector<TListener> mListeners;
};

class CNetServiceBrowserLocal : public INetServiceBrowser {
 public:
  ~CNetServiceBrowserLocal() override;
  bool Init(const char* domain, const char* type, const TListener& result);
  void Stop() override;
  s32 Browse() override;
  void StopBrowse() override;
  void Reset() override;
  // The platform browser's reports.
  void OnPlatformEvent(u32 op, salNetZeroConfServiceBrowser::TServiceInfo* record);

  HashStringNS mDomain;
  HashStringNS mType;
  salNetZeroConfServiceBrowser mPlatform;
  u8 mBrowsing = 0;
};

}  // namespace qot

class qotNetService {
 public:
  using EResult = qot::INetService::EResult;

  qotNetService() = default;
  explicit qotNetService(qot::INetService* object);
  qotNetService(const qotNetService& other) : qotNetService(other.mObject) {}
  qotNetService& operator=(const qotNetService& other);
  ~qotNetService();

  // Nothing is announced until Publish; the handle stays empty on failure.
  static bool Create(qotNetService& out, s32 port, const char* domain, const char* type, const char* name,
                     const qot::INetService::TListener& result);
  s32 Publish();
  void Unpublish();
  // Null for a local service.
  qotNetConnection* GetConnection();
  // Callers add their user data before Publish; null for an empty handle.
  CPropTable* GetDesc();
  void RemoveListener(const qot::INetService::TListener& listener);
  bool IsValid() const { return mObject != nullptr; }
  qot::INetService* Get() const { return mObject; }

 private:
  qot::INetService* mObject = nullptr;
};

class qotNetServiceBrowser {
 public:
  qotNetServiceBrowser() = default;
  explicit qotNetServiceBrowser(qot::INetServiceBrowser* object);
  qotNetServiceBrowser(const qotNetServiceBrowser& other) : qotNetServiceBrowser(other.mObject) {}
  qotNetServiceBrowser& operator=(const qotNetServiceBrowser& other);
  ~qotNetServiceBrowser();

  static bool Create(qotNetServiceBrowser& out, const char* domain, const char* type,
                     const qot::INetServiceBrowser::TListener& result);
  s32 Browse();
  void StopBrowse();
  // Empty for an empty handle.
  const dtl::vector<qotNetServiceDesc>& GetServices() const;
  bool IsValid() const { return mObject != nullptr; }
  qot::INetServiceBrowser* Get() const { return mObject; }

 private:
  qot::INetServiceBrowser* mObject = nullptr;
};

}  // namespace qoz
