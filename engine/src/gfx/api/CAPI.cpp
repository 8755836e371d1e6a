#include "gfx/api/CAPI.h"

#include "anm/CAPI.h"
#include "anm/CPropRegistry.h"
#include "gal/CRenderAPI.h"
#include "gal/CRenderManager.h"
#include "gal/Stats.h"
#include "gfx/api/CFilterChain.h"
#include "gfx/api/CFilterDOF.h"
#include "gfx/api/CFilterPass.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CRenderer.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/Handles.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "sal/gpu_device.h"

namespace qoz::gfx {

namespace {

CAPI* gAPI = nullptr;
gfxRenderHints* gRenderHints = nullptr;
gfxDebugHints* gDebugHints = nullptr;
gfxToolsHints* gToolsHints = nullptr;

const qot::HashStringConst kDefault("Default");
const qot::HashStringConst kDeferred("Deferred");
const qot::HashStringConst kScaled("Scaled");
const qot::HashStringConst kDebug("Debug");
const qot::HashStringConst kBake("Bake");
const qot::HashStringConst kColor("Color");

s32 RegisterPass(gal::CRenderManager* manager, const char* name) {
  return manager ? manager->RegisterPass(qot::HashStringNS(name)) : -1;
}

s32 FindPass(gal::CRenderManager* manager, const char* name) {
  return manager ? manager->FindPass(qot::HashStringNS(name)) : -1;
}

// Colour-typed properties animate under the track name "Color".
void RegisterColorTrack() {
  anm::CAPI* animation = anm::GetAPI();
  anm::CPropRegistry* registry = animation ? animation->GetPropRegistry() : nullptr;
  if (!registry) return;
  const CPropType* type = CPropTypeBuilder<GColor<float>>::Value();
  if (registry->FindType(type) == registry->GetTypeCount())
    registry->AddType(anm::CPropRegistry::MakeTypeData<GColor<float>>());
  if (!registry->GetTypeNames().find(kColor.Get())) registry->AddTypeName(kColor.Get(), type);
}

template <class T>
dtl::CRefPtr<CRenderer> MakeRenderer(CAPI* api) {
  return dtl::CRefPtr<CRenderer>(cfg::CreateObject<T>(0, cfg::TMemoryMonitorInfo(), api));
}

void FreeHints() {
  cfg::DestroyObject(0, gDebugHints);
  cfg::DestroyObject(0, gRenderHints);
  cfg::DestroyObject(0, gToolsHints);
  gDebugHints = nullptr;
  gRenderHints = nullptr;
  gToolsHints = nullptr;
}

template <class T>
T* NewZeroed() {
  T* p = cfg::CreateObject<T>(0);
  return p;
}

}  // namespace

CAPI::CAPI(gal::CRenderAPI* render, res::CResManager* resources) : mRender(render), mResources(resources) {}

CAPI::~CAPI() {
  if (CFilterFactory::Exists()) CFilterFactory::Destroy();
  mGui.reset();
  mWorld.reset();
  if (mManager) mManager->Shutdown();
  mManager.reset();
  mRenderers.free_mem();
  mPresets.free_mem();
  mCurrentPreset = qot::HashStringNS();
}

bool CAPI::Create(gal::CRenderAPI* aRender, res::CResManager* aResManager) {
  if (gAPI) return true;
  FreeHints();
  gRenderHints = NewZeroed<gfxRenderHints>();
  gDebugHints = NewZeroed<gfxDebugHints>();
  gToolsHints = NewZeroed<gfxToolsHints>();
  QOZ_ASSERT_MSG(aRender, "CAPI::Create - need an initialized gal::CRenderAPI!!!");
  QOZ_ASSERT_MSG(aResManager, "CAPI::Create - need an initialized res::CResManager!!!");

  CAPI* api = cfg::CreateObject<CAPI>(0, cfg::TMemoryMonitorInfo(), aRender, aResManager);
  if (!api) return false;
  gAPI = api;

  api->mManager = cfg::CreateObject<CManager>(0);
  if (api->mManager && !api->mManager->Init(api, aResManager)) api->mManager.reset();
  api->mWorld = cfg::CreateObject<CWorld>(0);
  if (api->mWorld && !api->mWorld->Init(api)) api->mWorld.reset();
  api->mGui = cfg::CreateObject<CGui>(0);
  if (api->mGui && !api->mGui->Init(api)) api->mGui.reset();
  if (!api->mManager || !api->mWorld || !api->mGui) {
    gAPI = nullptr;
    cfg::DestroyObject(0, api);
    return false;
  }

  RegisterColorTrack();

  dtl::CRefPtr<CRenderer> defaultRenderer = MakeRenderer<CDefaultRenderer>(api);
  AddRenderer(kDefault.Get(), defaultRenderer);
  AddRenderer(kDeferred.Get(), MakeRenderer<CDeferredRenderer>(api));
  AddRenderer(kScaled.Get(), dtl::CRefPtr<CRenderer>(cfg::CreateObject<CScaledRenderer>(
                                 0, cfg::TMemoryMonitorInfo(), api, GetRenderer(kDefault.Get()))));

  gal::CRenderManager* manager = aRender ? aRender->GetRenderManager() : nullptr;
  TRenderPresetParams base;
  base.mDiffuseOpaque = RegisterPass(manager, "DiffuseOpaque");
  base.mDiffuseBlend = RegisterPass(manager, "DiffuseBlend");
  base.mDiffuseTest = RegisterPass(manager, "DiffuseTest");
  base.mZFill = RegisterPass(manager, "ZFill");
  base.mForceZ = RegisterPass(manager, "ForceZ");
  base.mPostprocess = RegisterPass(manager, "Postprocess");
  base.mPlanarShadow = RegisterPass(manager, "PlannarShadow");
  base.mReflectionOpaque = RegisterPass(manager, "ReflectionOpaque");
  base.mReflectionBlend = RegisterPass(manager, "ReflectionBlend");
  base.mReflectionTest = RegisterPass(manager, "ReflectionTest");
  AddPreset(kDefault.Get(), CRenderPreset(kDefault.Get(), base));
  AddPreset(kScaled.Get(), CRenderPreset(kScaled.Get(), base));
  AddPreset(kDeferred.Get(), CRenderPreset(kDeferred.Get(), base));

  u32 mask = 0;
  for (const char* pass : {"DiffuseOpaque", "DiffuseBlend", "DiffuseTest"}) {
    const s32 index = FindPass(manager, pass);
    if (index >= 0 && index <= 31) mask |= 1u << index;
  }
  gal::Stats().mDiffusePassMask = mask;

  TRenderPresetParams debug = base;
  debug.mDiffuseOpaque = RegisterPass(manager, "DebugOpaque");
  debug.mDiffuseBlend = RegisterPass(manager, "DebugBlend");
  debug.mDiffuseTest = RegisterPass(manager, "DebugTest");
  AddPreset(kDebug.Get(), CRenderPreset(kDefault.Get(), debug));
  TRenderPresetParams bake = base;
  bake.mDiffuseOpaque = RegisterPass(manager, "BakeOpaque");
  bake.mDiffuseBlend = RegisterPass(manager, "BakeBlend");
  bake.mDiffuseTest = RegisterPass(manager, "BakeTest");
  AddPreset(kBake.Get(), CRenderPreset(kDefault.Get(), bake));
  api->mCurrentPreset = kDefault.Get();

  CFilterFactory* filters = CFilterFactory::Get();
  if (filters) {
    filters->Register(qot::HashStringNS("Add"), &CFilterAdd::Create);
    filters->Register(qot::HashStringNS("BrightPass"), &CFilterBrightPass::Create);
    filters->Register(qot::HashStringNS("FilterChain"), &CFilterChain::Create);
    filters->Register(qot::HashStringNS("Blur"), &CFilterBlur::Create);
    filters->Register(qot::HashStringNS("Copy"), &CFilterCopy::Create);
    filters->Register(qot::HashStringNS("Luminance"), &CFilterLuminance::Create);
    filters->Register(qot::HashStringNS("DOF"), &CFilterDOF::Create);
    filters->Register(qot::HashStringNS("RGBSeparation"), &CFilterRGBSeparation::Create);
    filters->Register(qot::HashStringNS("Pad"), &CFilterPad::Create);
  }

  // The remote screen capture is installed by the debugging client, which lives in a later module.

  if (gRenderHints) {
    gRenderHints->mOcclusionCulling = 1;
    gRenderHints->mFrustumCulling = 1;
    gRenderHints->mOccluderFusion = 1;
    gRenderHints->mContributionCulling = 0;
    gRenderHints->mContributionFactor = 0.035f;
    gRenderHints->mContributionMinDistance = 25.0f;
  }
  if (gDebugHints) {
    gDebugHints->mColor1 = GColor<float>(0, 0, 1, 1);
    gDebugHints->mColor2 = GColor<float>(0, 1, 1, 1);
    gDebugHints->mColor3 = GColor<float>(1, 0, 0, 1);
    gDebugHints->mColor4 = GColor<float>(0, 1, 0, 1);
  }
  if (gToolsHints) {
    gToolsHints->mSize1 = 32;
    gToolsHints->mSize2 = 32;
  }
  return true;
}

void CAPI::Destroy() {
  if (gAPI) {
    CAPI* api = gAPI;
    gAPI = nullptr;
    cfg::DestroyObject(0, api);
  }
  FreeHints();
}

CAPI* CAPI::Get() { return gAPI; }

TCullingSettings* CAPI::GetCullingSettings() { return gRenderHints; }

gal::CRenderManager* CAPI::GetRenderManager() {
  return gAPI && gAPI->mRender ? gAPI->mRender->GetRenderManager() : nullptr;
}

gfxWorld CAPI::GetWorld() { return gfxWorld(gAPI ? gAPI->mWorld.get() : nullptr); }
gfxGui CAPI::GetGui() { return gfxGui(gAPI ? gAPI->mGui.get() : nullptr); }
gfxManager CAPI::GetManager() { return gfxManager(gAPI ? gAPI->mManager.get() : nullptr); }

void CAPI::AddPreset(const qot::HashStringNS& name, const CRenderPreset& preset) {
  if (!gAPI) return;
  if (CRenderPreset* stored = gAPI->mPresets.find_value(name)) *stored = preset;
  else gAPI->mPresets.push_back(name, preset);
}

bool CAPI::HasPreset(const qot::HashStringNS& name) { return gAPI && gAPI->mPresets.find(name) != nullptr; }

TPresetHandle CAPI::GetPreset(const qot::HashStringNS& name) {
  return HasPreset(name) ? TPresetHandle(name) : TPresetHandle();
}

qot::HashStringNS CAPI::GetCurrentPresetName() { return gAPI ? gAPI->mCurrentPreset : qot::HashStringNS(); }

void CAPI::SetCurrentPresetName(const qot::HashStringNS& name) {
  if (gAPI) gAPI->mCurrentPreset = name;
}

void CAPI::AddRenderer(const qot::HashStringNS& name, const dtl::CRefPtr<CRenderer>& renderer) {
  if (!gAPI) return;
  if (dtl::CRefPtr<CRenderer>* stored = gAPI->mRenderers.find_value(name)) *stored = renderer;
  else gAPI->mRenderers.push_back(name, renderer);
}

dtl::CRefPtr<CRenderer> CAPI::GetRenderer(const qot::HashStringNS& name) {
  if (!gAPI) return nullptr;
  const dtl::CRefPtr<CRenderer>* stored = gAPI->mRenderers.find_value(name);
  return stored ? *stored : nullptr;
}

CRenderPreset* TPresetHandle::Get() const {
  CAPI* api = CAPI::Get();
  return api && !mName.IsEmpty() ? api->GetPresets().find_value(mName) : nullptr;
}

namespace {

TPixelFormatCaps gFormatCaps = nullptr;

}  // namespace

void SetPixelFormatCapsSource(TPixelFormatCaps source) { gFormatCaps = source; }
TPixelFormatCaps GetPixelFormatCapsSource() { return gFormatCaps; }

u32 GetPixelFormatCaps(u32 format) {
  if (gFormatCaps) return gFormatCaps(format);
  return format < sal::kPixelFormatCount ? sal::GetDeviceRecord().mFormats[format] : 0u;
}

bool ShadowFormatsUsable(const TRenderPresetParams& p) {
  const bool colourOk = p.mShadowColorFormat == 0 || (GetPixelFormatCaps(p.mShadowColorFormat) & 0x09u);
  const bool depthOk = p.mShadowDepthFormat == 0 || (GetPixelFormatCaps(p.mShadowDepthFormat) & 0x11u);
  return colourOk && depthOk;
}

bool TPresetHandle::SetShadowMode(u32 mode) {
  CRenderPreset* preset = Get();
  if (!preset) return false;
  TRenderPresetParams& p = preset->mParams;
  p.mShadowTechnique = mode;
  if (mode != 1) return true;
  if (ShadowFormatsUsable(p)) return true;
  p.mShadowTechnique = 0;
  return false;
}

bool TPresetHandle::SetPlanarShadows(float height, float a, float b, float c) {
  CRenderPreset* preset = Get();
  if (!preset) return false;
  TRenderPresetParams& p = preset->mParams;
  p.mShadowTechnique = 2;
  p.mPlanarShadowHeight = height;
  p.mPlanarShadowValues[0] = a;
  p.mPlanarShadowValues[1] = b;
  p.mPlanarShadowValues[2] = c;
  return true;
}

u32 TPresetHandle::GetShadowMode() const {
  const CRenderPreset* preset = Get();
  return preset ? preset->mParams.mShadowTechnique : 0;
}

}  // namespace qoz::gfx

namespace qoz {

gfxRenderHints* gfxRenderHints::Get() { return gfx::gRenderHints; }
gfxDebugHints* gfxDebugHints::Get() { return gfx::gDebugHints; }
gfxToolsHints* gfxToolsHints::Get() { return gfx::gToolsHints; }

}  // namespace qoz
