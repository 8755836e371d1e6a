// Socket calls on Linux descriptors.
#include "sal/net/socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace qoz::sal {

namespace {

int Classify(ssize_t result) {
  if (result >= 0) return int(result);
  return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kSockWouldBlock : kSockError;
}

sockaddr_in MakeAddress(u32 address, u16 port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = port;
  return a;
}

}  // namespace

int SockOpen(int kind) {
  switch (kind) {
    case SOCKET_KIND_TCP: return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    case SOCKET_KIND_UDP: return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    case SOCKET_KIND_ICMP: return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    default: return -1;
  }
}

void SockClose(int fd) {
  if (fd >= 0) ::close(fd);
}

bool SetNonBlocking(int fd, bool flag) {
  int on = flag ? 1 : 0;
  return fd >= 0 && ::ioctl(fd, FIONBIO, &on) == 0;
}

int GetPendingBytes(int fd) {
  int n = 0;
  if (fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0) return -1;
  return n;
}

bool SetNoDelay(int fd, bool flag) {
  int on = flag ? 1 : 0;
  return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) == 0;
}

bool SetBufferSize(int fd, int which, int bytes) {
  const int option = which == 1 ? SO_SNDBUF : SO_RCVBUF;
  return ::setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof(bytes)) == 0;
}

bool SetReuseAddress(int fd, bool flag) {
  int on = flag ? 1 : 0;
  return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0;
}

bool SockBind(int fd, u32 address, u16 port) {
  sockaddr_in a = MakeAddress(address, port);
  return ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
}

u16 SockLocalPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

bool SockListen(int fd, int backlog) { return ::listen(fd, backlog) == 0; }

int SockAccept(int fd, u32* address, u16* port) {
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  const int accepted = ::accept4(fd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
  if (accepted >= 0) {
    if (address) *address = a.sin_addr.s_addr;
    if (port) *port = a.sin_port;
  }
  return accepted;
}

int SockConnect(int fd, u32 address, u16 port) {
  sockaddr_in a = MakeAddress(address, port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) return SOCK_CONNECT_DONE;
  return (errno == EINPROGRESS || errno == EINTR) ? SOCK_CONNECT_PENDING : SOCK_CONNECT_FAILED;
}

int SockConnectResult(int fd) {
  pollfd p{fd, POLLOUT, 0};
  const int n = ::poll(&p, 1, 0);
  if (n < 0) return SOCK_CONNECT_FAILED;
  if (n == 0) return SOCK_CONNECT_PENDING;
  int error = 0;
  socklen_t len = sizeof(error);
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return SOCK_CONNECT_FAILED;
  return (p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLOUT) ? SOCK_CONNECT_FAILED : SOCK_CONNECT_DONE;
}

int SockSend(int fd, const void* data, int length) {
  if (length < 0) return kSockError;
  return Classify(::send(fd, data, size_t(length), MSG_NOSIGNAL));
}

int SockRecv(int fd, void* buffer, int length) {
  if (length < 0) return kSockError;
  return Classify(::recv(fd, buffer, size_t(length), 0));
}

int SockSendTo(int fd, const void* data, int length, u32 address, u16 port) {
  if (length < 0) return kSockError;
  sockaddr_in a = MakeAddress(address, port);
  return Classify(::sendto(fd, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
}

int SockRecvFrom(int fd, void* buffer, int length, u32* address, u16* port) {
  if (length < 0) return kSockError;
  sockaddr_in a{};
  socklen_t len = sizeof(a);
  const int n = Classify(::recvfrom(fd, buffer, size_t(length), 0, reinterpret_cast<sockaddr*>(&a), &len));
  if (n >= 0) {
    if (address) *address = a.sin_addr.s_addr;
    if (port) *port = a.sin_port;
  }
  return n;
}

namespace {

// What one segmented send may carry: the count older kernels accept, a total that stays inside one
// IPv4 datagram's payload, and segments that fit an Ethernet frame (the kernel refuses a segment
// larger than the path allows, where a lone datagram would be fragmented instead).
constexpr int kMaxSegments = 64;
constexpr int kMaxSegmentedBytes = 65507;
constexpr int kMaxSegmentSize = 1472;
constexpr int kSendsPerCall = 16;

// Datagrams [first, end) that can leave as one segmented send.
int SegmentRun(const TSockDatagram* d, int first, int count) {
  const int size = d[first].length;
  int total = size, end = first + 1;
  if (size <= 0 || size > kMaxSegmentSize) return end;
  while (end < count && end - first < kMaxSegments && d[end].address == d[first].address &&
         d[end].port == d[first].port && d[end].length > 0 && d[end].length <= size &&
         total + d[end].length <= kMaxSegmentedBytes) {
    total += d[end].length;
    ++end;
    if (d[end - 1].length < size) break;  // only the last segment may be shorter
  }
  return end;
}

}  // namespace

int SockSendBatch(int fd, const TSockDatagram* datagrams, int count, bool* segmented) {
  if (count <= 0) return 0;
  mmsghdr messages[kSendsPerCall];
  sockaddr_in addresses[kSendsPerCall];
  iovec pieces[kSendsPerCall * kMaxSegments];
  alignas(cmsghdr) char controls[kSendsPerCall][CMSG_SPACE(sizeof(u16))];
  int firsts[kSendsPerCall + 1];
  int done = 0;
  while (done < count) {
    // One system call for up to kSendsPerCall sends, each one datagram or one segmented run.
    int sends = 0, next = done, iovs = 0;
    while (next < count && sends < kSendsPerCall) {
      const int end = segmented && *segmented ? SegmentRun(datagrams, next, count) : next + 1;
      mmsghdr& m = messages[sends];
      m = mmsghdr{};
      addresses[sends] = MakeAddress(datagrams[next].address, datagrams[next].port);
      m.msg_hdr.msg_name = &addresses[sends];
      m.msg_hdr.msg_namelen = sizeof(sockaddr_in);
      m.msg_hdr.msg_iov = &pieces[iovs];
      for (int i = next; i < end; ++i)
        pieces[iovs++] = iovec{const_cast<void*>(datagrams[i].data), size_t(datagrams[i].length)};
      m.msg_hdr.msg_iovlen = size_t(end - next);
      if (end - next > 1) {
        m.msg_hdr.msg_control = controls[sends];
        m.msg_hdr.msg_controllen = sizeof(controls[sends]);
        cmsghdr* c = CMSG_FIRSTHDR(&m.msg_hdr);
        c->cmsg_level = SOL_UDP;
        c->cmsg_type = UDP_SEGMENT;
        c->cmsg_len = CMSG_LEN(sizeof(u16));
        const u16 size = u16(datagrams[next].length);
        std::memcpy(CMSG_DATA(c), &size, sizeof(size));
      }
      firsts[sends++] = next;
      next = end;
    }
    firsts[sends] = next;
    const int sent = ::sendmmsg(fd, messages, unsigned(sends), MSG_NOSIGNAL);
    if (sent > 0) {
      done = firsts[sent];
      continue;
    }
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return done ? done : kSockWouldBlock;
    // A device or kernel without segmentation offload: send each datagram alone from here on.
    if (segmented && *segmented && firsts[1] - firsts[0] > 1 &&
        (error == EIO || error == EINVAL || error == ENOPROTOOPT || error == EOPNOTSUPP)) {
      *segmented = false;
      continue;
    }
    return done ? done : kSockError;
  }
  return done;
}

bool SockSetCoalescedReceive(int fd, bool flag) {
  int on = flag ? 1 : 0;
  return ::setsockopt(fd, SOL_UDP, UDP_GRO, &on, sizeof(on)) == 0;
}

int SockRecvBatch(int fd, u8* buffer, int slotSize, int slots, TSockReceived* out) {
  constexpr int kMaxSlots = 64;
  if (!buffer || slotSize <= 0 || slots <= 0 || !out) return kSockError;
  if (slots > kMaxSlots) slots = kMaxSlots;
  mmsghdr messages[kMaxSlots];
  sockaddr_in addresses[kMaxSlots];
  iovec vectors[kMaxSlots];
  alignas(cmsghdr) char controls[kMaxSlots][CMSG_SPACE(sizeof(int))];
  for (int i = 0; i < slots; ++i) {
    vectors[i] = iovec{buffer + size_t(i) * size_t(slotSize), size_t(slotSize)};
    messages[i] = mmsghdr{};
    messages[i].msg_hdr.msg_name = &addresses[i];
    messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    messages[i].msg_hdr.msg_iov = &vectors[i];
    messages[i].msg_hdr.msg_iovlen = 1;
    messages[i].msg_hdr.msg_control = controls[i];
    messages[i].msg_hdr.msg_controllen = sizeof(controls[i]);
  }
  const int n = ::recvmmsg(fd, messages, unsigned(slots), MSG_DONTWAIT, nullptr);
  if (n < 0) return Classify(n);
  for (int i = 0; i < n; ++i) {
    const msghdr& h = messages[i].msg_hdr;
    TSockReceived& r = out[i];
    r.length = (h.msg_flags & MSG_TRUNC) ? 0 : int(messages[i].msg_len);
    r.segment = r.length;
    r.address = addresses[i].sin_addr.s_addr;
    r.port = addresses[i].sin_port;
    for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), c)) {
      if (c->cmsg_level != SOL_UDP || c->cmsg_type != UDP_GRO) continue;
      int size = 0;
      std::memcpy(&size, CMSG_DATA(c), sizeof(size));
      if (size > 0 && size < r.length) r.segment = size;
    }
  }
  return n;
}

bool SockShutdownSend(int fd) { return ::shutdown(fd, SHUT_WR) == 0; }

bool SockJoinMulticast(int fd, u32 group) {
  ip_mreq m{};
  m.imr_multiaddr.s_addr = group;
  m.imr_interface.s_addr = htonl(INADDR_ANY);
  return ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof(m)) == 0;
}

bool SockSetMulticastLoop(int fd, bool flag) {
  unsigned char on = flag ? 1 : 0;
  return ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof(on)) == 0;
}

bool SetReusePort(int fd, bool flag) {
  int on = flag ? 1 : 0;
  return ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on)) == 0;
}

bool SockSetMulticastTtl(int fd, int ttl) {
  unsigned char value = static_cast<unsigned char>(ttl);
  return ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &value, sizeof(value)) == 0;
}

bool SockSetReceiveDestination(int fd, bool flag) {
  int on = flag ? 1 : 0;
  return ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on)) == 0;
}

int SockRecvFromTo(int fd, void* buffer, int length, u32* address, u16* port, u32* destination) {
  if (length < 0) return kSockError;
  sockaddr_in a{};
  iovec io{buffer, size_t(length)};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr h{};
  h.msg_name = &a;
  h.msg_namelen = sizeof(a);
  h.msg_iov = &io;
  h.msg_iovlen = 1;
  h.msg_control = control;
  h.msg_controllen = sizeof(control);
  const int n = Classify(::recvmsg(fd, &h, 0));
  if (n < 0) return n;
  if (address) *address = a.sin_addr.s_addr;
  if (port) *port = a.sin_port;
  if (destination) {
    *destination = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c))
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info{};
        std::memcpy(&info, CMSG_DATA(c), sizeof(info));
        *destination = info.ipi_addr.s_addr;
      }
  }
  return (h.msg_flags & MSG_TRUNC) ? 0 : n;
}

int OpenWakeDescriptor() { return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

void RaiseWakeDescriptor(int fd) {
  const uint64_t one = 1;
  if (fd >= 0) (void)!::write(fd, &one, sizeof(one));
}

void ClearWakeDescriptor(int fd) {
  uint64_t count = 0;
  if (fd >= 0) (void)!::read(fd, &count, sizeof(count));
}

int SockWait(const int* fds, int count, bool forWrite, int timeoutMs) {
  constexpr int kMaxWait = 8;
  if (!fds || count <= 0 || count > kMaxWait) return kSockError;
  pollfd p[kMaxWait] = {};
  for (int i = 0; i < count; ++i) p[i] = pollfd{fds[i], short(forWrite ? POLLOUT : POLLIN), 0};
  int n;
  do {
    n = ::poll(p, nfds_t(count), timeoutMs < 0 ? -1 : timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return kSockError;
  if (n == 0) return kSockWouldBlock;
  for (int i = 0; i < count; ++i)
    if (p[i].revents) return i;
  return kSockWouldBlock;
}

int SockCheckReadable(TSockReadiness* entries, int count) {
  constexpr int kPerCall = 256;
  if (!entries || count < 0) return kSockError;
  pollfd p[kPerCall];
  int ready = 0;
  for (int first = 0; first < count; first += kPerCall) {
    const int n = count - first < kPerCall ? count - first : kPerCall;
    for (int i = 0; i < n; ++i) {
      entries[first + i].ready = 0;
      p[i] = pollfd{entries[first + i].fd, POLLIN, 0};
    }
    int r;
    do {
      r = ::poll(p, nfds_t(n), 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
      for (int i = 0; i < count; ++i) entries[i].ready = 1;
      return kSockError;
    }
    if (r == 0) continue;
    for (int i = 0; i < n; ++i)
      if (p[i].revents) {
        entries[first + i].ready = 1;
        ++ready;
      }
  }
  return ready;
}

int SockWaitReadable(TSockReadiness* entries, int count, int timeoutMs) {
  constexpr int kMaxWait = 256;
  if (!entries || count < 0 || count > kMaxWait) return kSockError;
  pollfd p[kMaxWait];
  for (int i = 0; i < count; ++i) {
    entries[i].ready = 0;
    p[i] = pollfd{entries[i].fd, POLLIN, 0};
  }
  int r;
  do {
    r = ::poll(p, nfds_t(count), timeoutMs < 0 ? -1 : timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return r < 0 ? kSockError : 0;
  for (int i = 0; i < count; ++i) entries[i].ready = p[i].revents ? 1 : 0;
  return r;
}

bool ParseIPv4(const char* text, u32* address) {
  in_addr a{};
  if (!text || ::inet_pton(AF_INET, text, &a) != 1) return false;
  if (address) *address = a.s_addr;
  return true;
}

void FormatIPv4(u32 address, char* out, s32 capacity) {
  if (!out || capacity <= 0) return;
  in_addr a{};
  a.s_addr = address;
  if (!::inet_ntop(AF_INET, &a, out, socklen_t(capacity))) out[0] = 0;
}

bool GetSecureRandom(void* out, u32 length) {
  u8* bytes = static_cast<u8*>(out);
  u32 done = 0;
  while (done < length) {
    const ssize_t n = ::getrandom(bytes + done, length - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += u32(n);
  }
  return true;
}

u16 HostToNet16(u16 value) { return htons(value); }
u16 NetToHost16(u16 value) { return ntohs(value); }

}  // namespace qoz::sal
