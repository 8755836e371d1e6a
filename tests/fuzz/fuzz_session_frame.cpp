// A game-session frame as a peer sends it behind byte 129. The first byte says whether the two
// peers scramble; the rest is the frame.
#include <cstddef>
#include <cstdint>

#include "FuzzSessionFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qoz::fuzz::TSessionFrames& frames = qoz::fuzz::SessionFrames();
  if (size < 1 || size - 1 > qoz::com::kMaxSessionFrameBytes) return 0;
  frames.Receive(data + 1, qoz::u32(size - 1), (data[0] & 1) != 0);
  return 0;
}
