#include "sal/console_input.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qoz::sal {
namespace {

static_assert(sizeof(termios) <= 128, "the saved terminal settings must fit their buffer");

// What the process exit puts back: the terminal of the last console that changed one.
std::mutex gExitLock;
bool gExitRestore = false;
int gExitFd = -1;
termios gExitSettings;

void RestoreAtExit() {
  std::lock_guard<std::mutex> hold(gExitLock);
  if (gExitRestore) tcsetattr(gExitFd, TCSANOW, &gExitSettings);
  gExitRestore = false;
}

}  // namespace

CConsoleInput::CConsoleInput(int fd) : mFd(fd) {}

CConsoleInput::~CConsoleInput() { Restore(); }

void CConsoleInput::SetUpTerminal() {
  mSetUp = true;
  mTerminal = isatty(mFd) == 1;
  if (!mTerminal) return;
  termios saved;
  if (tcgetattr(mFd, &saved) != 0) {
    mTerminal = false;
    return;
  }
  std::memcpy(mSaved, &saved, sizeof saved);
  termios raw = saved;
  raw.c_lflag &= ~tcflag_t(ICANON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(mFd, TCSANOW, &raw);
  static bool sRegistered = false;
  std::lock_guard<std::mutex> hold(gExitLock);
  gExitFd = mFd;
  gExitSettings = saved;
  gExitRestore = true;
  if (!sRegistered) sRegistered = std::atexit(&RestoreAtExit) == 0;
}

void CConsoleInput::Restore() {
  if (!mTerminal) return;
  termios saved;
  std::memcpy(&saved, mSaved, sizeof saved);
  tcsetattr(mFd, TCSANOW, &saved);
  mTerminal = false;
  std::lock_guard<std::mutex> hold(gExitLock);
  if (gExitFd == mFd) gExitRestore = false;
}

bool CConsoleInput::TakeByte(u8 byte, char* line, u32 capacity) {
  if (byte == 27) {
    mLength = 0;
    return false;
  }
  if (byte == '\r' || byte == '\n') {
    // A CR LF pair ends one line, not two: an empty line runs nothing.
    if (mLength == 0) return false;
    mBuffer[mLength] = '\0';
    if (line && capacity) {
      const u32 n = mLength < capacity - 1 ? mLength : capacity - 1;
      std::memcpy(line, mBuffer, n);
      line[n] = '\0';
    }
    mLength = 0;
    return true;
  }
  if (mLength < kMaxLine) mBuffer[mLength++] = char(byte);
  return false;
}

CConsoleInput::EResult CConsoleInput::Poll(char* line, u32 capacity) {
  if (mEnded) return kEnded;
  // A server started in the background of a shell must not touch the terminal: reading it (or
  // changing its settings) would stop the process. It reads once it is in the foreground.
  if (isatty(mFd) == 1 && tcgetpgrp(mFd) != getpgrp()) return kNothing;
  if (!mSetUp) SetUpTerminal();
  // One read a poll at most: input that never ends a line cannot hold the caller.
  for (u32 reads = 0;; ++reads) {
    while (mPendingBegin < mPendingEnd)
      if (TakeByte(mPending[mPendingBegin++], line, capacity)) return kLine;
    mPendingBegin = mPendingEnd = 0;
    if (reads == 1) return kNothing;
    pollfd p{mFd, POLLIN, 0};
    const int ready = poll(&p, 1, 0);
    if (ready < 0) {
      if (errno == EINTR) return kNothing;
      mEnded = true;
      return kFailed;
    }
    if (ready == 0) return kNothing;
    if (p.revents & POLLNVAL) {
      mEnded = true;
      return kEnded;
    }
    // A terminal hands over what was typed; anything else, what is there.
    const ssize_t n = read(mFd, mPending, mTerminal ? 1 : sizeof mPending);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) return kNothing;
      mEnded = true;
      return kEnded;
    }
    if (n == 0) {
      mEnded = true;
      return kEnded;
    }
    mPendingEnd = u32(n);
  }
}

}  // namespace qoz::sal
