// The server side of a direct connection reading a client's bytes: the accepted connection over its
// dispatcher, with a registry bridged to a listener's. The first byte chooses the piece size the
// socket hands over at a time (bits 1 to 7) and whether reconnection requests are accepted (bit 0);
// the rest is what the client sent.
#include <cstdint>

#include "FuzzNetSocket.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/CNetConnectionDirect.h"

using namespace qoz;

namespace {

struct TServer {
  bool acceptReconnection = false;
  int results = 0;
  void OnResult(qotNetConnection&, qotNetConnection&, NetConnection::EResult) { ++results; }
  void OnReconnection(bool* accept, qot::CNetConnectionAccepted*, const qotNetInt64&, qot::CNetConnectionAccepted::EResult) {
    *accept = acceptReconnection;
  }
  void OnMessage(qotNetResponseParams* p) {
    if (p->mData.GetSize() > 0) (void)p->mData.GetBuffer()[p->mData.GetSize() - 1];
    (void)p->mHeader[7];
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartNetRuntime();
  if (size < 1 || size > (1u << 16)) return 0;
  qot::SetMaxNetFrameLength(1u << 16);
  fuzz::CFuzzNetSocket* fake = cfg::CreateObject<fuzz::CFuzzNetSocket>(0);
  if (!fake) return 0;
  qotNetSocket socket(fake);
  fake->mData = data + 1;
  fake->mSize = size - 1;
  fake->mPiece = size_t(data[0] >> 1) + 1;

  TServer server;
  server.acceptReconnection = (data[0] & 1) != 0;
  qotNetMsgReg listenerReg;
  listenerReg.Init(1);
  const qotNetMsgDesc app = listenerReg.FindMsg(HashStringNS("App"), nullptr, qot::kNetMsgVariable);
  app.AddHandler(TNetMsgHandler(&server, &TServer::OnMessage));
  listenerReg.AddDefaultHandler(TNetMsgHandler(&server, &TServer::OnMessage));

  qot::CNetConnectionAccepted* accepted = cfg::CreateObject<qot::CNetConnectionAccepted>(0);
  if (!accepted) return 0;
  qotNetConnection connection(accepted);
  if (!accepted->Start(socket, listenerReg, {&server, &TServer::OnResult}, {&server, &TServer::OnReconnection}))
    return 0;
  const qotNetData x = qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, "x", 1);
  while (fake->Feed() && connection.IsValid()) connection.Send(accepted->mRegistry.FindMsgById(app.GetId()), x, 0);
  fake->Report(qotNetSocket::eResult_Closed, unsigned(-1));
  connection.Reset();
  return 0;
}
