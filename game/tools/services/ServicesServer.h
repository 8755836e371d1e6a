#pragma once
// The listening side: plain HTTP on one port and, with a certificate, HTTPS on a second, both on
// 127.0.0.1. Each connection is served by a worker thread while it lasts, at most kMaxConnections
// at once (a connection beyond them is answered 503 and closed); workers wait for the next
// connection when theirs ends. A connection silent for kIdleMs is closed.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace quill::services {

class CServices;

// A listening socket on 127.0.0.1:port (0: a free port, its number in bound); -1 with the reason.
int ListenOn(uint16_t port, uint16_t& bound, std::string& error);
// A TLS 1.2+ server context with the certificate chain and key (PEM); null with the reason.
SSL_CTX* NewServerTls(const std::string& cert, const std::string& key, std::string& error);

class CServicesServer {
 public:
  static constexpr int kMaxConnections = 256;
  static constexpr int kIdleMs = 10000;

  explicit CServicesServer(CServices& services) : mServices(services) {}
  ~CServicesServer();

  // Binds 127.0.0.1:port (0: a free port); false with the reason.
  bool ListenHttp(uint16_t port, std::string& error);
  // The same for HTTPS with the certificate and key files (PEM).
  bool ListenHttps(uint16_t port, const std::string& cert, const std::string& key, std::string& error);
  uint16_t HttpPort() const { return mHttpPort; }
  uint16_t HttpsPort() const { return mHttpsPort; }

  // Accepts on every listening port until Stop; returns once every connection has ended.
  void Run();
  // Safe from a signal handler or another thread: Run notices it within a fifth of a second.
  void Stop() { mStop = true; }

 private:
  void Serve(int fd, bool tls);
  void Work();
  // Ends every open connection and waits until their threads are done with this object.
  void EndConnections();

  CServices& mServices;
  int mHttpFd = -1;
  int mHttpsFd = -1;
  uint16_t mHttpPort = 0;
  uint16_t mHttpsPort = 0;
  SSL_CTX* mTls = nullptr;
  std::atomic<bool> mStop{false};
  std::atomic<int> mActive{0};
  struct TPending {
    int fd;
    bool tls;
  };
  // Under mConnectionsLock: the open connections, those waiting for a worker, the idle workers.
  std::mutex mConnectionsLock;
  std::set<int> mConnections;
  std::deque<TPending> mQueue;
  std::condition_variable mQueued;
  int mIdle = 0;
  std::vector<std::thread> mWorkers;
};

}  // namespace quill::services
