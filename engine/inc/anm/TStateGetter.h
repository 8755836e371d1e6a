#pragma once
// qoz::anm::TStateGetter: reads and steers the play state of an anim player or a root player from
// outside, holding a counted reference to it. Every query of an empty getter (or of an object without a
// state) answers a neutral value; IsFinished answers true.
#include "anm/CAnimPlayer.h"
#include "anm/CRootPlayer.h"

namespace qoz::anm {

class TStateGetter {
 public:
  TStateGetter() = default;
  explicit TStateGetter(const CAnimPlayerRef& player);
  explicit TStateGetter(const CRootPlayerRef& player);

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
};

}  // namespace qoz::anm
