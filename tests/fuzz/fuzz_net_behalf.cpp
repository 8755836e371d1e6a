// A relay bridge's bytes as the listener's side of a remote listener reads them: frames on a bridge
// link (an accepted connection over a fake socket) carrying "BehalfRemoteConn" envelopes for a
// behalf connection, which keeps early envelopes while it starts and then hands their messages to
// its own registry's handlers. The first byte picks the piece size and how many updates run between
// pieces (the start pause ends only after the time-out task has run enough updates).
#include <cstdint>
#include <cstdlib>

#include "FuzzNetSocket.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/CNetConnectionDirect.h"
#include "qot/net/CNetConnectionRelayed.h"
#include "qot/net/Net.h"

using namespace qoz;

using TListener = fuzz::TFuzzNetApp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartNetRuntime();
  fuzz::UseFuzzClock();
  static const bool net = qot::NetInit() == 1;
  if (!net || size < 1 || size > (1u << 16)) return 0;
  qot::SetMaxNetFrameLength(1u << 16);
  auto* fake = cfg::CreateObject<fuzz::CFuzzNetSocket>(0);
  qotNetSocket socket(fake);
  fake->mData = data + 1;
  fake->mSize = size - 1;
  fake->mPiece = size_t(data[0] & 0x1F) * 8 + 1;
  const int updates = (data[0] >> 5) * 20 + 1;

  TListener listener;
  qotNetMsgReg listenerReg;
  listenerReg.Init(1);
  listenerReg.FindMsg(HashStringNS("App"), nullptr, qot::kNetMsgVariable);
  listenerReg.AddDefaultHandler(TNetMsgHandler(&listener, &TListener::OnMessage));

  // The bridge: its registry learns the relay's names as the behalf connection asks for them.
  qotNetMsgReg bridgeReg;
  bridgeReg.Init(1);
  auto* bridgeLink = cfg::CreateObject<qot::CNetConnectionAccepted>(0);
  qotNetConnection bridge(bridgeLink);
  if (!bridgeLink->Start(socket, bridgeReg, {&listener, &TListener::OnResult}, {&listener, &TListener::OnReconnection}))
    return 0;
  auto* behalf = cfg::CreateObject<qot::CNetConnectionBehalf>(0);
  qotNetConnection connection(behalf);
  qotNetInt64 client;
  client.mLow = 1;
  if (!behalf->Start(bridge, listenerReg, client, {&listener, &TListener::OnResult}, 4000)) return 0;
  // A fixed id the seeds can address (a new one is drawn at random).
  behalf->mId.mLow = 0x01020304u;
  behalf->mId.mHigh = 0x05060708u;
  while (fake->Feed() && bridge.IsValid()) {
    fuzz::RunUpdates(updates);
  }
  fuzz::RunUpdates(130);
  fake->Report(qotNetSocket::eResult_Closed, unsigned(-1));
  connection.Reset();
  bridge.Reset();
  fuzz::RunUpdates(2);
  return 0;
}
