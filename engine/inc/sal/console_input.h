#pragma once
// The operator's console of a server process: lines typed on its standard input (or read from
// whatever descriptor is given), gathered without blocking. On a terminal, line editing is switched
// off on first use (a read returns after one character, echo left as it is) and the saved settings
// come back when the reader goes or the process exits. ESC empties the line being typed; carriage
// return or line feed ends it; a line keeps at most kMaxLine characters (the rest are dropped).
// A process in the background of its terminal reads nothing (and changes nothing) until it is brought
// to the foreground. A descriptor that is not a terminal (a pipe, a file) is read as it is, and its end (or a closed
// descriptor) ends the console for good instead of being polled again.
#include "sal/types.h"

namespace qoz::sal {

class CConsoleInput {
 public:
  static constexpr u32 kMaxLine = 253;
  // Bytes read in one Poll at most: a flood of input is taken over several steps.
  static constexpr u32 kMaxBytesPerPoll = 512;

  enum EResult : s32 {
    kNothing = 0,  // no line is complete yet
    kLine = 1,     // line holds a finished line
    kEnded = 2,    // end of input or a closed descriptor: nothing more will come
    kFailed = 3,   // the poll itself failed
  };

  explicit CConsoleInput(int fd = 0);
  ~CConsoleInput();
  CConsoleInput(const CConsoleInput&) = delete;
  CConsoleInput& operator=(const CConsoleInput&) = delete;

  // Never waits. A line (without its end) is copied into line, cut to the capacity.
  EResult Poll(char* line, u32 capacity);
  bool HasEnded() const { return mEnded; }
  bool IsTerminal() const { return mTerminal; }
  // Puts the terminal back as it was (done by the destructor too).
  void Restore();

 private:
  bool TakeByte(u8 byte, char* line, u32 capacity);
  void SetUpTerminal();

  int mFd;
  bool mSetUp = false;
  bool mTerminal = false;
  bool mEnded = false;
  u32 mLength = 0;
  char mBuffer[kMaxLine + 2] = {};
  // Bytes read and not yet taken (a line ended in the middle of a read).
  u8 mPending[kMaxBytesPerPoll] = {};
  u32 mPendingBegin = 0;
  u32 mPendingEnd = 0;
  // The terminal's settings before the console changed them (a struct termios).
  alignas(8) u8 mSaved[128] = {};
};

}  // namespace qoz::sal
