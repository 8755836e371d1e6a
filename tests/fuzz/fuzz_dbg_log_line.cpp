// A debug server's "LogLine" as the debug client's log service reads it: the message is found
// within the record or not at all, and the formatted line stays inside its buffer.
#include <cstdint>
#include <cstring>
#include <memory>

#include "qot/debug/CDebugService_ClientLog.h"
#include "qot/strings/CHStrMgr.h"

using namespace qoz;
using namespace qoz::qot::dbg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static CDebugService_ClientLog* sLog = [] {
    qot::CHStrMgr::Init();
    static CDebugMgr manager;
    auto* log = new CDebugService_ClientLog();
    if (!log->Init(&manager)) __builtin_trap();
    return log;
  }();
  u8* bytes = size ? new u8[size] : nullptr;
  if (size) std::memcpy(bytes, data, size);
  qotNetConnection nobody;
  sLog->OnLogLine(nobody, bytes, s32(size));
  if (std::strlen(sLog->GetLastLine()) >= CDebugService_ClientLog::kLineBytes) __builtin_trap();
  delete[] bytes;
  return 0;
}
