// What the system hands over on datagram sockets: a receive slot split back into the datagrams the
// system coalesced (any length and segment size), and multicast datagrams filtered by channel and
// read out with Receive and ReceiveFrom. The first byte picks the segment size and the read room.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzNetSocket.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/sockets/NetBuffers.h"
#include "qot/net/sockets/SocketImp.h"
#include "qot/net/sockets/Sockets.h"

using namespace qoz;
using namespace qoz::sal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartNetRuntime();
  if (size < 1 || size > 65536) return 0;
  const s32 segment = s32(data[0] & 0x0F) * 37 - 1;
  const s32 room = s32(data[0] >> 4) * 100 + 1;
  const std::vector<u8> slot(data + 1, data + size);
  const s32 length = s32(slot.size());

  CNetRecvBufferUdp queue;
  CSocketUdpImp::Split(slot.data(), length, segment, 0x0100007Fu, 4000, queue);
  s32 total = 0;
  CSocketMultiCast* multicast = cfg::CreateObject<CSocketMultiCast>(0);
  qotNetInt64 channel;
  if (length >= 12) {
    channel.mLow = u32(slot[4]) | u32(slot[5]) << 8 | u32(slot[6]) << 16 | u32(slot[7]) << 24;
    channel.mHigh = u32(slot[8]) | u32(slot[9]) << 8 | u32(slot[10]) << 16 | u32(slot[11]) << 24;
  }
  multicast->SetChannelId(channel);
  for (TPacketRef packet; queue.Pop(packet);) {
    if (!packet || packet->mLength <= 0) abort();
    total += packet->mLength;
    multicast->Take(packet.get());
  }
  // The datagrams are the slot's bytes, each once.
  if (total != length) abort();
  std::vector<u8> out(static_cast<size_t>(room), u8(0));
  char from[32];
  u16 port = 0;
  for (int i = 0; i < 4; ++i) {
    if (multicast->ReceiveFrom(out.data(), room, from, s32(sizeof(from)), &port) > room) abort();
    if (multicast->Receive(out.data(), room) > room) abort();
  }
  cfg::DestroyObject(0, multicast);
  return 0;
}
