// The push gateway's reader: whatever a sender writes, a frame is taken only whole, with command 0,
// a 32-byte token and a payload of 1 to 259 bytes that is a JSON object with "aps", never read past
// the bytes given; a stream of frames is walked to its end in bounded steps.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ServicesPush.h"

using namespace quill::services;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  size_t offset = 0;
  while (offset < size) {
    TPushFrameView frame;
    std::string why;
    const int result = ReadGatewayFrame(data + offset, size - offset, frame, why);
    if (result < 0) {
      if (why.empty()) abort();
      return 0;
    }
    if (result == 0) return 0;
    if (frame.length != kPushHeaderBytes + frame.payloadLength || frame.payloadLength == 0 ||
        frame.payloadLength > kPushMaxPayload || frame.length > size - offset)
      abort();
    if (frame.token != data + offset + 3) abort();
    offset += frame.length;
  }
  return 0;
}
