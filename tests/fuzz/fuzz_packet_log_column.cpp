// The packet log's extra column of the networking-kit back end: any logged packet (a session
// message, a rooms call or a relayed session message inside one) is read within its bytes and the
// relayed block's bit count, and the column is written within its buffer, terminated, with or without
// a session and a peer's name table.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Multiplayer/CMultiplayer_RakNet.h"
#include "com/kit/RakPeer.h"

using namespace qoz;
using namespace qoz::com;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 70000) return 0;
  static kit::RakPeer* names = [] {
    auto* peer = new kit::RakPeer();
    peer->SetMsgIdName(201, "Quill_Chat");
    peer->SetMsgIdName(0, "");
    return peer;
  }();
  const u32 n = u32(size);
  for (u32 capacity : {1u, 8u, 512u}) {
    char out[513 + 16];
    std::memset(out, 'x', sizeof(out));
    for (bool session : {false, true}) {
      raknet_backend::PacketLogColumn(data, n, session, session ? names : nullptr, out, capacity);
      if (std::memchr(out, 0, capacity) == nullptr) abort();
      for (u32 i = capacity; i < sizeof(out); ++i)
        if (out[i] != 'x') abort();
    }
  }
  return 0;
}
