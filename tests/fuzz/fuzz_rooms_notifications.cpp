// What a rooms client reads from its server: the bytes after ID_ROOMS_EXECUTE_FUNC, the first of
// them the operation code; a call's whole answer or a notification. A record read whole writes back
// to bits that read whole again; the same bytes also go through a client plug-in's receive hook.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../support/RoomsFuzzSetup.h"
#include "com/kit/MessageIdentifiers.h"
#include "com/rooms/RoomsPlugin.h"

namespace {
using namespace qoz;
using namespace qoz::com::kit;

// Every callback hears; each looks at what it was given.
struct THearAll : RoomsCallback {
  void Login_Callback(const SystemAddress&, Login_Func* r) override {
    if (r->partyDescriptor.members.size() > 65536) abort();
  }
};

template <class Record, class Io>
void RoundTrip(Record* record, Record* again, const uint8_t* data, size_t size, Io io) {
  BitStream bs(data, u32(size), false);
  if (io(record, false, &bs)) {
    BitStream back;
    if (io(record, true, &back) && !io(again, false, &back)) abort();
  }
  DestroyRoomsRecord(record);
  DestroyRoomsRecord(again);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536 || !test::RoomsFuzzReady()) return 0;
  if (RoomsPluginFunc* func = CreateRoomsFunc(data[0]))
    RoundTrip(func, CreateRoomsFunc(data[0]), data, size,
              [](RoomsPluginFunc* r, bool w, BitStream* b) { return r->SerializeOut(w, b); });
  if (RoomsPluginNotification* notification = CreateRoomsNotification(data[0]))
    RoundTrip(notification, CreateRoomsNotification(data[0]), data, size,
              [](RoomsPluginNotification* r, bool w, BitStream* b) { return r->SerializeIn(w, b); });
  static RoomsPlugin client;
  static THearAll hear;
  static const bool set = [] {
    client.SetServerAddress(SystemAddress(0x7F000001u, 1));
    client.AddRoomsCallback(&hear);
    return true;
  }();
  (void)set;
  std::vector<u8> packet(size + 1);
  packet[0] = ID_ROOMS_EXECUTE_FUNC;
  std::copy(data, data + size, packet.begin() + 1);
  Packet p;
  p.systemAddress = SystemAddress(0x7F000001u, 1);
  p.data = packet.data();
  p.length = u32(packet.size());
  client.OnReceive(&p);
  return 0;
}
