#pragma once
// The two configuration records of the servers' content-delivery and dynamic-DNS sections, each
// read from a dictionary cell by Load. The clients that use them (the CDN HTTP client, the
// dynamic-DNS client) are not part of this build: the records are read and kept.
#include "qot/dtl/string.h"
#include "qot/strings/HashString.h"
#include "res/resLock.h"

namespace qoz::com::kit {

class CDN_Http {
 public:
  struct TConfigCDN {
    // "Server", "DirUri" and "IpUri" each keep at most this many characters.
    static constexpr u32 kMaxPart = 1023;

    dtl::string mDirUrl;
    dtl::string mIpUrl;

    // "http://" + "Server" + "DirUri" and "http://" + "Server" + "IpUri", joined as they stand; a
    // "Server" that already names its scheme ("http://" or "https://") keeps it. A missing text
    // counts as empty.
    void Load(const resLock& config);
  };
};

class DynDNS {
 public:
  struct TConfigDynDNS {
    static constexpr u32 kMaxPassword = 255;

    // A secret: never logged.
    qot::HashStringCS mPassword;
    bool mNoInternet = false;

    // Absent keys leave their field as it is.
    void Load(const resLock& config);
  };
};

}  // namespace qoz::com::kit
