// A player's creation and a shot's result as the match decodes them from a peer: the first byte
// picks the codec, the rest is the payload, decoded into a record the receiver prepared. What was
// read is encoded again within the wire's largest size and must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Entities/ComponentMessages.h"
#include "Level/MatchMessageCodecs.h"

namespace {
using namespace qoz;
using namespace qoz::game;

// Flag word and every field: 2 + 4 + 4 + 2 + 3 x 6 + 4 x 4.
constexpr u32 kShootResultMaxSize = 58;

template <class T, class Decode, class Encode>
void Run(const u8* data, u32 size, u32 maxSize, Decode decode, Encode encode) {
  T message;
  const u32 read = decode(&message, data, size);
  if (read > size) std::abort();
  if (!read) return;
  u8 out[64];
  const u32 n = encode(out, sizeof out, &message);
  if (n > maxSize) std::abort();
  T back;
  if (n && !decode(&back, out, n)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const u32 length = u32(size - 1);
  if (data[0] & 1)
    Run<TMsgShootResult>(data + 1, length, kShootResultMaxSize, DecodeShootResult, EncodeShootResult);
  else
    Run<TMsgCreatePlayer>(data + 1, length, kCreatePlayerWireSize, DecodeCreatePlayer, EncodeCreatePlayer);
  return 0;
}
