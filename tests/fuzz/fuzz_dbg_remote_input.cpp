// A debug client's "MsgInput" and "MsgInputMouse" as the debug server's remote-input service reads
// them: only exact records of their kind pass, with finite values; a passed touch lands on the
// surface.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "qot/debug/CDebugService_RemoteInput.h"
#include "qot/tick/Screen.h"

using namespace qoz;
using namespace qoz::qot::dbg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static const bool sReady = [] {
    qot::SetVirtualScreenSize(1024, 768);
    qot::SetScreenSize(2048, 1536);
    return true;
  }();
  (void)sReady;
  u8* bytes = size ? new u8[size] : nullptr;
  if (size) std::memcpy(bytes, data, size);
  qot::input::TInputEventButton key;
  qot::input::TInputEventAccelerometer reading;
  const s32 kind = ReadRemoteInput(bytes, s32(size), key, reading);
  if (kind != 0 && kind != qot::input::EInputEventKind_Button && kind != qot::input::EInputEventKind_Accelerometer)
    __builtin_trap();
  if (kind == qot::input::EInputEventKind_Accelerometer &&
      !(std::isfinite(reading.mX) && std::isfinite(reading.mY) && std::isfinite(reading.mZ)))
    __builtin_trap();
  qot::input::TInputEventTouch touch;
  float u = 0, v = 0;
  if (ReadRemoteMouse(bytes, s32(size), touch, u, v)) {
    if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) __builtin_trap();
    s32 x = -1, y = -1;
    CDebugService_ServerRemoteInput::DesignFractionToSurface(u, v, x, y);
    if (x < 0 || x > 2048 || y < 0 || y > 1536) __builtin_trap();
  }
  delete[] bytes;
  return 0;
}
