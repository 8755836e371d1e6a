#pragma once
// A virtual X display for window tests: starts Xvfb on a free display number of its choosing and
// points $DISPLAY at it for the object's life. Without Xvfb (or when it does not come up within
// ten seconds) Ready() is false and Why() says so, for the test to skip.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qoz::test {

class XvfbDisplay {
 public:
  XvfbDisplay() {
    const char* binary = "/usr/bin/Xvfb";
    if (access(binary, X_OK) != 0) {
      mWhy = "Xvfb is not installed (Debian package xvfb; scripts/deps installs it)";
      return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      mWhy = "no pipe for Xvfb";
      return;
    }
    mPid = fork();
    if (mPid == 0) {
      dup2(fds[1], 3);  // -displayfd writes the display number here
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      execl(binary, "Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (mPid < 0) {
      close(fds[0]);
      mWhy = "could not start Xvfb";
      return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    for (int waited = 0; waited < 10000 && number.find('\n') == std::string::npos; waited += 100) {
      if (poll(&p, 1, 100) > 0) {
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, size_t(n));
      }
    }
    close(fds[0]);
    if (number.empty() || number.find('\n') == std::string::npos) {
      mWhy = "Xvfb did not come up within 10 s";
      Stop();
      return;
    }
    number.erase(number.find('\n'));
    if (const char* old = std::getenv("DISPLAY")) mOldDisplay = old, mHadDisplay = true;
    setenv("DISPLAY", (":" + number).c_str(), 1);
    mReady = true;
  }
  ~XvfbDisplay() {
    if (mReady) {
      if (mHadDisplay) {
        setenv("DISPLAY", mOldDisplay.c_str(), 1);
      } else {
        unsetenv("DISPLAY");
      }
    }
    Stop();
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool Ready() const { return mReady; }
  const std::string& Why() const { return mWhy; }

 private:
  void Stop() {
    if (mPid <= 0) return;
    kill(mPid, SIGTERM);
    int status = 0;
    waitpid(mPid, &status, 0);
    mPid = -1;
  }

  pid_t mPid = -1;
  bool mReady = false;
  bool mHadDisplay = false;
  std::string mOldDisplay;
  std::string mWhy;
};

}  // namespace qoz::test
