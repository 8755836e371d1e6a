#pragma once
// Players: the player base (a play state on a clock, the decoders of its animation, and the writing of
// one sampled frame through a bind list) and the anim player, which poses a skeleton's hierarchy table
// directly. Anim players come from the anim-player pool and are held through counted handles.
#include "anm/CBinder.h"
#include "anm/PlayClock.h"
#include "anm/TPlayerRef.h"

namespace qoz::anm {

class CCodecMgr;

class CPlayerBase {
 public:
  CPlayerBase() = default;
  virtual ~CPlayerBase();
  CPlayerBase(const CPlayerBase&) = delete;
  CPlayerBase& operator=(const CPlayerBase&) = delete;

  void SetAnim(const CAnimResRef& animation, const TPlayParams& params);
  // A looping player wraps and plays the rest on (an animation without length stops); a player that
  // does not loop stops at its end.
  void Advance(int ms) { mState.clock.AdvancePlayer(ms, mState.params.speed, mState.params.loop != 0); }
  float GetFrame() const { return mState.GetFrame(); }
  bool IsPose() const { return mState.animation.IsValid() && mState.animation->IsPose(); }
  void Apply(CPropTable& destination, const CBindList<TBindAnim>& binds, float frame, CSkeletonData* skeleton) {
    Write(destination, binds, frame, skeleton, 1.0f, false);
  }
  void ApplyBlend(CPropTable& destination, const CBindList<TBindAnim>& binds, float frame, CSkeletonData* skeleton,
                  float weight) {
    Write(destination, binds, frame, skeleton, weight, true);
  }
  void ApplyWeighted(float weight, const CBindList<TBindAnim>& binds, CPropTable& destination, CSkeletonData* skeleton);
  TPlayState* GetState() { return &mState; }

  void AddRef() { ++mRefCount; }
  void DropRef() {
    if (--mRefCount <= 0) OnRelease();
  }
  s32 GetRefCount() const { return mRefCount; }

 protected:
  virtual void OnRelease() = 0;

  s32 mRefCount = 0;
  TPlayState mState;
  CCodecMgr* mCodecs = nullptr;

 private:
  void Write(CPropTable& destination, const CBindList<TBindAnim>& binds, float frame, CSkeletonData* skeleton,
             float weight, bool blend);
};

class CAnimPlayer : public CPlayerBase {
 public:
  CAnimPlayer();
  ~CAnimPlayer() override;

  void Set(const CAnimResRef& animation, const TPlayParams& params);
  void Evaluate();
  // The hierarchy table of the animation's skeleton, built on first use and kept across Set.
  CPropTable GetOutputTable();
  // A copy of the output holding model-space positions and rotations.
  CPropTable GetGlobalOutputTable();

 protected:
  void OnRelease() override;

 private:
  CBinderManager mBinders;
  CBindList<TBindAnim> mBindList;
  CSkeletonData* mSkeleton = nullptr;  // counted
  CPropTable mOutput;
  CPropTable mGlobal;
  s64 mGlobalLayout = -1;
  s64 mGlobalValues = -1;
  s64 mLayoutSeen = -1;
  s64 mValuesSeen = -1;
  float mLastFrame = -1.0f;
  u8 mLastMirror = 0;
  TBinderKey mKey;
  bool mHasKey = false;
};

using CAnimPlayerRef = TPlayerRef<CAnimPlayer>;

CAnimPlayerRef CreateAnimPlayer(const CAnimResRef& animation, const TPlayParams& params);
// Advance, then Evaluate; nothing for an empty handle.
void Update(const CAnimPlayerRef& player, int ms);
// Sets the clock to the frame (kept within the animation), then Evaluate.
void SetFrame(const CAnimPlayerRef& player, float frame);
CPropTable GetOutput(const CAnimPlayerRef& player);
CPropTable GetGlobalOutput(const CAnimPlayerRef& player);

}  // namespace qoz::anm
