#pragma once
// The time server as the program plays it: NTP over UDP on 127.0.0.1, on a port of its own
// ("services ntp 127.0.0.1:<port>" at start). Each request of 48 bytes or more in client mode
// (3), or in the mode 0 that old clients send, is answered with one server-mode datagram of
// stratum 1 carrying the services' clock (the system clock plus the scripted offset of /admin/);
// anything else, a server's own answers included, is dropped without a word.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace quill::services {

class CNtpServer {
 public:
  static constexpr size_t kPacketBytes = 48;

  ~CNtpServer() { Stop(); }
  // The clock the answers carry, in Unix seconds; the system clock when none is set.
  void SetClock(std::function<int64_t()> clock) { mClock = std::move(clock); }
  // Binds 127.0.0.1:port (0: a free port) and starts the thread; false with the reason.
  bool Start(uint16_t port, std::string& error);
  uint16_t Port() const { return mPort; }
  void Stop();

  // The answer to a request datagram; false (nothing to send) when it is not one to answer.
  static bool Answer(const uint8_t* request, size_t size, int64_t unixSeconds, uint32_t fraction,
                     uint8_t out[kPacketBytes]);

 private:
  void Run();

  int mFd = -1;
  uint16_t mPort = 0;
  std::atomic<bool> mStop{false};
  std::thread mThread;
  std::function<int64_t()> mClock;
};

}  // namespace quill::services
