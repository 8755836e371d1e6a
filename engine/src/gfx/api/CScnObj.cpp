#include "gfx/api/CScnObj.h"

#include "gfx/api/CObjLightCache.h"

#include "anm/BindList.h"
#include "gal/CGeometry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderPrimitive.h"
#include "gal/Stats.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CAnimLayerList.h"
#include "gfx/api/CPhysicsBindings.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CSpatialMgr.h"
#include "qot/mem/CreateObjects.h"
#include "sal/gpu_device.h"

namespace qoz::gfx {

namespace {

gal::CParams::TRef ObjectParamsTemplate() {
  gal::CRenderManager* manager = CAPI::GetRenderManager();
  gal::CParams* source = manager ? manager->GetDefaultPrimitiveParams() : nullptr;
  if (source) return gal::CParams::Clone(*source);
  return gal::CParams::TRef(gal::CParams::Create());
}

}  // namespace

CScnObj::CScnObj() : CScnNode(kKindObject) {
  mFlags = kFlagVisible | kFlagCullable | kFlagEnabled;
  ++gal::Stats().mLiveObjects;
}

CScnObj::~CScnObj() {
  --gal::Stats().mLiveObjects;
  Reset();
  mParams.reset();
  mVisuals.free_mem();
  mBones.free_mem();
  cfg::DestroyObject(0, mLightCache);
}

CObjLightCache* CScnObj::GetLightCache() {
  if (!mLightCache) mLightCache = cfg::CreateObject<CObjLightCache>(0, cfg::TMemoryMonitorInfo(), this);
  return mLightCache;
}

int CScnObj::Init(const qot::HashStringNS& searchName, const qot::HashStringNS& name, CScnFrame* parent) {
  for (TVisualInfo& v : mVisuals)
    if (v.mVisual) v.mVisual->SetOwner(nullptr);
  mVisuals.clear();
  mDirtyBits = 0;
  mBoundsState = 0;
  mBoundsPtr = nullptr;
  ResetBounds(EmptySphere(), GVec3<float>(3.4028235e38f, 3.4028235e38f, 3.4028235e38f),
              GVec3<float>(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f));
  mHasAnimatedVisual = 0;
  mLodLevel = 0;
  mLodMax = 0;
  mParams = ObjectParamsTemplate();
  return CScnNode::Init(searchName, name, parent);
}

void CScnObj::Reset() {
  mParams.reset();
  for (TVisualInfo& v : mVisuals)
    if (v.mVisual) v.mVisual->SetOwner(nullptr);
  mVisuals.clear();
  if (mController) mController->Attach(nullptr);
  mController.reset();
  ReleaseAnimLayers();
  if (const dtl::CRefPtr<CScnPropAnimPlayer> animator = mPropAnimator) {
    mPropAnimator.reset();
    animator->Stop();
  }
  ReleasePhysicsBindings();
  mDirtyBits = 0;
  mBoundsState = 0;
  mBoundsPtr = nullptr;
  ResetBounds(TSphere(), GVec3<float>(), GVec3<float>());
  mLodLevel = 0;
  if (mReflector) {
    CScnFrame* reflector = mReflector.get();
    if (reflector->GetParent()) {
      // Reflectors are refused by the public detach; the object takes its own out.
      CScnFrame::Detach(reflector);
    }
  }
  mReflector.reset();
  mBones.clear();
}

bool CScnObj::LevelAllows(u32 levelMask) const {
  if (mLodMax == 0) return true;
  const u32 level = mLodLevel & 0xFF;
  return level < 32 && (levelMask & (1u << level)) != 0;
}

int CScnObj::AddVisual(const qot::HashStringNS& name, const CVisual::TRef& visual, u32 levelMask) {
  if (!visual) return 0;
  TVisualInfo* info = mVisuals.push_back(TVisualInfo());
  if (!info) return 0;
  info->mName = name;
  info->mVisual = visual;
  info->mLodMask = levelMask;
  info->mSkinEnabled = 1;
  visual->SetOwner(this);
  visual->SetEnabled(LevelAllows(levelMask));
  Refresh(true);
  return 1;
}

int CScnObj::RemoveVisualAt(s32 index) {
  if (index < 0 || u32(index) >= mVisuals.size()) return 0;
  if (mVisuals[u32(index)].mVisual) mVisuals[u32(index)].mVisual->SetOwner(nullptr);
  mVisuals.erase(mVisuals.begin() + index);
  Refresh(true);
  return 1;
}

int CScnObj::SetVisualAt(s32 index, const CVisual::TRef& visual) {
  if (!visual || index < 0 || u32(index) >= mVisuals.size()) return 0;
  TVisualInfo& info = mVisuals[u32(index)];
  if (info.mVisual == visual) return 0;
  if (info.mVisual) info.mVisual->SetOwner(nullptr);
  info.mVisual = visual;
  visual->SetOwner(this);
  visual->SetEnabled(LevelAllows(info.mLodMask));
  Refresh(true);
  return 1;
}

s32 CScnObj::FindVisual(const qot::HashStringNS& name) const {
  for (u32 i = 0; i < mVisuals.size(); ++i)
    if (mVisuals[i].mName == name) return s32(i);
  return -1;
}

bool CScnObj::SetColor(const qot::HashStringNS& parameter, const GColor<float>& color) {
  for (TVisualInfo& info : mVisuals) {
    if (info.mVisual) info.mVisual->SetMaterialsColor(parameter, color);
  }
  return true;
}

bool CScnObj::SetFloat(const qot::HashStringNS& parameter, float value) {
  for (TVisualInfo& info : mVisuals) {
    if (info.mVisual) info.mVisual->SetMaterialsFloat(parameter, value);
  }
  return true;
}

CScnBone* CScnObj::AddBone(const qot::HashStringNS& name, CScnFrame* parent, const GMat3x4<float>& transform) {
  CScnBone* bone = cfg::CreateObject<CScnBone>(0);
  if (!bone) return nullptr;
  if (!mBones.push_back(bone)) {
    cfg::DestroyObject(0, bone);
    return nullptr;
  }
  bone->InitWithTransform(name, transform, parent ? parent : this);
  return bone;
}

void CScnObj::RemoveBoneAt(u32 index) {
  if (index >= mBones.size()) return;
  CScnBone* bone = mBones[index];
  mBones.erase(mBones.begin() + index);
  if (bone->GetParent()) CScnFrame::Detach(bone);
  Refresh(true);
}

CScnFrame* CScnObj::GetOrCreateReflector() {
  if (mReflector) return mReflector.get();
  CScnReflectorFrame* frame = cfg::CreateObject<CScnReflectorFrame>(0);
  if (!frame) return nullptr;
  mReflector = frame;
  frame->InitWithTransform(qot::HashStringNS("Reflector"), GMat3x4<float>::Identity(), this);
  return frame;
}

void CScnObj::RemoveReflector() {
  if (!mReflector) return;
  if (mReflector->GetParent()) CScnFrame::Detach(mReflector.get());
  mReflector.reset();
}

void CScnObj::SetScale(const GVec3<float>& scale, bool recursive) {
  mScale = scale;
  if (mPhysics) mPhysics->SetScale(scale.x);
  if (recursive) {
    for (CScnFrame* f = Next(this, this); f; f = Next(this, f)) {
      if (CScnObj* o = AsObject(f)) {
        o->mScale = scale;
        if (o->mPhysics) o->mPhysics->SetScale(scale.x);
      }
    }
  }
  mDirty = 0;
  MarkSubtreeDirty();
}

void CScnObj::SetLayer(u32 layer) { mFlags = (mFlags & ~kLayerMask) | ((layer & 0xF) << kLayerShift); }

void CScnObj::SetFlagBits(u32 mask, bool value, bool recursive) {
  if (recursive) {
    SetFlagsInSubtree(this, mask, value ? mask : 0, 1u << kKindObject);
  } else {
    mFlags = value ? (mFlags | mask) : (mFlags & ~mask);
  }
}

void CScnObj::SetController(CTransformController* controller) {
  if (controller == mController.get()) return;
  // Held: the object it comes from may hold the last reference.
  const dtl::CRefPtr<CTransformController> incoming(controller);
  if (CScnFrame* from = controller ? controller->GetFrame() : nullptr; from && from != this) {
    CScnObj* other = AsObject(from);
    if (!other) return;
    // A controller moving on carries its placement with it.
    if (other->mController) {
      SetWorldRotation(other->GetWorldRotation());
      SetWorldPosition(other->GetWorldPosition());
      other->mController.reset();
    }
  }
  dtl::CRefPtr<CTransformController> previous = mController;
  mController = controller;
  if (controller) controller->Attach(this);
  if (previous) previous->Attach(nullptr);
}

void CScnObj::ReleaseAnimLayers() {
  const dtl::CRefPtr<CAnimLayerList> list = mAnimLayers;
  mAnimLayers.reset();
  if (list && list->GetFrame() == this) list->SetNode(nullptr);
}

void CScnObj::SetAnimLayerList(CAnimLayerList* list) {
  if (list == mAnimLayers.get()) return;
  const dtl::CRefPtr<CAnimLayerList> incoming(list);
  if (list) {
    if (CScnObj* from = list->GetNode(); from && from != this && from->mAnimLayers.get() == list)
      from->mAnimLayers.reset();
  }
  ReleaseAnimLayers();
  mAnimLayers = incoming;
  if (list) list->SetNode(this);
}

CScnPropAnimPlayer* CScnObj::GetPropAnimator() {
  if (!mPropAnimator) {
    mPropAnimator = dtl::CRefPtr<CScnPropAnimPlayer>(cfg::CreateObject<CScnPropAnimPlayer>(0));
    if (mPropAnimator) mPropAnimator->SetTarget(this);
  }
  return mPropAnimator.get();
}

void CScnObj::TakePropAnimator(CScnPropAnimPlayer* animator) {
  if (animator == mPropAnimator.get()) return;
  const dtl::CRefPtr<CScnPropAnimPlayer> incoming(animator);
  if (const dtl::CRefPtr<CScnPropAnimPlayer> current = mPropAnimator) {
    mPropAnimator.reset();
    current->Stop();
  }
  CScnObj* from = animator ? AsObject(animator->GetTarget()) : nullptr;
  if (!from || from == this || from->mPropAnimator.get() != animator) return;
  from->mPropAnimator.reset();
  mPropAnimator = incoming;
  animator->AttachTarget(this);
}

CAnimLayerList* CScnObj::GetAnimLayerList() {
  if (!mAnimLayers) {
    mAnimLayers = dtl::CRefPtr<CAnimLayerList>(cfg::CreateObject<CAnimLayerList>(0));
    if (mAnimLayers) mAnimLayers->SetNode(this);
  }
  return mAnimLayers.get();
}

namespace {

// Whether a subset binds more matrices than one draw skins with: its palette's length, or every
// skin pose for a subset without one (a geometry that is not a resource counts by its poses).
bool BindsTooManyBones(const CVisualGeometry* geometry) {
  const u32 poses = geometry ? geometry->GetSkinPoseCount() : 0;
  if (poses <= gal::TPrimitiveTransforms::kMaxPalette) return false;
  const gal::CGeometry* resource = geometry->GetResource();
  if (!resource) return true;
  for (u32 s = 0; s < resource->GetSubSetCount(); ++s) {
    const gal::CSubSet& subset = resource->GetSubSet(s);
    const u32 bound = subset.mPalette.empty() ? poses : subset.mPalette.size();
    if (bound > gal::TPrimitiveTransforms::kMaxPalette) return true;
  }
  return false;
}

}  // namespace

void CScnObj::RebuildVisualInfo() {
  mDirtyBits &= ~u32(kDirtyVisualInfo);
  mHasSkeleton = 0;
  mLodMax = 0;
  u32 running = 0;
  for (u32 i = 0; i < mVisuals.size(); ++i) {
    TVisualInfo& v = mVisuals[i];
    const CVisualGeometry* geometry = v.mVisual ? v.mVisual->GetGeometry().get() : nullptr;
    const u32 poses = geometry ? geometry->GetSkinPoseCount() : 0;
    v.mSkins.resize(poses);
    for (u32 p = 0; p < poses; ++p) {
      const CVisualGeometry::TSkinPose pose = geometry->GetSkinPose(p);
      v.mSkins[p].mBone = pose.mBone;
      v.mSkins[p].mFrame = FindByName(this, pose.mBone, 0);
      v.mSkins[p].mBounds = pose.mBounds;
      v.mSkins[p].mInvBind = pose.mInvBind;
    }
    v.mBoneMatrices.resize(poses);
    for (GMat3x4<float>& m : v.mBoneMatrices) m = GMat3x4<float>::Identity();
    if (i > 0 && v.mLodMask != 0xFFFFFFFFu && mVisuals[i - 1].mLodMask != 0xFFFFFFFFu)
      running |= v.mLodMask ^ mVisuals[i - 1].mLodMask;
    if (!v.mSkins.empty()) mHasSkeleton = 1;
    // The graphics layer skins only palettes it can upload whole (its mesh loader splits larger
    // ones into subsets with palettes that fit); a subset still binding more is drawn in the bind
    // pose, which would otherwise go unnoticed.
    if (BindsTooManyBones(geometry) && !mLargePaletteReported) {
      mLargePaletteReported = 1;
      sal::GpuLog("gfx: object \"%s\": visual \"%s\" of %u skin poses binds more than %u in one subset; it is drawn "
                  "unskinned",
                  GetName().IsEmpty() ? "" : GetName().c_str(), v.mName.IsEmpty() ? "" : v.mName.c_str(), poses,
                  gal::TPrimitiveTransforms::kMaxPalette);
    }
  }
  if (running) mLodMax = 31u - u32(__builtin_clz(running));
  mDirtyBits |= kDirtyStep4 | kDirtyStep5;
  // The automatic-selection flag follows the visual list.
  SetLodScale(mLodScale);
}

void CScnObj::GatherEnabled() {
  if (mDirtyBits & kDirtyVisualInfo) RebuildVisualInfo();
  mDirtyBits &= ~u32(kDirtyEnabled);
  u8 animated = 0;
  for (const TVisualInfo& v : mVisuals)
    if (v.mVisual && (v.mVisual->GetFlags() & CVisual::kFlagEnabled) && (v.mVisual->GetFlags() & CVisual::kFlagUpdate))
      animated = 1;
  mHasAnimatedVisual = animated;
  mDirtyBits |= kDirtyStep4 | kDirtyStep5 | kDirtyMaterials;
}

void CScnObj::Refresh(bool full) {
  mDirtyBits |= kDirtyAll;
  if (mSpatialNode) mSpatialNode->MarkDirty();
  if (!full) return;
  if (mDirtyBits & kDirtyVisualInfo) RebuildVisualInfo();
  if (mDirtyBits & kDirtyBounds) UpdateLocalBounds();
  if (mSpatialNode) UpdateBounds(1);
  if (mDirtyBits & kDirtyBounds2) UpdateBones();
  if (mDirtyBits & kDirtyEnabled) GatherEnabled();
  if (mDirtyBits & kDirtyStep4) UpdatePalettes();
  if (mDirtyBits & kDirtyStep5) RebuildParams();
  if (mDirtyBits & kDirtyMaterials) GatherShaderFeatures();
}

void CScnObj::Update(s32 elapsedMs) {
  // Before the controller, which moves the object by the root motion the layers gather; an update
  // of 0 ms still poses the nodes.
  if (mAnimLayers) {
    const dtl::CRefPtr<CAnimLayerList> layers = mAnimLayers;
    layers->Update(elapsedMs);
  }
  if (elapsedMs >= 1) {
    if (mController) mController->Update(elapsedMs);
    if (mPropAnimator) {
      const dtl::CRefPtr<CScnPropAnimPlayer> animator = mPropAnimator;
      animator->Update(elapsedMs);
    }
    if (mPhysics) {
      // An object outside any group answers for itself.
      const u32 both = kFlagVisible | kFlagEnabled;
      const u32 groupFlags = mGroup ? mGroup->GetFlags() : mFlags;
      if ((mFlags & both) == both && (groupFlags & both) == both) {
        const dtl::CRefPtr<CPhysicsBindings> physics = mPhysics;
        physics->Update(elapsedMs);
      }
    }
  }
  if (mDirtyBits & kDirtyVisualInfo) RebuildVisualInfo();
  if (mDirtyBits & kDirtyEnabled) GatherEnabled();
  if (!mHasAnimatedVisual) return;
  // A visual's update may change the list: walk the visuals as they were, each held.
  dtl::svector<CVisual::TRef> visuals;
  for (const TVisualInfo& v : mVisuals) visuals.push_back(v.mVisual);
  for (const CVisual::TRef& v : visuals) {
    if (!v || v->GetOwner() != this) continue;
    const u32 f = v->GetFlags();
    if ((f & CVisual::kFlagEnabled) && (f & CVisual::kFlagUpdate)) v->Update(float(elapsedMs) * 0.001f);
  }
}

void CScnObj::Invalidate() {
  mDirtyBits |= kDirtyAll;
  if (mSpatialNode) mSpatialNode->MarkDirty();
  CScnNode::Invalidate();
}

void CScnObj::GetAnimProps(CPropTable& table) {
  u32 pos = table.Size();
  RegisterProperties(table, pos);
}

void CScnObj::SetAnimProps(CPropTable& table, u32) {
  // The materials remember where their parameters went in the table.
  for (u32 i = 0; i < mVisuals.size(); ++i)
    if (const CVisual::TRef visual = mVisuals[i].mVisual) visual->ApplyProperties(table);
}

CPhysicsBindings* CScnObj::GetPhysicsBindings() {
  if (!mPhysics) mPhysics = dtl::CRefPtr<CPhysicsBindings>(cfg::CreateObject<CPhysicsBindings>(0, cfg::TMemoryMonitorInfo(), this));
  return mPhysics.get();
}

void CScnObj::ReleasePhysicsBindings() {
  // Whoever still holds the bindings keeps them, but not this object.
  if (const dtl::CRefPtr<CPhysicsBindings> physics = mPhysics) {
    mPhysics.reset();
    physics->ForgetOwner();
  }
}

void CScnObj::RegisterProperties(CPropTable& table, u32& pos) {
  for (u32 i = 0; i < mVisuals.size(); ++i) {
    const CVisual::TRef visual = mVisuals[i].mVisual;
    if (!visual) continue;
    const u32 at = pos < table.Size() ? pos : CPropTable::npos;
    const anmPropsGroup empty;
    const u32 group = table.InsertTyped(at, mVisuals[i].mName, CPropTypeBuilder<anmPropsGroup>::Value(), &empty);
    if (group == CPropTable::npos) continue;
    table.GetValues()->Entries()[group].mFlags |= u16(ptable::kFlagModified);
    pos = group + 1;
    visual->RegisterProperties(table, pos);
    if (anmPropsGroup* header = table.GetValueW<anmPropsGroup>(group)) header->childCount = pos - group - 1;
  }
}

}  // namespace qoz::gfx
