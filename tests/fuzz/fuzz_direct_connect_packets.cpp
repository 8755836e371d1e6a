// Packets as the direct-connection component reads them, with attempts in every state and a peer
// that nobody asked for: the first byte picks who seems to send the packet (the attempt's peer or
// another), the rest is the packet. What waits for a peer stays bounded.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "com/game_session/CDirectConnet_RakNet.h"

using namespace qoz;
using namespace qoz::com;
using namespace qoz::com::kit;

namespace {
struct TOwner : IDirectConnectOwner {
  RakPeer* GetPeer() override { return nullptr; }
  SystemAddress GetServerAddress() override { return SystemAddress("127.0.0.1", 2); }
  bool IsMethodOff(u32 method) override { return method == 0; }
  bool GetNatPunchFlag() override { return false; }
  bool IsUPnPReachable(u32, u16) override { return false; }
  void OnTResultConexion(const TResultConexion&) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1 << 16) return 0;
  TOwner owner;
  CDirectConnet_RakNet direct;
  direct.Init(&owner);
  direct.SetRotationIndex(0);
  const SystemAddress peer("127.0.0.1", 3);
  CDirectConnet_RakNet::TPortLists ports;
  ports.lists[0].push_back(3);
  for (u64 g = 10; g < 14; ++g) direct.StartConnection(RakNetGUID(g), peer, 0, g == 13, 0, ports);
  direct.Update();
  const u32 n = u32(size - 1);
  u8* bytes = static_cast<u8*>(std::malloc(n));
  std::memcpy(bytes, data + 1, n);
  Packet packet;
  packet.data = bytes;
  packet.length = n;
  packet.bitSize = n * 8;
  packet.guid = RakNetGUID(10 + (data[0] & 7));
  packet.systemAddress = (data[0] & 8) ? peer : SystemAddress("127.0.0.1", 4);
  for (int k = 0; k < 3; ++k) {
    direct.OnPacket(&packet);
    direct.Update();
  }
  if (direct.GetWaitingResultCount() > CDirectConnet_RakNet::kMaxWaitingResults) abort();
  direct.CloseAll();
  std::free(bytes);
  return 0;
}
