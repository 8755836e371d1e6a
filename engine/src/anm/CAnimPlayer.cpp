#include "anm/CAnimPlayer.h"

#include "anm/AnmKeys.h"
#include "anm/CAPI.h"
#include "anm/CCodecMgr.h"
#include "anm/CHeadManager.h"
#include "anm/CMemPoolManager.h"
#include "anm/CPropRegistry.h"
#include "anm/HierarchyTable.h"

namespace qoz::anm {
namespace {

using TVec3 = GVec3<float>;
using TQuat = numeric::TQuaternion<float>;

struct TSlot {
  const void* data = nullptr;
  u32 count = 0;
  const CBindList<TBindAnim>::TInfo* group = nullptr;
};

void WriteGroup(const CPropRegistry& registry, ptable& dst, u32 record, const void* data, u32 count,
                const CBindList<TBindAnim>::TInfo& g, float weight, bool blend) {
  // A group whose highest source lies past the decoded array writes nothing.
  if (!data || g.maxSource >= int(count)) return;
  const TFrameOps& ops = registry.GetOperations(record);
  const TArray<const void> frame(data, count);
  const TArray<const TBindAnim> binds(g.binds.data(), g.binds.size());
  if (blend) ops.copyBlendFrame(dst, frame, binds, weight);
  else ops.copyFrame(dst, frame, binds);
}

}  // namespace

CPlayerBase::~CPlayerBase() {
  if (mCodecs) mCodecs->ReleaseAll();
  mCodecs = nullptr;
}

void CPlayerBase::SetAnim(const CAnimResRef& animation, const TPlayParams& params) {
  TPlayState state(animation, params);
  CCodecMgr* codecs = animation.IsValid() ? animation->GetCodecMgr() : nullptr;
  if (codecs) codecs->AcquireAll();
  if (mCodecs) mCodecs->ReleaseAll();
  mCodecs = codecs;
  mState = state;
}

void CPlayerBase::ApplyWeighted(float weight, const CBindList<TBindAnim>& binds, CPropTable& destination,
                                CSkeletonData* skeleton) {
  if (!(weight > 0)) return;
  if (!destination.HasBody() && !destination.CreateBody()) return;
  if (weight >= 1) Apply(destination, binds, GetFrame(), skeleton);
  else ApplyBlend(destination, binds, GetFrame(), skeleton, weight);
}

void CPlayerBase::Write(CPropTable& destination, const CBindList<TBindAnim>& binds, float frame, CSkeletonData* skeleton,
                        float weight, bool blend) {
  CAPI* api = GetAPI();
  const CPropRegistry* registry = api ? api->GetPropRegistry() : nullptr;
  ptable* dst = destination.GetValues();
  if (!dst) return;
  TSlot slots[4];
  bool skeletonChannels = false;
  for (u32 i = 0; registry && mCodecs && i < binds.Size(); ++i) {
    const CBindList<TBindAnim>::TInfo* g = binds.GetGrp(i);
    if (!g || g->binds.empty()) continue;
    // A record registered after the animation loaded has no provider in it.
    const u32 record = u32(g->record);
    if (record >= mCodecs->GetProviderCount() || record >= registry->GetRecordCount()) continue;
    const CAnimProvider::TOutput out = mCodecs->GetOutput(frame, record);
    if (record > 3) {
      WriteGroup(*registry, *dst, record, out.data, out.count, *g, weight, blend);
      continue;
    }
    slots[record] = TSlot{out.data, out.count, g};
    skeletonChannels = true;
  }
  if (skeletonChannels && (mState.params.mirror || IsPose())) {
    for (u32 k = 0; k < 4; ++k) {
      if (slots[k].group) continue;
      const CAnimProvider::TOutput out = mCodecs->GetOutput(frame, k);
      slots[k].data = out.data;
      slots[k].count = out.count;
    }
    CHeadManager* heads = api->GetHeadManager();
    const CAnimRes* owner = mState.animation->GetHeaderOwner();
    const int header = owner ? owner->GetHeaderIndex() : -1;
    const CTransformUtil::TNodes* nodes = heads ? heads->GetHierarchy(header) : nullptr;
    if (nodes) {
      CTransformUtil::TValueSet v;
      for (u32 k = 0; k < 2; ++k) {
        v.positions[k] = TArray<TVec3>(static_cast<TVec3*>(const_cast<void*>(slots[2 * k].data)), slots[2 * k].count);
        v.rotations[k] = TArray<TQuat>(static_cast<TQuat*>(const_cast<void*>(slots[2 * k + 1].data)), slots[2 * k + 1].count);
      }
      if (IsPose() && skeleton) {
        CTransformUtil::TValueSet pose = heads->GetScratch(header, 0);
        CTransformUtil::ComposeArrays(*nodes, pose, v, skeleton->View());
        v = pose;
      }
      if (mState.params.mirror) {
        CTransformUtil::TValueSet mirrored = heads->GetScratch(header, 1);
        CTransformUtil::MirrorPose(*nodes, mirrored, v, heads->GetMirror(header));
        v = mirrored;
      }
      for (u32 k = 0; k < 2; ++k) {
        slots[2 * k].data = v.positions[k].mData;
        slots[2 * k].count = v.positions[k].mCount;
        slots[2 * k + 1].data = v.rotations[k].mData;
        slots[2 * k + 1].count = v.rotations[k].mCount;
      }
    }
  }
  for (u32 k = 0; registry && k < 4; ++k)
    if (slots[k].group) WriteGroup(*registry, *dst, k, slots[k].data, slots[k].count, *slots[k].group, weight, blend);
  ++destination.GetBody()->mValueCounter;
}

CAnimPlayer::CAnimPlayer() { mBinders.SetDelegate(TTargetDelegate(this, &CAnimPlayer::GetOutputTable)); }

CAnimPlayer::~CAnimPlayer() {
  if (mHasKey) mBinders.Release(mKey);
  if (mSkeleton) mSkeleton->DropRef();
  mSkeleton = nullptr;
}

void CAnimPlayer::OnRelease() {
  CAPI* api = GetAPI();
  if (api && api->GetPoolManager()) api->GetPoolManager()->Release(CMemPoolManager::kAnimPlayers, this);
}

void CAnimPlayer::Set(const CAnimResRef& animation, const TPlayParams& params) {
  const TBinderKey key{THeaderNode(animation), animation.IsValid() && animation->IsPose()};
  mBinders.Request(key);
  if (mHasKey) mBinders.Release(mKey);
  mKey = key;
  mHasKey = true;
  SetAnim(animation, params);
  mLastMirror = params.mirror;
}

CPropTable CAnimPlayer::GetOutputTable() {
  if (!mOutput.HasBody() && mState.animation.IsValid()) mOutput = BuildHierarchyTable(THeaderNode(mState.animation));
  return mOutput;
}

void CAnimPlayer::Evaluate() {
  const float frame = GetFrame();
  const CBinderManager::TBinding b = mHasKey ? mBinders.GetBinding(mKey) : CBinderManager::TBinding();
  const s64 layout = b.binds && b.binds->GetTable().HasBody() ? s64(b.binds->GetTable().GetValues()->GetChangeCounter()) : -1;
  const s64 values = b.target.HasBody() ? s64(b.target.GetBody()->mValueCounter) : -1;
  const bool changed = !b.binds || !b.binds->GetTable().SharesBodyWith(mBindList.GetTable()) || layout != mLayoutSeen ||
                       values != mValuesSeen;
  if (b.binds) mBindList = *b.binds;
  if (b.skeleton != mSkeleton) {
    if (b.skeleton) b.skeleton->AddRef();
    if (mSkeleton) mSkeleton->DropRef();
    mSkeleton = b.skeleton;
  }
  if (!changed && frame == mLastFrame && mState.params.mirror == mLastMirror) return;
  CPropTable output = GetOutputTable();
  if (!output.HasBody() && !output.CreateBody()) return;
  if (!mOutput.HasBody()) mOutput = output;
  Apply(mOutput, mBindList, frame, mSkeleton);
  mLayoutSeen = layout;
  mValuesSeen = s64(mOutput.GetBody()->mValueCounter);
  mLastFrame = frame;
  mLastMirror = mState.params.mirror;
}

CPropTable CAnimPlayer::GetGlobalOutputTable() {
  const CPropTable out = GetOutputTable();
  if (!out.HasBody()) return CPropTable();
  const s64 layout = out.GetValues()->GetChangeCounter();
  if (!mGlobal.HasBody() || mGlobalLayout != layout) {
    mGlobal = out.Clone();
    mGlobalLayout = layout;
    mGlobalValues = -1;
  }
  const s64 values = out.GetBody()->mValueCounter;
  if (mGlobalValues == values) return mGlobal;
  // Node entries in table order (parents before children), children of group headers skipped.
  const u32 n = out.Size();
  for (u32 i = 0; i < n; ++i) {
    const anmHierarchy* h = out.GetValue<anmHierarchy>(i);
    if (!h) {
      const u32 skip = HeaderChildCount(out, i);
      i += skip < n - i - 1 ? skip : n - i - 1;
      continue;
    }
    int pos = -1, rot = -1;
    for (u32 c = i + 1; c <= i + u32(h->childCount < 0 ? 0 : h->childCount) && c < n; ++c) {
      const qot::HashStringNS& name = out.GetName(c);
      if (pos < 0 && (name == keys::kPositions || name == keys::kBonePos) && out.IsType<TVec3>(c)) pos = int(c);
      if (rot < 0 && (name == keys::kRotations || name == keys::kBoneRot) && out.IsType<TQuat>(c)) rot = int(c);
    }
    if (pos < 0 || rot < 0) continue;
    const TVec3 lp = *out.GetValue<TVec3>(u32(pos));
    const TQuat lr = *out.GetValue<TQuat>(u32(rot));
    TVec3 gp = lp;
    TQuat gr = lr;
    if (h->parent >= 0 && u32(h->parent) < i) {
      const anmHierarchy* ph = mGlobal.GetValue<anmHierarchy>(u32(h->parent));
      int ppos = -1, prot = -1;
      for (u32 c = u32(h->parent) + 1; ph && c <= u32(h->parent) + u32(ph->childCount < 0 ? 0 : ph->childCount) && c < n; ++c) {
        const qot::HashStringNS& name = mGlobal.GetName(c);
        if (ppos < 0 && (name == keys::kPositions || name == keys::kBonePos) && mGlobal.IsType<TVec3>(c)) ppos = int(c);
        if (prot < 0 && (name == keys::kRotations || name == keys::kBoneRot) && mGlobal.IsType<TQuat>(c)) prot = int(c);
      }
      if (ppos >= 0 && prot >= 0) {
        const TQuat pr = *mGlobal.GetValue<TQuat>(u32(prot));
        gp = *mGlobal.GetValue<TVec3>(u32(ppos)) + numeric::Rotate(pr, lp);
        gr = pr * lr;
      }
    }
    *mGlobal.GetValueW<TVec3>(u32(pos)) = gp;
    *mGlobal.GetValueW<TQuat>(u32(rot)) = gr;
  }
  mGlobalValues = values;
  return mGlobal;
}

CAnimPlayerRef CreateAnimPlayer(const CAnimResRef& animation, const TPlayParams& params) {
  CAPI* api = GetAPI();
  if (!api || !api->GetHeadManager() || !api->GetPoolManager()) return CAnimPlayerRef();
  CAnimPlayer* player = api->GetPoolManager()->Create<CAnimPlayer>(CMemPoolManager::kAnimPlayers);
  if (!player) return CAnimPlayerRef();
  CAnimPlayerRef ref(player, api->GetGeneration());
  player->Set(animation, params);
  return ref;
}

void Update(const CAnimPlayerRef& ref, int ms) {
  if (CAnimPlayer* p = ref.Get()) {
    p->Advance(ms);
    p->Evaluate();
  }
}

void SetFrame(const CAnimPlayerRef& ref, float frame) {
  if (CAnimPlayer* p = ref.Get()) {
    p->GetState()->clock.SetFrame(frame);
    p->Evaluate();
  }
}

CPropTable GetOutput(const CAnimPlayerRef& ref) { return ref.Get() ? ref.Get()->GetOutputTable() : CPropTable(); }
CPropTable GetGlobalOutput(const CAnimPlayerRef& ref) {
  return ref.Get() ? ref.Get()->GetGlobalOutputTable() : CPropTable();
}

}  // namespace qoz::anm
