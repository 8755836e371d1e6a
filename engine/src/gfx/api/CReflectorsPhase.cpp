#include "gfx/api/CReflectorsPhase.h"

#include <cfloat>
#include <cmath>

#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/Stats.h"
#include "gfx/api/BoundingVolumes.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/Flags.h"
#include "gfx/api/Projection.h"
#include "gfx/api/VisibleSet.h"
#include "qot/dtl/algorithm.h"

namespace qoz::gfx {

namespace {

using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;
using TReflector = CReflectorsPhase::CCollector::CReflector;
using phy::col::kNumBoundAxes;

const qot::HashStringConst kReflectionScaleName("ReflectionScale");
const qot::HashStringConst kReflectionName("_Reflection");

constexpr u32 kFormatR8G8B8 = 1;

gal::CParams* Context() {
  gal::CRenderManager* manager = CAPI::GetRenderManager();
  return manager ? manager->GetGlobalParams() : nullptr;
}

}  // namespace

void CReflectorsPhase::CCollector::Collect(u32 mask, CScnCam* camera, const TRenderParams& params,
                                           dtl::svector<TReflector>& reflectors, u32& count) {
  for (TReflector& r : reflectors) r.mObjects.clear();
  count = 0;
  if (!camera || params.mObjects.Count() == 0) return;
  const GVec3<float> eye = camera->GetPosition();
  for (u32 i = 0; i < params.mObjects.Count(); ++i) {
    CScnObj* object = params.mObjects[i];
    // The context values a shader reads are what marks a mirror.
    if (!object || !(object->GetCtxParamDeps() & mask)) continue;
    CScnFrame* frame = object->GetReflector();
    if (!frame) continue;
    GMat3x4<float> world;
    frame->GetWorldMatrix(world);
    GVec3<float> n(world(0, 2), world(1, 2), world(2, 2));
    const float length = Length(n);
    if (!(length > 1e-6f) || !std::isfinite(length)) continue;
    n = n * (1.0f / length);
    const GVec3<float> at(world(0, 3), world(1, 3), world(2, 3));
    const float d = -Dot(n, at);
    const float e = Dot(n, eye) + d;
    if (e < 0.0f || !std::isfinite(e)) continue;
    TReflector* shared = nullptr;
    for (u32 r = 0; r < count && !shared; ++r) {
      const GVec4<float>& p = reflectors[r].mPlane;
      const GVec3<float> nr(p.x, p.y, p.z);
      if (!(Dot(n, nr) > 0.95f)) continue;
      const float er = Dot(nr, eye) + p.w;
      const float hi = e > er ? e : er, lo = e < er ? e : er;
      // Both at the eye: the same plane.
      const float ratio = hi > 0.0f ? lo / hi : 1.0f;
      if (ratio > 0.95f) shared = &reflectors[r];
    }
    if (shared) {
      shared->mObjects.push_back(object);
      if (e < Dot(GVec3<float>(shared->mPlane.x, shared->mPlane.y, shared->mPlane.z), eye) + shared->mPlane.w) {
        shared->mPlane = GVec4<float>(n.x, n.y, n.z, d);
        shared->mKey = e;
      }
      continue;
    }
    if (count == reflectors.size() && !reflectors.push_back(TReflector())) return;
    TReflector& added = reflectors[count++];
    added = TReflector();
    added.mObjects.push_back(object);
    added.mPlane = GVec4<float>(n.x, n.y, n.z, d);
    added.mKey = e;
  }
  if (count >= 2) dtl::__heapsort(reflectors.data(), reflectors.data() + count, &TReflector::GreaterCmp);
}

CReflectorsPhase::CReflectorsPhase() {
  gal::CRenderManager* manager = CAPI::GetRenderManager();
  if (!manager) return;
  mTemplate = manager->GetDefaultPrimitiveParams();
  if (gal::CParams* t = mTemplate.get()) mReflectionScale = t->Add<float>(kReflectionScaleName.Get(), 1.0f, false);
  if (gal::CParams* context = manager->GetGlobalParams())
    mReflection = context->Add<TTextureRef>(kReflectionName.Get(), TTextureRef(), false);
  mReflectionMask = mReflection >= 0 && mReflection < 32 ? 1u << mReflection : 0u;
}

CReflectorsPhase::~CReflectorsPhase() {
  EndFrame();
  mReflectors.free_mem();
}

bool CReflectorsPhase::Render(const TRenderParams& params, gal::CRenderTarget* target) {
  if (!target) return false;
  const TRenderPresetParams& settings = params.mSettings;
  if (!settings.mReflectionEnabled) return true;
  CCollector::Collect(mReflectionMask, params.mCamera, params, mReflectors, mCount);
  if (mCount == 0) return true;
  gal::CRenderManager* manager = CAPI::GetRenderManager();
  gal::CParams* context = Context();
  if (!manager || !context || mReflection < 0) return false;

  GMat3x4<float> view;
  GMat4x4<float> projection;
  GVec3<float> eye;
  GetCameraMatrices(params.mCamera, view, projection, eye);
  const GMat4x4<float> viewProjection = projection * GMat4x4<float>::FromMat3x4(view);
  for (u32 r = 0; r < mCount; ++r) {
    TReflector& reflector = mReflectors[r];
    GMat3x4<float> mirror;
    BuildPlaneReflection(reflector.mPlane, mirror);
    reflector.mView = view * mirror;
    reflector.mEye = TransformPoint(mirror, eye);
    reflector.mProjection = projection;
    // An eye on the plane cannot clip at it: the projection stays as it was.
    ApplyObliqueNearPlane(reflector.mPlane, reflector.mView, reflector.mProjection);
    reflector.mViewProjection = reflector.mProjection * GMat4x4<float>::FromMat3x4(reflector.mView);
  }

  gal::TViewport viewport;
  target->GetViewport(viewport);
  const float scale = settings.mReflectionScale;
  const float fw = float(viewport.width) * scale, fh = float(viewport.height) * scale;
  // A scale that is no finite positive number, or a side past what the device can make, takes none.
  const float most = float(manager->GetMaxTargetSide());
  if (!(fw >= 1.0f) || !(fh >= 1.0f) || fw > most || fh > most) return false;
  const u32 width = u32(fw), height = u32(fh);
  if (mTarget) manager->ReleaseTarget(mTarget.get());
  mTarget = manager->GetTarget(width, height, kFormatR8G8B8, 1, 1, 0, 0, 0);
  if (!mTarget) return false;
  context->SetValue<TTextureRef>(u32(mReflection), TTextureRef(), false);

  const u32 k = mFrameCounter++;
  const u32 interval = settings.mReflectionUpdateInterval;
  const bool draw = interval == 0xFFFFFFFFu ? k == interval : k % (interval + 1) == interval;
  if (draw && target->PushState()) {
    ++mDrawnFrames;
    target->SetTargets(mTarget.get(), nullptr);
    if (target->Validate()) {
      TFrustum frustum;
      frustum.FromMatrix(viewProjection);
      const TKDop seen = ComputeFrustumKDop(frustum);
      for (u32 r = 0; r < mCount; ++r) {
        TReflector& reflector = mReflectors[r];
        TKDop bounds;
        bounds.SetEmpty();
        for (CScnObj* object : reflector.mObjects) {
          if (const CSpatialNode* node = object->GetSpatialNode()) {
            const TKDop& b = node->GetBounds();
            for (u32 a = 0; a < kNumBoundAxes; ++a)
              if (!b.IsEmpty(a)) bounds.Extend(a, b.mAxis[a].min, b.mAxis[a].max);
          }
          object->SetFlags(object->GetFlags() & ~u32(kFlagVisible));
        }
        for (u32 a = 0; a < kNumBoundAxes; ++a) {
          if (seen.IsEmpty(a)) continue;
          bounds.mAxis[a].min = std::fmax(bounds.mAxis[a].min, seen.mAxis[a].min);
          bounds.mAxis[a].max = std::fmin(bounds.mAxis[a].max, seen.mAxis[a].max);
        }
        if (params.mSpatialMgr) CollectVisibleSet(*params.mSpatialMgr, reflector.mEye, reflector.mViewProjection, mVisibleSet);
        else mVisibleSet.Clear();

        // The mirror's screen rectangle: its visible bounds' corners through the main camera.
        dtl::svector<GVec4<float>> planes;
        dtl::svector<GVec3<float>> corners;
        AppendKDopPlanes(bounds, kNumBoundAxes, planes);
        AppendPlaneCorners(planes.data(), planes.size(), corners);
        float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
        for (const GVec3<float>& c : corners) {
          const GVec4<float> p = viewProjection * GVec4<float>(c.x, c.y, c.z, 1.0f);
          if (!(p.w > 1e-6f)) {
            // A corner behind the eye: the rectangle cannot be bounded, take the whole target.
            x0 = y0 = -1.0f;
            x1 = y1 = 1.0f;
            break;
          }
          x0 = std::fmin(x0, p.x / p.w);
          y0 = std::fmin(y0, p.y / p.w);
          x1 = std::fmax(x1, p.x / p.w);
          y1 = std::fmax(y1, p.y / p.w);
        }
        const auto side = [&reflector](float v, float outward) {
          return std::fmax(0.0f, std::fmin(1.0f, (v + 1.0f) * 0.5f + outward * reflector.mMargin));
        };
        gal::TViewport rect;
        if (x0 <= x1 && y0 <= y1) {
          const float l = side(x0, -1.0f), b = side(y0, -1.0f), rr = side(x1, 1.0f), t = side(y1, 1.0f);
          rect = gal::TViewport{s32(l * float(width)), s32(b * float(height)), s32((rr - l) * float(width)),
                                s32((t - b) * float(height))};
        }
        target->SetFrontFace(0);
        target->SetScissor(rect);
        target->Clear(settings.mReflectionClearColor, 1.0f, 0, 7);
        const dtl::svector<CScnFrame*>& objects = mVisibleSet.mLists[kVisibleObjects];
        if (!objects.empty() && gal::Stats().mReflectionObjects) {
          TRenderParams mirrored = params;
          mirrored.mObjects =
              gal::TTypedRange<CScnObj*>(reinterpret_cast<CScnObj* const*>(objects.data()), objects.size());
          mQueue.Render(reflector.mEye, reflector.mView, reflector.mProjection, *target, mirrored,
                        settings.mReflectionOpaque, -1, -1, 1, 3);
        }
        target->SetFrontFace(1);
        for (CScnObj* object : reflector.mObjects) object->SetFlags(object->GetFlags() | kFlagVisible);
      }
      mVisibleSet.Clear();
    }
    target->PopState();
  }
  context->SetValue<TTextureRef>(u32(mReflection), TTextureRef(mTarget.get()), false);
  return true;
}

void CReflectorsPhase::EndFrame() {
  if (gal::CParams* context = Context())
    if (mReflection >= 0 && u32(mReflection) < context->GetSlotCount())
      context->SetValue<TTextureRef>(u32(mReflection), TTextureRef(), false);
  if (mTarget) {
    if (gal::CRenderManager* manager = CAPI::GetRenderManager()) manager->ReleaseTarget(mTarget.get());
    mTarget.reset();
  } else {
    for (u32 r = 0; r < mCount; ++r)
      for (CScnObj* object : mReflectors[r].mObjects) object->SetFlags(object->GetFlags() | kFlagVisible);
  }
  for (TReflector& r : mReflectors) r.mObjects.clear();
  mCount = 0;
}

}  // namespace qoz::gfx
