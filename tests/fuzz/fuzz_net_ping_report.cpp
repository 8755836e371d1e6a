// A peer's ping messages as a message connection takes them: the first byte chooses "NotifyPing"
// (bit 0 clear: a 12-byte report is kept in the statistics) or "SetCheckPing" (bit 0 set: one byte
// turns this side's ping on or off), the rest is the payload the peer sent.
#include <cstdint>

#include "FuzzNetSocket.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/CNetConnection.h"

using namespace qoz;

namespace {

// The connecting side: SetCheckPing turns its own ping on or off (it has no address to ping).
class CFuzzConnection : public qot::CNetConnection {
 public:
  ~CFuzzConnection() override { Close(); }
  bool Send(const qotNetMsgDesc&, const qotNetData&, u32) override { return true; }
  bool SendNow(const qotNetMsgDesc&, const qotNetData&, u32) override { return true; }
  void SetBufferSize(s32, s32, s32) override {}
  void SetCheckPing(bool enable) override { PingPeer(enable); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartNetRuntime();
  if (size < 1 || size > 4096) return 0;
  qotNetMsgReg reg;
  reg.Init(1);
  qotNetConnection handle(cfg::CreateObject<CFuzzConnection>(0));
  qot::CNetConnection* connection = handle.Get();
  if (!connection || !connection->Init({}, reg)) return 0;
  qotNetResponseParams params;
  params.mConnection = handle;
  params.mDesc = (data[0] & 1) ? connection->mSetCheckPingDesc : connection->mNotifyPingDesc;
  params.mData = qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, data + 1, s32(size - 1));
  const u8 header[8] = {};
  params.mHeader = header;
  const dtl::vector<TNetMsgHandler> handlers = *params.mDesc.GetHandlers();
  for (const TNetMsgHandler& handler : handlers) handler(&params);
  return 0;
}
