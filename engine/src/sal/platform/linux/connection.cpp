// The network connection type from the machine's interfaces, and the manager that follows it.
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sal/clock.h"
#include "sal/connection.h"
#include "sal/crt.h"

namespace qoz::sal {

namespace {

// Mobile broadband modems announce themselves as "wwan" devices.
bool IsMobileInterface(const char* name) {
  char path[512];
  if (SPrintf(path, s32(sizeof(path)), "/sys/class/net/%s/uevent", name) >= s32(sizeof(path))) return false;
  FILE* f = std::fopen(path, "re");
  if (!f) return false;
  bool mobile = false;
  char line[256];
  while (!mobile && std::fgets(line, sizeof(line), f)) mobile = std::strncmp(line, "DEVTYPE=wwan", 12) == 0;
  std::fclose(f);
  return mobile;
}

EConnectionType Probe() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return CONNECTION_UNKNOWN;
  bool local = false, mobile = false;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || !a->ifa_name) continue;
    if (a->ifa_addr->sa_family != AF_INET && a->ifa_addr->sa_family != AF_INET6) continue;
    const unsigned flags = a->ifa_flags;
    if ((flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
    if (IsMobileInterface(a->ifa_name))
      mobile = true;
    else
      local = true;
  }
  freeifaddrs(list);
  // Like the phone, a local network wins over mobile data.
  if (local) return CONNECTION_WIFI;
  return mobile ? CONNECTION_CELLULAR : CONNECTION_NONE;
}

bool Forced(EConnectionType& type) {
  const char* forced = std::getenv("QOZ_CONNECTION_TYPE");
  if (!forced || !*forced) return false;
  switch (AtoI(forced)) {
    case CONNECTION_NONE: type = CONNECTION_NONE; break;
    case CONNECTION_WIFI: type = CONNECTION_WIFI; break;
    case CONNECTION_CELLULAR: type = CONNECTION_CELLULAR; break;
    default: type = CONNECTION_UNKNOWN; break;
  }
  return true;
}

}  // namespace

EConnectionType ProbeConnectionType() {
  EConnectionType forced;
  if (Forced(forced)) return forced;
  static EConnectionType cached = CONNECTION_UNKNOWN;
  static u64 probedAt = 0;
  static bool probed = false;
  const u64 now = GetTickMs();
  if (!probed || now - probedAt >= 1000) {
    cached = Probe();
    probedAt = now;
    probed = true;
  }
  return cached;
}

namespace {

struct TReachability {
  bool mStarted = false;
  EConnectionType mType = CONNECTION_UNKNOWN;
  std::vector<IConnectionListener*> mListeners;
};

TReachability& Reach() {
  static TReachability reach;
  return reach;
}

bool IsListening(const TReachability& r, IConnectionListener* listener) {
  for (IConnectionListener* l : r.mListeners)
    if (l == listener) return true;
  return false;
}

}  // namespace

void ReachabilityCreate() {
  TReachability& r = Reach();
  if (!r.mStarted) r = TReachability();
}

void ReachabilityStart() {
  TReachability& r = Reach();
  r.mListeners.clear();
  r.mListeners.reserve(8);
  r.mStarted = true;
  r.mType = ProbeConnectionType();
}

void ReachabilityStop() {
  TReachability& r = Reach();
  r.mStarted = false;
  r.mListeners.clear();
}

bool IsReachabilityStarted() { return Reach().mStarted; }

void ReachabilityPoll() {
  TReachability& r = Reach();
  if (!r.mStarted) return;
  const EConnectionType type = ProbeConnectionType();
  if (type == r.mType) return;
  r.mType = type;
  // The listeners of this change are those registered now; each is called only while it is still
  // registered, so one that a listener removes (and may free) is never reached.
  const std::vector<IConnectionListener*> pass = r.mListeners;
  for (IConnectionListener* listener : pass) {
    if (IsListening(r, listener)) listener->OnConnectionChanged(type);
  }
}

EConnectionType GetConnectionType() {
  EConnectionType forced;
  if (Forced(forced)) return forced;
  return Reach().mType;
}

void AddConnectionListener(IConnectionListener* listener) {
  if (!listener) return;
  RemoveConnectionListener(listener);
  Reach().mListeners.push_back(listener);
}

void RemoveConnectionListener(IConnectionListener* listener) {
  TReachability& r = Reach();
  for (auto it = r.mListeners.begin(); it != r.mListeners.end(); ++it) {
    if (*it == listener) {
      r.mListeners.erase(it);
      return;
    }
  }
}

}  // namespace qoz::sal
