// The scene object's render state (parameter block, transform bindings, pass and dependency masks)
// and its submission into render queues with a 32-bit sort key.
#include <cmath>

#include "gal/CRenderManager.h"
#include "gal/Stats.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CScnObj.h"

namespace qoz::gfx {

namespace {

constexpr u32 kDepthMask = 0x00FFFFFFu;

// trunc(d * 4096) in 24 bits. The product is clamped before it becomes an integer: converting an
// infinite or out-of-range float is undefined, and masking a larger value would wrap a far object
// round to the nearest keys.
u32 DepthBits(float d) {
  const float scaled = d * 4096.0f;
  if (!(scaled < float(kDepthMask))) return kDepthMask;  // also not a number
  if (!(scaled > 0.0f)) return 0;
  return u32(scaled);
}

bool IsIdentity(const GMat3x4<float>& m) {
  const GMat3x4<float> identity = GMat3x4<float>::Identity();
  for (u32 i = 0; i < 12; ++i)
    if (m.m[i] != identity.m[i]) return false;
  return true;
}

gal::CParams* ObjectTemplate() {
  gal::CRenderManager* manager = CAPI::GetRenderManager();
  return manager ? manager->GetDefaultPrimitiveParams() : nullptr;
}

}  // namespace

u32 CScnObj::SortKey(u32 sortMode, float distance, float radius, u32 layer) {
  const u32 layerBits = (layer & 0xFu) << 24;
  switch (sortMode) {
    case kSortFarToNear: return 0xF0000000u | layerBits | (~DepthBits(distance) & kDepthMask);
    case kSortNearToFar:
      if (!(radius < 100.0f)) return kDepthMask;
      return distance < radius ? 0u : DepthBits(distance - radius);
    case kSortByLayer: return 0xF0FFFFFFu | layerBits;
    default: return 0;
  }
}

void CScnObj::RebuildParams() {
  mDirtyBits &= ~u32(kDirtyStep5);
  const gal::CParams* objectTemplate = ObjectTemplate();
  if (!mParams) {
    mParams = objectTemplate ? gal::CParams::Clone(*objectTemplate) : gal::CParams::TRef(gal::CParams::Create());
  } else if (objectTemplate && mParams->GetLayoutHash() != objectTemplate->GetLayoutHash()) {
    gal::CParams::TRef fresh = gal::CParams::Clone(*objectTemplate);
    if (fresh) {
      // Values are carried by slot, and only into a slot of the same definition: a slot whose
      // definition moved holds a value of another type and size.
      const u32 slots = fresh->GetSlotCount() < mParams->GetSlotCount() ? fresh->GetSlotCount()
                                                                              : mParams->GetSlotCount();
      for (u32 slot = 0; slot < slots; ++slot)
        if (fresh->GetDefinition(slot) == mParams->GetDefinition(slot))
          fresh->SetRawValue(slot, mParams->GetRawValue(slot), true);
      mParams = fresh;
    }
  }
  for (TVisualInfo& info : mVisuals) {
    CVisual* visual = info.mVisual.get();
    if (!visual) continue;
    const u32 flags = visual->GetFlags();
    const GMat3x4<float>* matrix = (flags & CVisual::kFlagBindsObjectMatrix) ? mBoundMatrix : nullptr;
    gal::TTypedRange<GMat3x4<float>> palette;
    if (visual->IsSkinned() && info.mSkinEnabled && mHasSkeleton && !info.mBoneMatrices.empty())
      palette = gal::TTypedRange<GMat3x4<float>>(info.mBoneMatrices.begin(), info.mBoneMatrices.size());
    for (u32 m = 0; m < visual->GetMaterialCount(); ++m) {
      CMaterial* material = visual->GetMaterialAt(m).get();
      if (!material) continue;
      material->BindObjectParams(mParams.get());
      // A visual that supplies its own matrix keeps the binding it made.
      if (!(flags & CVisual::kFlagOwnTransform)) material->SetTransforms(matrix, palette);
    }
  }
  mDirtyBits |= kDirtyMaterials;
}

void CScnObj::GatherShaderFeatures() {
  if (mDirtyBits & kDirtyStep5) RebuildParams();
  mDirtyBits &= ~u32(kDirtyMaterials);
  mPassMask = mPrimMaskA = mPrimMaskB = mObjParamDeps = mCtxParamDeps = 0;
  for (TVisualInfo& info : mVisuals) {
    CVisual* visual = info.mVisual.get();
    if (!visual || !visual->IsEnabled()) continue;
    for (u32 m = 0; m < visual->GetMaterialCount(); ++m) {
      CMaterial* material = visual->GetMaterialAt(m).get();
      if (!material) continue;
      if (const gal::CShader* shader = material->GetShader().get()) {
        mObjParamDeps |= shader->GetUsedUnion(2);
        mCtxParamDeps |= shader->GetUsedUnion(0);
      }
      material->UpdateCaches();
      for (const dtl::CRefPtr<gal::CRenderPrimitive>& p : material->GetPrimitives()) {
        mPassMask |= p->GetActivePasses();
        mPrimMaskB |= p->GetUsed(1);
        mPrimMaskA |= p->GetUsed(2);
      }
    }
  }
}

void CScnObj::PrepareOne(const gal::CParams* objectTemplate, const gal::CParams* context, s32 frame) {
  if (mDirtyBits & kDirtyVisualInfo) RebuildVisualInfo();
  if (mDirtyBits & kDirtyEnabled) GatherEnabled();
  if (mDirtyBits & (kDirtyBounds2 | kDirtyStep4)) UpdatePalettes();

  // The matrix binding follows the world transform in and out of the identity.
  GMat3x4<float> world;
  GetWorldMatrix(world);
  GMat3x4<float>* bound = IsIdentity(world) ? nullptr : &mRenderMatrix;
  if (bound != mBoundMatrix) {
    mBoundMatrix = bound;
    mRenderMatrix = world;
    mDirtyBits |= kDirtyStep5;
  }

  if (objectTemplate && (!mParams || mParams->GetLayoutHash() != objectTemplate->GetLayoutHash())) {
    mDirtyBits |= kDirtyStep5;
  } else if (!(mDirtyBits & kDirtyMaterials)) {
    const s32 d = frame - mLastPrepared;
    const u32 own = mParams ? mParams->GetDirtyMask() : 0;
    const u32 ownPrevious = mParams ? mParams->GetPreviousDirtyMask() : 0;
    const u32 camera = context ? context->GetDirtyMask() : 0;
    const u32 cameraPrevious = context ? context->GetPreviousDirtyMask() : 0;
    bool regather = true;
    if (d == 1) regather = ((own | ownPrevious) & mObjParamDeps) || ((camera | cameraPrevious) & mCtxParamDeps);
    else if (d == 0) regather = (own & mObjParamDeps) || (camera & mCtxParamDeps);
    if (regather) mDirtyBits |= kDirtyMaterials;
  }
  if (mDirtyBits & kDirtyStep5) RebuildParams();
  if (mDirtyBits & kDirtyMaterials) GatherShaderFeatures();
  mLastPrepared = frame;
}

bool CScnObj::PrepareForRender(CScnObj* const* first, CScnObj* const* last, gal::CRenderTarget& target) {
  if (first == last) return true;
  const gal::CParams* objectTemplate = ObjectTemplate();
  const gal::CParams* context = target.GetContextParams();
  const s32 frame = s32(target.GetFrameNumber());
  for (CScnObj* const* it = first; it != last; ++it)
    if (*it) (*it)->PrepareOne(objectTemplate, context, frame);
  return true;
}

void CScnObj::SubmitVisuals(gal::CRenderTarget& target, u32 key) {
  const bool indexed = (mFlags & kFlagForceVisOrder) != 0;
  for (u32 i = 0; i < mVisuals.size(); ++i) {
    // Held while it works: a visual's geometry build may drop the object's last hold on it.
    const CVisual::TRef visual = mVisuals[i].mVisual;
    if (!visual || !visual->IsEnabled()) continue;
    const u32 visualKey = indexed ? key | ((i << 24) & 0x0F000000u) : key;
    const qot::HashStringNS& name = mVisuals[i].mName;
    visual->Submit(target, visualKey, name.IsEmpty() ? "" : name.c_str());
  }
}

bool CScnObj::SubmitList(CScnObj* const* first, CScnObj* const* last, gal::CRenderTarget& target, u32 sortMode) {
  if (first == last || sortMode > kSortByLayer) return true;
  const GMat3x4<float>& view = target.GetView();
  // The eye is -R^T t of the view transform.
  const GVec3<float> t = view.Column(3);
  const GVec3<float> eye(-(view.m[0] * t.x + view.m[4] * t.y + view.m[8] * t.z),
                         -(view.m[1] * t.x + view.m[5] * t.y + view.m[9] * t.z),
                         -(view.m[2] * t.x + view.m[6] * t.y + view.m[10] * t.z));
  gal::TStats& stats = gal::Stats();
  const u32 before = stats.mKeyedPrimitives + stats.mUnkeyedPrimitives;
  for (CScnObj* const* it = first; it != last; ++it) {
    CScnObj* object = *it;
    if (!object) continue;
    const u32 layer = (object->mFlags & kLayerMask) >> kLayerShift;
    float distance = 0.0f;
    if (sortMode == kSortFarToNear || sortMode == kSortNearToFar) {
      // The pending local-bounds update runs here, so the sphere the key reads is current.
      if (object->mDirtyBits & kDirtyBounds) object->UpdateLocalBounds();
      const GVec3<float> centre = object->GetWorldPosition() + object->mSphere.mCenter;
      const GVec3<float> v = centre - eye;
      distance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    }
    const u32 key = SortKey(sortMode, distance, object->mSphere.mRadius, layer);
    object->RefreshRenderMatrix(view);
    if ((object->mFlags & kFlagAlignBone2Camera) && object->mHasSkeleton) {
      for (u32 i = 0; i < object->mVisuals.size(); ++i) {
        const TVisualInfo& info = object->mVisuals[i];
        if (info.mVisual && info.mVisual->IsEnabled() && info.mSkinEnabled) object->UpdateBillboardBones(i, view);
      }
    }
    object->SubmitVisuals(target, key);
  }
  const u32 submitted = stats.mKeyedPrimitives + stats.mUnkeyedPrimitives - before;
  (sortMode == kSortNone ? stats.mUnsortedPrimitives : stats.mSortedPrimitives) += submitted;
  return true;
}

}  // namespace qoz::gfx
