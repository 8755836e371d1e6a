#include "gfx/api/CScnAnimPlayer.h"
#include "gfx/api/AnimSlots.h"

#include <algorithm>
#include <cstring>

#include "anm/BindList.h"
#include "anm/THeaderNode.h"
#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/Names.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::gfx {
namespace {

bool IsHiddenObject(CScnFrame* f) {
  const CScnObj* o = CScnFrame::AsObject(f);
  return o && !(o->GetFlags() & kFlagVisible);
}

// A character's object: exactly one child, named "Skeleton".
bool IsCharacterRoot(CScnFrame* f) {
  const CScnObj* o = CScnFrame::AsObject(f);
  return o && o->HasSkeletonRoot();
}

}  // namespace

// --- CScnAnimPlayer ---

CScnAnimPlayer::~CScnAnimPlayer() {
  if (mPlayer.IsValid()) mPlayer->Stop();
}

bool CScnAnimPlayer::SetTarget(CScnFrame* node) {
  if (node != mTarget) {
    Stop();
    mTarget = node;
    mTargetChanged = true;
  }
  return mTarget != nullptr;
}

void CScnAnimPlayer::AttachTarget(CScnFrame* node) {
  if (!node) {
    Stop();
    return;
  }
  if (node != mTarget) {
    mTarget = node;
    mTargetChanged = true;
  }
}

void CScnAnimPlayer::Stop() {
  mTarget = nullptr;
  StopPlayback();
  if (mTable.HasBody()) mTable.Clear();
}

void CScnAnimPlayer::StopPlayback() {
  if (mPlayer.IsValid()) mPlayer->Stop();
}

bool CScnAnimPlayer::IsIdle() const {
  if (!mPlayer.IsValid()) return true;
  anm::CFadeQueue& q = *mPlayer.Get();
  return !q.GetCurrent() && q.GetTransQueue().GetRequests().empty() && q.GetDelayed().empty();
}

bool CScnAnimPlayer::EnsurePlayer() {
  if (mPlayer.IsValid()) return true;
  mPlayer = anm::CreateFadeQueue();
  if (!mPlayer.IsValid()) return false;
  if (!mTable.HasBody()) mTable.CreateBody();
  mPlayer->SetOutput(mTable);
  mPlayer->SetTargetDelegate(anm::TTargetDelegate(this, &CScnAnimPlayer::TargetTable));
  return true;
}

s32 CScnAnimPlayer::Play(const anm::CAnimResRef& animation, const anm::TPlayParams& params, s32 delayMs) {
  if (!animation.IsValid() || !EnsurePlayer()) return 0;
  if (delayMs > 0) return mPlayer->PlayDelayed(animation, params, delayMs);
  mPlayer->Stop();
  // At once, no fade (nothing is left to fade from): (-1, 0, 0.2, 1).
  return mPlayer->Play(animation, params, anm::TFadeParams());
}

s32 CScnAnimPlayer::PlayWithTransition(const anm::CAnimResRef& animation, const anm::TPlayParams& params,
                                       const anm::TFadeParams& transition) {
  if (!animation.IsValid() || !EnsurePlayer()) return 0;
  return mPlayer->Play(animation, params, transition);
}

void CScnAnimPlayer::Preload(const anm::CAnimResRef& animation) {
  if (animation.IsValid() && EnsurePlayer()) mPlayer->RequestBinding(animation);
}
bool CScnAnimPlayer::IsLoaded(const anm::CAnimResRef& animation) const {
  return mPlayer.IsValid() && animation.IsValid() && mPlayer->IsBound(animation);
}
bool CScnAnimPlayer::IsRequested(const anm::CAnimResRef& animation) const {
  return mPlayer.IsValid() && animation.IsValid() && mPlayer->HasBinding(animation);
}
void CScnAnimPlayer::FinishLoad(const anm::CAnimResRef& animation) {
  if (mPlayer.IsValid() && animation.IsValid()) mPlayer->FinishBinding(animation);
}
void CScnAnimPlayer::DropRequest(const anm::CAnimResRef& animation) {
  if (mPlayer.IsValid() && animation.IsValid()) mPlayer->ReleaseBinding(animation);
}

// --- CScnNodeAnimPlayer ---

void CScnNodeAnimPlayer::Bind(CScnFrame* node) {
  const CScnFrame* before = mTarget;
  SetTarget(node);
  // A re-bind to the same node keeps its mask: appending again would grow it with every call.
  if (node && (node != before || mNodeDescs.empty())) {
    mNodeDescs.push_back(CNodeDesc{node->GetName(), 1.0f, 1});
    mRebuild = 1;
  }
}

namespace {

qot::HashStringNS DescName(const resLock& dict) {
  const resLock name = dict.GetType() == res::TYPE_DICT ? dict.DictFind(names::kName.Get()) : resLock();
  // A missing "Name" is the empty name.
  return name.IsValid() ? name.AsId(qot::HashStringNS()) : qot::HashStringNS();
}

// The dictionaries of one "Childs" array by name, sorted once so that each child is found in
// logarithmic time, however long the array.
struct TChildIndex {
  struct TItem {
    qot::HashStringNS name;
    u32 item;
    bool operator<(const TItem& o) const { return name < o.name || (name == o.name && item < o.item); }
  };
  dtl::svector<TItem> items;
  explicit TChildIndex(const resLock& childs) {
    for (u32 i = 0; i < childs.GetSize(); ++i) {
      const resLock c = childs.Item(i);
      if (c.GetType() == res::TYPE_DICT) items.push_back(TItem{DescName(c), i});
    }
    std::sort(items.begin(), items.end());
  }
  // The first dictionary of that name, -1 when none.
  int Find(const qot::HashStringNS& name) const {
    const TItem key{name, 0};
    const TItem* it = std::lower_bound(items.begin(), items.end(), key);
    return it != items.end() && it->name == name ? int(it->item) : -1;
  }
};

void AddDescs(dtl::svector<CNodeDesc>& out, const resLock& dict, CScnFrame* node) {
  const float w = dict.DictFind(names::kWeight.Get()).AsFloat(0.0f);
  // A weight that is not a number would poison every blend it enters; one above 1 would push the
  // nodes past the animation's own pose (a huge one out of finite range), so it saturates at 1.
  const float weight = w == w ? (w < 1.0f ? w : 1.0f) : 0.0f;
  const resLock childs = dict.DictFind(names::kChilds.Get());
  if (childs.GetType() != res::TYPE_ARRAY) {
    out.push_back(CNodeDesc{node->GetName(), weight, 1});
    return;
  }
  out.push_back(CNodeDesc{node->GetName(), weight, 0});
  const TChildIndex index(childs);
  for (CScnFrame* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
    const int at = index.Find(c->GetName());
    if (at >= 0) AddDescs(out, childs.Item(u32(at)), c);
    else out.push_back(CNodeDesc{c->GetName(), weight, 1});
  }
}

}  // namespace

void CScnNodeAnimPlayer::SetNodeMask(const resLock& descriptions) {
  mNodeDescs.clear();
  mRebuild = 1;
  if (!mTarget) return;
  for (u32 i = 0; descriptions.GetType() == res::TYPE_ARRAY && i < descriptions.GetSize(); ++i) {
    const resLock d = descriptions.Item(i);
    if (d.GetType() != res::TYPE_DICT || DescName(d) != mTarget->GetName()) continue;
    // The recursion follows the target's own tree, so its depth is the scene's, not the resource's.
    AddDescs(mNodeDescs, d, mTarget);
    return;
  }
  mNodeDescs.push_back(CNodeDesc{mTarget->GetName(), 0.0f, 1});
}

void CScnNodeAnimPlayer::BuildPoseTable() {
  if (!mTable.HasBody() && !mTable.CreateBody()) return;
  mTable.Clear();
  mBound.clear();
  CScnFrame* const target = mTarget;
  const bool character = IsCharacterRoot(target);
  const qot::HashStringNS characterName(names::kCharacter.Get());
  VisitMasked([&](CScnFrame* h, float weight) {
    if (!(weight > 0.0f)) return;
    CScnFrame* root = h->GetOwner();
    qot::HashStringNS parent = root ? root->GetName() : h->GetName();
    qot::HashStringNS name = h->GetName();
    if (character) {
      if (parent == target->GetName()) parent = characterName;
      if (h == target) name = characterName;
    }
    CScnObj* object = CScnFrame::AsObject(h);
    anmBoneHeader header;
    header.childCount = object ? 3 : 2;
    header.name = parent;
    header.weight = weight;
    header.position = h->GetLocalPosition();
    header.rotation = h->GetLocalRotation();
    const u32 at = mTable.Add(name, header);
    if (at == CPropTable::npos) return;
    mTable.Add(qot::HashStringNS(names::kPositions.Get()), h->GetLocalPosition());
    mTable.Add(qot::HashStringNS(names::kRotations.Get()), h->GetLocalRotation());
    if (object) mTable.Add(qot::HashStringNS(names::kScales.Get()), object->GetScale());
    mTable.GetValueW<anmBoneHeader>(at);
    mBound.push_back(TBoundNode(at, h, target));
  });
  mRebuild = 0;
  mTargetChanged = false;
}

CPropTable CScnNodeAnimPlayer::GetPoseTable() {
  if (!mTable.HasBody() || mRebuild || mTargetChanged) BuildPoseTable();
  if (mPlayer.IsValid()) mPlayer->SetOutput(mTable);
  return mTable;
}

void CScnNodeAnimPlayer::Advance(s32 ms, anmTransform& root) {
  if (mPlayer.IsValid()) mPlayer->Update(ms, root);
}

void CScnNodeAnimPlayer::Evaluate() {
  if (!mPlayer.IsValid() || !mTarget || IsHiddenObject(mTarget)) return;
  GetPoseTable();
  mPlayer->Evaluate();
}

void CScnNodeAnimPlayer::ApplyPose() {
  if (!mTarget) return;
  const CScnObj* targetObject = CScnFrame::AsObject(mTarget);
  const bool skipTarget = targetObject && targetObject->GetController();
  for (const TBoundNode& b : mBound) {
    CScnFrame* node = b.node;
    if (skipTarget && node == mTarget) continue;
    if (IsHiddenObject(node->GetOwner())) continue;
    const anmBoneHeader* header = mTable.GetValue<anmBoneHeader>(b.entry);
    if (!header) continue;
    if (const GVec3<float>* p = mTable.GetValue<GVec3<float>>(b.entry + 1)) node->SetLocalPosition(*p);
    if (const TQuat* q = mTable.GetValue<TQuat>(b.entry + 2)) node->SetLocalRotation(*q);
    if (header->childCount == 3)
      if (const GVec3<float>* s = mTable.GetValue<GVec3<float>>(b.entry + 3))
        if (CScnObj* o = CScnFrame::AsObject(node); o && !(o->GetScale() == *s)) o->SetScale(*s, false);
  }
}

void CScnNodeAnimPlayer::UpdateWithRoot(s32 ms, anmTransform& accumulator) {
  anmTransform step;
  Advance(ms, step);
  accumulator.position = accumulator.position + step.position;
  accumulator.rotation = accumulator.rotation * step.rotation;
  Evaluate();
  ApplyPose();
}

int CScnNodeAnimPlayer::GetRemainingTime() const {
  return mPlayer.IsValid() ? mPlayer->GetNextEventTime() : anm::kNoTimeLimit;
}

// --- CScnPropAnimPlayer ---

s32 CScnPropAnimPlayer::Play(const anm::CAnimResRef& animation, const anm::TPlayParams& params, s32 delayMs) {
  return CScnAnimPlayer::Play(animation, params, delayMs);
}

s32 CScnPropAnimPlayer::PlayAt(const anm::CAnimResRef& animation, const anm::TPlayParams& params,
                               float transitionPoint) {
  anm::TFadeParams transition;
  transition.transitionPoint = transitionPoint;
  transition.startWeight = 0.0f;
  transition.fadeLength = 0.0f;
  transition.rootBlend = 1;
  return PlayWithTransition(animation, params, transition);
}

void CScnPropAnimPlayer::BuildTable(const anm::CAnimResRef& animation) {
  if (!mTable.HasBody() && !mTable.CreateBody()) return;
  mTable.Clear();
  mBound.clear();
  mBuiltFor = animation;
  mTargetChanged = false;
  const anm::THeaderNode tracks(animation);
  for (CScnFrame* f = mTarget; f; f = CScnFrame::Next(mTarget, f)) {
    if (!f->IsOwner() || !tracks.Find(f->GetName()).IsValid()) continue;
    const u32 at = mTable.Add(f->GetName(), anmPropHeader());
    if (at == CPropTable::npos) return;
    f->GetAnimProps(mTable);
    const u32 count = mTable.Size() - at - 1;
    if (count == 0) {
      mTable.Erase(at, at + 1);
      continue;
    }
    mTable.GetValueW<anmPropHeader>(at)->childCount = count;
    mBound.push_back(TBoundNode(at, f, mTarget));
  }
  if (mPlayer.IsValid()) mPlayer->SetOutput(mTable);
}

CPropTable CScnPropAnimPlayer::GetPoseTable() {
  const anm::TPlayState* state = mPlayer.IsValid() ? mPlayer->GetState() : nullptr;
  if (state && mTarget && (mTargetChanged || !(state->animation == mBuiltFor))) BuildTable(state->animation);
  return mTable;
}

void CScnPropAnimPlayer::Update(s32 ms) {
  if (!mTarget || IsHiddenObject(mTarget) || !mPlayer.IsValid()) return;
  if (IsIdle()) return;
  mPlayer->Update(ms);
  if (!mPlayer->GetCurrent()) return;
  GetPoseTable();
  mPlayer->Evaluate();
  for (const TBoundNode& b : mBound) {
    CScnFrame* node = b.node;
    if (IsHiddenObject(node) || !mTable.GetValue<anmPropHeader>(b.entry)) continue;
    node->SetAnimProps(mTable, b.entry + 1);
  }
}

// --- CRootMotionController ---

dtl::CRefPtr<CRootMotionController> CRootMotionController::Create() {
  return dtl::CRefPtr<CRootMotionController>(cfg::CreateObject<CRootMotionController>(0));
}

CRootMotionController* CRootMotionController::Cast(CTransformController* controller) {
  return dynamic_cast<CRootMotionController*>(controller);
}

void CRootMotionController::Attach(CScnFrame* frame) {
  CScnFrame* object = CScnFrame::AsObject(frame);
  if (object == mFrame) return;
  mFrame = object;
  if (object) mPose.Reset(object->GetWorldPosition(), object->GetWorldRotation());
}

void CRootMotionController::Update(s32) {
  CScnObj* target = GetTarget();
  CAnimLayerList* layers = target ? target->GetCurrentAnimLayerList() : nullptr;
  if (!layers) return;
  anmTransform motion;
  layers->GetRootMotion(motion.position, motion.rotation);
  mPose.Accumulate(motion);
  GVec3<float> position = target->GetWorldPosition();
  TQuat rotation = target->GetWorldRotation();
  mPose.Resolve(position, rotation);
  target->SetWorldTransform(position, rotation);
  GVec3<float> scale;
  layers->GetRootScale(scale);
  if (TRootMotionPose::ScaleDiffers(scale, target->GetScale())) target->SetScale(scale, false);
}

}  // namespace qoz::gfx

namespace qoz {

dtl::CRefPtr<gfx::CScnPropAnimPlayer> gfxScnObj::GetPropAnimator() const {
  return dtl::CRefPtr<gfx::CScnPropAnimPlayer>(mPtr ? mPtr->GetPropAnimator() : nullptr);
}

s32 gfxAnimation::Apply(const anm::CAnimResRef& animation, const anm::TPlayParams& params, s32 delayMs) const {
  return mPtr && mPtr->GetTarget() ? mPtr->Play(animation, params, delayMs) : 0;
}

s32 gfxAnimation::ApplyWithTransition(const anm::CAnimResRef& animation, const anm::TPlayParams& params,
                                      const anm::TFadeParams& transition) const {
  return mPtr && mPtr->GetTarget() ? mPtr->PlayWithTransition(animation, params, transition) : 0;
}

void gfxAnimation::Stop() const {
  if (mPtr && mPtr->GetTarget()) mPtr->StopPlayback();
}

anm::TStateGetter gfxAnimation::GetInfo() const {
  return mPtr && mPtr->GetPlayer().IsValid() ? anm::TStateGetter(mPtr->GetPlayer()) : anm::TStateGetter();
}

void gfxAnimation::ResetEvents() const {
  if (mPtr && mPtr->GetPlayer().IsValid()) mPtr->GetPlayer()->SetEventsConsumed();
}

void gfxAnimation::ClearEvents() const {
  if (mPtr && mPtr->GetPlayer().IsValid()) mPtr->GetPlayer()->GetBase().mEvents.clear();
}

const TAnimEvent* gfxAnimation::GetEvents(u32& count) const {
  count = 0;
  if (!mPtr || !mPtr->GetPlayer().IsValid()) return nullptr;
  count = mPtr->GetPlayer()->GetEventCount();
  return mPtr->GetPlayer()->GetEvents();
}

s32 gfxAnimation::AddEvent(s32 time, s32 playId) const {
  return mPtr && mPtr->GetPlayer().IsValid() ? mPtr->GetPlayer()->AddTimeEvent(playId, time) : 0;
}

bool gfxAnimation::HasEntry(s32 id) const {
  if (!mPtr || !mPtr->GetPlayer().IsValid() || id == 0) return false;
  anm::CFadeQueue& q = *mPtr->GetPlayer().Get();
  if (q.IsPlaying(id)) return true;
  for (const anm::CFadeQueueBase::TAnimTimeEvent& e : q.GetBase().mTimeEvents)
    if (e.eventId == id) return true;
  return false;
}

}  // namespace qoz

// ---- animation slots of groups and cameras ----

namespace qoz::gfx {

TAnimSlots::TAnimSlots() = default;
TAnimSlots::~TAnimSlots() { Release(); }

CScnAnimPlayer* TAnimSlots::Get(u32 slot, CScnFrame* owner, bool create) {
  if (slot == 1) {
    if (!node && create && owner) {
      node = dtl::CRefPtr<CScnNodeAnimPlayer>(cfg::CreateObject<CScnNodeAnimPlayer>(0));
      if (node) node->Bind(owner);
    }
    return node.get();
  }
  if (slot == 2) {
    if (!prop && create && owner) {
      prop = dtl::CRefPtr<CScnPropAnimPlayer>(cfg::CreateObject<CScnPropAnimPlayer>(0));
      if (prop) prop->SetTarget(owner);
    }
    return prop.get();
  }
  return nullptr;
}

void TAnimSlots::Update(s32 elapsedMs) {
  // Held for the pass: an animation event may release the slots.
  const dtl::CRefPtr<CScnNodeAnimPlayer> n = node;
  const dtl::CRefPtr<CScnPropAnimPlayer> p = prop;
  if (n && !n->IsIdle()) {
    anmTransform root = anmTransform::Identity();
    n->UpdateWithRoot(elapsedMs, root);
  }
  if (p) p->Update(elapsedMs);
}

void TAnimSlots::Release() {
  if (node) node->Stop();
  if (prop) prop->Stop();
  node.reset();
  prop.reset();
}

}  // namespace qoz::gfx
