#pragma once
// qoz::anm::TStateGetter: reads and steers the play state of an anim player, a root player or the
// newest player of a fade queue from outside, holding a counted reference to it. Every query of an empty getter (or of an object without a
// state) answers a neutral value; IsFinished answers true.
#include "anm/CAnimPlayer.h"
#include "anm/CFadeQueue.h"
#include "anm/CRootPlayer.h"

namespace qoz::anm {

class TStateGetter {
 public:
  TStateGetter() = default;
  explicit TStateGetter(const CAnimPlayerRef& player);
  explicit TStateGetter(const CRootPlayerRef& player);
  // The state of the queue's newest player, whichever it is when asked; none while the queue is idle.
  explicit TStateGetter(const CFadeQueueRef& queue);

  void SetTime(int ms);
  void SetSpeed(float speed);
  float GetSpeed() const;
  // Milliseconds of the unscaled animation.
  float GetTime() const;
  int GetTimeLeft() const;
  bool IsFinished() const;
  u32 GetLength() const;
  // Last frame index + 1, or 0 when the last frame index is 0.
  u32 GetFrameCount() const;
  CAnimResRef GetHeaderRes() const;
  bool IsEmpty() const { return !State(); }

 private:
  TPlayState* State() const;

  CAnimPlayerRef mAnim;
  CRootPlayerRef mRoot;
  CFadeQueueRef mQueue;
};

}  // namespace qoz::anm
