#pragma once
// For fuzz targets of the kit's plug-ins: one peer started on 127.0.0.1 for the whole run, and the
// input's bytes as a packet (its first byte picks the sender's GUID; the rest is the message).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "com/kit/RakPeer.h"

namespace qoz::test {

inline com::kit::RakPeer* FuzzLoopbackPeer() {
  static com::kit::RakPeer* peer = [] {
    auto* p = new com::kit::RakPeer;
    com::kit::SocketDescriptor d(0, "127.0.0.1");
    if (p->Startup(4, &d, 1) != com::kit::RAKNET_STARTED) abort();
    return p;
  }();
  return peer;
}

// Needs size >= 2.
struct TFuzzPacket {
  com::kit::Packet packet;
  TFuzzPacket(const uint8_t* data, size_t size, const com::kit::SystemAddress& from) {
    const u32 n = u32(size - 1);
    packet.data = static_cast<u8*>(std::malloc(n));
    std::memcpy(packet.data, data + 1, n);
    packet.length = n;
    packet.bitSize = n * 8;
    packet.guid = com::kit::RakNetGUID(u64(data[0]) + 1);
    packet.systemAddress = from;
  }
  ~TFuzzPacket() { std::free(packet.data); }
  TFuzzPacket(const TFuzzPacket&) = delete;
  TFuzzPacket& operator=(const TFuzzPacket&) = delete;
};

}  // namespace qoz::test
