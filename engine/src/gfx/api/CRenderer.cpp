#include "gfx/api/CRenderer.h"

#include <cmath>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/Stats.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CLightPrePassPhase.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CReflectorsPhase.h"
#include "gfx/api/CShadowMapPhase.h"
#include "gfx/api/Flags.h"
#include "gfx/api/CWorldLightingPhase.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "sal/gpu_device.h"

namespace qoz::gfx {

namespace {

CFilterFactory* gFactory = nullptr;
const char* gLastNotAvailable = "";
u32 gNotAvailableCount = 0;

}  // namespace

int NotAvailable(const char* what) {
  gLastNotAvailable = what ? what : "";
  ++gNotAvailableCount;
  return 0;
}

const char* GetLastNotAvailable() { return gLastNotAvailable; }
u32 GetNotAvailableCount() { return gNotAvailableCount; }

bool CRenderer::GetProperties(CPropTable&) { return true; }
bool CRenderer::SetProperties(const CPropTable&) { return true; }

gal::CRenderTarget* CRenderer::GetTarget() const {
  // A renderer held past the end of the graphics API it was made by finds it gone.
  if (!mAPI || mAPI != CAPI::Get()) return nullptr;
  gal::CRenderAPI* render = mAPI->GetRenderAPI();
  return render ? render->GetMainTarget() : nullptr;
}

void GetCameraMatrices(CScnCam* camera, GMat3x4<float>& view, GMat4x4<float>& projection, GVec3<float>& eye) {
  if (!camera) {
    view = GMat3x4<float>::Identity();
    projection = GMat4x4<float>::Identity();
    eye = GVec3<float>(0, 0, 0);
    return;
  }
  view = camera->GetViewMatrix();
  projection = camera->GetProjection();
  eye = camera->GetPosition();
}

namespace {

constexpr const char* kPhaseNames[CDefaultRenderer::kPhaseCount] = {
    "world lighting phase", "shadow-map phase", "planar reflections phase", "light pre-pass phase",
    "planar shadows"};

const qot::HashStringConst kGeometryOpaque("GeometryOpaque");
const qot::HashStringConst kGeometryTest("GeometryTest");

// Raised while the main geometry is drawn; lowered on every way out.
struct TMainPass {
  TMainPass() { gal::Stats().mMainPass = 1; }
  ~TMainPass() { gal::Stats().mMainPass = 0; }
};

}  // namespace

CDefaultRenderer::CDefaultRenderer(CAPI* api) : CRenderer(api) {
  mWorldLighting = cfg::CreateObject<CWorldLightingPhase>(0);
  mLightPrePass = cfg::CreateObject<CLightPrePassPhase>(0);
  mShadowMaps = cfg::CreateObject<CShadowMapPhase>(0);
  mReflectors = cfg::CreateObject<CReflectorsPhase>(0);
}

CDefaultRenderer::~CDefaultRenderer() {
  cfg::DestroyObject(0, mReflectors);
  cfg::DestroyObject(0, mShadowMaps);
  cfg::DestroyObject(0, mLightPrePass);
  cfg::DestroyObject(0, mWorldLighting);
}

void CDefaultRenderer::Skip(EPhase phase) {
  if (mSkipReported[phase]) return;
  mSkipReported[phase] = 1;
  NotAvailable(kPhaseNames[phase]);
  sal::GpuLog("gfx: the default renderer draws without the %s: it could not be made", kPhaseNames[phase]);
}

bool CDefaultRenderer::BuildPlanarShadowMatrix(const GVec3<float>& d, float height, GMat4x4<float>& out) {
  // A light level with the plane would divide by its zero height; it never meets the plane.
  if (!std::isfinite(d.x) || !std::isfinite(d.y) || !std::isfinite(d.z) || !std::isfinite(height) ||
      !(std::fabs(d.z) > 1e-6f))
    return false;
  // Each point slides along the light by its height above the plane, so casters standing on a
  // raised plane keep their foot under them.
  GMat4x4<float> s;
  s(0, 0) = 1.0f;
  s(0, 2) = -d.x / d.z;
  s(0, 3) = d.x / d.z * height;
  s(1, 1) = 1.0f;
  s(1, 2) = -d.y / d.z;
  s(1, 3) = d.y / d.z * height;
  s(2, 3) = height;
  s(3, 3) = 1.0f;
  for (float v : s.m)
    if (!std::isfinite(v)) return false;
  out = s;
  return true;
}

bool CDefaultRenderer::RenderPlanarShadows(const TRenderParams& params, gal::CRenderTarget& target) {
  mLastPlanarLights = 0;
  ++mPlanarShadowRuns;
  GMat3x4<float> view;
  GMat4x4<float> projection;
  GVec3<float> eye;
  GetCameraMatrices(params.mCamera, view, projection, eye);
  const GMat4x4<float> viewProjection = projection * GMat4x4<float>::FromMat3x4(view);
  for (u32 i = 0; i < params.mLights.Count(); ++i) {
    CScnLight* light = params.mLights[i];
    CScnLightDirectional* directional = CScnLight::AsDirectionalLight(light);
    if (!directional || !(light->GetFlags() & kFlagShadowCast)) continue;
    const CLightObjCache* lists = light->FindObjCache();
    GMat4x4<float> flatten;
    if (!lists || !BuildPlanarShadowMatrix(directional->mDirection, params.mSettings.mPlanarShadowHeight, flatten))
      continue;
    TRenderParams casters = params;
    casters.mObjects = gal::TTypedRange<CScnObj*>(lists->mCasters.data(), lists->mCasters.size());
    mShadowQueue.Render(eye, GMat3x4<float>::Identity(), viewProjection * flatten, target, casters,
                        params.mSettings.mPlanarShadow, -1, -1, 1, 3);
    ++mLastPlanarLights;
  }
  return true;
}

bool CDefaultRenderer::Render(const TRenderParams& params) {
  gal::CRenderTarget* target = GetTarget();
  if (!target) return false;
  const TRenderPresetParams& settings = params.mSettings;
  PrepareObjects(params, *target);

  // The phases before the geometry. Each is skipped, and says so, only where its settings would
  // have it do work.
  if (mWorldLighting) mWorldLighting->Update(params);
  else Skip(kWorldLighting);
  // The phase itself draws only with technique 1; run each frame, its count of maps stays this frame's.
  if (mShadowMaps) mShadowMaps->Render(params, *target);
  else if (settings.mShadowTechnique == 1) Skip(kShadowMaps);
  if (settings.mReflectionEnabled) {
    if (mReflectors) mReflectors->Render(params, target);
    else Skip(kReflections);
  }
  if (mLightPrePass) {
    if (settings.mLightingMode == 1) mLightPrePass->Render(params, *target);
    else mLightPrePass->ClearLighting();
  } else if (settings.mLightingMode == 1) {
    Skip(kLightPrePass);
  }

  GMat3x4<float> view;
  GMat4x4<float> projection;
  GVec3<float> eye;
  GetCameraMatrices(params.mCamera, view, projection, eye);
  {
    TMainPass main;
    if (settings.mShadowTechnique == 2) {
      mQueue.Render(eye, view, projection, *target, params, settings.mDiffuseOpaque, -1, -1, CScnObj::kSortFarToNear,
                    CScnObj::kSortByLayer);
      gal::Stats().mMainPass = 0;
      RenderPlanarShadows(params, *target);
      gal::Stats().mMainPass = 1;
      mQueue.Render(eye, view, projection, *target, params, -1, settings.mDiffuseTest, settings.mDiffuseBlend,
                    settings.mBlendSorter, CScnObj::kSortByLayer);
    } else {
      mQueue.Render(eye, view, projection, *target, params, settings.mDiffuseOpaque, settings.mDiffuseTest,
                    settings.mDiffuseBlend, settings.mBlendSorter, CScnObj::kSortByLayer);
    }
  }
  // The light buffer, the shadow maps and the reflection target go back at the end of the frame.
  if (mLightPrePass) mLightPrePass->EndFrame();
  if (mShadowMaps) mShadowMaps->EndFrame();
  if (mReflectors) mReflectors->EndFrame();
  return true;
}

CDeferredRenderer::CDeferredRenderer(CAPI* api) : CRenderer(api) {
  gal::CRenderAPI* render = api ? api->GetRenderAPI() : nullptr;
  if (gal::CRenderManager* manager = render ? render->GetRenderManager() : nullptr) {
    mGeometryOpaque = manager->RegisterPass(kGeometryOpaque.Get());
    mGeometryTest = manager->RegisterPass(kGeometryTest.Get());
  }
}

bool CDeferredRenderer::Render(const TRenderParams& params) {
  gal::TStats& stats = gal::Stats();
  stats.mKeyedPrimitives = stats.mUnkeyedPrimitives = stats.mUnsortedPrimitives = stats.mSortedPrimitives = 0;
  gal::CRenderTarget* target = GetTarget();
  if (!target) return false;
  PrepareObjects(params, *target);
  GMat3x4<float> view;
  GMat4x4<float> projection;
  GVec3<float> eye;
  GetCameraMatrices(params.mCamera, view, projection, eye);
  mQueue.Render(eye, view, projection, *target, params, mGeometryOpaque, mGeometryTest, -1,
                params.mSettings.mBlendSorter, CScnObj::kSortByLayer);
  return true;
}

namespace {

const qot::HashStringConst kRenderScale("RenderScale");
const qot::HashStringConst kTexture("Texture");
const qot::HashStringConst kDiffuse("Diffuse");

using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;

u32 PowerOfTwoAtLeast(u32 v) {
  u32 p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// trunc(v) with the lowest bit cleared; sizes past what a target can have come out as 0.
s32 EvenSize(float v) {
  if (!(v >= 0.0f) || v >= 2147483648.0f) return 0;
  return s32(v) & ~1;
}

}  // namespace

CScaledRenderer::CScaledRenderer(CAPI* api, const dtl::CRefPtr<CRenderer>& inner) : CRendererWrapper(api, inner) {
  gal::CRenderManager* manager = api ? api->GetRenderAPI() ? api->GetRenderAPI()->GetRenderManager() : nullptr : nullptr;
  mShader = manager ? manager->GetBuiltinShader(gal::CRenderManager::kSimple) : nullptr;
  if (!mShader || !mShader->GetParams()) return;
  mBlitParams = gal::CParams::Clone(*mShader->GetParams());
  if (!mBlitParams) return;
  mTextureSlot = mBlitParams->Find<TTextureRef>(kTexture.Get());
  // The built-in "Simple" shader takes its texture as "Diffuse": without it the blit would show a
  // default texture in place of the frame.
  if (mTextureSlot < 0) mTextureSlot = mBlitParams->Find<TTextureRef>(kDiffuse.Get());
}

CScaledRenderer::~CScaledRenderer() {
  mBlitParams.reset();
  mShader.reset();
}

CScaledRenderer::TLayout CScaledRenderer::Layout(s32 width, s32 height, float scale) {
  TLayout layout;
  const u32 w = width > 0 ? u32(width) : 0, h = height > 0 ? u32(height) : 0;
  layout.mTextureWidth = PowerOfTwoAtLeast(w);
  layout.mTextureHeight = PowerOfTwoAtLeast(h);
  const s32 sw = EvenSize(float(w) * scale), sh = EvenSize(float(h) * scale);
  // Halves taken toward minus infinity.
  const s64 x = s64(layout.mTextureWidth) - sw, y = s64(layout.mTextureHeight) - sh;
  layout.mRect = gal::TViewport{s32(x >= 0 ? x / 2 : (x - 1) / 2), s32(y >= 0 ? y / 2 : (y - 1) / 2), sw, sh};
  return layout;
}

bool CScaledRenderer::GetProperties(CPropTable& table) {
  if (table.Find(kRenderScale.Get(), CPropTypeBuilder<float>::Value()) < 0) table.Add(kRenderScale.Get(), mRenderScale);
  return mInner ? mInner->GetProperties(table) : true;
}

bool CScaledRenderer::SetProperties(const CPropTable& table) {
  const int at = table.Find(kRenderScale.Get(), CPropTypeBuilder<float>::Value());
  if (at >= 0) {
    // A scale that is no finite number above zero would draw nothing at all: the one there was stays.
    const float scale = *table.GetValue<float>(u32(at));
    if (scale > 0.0f && std::isfinite(scale)) mRenderScale = scale;
  }
  return mInner ? mInner->SetProperties(table) : true;
}

bool CScaledRenderer::Render(const TRenderParams& params) {
  if (!mInner) return false;
  if (std::fabs(mRenderScale - 1.0f) <= 1e-6f) return mInner->Render(params);
  gal::CRenderTarget* target = GetTarget();
  gal::CRenderManager* manager = target ? CAPI::GetRenderManager() : nullptr;
  if (!target || !manager || !mShader || !mBlitParams || mTextureSlot < 0) return mInner->Render(params);
  gal::TViewport viewport;
  target->GetViewport(viewport);
  const TLayout layout = Layout(viewport.width, viewport.height, mRenderScale);
  // A texture the device cannot have (a side past 2048 with the pool's 11-bit key) draws unscaled.
  if (layout.mTextureWidth > 2048 || layout.mTextureHeight > 2048) return mInner->Render(params);
  gal::CTexture::TRef texture =
      manager->GetTarget(layout.mTextureWidth, layout.mTextureHeight, 2, 1, 1, 0, 0, 0);
  if (!texture) return mInner->Render(params);
  const gal::TViewport& rect = layout.mRect;
  // The exact ratios stretch the centred rectangle over the whole viewport; whole quotients
  // (2048 / 568 = 3) would show a part of the texture around it.
  GMat3x4<float> stretch = GMat3x4<float>::Identity();
  if (rect.width >= 1 && rect.height >= 1) {
    stretch(0, 0) = float(layout.mTextureWidth) / float(rect.width);
    stretch(1, 1) = float(layout.mTextureHeight) / float(rect.height);
  }
  bool result = false;
  if (target->PushState()) {
    target->SetTargets(texture.get(), nullptr);
    target->Validate();
    if (rect.width >= 1 && rect.height >= 1) target->SetViewport(rect);
    target->Clear(GColor<float>(0, 0, 0, 0), 1.0f, 0, 7);
    result = mInner->Render(params);
    target->PopState();
    mBlitParams->SetValue<TTextureRef>(u32(mTextureSlot), TTextureRef(texture.get()), false);
    target->Blit(mShader.get(), mBlitParams.get(), params.mSettings.mDiffuseOpaque, nullptr, 1, stretch);
    // The parameter block keeps no hold on a texture that goes back to the pool.
    mBlitParams->SetValue<TTextureRef>(u32(mTextureSlot), TTextureRef(), false);
  }
  manager->ReleaseTarget(texture.get());
  return result;
}

dtl::CRefPtr<CRenderer> FindPresetRenderer(const qot::HashStringNS& preset) {
  const CRenderPreset* found = TPresetHandle(preset).Get();
  if (!found || found->mName.IsEmpty()) return nullptr;
  return CAPI::GetRenderer(found->mName);
}

dtl::CRefPtr<CRenderer> GetCurrentRenderer() { return FindPresetRenderer(CAPI::GetCurrentPresetName()); }

CFilterFactory* CFilterFactory::Get() {
  if (!gFactory) gFactory = cfg::CreateObject<CFilterFactory>(0);
  return gFactory;
}

void CFilterFactory::Destroy() {
  cfg::DestroyObject(0, gFactory);
  gFactory = nullptr;
}

bool CFilterFactory::Exists() { return gFactory != nullptr; }

void CFilterFactory::Register(const qot::HashStringNS& name, TFilterCreate create) {
  for (u32 i = 0; i < mKinds.size(); ++i) {
    if (mKinds[i] == name) {
      mCreates[i] = create;
      return;
    }
  }
  if (!mKinds.push_back(name)) return;
  if (!mCreates.push_back(create)) mKinds.pop_back();
}

bool CFilterFactory::Has(const qot::HashStringNS& name) const {
  for (const qot::HashStringNS& k : mKinds)
    if (k == name) return true;
  return false;
}

CFilter* CFilterFactory::Create(CAPI* api, const qot::HashStringNS& kind, const qot::HashStringNS& name,
                                const res::CResLock* description) const {
  for (u32 i = 0; i < mKinds.size(); ++i)
    if (mKinds[i] == kind && mCreates[i]) return mCreates[i](api, name, description);
  return nullptr;
}


}  // namespace qoz::gfx
