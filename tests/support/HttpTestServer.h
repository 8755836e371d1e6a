#pragma once
// A one-connection-at-a-time HTTP server on 127.0.0.1 for tests: records each request's text and
// answers with scripted pieces (sent apart, so the client reads them in separate receives), then
// closes unless asked to stay open. With an SSL context it speaks TLS.
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qoz::test {

// Sends the bytes again and again on a connected socket for as long as the peer takes them (until a
// send fails) or until stop; counts what went out.
inline void SendWhileTaken(int c, const std::string& bytes, const std::atomic<bool>& stop, std::atomic<size_t>& sent) {
  for (size_t at = 0; !bytes.empty() && !stop;) {
    pollfd w{c, POLLOUT, 0};
    if (poll(&w, 1, 10) != 1) continue;
    const ssize_t n = send(c, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    if (n <= 0) continue;
    sent += size_t(n);
    at = (at + size_t(n)) % bytes.size();
  }
}

struct THttpTestServer {
  std::vector<std::string> pieces;
  // When given, the n-th connection is answered with the n-th list (the last one repeats).
  std::vector<std::vector<std::string>> answers;
  bool keepOpen = false;
  // When given (plain connections only), sent again and again after the pieces for as long as the
  // client takes it; `repeated` counts the bytes that went out so.
  std::string repeat;
  std::atomic<size_t> repeated{0};
  SSL_CTX* ctx = nullptr;
  int fd = -1;
  unsigned port = 0;
  std::thread thread;
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::vector<std::string> requests;

  bool Start() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(fd, 8) != 0) return false;
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    thread = std::thread([this] { Run(); });
    return true;
  }
  std::string Request(size_t i) {
    std::lock_guard<std::mutex> g(lock);
    return i < requests.size() ? requests[i] : std::string();
  }
  size_t RequestCount() {
    std::lock_guard<std::mutex> g(lock);
    return requests.size();
  }
  void Run() {
    while (!stop) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) != 1) continue;
      const int c = accept(fd, nullptr, nullptr);
      if (c < 0) continue;
      timeval tv{3, 0};
      SSL* ssl = nullptr;
      if (ctx) {
        // A client pumped by a loaded machine may take seconds over its half of the handshake.
        const timeval handshake{15, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &handshake, sizeof(handshake));
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, c);
        if (SSL_accept(ssl) != 1) {
          SSL_free(ssl);
          close(c);
          continue;
        }
      }
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
      auto recvSome = [&](char* b, int n) { return ssl ? SSL_read(ssl, b, n) : int(recv(c, b, size_t(n), 0)); };
      auto sendAll = [&](const std::string& s) {
        if (ssl) SSL_write(ssl, s.data(), int(s.size()));
        else send(c, s.data(), s.size(), MSG_NOSIGNAL);
      };
      std::string got;
      char buffer[4096];
      size_t want = std::string::npos;
      while (!stop) {
        const size_t end = got.find("\r\n\r\n");
        if (end != std::string::npos && want == std::string::npos) {
          want = end + 4;
          const size_t cl = got.find("Content-Length: ");
          if (cl != std::string::npos && cl < end) want += std::stoul(got.substr(cl + 16)) + 2;
        }
        if (want != std::string::npos && got.size() >= want) break;
        const int n = recvSome(buffer, sizeof(buffer));
        if (n <= 0) break;
        got.append(buffer, size_t(n));
      }
      size_t served = 0;
      {
        std::lock_guard<std::mutex> g(lock);
        requests.push_back(got);
        served = requests.size() - 1;
      }
      const std::vector<std::string>& answer =
          answers.empty() ? pieces : answers[served < answers.size() ? served : answers.size() - 1];
      for (const std::string& piece : answer) {
        sendAll(piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      if (!ssl) SendWhileTaken(c, repeat, stop, repeated);
      if (keepOpen)
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
      }
      close(c);
    }
  }
  ~THttpTestServer() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
  }
};

}  // namespace qoz::test
