#pragma once
// The program's command line: every option sits in one table (name, argument, help text), and the
// command line is read strictly against it. Options begin with "-" or "/" (case-insensitive) and
// take the next argument as their value.
#include "qot/types.h"

namespace qoz::game {

struct TProgramOption {
  const char* name;      // without the leading "-"
  const char* argument;  // the value's name in the usage text; null for an option without a value
  const char* help;
  // Checks the value; false with a one-line reason. Null: any value.
  bool (*check)(const char* value, char* error, u32 errorSize);
};

// "-frames": a whole number of engine ticks from 1 to kMaxFrameCount; false for anything else.
constexpr u32 kMaxFrameCount = 100000000;
bool ParseFrameCount(const char* text, u64& out);
// "-seed": a whole number from 0 to 4294967295; false for anything else.
bool ParseSeed(const char* text, u32& out);
// "-Today": "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM", a real calendar date from 1970 on; false otherwise.
bool ParseToday(const char* text, u32& year, u32& month, u32& day, u32& hour, u32& minute);

// The program's options. A system that reads an option from the command line adds its row here.
const TProgramOption* GetProgramOptions(u32& count);

enum EOptionsResult {
  kOptionsRun,    // the command line is good
  kOptionsHelp,   // "-h", "--help": print the usage and stop
  kOptionsError,  // GetError says why
};

class CProgramOptions {
 public:
  static constexpr u32 kMaxOptions = 64;

  EOptionsResult Parse(int argc, const char* const* argv);
  // The option's value, "" for one given without a value, null when not given. The texts are argv's.
  const char* Get(const char* name) const;
  const char* GetError() const { return mError; }

 private:
  const char* mValues[kMaxOptions] = {};
  char mError[256] = {};
};

}  // namespace qoz::game
