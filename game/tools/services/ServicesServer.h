#pragma once
// The listening side: plain HTTP on one port and, with a certificate, HTTPS on a second, both on
// 127.0.0.1. Each connection is served by a worker thread while it lasts, at most kMaxConnections
// at once and kMaxPerAddress from one address; workers wait for the next connection when theirs
// ends. A connection silent for kIdleMs between requests is closed, and so is one whose request
// (its TLS handshake, headers and body) is not whole kRequestMs after its first byte. When the
// places (or the address's share) are taken, the connection that has waited longest for its
// request's bytes gives way to the newcomer; only when every place is answering a request is the
// newcomer answered 503. An answer the peer does not take counts as waiting too: a connection
// sending an answer, or holding a pipelined request until its last answer has been taken (it has
// at most one answer waiting), gives way by age like one that sends nothing.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <mutex>
#include <map>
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
  static constexpr int kMaxPerAddress = 64;
  static constexpr int kIdleMs = 10000;
  static constexpr int kRequestMs = 10000;
  // An answer that the peer does not take within this long ends the connection.
  static constexpr int kAnswerMs = 60000;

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
  // Where a connection stands, for the deadlines and for choosing who gives way.
  struct TConnection {
    uint32_t address = 0;
    // When it began to wait for its request's bytes (accepted, or done with the last answer).
    uint64_t waitingSince = 0;
    // When it is closed unless it moves on (0: never).
    uint64_t deadline = 0;
    bool answering = false;
    // Shut down to make room; its place is counted free.
    bool leaving = false;
  };
  enum class EPhase { Idle, Request, Answer, Send };

  void Serve(int fd, bool tls);
  void Work();
  // Under mConnectionsLock: a place for a connection from the address, made by closing the one
  // that has waited longest for its bytes when needed; false when every candidate is answering.
  bool MakeRoom(uint32_t address);
  void SetPhase(int fd, EPhase phase);
  // Waits until the peer has taken every byte sent so far; false when it ends or is made to leave first.
  bool AnswerTaken(int fd);
  // Shuts down the connections past their deadlines (Run calls it between its polls).
  void EndOverdue();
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
  std::map<int, TConnection> mConnections;
  std::deque<TPending> mQueue;
  std::condition_variable mQueued;
  int mIdle = 0;
  std::vector<std::thread> mWorkers;
};

}  // namespace quill::services
