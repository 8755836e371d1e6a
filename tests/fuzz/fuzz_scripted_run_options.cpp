// The values of "-FrameDump", "-ScriptCommand" and "-ScriptKey" (one key or a list) come from the command line: any text
// is read or refused with a terminated reason, and what is read stays within its fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "App/CScriptedRun.h"

using qoz::game::CScriptedRun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  char reason[200];
  std::memset(reason, 'x', sizeof reason);
  CScriptedRun::TFrameDump dump;
  if (CScriptedRun::ParseFrameDump(text.c_str(), dump, reason, sizeof reason)) {
    if (!dump.set || dump.count == 0 || dump.count > CScriptedRun::kMaxFrames || dump.ticks != dump.at[0] ||
        std::strlen(dump.file) < 5)
      __builtin_trap();
    for (unsigned i = 0; i < dump.count; ++i)
      if (dump.at[i] > CScriptedRun::kMaxTicks || (i > 0 && dump.at[i] <= dump.at[i - 1])) __builtin_trap();
    char file[CScriptedRun::kMaxFileName + 16];
    CScriptedRun::FrameFile(dump, dump.count - 1, file, sizeof file);
    if (std::strlen(file) < std::strlen(dump.file)) __builtin_trap();
  } else if (std::memchr(reason, '\0', sizeof reason) == nullptr) {
    __builtin_trap();
  }
  std::memset(reason, 'x', sizeof reason);
  CScriptedRun::TCommand command;
  if (CScriptedRun::ParseCommand(text.c_str(), command, reason, sizeof reason)) {
    const size_t length = std::strlen(command.line);
    if (!command.set || length == 0 || length > CScriptedRun::kMaxCommand) __builtin_trap();
  } else if (std::memchr(reason, '\0', sizeof reason) == nullptr) {
    __builtin_trap();
  }
  std::memset(reason, 'x', sizeof reason);
  CScriptedRun::TKeyPress key;
  if (CScriptedRun::ParseKeyPress(text.c_str(), key, reason, sizeof reason)) {
    if (!key.set || key.held == 0 || key.held > CScriptedRun::kMaxTicks) __builtin_trap();
    if (key.touch ? key.x > CScriptedRun::kMaxTouchPoint || key.y > CScriptedRun::kMaxTouchPoint || key.developer ||
                        key.toX > CScriptedRun::kMaxTouchPoint || key.toY > CScriptedRun::kMaxTouchPoint ||
                        (!key.drag && (key.toX || key.toY))
                  : key.key < 0 || key.key > 81 || key.drag)
      __builtin_trap();
  } else if (std::memchr(reason, '\0', sizeof reason) == nullptr) {
    __builtin_trap();
  }
  std::memset(reason, 'x', sizeof reason);
  CScriptedRun::TKeyList keys;
  if (CScriptedRun::ParseKeyPresses(text.c_str(), keys, reason, sizeof reason)) {
    if (keys.count == 0 || keys.count > CScriptedRun::kMaxKeys) __builtin_trap();
    for (unsigned i = 0; i < keys.count; ++i)
      if (!keys.keys[i].set || keys.keys[i].entry == 0 || keys.keys[i].entry > CScriptedRun::kMaxEntry) __builtin_trap();
  } else if (std::memchr(reason, '\0', sizeof reason) == nullptr) {
    __builtin_trap();
  }
  return 0;
}
