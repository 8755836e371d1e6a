// Scene-object skinning: the bones' transforms in the object's space and the per-visual palettes
// the skinned geometry is drawn with.
#include <cmath>

#include "gfx/api/CScnObj.h"

#include "anm/CAnimPlayer.h"
#include "anm/HierarchyTable.h"
#include "gfx/api/Names.h"

namespace qoz::gfx {

namespace {
const qot::HashStringConst kSkeleton("Skeleton");
}  // namespace

void CScnObj::UpdateBones() {
  if (mDirtyBits & kDirtyEnabled) GatherEnabled();
  mDirtyBits &= ~u32(kDirtyBounds2);
  if (!mHasSkeleton) return;
  // Creation order puts every parent bone before its children, so one pass sees parents done.
  for (CScnBone* bone : mBones) {
    if (const CScnBone* parent = AsBone(bone->GetParent())) {
      bone->mObjRot = QuatMul(parent->mObjRot, bone->mLocalRot);
      bone->mObjPos = parent->mObjMatrix * bone->mLocalPos + parent->mObjPos;
    } else {
      bone->mObjRot = bone->mLocalRot;
      bone->mObjPos = bone->mLocalPos;
    }
    bone->mObjMatrix = MatrixFromQuat(bone->mObjRot);
  }
  mDirtyBits |= kDirtyStep4;
}

void CScnObj::UpdatePalettes() {
  if (mDirtyBits & kDirtyBounds2) UpdateBones();
  mDirtyBits &= ~u32(kDirtyStep4);
  // Camera-facing bones are built per view at submission.
  if (!mHasSkeleton || (mFlags & kFlagAlignBone2Camera)) return;
  for (TVisualInfo& info : mVisuals) {
    const CVisual* visual = info.mVisual.get();
    if (!visual || !visual->IsEnabled() || !visual->IsSkinned() || !info.mSkinEnabled) continue;
    const u32 count = info.mSkins.size() < info.mBoneMatrices.size() ? info.mSkins.size() : info.mBoneMatrices.size();
    for (u32 i = 0; i < count; ++i) {
      const TSkinInfo& skin = info.mSkins[i];
      // A frame of the pose's name that is not a bone (a child object, the reflector) keeps no
      // transform in the object's space: it moves nothing.
      const CScnBone* bone = AsBone(skin.mFrame);
      info.mBoneMatrices[i] = bone ? GMat3x4<float>::FromRotationTranslation(bone->mObjMatrix, bone->mObjPos) * skin.mInvBind
                                   : GMat3x4<float>::Identity();
    }
  }
}

void CScnObj::UpdateBillboardBones(u32 visualIndex, const GMat3x4<float>& view) {
  if (visualIndex >= mVisuals.size()) return;
  TVisualInfo& info = mVisuals[visualIndex];
  GMat3x4<float> world;
  GetWorldMatrix(world);
  // A world matrix without inverse (a zero scale) draws nothing in any case; the identity keeps
  // the palette finite.
  GMat3x4<float> toObject;
  Inverse(toObject, world);
  const u32 count = info.mSkins.size() < info.mBoneMatrices.size() ? info.mSkins.size() : info.mBoneMatrices.size();
  for (u32 i = 0; i < count; ++i) {
    const TSkinInfo& skin = info.mSkins[i];
    if (!skin.mFrame) {
      info.mBoneMatrices[i] = GMat3x4<float>::Identity();
      continue;
    }
    GMat3x4<float> bone;
    skin.mFrame->GetWorldMatrix(bone);
    ComputeBillboard(skin.mFrame->mWorldPos, skin.mFrame->mWorldRot, view, bone, false);
    info.mBoneMatrices[i] = toObject * bone * skin.mInvBind;
  }
}

bool CScnObj::HasSkeletonRoot() const {
  return mFirstChild && !mFirstChild->GetNextSibling() && mFirstChild->GetName() == kSkeleton;
}

void CScnObj::SetSkinEnabled(u32 visualIndex, bool enabled) {
  if (visualIndex >= mVisuals.size()) return;
  TVisualInfo& info = mVisuals[visualIndex];
  if ((info.mSkinEnabled != 0) == enabled) return;
  info.mSkinEnabled = enabled ? 1 : 0;
  OnVisualsChanged();
}

bool CScnObj::InitFromSkeleton(const qot::HashStringNS& name, const anm::CAnimResRef& animation) {
  Reset();
  mScale = GVec3<float>(1, 1, 1);
  mFlags &= ~u32(0x08);
  if (!animation.IsValid()) return false;
  anm::TPlayParams rest;
  rest.loop = 0;
  const anm::CAnimPlayerRef player = anm::CreateAnimPlayer(animation, rest);
  anm::SetFrame(player, 0.0f);
  const CPropTable table = anm::GetOutput(player);
  if (table.IsEmpty() || !table.GetValue<anmHierarchy>(0)) return false;
  if (!Init(name, table.GetName(0), nullptr)) return false;
  // The frame made for each node entry, by entry: parents come before their children.
  dtl::svector<CScnFrame*> frames;
  if (!frames.resize(table.Size())) return false;
  for (CScnFrame*& f : frames) f = nullptr;
  frames[0] = this;
  const qot::HashStringNS positions(names::kPositions.Get()), rotations(names::kRotations.Get());
  // The values that follow a node's entry: its position and rotation at the first frame.
  auto firstFrameOf = [&](u32 i, const anmHierarchy& node, const GVec3<float>*& p, const TQuat*& q) {
    p = nullptr;
    q = nullptr;
    const u32 values = node.childCount < 0 ? 0 : u32(node.childCount);
    for (u32 k = i + 1; k <= i + values && k < table.Size(); ++k) {
      if (table.GetName(k) == positions && table.GetValue<GVec3<float>>(k)) p = table.GetValue<GVec3<float>>(k);
      else if (table.GetName(k) == rotations && table.GetValue<TQuat>(k)) q = table.GetValue<TQuat>(k);
    }
  };
  const GVec3<float>* p = nullptr;
  const TQuat* q = nullptr;
  // The skeleton's root stands where the first frame puts it, as its bones do: a root channel that
  // turns the body upright keeps it upright, and its motion goes on from that placement.
  firstFrameOf(0, *table.GetValue<anmHierarchy>(0), p, q);
  if (p && std::isfinite(p->x) && std::isfinite(p->y) && std::isfinite(p->z)) SetLocalPosition(*p);
  if (q && std::isfinite(q->x) && std::isfinite(q->y) && std::isfinite(q->z) && std::isfinite(q->w))
    SetLocalRotation(numeric::Normalized(*q));
  for (u32 i = 1; i < table.Size(); ++i) {
    const anmHierarchy* node = table.GetValue<anmHierarchy>(i);
    if (!node || node->parent < 0 || u32(node->parent) >= i || !frames[u32(node->parent)]) continue;
    GMat3x4<float> rest = GMat3x4<float>::Identity();
    firstFrameOf(i, *node, p, q);
    if (p) {
      rest(0, 3) = p->x;
      rest(1, 3) = p->y;
      rest(2, 3) = p->z;
    }
    if (q) {
      const GMat3x3<float> m = MatrixFromQuat(*q);
      for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c) rest(r, c) = m(r, c);
    }
    frames[i] = AddBone(table.GetName(i), frames[u32(node->parent)], rest);
  }
  return true;
}

}  // namespace qoz::gfx
