// A game-session frame relayed by the room server: the bit block of a rooms bit-stream notification,
// [u32 bit count][frame], then the frame read as a direct one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSessionFrames.h"
#include "com/kit/BitStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qoz;
  fuzz::TSessionFrames& frames = fuzz::SessionFrames();
  if (size > 2 * com::kMaxSessionFrameBytes) return 0;
  com::kit::BitStream block(data, u32(size), false);
  static std::vector<u8> out(com::kMaxSessionFrameBytes + 1);
  u32 length = 0;
  if (!com::ReadRelayedFrame(block, out.data(), u32(out.size()), length)) return 0;
  if (length > com::kMaxSessionFrameBytes) abort();
  frames.Receive(out.data(), length, false);
  return 0;
}
