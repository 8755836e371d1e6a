#pragma once
// DNS service discovery: browsing, resolving and registering through a DNS service discovery
// library (by default the engine's own multicast DNS responder, CMDnsResponder.h). The library is
// reached only through TDnsSdOps, so the logic runs (and is tested) with another; its replies are
// read when its descriptors are readable, from the tasks.
#include "qot/net/Net.h"
#include "com/zeroconf/salNetZeroConf.h"
#include "qot/tasks/CTask.h"

namespace qoz::sal {

// A library reference; null is none.
using TDnsSdRef = void*;

// Replies, in the library's terms: flags bit 1 (2) is "add" on a browse reply; error 0 is success.
using TDnsSdBrowseReply = void (*)(void* context, u32 flags, s32 error, const char* name, const char* type,
                                   const char* domain);
// port in network byte order; txt is the raw TXT record (length-prefixed strings).
using TDnsSdResolveReply = void (*)(void* context, u32 flags, s32 error, const char* fullName, const char* host,
                                    u16 port, u16 txtLength, const u8* txt);
using TDnsSdRegisterReply = void (*)(void* context, u32 flags, s32 error);

// The library calls the logic relies on. Each answers 0 for success or the library's error.
struct TDnsSdOps {
  s32 (*mBrowse)(TDnsSdRef* out, const char* type, const char* domain, TDnsSdBrowseReply reply, void* context);
  s32 (*mResolve)(TDnsSdRef* out, const char* name, const char* type, const char* domain, TDnsSdResolveReply reply,
                  void* context);
  // port in network byte order; host may be null (this machine).
  s32 (*mRegister)(TDnsSdRef* out, const char* name, const char* type, const char* domain, const char* host,
                   u16 port, u16 txtLength, const u8* txt, TDnsSdRegisterReply reply, void* context);
  // Replaces the registration's TXT record.
  s32 (*mUpdateTxt)(TDnsSdRef ref, u16 txtLength, const u8* txt, u32 ttl);
  // The descriptor that turns readable when a reply waits; -1 when there is none.
  int (*mSockFd)(TDnsSdRef ref);
  // Reads and dispatches the waiting replies.
  s32 (*mProcessResult)(TDnsSdRef ref);
  void (*mDeallocate)(TDnsSdRef ref);
  // Joins service name, type and domain into the escaped full name; 0 on success.
  s32 (*mConstructFullName)(char* out, u32 capacity, const char* name, const char* type, const char* domain);
};

// The ops in use: the engine's responder unless replaced. Null restores it; answers the ops in use
// before (the pointer stays valid until replaced).
const TDnsSdOps* SetDnsSdOps(const TDnsSdOps* ops);
const TDnsSdOps& GetDnsSdOps();
// The platform's library: on Linux the engine's own responder.
const TDnsSdOps& GetSystemDnsSdOps();

// ---- user data in TXT records ----
// The user data travels as the table's text resource followed by one 0 byte, cut into values of
// kUserDataChunk bytes under "userdata_0", "userdata_1", ...; readers gather keys up to
// kUserDataMaxKeys - 1 into at most kUserDataMaxText characters.
constexpr u32 kUserDataChunk = 100;
constexpr u32 kUserDataMaxKeys = 100;
constexpr u32 kUserDataMaxText = 999;

// A TXT record under construction (RFC 6763: each "key=value" string behind its length byte).
struct TTxtRecord {
  dtl::vector<u8> mBytes;
  bool Add(const char* key, const u8* value, u32 length);
};
// Cuts text (the terminator included in length) into the userdata keys. False when the record
// would pass 65,535 bytes.
bool BuildUserDataTxt(const u8* text, u32 length, TTxtRecord& out);
// Writes the table as a text resource with its final 0 byte, then cuts it into the record.
bool BuildUserDataTxt(CPropTable& table, TTxtRecord& out);
// The value of one key of a raw TXT record; false when the key is absent. Never reads past length.
bool FindTxtValue(const u8* txt, u32 length, const char* key, const u8** value, u32* valueLength);
// Gathers the userdata keys of a raw TXT record into text (at most kUserDataMaxText characters,
// terminated); false when no key was found.
bool GatherUserDataText(const u8* txt, u32 length, char* text, u32 capacity);
// Gathers and parses the user data; true when a table was read (merged into table).
bool ReadUserDataTxt(const u8* txt, u32 length, CPropTable& table);

class CNetZeroConfServiceResolve {
 public:
  enum EState : u8 { kResolving = 0, kStopped = 1, kFailed = 2 };
  ~CNetZeroConfServiceResolve() { Stop(); }
  // The record the replies fill; set by the owner.
  int Init(const char* name, const char* type, const char* domain, TServiceInfo* record);
  void Stop();
  // Reads waiting replies when the descriptor is readable.
  void Poll();

  u8 mState = kStopped;
  u8 mResolved = 0;
  TDnsSdRef mRef = nullptr;
  TServiceInfo* mRecord = nullptr;

 private:
  static void OnReply(void* context, u32 flags, s32 error, const char* fullName, const char* host, u16 port,
                      u16 txtLength, const u8* txt);
};

class CNetZeroConfServiceBrowserImp : public INetZeroConfServiceBrowserImp {
 public:
  struct TServiceInfo_ {
    char mServiceName[1009] = {};
    char mFullName[1009] = {};
    CNetZeroConfServiceResolve mResolve;
    TServiceInfo mRecord;
  };

  explicit CNetZeroConfServiceBrowserImp(const TDelegate& owner);
  ~CNetZeroConfServiceBrowserImp() override;
  int Browse(const char* domain, const char* type) override;
  void Stop() override;
  void Remove(const char* fullName);
  void ClearAllServicesFound();
  int UpdateTask(int, qotTask, dtl::any_ptr&);
  // The read callback: processes what the library has for the browse.
  void CallBackRead();

  bool IsBrowsing() const { return mBrowsing != 0; }
  u32 GetFoundCount() const { return mFound.size(); }
  u32 GetPublishedCount() const { return mPublished.size(); }

 private:
  static void OnBrowseReply(void* context, u32 flags, s32 error, const char* name, const char* type,
                            const char* domain);
  void Unpublish(TServiceInfo* record);
  bool IsPublished(const TServiceInfo* record) const;

  u8 mBrowsing = 0;
  TDnsSdRef mRef = nullptr;
  dtl::vector<TServiceInfo*> mPublished;
  dtl::vector<TServiceInfo_*> mFound;
  qotTask mTask;
};

class CNetZeroConfServiceImp : public INetZeroConfServiceImp {
 public:
  static constexpr s32 kRefreshMs = 1000;
  static constexpr s32 kRefreshChecks = 10;

  explicit CNetZeroConfServiceImp(const TDelegate& owner);
  ~CNetZeroConfServiceImp() override;
  int Register(s32 port, const char* domain, const char* type, const char* name, const char* host,
               CPropTable* userData) override;
  void Unregister() override;
  int UpdateTask(int, qotTask, dtl::any_ptr&);
  void CallBackRead();
  bool IsRegistered() const { return mRegistered != 0; }
  // Whether the table changed since it was last published, and the refresh that follows.
  void RefreshTxt();

 private:
  static void OnRegisterReply(void* context, u32 flags, s32 error);
  bool TableChanged() const;

  qot::TTimeOut mTimeOut;
  u8 mRegistered = 0;
  TDnsSdRef mRef = nullptr;
  qotTask mTask;
  CPropTable* mUserData = nullptr;
  u32 mLayoutCounter = 0;
  u32 mValueCounter = 0;
};

}  // namespace qoz::sal
