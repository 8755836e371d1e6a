// A dispatcher of either kind reading a peer's bytes: the first byte chooses the kind (bit 0) and
// the piece size the socket hands over at a time, the rest is what the peer sent. Every answer the
// dispatcher writes goes to a socket that takes it.
#include <cstdint>
#include <cstring>

#include "FuzzNetSocket.h"
#include "qot/mem/CreateObjects.h"
#include "qot/net/CNetConnection.h"
#include "qot/net/CNetDispatcher.h"

using namespace qoz;

namespace {

class CFuzzConnection : public qot::CNetConnection {
 public:
  CFuzzConnection() { mRefCount = 1; }
  bool Send(const qotNetMsgDesc&, const qotNetData&, u32) override { return false; }
  bool SendNow(const qotNetMsgDesc&, const qotNetData&, u32) override { return false; }
  void SetBufferSize(s32, s32, s32) override {}
};

struct TOwner {
  bool OnAccepted(qot::CNetDispatcherAccepted*, const qotNetInt64&, s32) { return false; }
  void OnTalker(qot::CNetDispatcherTalker*, s32) {}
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
  const bool accepted = (data[0] & 1) != 0;
  fuzz::CFuzzNetSocket* fake = cfg::CreateObject<fuzz::CFuzzNetSocket>(0);
  if (!fake) return 0;
  qotNetSocket socket(fake);
  fake->mData = data + 1;
  fake->mSize = size - 1;
  fake->mPiece = size_t(data[0] >> 1) + 1;

  TOwner owner;
  CFuzzConnection connection;
  qotNetMsgReg reg;
  reg.Init(accepted ? 1 : 2);
  const qotNetMsgDesc app = reg.FindMsg(HashStringNS("App"), nullptr, qot::kNetMsgVariable);
  app.AddHandler(TNetMsgHandler(&owner, &TOwner::OnMessage));
  reg.FindMsgById(6).AddHandler(TNetMsgHandler(&owner, &TOwner::OnMessage));
  qot::CNetDispatcherAccepted server;
  qot::CNetDispatcherTalker talker;
  if (accepted) server.Init(reg, socket, &connection, {&owner, &TOwner::OnAccepted});
  else talker.Init(reg, socket, &connection, {&owner, &TOwner::OnTalker});

  for (bool more = true; more;) {
    more = fake->Feed();
    if (accepted) {
      dtl::any_ptr none;
      server.Update(0, qotTask(), none);
      server.Send(app, qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, "x", 1), 0);
    } else {
      talker.TalkerUpdate();
      talker.Send(app, qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, "x", 1), 0);
    }
  }
  fake->Report(qotNetSocket::eResult_Closed, unsigned(-1));
  return 0;
}
