#pragma once
// The platform game service's transport (and the directory service's): the engine's message
// connection, listening on 127.0.0.1 on a port of its own, run by a thread of its own that owns the engine's runtime in this
// program. A client sends "GCRequest" messages and hears "GCAnswer" messages, each payload one
// binary resource tree (the request and answer objects of CGameCenterService). Requests are
// answered in order as they arrive, one at a time.
//
// Bounds: a frame of at most kMaxRequestBytes, at most kMaxConnections clients (a newcomer past
// them is closed), a client that has not authenticated and asks nothing for the idle time (kIdleMs
// unless set) is closed. An authenticated client is the player's session: closing it would log the
// player out, so only the connection's own time-out (no frame at all, keep-alives included, for
// 90 s) ends it.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

struct cJSON;

namespace quill::services {

class CGameCenterService;
class CDirectoryService;

// A request's bytes as its object (owned by the caller), or null unless they hold one binary
// resource dictionary.
cJSON* ReadGameRequest(const uint8_t* bytes, uint32_t size);

class CGameServiceServer {
 public:
  static constexpr uint32_t kMaxRequestBytes = 64u << 10;
  static constexpr int kMaxConnections = 64;
  static constexpr int kIdleMs = 30000;

  explicit CGameServiceServer(CGameCenterService& service) : mService(service) {}
  ~CGameServiceServer() { Stop(); }
  CGameServiceServer(const CGameServiceServer&) = delete;
  CGameServiceServer& operator=(const CGameServiceServer&) = delete;

  // Starts the thread and waits until it listens on 127.0.0.1:port (0: a free port); false with
  // the reason.
  bool Start(uint16_t port, std::string& error);
  uint16_t Port() const { return mPort; }
  // Before Start.
  void SetIdleMs(int ms) { mIdleMs = ms > 0 ? ms : kIdleMs; }
  // Before Start: the directory service is served too, on a port of its own (0: a free port),
  // with the same bounds (every directory client counts as not authenticated).
  void SetDirectory(CDirectoryService* directory, uint16_t port) {
    mDirectory = directory;
    mDirectoryPort = port;
  }
  uint16_t DirectoryPort() const { return mDirectoryPort; }
  // Ends every client and the thread.
  void Stop();

 private:
  void Run(uint16_t port);

  CGameCenterService& mService;
  std::thread mThread;
  std::atomic<bool> mStop{false};
  // 0 while starting, 1 listening, -1 failed.
  std::atomic<int> mState{0};
  std::atomic<uint16_t> mPort{0};
  std::string mError;
  int mIdleMs = kIdleMs;
  CDirectoryService* mDirectory = nullptr;
  std::atomic<uint16_t> mDirectoryPort{0};
};

}  // namespace quill::services
