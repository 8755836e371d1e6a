// A debug server's screen stream as the debug client's screen service reads it: a sequence of
// messages, each {u8 kind (even: "MsgScreenInfo", odd: "MsgScreen"), u16 length, bytes}. Each
// payload is copied to exactly its size; the rebuilt frame is handed on after every message.
#include <cstdint>
#include <cstring>
#include <vector>

#include "qot/debug/CDebugService_ClientScreen.h"
#include "qot/strings/CHStrMgr.h"

using namespace qoz;
using namespace qoz::qot::dbg;

namespace {
struct TSink {
  u32 sum = 0;
  void On(const TMyTextureInfoScreenClientModule& frame) {
    // Touch the whole frame: a wrong size shows as a read past the buffer.
    const u32 bytes = u32(frame.mWidth) * frame.mHeight * 3;
    for (u32 i = 0; i < bytes; i += 97) sum += frame.mPixels[i];
    if (bytes) sum += frame.mPixels[bytes - 1];
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  static const bool sReady = [] {
    qot::CHStrMgr::Init();
    return true;
  }();
  (void)sReady;
  CDebugMgr manager;
  CDebugService_ClientScreen viewer;
  if (!viewer.Init(&manager)) __builtin_trap();
  TSink sink;
  viewer.SetFrameHandler(CDebugService_ClientScreen::TFrameHandler(&sink, &TSink::On));
  qotNetConnection nobody;
  size_t at = 0;
  for (int messages = 0; at + 3 <= size && messages < 256; ++messages) {
    const u8 kind = data[at];
    size_t length = size_t(data[at + 1]) | (size_t(data[at + 2]) << 8);
    at += 3;
    if (length > size - at) length = size - at;
    std::vector<u8> payload(data + at, data + at + length);
    at += length;
    if (kind % 2 == 0)
      viewer.OnScreenInfo(nobody, payload.data(), s32(payload.size()));
    else
      viewer.OnScreen(nobody, payload.data(), s32(payload.size()));
    viewer.Update();
  }
  viewer.Shutdown();
  return 0;
}
