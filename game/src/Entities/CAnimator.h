#pragma once
// The animator decides what each of a character's two animation layers (0 legs, 1 torso) plays.
// Gameplay code never names animations: detectors turn its messages into animation events, and once
// a tick the animator hands each pending event to a resolver per layer, which follows the links of
// its animation table to the next animation, picks the variant the active animation modes select and
// tells the presentation to play it. A resolver also counts the animation's frames, raises
// "finished" when a limited one runs out, and launches and cancels the effects along it.
#include "Entities/CAnimationsTable.h"
#include "Game/WeakPtr.h"
#include "qot/dtl/svector.h"
#include "res/resFileId.h"

namespace qoz::game {

class CAnimDesc;
class CAnimation;
class CAnimationDetector;
class CChannel;
class CEntity;
struct TMsgSetAnimTable;
struct TMsgSetAnimMode;
struct TMsgEnableAnimator;
struct TMsgSetVisible;
struct TMsgAddAnimationDetectors;
struct TMsgRemoveAnimationDetectors;
template <int Step>
struct TTickStep;
using TMsgUpdateAnimator = TTickStep<3>;

// A weak reference target: what it sends may end the entity, and the resolver with it.
class CAnimationResolver : public CWeakRefTarget {
 public:
  using TName = CAnimationsTable::TName;
  static constexpr s32 kTicksPerSecond = 30;

  struct TData {
    // Highest priority first.
    dtl::svector<TName> mModes;
    bool mModesChanged = true;
    s32 mEntityId = -1;
    TName mStickyMode;
    void SetMode(const TName& name, bool on, bool sticky);
  };
  using TEffectsInstances = dtl::svector<u32>;

  CAnimationResolver(s32 entityId, s32 layer, CChannel* channel);
  // Cancels the effects it launched.
  ~CAnimationResolver();
  CAnimationResolver(const CAnimationResolver&) = delete;
  CAnimationResolver& operator=(const CAnimationResolver&) = delete;

  // A new table restarts the layer at its idle animation.
  void SetTable(CAnimationsTable* table);
  void SetMode(const char* name, bool on, bool sticky);
  void PlayEvent(s32 event, s32 frames, float speed);
  void Update();
  void ClearModesChanged() { mModes->mModesChanged = false; }
  void CancelEffects();

  // Ticks of an animation: its length in milliseconds / 1000 × 30, truncated; 0 without resource.
  static s32 FrameCount(const CAnimation* animation);

  const CAnimationsTable* GetTable() const { return mTable; }
  const CAnimation* GetCurrent() const { return mCurrent; }
  s32 GetCurrentEvent() const { return mCurrentEvent; }
  s32 GetFramesLeft() const { return mFramesLeft; }
  float GetRate() const { return mRate; }
  s32 GetFrameCounter() const { return mFrameCounter; }
  const TData& GetModes() const { return *mModes; }
  const TEffectsInstances& GetEffectInstances() const { return *mEffectInstances; }

 private:
  // The rate and frame count (-1 no limit) an animation starts with.
  void ComputePlayRate(const CAnimation* animation, s32 frames, float speed, float* rate, s32* count) const;
  void ChangeSpeed(float speed);
  void Start(s32 event, CAnimation* next, s32 frames, float speed, float blend);
  CAnimation* Find(const TName& name) const;
  const CAnimationsTable::TEffects* Effects(const TName& name) const;
  TName CurrentName() const;

  CAnimationsTable* mTable = nullptr;
  s32 mLayer;
  CChannel* mChannel;
  s32 mCurrentEvent = -1;
  CAnimation* mCurrent = nullptr;
  const CAnimationsTable::TEffects* mCurrentEffects = nullptr;
  s32 mFramesLeft = -1;
  s32 mPlayId = -1;
  float mSpeed = -1.0f;
  bool mEndless = false;
  float mRate = 1.0f;
  s32 mFrameCounter = 0;
  TEffectsInstances* mEffectInstances;
  s32 mPlayCounter = 0;
  TData* mModes;
};

class CAnimator : public CWeakRefTarget {
 public:
  using TDetectorsList = dtl::svector<CAnimationDetector*>;

  CAnimator();
  ~CAnimator();
  CAnimator(const CAnimator&) = delete;
  CAnimator& operator=(const CAnimator&) = delete;

  // False without an entity.
  bool Init(CEntity* entity);
  void CreateResolver(s32 entityId, s32 layer, CChannel* channel, const resFileId& layerFile);

  void OnMsgUpdateAnimator(const TMsgUpdateAnimator* msg);
  void OnMsgSetAnimTable(const TMsgSetAnimTable* msg);
  void OnMsgSetAnimMode(const TMsgSetAnimMode* msg);
  void OnMsgEnableAnimator(const TMsgEnableAnimator* msg);
  void OnMsgSetVisible(const TMsgSetVisible* msg);
  void OnMsgAddAnimationDetectors(const TMsgAddAnimationDetectors* msg);
  void OnMsgRemoveAnimationDetectors(const TMsgRemoveAnimationDetectors* msg);

  CAnimationResolver* GetResolver(s32 layer) const { return (layer == 0 || layer == 1) ? mResolvers[layer] : nullptr; }
  const TDetectorsList& GetDetectors() const { return *mDetectors; }
  bool IsEnabled() const { return mEnabled; }

  // The owner (not owned).
  CEntity* mEntity = nullptr;

 private:
  CAnimationResolver* mResolvers[2] = {nullptr, nullptr};
  TDetectorsList* mDetectors;
  bool mEnabled = true;
  // Ticks walking the detectors (a tick's events may start another tick).
  u32 mWalks = 0;
};

}  // namespace qoz::game
