#include "Level/MatchMessageCodecs.h"

#include "Level/NetMessageCodec.h"

namespace qoz::game {

u32 EncodeCreatePlayer(u8* destination, u32 capacity, const TMsgCreatePlayer* message) {
  return destination && message ? NetPack(*message, destination, capacity) : 0;
}

u32 DecodeCreatePlayer(TMsgCreatePlayer* out, const u8* source, u32 length) {
  return out && source ? NetDecodeInto(*out, source, length) : 0;
}

u32 EncodeShootResult(u8* destination, u32 capacity, const TMsgShootResult* message) {
  return destination && message ? NetPack(*message, destination, capacity) : 0;
}

u32 DecodeShootResult(TMsgShootResult* out, const u8* source, u32 length) {
  return out && source ? NetDecodeInto(*out, source, length) : 0;
}

}  // namespace qoz::game
