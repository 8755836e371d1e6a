// The matchmaking server's messages as peers send them: each record of the input is one message
// (its position in the message table), its payload typed as the message's description would type
// it, from one of two connections; between records the server's clock moves on. The connections are
// empty handles, so nothing is sent; what is held stays within the server's caps.
#include <cstddef>
#include <cstdint>

#include "FuzzComRuntime.h"

#include "Multiplayer/CMatchMakingServer.h"
#include "com/comMatchServer.h"
#include "res/CRes.h"

namespace {
using namespace qoz;


qotNetData Payload(u8 kind, const u8* bytes, s32 n) {
  switch (kind) {
    case com::eMsgPayload_Id:
      return qotNetData::CreateWithData(dtl::TypeId<qotNetInt64>::Get(), 8, bytes, n);
    case com::eMsgPayload_ServerInfo:
      return qotNetData::CreateWithData(dtl::TypeId<comServerInfo>::Get(), s32(comServerInfo::kWireSize), bytes, n);
    case com::eMsgPayload_Table:
      return qotNetData::CreateWithData(dtl::TypeId<CPropTable>::Get(), -2, bytes, n);
    case com::eMsgPayload_Res:
      return qotNetData::CreateWithData(dtl::TypeId<res::CRes>::Get(), -2, bytes, n);
    default:
      return qotNetData();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ComFuzzReady();
  com::CMatchMakingServer::TLimits limits;
  limits.mServers = 3;
  limits.mMatches = 4;
  limits.mPlayers = 4;
  limits.mBrowsers = 3;
  limits.mQuickWaitMs = 50;
  com::CMatchMakingServer server;
  // Both clients are empty handles: one record list, the first client answers for both.
  const qotNetConnection peer;
  server.AcceptClient(peer);
  u64 now = 1000;
  size_t at = 0;
  // Records: message byte, 16-bit length, payload.
  while (at + 3 <= size) {
    const u8 message = data[at] % 18;
    const u32 length = u32(data[at + 1]) | u32(data[at + 2]) << 8;
    at += 3;
    const s32 n = s32(length <= size - at ? length : size - at);
    const qotNetData payload = Payload(com::kMatchMakingMsgs[message].mPayload, data + at, n);
    server.Handle(peer, message, payload, now);
    at += size_t(n);
    now += 20;
    server.Update(now);
    if (server.GetMatchCount() > limits.mMatches) __builtin_trap();
  }
  server.LoseClient(peer);
  if (server.GetMatchCount() != 0) __builtin_trap();
  return 0;
}
