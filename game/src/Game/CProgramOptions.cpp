#include "Game/CProgramOptions.h"

#include "qot/mem/memory.h"
#include "sal/crt.h"

namespace qoz::game {
namespace {

bool CheckAllocator(const char* value, char* error, u32 errorSize) {
  return qot::mem::CheckAllocatorSpec(value, error, errorSize, nullptr);
}

bool CheckPort(const char* value, char* error, u32 errorSize) {
  u32 port = 0;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9' || (port = port * 10 + u32(*p - '0')) > 65535) {
      sal::SPrintf(error, s32(errorSize), "\"%s\" is not a port number (0 to 65535)", value);
      return false;
    }
  }
  if (!value[0]) sal::SPrintf(error, s32(errorSize), "the port number is missing");
  return value[0] != 0;
}

bool CheckFrames(const char* value, char* error, u32 errorSize) {
  u64 frames = 0;
  if (!ParseFrameCount(value, frames)) {
    sal::SPrintf(error, s32(errorSize), "\"%s\" is not a whole number from 1 to %u", value ? value : "",
                 kMaxFrameCount);
    return false;
  }
  return true;
}

constexpr TProgramOption kOptions[] = {
    {"allocator", "<text>",
     "the allocator behind the memory API: \"guarded-alloc [no-fill-mem]\" or \"douglea-alloc "
     "[initial-size: <size>]\" (size: digits, then k or m); without it, the platform heap",
     &CheckAllocator},
    {"cfg", "<file>", "the application configuration file, in place of \"GameApp.cfg\"", nullptr},
    {"DbgPort", "<port>", "the port of the remote-debugging service", &CheckPort},
    {"headless", nullptr,
     "runs without a window even when a display is there (without a display the game always runs "
     "headless, for 300 engine ticks unless -frames says otherwise)",
     nullptr},
    {"frames", "<N>", "ends the run after N engine ticks (1 to 100000000); the engine ticks from the tenth frame",
     &CheckFrames},
};
constexpr u32 kOptionCount = sizeof(kOptions) / sizeof(kOptions[0]);
static_assert(kOptionCount <= CProgramOptions::kMaxOptions);

bool IsHelp(const char* arg) {
  return sal::StrCmp(arg, "-h") == 0 || sal::StrCmp(arg, "--help") == 0 || sal::StrICmp(arg, "-help") == 0 ||
         sal::StrCmp(arg, "/?") == 0;
}

int Find(const char* name) {
  for (u32 i = 0; i < kOptionCount; ++i)
    if (sal::StrICmp(kOptions[i].name, name) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

bool ParseFrameCount(const char* text, u64& out) {
  if (!text || !*text) return false;
  u64 value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + u64(*p - '0');
    if (value > kMaxFrameCount) return false;
  }
  if (value == 0) return false;
  out = value;
  return true;
}

const TProgramOption* GetProgramOptions(u32& count) {
  count = kOptionCount;
  return kOptions;
}

EOptionsResult CProgramOptions::Parse(int argc, const char* const* argv) {
  for (const char*& v : mValues) v = nullptr;
  mError[0] = '\0';
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!arg) continue;
    if (IsHelp(arg)) return kOptionsHelp;
    const int index = (arg[0] == '-' || arg[0] == '/') && arg[1] ? Find(arg + 1) : -1;
    if (index < 0) {
      sal::SPrintf(mError, s32(sizeof mError), "unknown option \"%s\"", arg);
      return kOptionsError;
    }
    const TProgramOption& option = kOptions[index];
    const char* value = "";
    if (option.argument) {
      if (i + 1 >= argc || !argv[i + 1]) {
        sal::SPrintf(mError, s32(sizeof mError), "option -%s needs a value %s", option.name, option.argument);
        return kOptionsError;
      }
      value = argv[++i];
      char reason[200];
      if (option.check && !option.check(value, reason, u32(sizeof reason))) {
        sal::SPrintf(mError, s32(sizeof mError), "bad value for -%s: %s", option.name, reason);
        return kOptionsError;
      }
    }
    mValues[index] = value;
  }
  return kOptionsRun;
}

const char* CProgramOptions::Get(const char* name) const {
  const int index = name ? Find(name) : -1;
  return index < 0 ? nullptr : mValues[index];
}

}  // namespace qoz::game
