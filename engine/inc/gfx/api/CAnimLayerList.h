#pragma once
// An object's animation layers: one base animation over the whole subtree and named layers, each
// playing on the part of the subtree its node mask chooses, fading in and out over the base. The
// list steps every player from event to event, blends the layers' root motion over the base's,
// accumulates it, and moves a character's root by it.
#include "anm/CMixer.h"
#include "gfx/api/AnimLayerFades.h"
#include "gfx/api/CScnAnimPlayer.h"

namespace qoz::gfx {

class CAnimLayer : public CScnNodeAnimPlayer {
 public:
  void Unbind() override {
    CScnNodeAnimPlayer::Unbind();
    mFades.Reset();
  }
  // Plays the animation with a fade-in from its start and a fade-out that ends with it; 0 for an
  // unbound layer or an invalid animation (the layer then shows fully, with nothing to show).
  s32 PlayFaded(const anm::CAnimResRef& animation, const anm::TPlayParams& params, s32 fadeIn, s32 fadeOut);
  void FadeOut(s32 ticks);
  // The weight of the first node description (0 without one).
  float GetWeight() const { return mNodeDescs.empty() ? 0.0f : mNodeDescs[0].mWeight; }
  float GetFactor() const { return mFades.GetFactor(); }
  bool IsFadedOut() const { return mFades.IsFadedOut(); }
  bool HasClip() const { return mPlayer.IsValid() && mPlayer->GetCurrent(); }
  int GetNextEventTime() const;
  // One step: advances the layer and blends its root motion into `into`.
  void Step(s32 ms, anmTransform& into);
  // Blends the evaluated pose into the list's table by the layer factor.
  void BlendInto(const CPropTable& table);
  const TLayerFades& GetFades() const { return mFades; }

 private:
  float GetSpeed() const;

  TLayerFades mFades;
  anm::CMixer mMixer;
};

class CAnimLayerList : public dtl::CRefCount {
 public:
  CAnimLayerList() = default;
  ~CAnimLayerList() override;

  // Binds the base and every layer to the node; null unbinds and releases them all.
  void SetNode(CScnFrame* node);
  // The pose tables of the base and every layer are rebuilt on their next use.
  void MarkDirty();
  void Update(s32 elapsedMs);

  CScnObj* GetNode() const { return CScnFrame::AsObject(mNode); }
  CScnFrame* GetFrame() const { return mNode; }
  // The root motion of the last update, summed over its steps.
  void GetRootMotion(GVec3<float>& position, TQuat& rotation) const;
  void GetRootScale(GVec3<float>& scale) const { scale = mRootScale; }
  void SetForceRootMotion(bool force) { mForceRootMotion = force ? 1 : 0; }

  // A new layer under the name (a layer already there is unbound and replaced), bound to the node
  // with the resource's node mask; null without a node.
  CAnimLayer* CreateLayer(const qot::HashStringNS& name, const resLock& nodeMask);
  CAnimLayer* FindLayer(const qot::HashStringNS& name) const;
  CScnNodeAnimPlayer* GetBase() const { return mBase.get(); }
  gfxAnimation GetAnimation() const { return gfxAnimation(mBase.get()); }
  u32 GetLayerCount() const { return mLayers.size(); }

 private:
  struct TEntry {
    qot::HashStringNS name;
    dtl::CRefPtr<CAnimLayer> layer;
  };
  bool IsBaseIdle() const { return !mBase || mBase->IsIdle(); }
  int NextEventTime() const;
  void Step(s32 ms);
  void Apply();
  void ApplyRootMotion(CPropTable& table);
  u32 LowerBound(const qot::HashStringNS& name) const;

  // Sorted by the names' identity.
  dtl::svector<TEntry> mLayers;
  CScnFrame* mNode = nullptr;
  dtl::CRefPtr<CScnNodeAnimPlayer> mBase;
  TRootMotionPose mRoot;
  anmTransform mFrameMotion;
  GVec3<float> mRootScale = GVec3<float>(1, 1, 1);
  u8 mForceRootMotion = 0;
  u8 mRootStarted = 0;
};

}  // namespace qoz::gfx

namespace qoz {

// The public handle of an animation layer; an empty handle answers 0 or empty.
class gfxAnimLayer : public gfxHandle<gfx::CAnimLayer> {
 public:
  using gfxHandle::gfxHandle;
  s32 Play(const anm::CAnimResRef& animation, const anm::TPlayParams& params, s32 fadeIn, s32 fadeOut) const {
    return mPtr ? mPtr->PlayFaded(animation, params, fadeIn, fadeOut) : 0;
  }
  void FadeOut(s32 ticks) const {
    if (mPtr) mPtr->FadeOut(ticks);
  }
  // The playback state of the layer's clip (empty when unbound).
  anm::TStateGetter GetTimeSource() const {
    return mPtr && mPtr->GetPlayer().IsValid() ? anm::TStateGetter(mPtr->GetPlayer()) : anm::TStateGetter();
  }
};

}  // namespace qoz
