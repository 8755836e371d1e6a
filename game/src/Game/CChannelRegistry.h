#pragma once
// Every channel of the process, in order of construction. A fixed-period scheduler process flushes
// their delayed messages, purges handlers cloned from channels that died, and forgets dead channels.
#include "Game/CChannel.h"
#include "Game/CSingleton.h"

namespace qoz::game {

class CChannelRegistry {
 public:
  static constexpr u32 kDefaultPeriod = 33;
  static constexpr int kPriority = 0x2FFF;  // after the game modules' updates (0x3000) due at once

  struct TChannelNode {
    TChannelNode* mNext;
    TChannelNode* mPrevious;
    WeakPtr<CChannel> mChannel;
  };

  CChannelRegistry();
  ~CChannelRegistry();
  CChannelRegistry(const CChannelRegistry&) = delete;
  CChannelRegistry& operator=(const CChannelRegistry&) = delete;

  // The registry, created when it does not exist yet.
  static CChannelRegistry* Get();

  // The earliest-created live channel of that exact name; the second name is not compared.
  CChannel* FindChannel(const char* name) const;
  void AddChannel(CChannel* channel);
  // Nodes of dead channels are pruned by Update.
  void RemoveChannel(CChannel*) {}
  void RequestPurge() { mPurgeRequested = true; }
  void SetUpdatePeriod(u32 milliseconds);
  u32 GetUpdatePeriod() const { return mPeriod; }
  int GetTaskHandle() const { return mTask; }

  // The scheduler process body; the step is not used.
  void Update(u32 step);

 private:
  void FreeNode(TChannelNode* node);

  TChannelNode mSentinel;
  bool mPurgeRequested = false;
  bool mUpdating = false;  // an update reached again from a handler returns at once
  u32 mPeriod = kDefaultPeriod;
  int mTask = -1;
};

// The application's channel ("Application"), which most modules send to and listen on; null while
// it does not exist.
inline CChannel* ApplicationChannel() { return CChannelRegistry::Get()->FindChannel("Application"); }

}  // namespace qoz::game
