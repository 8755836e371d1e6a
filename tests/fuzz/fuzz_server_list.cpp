// A room-server list as the content-delivery client hands it on, 16 bytes an entry: zone, capacity,
// users (signed), and a byte each of address, port, availability and mark. The list is sorted, the
// zone of the lowest ping and the server in a zone chosen; the sort leaves the list in order, loads
// are finite and not negative, and a choice is an index of the list.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Multiplayer/CMultiplayer_RakNet.h"

using namespace qoz;
using namespace qoz::com;
using TServer = CMultiplayer_RakNet::TServer;

namespace {
s32 Int(const uint8_t* p) {
  s32 v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16 * CMultiplayer_RakNet::kMaxServers) return 0;
  dtl::vector<TServer> list;
  for (size_t at = 0; at + 16 <= size; at += 16) {
    TServer s;
    s.zone = Int(data + at);
    s.capacity = Int(data + at + 4);
    s.users = Int(data + at + 8);
    s.address = kit::SystemAddress(0x7F000000u | data[at + 12], u16(data[at + 13]));
    s.available = data[at + 14];
    s.mark = data[at + 15] & 1;
    s.pingSum = data[at + 14] & 1 ? -1 : s32(data[at + 15]) * 7;
    s.pingCount = data[at + 14] & 1 ? 0 : 1 + (data[at + 12] & 3);
    s.load = CMultiplayer_RakNet::LoadOf(s.users, s.capacity);
    if (!std::isfinite(s.load) || (s.users >= 0 && s.capacity > 0 && s.load < 0)) abort();
    list.push_back(s);
  }
  CMultiplayer_RakNet::SortServers(list);
  for (u32 i = 1; i < list.size(); ++i)
    if (CMultiplayer_RakNet::SortZoneAndPorcentaje(list[i], list[i - 1])) abort();
  const s32 zone = CMultiplayer_RakNet::LowestPingZone(list);
  const s32 chosen = CMultiplayer_RakNet::PickServerInZone(list, zone, 128);
  if (chosen < -1 || chosen >= s32(list.size())) abort();
  if (zone != -1 && chosen == -1) abort();
  return 0;
}
