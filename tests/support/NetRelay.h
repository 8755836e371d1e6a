#pragma once
// A relay between a client and a server on 127.0.0.1, run by a thread: one port takes TCP and
// datagrams alike (as a mixed socket's server does) and passes them on to the server's port. TCP
// goes through untouched; datagrams can be delayed, dropped, duplicated and reordered on the way
// (seeded, so a failure repeats), over the real transport.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace qoz::test {

class TNetRelay {
 public:
  struct TFaults {
    int mDelayMs = 0;
    // The first datagrams of each direction that are lost outright.
    int mDropFirst = 0;
    // Per-datagram chances, in percent.
    int mDrop = 0;
    int mDuplicate = 0;
    // Adds up to this much to each datagram's delay, so later ones can overtake.
    int mReorderMs = 0;
  };

  TNetRelay(uint16_t target, TFaults faults, uint32_t seed = 7) : mTarget(target), mFaults(faults), mRandom(seed) {
    for (int attempt = 0; attempt < 50 && !mPort; ++attempt) Bind();
    if (mPort) mThread = std::thread([this] { Run(); });
  }
  ~TNetRelay() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    for (TPipe& p : mPipes) ::close(p.mClient), ::close(p.mServer);
    for (auto& [key, fd] : mOutbound) ::close(fd);
    if (mListen >= 0) ::close(mListen);
    if (mUdp >= 0) ::close(mUdp);
  }
  uint16_t Port() const { return mPort; }
  uint64_t Forwarded() const { return mForwarded; }
  uint64_t Dropped() const { return mDropped; }

 private:
  using Clock = std::chrono::steady_clock;
  struct TPipe {
    int mClient, mServer;
  };
  struct TLater {
    Clock::time_point mAt;
    int mFd;
    sockaddr_in mTo;
    std::vector<uint8_t> mBytes;
  };

  static sockaddr_in Local(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
  }
  void Bind() {
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    const int one = 1;
    ::setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a = Local(0);
    socklen_t n = sizeof(a);
    if (::bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(mListen, 16) != 0 ||
        ::getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      ::close(mListen), mListen = -1;
      return;
    }
    mUdp = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in u = Local(ntohs(a.sin_port));
    if (::bind(mUdp, reinterpret_cast<sockaddr*>(&u), sizeof(u)) != 0) {
      ::close(mListen), ::close(mUdp), mListen = mUdp = -1;
      return;
    }
    mPort = ntohs(a.sin_port);
  }

  // Through the faults: dropped, or scheduled once or twice.
  void Pass(int fd, const sockaddr_in& to, const uint8_t* bytes, size_t n, int& seen) {
    ++seen;
    std::uniform_int_distribution<int> percent(0, 99), jitter(0, mFaults.mReorderMs);
    if (seen <= mFaults.mDropFirst || percent(mRandom) < mFaults.mDrop) {
      ++mDropped;
      return;
    }
    const int copies = percent(mRandom) < mFaults.mDuplicate ? 2 : 1;
    for (int c = 0; c < copies; ++c) {
      const auto at = Clock::now() + std::chrono::milliseconds(mFaults.mDelayMs + jitter(mRandom));
      mLater.push_back(TLater{at, fd, to, std::vector<uint8_t>(bytes, bytes + n)});
    }
  }

  void Run() {
    std::vector<uint8_t> buffer(70000);
    int towardsServer = 0, towardsClient = 0;
    while (!mStop) {
      std::vector<pollfd> fds{{mListen, POLLIN, 0}, {mUdp, POLLIN, 0}};
      // Pipes and links made during this round wait for the next one's poll.
      const size_t pipes = mPipes.size();
      for (const TPipe& p : mPipes) fds.push_back({p.mClient, POLLIN, 0}), fds.push_back({p.mServer, POLLIN, 0});
      std::vector<std::pair<uint64_t, int>> outbound(mOutbound.begin(), mOutbound.end());
      for (const auto& o : outbound) fds.push_back({o.second, POLLIN, 0});
      ::poll(fds.data(), fds.size(), 1);

      if (fds[0].revents & POLLIN) {
        const int client = ::accept4(mListen, nullptr, nullptr, SOCK_NONBLOCK);
        if (client >= 0) {
          const int server = ::socket(AF_INET, SOCK_STREAM, 0);
          const sockaddr_in to = Local(mTarget);
          if (::connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0) {
            ::fcntl(server, F_SETFL, O_NONBLOCK);
            mPipes.push_back({client, server});
          } else {
            ::close(client), ::close(server);
          }
        }
      }
      if (fds[1].revents & POLLIN) {
        sockaddr_in from{};
        socklen_t n = sizeof(from);
        const ssize_t got = ::recvfrom(mUdp, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (got >= 0) {
          const uint64_t key = uint64_t(from.sin_addr.s_addr) << 16 | from.sin_port;
          auto it = mOutbound.find(key);
          if (it == mOutbound.end()) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
            it = mOutbound.emplace(key, fd).first;
            mClients[fd] = from;
          }
          Pass(it->second, Local(mTarget), buffer.data(), size_t(got), towardsServer);
        }
      }
      size_t at = 2;
      for (size_t i = 0; i < pipes; ++i, at += 2) {
        const int pair[2][2] = {{mPipes[i].mClient, mPipes[i].mServer}, {mPipes[i].mServer, mPipes[i].mClient}};
        for (int side = 0; side < 2; ++side) {
          if (!(fds[at + size_t(side)].revents & (POLLIN | POLLHUP | POLLERR))) continue;
          const ssize_t got = ::recv(pair[side][0], buffer.data(), buffer.size(), 0);
          if (got > 0) {
            for (ssize_t sent = 0; sent < got;) {
              const ssize_t w = ::send(pair[side][1], buffer.data() + sent, size_t(got - sent), MSG_NOSIGNAL);
              if (w > 0) sent += w;
              else if (w < 0 && errno != EAGAIN) break;
            }
          } else if (got == 0) {
            ::shutdown(pair[side][1], SHUT_WR);
          }
        }
      }
      for (size_t i = 0; i < outbound.size(); ++i, ++at) {
        if (!(fds[at].revents & POLLIN)) continue;
        const ssize_t got = ::recv(outbound[i].second, buffer.data(), buffer.size(), 0);
        if (got >= 0) Pass(mUdp, mClients[outbound[i].second], buffer.data(), size_t(got), towardsClient);
      }
      const auto now = Clock::now();
      for (size_t i = 0; i < mLater.size();) {
        if (mLater[i].mAt > now) {
          ++i;
          continue;
        }
        ::sendto(mLater[i].mFd, mLater[i].mBytes.data(), mLater[i].mBytes.size(), 0,
                 reinterpret_cast<const sockaddr*>(&mLater[i].mTo), sizeof(sockaddr_in));
        ++mForwarded;
        mLater.erase(mLater.begin() + long(i));
      }
    }
  }

  uint16_t mTarget;
  TFaults mFaults;
  std::mt19937 mRandom;
  uint16_t mPort = 0;
  int mListen = -1, mUdp = -1;
  std::atomic<bool> mStop{false};
  std::atomic<uint64_t> mForwarded{0}, mDropped{0};
  std::vector<TPipe> mPipes;
  std::map<uint64_t, int> mOutbound;
  std::map<int, sockaddr_in> mClients;
  std::vector<TLater> mLater;
  std::thread mThread;
};

}  // namespace qoz::test
