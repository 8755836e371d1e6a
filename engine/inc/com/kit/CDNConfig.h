#pragma once
// The two configuration records of the servers' content-delivery and dynamic-DNS sections, each
// read from a dictionary cell by Load. The content-delivery client is CDN_Http (its record,
// CDN_Http::TConfigCDN, is declared there); the dynamic-DNS client is DynDNS.h.
#include "com/kit/CDN_Http.h"
#include "qot/dtl/string.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::com::kit {

class DynDNS {
 public:
  struct TConfigDynDNS {
    static constexpr u32 kMaxPassword = 255;

    // A secret: never logged.
    qot::HashStringCS mPassword;
    bool mNoInternet = false;
    // The dynamic-DNS service ("Server": "http://" joined to it unless it names its scheme); empty
    // when none is configured.
    dtl::string mServer;

    // Absent keys leave their field as it is.
    void Load(const resLock& config);
  };

  // The dynamic-DNS client (DynDNS.cpp): one update at a time of a name's address on the service,
  // POST <Server>/dyndns/update {"hostname", "myip", "password"} answered {"status": 0 or 1,
  // "result": "good", "nochg", "badauth", "notfqdn", "nohost", "abuse", "badip" or "911"}; and
  // lookups of a name, through the service (GET <Server>/dyndns/resolve?resource=<name> answered
  // {"status": 0, "address": "a.b.c.d"}) or, without a service, through the system resolver. The
  // owner runs one step per update of its own.
  enum EResult : s32 {
    kResultGood = 0,
    kResultNoChange = 1,
    kResultUnreachable = 2,
    kResultServerFailure = 3,
    // The two the service will always answer the same way: the owner stops asking.
    kResultBadAuth = 4,
    kResultBadAnswer = 5,
    kResultRefusedName = 6,
  };
  static constexpr u32 kMaxName = 255;
  static constexpr u32 kMaxIpText = 63;

  DynDNS();
  ~DynDNS();
  DynDNS(const DynDNS&) = delete;
  DynDNS& operator=(const DynDNS&) = delete;

  void SetConfig(const TConfigDynDNS& config);
  // Starts an update; false (and done at once with kResultUnreachable, or kResultRefusedName for a
  // name or address that cannot be sent) when it cannot start.
  bool UpdateHostIP(const char* name, const char* ip, const char* password);
  // One step: collects what finished.
  void Update();
  bool IsRunning() const;
  bool IsCompleted() const;
  bool WasSuccessful() const;
  s32 GetResultCode() const;

  // A lookup of the name; the last address found stays readable until the next one is found.
  bool StartResolve(const char* name);
  bool IsResolving() const;
  // The address found (host order) by the last lookup that succeeded; false when none has.
  bool GetResolved(u32* address) const;

  // The service's answers, as their texts: the result code of an update answer, and the address of a
  // lookup answer (false for anything else, or an address that is not a dotted IPv4 text).
  static s32 ReadUpdateAnswer(const char* text, u32 length);
  static bool ReadResolveAnswer(const char* text, u32 length, u32* address);

  struct TData;

 private:
  TData* mData;
};

}  // namespace qoz::com::kit
