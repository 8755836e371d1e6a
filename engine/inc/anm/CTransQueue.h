#pragma once
// qoz::anm::CTransQueue: the play requests of a fade queue that wait for their transition point, and
// the arithmetic that times the head request against the player it follows.
#include "anm/PlayClock.h"
#include "qot/dtl/svector.h"

namespace qoz::anm {

class CTransQueue {
 public:
  struct TInfo {
    CAnimResRef animation;
    TPlayParams play;
    TFadeParams fade;
    int playId = 0;
  };

  CTransQueue() = default;

  // A copy of the request timed against the current player (none: at once, no fade).
  TInfo Adjust(const TInfo& request, TPlayState* current) const;
  // Milliseconds until the head request is due; kNoTimeLimit for an empty queue.
  int GetTimeToHead(TPlayState* current) const;
  // Index of the first request of the play id; the request count when none.
  u32 Find(int playId) const;

  dtl::svector<TInfo>& GetRequests() { return mRequests; }
  const dtl::svector<TInfo>& GetRequests() const { return mRequests; }
  int GetTransitionLimit() const { return mTransitionLimit; }
  int GetFadeLimit() const { return mFadeLimit; }

 private:
  dtl::svector<TInfo> mRequests;
  int mTransitionLimit = kNoTimeLimit;
  int mFadeLimit = kNoTimeLimit;
};

}  // namespace qoz::anm
