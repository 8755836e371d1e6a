// What a rooms server reads of a call: the bytes after ID_ROOMS_EXECUTE_FUNC, the first of them
// the operation code. A request read whole writes back to bits that read whole again; the same
// bytes also go through a server plug-in's receive hook.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../support/RoomsFuzzSetup.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/rooms/RoomsPlugin.h"

using namespace qoz;
using namespace qoz::com::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536 || !test::RoomsFuzzReady()) return 0;
  RoomsPluginFunc* func = CreateRoomsFunc(data[0]);
  if (func) {
    BitStream bs(data, u32(size), false);
    if (func->SerializeIn(false, &bs)) {
      BitStream back;
      if (func->SerializeIn(true, &back)) {
        RoomsPluginFunc* again = CreateRoomsFunc(data[0]);
        if (!again->SerializeIn(false, &back)) abort();
        DestroyRoomsRecord(again);
      }
    }
    DestroyRoomsRecord(func);
  }
  static RoomsPlugin server;
  std::vector<u8> packet(size + 1);
  packet[0] = ID_ROOMS_EXECUTE_FUNC;
  std::copy(data, data + size, packet.begin() + 1);
  Packet p;
  p.data = packet.data();
  p.length = u32(packet.size());
  server.OnReceive(&p);
  return 0;
}
