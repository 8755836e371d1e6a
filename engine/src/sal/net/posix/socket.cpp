// Socket calls on Linux descriptors.
#include "sal/net/socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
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
  const bool ok = ::setsockopt(fd, SOL_SOCKET, option, &bytes, sizeof(bytes)) == 0;
  int value = 0;
  socklen_t len = sizeof(value);
  ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &value, &len);
  len = sizeof(value);
  ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, &len);
  return ok;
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

int SockAccept(int fd) { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }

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

u16 HostToNet16(u16 value) { return htons(value); }
u16 NetToHost16(u16 value) { return ntohs(value); }

}  // namespace qoz::sal
