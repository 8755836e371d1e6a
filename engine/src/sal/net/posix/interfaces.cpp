// The platform network layer's start and the interface tables, read from getifaddrs.
#include "sal/net/interfaces.h"

#include <ifaddrs.h>
#include <signal.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "sal/crt.h"
#include "sal/net/resolver.h"
#include "sal/net/socket.h"

namespace qoz::sal {

namespace {

struct TInterface {
  std::string name;
  std::string address;
  std::string link;
  u32 raw = 0;
  bool loopback = false;
};

TInterface gTable[kMaxInterfaces];
u32 gCount = 0;
int gStarts = 0;

// The name without an alias suffix.
std::string BaseName(const char* name) {
  std::string base = name ? name : "";
  const size_t colon = base.find(':');
  if (colon != std::string::npos) base.resize(colon);
  return base;
}

void Record(const char* name, const char* address, u32 raw, bool loopback) {
  const std::string base = BaseName(name);
  for (u32 i = 0; i < gCount; ++i)
    if (gTable[i].name == base) return;
  if (gCount >= kMaxInterfaces) return;
  TInterface& t = gTable[gCount++];
  t.name = base;
  t.address = address;
  t.link.clear();
  t.raw = raw;
  t.loopback = loopback;
}

}  // namespace

int NetInit() {
  // TLS writes go through OpenSSL's own socket calls, which cannot ask the system not to raise
  // SIGPIPE: a peer that closes first would end the whole program. A handler the program set
  // itself is left alone.
  struct sigaction current {};
  if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
  if (gStarts++ == 0) {
    ClearInterfaceTables();
    ReadInterfaceAddresses();
    ReadInterfaceLinkAddresses();
  }
  return 1;
}

void NetShutdown() {
  if (gStarts <= 0) return;
  if (--gStarts == 0) FreeInterfaceTables();
}

void ClearInterfaceTables() { gCount = 0; }

void FreeInterfaceTables() {
  for (TInterface& t : gTable) t = TInterface();
  gCount = 0;
}

void ReadInterfaceAddresses() {
  gCount = 0;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    std::fprintf(stderr, "getifaddrs failed: %s\n", std::strerror(errno));
    return;
  }
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || !a->ifa_name || a->ifa_addr->sa_family != AF_INET) continue;
    if (!(a->ifa_flags & IFF_UP)) continue;
    const u32 raw = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
    char text[INET_ADDRSTRLEN];
    FormatIPv4(raw, text, s32(sizeof(text)));
    Record(a->ifa_name, text, raw, (a->ifa_flags & IFF_LOOPBACK) != 0);
  }
  ::freeifaddrs(list);
}

void ReadInterfaceLinkAddresses() {
  for (u32 i = 0; i < gCount; ++i) gTable[i].link.clear();
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || !a->ifa_name || a->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<sockaddr_ll*>(a->ifa_addr);
    if (link->sll_halen != 6) continue;
    const std::string base = BaseName(a->ifa_name);
    for (u32 i = 0; i < gCount; ++i) {
      if (gTable[i].name != base || !gTable[i].link.empty()) continue;
      char text[18];
      const unsigned char* b = link->sll_addr;
      std::snprintf(text, sizeof(text), "%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
      gTable[i].link = text;
      break;
    }
  }
  ::freeifaddrs(list);
}

void SetInterfaceTables(const TInterfaceEntry* entries, u32 count) {
  FreeInterfaceTables();
  for (u32 i = 0; entries && i < count; ++i) {
    u32 raw = 0;
    ParseIPv4(entries[i].address, &raw);
    Record(entries[i].name, entries[i].address ? entries[i].address : "", raw, entries[i].loopback);
  }
}

u32 GetInterfaceCount() { return gCount; }
const char* GetInterfaceName(u32 index) { return index < gCount ? gTable[index].name.c_str() : nullptr; }
const char* GetInterfaceAddress(u32 index) { return index < gCount ? gTable[index].address.c_str() : nullptr; }
const char* GetInterfaceLinkAddress(u32 index) { return index < gCount ? gTable[index].link.c_str() : nullptr; }

int GetLocalIpAddressList(char* buffer, s32 capacity) {
  if (!buffer || capacity <= 0) return 1;
  buffer[0] = 0;
  s32 used = 0;
  for (u32 i = 0; i < gCount; ++i) {
    const TInterface& t = gTable[i];
    if (t.address.empty()) break;
    if (t.loopback) continue;
    const s32 need = s32(t.address.size()) + (used ? 1 : 0);
    if (used + need >= capacity) break;
    if (used) buffer[used++] = ';';
    std::memcpy(buffer + used, t.address.data(), t.address.size());
    used += s32(t.address.size());
    buffer[used] = 0;
  }
  return 1;
}

bool GetHostName(char* buffer, s32 capacity) {
  if (!buffer || capacity <= 0) return false;
  if (::gethostname(buffer, size_t(capacity)) != 0) return false;
  buffer[capacity - 1] = 0;
  return true;
}

bool GetLocalIpAddress(char* buffer, s32 capacity) {
  char host[1025];
  if (!GetHostName(host, s32(sizeof(host)))) return false;
  u32 address = 0;
  if (!ResolveIPv4(host, &address)) return false;
  char text[INET_ADDRSTRLEN];
  FormatIPv4(address, text, s32(sizeof(text)));
  if (!*text || StrLen(text) >= u32(capacity)) return false;
  StrCopy(buffer, capacity, text);
  return true;
}

}  // namespace qoz::sal
