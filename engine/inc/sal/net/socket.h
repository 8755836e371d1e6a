#pragma once
// Plain socket calls over Linux descriptors. Addresses and ports are in network byte order, as the
// system gives them. Transfers answer the byte count, kSockWouldBlock when the call would block, or
// kSockError; a stream receive answers 0 when the peer closed.
#include "sal/types.h"

namespace qoz::sal {

constexpr int kSockWouldBlock = -2;
constexpr int kSockError = -1;

enum ESocketKind : int {
  SOCKET_KIND_TCP = 0,
  SOCKET_KIND_UDP = 1,
  // Unprivileged ICMP echo ("ping" datagram socket): Linux allows it only to the groups named in
  // net.ipv4.ping_group_range.
  SOCKET_KIND_ICMP = 2,
};

// A new IPv4 descriptor (close-on-exec), or -1.
int SockOpen(int kind);
void SockClose(int fd);

bool SetNonBlocking(int fd, bool flag);
// Bytes the system holds for reading, or -1 when the count cannot be read.
int GetPendingBytes(int fd);
bool SetNoDelay(int fd, bool flag);
// which = 1: the send buffer, otherwise the receive buffer.
bool SetBufferSize(int fd, int which, int bytes);
bool SetReuseAddress(int fd, bool flag);

bool SockBind(int fd, u32 address, u16 port);
// The bound port, host order; 0 when unknown.
u16 SockLocalPort(int fd);
bool SockListen(int fd, int backlog);
// A connected descriptor waiting on a listening one, or -1 when none waits. The peer's address and
// port go to those given.
int SockAccept(int fd, u32* address = nullptr, u16* port = nullptr);

enum ESockConnect : int { SOCK_CONNECT_FAILED = -1, SOCK_CONNECT_PENDING = 0, SOCK_CONNECT_DONE = 1 };
// Starts a non-blocking connection.
int SockConnect(int fd, u32 address, u16 port);
// Where a started connection stands.
int SockConnectResult(int fd);

int SockSend(int fd, const void* data, int length);
int SockRecv(int fd, void* buffer, int length);
int SockSendTo(int fd, const void* data, int length, u32 address, u16 port);
int SockRecvFrom(int fd, void* buffer, int length, u32* address, u16* port);
bool SockShutdownSend(int fd);

// One datagram of a batch send.
struct TSockDatagram {
  const void* data;
  int length;
  u32 address;
  u16 port;
};
// Sends datagrams in order with as few system calls as the system allows: a run to one destination
// whose datagrams share a size (the last may be shorter) leaves as one segmented send while
// *segmented is true, and *segmented turns false for good when the system refuses that. Each
// datagram still travels alone. Answers how many the system took from the front before it stopped
// (a full buffer or an error), or kSockWouldBlock / kSockError when it took none.
int SockSendBatch(int fd, const TSockDatagram* datagrams, int count, bool* segmented);

// Lets the system hand over several datagrams of one sender in one receive (see SockRecvBatch).
bool SockSetCoalescedReceive(int fd, bool flag);
// What one slot of a batch receive holds: length bytes from one sender, which are datagrams of
// `segment` bytes each (the last may be shorter) when the system coalesced them, else one datagram
// (segment == length). A datagram cut short by its slot is reported with length 0.
struct TSockReceived {
  int length;
  int segment;
  u32 address;
  u16 port;
};
// Receives into up to `slots` slots of slotSize bytes laid end to end in buffer. Answers how many
// slots were filled, kSockWouldBlock when nothing waits, or kSockError.
int SockRecvBatch(int fd, u8* buffer, int slotSize, int slots, TSockReceived* out);

bool SockJoinMulticast(int fd, u32 group);
bool SockSetMulticastLoop(int fd, bool flag);
// Lets several sockets (of this or other processes) bind the same port and each receive the
// group's datagrams.
bool SetReusePort(int fd, bool flag);
bool SockSetMulticastTtl(int fd, int ttl);
// Has each received datagram carry the address it was sent to (see SockRecvFromTo).
bool SockSetReceiveDestination(int fd, bool flag);
// SockRecvFrom, and the datagram's destination address (0 when the system did not say). A datagram
// longer than the buffer is dropped and answered with length 0.
int SockRecvFromTo(int fd, void* buffer, int length, u32* address, u16* port, u32* destination);

// A descriptor that turns readable when raised and stays so until cleared (an event counter);
// -1 when none can be made. Closed with SockClose.
int OpenWakeDescriptor();
void RaiseWakeDescriptor(int fd);
void ClearWakeDescriptor(int fd);

// Waits until one of the descriptors can be read (or written, with forWrite), a hang-up or an
// error counting as ready: the index of the first ready one, kSockWouldBlock when the time ran
// out (timeoutMs < 0: no limit), kSockError when the wait failed. At most 8 descriptors.
int SockWait(const int* fds, int count, bool forWrite, int timeoutMs);

// One descriptor of a readiness check: fd < 0 is skipped (ready stays 0).
struct TSockReadiness {
  int fd;
  u8 ready;  // set: data, a hang-up or an error waits (a read would not block)
};
// Checks every descriptor's readability at once, without waiting: one system call per up to 256
// descriptors, however many are given. Answers how many are ready, or kSockError when the check
// failed (all then count as ready, so nobody misses a read).
int SockCheckReadable(TSockReadiness* entries, int count);
// The same, waiting at most timeoutMs (< 0: no limit) until one is ready: how many are ready (0 when
// the time ran out), or kSockError. At most 256 descriptors.
int SockWaitReadable(TSockReadiness* entries, int count, int timeoutMs);

// Dotted IPv4 text only (no name lookup).
bool ParseIPv4(const char* text, u32* address);
// "a.b.c.d"; an empty text when it does not fit.
void FormatIPv4(u32 address, char* out, s32 capacity);

// Fills the bytes from the system's cryptographic random source; false when it cannot.
bool GetSecureRandom(void* out, u32 length);

u16 HostToNet16(u16 value);
u16 NetToHost16(u16 value);

}  // namespace qoz::sal
