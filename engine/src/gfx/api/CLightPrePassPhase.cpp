#include "gfx/api/CLightPrePassPhase.h"

#include <cmath>

#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"

namespace qoz::gfx {

namespace {

using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;

const qot::HashStringConst kGeometryOpaqueName("GeometryOpaque");
const qot::HashStringConst kGeometryTestName("GeometryTest");
const qot::HashStringConst kBlitName("Blit");
const qot::HashStringConst kLightingName("_Lighting");
const qot::HashStringConst kNormalGlossName("NormalGloss");
const qot::HashStringConst kDepthName("Depth");
const qot::HashStringConst kLightColorName("LightColor");
const qot::HashStringConst kLightDirName("LightDir");
const qot::HashStringConst kIW2PName("IW2P");
const qot::HashStringConst kShadowMapName("ShadowMap");
const qot::HashStringConst kShadowMapProjName("ShadowMapProj");
const qot::HashStringConst kEyeName("Eye");
const qot::HashStringConst kLightPosRangeName("LightPosRange");

constexpr u32 kFormatRGBA8 = 2;
constexpr u32 kFormatZ32 = 7;

template <class T>
void Set(gal::CParams& p, s32 slot, const T& value, bool force) {
  if (slot >= 0) p.SetValue<T>(u32(slot), value, force);
}

}  // namespace

CLightPrePassPhase::CLightPrePassPhase() {
  gal::CRenderManager* manager = CAPI::GetRenderManager();
  if (!manager) return;
  mGeometryOpaque = manager->RegisterPass(kGeometryOpaqueName.Get());
  mGeometryTest = manager->RegisterPass(kGeometryTestName.Get());
  mBlit = manager->RegisterPass(kBlitName.Get());
  if (gal::CParams* context = manager->GetGlobalParams())
    mLighting = context->Add<TTextureRef>(kLightingName.Get(), TTextureRef(), true);
}

CLightPrePassPhase::~CLightPrePassPhase() {
  mLightBuffer.reset();
  mPointParams.reset();
  mPointShader.reset();
  mDirParams.reset();
  mDirShader.reset();
}

bool CLightPrePassPhase::LoadShaders() {
  CManager* manager = CManager::Get();
  if (!manager) return false;
  if (!mDirShader) {
    gal::CShader::TRef shader = manager->GetShader(resFileId(kDirectionalShader));
    if (!shader || !shader->GetParams()) return false;
    mDirParams = gal::CParams::Clone(*shader->GetParams());
    if (!mDirParams) return false;
    gal::CParams& p = *mDirParams;
    mDirSlots[kNormalGloss] = p.Find<TTextureRef>(kNormalGlossName.Get());
    mDirSlots[kDepth] = p.Find<TTextureRef>(kDepthName.Get());
    mDirSlots[kLightColor] = p.Find<GColor<float>>(kLightColorName.Get());
    mDirSlots[kLightDir] = p.Find<GVec3<float>>(kLightDirName.Get());
    mDirSlots[kIW2P] = p.Find<GMat4x4<float>>(kIW2PName.Get());
    mDirSlots[kShadowMap] = p.Find<TTextureRef>(kShadowMapName.Get());
    mDirSlots[kShadowMapProj] = p.Find<GMat4x4<float>>(kShadowMapProjName.Get());
    mDirSlots[kEye] = p.Find<GVec3<float>>(kEyeName.Get());
    mDirShader = shader;
  }
  if (!mPointShader) {
    gal::CShader::TRef shader = manager->GetShader(resFileId(kPointShader));
    if (!shader || !shader->GetParams()) return false;
    mPointParams = gal::CParams::Clone(*shader->GetParams());
    if (!mPointParams) return false;
    gal::CParams& p = *mPointParams;
    mPointSlots[kPNormalGloss] = p.Find<TTextureRef>(kNormalGlossName.Get());
    mPointSlots[kPDepth] = p.Find<TTextureRef>(kDepthName.Get());
    mPointSlots[kPLightColor] = p.Find<GColor<float>>(kLightColorName.Get());
    mPointSlots[kPLightPosRange] = p.Find<GVec4<float>>(kLightPosRangeName.Get());
    mPointSlots[kPIW2P] = p.Find<GMat4x4<float>>(kIW2PName.Get());
    mPointSlots[kPEye] = p.Find<GVec3<float>>(kEyeName.Get());
    mPointShader = shader;
  }
  return true;
}

void CLightPrePassPhase::ClearLighting() {
  gal::CRenderManager* manager = CAPI::GetRenderManager();
  gal::CParams* context = manager ? manager->GetGlobalParams() : nullptr;
  if (context && mLighting >= 0 && u32(mLighting) < context->GetSlotCount())
    context->SetValue<TTextureRef>(u32(mLighting), TTextureRef(), false);
}

namespace {

// The colour scaled by the light's intensity (after flicker), as the forward shaders receive it: the
// colour alone would draw a dimmed or flickering light at full strength in the buffer.
GColor<float> LitColor(const CScnLight& light, const GColor<float>& c) {
  const float i = light.mIntensity;
  return GColor<float>(c.r * i, c.g * i, c.b * i, c.a * i);
}

}  // namespace

void CLightPrePassPhase::Render(const TRenderParams& params, gal::CRenderTarget& target) {
  mLastBlits = 0;
  if (params.mSettings.mLightingMode != 1) return;
  // A shader file that does not load ends the phase for this frame, and is tried again the next.
  if (!LoadShaders()) return;
  if (params.mLights.Count() == 0 || params.mObjects.Count() == 0) return;
  gal::CRenderManager* manager = CAPI::GetRenderManager();
  if (!manager) return;
  gal::TViewport viewport;
  target.GetViewport(viewport);
  if (viewport.width <= 0 || viewport.height <= 0) return;
  const u32 w = u32(viewport.width), h = u32(viewport.height);
  // Last frame's buffer went back at its end; this frame takes one of its own.
  mLightBuffer = manager->GetTarget(w, h, kFormatRGBA8, 0, 0, 0, 0, 0);
  gal::CTexture::TRef normalGloss = manager->GetTarget(w, h, kFormatRGBA8, 0, 0, 0, 0, 0);
  gal::CTexture::TRef depth = manager->GetTarget(w, h, kFormatZ32, 0, 0, 0, 0, 0);
  mBufferTaken = bool(mLightBuffer);
  if (!mLightBuffer || !normalGloss || !depth) {
    if (normalGloss) manager->ReleaseTarget(normalGloss.get());
    if (depth) manager->ReleaseTarget(depth.get());
    return;
  }

  GMat3x4<float> view;
  GMat4x4<float> projection;
  GVec3<float> eye;
  GetCameraMatrices(params.mCamera, view, projection, eye);
  GMat4x4<float> view4 = GMat4x4<float>::Identity();
  for (u32 r = 0; r < 3; ++r)
    for (u32 c = 0; c < 4; ++c) view4(r, c) = view(r, c);
  // A singular view-projection gives the identity.
  GMat4x4<float> iw2p;
  Inverse(iw2p, projection * view4);

  if (target.PushState()) {
    target.SetTargets(normalGloss.get(), depth.get());
    target.Validate();
    target.Clear(GColor<float>(0.5f, 0.5f, 0.5f, 0.0f), 1.0f, 0, 7);
    mQueue.Render(eye, view, projection, target, params, mGeometryOpaque, mGeometryTest, -1,
                  params.mSettings.mBlendSorter, CScnObj::kSortByLayer);
    target.PopState();
  }
  if (target.PushState()) {
    target.SetTargets(mLightBuffer.get(), nullptr);
    target.Validate();
    target.Clear(GColor<float>(0, 0, 0, 0), 1.0f, 0, 7);
    for (gal::CParams* p : {mDirParams.get(), mPointParams.get()}) {
      const s32* slots = p == mDirParams.get() ? mDirSlots : mPointSlots;
      const bool dir = p == mDirParams.get();
      Set<TTextureRef>(*p, slots[dir ? kNormalGloss : kPNormalGloss], TTextureRef(normalGloss.get()), false);
      Set<TTextureRef>(*p, slots[dir ? kDepth : kPDepth], TTextureRef(depth.get()), false);
      Set<GMat4x4<float>>(*p, slots[dir ? kIW2P : kPIW2P], iw2p, true);
      Set<GVec3<float>>(*p, slots[dir ? kEye : kPEye], eye, true);
    }
    const GMat3x4<float> identity = GMat3x4<float>::Identity();
    for (u32 i = 0; i < params.mLights.Count(); ++i) {
      CScnLight* light = params.mLights[i];
      if (CScnLightPoint* point = CScnLight::AsPointLight(light)) {
        Set<GColor<float>>(*mPointParams, mPointSlots[kPLightColor], LitColor(*point, point->mColor), true);
        const GVec3<float> at = point->GetWorldPosition();
        Set<GVec4<float>>(*mPointParams, mPointSlots[kPLightPosRange], GVec4<float>(at.x, at.y, at.z, point->GetRange()),
                          true);
        if (target.Blit(mPointShader.get(), mPointParams.get(), mBlit, nullptr, 0, identity)) ++mLastBlits;
      } else if (CScnLightDirectional* directional = CScnLight::AsDirectionalLight(light)) {
        Set<GColor<float>>(*mDirParams, mDirSlots[kLightColor], LitColor(*directional, directional->mColor), true);
        Set<GVec3<float>>(*mDirParams, mDirSlots[kLightDir], directional->mDirection, true);
        if (directional->GetFlags() & kFlagShadowCast) {
          if (const CLightObjCache* cache = directional->FindObjCache()) {
            Set<TTextureRef>(*mDirParams, mDirSlots[kShadowMap], TTextureRef(cache->mShadowMap.get()), true);
            Set<GMat4x4<float>>(*mDirParams, mDirSlots[kShadowMapProj], cache->mShadowMatrix, true);
          }
        }
        if (target.Blit(mDirShader.get(), mDirParams.get(), mBlit, nullptr, 0, identity)) ++mLastBlits;
      }
    }
    target.PopState();
  }
  // The blocks keep no hold on the targets that go back now.
  for (gal::CParams* p : {mDirParams.get(), mPointParams.get()}) {
    const s32* slots = p == mDirParams.get() ? mDirSlots : mPointSlots;
    Set<TTextureRef>(*p, slots[0], TTextureRef(), false);
    Set<TTextureRef>(*p, slots[1], TTextureRef(), false);
  }
  manager->ReleaseTarget(normalGloss.get());
  manager->ReleaseTarget(depth.get());
  if (gal::CParams* context = manager->GetGlobalParams())
    if (mLighting >= 0 && u32(mLighting) < context->GetSlotCount())
      context->SetValue<TTextureRef>(u32(mLighting), TTextureRef(mLightBuffer.get()), false);
}

void CLightPrePassPhase::EndFrame() {
  if (!mBufferTaken) return;
  mBufferTaken = false;
  if (gal::CRenderManager* manager = CAPI::GetRenderManager()) manager->ReleaseTarget(mLightBuffer.get());
}

}  // namespace qoz::gfx
