#pragma once
// What a run of the program does by itself for whoever watches it from outside (a program-level
// test, a developer checking a screen): press keys of the key table or run a developer-console
// line some engine ticks after a state of the flow is entered, and write frames drawn through the engine as TGA files some ticks after a
// state is entered; the last one written ends the run. A state is named as the flow prints it,
// optionally with "#<n>": the n-th time the flow enters it (the first unless given), so that a run
// going round its flow (title, menu, match, menu) can act on a later visit. The program reads both from its command line
// ("-ScriptKey", "-ScriptCommand", "-FrameDump"), passes the states as they are entered and calls Tick once per engine
// tick, after the tick's frame.
#include "qot/types.h"

namespace qoz::game {

class CScriptedRun {
 public:
  static constexpr u32 kMaxStateName = 63;
  static constexpr u32 kMaxFileName = 511;
  // Far beyond any run a test makes (about 28 minutes at 60 ticks a second).
  static constexpr u32 kMaxTicks = 100000;
  // Frames one run writes: enough to follow a fight through a few seconds.
  static constexpr u32 kMaxFrames = 32;
  // Keys one run presses: a walk through every entry of a menu, each opened and left, takes a few
  // dozen.
  static constexpr u32 kMaxKeys = 48;
  // The latest visit of a state a step may name.
  static constexpr u32 kMaxEntry = 1000;

  // Something to do `ticks` engine ticks after `state` was entered for the `entry`-th time.
  struct TStep {
    char state[kMaxStateName + 1] = {};
    u32 entry = 1;
    u32 ticks = 0;
    bool set = false;
  };
  // The frames' ticks ascending (ticks is the first); with more than one, each frame's file is the
  // given name with "-<ticks>" before its ".tga".
  struct TFrameDump : TStep {
    u32 at[kMaxFrames] = {};
    u32 count = 0;
    char file[kMaxFileName + 1] = {};
  };
  // A developer-console line (the match's commands, say) run as typed at the console.
  static constexpr u32 kMaxCommand = 255;
  struct TCommand : TStep {
    char line[kMaxCommand + 1] = {};
  };
  struct TKeyPress : TStep {
    s32 key = -1;
    u32 held = 1;  // ticks between the press and the release
    bool developer = false;
    // A finger put down at (x, y) of the view and lifted after the held ticks, in place of a key;
    // with drag it moves in a straight line to (toX, toY) over the held ticks and is lifted there.
    bool touch = false;
    u32 x = 0;
    u32 y = 0;
    bool drag = false;
    u32 toX = 0;
    u32 toY = 0;
  };
  // The farthest view point a touch may name.
  static constexpr u32 kMaxTouchPoint = 16384;
  struct TKeyList {
    TKeyPress keys[kMaxKeys];
    u32 count = 0;
  };

  // "<state>,<ticks>[:<ticks>...],<file>": up to kMaxFrames ticks, each above the one before; the
  // file is the rest of the text (it may hold commas) and must end with ".tga". False with a
  // one-line reason otherwise.
  static bool ParseFrameDump(const char* text, TFrameDump& out, char* error, u32 errorSize);
  // "<state>,<ticks>,<key code>[,<held ticks>]": a code of the key table (0 to 81); held 1 unless
  // given (1 to kMaxTicks), counted from the press. While a level runs without its local player
  // alive the press waits for him. "t<x>:<y>" in place of the code touches the view at that point
  // (0 to kMaxTouchPoint each); "t<x>:<y>-<x2>:<y2>" puts the finger down at the first point and
  // draws it to the second over the held ticks (a swipe).
  static bool ParseKeyPress(const char* text, TKeyPress& out, char* error, u32 errorSize);
  // Up to kMaxKeys presses separated by ";", each read as ParseKeyPress reads one; each waits for
  // its own state, independently of the others.
  static bool ParseKeyPresses(const char* text, TKeyList& out, char* error, u32 errorSize);
  // "<state>,<ticks>,<console lines>": the lines are the rest of the text (1 to kMaxCommand
  // characters), several separated by ";", run one after the other. While a match runs its level
  // they wait until it plays with its local player and every device's player in it.
  static bool ParseCommand(const char* text, TCommand& out, char* error, u32 errorSize);

  void SetFrameDump(const TFrameDump& dump) { mDump = dump; }
  void SetKeyPress(const TKeyPress& key);
  void SetKeyPresses(const TKeyList& keys);
  void SetCommand(const TCommand& command) { mCommand = command; }
  bool HasWork() const { return mDump.set || mKeyCount > 0 || mCommand.set; }

  void OnStateEntered(const char* state);
  void Tick();
  // keyMayGo, commandMayGo: whether a key, a command due now may go (Tick asks the running level).
  void Tick(bool keyMayGo) { Tick(keyMayGo, keyMayGo); }
  void Tick(bool keyMayGo, bool commandMayGo);
  // Whether every frame asked for was written; true when none was asked for.
  bool FrameDone() const { return !mDump.set || mFramesWritten == mDump.count; }
  bool FramePending() const { return mDump.set && mFramesWritten < mDump.count && !mFrameFailed; }
  bool FrameFailed() const { return mFrameFailed; }
  // The file of the frame at `index` of the dump (the name as given for a dump of one frame).
  static void FrameFile(const TFrameDump& dump, u32 index, char* out, u32 outSize);
  // Prints why a frame asked for was not written (the state never entered, the run ended first).
  void ReportMissingFrame() const;

 private:
  struct TClock {
    bool started = false;
    u32 ticks = 0;
    u32 entries = 0;  // of the step's state so far
  };
  struct TKeyRun {
    TKeyPress key;
    TClock clock;
    bool pressed = false;
    u32 pressedAt = 0;
    bool released = false;
  };
  static void Enter(const TStep& step, TClock& clock, const char* state);
  void WriteFrame();
  void RunCommand();
  void TickKey(TKeyRun& run, bool mayGo);

  TFrameDump mDump;
  TKeyRun mKeys[kMaxKeys];
  u32 mKeyCount = 0;
  TCommand mCommand;
  TClock mDumpClock;
  TClock mCommandClock;
  bool mCommandRun = false;
  u32 mFramesWritten = 0;
  bool mFrameFailed = false;
};

}  // namespace qoz::game
