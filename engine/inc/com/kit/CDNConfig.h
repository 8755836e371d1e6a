#pragma once
// The two configuration records of the servers' content-delivery and dynamic-DNS sections, each
// read from a dictionary cell by Load. The content-delivery client is CDN_Http (its record,
// CDN_Http::TConfigCDN, is declared there); the dynamic-DNS client is not part of this build: its
// record is read and kept.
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

    // Absent keys leave their field as it is.
    void Load(const resLock& config);
  };
};

}  // namespace qoz::com::kit
