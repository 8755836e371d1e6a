// Frames of a WebSocket client, cut into reads anywhere: the reader must keep within its buffers,
// never hand out a message past the cap, and always make progress (a full reader gives an event).
// The first byte chooses the read size.
#include <cstdint>
#include <cstdlib>

#include "WebSockets/WebSocketProtocol.h"

using namespace qoz;
using namespace qoz::game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const u32 chunk = 1 + data[0] % 64;
  static CWsFrameReader sReader;
  sReader.Reset();
  for (size_t at = 1; at < size;) {
    const u32 n = u32(size - at < chunk ? size - at : chunk);
    const u32 taken = sReader.Feed(data + at, n);
    at += taken;
    bool ended = false;
    bool any = false;
    for (;;) {
      const auto event = sReader.Next();
      if (event == CWsFrameReader::eNeedMore) break;
      any = true;
      if (event == CWsFrameReader::eMessage &&
          (sReader.GetMessageLength() > kWsMaxMessage || sReader.GetMessage()[sReader.GetMessageLength()] != 0))
        abort();
      if (event == CWsFrameReader::ePing && sReader.GetControlLength() > 125) abort();
      if (event == CWsFrameReader::eClose || event == CWsFrameReader::eError) {
        ended = true;
        break;
      }
    }
    if (ended) break;
    if (taken == 0 && !any) abort();
  }
  return 0;
}
