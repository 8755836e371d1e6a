#include "ServicesNtp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quill::services {
namespace {

// Seconds from 1900 (NTP's era) to 1970.
constexpr int64_t kEraOffset = 2208988800LL;

void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

}  // namespace

bool CNtpServer::Answer(const uint8_t* request, size_t size, int64_t unixSeconds, uint32_t fraction,
                        uint8_t out[kPacketBytes]) {
  if (!request || size < kPacketBytes) return false;
  const unsigned mode = request[0] & 7u;
  const unsigned version = (request[0] >> 3) & 7u;
  if (mode != 3 && mode != 0) return false;
  std::memset(out, 0, kPacketBytes);
  out[0] = uint8_t(((version ? version : 4u) << 3) | 4u);
  out[1] = 1;     // stratum: a primary source
  out[2] = 4;     // poll
  out[3] = 0xEC;  // precision: about a microsecond
  std::memcpy(out + 12, "LOCL", 4);
  const uint32_t seconds = uint32_t(unixSeconds + kEraOffset);
  Put32(out + 16, seconds);
  // The client's transmit time comes back as the originate time.
  std::memcpy(out + 24, request + 40, 8);
  Put32(out + 32, seconds);
  Put32(out + 36, fraction);
  Put32(out + 40, seconds);
  Put32(out + 44, fraction);
  return true;
}

bool CNtpServer::Start(uint16_t port, std::string& error) {
  mFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (mFd < 0) {
    error = std::string("no UDP socket: ") + std::strerror(errno);
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    error = "cannot bind 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    ::close(mFd);
    mFd = -1;
    return false;
  }
  mPort = ntohs(address.sin_port);
  mStop = false;
  mThread = std::thread([this] { Run(); });
  return true;
}

void CNtpServer::Stop() {
  mStop = true;
  if (mThread.joinable()) mThread.join();
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
}

void CNtpServer::Run() {
  uint8_t request[512];
  uint8_t answer[kPacketBytes];
  while (!mStop) {
    pollfd wait{mFd, POLLIN, 0};
    if (::poll(&wait, 1, 200) <= 0) continue;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(mFd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) continue;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 1000000;
    const int64_t seconds = mClock ? mClock() : std::chrono::duration_cast<std::chrono::seconds>(now).count();
    const uint32_t fraction = uint32_t((uint64_t(micros) << 32) / 1000000u);
    if (Answer(request, size_t(n), seconds, fraction, answer))
      ::sendto(mFd, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), length);
  }
}

}  // namespace quill::services
