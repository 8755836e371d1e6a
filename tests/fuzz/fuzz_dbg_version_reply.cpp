// A debug server's "MsgResponseVersion" as the debug client reads it: the text is taken within the
// payload, terminated or not.
#include <cstdint>
#include <cstring>

#include "com/debug/CDebugMgr_NetClient.h"
#include "qot/strings/CHStrMgr.h"

using namespace qoz;
using namespace qoz::qot::dbg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const bool sReady = [] {
    qot::CHStrMgr::Init();
    return true;
  }();
  (void)sReady;
  // A copy of exactly the payload's size, so that the sanitizer sees any read past it.
  u8* bytes = size ? new u8[size] : nullptr;
  if (size) std::memcpy(bytes, data, size);
  CDebugMgr_NetClient::CheckVersionReply(bytes, s32(size), qot::HashStringNS());
  delete[] bytes;
  return 0;
}
