#include "Game/CChannelRegistry.h"

#include <cstring>
#include <new>

#include "Game/ChannelPools.h"
#include "qot/sched/CScheduler.h"

namespace qoz::game {

CChannelRegistry::CChannelRegistry() {
  mSentinel.mNext = mSentinel.mPrevious = &mSentinel;
  InitChannelPools();
  namespace time = qot::time;
  mTask = time::AddProcess(time::TProcessDelegate(this, &CChannelRegistry::Update), time::EProcessKind_Fixed, mPeriod,
                           kPriority);
}

CChannelRegistry::~CChannelRegistry() {
  if (mTask != -1) qot::time::RemoveProcess(mTask);
  mTask = -1;
  while (mSentinel.mNext != &mSentinel) FreeNode(mSentinel.mNext);
  ReleaseChannelPools();
}

CChannelRegistry* CChannelRegistry::Get() {
  CSingleton<CChannelRegistry>::Create();
  return CSingleton<CChannelRegistry>::Get();
}

CChannel* CChannelRegistry::FindChannel(const char* name) const {
  if (!name) return nullptr;
  for (const TChannelNode* node = mSentinel.mNext; node != &mSentinel; node = node->mNext) {
    CChannel* channel = node->mChannel.Get();
    if (channel && std::strcmp(channel->GetName(), name) == 0) return channel;
  }
  return nullptr;
}

void CChannelRegistry::AddChannel(CChannel* channel) {
  if (!channel) return;
  void* block = NodePool().alloc();
  if (!block) return;
  auto* node = ::new (block) TChannelNode{&mSentinel, mSentinel.mPrevious, WeakPtr<CChannel>(channel)};
  mSentinel.mPrevious->mNext = node;
  mSentinel.mPrevious = node;
}

void CChannelRegistry::FreeNode(TChannelNode* node) {
  node->mPrevious->mNext = node->mNext;
  node->mNext->mPrevious = node->mPrevious;
  node->~TChannelNode();
  NodePool().free(node);
}

void CChannelRegistry::SetUpdatePeriod(u32 milliseconds) {
  // The scheduler never runs a fixed-step process of period 0: delayed messages would wait for good.
  if (milliseconds == 0) milliseconds = 1;
  if (milliseconds == mPeriod) return;
  mPeriod = milliseconds;
  if (mTask != -1) qot::time::SetProcessPeriod(mTask, milliseconds);
}

void CChannelRegistry::Update(u32) {
  if (mUpdating) return;
  mUpdating = true;
  // Channels created by handlers are appended at the tail and flushed in this same walk; channels
  // destroyed by them keep their node until the prune below.
  u32 dead = 0;
  for (TChannelNode* node = mSentinel.mNext; node != &mSentinel; node = node->mNext) {
    if (CChannel* channel = node->mChannel.Get()) channel->FlushDelayedMessages();
    else ++dead;
  }
  if (mPurgeRequested) {
    for (TChannelNode* node = mSentinel.mNext; node != &mSentinel; node = node->mNext)
      if (CChannel* channel = node->mChannel.Get()) channel->PurgeDeadCallbacks();
    mPurgeRequested = false;
  }
  if (dead) {
    for (TChannelNode* node = mSentinel.mNext; node != &mSentinel;) {
      TChannelNode* next = node->mNext;
      if (!node->mChannel.Get()) FreeNode(node);
      node = next;
    }
  }
  mUpdating = false;
}

}  // namespace qoz::game
