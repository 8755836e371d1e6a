#pragma once
// qoz::anm::CRootPlayer: plays an animation on its own clock, samples only the root node
// ("Character": its "Positions", "Rotations" and "Scales" elements) and reports root motion relative
// to a base it re-sets after each report. Root players come from the module's root-player pool and are
// held through counted qoz::anm::CRootPlayerRef handles.
#include "anm/PlayClock.h"
#include "anm/TPlayerRef.h"
#include "anm/anmTransform.h"

namespace qoz::anm {

class CCodecMgr;

class CRootPlayer {
 public:
  CRootPlayer() = default;
  virtual ~CRootPlayer();
  CRootPlayer(const CRootPlayer&) = delete;
  CRootPlayer& operator=(const CRootPlayer&) = delete;

  void Set(const CAnimResRef& animation, const TPlayParams& params);
  void Bind();
  // A looping clock wraps and plays the overshoot on; one whose animation has no length stops.
  void Advance(int ms);
  void Sample(anmTransform& out, float frame);
  // A "Pose" animation's values sit on the skeleton's bind pose: the root's bind position and rotation
  // are composed under every sample (until the next Set).
  void SetPoseBase(const GVec3<float>& position, const numeric::TQuaternion<float>& rotation);
  // The motion since the last re-base, at the play state's current frame.
  const anmTransform& GetRootTransform();
  anmTransform BlendRootTransform(const anmTransform& input, float weight);
  void TakeRootMotion(anmTransform& out);
  void TakeBlendedRootMotion(anmTransform& out, const anmTransform& input, float weight);
  TPlayState* GetState() { return &mState; }

  void AddRef() { ++mRefCount; }
  void DropRef() {
    if (--mRefCount <= 0) OnRelease();
  }
  s32 GetRefCount() const { return mRefCount; }
  bool HasPosition() const { return mHasPosition; }
  bool HasRotation() const { return mHasRotation; }
  bool HasScale() const { return mHasScale; }

 protected:
  // Destroys the player and returns its item to the root-player pool.
  virtual void OnRelease();

 private:
  void Rebase();

  s32 mRefCount = 0;
  TPlayState mState;
  CCodecMgr* mCodecs = nullptr;
  anmTransform mCurrent;
  numeric::TQuaternion<float> mBaseRotation;
  float mBaseMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  GVec3<float> mBaseTranslation;
  int mPositionIndex = 0;
  int mRotationIndex = 0;
  int mScaleIndex = 0;
  bool mHasPosition = false;
  bool mHasRotation = false;
  bool mHasScale = false;
  bool mHasPoseBase = false;
  anmTransform mPoseBase;
};

// A counted handle that answers the root transform at a frame (the identity without a player).
class CRootPlayerRef : public TPlayerRef<CRootPlayer> {
 public:
  using TPlayerRef<CRootPlayer>::TPlayerRef;
  anmTransform GetTransformAtFrame(float frame) const;
};

// Empty when the animation handle is empty or the module is not up.
CRootPlayerRef CreateRootPlayer(const CAnimResRef& animation, const TPlayParams& params);

}  // namespace qoz::anm
