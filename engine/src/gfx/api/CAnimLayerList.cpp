#include "gfx/api/CAnimLayerList.h"

#include "gfx/api/Names.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {

// --- CAnimLayer ---

s32 CAnimLayer::PlayFaded(const anm::CAnimResRef& animation, const anm::TPlayParams& params, s32 fadeIn, s32 fadeOut) {
  if (!mTarget) return 0;
  const s32 id = Play(animation, params, 0);
  if (!animation.IsValid() || id == 0) {
    mFades.Reset();
    return 0;
  }
  const u32 length = animation.GetLength();
  mFades.Play(length > 2147483647u ? 2147483647 : int(length), fadeIn, fadeOut);
  return id;
}

void CAnimLayer::FadeOut(s32 ticks) {
  if (mTarget && HasClip()) mFades.FadeOut(ticks);
}

float CAnimLayer::GetSpeed() const {
  const anm::TPlayState* state = mPlayer.IsValid() ? mPlayer->GetState() : nullptr;
  return state ? state->params.speed : 1.0f;
}

int CAnimLayer::GetNextEventTime() const {
  if (!HasClip() || IsFadedOut()) return anm::kNoTimeLimit;
  return mFades.GetNextEventTime(GetRemainingTime(), GetSpeed());
}

void CAnimLayer::Step(s32 ms, anmTransform& into) {
  if (!HasClip()) {
    mFades.Reset();
    return;
  }
  if (IsFadedOut()) return;
  anmTransform own;
  Advance(ms, own);
  mFades.Advance(ms, GetSpeed());
  if (!IsFadedOut()) {
    BlendLayerRoot(into, own, GetWeight() * GetFactor());
    return;
  }
  // Faded out just now: nothing of it shows any more.
  StopPlayback();
}

void CAnimLayer::BlendInto(const CPropTable& table) {
  mMixer.SetInputs(table, mTable);
  mMixer.Blend(GetFactor());
}

// --- CAnimLayerList ---

CAnimLayerList::~CAnimLayerList() { SetNode(nullptr); }

u32 CAnimLayerList::LowerBound(const qot::HashStringNS& name) const {
  u32 lo = 0, hi = mLayers.size();
  while (lo < hi) {
    const u32 mid = (lo + hi) / 2;
    if (mLayers[mid].name < name) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

void CAnimLayerList::SetNode(CScnFrame* node) {
  if (node == mNode) return;
  mNode = node;
  if (node) {
    if (mBase) {
      mBase->Bind(node);
    } else {
      mBase = dtl::CRefPtr<CScnNodeAnimPlayer>(cfg::CreateObject<CScnNodeAnimPlayer>(0));
      if (mBase) mBase->Bind(node);
    }
    for (TEntry& e : mLayers) e.layer->Bind(node);
    mRootStarted = 0;
    return;
  }
  if (mBase) mBase->Unbind();
  for (TEntry& e : mLayers) e.layer->Unbind();
  mBase.reset();
  mLayers.clear();
}

void CAnimLayerList::MarkDirty() {
  if (mBase) mBase->MarkRebuild();
  for (TEntry& e : mLayers) e.layer->MarkRebuild();
}

CAnimLayer* CAnimLayerList::CreateLayer(const qot::HashStringNS& name, const resLock& nodeMask) {
  if (!mNode) return nullptr;
  dtl::CRefPtr<CAnimLayer> layer(cfg::CreateObject<CAnimLayer>(0));
  if (!layer) return nullptr;
  layer->Bind(mNode);
  layer->SetNodeMask(nodeMask);
  const u32 at = LowerBound(name);
  if (at < mLayers.size() && mLayers[at].name == name) {
    // The one it replaces stops writing into the nodes.
    mLayers[at].layer->Unbind();
    mLayers[at].layer = layer;
  } else if (!mLayers.insert(mLayers.begin() + at, TEntry{name, layer})) {
    return nullptr;
  }
  return layer.get();
}

CAnimLayer* CAnimLayerList::FindLayer(const qot::HashStringNS& name) const {
  const u32 at = LowerBound(name);
  return at < mLayers.size() && mLayers[at].name == name ? mLayers[at].layer.get() : nullptr;
}

void CAnimLayerList::GetRootMotion(GVec3<float>& position, TQuat& rotation) const {
  position = mFrameMotion.position;
  rotation = mFrameMotion.rotation;
}

int CAnimLayerList::NextEventTime() const {
  int s = mBase ? mBase->GetRemainingTime() : anm::kNoTimeLimit;
  for (const TEntry& e : mLayers) {
    const int t = e.layer->GetNextEventTime();
    if (t < s) s = t;
  }
  return s;
}

void CAnimLayerList::Update(s32 elapsedMs) {
  if (IsBaseIdle()) return;
  mFrameMotion = anmTransform();
  mRootScale = GVec3<float>(1, 1, 1);
  if (!mRootStarted && mNode) {
    mRoot.Reset(mNode->GetLocalPosition(), mNode->GetLocalRotation());
    mRootStarted = 1;
  }
  RunAnimSteps(
      elapsedMs < 0 ? 0 : elapsedMs, [this] { return NextEventTime(); }, [this](int t) { Step(t); });
  Apply();
}

void CAnimLayerList::Step(s32 ms) {
  anmTransform t;
  if (mBase) mBase->Advance(ms, t);
  for (u32 i = 0; i < mLayers.size(); ++i) {
    const dtl::CRefPtr<CAnimLayer> layer = mLayers[i].layer;
    layer->Step(ms, t);
  }
  mFrameMotion.position = mFrameMotion.position + t.position;
  mFrameMotion.rotation = mFrameMotion.rotation * t.rotation;
  mRoot.Accumulate(t);
  mRootScale = t.scale;
}

void CAnimLayerList::Apply() {
  if (IsBaseIdle() || !mNode) return;
  const bool hidden = CScnFrame::AsObject(mNode) && !(mNode->GetFlags() & kFlagVisible);
  CPropTable table = mBase->GetPoseTable();
  if (!hidden) mBase->Evaluate();
  for (u32 i = 0; i < mLayers.size(); ++i) {
    const dtl::CRefPtr<CAnimLayer> layer = mLayers[i].layer;
    if (layer->IsFadedOut() || !layer->HasClip()) continue;
    CScnFrame* target = layer->GetTarget();
    if (!target || (CScnFrame::AsObject(target) && !(target->GetFlags() & kFlagVisible))) continue;
    layer->GetPoseTable();
    layer->Evaluate();
    layer->BlendInto(table);
  }
  ApplyRootMotion(table);
  mBase->ApplyPose();
}

void CAnimLayerList::ApplyRootMotion(CPropTable& table) {
  CScnObj* object = CScnFrame::AsObject(mNode);
  if (!object || object->GetController()) return;
  if (!object->HasSkeletonRoot() && !mForceRootMotion) return;
  if (table.Size() < 3 || !table.GetValue<anmBoneHeader>(0)) return;
  GVec3<float> position = object->GetLocalPosition();
  TQuat rotation = object->GetLocalRotation();
  // Something else moved the object since the last write: the motion goes on from where it is.
  mRoot.Resolve(position, rotation);
  if (GVec3<float>* p = table.GetValueW<GVec3<float>>(1)) *p = position;
  if (TQuat* q = table.GetValueW<TQuat>(2)) *q = rotation;
  object->SetLocalPosition(position);
  object->SetLocalRotation(rotation);
}

}  // namespace qoz::gfx

namespace qoz {

dtl::CRefPtr<gfx::CAnimLayerList> gfxScnObj::GetAnimLayerList() const {
  return dtl::CRefPtr<gfx::CAnimLayerList>(mPtr ? mPtr->GetAnimLayerList() : nullptr);
}

}  // namespace qoz
