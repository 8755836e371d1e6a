#pragma once
// A connected engine socket for fuzz targets: what the peer sent comes from the input, handed over
// a piece at a time; whatever is written to it is taken and dropped.
#include <cstddef>
#include <cstring>

#include "qot/mem/memory.h"
#include "qot/net/CNetConnectionDirect.h"
#include "qot/net/qotNetSocket.h"
#include "qot/strings/CHStrMgr.h"
#include "qot/tasks/CQueueManager.h"
#include "qot/tasks/CTaskQueue.h"
#include "sal/clock.h"

namespace qoz::fuzz {

// What the network readers need of the runtime, started once per process: allocators, strings and
// a queue manager for their tasks.
inline void StartNetRuntime() {
  static const bool started = [] {
    qot::mem::RegisterDefaultFactories();
    qot::mem::InstallAllocators();
    qot::CHStrMgr::Init();
    static qotQueueManager queues;
    qot::CreateQueueManager(queues, 1);
    qot::SetQueueManager(queues);
    return true;
  }();
  (void)started;
}

// A clock for targets whose inputs run many updates: it moves only in RunUpdates, one millisecond an
// update. Time-outs then fire after the same updates on every run, and no update waits for real
// time to pass.
inline s64 gFuzzMicros = 0;
inline void UseFuzzClock() {
  static const bool installed = [] {
    sal::SetClockSource([](s64& seconds, s64& microseconds) {
      seconds = gFuzzMicros / 1000000;
      microseconds = gFuzzMicros % 1000000;
    });
    return true;
  }();
  (void)installed;
}
// Each update runs every task of the default queues once, as a frame of the queue manager does
// when it has no time to fill, without the manager's yield of the processor at the end: on a busy
// machine each yield costs a time slice, and an input runs over a hundred updates.
inline void RunUpdates(int n) {
  for (int i = 0; i < n; ++i) {
    for (int priority = 0; priority < qot::ETaskPriority_Count; ++priority) {
      qotTaskQueue queue;
      qot::GetDefaultQueue(queue, qot::GetQueueManager(), priority);
      if (!queue.IsValid() || queue->mState != qot::ETaskState_Running) continue;
      qot::TStopwatch stopwatch;
      stopwatch.Restart();
      queue->Run(stopwatch, qot::CTaskQueue::kNoTimeLimit, true);
    }
    gFuzzMicros += 1000;
  }
}

// What an application under a fuzz target does with its connections' reports: counts results,
// refuses reconnections and reads the last byte of every message it gets.
struct TFuzzNetApp {
  int results = 0;
  void OnResult(qotNetConnection&, qotNetConnection&, NetConnection::EResult) { ++results; }
  void OnReconnection(bool* accept, qot::CNetConnectionAccepted*, const qotNetInt64&, qot::CNetConnectionAccepted::EResult) {
    *accept = false;
  }
  void OnMessage(qotNetResponseParams* p) {
    if (p->mData.GetSize() > 0) (void)p->mData.GetBuffer()[p->mData.GetSize() - 1];
    (void)p->mHeader[7];
  }
};

class CFuzzNetSocket : public qot::INetSocket {
 public:
  const u8* mData = nullptr;
  size_t mSize = 0;
  size_t mAt = 0;
  size_t mPiece = 1;
  // How far the peer's bytes have arrived.
  size_t mLimit = 0;
  bool mClosed = false;
  dtl::vector<TEventDelegate> mListeners;

  void Close() override { mClosed = true; }
  s32 GetRole() const override { return 1; }
  s32 GetState() const override { return mClosed ? qot::eNetSocket_Closed : qot::eNetSocket_Ready; }
  u32 GetPort() const override { return 0; }
  const char* GetAddress() const override { return ""; }
  void Disconnect() override { mData = nullptr; }
  s32 GetKind() const override { return 2; }
  s32 GetPending(u32 channel) override { return mData && !mClosed && channel == 0 ? s32(mLimit - mAt) : -1; }
  s32 Receive(u32 channel, void* buffer, s32 length) override {
    if (!mData || mClosed || channel != 0 || length <= 0) return -1;
    const size_t n = size_t(length) < mLimit - mAt ? size_t(length) : mLimit - mAt;
    std::memcpy(buffer, mData + mAt, n);
    mAt += n;
    return s32(n);
  }
  s32 Send(const void*, s32 length, u32) override { return mClosed ? -1 : length; }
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

  // Hands the next piece over; false once everything was read (or nothing more is taken).
  bool Feed() {
    if (!mData || mClosed || mAt >= mSize) return false;
    mLimit = mAt + mPiece < mSize ? mAt + mPiece : mSize;
    const size_t before = mAt;
    Report(qotNetSocket::eResult_Data, 0);
    return mAt != before;
  }
  void Report(qotNetSocket::EResult result, unsigned channel) {
    qotNetSocket self(this), none;
    const dtl::vector<TEventDelegate> listeners = mListeners;
    for (const TEventDelegate& listener : listeners) listener(self, none, result, channel);
  }
};

}  // namespace qoz::fuzz
