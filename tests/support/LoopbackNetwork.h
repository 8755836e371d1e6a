#pragma once
// A machine whose only network is loop-back: this process leaves the machine's network for a private
// one (a network namespace) holding only "lo", brought up with multicast and a route for the
// multicast groups, so discovery's announcements and the joins that follow go over 127.0.0.1. Every
// process it starts afterwards (posix_spawn, fork) lives there too, and nothing outside hears them.
// Call it from the test's main thread before any other thread starts: a namespace belongs to the
// thread that made it.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qoz::test {

// Null once the process is on its own loop-back-only network; else why it could not get there (the
// caller skips with it). Only the first call acts; later ones answer as it did.
inline const char* EnterLoopbackOnlyNetwork() {
  static std::string why;
  static bool tried = false;
  if (tried) return why.empty() ? nullptr : why.c_str();
  tried = true;
  if (::unshare(CLONE_NEWNET) != 0) {
    why = std::string("a private network namespace cannot be made here (unshare: ") + std::strerror(errno) +
          "; it needs root or CAP_SYS_ADMIN)";
    return why.c_str();
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    why = std::string("no socket in the private network: ") + std::strerror(errno);
    return why.c_str();
  }
  ifreq lo{};
  std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = ::ioctl(fd, SIOCGIFFLAGS, &lo) == 0;
  lo.ifr_flags = short(lo.ifr_flags | IFF_UP | IFF_MULTICAST);
  ok = ok && ::ioctl(fd, SIOCSIFFLAGS, &lo) == 0;
  if (!ok) why = std::string("loop-back cannot be brought up in the private network: ") + std::strerror(errno);
  // 224.0.0.0/4 through "lo": without it a multicast send or join finds no interface.
  rtentry route{};
  auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
  auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
  auto* gateway = reinterpret_cast<sockaddr_in*>(&route.rt_gateway);
  dst->sin_family = mask->sin_family = gateway->sin_family = AF_INET;
  dst->sin_addr.s_addr = htonl(0xE0000000u);
  mask->sin_addr.s_addr = htonl(0xF0000000u);
  route.rt_flags = RTF_UP;
  char device[] = "lo";
  route.rt_dev = device;
  if (ok && ::ioctl(fd, SIOCADDRT, &route) != 0 && errno != EEXIST) {
    ok = false;
    why = std::string("no multicast route in the private network: ") + std::strerror(errno);
  }
  ::close(fd);
  return ok ? nullptr : why.c_str();
}

// The names of the interfaces this process sees that are up with an IPv4 address, joined by " ".
inline std::string InterfacesUp() {
  std::string names;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return names;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
    if (!names.empty()) names += " ";
    names += a->ifa_name;
  }
  ::freeifaddrs(list);
  return names;
}

}  // namespace qoz::test
