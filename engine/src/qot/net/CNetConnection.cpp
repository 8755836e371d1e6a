// The common part of every message connection.
#include "qot/net/CNetConnection.h"

#include <cstring>

#include "qot/mem/CreateObjects.h"
#include "qot/tasks/CQueueManager.h"
#include "sal/clock.h"

namespace qoz::qot {

namespace {

// Interned when a connection starts, never during static initialisation (the string table may not
// be up yet).
constexpr const char* kTaskName = "CNetConnection Update";

void PutFloat(u8* out, float value) {
  u32 bits;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; ++i) out[i] = u8(bits >> (8 * i));
}

float GetFloat(const u8* in) {
  u32 bits = 0;
  for (int i = 0; i < 4; ++i) bits |= u32(in[i]) << (8 * i);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

}  // namespace

qotNetData WritePingReport(const qotNetResponsePing& report) {
  u8 bytes[CNetConnection::kNotifyPingSize];
  PutFloat(bytes, report.mRoundTripLessFrame);
  PutFloat(bytes + 4, report.mRoundTrip);
  PutFloat(bytes + 8, report.mUpdateInterval);
  return qotNetData::CreateWithData(dtl::TypeId<qotNetResponsePing>::Get(), CNetConnection::kNotifyPingSize, bytes,
                                    CNetConnection::kNotifyPingSize);
}

bool ReadPingReport(const qotNetData& payload, qotNetResponsePing& report) {
  if (!payload.IsValid() || payload.GetSize() != CNetConnection::kNotifyPingSize || !payload.GetBuffer()) return false;
  const u8* bytes = payload.GetBuffer();
  report.mRoundTripLessFrame = GetFloat(bytes);
  report.mRoundTrip = GetFloat(bytes + 4);
  report.mUpdateInterval = GetFloat(bytes + 8);
  return true;
}

CNetConnection::~CNetConnection() { CNetConnection::Close(); }

void CNetConnection::Release() {
  if (--mRefCount <= 0) cfg::DestroyObject(0, this);
}

bool CNetConnection::Init(const TResultDelegate& delegate, const qotNetMsgReg& registry) {
  Close();
  mId.Reset();
  mDirectSend = 0;
  mPinging = false;
  mOption1 = mOption2 = kNoOption;
  mOpen = true;
  if (!delegate.is_null()) {
    mListeners.push_back(delegate);
    mOwner = delegate;
  }
  mMsgReg = registry;
  AddTask(mTask, ETaskPriority_Normal, TTaskDelegate(this, &CNetConnection::Update), dtl::any_ptr(),
          HashStringNS(kTaskName));
  if (!IsListener()) {
    mNotifyPingDesc = mMsgReg.FindMsg(HashStringNS(kNotifyPingName), dtl::TypeId<qotNetResponsePing>::Get(),
                                      kNotifyPingSize);
    mNotifyPingDesc.AddHandler(TNetMsgHandler(this, &CNetConnection::OnNotifyPing));
    mSetCheckPingDesc = mMsgReg.FindMsg(HashStringNS(kSetCheckPingName), dtl::TypeId<bool>::Get(), 1);
    mSetCheckPingDesc.AddHandler(TNetMsgHandler(this, &CNetConnection::OnSetCheckPing));
  }
  return mTask.IsValid();
}

void CNetConnection::Close() {
  if (!mOpen) return;
  mNotifyPingDesc.RemoveHandler(TNetMsgHandler(this, &CNetConnection::OnNotifyPing));
  mSetCheckPingDesc.RemoveHandler(TNetMsgHandler(this, &CNetConnection::OnSetCheckPing));
  mNotifyPingDesc = qotNetMsgDesc();
  mSetCheckPingDesc = qotNetMsgDesc();
  mListeners.clear();
  mOwner.reset();
  if (mTask.IsValid()) RemoveTask(mTask);
  mTask.Reset();
  mQueue.clear();
  // Dropping these may destroy other connections: take them out of the list first.
  dtl::vector<qotNetConnection> released;
  released.swap(mReleaseList);
  released.clear();
  if (mPinging) mPing.Stop();
  mPinging = false;
  mMsgReg = qotNetMsgReg();
  mOpen = false;
}

bool CNetConnection::SendEmpty(const qotNetMsgDesc& desc, u32 flags) { return Send(desc, qotNetData(), flags); }

void CNetConnection::SetOptions(u8 first, u8 second) {
  mOption1 = first;
  mOption2 = second;
}

void CNetConnection::QueueMessage(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  TBufferItem item;
  item.mDesc = desc;
  item.mPayload = payload;
  item.mTime = sal::GetTickMs();
  item.mFlags = flags;
  mQueue.push_back(item);
}

bool CNetConnection::FlushQueue() {
  if (mFlushing) return false;
  mFlushing = true;
  u32 sent = 0;
  bool intact = true;
  while (sent < mQueue.size()) {
    // Copied: a send may queue further messages, which moves the items.
    const TBufferItem item = mQueue[sent];
    if (item.mDesc.GetId() == kNetMsgNoId || !SendNow(item.mDesc, item.mPayload, item.mFlags)) break;
    // A connection closed by its own send has emptied (and may have refilled) the queue.
    if (sent >= mQueue.size() || !(mQueue[sent].mDesc == item.mDesc) ||
        mQueue[sent].mPayload.Get() != item.mPayload.Get()) {
      intact = false;
      break;
    }
    ++sent;
  }
  if (intact && sent) mQueue.erase(mQueue.begin(), mQueue.begin() + sent);
  mFlushing = false;
  return mQueue.empty();
}

bool CNetConnection::SendOrQueue(const qotNetMsgDesc& desc, const qotNetData& payload, u32 flags) {
  if (mDirectSend == 1 && FlushQueue() && desc.GetId() != kNetMsgNoId) {
    if (SendNow(desc, payload, flags)) return true;
    QueueMessage(desc, payload, flags);
    return false;
  }
  QueueMessage(desc, payload, flags);
  return true;
}

void CNetConnection::PingPeer(bool enable) {
  mPinging = enable;
  if (!enable) {
    mPing.Stop();
    return;
  }
  const HashStringNS address = GetAddress();
  if (!address.IsEmpty()) mPing.Start(address.c_str());
}

bool CNetConnection::AskPeerToPing(bool enable) {
  const u8 value = enable ? 1 : 0;
  return Send(mSetCheckPingDesc, qotNetData::CreateWithData(dtl::TypeId<bool>::Get(), 1, &value, 1), 0);
}

void CNetConnection::OnConnected(bool silent) {
  mDirectSend = 1;
  FlushQueue();
  if (!silent) Notify(NetConnection::eResult_Connected);
}

void CNetConnection::Notify(NetConnection::EResult result) { NotifyWith(result, qotNetConnection()); }

void CNetConnection::NotifyWith(NetConnection::EResult result, const qotNetConnection& other) {
  // A listener may close this connection or drop the caller's last handle.
  qotNetConnection self(this);
  // Over a copy: a listener added meanwhile waits for the next pass, and one removed by an earlier
  // listener is skipped (its object may be gone).
  const dtl::vector<TResultDelegate> listeners = mListeners;
  for (const TResultDelegate& listener : listeners) {
    if (!mListeners.contains(listener)) continue;
    qotNetConnection first = self;
    qotNetConnection second = other;
    listener(first, second, result);
  }
}

void CNetConnection::AddListener(const TResultDelegate& listener) {
  if (!listener.is_null()) mListeners.push_back(listener);
}

void CNetConnection::RemoveListener(const TResultDelegate& listener) {
  for (u32 i = mListeners.size(); i-- > 0;)
    if (mListeners[i] == listener) mListeners.erase(mListeners.begin() + i);
}

void CNetConnection::UpdateStats(qotNetConnectionStats& record) {
  if (mPinging) {
    mPing.Update();
    qotNetResponsePing report;
    if (mPing.TakeReport(report)) {
      record.mPing = report;
      if (mNotifyPingDesc.IsValid()) Send(mNotifyPingDesc, WritePingReport(report), 0);
    }
  }
  record.mStats = salNetStats();
}

int CNetConnection::Update(int, qotTask, dtl::any_ptr&) {
  // Kept alive through the pass: dropping the release list or a listener may drop the last handle.
  qotNetConnection self(this);
  if (!mReleaseList.empty()) {
    dtl::vector<qotNetConnection> released;
    released.swap(mReleaseList);
  }
  if (mDirectSend == 1) FlushQueue();
  UpdateStats(mStats);
  return ETaskState_Running;
}

void CNetConnection::OnNotifyPing(qotNetResponseParams* params) {
  if (params) ReadPingReport(params->mData, mStats.mPing);
}

void CNetConnection::OnSetCheckPing(qotNetResponseParams* params) {
  if (!params || !params->mData.IsValid() || params->mData.GetSize() != 1 || !params->mData.GetBuffer()) return;
  SetCheckPing(params->mData.GetBuffer()[0] != 0);
}

}  // namespace qoz::qot
