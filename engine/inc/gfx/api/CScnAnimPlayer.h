#pragma once
// Scene animation players: the base that wraps the animation module's fade queue for one scene node
// (its target), the node player that builds a pose table over a masked part of the target's subtree
// and writes the evaluated channels back into the nodes, the root-motion controller that moves an
// object by the root motion its animation layers accumulate, and the public animation handle.
#include "anm/CFadeQueue.h"
#include "anm/TStateGetter.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/Handles.h"
#include "gfx/api/TRootMotionPose.h"
#include "qot/ptable/CPropTable.h"
#include "res/resLock.h"

namespace qoz::gfx {

// A node a pose table writes to, from its entry on. Every node but the target is held: the target
// holds the player (through its slots), and holding it back would keep both alive for ever.
struct TBoundNode {
  u32 entry = 0;
  CScnFrame* node = nullptr;
  dtl::CRefPtr<CScnFrame> hold;
  TBoundNode() = default;
  TBoundNode(u32 e, CScnFrame* n, const CScnFrame* target) : entry(e), node(n), hold(n == target ? nullptr : n) {}
};

class CScnAnimPlayer : public dtl::CRefCount {
 public:
  CScnAnimPlayer() = default;
  ~CScnAnimPlayer() override;

  // A different node stops the playback first; true when a node is set.
  virtual bool SetTarget(CScnFrame* node);
  // Re-targets without stopping (an animator handed to another object keeps playing); null stops.
  void AttachTarget(CScnFrame* node);
  // Clears the target and every playback entry, the clip and the pose table's values.
  virtual void Stop();
  // Delay 0 or less replaces whatever plays; a later delay starts the animation that many
  // milliseconds from now and lets the present playback go on. 0 for an invalid animation.
  virtual s32 Play(const anm::CAnimResRef& animation, const anm::TPlayParams& params, s32 delayMs);
  // Queued behind what plays, with its own transition.
  virtual s32 PlayWithTransition(const anm::CAnimResRef& animation, const anm::TPlayParams& params,
                                 const anm::TFadeParams& transition);
  // Every entry and the clip; the target stays.
  void StopPlayback();
  bool IsIdle() const;

  // Binding requests of the module player for an animation: asked ahead, answered, finished at once
  // or dropped.
  void Preload(const anm::CAnimResRef& animation);
  bool IsLoaded(const anm::CAnimResRef& animation) const;
  bool IsRequested(const anm::CAnimResRef& animation) const;
  void FinishLoad(const anm::CAnimResRef& animation);
  void DropRequest(const anm::CAnimResRef& animation);

  CScnFrame* GetTarget() const { return mTarget; }
  const anm::CFadeQueueRef& GetPlayer() const { return mPlayer; }
  const CPropTable& GetTable() const { return mTable; }
  bool IsTargetChanged() const { return mTargetChanged; }

 protected:
  // The module player, made on first use with the pose table as its output; false when memory ran out.
  bool EnsurePlayer();
  CPropTable TargetTable() { return mTable; }

  CScnFrame* mTarget = nullptr;  // not counted: the player lives in a slot of its target
  CPropTable mTable;
  anm::CFadeQueueRef mPlayer;
  bool mTargetChanged = true;
};

// One entry of a node mask: the node, the weight of its channels and whether its subtree follows it.
struct CNodeDesc {
  qot::HashStringNS mNodeName;
  float mWeight = 1.0f;
  u8 mSubtree = 1;
};

class CScnNodeAnimPlayer : public CScnAnimPlayer {
 public:
  // Re-targets and, for a new node, animates it and its whole subtree.
  virtual void Bind(CScnFrame* node);
  virtual void Unbind() { Stop(); }
  void Stop() override {
    CScnAnimPlayer::Stop();
    mBound.clear();
  }

  // The mask from a node-description resource: an array of {"Name", "Weight", "Childs"}
  // dictionaries. No entry for the target gives it weight 0 (the player then animates nothing).
  void SetNodeMask(const resLock& descriptions);
  const dtl::svector<CNodeDesc>& GetNodeDescs() const { return mNodeDescs; }
  void MarkRebuild() { mRebuild = 1; }

  // The pose table, rebuilt first when missing, marked or re-targeted.
  CPropTable GetPoseTable();
  // Advances the module player, writing the step's root motion into `root`.
  void Advance(s32 ms, anmTransform& root);
  // Samples into the pose table (a hidden object's pose is left alone).
  void Evaluate();
  // Writes the evaluated channels into their nodes.
  void ApplyPose();
  // For groups and cameras: advance from the identity, add the root motion into `accumulator`,
  // evaluate, apply.
  void UpdateWithRoot(s32 ms, anmTransform& accumulator);
  // Milliseconds to the module player's next event; the largest int without one.
  int GetRemainingTime() const;

  // Every (node, weight) the mask selects under the target, depth first.
  template <class F>
  void VisitMasked(F&& visit) const;

 protected:
  void BuildPoseTable();

  dtl::svector<CNodeDesc> mNodeDescs;
  u8 mRebuild = 1;
  // The node each bone header of the pose table writes to.
  dtl::svector<TBoundNode> mBound;
};

template <class F>
void CScnNodeAnimPlayer::VisitMasked(F&& visit) const {
  CScnFrame* const root = mTarget;
  if (!root) return;
  CScnFrame* at = root;
  for (const CNodeDesc& d : mNodeDescs) {
    while (at && at->GetName() != d.mNodeName) at = CScnFrame::Next(root, at);
    if (!at) return;
    if (!d.mSubtree) {
      visit(at, d.mWeight);
      continue;
    }
    CScnFrame* const end = CScnFrame::GetSubtreeEnd(at);
    CScnFrame* f = at;
    for (; f && f != end; f = CScnFrame::Next(root, f)) visit(f, d.mWeight);
    // The walk carries on after the subtree just yielded.
    at = f;
  }
}

// Animates the registered properties (a camera's field of view, say) of the nodes of the target's
// subtree that the playing animation has a track for.
class CScnPropAnimPlayer : public CScnAnimPlayer {
 public:
  // Nothing for a hidden object or without a clip; else advances, evaluates and hands each node
  // its properties.
  void Update(s32 ms);
  s32 Play(const anm::CAnimResRef& animation, const anm::TPlayParams& params, s32 delayMs) override;
  // Queued behind what plays, cutting over at `transitionPoint` (a fraction of the playing clip).
  s32 PlayAt(const anm::CAnimResRef& animation, const anm::TPlayParams& params, float transitionPoint);
  CPropTable GetPoseTable();
  void Stop() override {
    CScnAnimPlayer::Stop();
    mBound.clear();
  }

 private:
  void BuildTable(const anm::CAnimResRef& animation);

  dtl::svector<TBoundNode> mBound;
  anm::CAnimResRef mBuiltFor;
};

class CAnimLayerList;

// Moves its object by the root motion of the object's animation layers; something else moving the
// object in between is kept, and the motion goes on from there.
class CRootMotionController : public CTransformController {
 public:
  static dtl::CRefPtr<CRootMotionController> Create();
  // The controller itself when it is one, else null.
  static CRootMotionController* Cast(CTransformController* controller);

  void Attach(CScnFrame* frame) override;
  void Update(s32 elapsedMs) override;
  CScnObj* GetTarget() const { return CScnFrame::AsObject(mFrame); }
  const TRootMotionPose& GetPose() const { return mPose; }

 private:
  TRootMotionPose mPose;
};

// The scene graph's root controller kind: the one the tools install to let an object's animation move it.
using CRootController = CRootMotionController;

}  // namespace qoz::gfx

namespace qoz {

// The public handle of a scene animation player; an empty handle answers 0, false or empty.
class gfxAnimation : public gfxHandle<gfx::CScnAnimPlayer> {
 public:
  using gfxHandle::gfxHandle;
  // Plays on a player that has a target; 0 otherwise.
  s32 Apply(const anm::CAnimResRef& animation, const anm::TPlayParams& params, s32 delayMs) const;
  s32 ApplyWithTransition(const anm::CAnimResRef& animation, const anm::TPlayParams& params,
                          const anm::TFadeParams& transition) const;
  void Stop() const;
  // The playback state of the newest clip, read through the module player (empty without one).
  anm::TStateGetter GetInfo() const;
  void ResetEvents() const;
  const TAnimEvent* GetEvents(u32& count) const;
  // Drops the events fired so far at once: a player that is not updated again (stopped) would
  // otherwise keep listing them.
  void ClearEvents() const;
  s32 AddEvent(s32 time, s32 playId) const;
  bool HasEntry(s32 id) const;
};

}  // namespace qoz
