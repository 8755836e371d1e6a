// The kit's own messages from peers and from anyone who can send a datagram: the GUID message that
// opens a connection, the no-thread timing message, the unconnected ping and pong, the refusal of an
// attempt made with the other checksum choice, and ENet's connect datagram looked at for that
// choice. Each is taken only at its exact size, and what is taken writes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "com/kit/KitWire.h"

using namespace qoz;
using namespace qoz::com::kit;
using namespace qoz::com::kit::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const u32 n = u32(size);
  TGuidMessage guid;
  if (ReadGuidMessage(data, n, guid)) {
    u8 back[kGuidMessageBytes];
    WriteGuidMessage(guid, back);
    if (n != kGuidMessageBytes || std::memcmp(back, data, n) != 0) abort();
  }
  TNoThreadMessage timing;
  if (ReadNoThreadMessage(data, n, timing)) {
    u8 back[kNoThreadMessageBytes];
    WriteNoThreadMessage(timing, back);
    if (n != kNoThreadMessageBytes || std::memcmp(back, data, n) != 0) abort();
  }
  TPing ping;
  if (ReadPing(data, n, ping)) {
    u8 back[kPingBytes];
    WritePing(ping, back);
    if (n != kPingBytes || std::memcmp(back, data, n) != 0) abort();
  }
  TPong pong;
  if (ReadPong(data, n, pong)) {
    u8 back[kPongBytes];
    WritePong(pong, back);
    if (n != kPongBytes || std::memcmp(back, data, n) != 0) abort();
  }
  u32 connectId = 0;
  if (ReadRefusal(data, n, connectId)) {
    u8 back[kRefusalBytes];
    WriteRefusal(connectId, back);
    if (n != kRefusalBytes || std::memcmp(back, data, n) != 0) abort();
  }
  for (bool checksum : {false, true}) ReadConnectWithOtherChecksum(data, n, checksum, connectId);
  return 0;
}
