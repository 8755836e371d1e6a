// The network connection type from the machine's interfaces.
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

EConnectionType GetConnectionType() {
  if (const char* forced = std::getenv("QOZ_CONNECTION_TYPE"); forced && *forced) {
    switch (AtoI(forced)) {
      case CONNECTION_NONE: return CONNECTION_NONE;
      case CONNECTION_WIFI: return CONNECTION_WIFI;
      case CONNECTION_CELLULAR: return CONNECTION_CELLULAR;
      default: return CONNECTION_UNKNOWN;
    }
  }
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

}  // namespace qoz::sal
