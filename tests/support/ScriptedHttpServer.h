#pragma once
// A one-port HTTP server for client tests, on 127.0.0.1 and an ephemeral port: each connection
// reads one request (up to its empty line), records it, and plays the next scripted answer: its
// pieces sent with a pause between them, then the connection closed (or held open in silence).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qoz::test {

class ScriptedHttpServer {
 public:
  struct TAnswer {
    std::vector<std::string> pieces;
    int pauseMs = 30;
    bool holdOpen = false;  // keep the connection open after the last piece
  };

  ScriptedHttpServer() {
    mFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(mFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(mFd, 8);
    ::getsockname(mFd, reinterpret_cast<sockaddr*>(&a), &n);
    mPort = ntohs(a.sin_port);
    mThread = std::thread([this] { Run(); });
  }
  ~ScriptedHttpServer() {
    mStop = true;
    mThread.join();
    for (int fd : mHeld) ::close(fd);
    ::close(mFd);
  }
  unsigned short Port() const { return mPort; }
  void Add(TAnswer answer) {
    std::lock_guard<std::mutex> hold(mLock);
    mAnswers.push_back(std::move(answer));
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> hold(mLock);
    return mRequests;
  }

 private:
  void Run() {
    while (!mStop) {
      pollfd p{mFd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(mFd, nullptr, nullptr);
      if (c < 0) continue;
      std::string request;
      char buffer[4096];
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until && !mStop) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, size_t(n));
      }
      TAnswer answer;
      {
        std::lock_guard<std::mutex> hold(mLock);
        mRequests.push_back(request);
        if (!mAnswers.empty()) {
          answer = mAnswers.front();
          mAnswers.erase(mAnswers.begin());
        }
      }
      for (size_t i = 0; i < answer.pieces.size() && !mStop; ++i) {
        if (i) std::this_thread::sleep_for(std::chrono::milliseconds(answer.pauseMs));
        const std::string& piece = answer.pieces[i];
        for (size_t sent = 0; sent < piece.size();) {
          const ssize_t n = ::send(c, piece.data() + sent, piece.size() - sent, MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += size_t(n);
        }
      }
      if (answer.holdOpen) mHeld.push_back(c);
      else ::close(c);
    }
  }

  int mFd = -1;
  unsigned short mPort = 0;
  std::atomic<bool> mStop{false};
  std::thread mThread;
  std::mutex mLock;
  std::vector<TAnswer> mAnswers;
  std::vector<std::string> mRequests;
  std::vector<int> mHeld;
};

}  // namespace qoz::test
