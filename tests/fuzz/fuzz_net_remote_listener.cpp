// A relay bridge's bytes as a remote listener reads them, with its state: the listener serves
// through a bridge link (an accepted connection over a fake socket) and the bridge announces
// clients ("AskAcceptNewClient"), loses them ("InfClientLost"), tells where it is reached
// ("InfBridgeInfo"), asks for the listener's id ("AskRemoteConnId") and carries "BehalfRemoteConn"
// envelopes to the behalf connections the announcements made. The first byte picks the piece size
// and how many updates run between pieces; the application drops or keeps its handles of new
// clients by their ids, so clients are lost both while held and after.
#include <cstdint>

#include "FuzzNetSocket.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/CNetConnectionDirect.h"
#include "qot/net/CNetConnectionRelayed.h"
#include "qot/net/Net.h"

using namespace qoz;

namespace {

constexpr u32 kFixedHigh = 0x00FA1100u;

struct TApplication : fuzz::TFuzzNetApp {
  dtl::vector<qotNetConnection> clients;
  void OnClients(qotNetConnection&, qotNetConnection& other, NetConnection::EResult result) {
    ++results;
    if (result == NetConnection::eResult_NewClient && (other.GetId().mLow & 1)) clients.push_back(other);
    if (result == NetConnection::eResult_ClientLost) {
      for (u32 i = 0; i < clients.size(); ++i)
        if (clients[i] == other) {
          clients.erase(clients.begin() + i);
          break;
        }
    }
  }
};

}  // namespace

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

  TApplication app;
  fuzz::TFuzzNetApp& base = app;
  qotNetMsgReg bridgeReg;
  bridgeReg.Init(1);
  auto* bridgeLink = cfg::CreateObject<qot::CNetConnectionAccepted>(0);
  qotNetConnection bridge(bridgeLink);
  if (!bridgeLink->Start(socket, bridgeReg, {&base, &fuzz::TFuzzNetApp::OnResult}, {&base, &fuzz::TFuzzNetApp::OnReconnection}))
    return 0;
  auto* remote = cfg::CreateObject<qot::CNetConnectionRemoteListener>(0);
  qotNetConnection listener(remote);
  if (!remote->StartOnBridge(bridge, {&app, &TApplication::OnClients})) return 0;
  remote->mRegistry.FindMsg(HashStringNS("App"), nullptr, qot::kNetMsgVariable);
  remote->mRegistry.AddDefaultHandler(TNetMsgHandler(&base, &fuzz::TFuzzNetApp::OnMessage));
  u32 named = 0;
  int budget = 1000;
  while (fake->Feed() && bridge.IsValid()) {
    // Behalf connections draw their ids from the clock: each new one gets the next fixed id
    // (1, 2, ... with high word kFixedHigh) that seeds can address.
    for (const qotNetConnection& behalf : remote->mBehalfs) {
      qot::CNetConnection* c = behalf.Get();
      if (c && c->mId.mHigh != kFixedHigh) {
        c->mId.mLow = ++named;
        c->mId.mHigh = kFixedHigh;
      }
    }
    // An input gets a bounded number of updates in all.
    for (int i = 0; i < updates && budget > 0; ++i, --budget) fuzz::RunUpdates(1);
  }
  fuzz::RunUpdates(130);
  // The bridge goes while clients are still held, then everything is let go.
  fake->Report(qotNetSocket::eResult_Closed, unsigned(-1));
  fuzz::RunUpdates(2);
  listener.Reset();
  app.clients.clear();
  bridge.Reset();
  fuzz::RunUpdates(2);
  return 0;
}
