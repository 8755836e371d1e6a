#pragma once
// The push gateway: TLS on 127.0.0.1 on a port of its own, a client certificate signed by the
// configured authority required of every peer. It also plays the devices' side of the push
// service: a game registers and hears the notifications addressed to its token.
//
// A sender writes frames "00 | 00 20 | token[32] | BE16 n | payload" (n 1 to 259, a JSON object
// with "aps"); a bad frame closes its connection. A device sends "D0 | BE16 n | device id"
// (n <= 128 printable characters; 0: a new token each time) and is answered "D0 | 00 20 |
// token[32]"; a device id keeps its token in the database. Each notification for a registered token
// goes to its device as "D1 | BE16 n | payload"; a token whose device is not connected loses it.
//
// Bounds: kMaxConnections peers, a peer that says nothing for kIdleMs before its first message is
// closed, a device's undelivered notifications at most kMaxOutbox.
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace quill::services {

constexpr uint32_t kPushTokenBytes = 32;
constexpr uint32_t kPushHeaderBytes = 37;
constexpr uint32_t kPushMaxPayload = 259;

// One frame at the start of bytes: 1 with its length in `length`, the token and payload pointed
// into bytes; 0 while more bytes are needed; -1 for a frame that can never be right (why says).
struct TPushFrameView {
  const uint8_t* token = nullptr;
  const char* payload = nullptr;
  uint32_t payloadLength = 0;
  uint32_t length = 0;
};
int ReadGatewayFrame(const uint8_t* bytes, size_t size, TPushFrameView& out, std::string& why);

class CPushGateway {
 public:
  static constexpr int kMaxConnections = 64;
  static constexpr int kIdleMs = 10000;
  static constexpr size_t kMaxOutbox = 64;
  static constexpr uint32_t kMaxDeviceId = 128;

  CPushGateway() = default;
  ~CPushGateway() { Stop(); }
  CPushGateway(const CPushGateway&) = delete;
  CPushGateway& operator=(const CPushGateway&) = delete;

  // The tokens of device ids are kept in the database's push_devices table.
  bool Open(const std::string& db, std::string& error);
  // Listens on 127.0.0.1:port (0: a free port) with the gateway's certificate and key, trusting
  // peers signed by the authority; false with the reason.
  bool Start(uint16_t port, const std::string& cert, const std::string& key, const std::string& authority,
             std::string& error);
  uint16_t Port() const { return mPort; }
  void Stop();

 private:
  struct TDevice {
    std::mutex lock;
    std::deque<std::string> outbox;
  };
  struct TPeer {
    std::thread thread;
    std::atomic<bool> done{false};
    int fd = -1;
  };
  void Run();
  void Serve(TPeer* peer);
  void ServeSender(SSL* ssl, std::string pending);
  void ServeDevice(SSL* ssl, int fd, std::string pending);
  bool TokenFor(const std::string& deviceId, uint8_t token[kPushTokenBytes]);
  void Deliver(const uint8_t* token, const char* payload, uint32_t length);
  void Reap(bool all);

  sqlite3* mDb = nullptr;
  std::mutex mDbLock;
  SSL_CTX* mTls = nullptr;
  int mFd = -1;
  uint16_t mPort = 0;
  std::atomic<bool> mStop{false};
  std::thread mThread;
  std::list<std::unique_ptr<TPeer>> mPeers;
  std::mutex mDevicesLock;
  std::map<std::string, std::shared_ptr<TDevice>> mDevices;
};

}  // namespace quill::services
