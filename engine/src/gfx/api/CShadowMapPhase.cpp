#include "gfx/api/CShadowMapPhase.h"

#include <cfloat>
#include <cmath>

#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CSpatialMgr.h"
#include "gfx/api/Flags.h"

namespace qoz::gfx {

namespace {

using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;
using phy::col::kNumBoundAxes;

const qot::HashStringConst kShadowMap0Name("_ShadowMap0");
const qot::HashStringConst kShadowMap1Name("_ShadowMap1");
const qot::HashStringConst kShadowMapProjName("_ShadowMapProj");
const qot::HashStringConst kShadowTestName("ShadowTest");
const qot::HashStringConst kShadowMaskName("ShadowMask");
const qot::HashStringConst kShadowTargetName("ShadowPrj");

const TKDop* BoundsOf(const CScnObj* object) {
  return object->GetSpatialNode() ? &object->GetSpatialNode()->GetBounds() : nullptr;
}

void Merge(TKDop& into, const TKDop& from) {
  for (u32 a = 0; a < kNumBoundAxes; ++a)
    if (!from.IsEmpty(a)) into.Extend(a, from.mAxis[a].min, from.mAxis[a].max);
}

bool Finite(const GVec3<float>& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Appends the plane unless one within 1e-6 in every coefficient is there already.
void AddPlane(dtl::svector<GVec4<float>>& planes, const GVec4<float>& p) {
  for (const GVec4<float>& q : planes)
    if (std::fabs(q.x - p.x) <= 1e-6f && std::fabs(q.y - p.y) <= 1e-6f && std::fabs(q.z - p.z) <= 1e-6f &&
        std::fabs(q.w - p.w) <= 1e-6f)
      return;
  planes.push_back(p);
}

}  // namespace

void TShadowSetup::Reset() {
  mViewProjection = GMat4x4<float>::Identity();
  mReceivers.clear();
  mToClear.clear();
  mCasters.clear();
  mReceiverBounds.SetEmpty();
  mCasterBounds.SetEmpty();
  mRegion.SetEmpty();
}

CShadowMapPhase::CShadowMapPhase() {
  gal::CRenderManager* manager = CAPI::GetRenderManager();
  if (!manager) return;
  mShadowTest = manager->RegisterPass(kShadowTestName.Get());
  mShadowMask = manager->RegisterPass(kShadowMaskName.Get());
  mTemplate = manager->GetDefaultPrimitiveParams();
  if (gal::CParams* t = mTemplate.get()) {
    mShadowMap0 = t->Add<TTextureRef>(kShadowMap0Name.Get(), TTextureRef(), false);
    mShadowMap1 = t->Add<TTextureRef>(kShadowMap1Name.Get(), TTextureRef(), false);
    mShadowMapProj = t->Add<GMat4x4<float>>(kShadowMapProjName.Get(), GMat4x4<float>::Identity(), false);
  }
}

CShadowMapPhase::~CShadowMapPhase() {
  EndFrame();
  mTextures.free_mem();
}

bool CShadowMapPhase::HasSlots(CScnObj& object) const {
  gal::CParams* p = object.GetShaderParams();
  // The block is a clone of the template: the slots are the template's while the layouts agree.
  return p && mTemplate && p->GetLayoutHash() == mTemplate->GetLayoutHash() && mShadowMap0 >= 0 &&
         mShadowMap1 >= 0 && mShadowMapProj >= 0;
}

void CShadowMapPhase::SetObject(CScnObj& object, gal::CTexture* map0, gal::CTexture* map1,
                                const GMat4x4<float>& matrix) {
  if (!HasSlots(object)) return;
  gal::CParams& p = *object.GetShaderParams();
  p.SetValue<TTextureRef>(u32(mShadowMap0), TTextureRef(map0), false);
  p.SetValue<TTextureRef>(u32(mShadowMap1), TTextureRef(map1), false);
  p.SetValue<GMat4x4<float>>(u32(mShadowMapProj), matrix, false);
}

void CShadowMapPhase::ClearObject(CScnObj& object) { SetObject(object, nullptr, nullptr, GMat4x4<float>::Identity()); }

bool CShadowMapPhase::BuildCrop(const GVec3<float>& lo, const GVec3<float>& hi, GMat4x4<float>& out) {
  float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
  for (u32 i = 0; i < 3; ++i) {
    if (!std::isfinite(l[i]) || !std::isfinite(h[i]) || l[i] > h[i]) return false;
    // A flat side (every corner at one depth, say) would divide by zero: it gets a sliver of extent
    // around where it lies, which maps it to the middle of the cube.
    const float sliver = 1e-4f * (1.0f + std::fabs(l[i]));
    if (!(h[i] - l[i] >= sliver)) {
      const float c = 0.5f * (l[i] + h[i]);
      l[i] = c - 0.5f * sliver;
      h[i] = c + 0.5f * sliver;
    }
  }
  GMat4x4<float> m;
  m(0, 0) = 2.0f / (h[0] - l[0]);
  m(0, 3) = -(l[0] + h[0]) / (h[0] - l[0]);
  m(1, 1) = 2.0f / (h[1] - l[1]);
  m(1, 3) = -(l[1] + h[1]) / (h[1] - l[1]);
  m(2, 2) = -2.0f / (h[2] - l[2]);
  m(2, 3) = (l[2] + h[2]) / (h[2] - l[2]);
  m(3, 3) = 1.0f;
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  out = m;
  return true;
}

void CShadowMapPhase::FitLight(TShadowSetup& setup, CScnCam* camera, CScnLight* light,
                               const TRenderPresetParams& settings) {
  setup.Reset();
  CScnLightDirectional* directional = CScnLight::AsDirectionalLight(light);
  const CLightObjCache* lists = light ? light->FindObjCache() : nullptr;
  if (!lists) return;
  const bool named = !settings.mShadowName.IsEmpty();
  for (CScnObj* object : lists->mReceivers) {
    if (!object || (named && object->GetName() != settings.mShadowName)) continue;
    setup.mReceivers.push_back(object);
    if (const TKDop* b = BoundsOf(object)) Merge(setup.mReceiverBounds, *b);
  }
  for (CScnObj* object : lists->mCasters) {
    if (!object) continue;
    setup.mCasters.push_back(object);
    if (const TKDop* b = BoundsOf(object)) Merge(setup.mCasterBounds, *b);
  }
  if (!directional) return;
  TFrustum frustum;
  GVec3<float> eye(0, 0, 0), up(0, 0, 1);
  if (camera) {
    frustum.FromMatrix(camera->GetViewProjection());
    eye = camera->GetPosition();
    const GMat3x4<float> view = camera->GetViewMatrix();
    up = GVec3<float>(view(1, 0), view(1, 1), view(1, 2));
    // The far plane comes in to the shadow distance when that is nearer.
    const GVec4<float>& far = frustum.mPlanes[5];
    const GVec3<float> n(far.x, far.y, far.z);
    const float reach = Dot(n, eye) + far.w;
    if (settings.mShadowDistance < reach) frustum.mPlanes[5].w = settings.mShadowDistance - Dot(n, eye);
  }
  if (setup.mCasters.empty()) {
    for (CScnObj* object : setup.mReceivers) setup.mToClear.push_back(object);
    setup.mReceivers.clear();
    return;
  }

  GVec3<float> dir = directional->mDirection;
  const float length = Length(dir);
  if (!(length > 1e-6f) || !std::isfinite(length)) return;
  dir = dir * (1.0f / length);

  // The casters' planes that face away from the light bound the space they can shadow: sweeping
  // the casters along the light never leaves those half-spaces.
  dtl::svector<GVec4<float>> casterPlanes, planes;
  AppendKDopPlanes(setup.mCasterBounds, kNumBoundAxes, casterPlanes);
  for (const GVec4<float>& p : casterPlanes)
    if (p.x * dir.x + p.y * dir.y + p.z * dir.z >= -1e-6f) AddPlane(planes, p);
  if (camera)
    for (const GVec4<float>& p : frustum.mPlanes)
      if (p.x != 0.0f || p.y != 0.0f || p.z != 0.0f) AddPlane(planes, p);
  dtl::svector<GVec4<float>> receiverPlanes;
  AppendKDopPlanes(setup.mReceiverBounds, 5, receiverPlanes);
  for (const GVec4<float>& p : receiverPlanes) AddPlane(planes, p);
  dtl::svector<GVec3<float>> corners;
  if (!AppendPlaneCorners(planes.data(), planes.size(), corners)) return;
  TAABox box;
  for (const GVec3<float>& c : corners) {
    ExtendKDop(setup.mRegion, c, 0.0f);
    box.Extend(c);
  }
  if (corners.empty() || !Finite(box.mMin) || !Finite(box.mMax)) {
    setup.mRegion.SetEmpty();
    return;
  }

  // The light looks along its direction at the region from just outside it; an orthographic
  // projection keeps straight lines, and the crop fits it tightly afterwards.
  const GVec3<float> centre = (box.mMin + box.mMax) * 0.5f;
  const float radius = Length(box.mMax - box.mMin) * 0.5f + 1.0f;
  const GVec3<float> from = centre - dir * (radius + 1.0f);
  if (LengthSq(Cross(up, dir)) < 1e-6f) up = std::fabs(dir.z) < 0.9f ? GVec3<float>(0, 0, 1) : GVec3<float>(0, 1, 0);
  GMat4x4<float> view;
  if (!BuildLookAt(from, from + dir, up, view)) return;
  // Depth runs from +1 at the near side to -1 at the far side: the crop turns it back.
  GMat4x4<float> projection;
  projection(0, 0) = 1.0f / radius;
  projection(1, 1) = 1.0f / radius;
  projection(2, 2) = 1.0f / radius;
  projection(2, 3) = (radius + 1.0f) / radius;
  projection(3, 3) = 1.0f;
  setup.mViewProjection = projection * view;
}

void CShadowMapPhase::Render(const TRenderParams& params, gal::CRenderTarget& target) {
  mLastMaps = 0;
  const TRenderPresetParams& settings = params.mSettings;
  if (settings.mShadowTechnique != 1) return;
  mSetup.Reset();
  for (u32 i = 0; i < params.mObjects.Count(); ++i) {
    CScnObj* object = params.mObjects[i];
    if (object && (object->GetFlags() & kFlagShadowRecv)) ClearObject(*object);
  }
  if (!ShadowFormatsUsable(settings)) return;
  gal::CRenderManager* manager = CAPI::GetRenderManager();
  if (!manager) return;
  const u32 size = settings.mShadowMapSize;
  // A map needs its one-texel border and a texel inside, and no side past what the device can make.
  if (size < 3 || size > manager->GetMaxTargetSide()) return;

  for (u32 l = 0; l < params.mLights.Count(); ++l) {
    CScnLight* light = params.mLights[l];
    if (!light) continue;
    if (CLightObjCache* cache = light->FindObjCache()) cache->mShadowMap.reset();
    if (!(light->GetFlags() & kFlagShadowCast)) continue;
    FitLight(mSetup, params.mCamera, light, settings);
    for (CScnObj* object : mSetup.mToClear) ClearObject(*object);
    if (mSetup.mReceivers.empty()) continue;
    TKDop narrowed = mSetup.mRegion;
    bool empty = false;
    for (u32 a = 0; a < kNumBoundAxes; ++a) {
      narrowed.mAxis[a].min += 0.1f;
      narrowed.mAxis[a].max -= 0.1f;
      empty = empty || narrowed.IsEmpty(a);
    }
    if (empty) continue;

    dtl::svector<GVec4<float>> planes;
    dtl::svector<GVec3<float>> corners;
    AppendKDopPlanes(narrowed, kNumBoundAxes, planes);
    AppendPlaneCorners(planes.data(), planes.size(), corners);
    GVec3<float> lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const GVec3<float>& c : corners) {
      const GVec4<float> p = mSetup.mViewProjection * GVec4<float>(c.x, c.y, c.z, 1.0f);
      if (!(std::fabs(p.w) > 1e-12f)) continue;
      const GVec3<float> q(p.x / p.w, p.y / p.w, p.z / p.w);
      lo = GVec3<float>(std::fmin(lo.x, q.x), std::fmin(lo.y, q.y), std::fmin(lo.z, q.z));
      hi = GVec3<float>(std::fmax(hi.x, q.x), std::fmax(hi.y, q.y), std::fmax(hi.z, q.z));
    }
    // The casters stand between the light and the region: a depth range of the region alone would
    // clip them away at the map's near plane, so it reaches over theirs too (x and y stay tight).
    planes.clear();
    dtl::svector<GVec3<float>> casterCorners;
    AppendKDopPlanes(mSetup.mCasterBounds, kNumBoundAxes, planes);
    AppendPlaneCorners(planes.data(), planes.size(), casterCorners);
    for (const GVec3<float>& c : casterCorners) {
      const GVec4<float> p = mSetup.mViewProjection * GVec4<float>(c.x, c.y, c.z, 1.0f);
      if (!(std::fabs(p.w) > 1e-12f)) continue;
      lo.z = std::fmin(lo.z, p.z / p.w);
      hi.z = std::fmax(hi.z, p.z / p.w);
    }
    GMat4x4<float> crop;
    if (!BuildCrop(lo, hi, crop)) continue;
    const GMat4x4<float> m = crop * mSetup.mViewProjection;

    gal::CTexture::TRef colour, depth;
    if (settings.mShadowColorFormat)
      colour = manager->GetTarget(size, size, settings.mShadowColorFormat, settings.mShadowWord25,
                                  settings.mShadowWord25, 0, 0, 0);
    if (settings.mShadowDepthFormat)
      depth = manager->GetTarget(size, size, settings.mShadowDepthFormat, settings.mShadowWord25,
                                 settings.mShadowWord25, 0, 0, 0);
    if (!colour && !depth) continue;
    if (colour) mTextures.push_back(colour);
    if (depth) mTextures.push_back(depth);

    if (target.PushState()) {
      target.SetTargets(colour.get(), depth.get());
      if (target.Validate()) {
        target.Clear(GColor<float>(1, 1, 1, 1), 1.0f, 0, 7);
        mLastViewport = gal::TViewport{1, 1, s32(size) - 2, s32(size) - 2};
        target.SetViewport(mLastViewport);
        TRenderParams casters = params;
        casters.mObjects = gal::TTypedRange<CScnObj*>(mSetup.mCasters.data(), mSetup.mCasters.size());
        mQueue.Render(GVec3<float>(0, 0, 0), GMat3x4<float>::Identity(), m, target, casters, mShadowTest, mShadowMask,
                      -1, 1, 3);
      }
      target.PopState();
    }
    gal::CTexture* t0 = depth ? depth.get() : colour.get();
    gal::CTexture* t1 = depth && colour ? colour.get() : nullptr;
    GMat4x4<float> b = m;
    for (u32 c = 0; c < 4; ++c) {
      b(0, c) = 0.5f * m(0, c) + 0.5f * m(3, c);
      b(1, c) = 0.5f * m(1, c) + 0.5f * m(3, c);
      b(2, c) = 0.5f * m(2, c) + (0.5f + settings.mShadowDepthBias) * m(3, c);
    }
    for (CScnObj* object : mSetup.mReceivers) SetObject(*object, t0, t1, b);
    if (CLightObjCache* cache = light->GetObjCache()) {
      cache->mShadowMap = gal::CTexture::TRef(t0);
      cache->mShadowMatrix = b;
    }
    ++mLastMaps;
  }
}

void CShadowMapPhase::EndFrame() {
  gal::CRenderManager* manager = CAPI::GetRenderManager();
  for (gal::CTexture::TRef& t : mTextures)
    if (manager && t) manager->ReleaseTarget(t.get());
  mTextures.clear();
  // The setup's lists are plain pointers into this frame's objects.
  mSetup.Reset();
}

}  // namespace qoz::gfx
