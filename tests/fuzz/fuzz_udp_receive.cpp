// The reliable-datagram receive path over datagrams from a peer: a talker's own, an accepted
// socket's, and a listener's routing. The input is a run of datagrams, each a little-endian u16
// length, a byte choosing the receiver, then the bytes. What comes out must be what the window
// holds, and nothing may read past a datagram.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../support/FakeUdpLink.h"
#include "qot/mem/memory.h"
#include "qot/net/sockets/SocketUdp.h"
#include "qot/strings/CHStrMgr.h"

using namespace qoz;
using namespace qoz::sal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qot::mem::RegisterDefaultFactories(), qot::mem::InstallAllocators(), qot::CHStrMgr::Init(), true);
  (void)ready;
  if (size > (1u << 16)) return 0;
  // A small limit keeps window growth cheap while still reaching it.
  GetUdpLimits().mMaxWindow = 3000;

  test::TFakeUdpLink link;
  auto* talker = cfg::CreateObject<CSocketUdpTalker>(0, cfg::TMemoryMonitorInfo(), link.Endpoint("10.0.0.2", 5000));
  auto* listener = cfg::CreateObject<CSocketUdpListener>(0, cfg::TMemoryMonitorInfo(), link.Endpoint("10.0.0.1", 4000));
  talker->Open(qot::HashStringNS("10.0.0.1"), 4000, SOCKET_ROLE_TALKER, TSocketListener());
  listener->Open(qot::HashStringNS(""), 4000, SOCKET_ROLE_LISTENER, TSocketListener());
  auto* accepted = cfg::CreateObject<CSocketUdpAccepted>(0, cfg::TMemoryMonitorInfo(), listener, talker->GetServerAddress().mAddress,
                                                         HostToNet16(5000));
  auto* talkerLink = static_cast<test::TFakeUdpImp*>(talker->GetImp());
  auto* listenerLink = static_cast<test::TFakeUdpImp*>(listener->GetImp());
  const TNetAddress server = talker->GetServerAddress();

  std::vector<u8> out(1 << 17);
  size_t pos = 0;
  int count = 0;
  while (pos + 3 <= size) {
    const size_t length = size_t(data[pos]) | size_t(data[pos + 1]) << 8;
    const u8 target = data[pos + 2];
    pos += 3;
    const size_t n = length < size - pos ? length : size - pos;
    const u8* bytes = data + pos;
    pos += n;
    switch (target % 3) {
      case 0: talkerLink->Inject(bytes, s32(n), server.mAddress, server.mPort); break;
      case 1: {
        const TPacketRef packet(CNetPacket::Create(bytes, s32(n), 1, 2));
        accepted->HandlePacket(packet.get());
        break;
      }
      default: listenerLink->Inject(bytes, s32(n), u32(target), HostToNet16(6000)); break;
    }
    if (++count % 4 == 0) {
      talker->Update();
      listener->Update();
      accepted->Update();
      link.mInFlight.clear();
    }
  }
  talker->Update();
  listener->Update();
  accepted->Update();
  for (ISocket* s : {static_cast<ISocket*>(talker), static_cast<ISocket*>(accepted)}) {
    const s32 available = s->GetAvailable();
    s32 total = 0;
    for (s32 got; (got = s->Receive(out.data(), s32(out.size()))) > 0;) total += got;
    if (total > available) __builtin_trap();
  }
  cfg::DestroyObject(0, accepted);
  cfg::DestroyObject(0, talker);
  cfg::DestroyObject(0, listener);
  return 0;
}
