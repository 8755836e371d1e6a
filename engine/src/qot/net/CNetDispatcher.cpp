// Dispatchers: receiving, dispatching and sending frames, shared by both sides.
#include "qot/net/CNetDispatcher.h"

#include "qot/net/CNetConnection.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::qot {

namespace {

// Both kinds run their task under this name.
constexpr const char* kTaskName = "DispatcherAccepted";
constexpr const char* kReadText = "<=read=>";
constexpr const char* kSkippedText = "<=read=> (skipped)";

}  // namespace

TNetDispatcherTimes& GetNetDispatcherTimes() {
  static TNetDispatcherTimes times;
  return times;
}

CNetDispatcher::~CNetDispatcher() {
  for (TLife* life = mLife; life; life = life->mOuter) life->mAlive = false;
  CNetDispatcher::Close();
}

void CNetDispatcher::Close() {
  RemoveTask(mTask);
  mTask.Reset();
  mControlQueue.clear();
  mOpen = false;
}

qotNetMsgDesc CNetDispatcher::FindMsg(const HashStringNS& name, const dtl::TTypeIdInfo* type, s32 size) {
  return mRegistry.FindMsg(name, type, size);
}

s32 CNetDispatcher::ApplyTable(const qotNetData& payload) { return mRegistry.ReadMsgTable(payload); }

int CNetDispatcher::Update(int, qotTask, dtl::any_ptr&) {
  FlushControl();
  return ETaskState_Running;
}

bool CNetDispatcher::Start(const qotNetMsgReg& registry, const qotNetSocket& socket, CNetConnection* owner,
                           TNetDispatcherControl& control) {
  if (!socket.IsValid()) return false;
  mOpen = true;
  mRegistry = registry;
  mOwner = owner;
  mStartMs = mHeardMs = mSentMs = sal::GetTickMs();
  for (CNetMsgBuffer& buffer : mBuffers)
    if (!buffer.Init(kReceiveBufferSize, registry)) return false;
  AddTask(mTask, ETaskPriority_Normal, TTaskDelegate(this, &CNetDispatcher::Update), dtl::any_ptr(),
          HashStringNS(kTaskName));
  const dtl::TTypeIdInfo* intType = dtl::TypeId<int>::Get();
  const dtl::TTypeIdInfo* boolType = dtl::TypeId<bool>::Get();
  control.mInfMasterReady = FindMsg(HashStringNS("InfMasterReady"), nullptr, 0);
  control.mAskMessagesTable = FindMsg(HashStringNS("AskMessagesTable"), nullptr, 0);
  control.mReconnecting = FindMsg(HashStringNS("Reconnecting"), dtl::TypeId<qotNetInt64>::Get(), 8);
  control.mResReconnecting = FindMsg(HashStringNS("ResReconnecting"), boolType, 1);
  control.mResMessagesTable = FindMsg(HashStringNS("ResMessagesTable"), nullptr, kNetMsgVariable);
  control.mAskVersionOk = FindMsg(HashStringNS("AskVersionOk"), intType, 4);
  control.mResVersionOk = FindMsg(HashStringNS("ResVersionOk"), intType, 4);
  control.mKeepALive = FindMsg(HashStringNS("KeepALive"), nullptr, 0);
  return true;
}

void CNetDispatcher::ReleaseSocket(qotNetSocket& socket, const qotNetSocket::TEventDelegate& listener) {
  if (!socket.IsValid()) return;
  socket.RemoveListener(listener);
  socket.Reset();
}

bool CNetDispatcher::QueueOrSend(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  if (mControlQueue.empty() && SendNow(desc, payload, flags)) return true;
  mControlQueue.push_back(TBufferItem{desc, payload, sal::GetTickMs(), flags});
  return true;
}

bool CNetDispatcher::FlushControl() {
  while (!mControlQueue.empty()) {
    const TBufferItem& front = mControlQueue[0];
    if (!SendNow(front.mDesc, front.mPayload, front.mFlags)) return false;
    mControlQueue.erase(mControlQueue.begin());
  }
  return true;
}

bool CNetDispatcher::SendAfterControl(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  if (!FlushControl()) return false;
  return SendNow(desc, payload, flags);
}

bool CNetDispatcher::SendFrame(const qotNetSocket& socket, const qotNetMsgDesc& desc, const qotNetData& payload,
                               u32 flags, const char* sentText, const char* errorText) {
  CTempBuffer frame(desc, payload, flags, true);
  bool sent = false;
  if (frame.GetBytes() && frame.mSize > 0) sent = socket.Send(frame.GetBytes(), frame.mSize, flags) >= 0;
  frame.ReleaseBuffer();
  // The clock is read once a frame by the keep-alive, not once a message.
  if (sent) mSentAny = true;
  Trace(sent ? sentText : errorText);
  return sent;
}

bool CNetDispatcher::ReceiveChannel(const qotNetSocket& socket, unsigned channel) {
  if (channel >= unsigned(kChannelCount)) return true;
  CNetMsgBuffer& buffer = mBuffers[channel];
  TLifeGuard guard(*this);
  // The socket handle is the kind's own: a handler that lets the socket go ends the loop. Whole
  // frames already held go first: a receive made inside a handler (a wait for the peer's answer)
  // finds there the frames that came with the one being handled.
  while (mOpen && socket.IsValid() && !buffer.HasError()) {
    for (qotNetMsgDesc desc = buffer.PeekMsg(); desc.IsValid() && mOpen; desc = buffer.PeekMsg()) {
      const u8* header = nullptr;
      qotNetData payload;
      buffer.ReadMsg(&header, payload, true);
      if (!Dispatch(desc, header, payload)) return false;
    }
    if (!mOpen || !socket.IsValid() || buffer.HasError()) break;
    const s32 pending = socket.GetPending(channel);
    if (pending <= 0 || !buffer.Reserve(pending)) break;
    u8* area = buffer.GetWriteArea();
    if (!area) break;
    const s32 got = socket.Receive(channel, area, buffer.GetFreeSize());
    if (got <= 0) break;
    mHeardMs = sal::GetTickMs();
    buffer.Commit(got);
  }
  return guard.Alive();
}

bool CNetDispatcher::HasReceiveError() const {
  for (const CNetMsgBuffer& buffer : mBuffers)
    if (buffer.HasError()) return true;
  return false;
}

bool CNetDispatcher::Dispatch(const qotNetMsgDesc& desc, const u8* header, const qotNetData& payload) {
  const dtl::vector<TNetMsgHandler>* handlers = desc.GetHandlers();
  if (!handlers || handlers->empty()) {
    Trace(kSkippedText);
    return true;
  }
  Trace(kReadText);
  // Handlers see a copy of the header: they may end this dispatcher, and its buffers with it.
  u8 headerCopy[kNetFrameHeaderSize];
  sal::MemCopy(headerCopy, header, kNetFrameHeaderSize);
  // The handlers present at the start, copied: a handler may subscribe or unsubscribe. Most
  // messages have a handler or two, so the copy stays on the stack unless there are many.
  constexpr u32 kInline = 8;
  const u32 count = handlers->size();
  TNetMsgHandler inlineCalls[kInline];
  dtl::vector<TNetMsgHandler> manyCalls;
  const TNetMsgHandler* calls = inlineCalls;
  if (count <= kInline) {
    for (u32 i = 0; i < count; ++i) inlineCalls[i] = (*handlers)[i];
  } else {
    manyCalls = *handlers;
    calls = manyCalls.begin();
  }
  TLifeGuard guard(*this);
  {
    qotNetResponseParams params;
    if (mOwner) params.mConnection = mOwner->GetHandle();
    params.mHeader = headerCopy;
    params.mData = payload;
    params.mDesc = desc;
    for (u32 i = 0; i < count; ++i) {
      // Every handler present at the start is called, except this dispatcher's own once it is gone.
      if (!guard.Alive() && calls[i].object() == this) continue;
      calls[i](&params);
    }
  }
  return guard.Alive();
}

void CNetDispatcher::Trace(const char* text) const {
  if (mOwner) mOwner->Trace(text);
}

}  // namespace qoz::qot

namespace qoz::qot {

namespace {

u32 ReadU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

const u8* PayloadBytes(const qotNetData& payload, s32 size) {
  return payload.GetSize() == size ? payload.GetBuffer() : nullptr;
}

}  // namespace

bool CNetDispatcher::IsOwn(const qotNetResponseParams* params) const {
  return params && params->mConnection.Get() == mOwner;
}

bool CNetDispatcher::ReadInt(const qotNetData& payload, s32& out) {
  const u8* bytes = PayloadBytes(payload, 4);
  if (bytes) out = s32(ReadU32(bytes));
  return bytes != nullptr;
}

bool CNetDispatcher::ReadBool(const qotNetData& payload, bool& out) {
  const u8* bytes = PayloadBytes(payload, 1);
  if (bytes) out = bytes[0] != 0;
  return bytes != nullptr;
}

bool CNetDispatcher::ReadId(const qotNetData& payload, qotNetInt64& out) {
  const u8* bytes = PayloadBytes(payload, 8);
  if (!bytes) return false;
  out.mLow = ReadU32(bytes);
  out.mHigh = ReadU32(bytes + 4);
  return true;
}

qotNetData CNetDispatcher::MakeInt(s32 value) {
  const u32 v = u32(value);
  const u8 bytes[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
  return qotNetData::CreateWithData(dtl::TypeId<int>::Get(), 4, bytes, 4);
}

qotNetData CNetDispatcher::MakeBool(bool value) {
  const u8 byte = value ? 1 : 0;
  return qotNetData::CreateWithData(dtl::TypeId<bool>::Get(), 1, &byte, 1);
}

}  // namespace qoz::qot
