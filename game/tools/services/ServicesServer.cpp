#include "ServicesServer.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "Services.h"

namespace quill::services {

int ListenOn(uint16_t port, uint16_t& bound, std::string& error) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 512) != 0) {
    error = std::string("127.0.0.1:") + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  bound = ntohs(addr.sin_port);
  return fd;
}

namespace {

// One connection's bytes, plain or through TLS.
struct TLink {
  int fd;
  SSL* ssl = nullptr;

  // Waits at most the idle time for bytes; 0 on end or silence, -1 on error.
  long Read(char* buffer, size_t n) {
    if (ssl && SSL_pending(ssl) > 0) return SSL_read(ssl, buffer, int(n));
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, CServicesServer::kIdleMs) <= 0) return 0;
    if (ssl) {
      const int r = SSL_read(ssl, buffer, int(n));
      return r > 0 ? r : (SSL_get_error(ssl, r) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
    }
    const ssize_t r = recv(fd, buffer, n, 0);
    return r;
  }
  bool Write(const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
      long r;
      if (ssl) r = SSL_write(ssl, text.data() + sent, int(text.size() - sent));
      else r = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (r <= 0) return false;
      sent += size_t(r);
    }
    return true;
  }
  // The file's first n bytes, piece by piece; false when it ends sooner (it shrank while served:
  // the connection is closed rather than an answer sent cut) or the peer is gone.
  bool WriteFile(std::FILE* file, size_t n) {
    std::string piece;
    while (n > 0) {
      piece.resize(n < kFilePiece ? n : kFilePiece);
      if (std::fread(&piece[0], 1, piece.size(), file) != piece.size() || !Write(piece)) return false;
      n -= piece.size();
    }
    return true;
  }
  static constexpr size_t kFilePiece = 256u * 1024u;
};

}  // namespace

CServicesServer::~CServicesServer() {
  mStop = true;
  EndConnections();
  {
    std::lock_guard<std::mutex> hold(mConnectionsLock);
    mQueued.notify_all();
  }
  for (std::thread& t : mWorkers) t.join();
  if (mHttpFd >= 0) close(mHttpFd);
  if (mHttpsFd >= 0) close(mHttpsFd);
  if (mTls) SSL_CTX_free(mTls);
}

namespace {
uint64_t NowMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}
}  // namespace

void CServicesServer::EndConnections() {
  while (mActive.load() > 0) {
    {
      std::lock_guard<std::mutex> hold(mConnectionsLock);
      for (const auto& [fd, connection] : mConnections) shutdown(fd, SHUT_RDWR);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool CServicesServer::ListenHttp(uint16_t port, std::string& error) {
  mHttpFd = ListenOn(port, mHttpPort, error);
  return mHttpFd >= 0;
}

SSL_CTX* NewServerTls(const std::string& cert, const std::string& key, std::string& error) {
  SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
  if (!tls) {
    error = "no TLS context";
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION);
  if (SSL_CTX_use_certificate_chain_file(tls, cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(tls, key.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(tls) != 1) {
    char text[256];
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    error = std::string("certificate or key refused: ") + text;
    SSL_CTX_free(tls);
    return nullptr;
  }
  return tls;
}

bool CServicesServer::ListenHttps(uint16_t port, const std::string& cert, const std::string& key,
                                  std::string& error) {
  mTls = NewServerTls(cert, key, error);
  if (!mTls) return false;
  mHttpsFd = ListenOn(port, mHttpsPort, error);
  return mHttpsFd >= 0;
}

bool CServicesServer::MakeRoom(uint32_t address) {
  int total = 0, mine = 0;
  for (const auto& [fd, c] : mConnections) {
    if (c.leaving) continue;
    ++total;
    if (c.address == address) ++mine;
  }
  const bool crowded = mine >= kMaxPerAddress;
  if (!crowded && total < kMaxConnections) return true;
  // A crowded address makes room among its own connections.
  TConnection* victim = nullptr;
  int victimFd = -1;
  for (auto& [fd, c] : mConnections) {
    if (c.leaving || c.answering || (crowded && c.address != address)) continue;
    if (!victim || c.waitingSince < victim->waitingSince) {
      victim = &c;
      victimFd = fd;
    }
  }
  if (!victim) return false;
  victim->leaving = true;
  shutdown(victimFd, SHUT_RDWR);
  return true;
}

void CServicesServer::SetPhase(int fd, EPhase phase) {
  std::lock_guard<std::mutex> hold(mConnectionsLock);
  auto it = mConnections.find(fd);
  if (it == mConnections.end()) return;
  TConnection& c = it->second;
  const uint64_t now = NowMs();
  c.answering = phase == EPhase::Answer;
  if (phase == EPhase::Send) return;  // the request's deadline and its age still hold
  if (phase == EPhase::Idle) {
    c.waitingSince = now;
    c.deadline = now + kIdleMs;
  } else {
    c.deadline = now + (phase == EPhase::Request ? kRequestMs : kAnswerMs);
  }
}

bool CServicesServer::AnswerTaken(int fd) {
  while (!mStop) {
    int unsent = 0;
    if (ioctl(fd, SIOCOUTQ, &unsent) != 0 || unsent <= 0) return true;
    {
      std::lock_guard<std::mutex> hold(mConnectionsLock);
      auto it = mConnections.find(fd);
      if (it == mConnections.end() || it->second.leaving) return false;
    }
    pollfd p{fd, POLLRDHUP, 0};
    if (poll(&p, 1, 20) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
  }
  return false;
}

void CServicesServer::EndOverdue() {
  const uint64_t now = NowMs();
  std::lock_guard<std::mutex> hold(mConnectionsLock);
  for (auto& [fd, c] : mConnections)
    if (!c.leaving && c.deadline && now >= c.deadline) {
      c.leaving = true;
      shutdown(fd, SHUT_RDWR);
    }
}

void CServicesServer::Run() {
  while (!mStop) {
    pollfd fds[2];
    int n = 0;
    if (mHttpFd >= 0) fds[n++] = {mHttpFd, POLLIN, 0};
    if (mHttpsFd >= 0) fds[n++] = {mHttpsFd, POLLIN, 0};
    // The deadlines are kept here, between polls: a worker may sit in a read or a TLS handshake.
    EndOverdue();
    if (n == 0 || poll(fds, nfds_t(n), 200) <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      sockaddr_in peer{};
      socklen_t peerLength = sizeof peer;
      const int fd = accept4(fds[i].fd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const bool tls = fds[i].fd == mHttpsFd;
      const uint32_t address = peer.sin_family == AF_INET ? peer.sin_addr.s_addr : 0;
      bool room;
      {
        std::lock_guard<std::mutex> hold(mConnectionsLock);
        room = MakeRoom(address);
        if (room) {
          TConnection& c = mConnections[fd];
          c = TConnection();
          c.address = address;
          c.waitingSince = NowMs();
          // A TLS handshake is part of the first request's time.
          c.deadline = c.waitingSince + (tls ? kRequestMs : kIdleMs);
        }
      }
      if (!room) {
        if (!tls) {
          const std::string busy = HttpResponse(503, "{\"SERVER_ERROR\":\"too many connections\"}", false);
          send(fd, busy.data(), busy.size(), MSG_NOSIGNAL);
        }
        close(fd);
        continue;
      }
      ++mActive;
      {
        std::lock_guard<std::mutex> hold(mConnectionsLock);
        mQueue.push_back({fd, tls});
        // Workers stay for the next connections; a new one only when every worker is busy.
        if (mIdle == 0) mWorkers.emplace_back([this] { Work(); });
      }
      mQueued.notify_one();
    }
  }
  EndConnections();
  {
    std::lock_guard<std::mutex> hold(mConnectionsLock);
    mQueued.notify_all();
  }
  for (std::thread& t : mWorkers) t.join();
  mWorkers.clear();
}

void CServicesServer::Work() {
  std::unique_lock<std::mutex> hold(mConnectionsLock);
  while (true) {
    ++mIdle;
    mQueued.wait(hold, [this] { return mStop || !mQueue.empty(); });
    --mIdle;
    if (mQueue.empty()) return;
    const TPending next = mQueue.front();
    mQueue.pop_front();
    hold.unlock();
    Serve(next.fd, next.tls);
    hold.lock();
    mConnections.erase(next.fd);
    close(next.fd);
    --mActive;
  }
}

void CServicesServer::Serve(int fd, bool tls) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  timeval timeout{kIdleMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  TLink link{fd};
  if (tls) {
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    link.ssl = SSL_new(mTls);
    if (!link.ssl || SSL_set_fd(link.ssl, fd) != 1 || SSL_accept(link.ssl) != 1) {
      if (link.ssl) SSL_free(link.ssl);
      return;
    }
    SetPhase(fd, EPhase::Idle);
  }
  sockaddr_in peer{};
  socklen_t peerLength = sizeof peer;
  char peerText[INET_ADDRSTRLEN] = "";
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 && peer.sin_family == AF_INET)
    inet_ntop(AF_INET, &peer.sin_addr, peerText, sizeof peerText);
  std::string pending;
  char buffer[16384];
  bool open = true;
  while (open && !mStop) {
    THttpRequest request;
    THttpParseResult parsed = ParseHttpRequest(pending.data(), pending.size(), request);
    if (parsed.state == EHttpParse::Incomplete) {
      const long n = link.Read(buffer, sizeof buffer);
      if (n <= 0) break;
      // The request's time runs from its first byte.
      if (pending.empty()) SetPhase(fd, EPhase::Request);
      pending.append(buffer, size_t(n));
      continue;
    }
    if (parsed.state == EHttpParse::Bad) {
      std::string body = "{\"SERVER_ERROR\":\"" + parsed.error + "\"}";
      link.Write(HttpResponse(parsed.status, body, false));
      break;
    }
    pending.erase(0, parsed.consumed);
    SetPhase(fd, EPhase::Answer);
    request.peer = peerText;
    const THttpReply reply = mServices.Handle(request);
    // A scripted delay, cut short when the program stops.
    for (int waited = 0; waited < reply.delayMs && !mStop; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (reply.drop) break;
    open = request.keepAlive;
    const bool headOnly = request.method == "HEAD" || reply.status == 304;
    // A peer that does not take the answer holds its place no longer than one that sends nothing.
    SetPhase(fd, EPhase::Send);
    if (reply.file) {
      if (!link.Write(HttpResponseHead(reply.status, reply.fileBytes, open, reply.contentType, reply.headers)) ||
          (!headOnly && !link.WriteFile(reply.file.get(), reply.fileBytes)))
        break;
    } else if (!link.Write(HttpResponse(reply.status, reply.body, open, reply.contentType, reply.headers, headOnly))) {
      break;
    }
    // Bytes of the next request that came with this one start its time at once; it is answered
    // once the peer has taken this answer, so that no backlog of answers is held for it.
    if (pending.empty()) {
      SetPhase(fd, EPhase::Idle);
    } else {
      SetPhase(fd, EPhase::Request);
      if (!AnswerTaken(fd)) break;
    }
  }
  if (link.ssl) {
    SSL_shutdown(link.ssl);
    SSL_free(link.ssl);
  }
}

}  // namespace quill::services
