#pragma once
// Zero-configuration discovery: publishing a service (name, type, domain, port, user data) and
// browsing for the services of one type on the local network. Publishing goes through DNS service
// discovery; browsing merges DNS service discovery with the engine's own multicast announcements
// (group 224.0.1.186, port 55554). Main thread only.
//
// The bodies need the resource module (announcements are binary resources, user data travels as
// text resources), so they are built into it; programs that do not link it cannot call them.
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/ptable/CPropTable.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"

namespace qoz {

namespace sal {
class INetZeroConfServiceImp;
class INetZeroConfServiceBrowserImp;
}  // namespace sal

class salNetZeroConfServiceBrowser {
 public:
  // One found service, copied by value.
  struct TServiceInfo {
    char mHost[512] = {};  // host name or address text; several entries separated by ";"
    u16 mPort = 0;
    qot::HashStringNS mName;
    qot::HashStringNS mFullName;
    CPropTable mUserData;
    // Multicast: the clock (ms) of the last announcement; DNS: the count of updates.
    u32 mLastSeen = 0;

    bool operator==(const TServiceInfo& other) const;
    // Copies the text cut to the field and terminated.
    void SetHost(const char* text);
  };

  // 0 found, 1 lost, 2 updated, 3 failed (record null).
  using TDelegate = dtl::delegate<void(u32, TServiceInfo*)>;

  salNetZeroConfServiceBrowser() = default;
  salNetZeroConfServiceBrowser(const salNetZeroConfServiceBrowser& other);
  salNetZeroConfServiceBrowser& operator=(const salNetZeroConfServiceBrowser& other);
  ~salNetZeroConfServiceBrowser();

  // 1 when either method started.
  int Browse(const TDelegate& owner, const char* domain, const char* type);
  void Stop();
  // The merged list of both methods; empty for an empty handle.
  u32 GetCount() const;
  const TServiceInfo* GetFound(u32 index) const;

  struct TBody;

 private:
  TBody* mBody = nullptr;
};

class salNetZeroConfService {
 public:
  // Raised with 0 when a registration fails after it was accepted.
  using TDelegate = dtl::delegate<void(u32)>;

  salNetZeroConfService() = default;
  salNetZeroConfService(const salNetZeroConfService& other);
  salNetZeroConfService& operator=(const salNetZeroConfService& other);
  ~salNetZeroConfService();

  // The caller keeps the user data table alive while registered. 0 or 1.
  int Register(const TDelegate& owner, s32 port, const char* domain, const char* type, const char* name,
               const char* host, CPropTable* userData);
  void Unregister();

  struct TBody;

 private:
  TBody* mBody = nullptr;
};

// What LAN input may make the discovery layer hold. Announcements and DNS replies come from anyone
// on the network: every list they fill is capped.
struct TZeroConfLimits {
  // Found records per browser, of each method and of the merged list.
  u32 mMaxFound = 256;
  // A multicast announcement longer than this is dropped unread.
  u32 mMaxAnnouncementBytes = 16 * 1024;
  // Entries a found record's user data may grow to through merges of later announcements.
  u32 mMaxUserDataEntries = 256;
  // A multicast record not announced again for longer than this is lost.
  u32 mExpiryMs = 5000;
};
TZeroConfLimits& GetZeroConfLimits();

}  // namespace qoz

namespace qoz::sal {

using TServiceInfo = salNetZeroConfServiceBrowser::TServiceInfo;

// Marks a stretch of an implementation's work during which its owner may destroy it (the owner
// drops its last handle from a report). The destructor clears the flag; the work stops at once.
struct TLiveScope {
  explicit TLiveScope(bool*& slot) : mSlot(slot), mPrevious(slot) { mSlot = &mAlive; }
  ~TLiveScope() {
    if (mAlive)
      mSlot = mPrevious;
    else if (mPrevious)
      *mPrevious = false;
  }
  TLiveScope(const TLiveScope&) = delete;
  TLiveScope& operator=(const TLiveScope&) = delete;
  bool mAlive = true;
  bool*& mSlot;
  bool* mPrevious;
};

class INetZeroConfServiceImp {
 public:
  enum TNetZeroConfServiceOperation : u32 { kFailed = 0 };
  using TDelegate = dtl::delegate<void(TNetZeroConfServiceOperation)>;

  explicit INetZeroConfServiceImp(const TDelegate& owner) : mOwner(owner) {}
  virtual ~INetZeroConfServiceImp() {
    if (mAlive) *mAlive = false;
  }
  virtual int Register(s32 port, const char* domain, const char* type, const char* name, const char* host,
                       CPropTable* userData) = 0;
  virtual void Unregister() = 0;

 protected:
  // Reports to the owner; false when the owner destroyed this object meanwhile.
  bool Tell(TNetZeroConfServiceOperation op) {
    bool* alive = mAlive;
    if (!mOwner.is_null()) mOwner(op);
    return !alive || *alive;
  }
  TDelegate mOwner;
  bool* mAlive = nullptr;
};

class INetZeroConfServiceBrowserImp {
 public:
  enum TNetZeroConfServiceBrowserOperation : u32 { kFound = 0, kLost = 1, kUpdated = 2, kFailed = 3 };
  using TDelegate = dtl::delegate<void(TNetZeroConfServiceBrowserOperation, TServiceInfo*)>;

  explicit INetZeroConfServiceBrowserImp(const TDelegate& owner) : mOwner(owner) {}
  virtual ~INetZeroConfServiceBrowserImp() {
    if (mAlive) *mAlive = false;
  }
  virtual int Browse(const char* domain, const char* type) = 0;
  virtual void Stop() = 0;

 protected:
  bool Tell(TNetZeroConfServiceBrowserOperation op, TServiceInfo* record) {
    bool* alive = mAlive;
    if (!mOwner.is_null()) mOwner(op, record);
    return !alive || *alive;
  }
  TDelegate mOwner;
  bool* mAlive = nullptr;
};

}  // namespace qoz::sal
