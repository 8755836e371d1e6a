// A dispatcher of either kind reading a peer's bytes: the first byte chooses the kind (bit 0) and
// the piece size the socket hands over at a time, the rest is what the peer sent. Every answer the
// dispatcher writes goes to a socket that takes it.
#include <cstdint>
#include <cstring>

#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "qot/net/CNetConnection.h"
#include "qot/net/CNetDispatcher.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"

using namespace qoz;

namespace {

// A connected socket whose peer's bytes come from the input.
class CFuzzSocket : public qot::INetSocket {
 public:
  const u8* mData = nullptr;
  size_t mSize = 0;
  size_t mAt = 0;
  size_t mPiece = 1;
  size_t mLimit = 0;
  dtl::vector<TEventDelegate> mListeners;

  void Close() override {}
  s32 GetRole() const override { return 1; }
  s32 GetState() const override { return qot::eNetSocket_Ready; }
  u32 GetPort() const override { return 0; }
  const char* GetAddress() const override { return ""; }
  void Disconnect() override { mData = nullptr; }
  s32 GetKind() const override { return 1; }
  s32 GetPending(u32 channel) override { return mData && channel == 0 ? s32(mLimit - mAt) : -1; }
  s32 Receive(u32 channel, void* buffer, s32 length) override {
    if (!mData || channel != 0 || length <= 0) return -1;
    const size_t n = size_t(length) < mLimit - mAt ? size_t(length) : mLimit - mAt;
    std::memcpy(buffer, mData + mAt, n);
    mAt += n;
    return s32(n);
  }
  s32 Send(const void*, s32 length, u32) override { return length; }
  void AddListener(const TEventDelegate& listener) override { mListeners.push_back(listener); }
  void RemoveListener(const TEventDelegate& listener) override {
    for (u32 i = 0; i < mListeners.size(); ++i)
      if (mListeners[i] == listener) {
        mListeners.erase(mListeners.begin() + i);
        return;
      }
  }
  bool Reopen() override { return false; }
  bool Adopt(qot::INetSocket*) override { return false; }
  salNetStats GetStats() const override { return salNetStats(); }
  void SetOptions(u8, u8) override {}
  void SetBufferSize(s32, s32, s32) override {}

  void Report(qotNetSocket::EResult result, unsigned channel) {
    qotNetSocket self(this), none;
    const dtl::vector<TEventDelegate> listeners = mListeners;
    for (const TEventDelegate& listener : listeners) listener(self, none, result, channel);
  }
};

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
  static const bool ready = [] {
    qot::mem::RegisterDefaultFactories();
    qot::mem::InstallAllocators();
    qot::CHStrMgr::Init();
    static qotQueueManager queues;
    qot::CreateQueueManager(queues, 1);
    qot::SetQueueManager(queues);
    return true;
  }();
  (void)ready;
  if (size < 1 || size > (1u << 16)) return 0;
  qot::SetMaxNetFrameLength(1u << 16);
  const bool accepted = (data[0] & 1) != 0;
  CFuzzSocket* fake = cfg::CreateObject<CFuzzSocket>(0);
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

  while (fake->mData && fake->mAt < fake->mSize) {
    fake->mLimit = fake->mAt + fake->mPiece < fake->mSize ? fake->mAt + fake->mPiece : fake->mSize;
    const size_t before = fake->mAt;
    fake->Report(qotNetSocket::eResult_Data, 0);
    if (accepted) {
      dtl::any_ptr none;
      server.Update(0, qotTask(), none);
      server.Send(app, qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, "x", 1), 0);
    } else {
      talker.TalkerUpdate();
      talker.Send(app, qotNetData::CreateWithData(nullptr, qot::kNetDataVariable, "x", 1), 0);
    }
    if (fake->mAt == before) break;
  }
  fake->Report(qotNetSocket::eResult_Closed, unsigned(-1));
  return 0;
}
