// A benchmark's child process for the load that in a game comes from other machines (clients of a
// server): it runs body(fd) with one end of a sequenced-packet link and ends with body's result; it
// dies with the benchmark's process and is reaped here.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace qoz::bench {

class TChildProcess {
 public:
  TChildProcess() = default;
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // False (with errno) when the link or the process could not be made. Call it before the
  // benchmark's process starts any thread of its own.
  template <class F>
  bool Start(F body) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return false;
    const pid_t parent = getpid();
    std::fflush(nullptr);
    mPid = fork();
    if (mPid < 0) {
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    if (mPid == 0) {
      close(fds[0]);
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
      _exit(body(fds[1]));
    }
    close(fds[1]);
    mFd = fds[0];
    return true;
  }
  int Fd() const { return mFd; }
  // Waits for the child, told to end, at most 10 s (running step meanwhile, so a server serves
  // the closing connections); then it is killed.
  template <class F>
  void Stop(F step) {
    if (mPid <= 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(mPid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(mPid, SIGKILL);
        waitpid(mPid, &status, 0);
        break;
      }
      step();
    }
    mPid = -1;
  }
  ~TChildProcess() {
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      int status = 0;
      waitpid(mPid, &status, 0);
    }
    if (mFd >= 0) close(mFd);
  }

 private:
  pid_t mPid = -1;
  int mFd = -1;
};

}  // namespace qoz::bench
