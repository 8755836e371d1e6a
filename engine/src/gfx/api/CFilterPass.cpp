#include "gfx/api/CFilterPass.h"

#include <cmath>

#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gfx/api/CManager.h"
#include "qot/mem/CreateObjects.h"
#include "qot/modules/Services.h"
#include "res/CResLock.h"
#include "res/resLock.h"
#include "sal/clock.h"
#include "sal/crt.h"

namespace qoz::gfx {

namespace {

// A value from data past what a float holds reaches the shader and the game's globals as 0.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

using TTextureRef = dtl::CRefPtrConst<gal::CTexture>;

const qot::HashStringConst kTextures[4] = {qot::HashStringConst("Texture0"), qot::HashStringConst("Texture1"),
                                           qot::HashStringConst("Texture2"), qot::HashStringConst("Texture3")};
const qot::HashStringConst kWeights("Weights");
const qot::HashStringConst kWeightsKey("weights");
const qot::HashStringConst kBloomIntensity("Bloom Intensity");
const qot::HashStringConst kThreshold("Threshold");
const qot::HashStringConst kThresholdKey("threshold");
const qot::HashStringConst kBloomThreshold("Bloom Threshold");
const qot::HashStringConst kPostProcess("PostProcess");
const qot::HashStringConst kOffset("Offset");
const qot::HashStringConst kParamsName("Params");
const qot::HashStringConst kMinOffsetKey("min_offset");
const qot::HashStringConst kMaxOffsetKey("max_offset");
const qot::HashStringConst kBloomIntensityKey("bloom_intensity");
const qot::HashStringConst kSeparationMin("RGBSeparationMin");
const qot::HashStringConst kSeparationMax("RGBSeparationMax");
const qot::HashStringConst kSeparationMaps[2] = {qot::HashStringConst("SceneMap"), qot::HashStringConst("BloomMap")};
const qot::HashStringConst kColor0("Color0");
const qot::HashStringConst kTexelSize("TexelSize");

gal::CRenderManager* RenderManager() {
  gal::CRenderAPI* api = qot::GetRenderAPI();
  return api ? api->GetRenderManager() : nullptr;
}

template <class T>
CFilter* Make(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params) {
  return InitCreatedFilter(cfg::CreateObject<T>(0), name, api, params);
}

}  // namespace

bool CFilterPass::InitPass(const char* shaderFile, const qot::HashStringNS& name, CAPI* api, const resLock* params,
                           u32 inputs, u32 required, const qot::HashStringConst* slots) {
  Clear();
  CManager* manager = CManager::Get();
  gal::CRenderManager* render = RenderManager();
  if (!api || !manager || !render || inputs == 0 || inputs > kMaxInputs) return false;
  mInputCount = inputs;
  mRequired = required;
  mShader = manager->GetDocumentShader(shaderFile);
  if (mShader && mShader->GetParams()) mParams = gal::CParams::Clone(*mShader->GetParams());
  mPass = render->RegisterPass(kPostProcess.Get());
  bool found = mShader && mParams && mPass >= 0;
  for (u32 i = 0; i < mInputCount && found; ++i) {
    mTextureSlots[i] = mParams->Find<TTextureRef>((slots ? slots : kTextures)[i].Get());
    found = mTextureSlots[i] >= 0;
  }
  if (!found) {
    Clear();
    return false;
  }
  return CFilter::Init(name, api, params);
}

void CFilterPass::Clear() {
  mShader.reset();
  mParams.reset();
  for (u32 i = 0; i < kMaxInputs; ++i) {
    mTextureSlots[i] = -1;
    mInputs[i].reset();
  }
}

bool CFilterPass::SetInput(u32 index, const gal::CTexture::TRef& texture) {
  if (index >= mInputCount) return false;
  mInputs[index] = texture;
  return true;
}

bool CFilterPass::GetOutputSize(u32& width, u32& height, u32& format) const {
  if (!mInputs[0]) return false;
  width = mInputs[0]->GetWidth();
  height = mInputs[0]->GetHeight();
  format = mInputs[0]->GetFormat();
  return CFilter::GetOutputSize(width, height, format);
}

bool CFilterPass::Render() {
  gal::CRenderAPI* api = qot::GetRenderAPI();
  gal::CRenderTarget* target = api ? api->GetMainTarget() : nullptr;
  bool ready = mShader && target;
  for (u32 i = 0; i < mRequired; ++i) ready = ready && mInputs[i];
  if (ready) {
    // An optional input not given samples black: an empty slot would sample whatever texture the
    // device last bound on its unit.
    gal::CRenderManager* manager = api->GetRenderManager();
    gal::CTexture* black = manager ? manager->GetDefaultTexture(gal::CRenderManager::kBlack) : nullptr;
    for (u32 i = 0; i < mInputCount; ++i) {
      gal::CTexture* input = mInputs[i] ? mInputs[i].get() : black;
      mParams->SetValue<TTextureRef>(u32(mTextureSlots[i]), TTextureRef(input), true);
    }
    SetValues();
    ready = Draw(*target);
    target->Clear(GColor<float>(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0, 2);
    // Inputs live until the end of the next draw only; the texture slots let go of them too.
    for (u32 i = 0; i < mInputCount; ++i) mParams->SetValue<TTextureRef>(u32(mTextureSlots[i]), TTextureRef(), true);
  }
  for (gal::CTexture::TRef& input : mInputs) input.reset();
  return ready;
}

bool CFilterPass::Draw(gal::CRenderTarget& target) {
  target.Blit(mShader.get(), mParams.get(), mPass, nullptr, 0, GMat3x4<float>::Identity());
  return true;
}

CFilter* CFilterCopy::Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params) {
  return Make<CFilterCopy>(api, name, params);
}

bool CFilterCopy::Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) {
  return InitPass("data/shaders/common/postprocess/Copy.shd", name, api, params);
}

CFilter* CFilterLuminance::Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params) {
  return Make<CFilterLuminance>(api, name, params);
}

bool CFilterLuminance::Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) {
  return InitPass("data/shaders/common/postprocess/Luminance.shd", name, api, params);
}

CFilter* CFilterBrightPass::Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params) {
  return Make<CFilterBrightPass>(api, name, params);
}

bool CFilterBrightPass::Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) {
  if (!InitPass("data/shaders/common/postprocess/BrightPass.shd", name, api, params)) return false;
  mThresholdSlot = mParams->Find<float>(kThreshold.Get());
  if (mThresholdSlot < 0) {
    Clear();
    return false;
  }
  const resLock key = params ? params->DictFind(kThresholdKey.Get()) : resLock();
  // A value given that is not a number counts as 0, not as the default.
  mThreshold = key.IsValid() ? Finite(key.AsFloat(0.0f)) : 0.5f;
  gal::CParams* globals = RenderManager()->GetGlobalParams();
  if (globals) globals->Add<float>(kBloomThreshold.Get(), mThreshold, true);
  return true;
}

void CFilterBrightPass::SetValues() {
  // Looked up by name at every draw: the game may have defined or moved the value since.
  gal::CRenderManager* render = RenderManager();
  gal::CParams* globals = render ? render->GetGlobalParams() : nullptr;
  const s32 slot = globals ? globals->Find<float>(kBloomThreshold.Get()) : -1;
  if (slot >= 0) mThreshold = globals->GetValue<float>(u32(slot));
  mParams->SetValue<float>(u32(mThresholdSlot), mThreshold, true);
}

CFilter* CFilterAdd::Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params) {
  return Make<CFilterAdd>(api, name, params);
}

bool CFilterAdd::Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) {
  if (!InitPass("data/shaders/common/postprocess/Add.shd", name, api, params, 4, 2)) return false;
  mWeightsSlot = mParams->Find<GVec4<float>>(kWeights.Get());
  if (mWeightsSlot < 0) {
    Clear();
    return false;
  }
  const resLock key = params ? params->DictFind(kWeightsKey.Get()) : resLock();
  mWeights = key.IsValid() ? key.AsVec4(GVec4<float>(0.0f, 0.0f, 0.0f, 0.0f)) : GVec4<float>(1.0f, 1.0f, 1.0f, 1.0f);
  mWeights = GVec4<float>(Finite(mWeights.x), Finite(mWeights.y), Finite(mWeights.z), Finite(mWeights.w));
  gal::CParams* globals = RenderManager()->GetGlobalParams();
  if (globals) globals->Add<float>(kBloomIntensity.Get(), mWeights.y, true);
  return true;
}

void CFilterAdd::SetValues() {
  gal::CRenderManager* render = RenderManager();
  gal::CParams* globals = render ? render->GetGlobalParams() : nullptr;
  const s32 slot = globals ? globals->Find<float>(kBloomIntensity.Get()) : -1;
  if (slot >= 0) mWeights.y = globals->GetValue<float>(u32(slot));
  mParams->SetValue<GVec4<float>>(u32(mWeightsSlot), mWeights, true);
}

CFilter* CFilterBlur::Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params) {
  return Make<CFilterBlur>(api, name, params);
}

bool CFilterBlur::Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) {
  if (!InitPass("data/shaders/common/postprocess/Blur.shd", name, api, params)) return false;
  mOffsetSlot = mParams->Find<GVec4<float>>(kOffset.Get());
  if (mOffsetSlot < 0) {
    Clear();
    return false;
  }
  return true;
}

bool CFilterBlur::Draw(gal::CRenderTarget& target) {
  gal::CRenderManager* manager = RenderManager();
  const gal::CTexture* input = mInputs[0].get();
  u32 width = 0, height = 0, format = 0;
  if (!manager || !input || !GetOutputSize(width, height, format) || width == 0 || height == 0) return false;
  const float w = float(input->GetWidth()), h = float(input->GetHeight());
  if (!(w > 0.0f) || !(h > 0.0f)) return false;
  gal::CTexture::TRef across = manager->GetTarget(width, height, format, 1, 1, 0, 0, 0);
  if (!across) return false;
  bool drawn = false;
  if (target.PushState()) {
    target.SetTargets(across.get(), nullptr);
    target.Validate();
    target.SetViewport(gal::TViewport{0, 0, s32(width), s32(height)});
    mParams->SetValue<GVec4<float>>(u32(mOffsetSlot), GVec4<float>(1.5f / w, 0.0f, 3.5f / w, 0.0f), true);
    target.Blit(mShader.get(), mParams.get(), mPass, nullptr, 0, GMat3x4<float>::Identity());
    target.PopState();
    mParams->SetValue<TTextureRef>(u32(mTextureSlots[0]), TTextureRef(across.get()), true);
    mParams->SetValue<GVec4<float>>(u32(mOffsetSlot), GVec4<float>(0.0f, 1.5f / h, 0.0f, 3.5f / h), true);
    target.Blit(mShader.get(), mParams.get(), mPass, nullptr, 0, GMat3x4<float>::Identity());
    drawn = true;
  }
  mParams->SetValue<TTextureRef>(u32(mTextureSlots[0]), TTextureRef(), true);
  manager->ReleaseTarget(across.get());
  return drawn;
}

float CFilterRGBSeparation::TPulse::Step(double now) {
  if (!mStarted) {
    mStarted = true;
    mLast = now;
  }
  // A clock that steps back adds nothing.
  if (now > mLast) mElapsed += now - mLast;
  mLast = now;
  const double e = mElapsed;
  if (e >= 0.0 && e <= 0.35) return float(e);
  if (e >= 0.35 && e <= 0.7) return float(1.0 - (e - 0.35) / 0.35);
  if (!mSecond) {
    mSecond = true;
    mElapsed = 0.0;
  } else if (e >= 10.0) {
    mSecond = false;
    mElapsed = 0.0;
  }
  return 0.0f;
}

CFilterRGBSeparation::TPulse& CFilterRGBSeparation::GetPulse() {
  static TPulse pulse;
  return pulse;
}

CFilter* CFilterRGBSeparation::Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params) {
  return Make<CFilterRGBSeparation>(api, name, params);
}

bool CFilterRGBSeparation::Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) {
  if (!InitPass("data/shaders/common/postprocess/RGBSeparation.shd", name, api, params, 2, 1, kSeparationMaps))
    return false;
  mParamsSlot = mParams->Find<GVec3<float>>(kParamsName.Get());
  if (mParamsSlot < 0) {
    Clear();
    return false;
  }
  const auto pair = [params](const qot::HashStringConst& key) {
    const resLock value = params ? params->DictFind(key.Get()) : resLock();
    if (!value.IsValid()) return GVec2<float>(0.0f, 0.0f);
    const GVec2<float> v = value.AsVec2(GVec2<float>(0.0f, 0.0f));
    return GVec2<float>(Finite(v.x), Finite(v.y));
  };
  mMin = pair(kMinOffsetKey);
  mMax = pair(kMaxOffsetKey);
  const resLock intensity = params ? params->DictFind(kBloomIntensityKey.Get()) : resLock();
  mBloomIntensity = intensity.IsValid() ? Finite(intensity.AsFloat(0.0f)) : 0.0f;
  if (gal::CParams* globals = RenderManager()->GetGlobalParams()) {
    globals->Add<GVec2<float>>(kSeparationMin.Get(), mMin, true);
    globals->Add<GVec2<float>>(kSeparationMax.Get(), mMax, true);
    globals->Add<float>(kBloomIntensity.Get(), mBloomIntensity, true);
  }
  return true;
}

void CFilterRGBSeparation::SetValues() {
  // Each global by its own name: "Bloom Intensity" may have been published before the other two
  // (by an "Add" filter), so they need not sit one after another in the block.
  gal::CRenderManager* render = RenderManager();
  if (gal::CParams* globals = render ? render->GetGlobalParams() : nullptr) {
    const s32 lo = globals->Find<GVec2<float>>(kSeparationMin.Get());
    const s32 hi = globals->Find<GVec2<float>>(kSeparationMax.Get());
    const s32 bloom = globals->Find<float>(kBloomIntensity.Get());
    if (lo >= 0) mMin = globals->GetValue<GVec2<float>>(u32(lo));
    if (hi >= 0) mMax = globals->GetValue<GVec2<float>>(u32(hi));
    if (bloom >= 0) mBloomIntensity = globals->GetValue<float>(u32(bloom));
  }
  const float k = GetPulse().Step(sal::GetTimeSeconds());
  const float w = float(mInputs[0]->GetWidth()), h = float(mInputs[0]->GetHeight());
  mLastParams = GVec3<float>(w > 0.0f ? (mMin.x + k * (mMax.x - mMin.x)) / w : 0.0f,
                             h > 0.0f ? (mMin.y + k * (mMax.y - mMin.y)) / h : 0.0f, mBloomIntensity);
  mParams->SetValue<GVec3<float>>(u32(mParamsSlot), mLastParams, true);
}

CFilter* CFilterPad::Create(CAPI* api, const qot::HashStringNS& name, const res::CResLock* params) {
  return Make<CFilterPad>(api, name, params);
}

bool CFilterPad::Init(const qot::HashStringNS& name, CAPI* api, const resLock* params) {
  if (!InitPass("data/shaders/common/postprocess/Pad.shd", name, api, params)) return false;
  mColorSlot = mParams->Find<GColor<float>>(kColor0.Get());
  mTexelSizeSlot = mParams->Find<GVec2<float>>(kTexelSize.Get());
  if (mColorSlot < 0 || mTexelSizeSlot < 0) {
    Clear();
    return false;
  }
  if (!mProperties.FindValue<GColor<float>>(kColor0.Get())) mProperties.Add(kColor0.Get(), GColor<float>(0, 0, 0, 0));
  if (!mProperties.FindValue<GVec2<float>>(kTexelSize.Get())) mProperties.Add(kTexelSize.Get(), GVec2<float>(0, 0));
  return true;
}

void CFilterPad::SetValues() {
  const GColor<float>* colour = mProperties.FindValue<GColor<float>>(kColor0.Get());
  const GVec2<float>* texel = mProperties.FindValue<GVec2<float>>(kTexelSize.Get());
  mParams->SetValue<GColor<float>>(u32(mColorSlot), colour ? *colour : GColor<float>(0, 0, 0, 0), true);
  mParams->SetValue<GVec2<float>>(u32(mTexelSizeSlot), texel ? *texel : GVec2<float>(0, 0), true);
}

}  // namespace qoz::gfx
