#include "gut/CEngine.h"

#include "gut/DebugDesktop.h"
#include "gut/FrameRequest.h"

#include "gfx/api/CScnAction.h"
#include "gal/CRenderAPI.h"
#include "phy/col/IDebugDrawer.h"
#include "gal/CRenderManager.h"
#include "gal/CRenderTarget.h"
#include "gal/Stats.h"
#include "gfx/api/CAPI.h"
#include "gfx/api/CManager.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/RenderPresetConfig.h"
#include "qot/debug/assert.h"
#include "qot/mem/memory.h"
#include "sal/crt.h"
#include "qot/ptable/CPropDef.h"
#include "qot/sched/CScheduler.h"
#include "qot/tick/Screen.h"
#include "res/CResManager.h"
#include "res/EType.h"
#include "sal/gpu_device.h"

namespace qoz {

namespace {

// Set by every scene step, cleared at the end of every frame render: the render process steps the
// scene itself only in a frame the scene process skipped.
bool gSceneSteppedThisFrame = false;
bool gDrawOnRequest = false;
// Set by RequestFrame, cleared at the end of every frame render.
bool gFrameRequested = false;

constexpr float kDefaultFov = 0.53f;
constexpr float kDefaultNear = 1.0f;
constexpr float kDefaultFar = 2000.0f;
// Projection mode 1: the field of view is vertical.
constexpr u8 kProjectionMode = 1;

gal::CRenderAPI* RenderAPI() {
  gfx::CAPI* api = gfx::CAPI::Get();
  return api ? api->GetRenderAPI() : nullptr;
}

gal::CRenderTarget* MainTarget() {
  gal::CRenderAPI* render = RenderAPI();
  return render ? render->GetMainTarget() : nullptr;
}

bool IsNumber(const resLock& cell) {
  const u32 type = cell.GetType();
  return type == res::TYPE_UINT || type == res::TYPE_INT || type == res::TYPE_FLOAT;
}

// The screen's width over height in the requested orientation; false while either side is 0, so
// the caller keeps the aspect it had instead of dividing by zero.
bool ScreenAspect(float& aspect) {
  const int width = qot::GetScreenWidth();
  const int height = qot::GetScreenHeight();
  if (width <= 0 || height <= 0) return false;
  aspect = float(width) / float(height);
  return true;
}

bool Contains(const dtl::vector<CEngine::TFrameCallback>& list, const CEngine::TFrameCallback& callback) {
  for (const CEngine::TFrameCallback& held : list)
    if (held == callback) return true;
  return false;
}

void Add(dtl::vector<CEngine::TFrameCallback>& list, const CEngine::TFrameCallback& callback) {
  if (!Contains(list, callback)) list.push_back(callback);
}

void Remove(dtl::vector<CEngine::TFrameCallback>& list, const CEngine::TFrameCallback& callback) {
  for (u32 i = 0; i < list.size(); ++i) {
    if (!(list[i] == callback)) continue;
    list.erase(list.begin() + i);
    return;
  }
}

}  // namespace

CEngine::CEngine() = default;

CEngine::~CEngine() { Shutdown(); }

bool CEngine::Configure(res::CResManager* manager, const resLock& settings, bool graphics) {
  Shutdown();
  mGraphics = graphics;
  gSceneSteppedThisFrame = false;
  bool ok = manager != nullptr;
  if (ok) {
    mManager = manager;
    mSettings = settings;
    mSceneProcess = qot::time::AddProcess(qot::time::TProcessDelegate(this, &CEngine::OnSceneStep),
                                          qot::time::EProcessKind_Aligned, kScenePeriod, kScenePriority);
    if (graphics) ok = ConfigureDisplay(settings);
  }
  if (ok && graphics) mSceneSteps = 0;
  if (!ok) {
    Shutdown();
    mGraphics = graphics;
  }
  if (graphics) SetRenderQuality(0.0f, settings.DictFind("Antialias").AsBool(false));
  if (ok && snd::GetDevice().IsValid()) GetSoundChannel();
  if (ok) {
    // Scene actions switch this engine's camera and fall back on its scene.
    gfx::TScnActionHost host;
    host.setActiveCamera = dtl::delegate<void(const gfxScnCam&)>(this, &CEngine::SetCamera);
    host.currentScene = dtl::delegate<gfxScene()>(this, &CEngine::CurrentScene);
    gfx::SetScnActionHost(host);
  }
  return ok;
}

bool CEngine::ConfigureDisplay(const resLock& settings) {
  const resLock display = settings.DictFind("Display");
  const u32 width = display.DictFind("Width").AsUInt(kDefaultWidth);
  const u32 height = display.DictFind("Height").AsUInt(kDefaultHeight);
  SetResolution(width, height, false);
  const resLock reference = display.DictFind("Reference");
  qot::SetVirtualScreenSize(int(reference.DictFind("Width").AsUInt(width)),
                            int(reference.DictFind("Height").AsUInt(height)));
  mRenderProcess = qot::time::AddProcess(qot::time::TProcessDelegate(this, &CEngine::OnRenderFrame),
                                         qot::time::EProcessKind_PerFrame, 0, kRenderPriority);
  if (!gfx::CAPI::IsAvailable()) return false;
  const resLock preset = settings.DictFind("RenderPreset");
  if (preset.IsValid() && !ApplyRenderPreset(preset)) return false;
  return BuildLayers(settings);
}

bool CEngine::ApplyRenderPreset(const resLock& preset) {
  const qot::HashStringNS name = preset.DictFind("Name").AsId(qot::HashStringNS());
  if (name.IsEmpty()) return false;
  if (!gfx::CAPI::HasPreset(name)) {
    gfx::CRenderPreset copy;
    if (const gfx::CRenderPreset* current = gfx::CAPI::GetPreset(gfx::CAPI::GetCurrentPresetName()).Get())
      copy = *current;
    // The config's own answer does not stop the preset: what it could read is kept.
    gfx::LoadRenderPresetConfig(preset.DictFind("Config"), copy.mParams);
    copy.mName = name;
    gfx::CAPI::AddPreset(name, copy);
  }
  gfx::CAPI::SetCurrentPresetName(name);
  return true;
}

bool CEngine::BuildLayers(const resLock& settings) {
  mDefaultScene = gfx::CAPI::GetWorld().CreateScene(qot::HashStringNS("Default"));
  if (!mDefaultScene) return false;
  mScene = mDefaultScene;

  const qot::HashStringNS cameraName("Camera");
  mDefaultCamera = gfxScnCam(gfx::CWorld::CreateNamedCamera(cameraName, cameraName));
  if (!mDefaultCamera) return false;
  mCamera = mDefaultCamera;
  const resLock camera = settings.DictFind("Camera");
  float aspect = 1.0f;
  ScreenAspect(aspect);
  mCamera.SetProjection(camera.DictFind("FOV").AsFloat(kDefaultFov), aspect,
                        camera.DictFind("NEAR").AsFloat(kDefaultNear), camera.DictFind("FAR").AsFloat(kDefaultFar),
                        kProjectionMode);

  const gfxGui gui = gfx::CAPI::GetGui();
  mSceneLayer = gui.CreateLayer(qot::HashStringNS("SceneDraw"), 1);
  mSceneLayer.SetCamera(mCamera);
  mSceneRenderer = gui.CreateSceneObj(qot::HashStringNS("Render"));
  mSceneLayer.AddObject(mSceneRenderer);
  mSceneRenderer.SetScene(mScene);

  ReadClearColor(settings.DictFind("ClearColor"));
  if (!mSceneRenderer) return false;

  mSpriteLayer = gui.CreateLayer(qot::HashStringNS("SpriteGui"), 1);
  mSpriteBatch = gui.CreateSpriteBatch(qot::HashStringNS("SpriteGui"));
  mSpriteLayer.AddObject(mSpriteBatch);

  mDebugDrawer = gfxDebugDrawer(gui.CreateDebugDrawer(qot::HashStringNS()));
  mDebugDrawer.SetupFont();
  mDebugLayer = gui.CreateLayer(qot::HashStringNS("DebugGui"), 1);
  mDebugLayer.SetCamera(mCamera);
  mDebugLayer.AddObject(mDebugDrawer);
  mDebugLayer.MoveToTop();
  mScreenDebugDrawer = gfxDebugDrawer(gui.CreateDebugDrawer(qot::HashStringNS("DebugObjScreen")));
  mScreenDebugDrawer.SetupFont();
  mDebugLayer.AddObject(mScreenDebugDrawer);
  if (mDebugDrawer) {
    // A desktop still standing for an engine that had its drawer at this same address was laid out
    // for that engine's screen: this engine starts its own.
    qotDesktop::ForgetDrawer(&mDebugDrawer);
    qot::dbg::SetDebugDraw(&mDebugDrawer);
    mPhyDebugDraw.SetDrawer(mDebugDrawer);
    phy::col::SetDebugDraw(&mPhyDebugDraw);
    qotDesktop::Get(mDesktop);
  }
  return true;
}

void CEngine::ReadClearColor(const resLock& cell) {
  mClearColor = GColor<float>(0.5f, 0.5f, 0.5f, 0.0f);
  if (cell.GetType() != res::TYPE_ARRAY || cell.GetSize() != 4) return;
  for (u32 i = 0; i < 4; ++i) {
    const resLock item = cell.Item(i);
    mClearColor[i] = IsNumber(item) ? item.AsFloat(0.5f) : 0.5f;
  }
}

void CEngine::ReleaseLayers() {
  // The layers belong to the 2D manager and outlive the engine: take out what this engine put there,
  // so a configuration after this one does not draw twice.
  mSceneLayer.RemoveObject(mSceneRenderer);
  mSceneLayer.SetCamera(gfxScnCam());
  mSpriteLayer.RemoveObject(mSpriteBatch);
  mDebugLayer.RemoveObject(mDebugDrawer);
  mDebugLayer.RemoveObject(mScreenDebugDrawer);
  mDebugLayer.SetCamera(gfxScnCam());
}

void CEngine::Shutdown() {
  if (gfx::GetScnActionHost().currentScene == dtl::delegate<gfxScene()>(this, &CEngine::CurrentScene))
    gfx::SetScnActionHost(gfx::TScnActionHost());
  if (mFramesDrawn) sal::GpuLog("engine: %u frames drawn through SceneDraw, SpriteGui and DebugGui", mFramesDrawn);
  if (mSceneProcess >= 0) qot::time::RemoveProcess(mSceneProcess);
  if (mRenderProcess >= 0) qot::time::RemoveProcess(mRenderProcess);
  mSceneProcess = mRenderProcess = -1;
  // The desktop draws through mDebugDrawer: it goes first.
  mDesktop.Destroy();
  // A desktop someone else asked for while this engine's drawer was the debug drawer goes too.
  qotDesktop::ForgetDrawer(&mDebugDrawer);
  if (qot::dbg::GetDebugDraw() == &mDebugDrawer) qot::dbg::ClearDebugDraw(&mDebugDrawer);
  if (phy::col::GetDebugDraw() == &mPhyDebugDraw) phy::col::SetDebugDraw(nullptr);
  mPhyDebugDraw.SetDrawer(gfxDebugDrawer());
  ReleaseLayers();
  mSceneLayer = gfxGuiLayer();
  mDebugLayer = gfxGuiLayer();
  mSpriteLayer = gfxGuiLayer();
  mScene = gfxScene();
  // The world lets the scene this engine made go; whoever still holds it keeps it alive.
  if (mDefaultScene) gfx::CAPI::GetWorld().DestroyScene(mDefaultScene);
  mDefaultScene = gfxScene();
  mDebugDrawer = gfxDebugDrawer();
  mScreenDebugDrawer = gfxDebugDrawer();
  mSceneRenderer = gfxGuiScene();
  mSpriteBatch = gfxGuiSpriteBatch();
  mDefaultCamera = gfxScnCam();
  mCamera = gfxScnCam();
  mClearColor = GColor<float>(0.0f, 0.0f, 0.0f, 0.0f);
  mSpeedFactor = 1.0f;
  mSceneSteps = 0;
  mFramesDrawn = 0;
  mPreRender.free_mem();
  mRender.free_mem();
  mSettings = resLock();
  mManager = nullptr;
}

resLock CEngine::LockResource(const resFileId& file) const {
  if (!mManager || file.IsEmpty()) return resLock();
  return resLock(mManager->Load(file));
}

resRef CEngine::LockResource(const res::CEditResRef& tree) const {
  return mManager ? mManager->LoadEdit(tree) : resRef();
}

resRef CEngine::LockResource(const resLock& cell) const {
  if (cell.GetType() == res::TYPE_FILEID) return mManager ? mManager->Load(cell.GetFileId()) : resRef();
  return cell.GetRef();
}

anm::CAnimResRef CEngine::LoadAnimation(const resFileId& file) const { return anm::LoadAnimRes(file); }

void CEngine::SetCamera(const gfxScnCam& camera) {
  mCamera = camera ? camera : mDefaultCamera;
  mSceneLayer.SetCamera(mCamera);
  mDebugLayer.SetCamera(mCamera);
}

void CEngine::AddPreRenderCallback(const TFrameCallback& callback) { Add(mPreRender, callback); }
void CEngine::RemovePreRenderCallback(const TFrameCallback& callback) { Remove(mPreRender, callback); }
void CEngine::AddRenderCallback(const TFrameCallback& callback) { Add(mRender, callback); }
void CEngine::RemoveRenderCallback(const TFrameCallback& callback) { Remove(mRender, callback); }

void CEngine::FreezeScene(bool frozen) { gal::Stats().mFreezeScene = frozen ? 1 : 0; }

void CEngine::SetResolution(u32 width, u32 height, bool design) {
  SetSurfaceSize(s32(width), s32(height));
  if (design) qot::SetVirtualScreenSize(int(width), int(height));
}

void CEngine::SetSurfaceSize(s32 width, s32 height) {
  mSurfaceWidth = width;
  mSurfaceHeight = height;
  qot::SetScreenSize(width, height);
}

void CEngine::SetRenderQuality(float scale, bool antialias) {
  mAntialias = antialias;
  // The window shell keeps its render scale; this device has no multisample framebuffer to switch to
  // (Mesa offers none), so both are the wish the surface will be asked with once it can.
  static bool told = false;
  if (!told && (antialias || (scale > 0.0f && scale <= 1.0f && scale != 1.0f))) {
    told = true;
    sal::GpuLog("engine: render scale and multisample framebuffer: not available yet");
  }
  qot::SetScreenSize(qot::GetSurfaceWidth(), qot::GetSurfaceHeight());
}

void CEngine::SetFog(const galTexture& texture, float a, float b, float c, float d) {
  const gfxManager manager = gfx::CAPI::GetManager();
  manager.SetGlobalParam(CPropDef(qot::HashStringNS("Fog"), CPropTypeBuilder<galTexture>::Value()), &texture);
  const GVec4<float> params(a, b, c, d);
  manager.SetGlobalParam(CPropDef(qot::HashStringNS("FogParams"), CPropTypeBuilder<GVec4<float>>::Value()),
                         &params);
}

void CEngine::OnSceneStep(u32 elapsedMs) {
  if (mScene && !gal::Stats().mFreezeScene) {
    s32 step = s32(elapsedMs);
    if (mSpeedFactor != 1.0f) step = s32(float(elapsedMs) * mSpeedFactor);
    mScene.Update(step);
  }
  ++mSceneSteps;
  gSceneSteppedThisFrame = true;
}

void CEngine::UpdateCameraAspect() {
  float aspect = 0.0f;
  if (mCamera && ScreenAspect(aspect) && aspect != mCamera.GetAspect()) mCamera.SetAspect(aspect);
}

void CEngine::CallList(const dtl::vector<TFrameCallback>& list, u32 elapsedMs) {
  // The list as it was when the pass began; one removed meanwhile is skipped from then on, one added
  // waits for the next frame.
  const dtl::vector<TFrameCallback> pass = list;
  for (const TFrameCallback& callback : pass)
    if (Contains(list, callback)) callback(elapsedMs);
}

bool CEngine::DrawFrame(u32 elapsedMs, const void* readBack) {
  CallList(mPreRender, elapsedMs);
  gal::CRenderTarget* target = MainTarget();
  if (!target || !target->BeginFrame(elapsedMs)) return false;
  target->Clear(mClearColor, 1.0f, 0, 255);
  CallList(mRender, elapsedMs);
  gfx::CAPI::GetGui().Render();
  mSpriteBatch.Clear();
  mSpriteBatch.SetSpriteMode(1);
  mDebugDrawer.Clear();
  mScreenDebugDrawer.Clear();
  target->EndFrame(static_cast<const gal::CRenderTarget::TReadBack*>(readBack));
  ++mFramesDrawn;
  return true;
}

void CEngine::SetDrawOnRequest(bool onRequest) { gDrawOnRequest = onRequest; }
bool CEngine::IsDrawOnRequest() { return gDrawOnRequest; }

void CEngine::OnRenderFrame(u32 elapsedMs) {
  UpdateCameraAspect();
  if (!gSceneSteppedThisFrame) OnSceneStep(elapsedMs);
  // The scene's nodes, bounds and animation are stepped either way: the game reads them.
  if (!gDrawOnRequest || gFrameRequested) DrawFrame(elapsedMs, nullptr);
  gSceneSteppedThisFrame = false;
  gFrameRequested = false;
}

bool CEngine::Render() {
  if (!mGraphics || mRenderProcess < 0) {
    static bool told = false;
    if (!told) sal::GpuLog("engine: no display configured; nothing is drawn");
    told = true;
    return false;
  }
  UpdateCameraAspect();
  return DrawFrame(0, nullptr);
}

bool CEngine::GetCaptureSize(u16 width, u16 height, u16 x, u16 y, u16 cropWidth, u16 cropHeight, u32 format,
                             u32 length, u32& cropW, u32& cropH) {
  // An origin at or past the edge leaves nothing to capture (width - x would wrap around).
  if (x >= width || y >= height) return false;
  cropW = cropWidth ? cropWidth : width;
  cropH = cropHeight ? cropHeight : height;
  if (u32(x) + cropW > width) cropW = u32(width) - x;
  if (u32(y) + cropH > height) cropH = u32(height) - y;
  // 65,535 x 65,535 pixels of 4 bytes do not fit in 32 bits.
  const u64 pixelBytes = format == kFormatRGB ? 3 : 4;
  return u64(length) >= u64(cropW) * cropH * pixelBytes;
}

void CEngine::CaptureScreen(u8*& pixels, qot::dbg::TScreenFrameDesc& desc) {
  desc = qot::dbg::TScreenFrameDesc();
  pixels = nullptr;
  const s32 width = qot::GetScreenWidth();
  const s32 height = qot::GetScreenHeight();
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return;
  const u32 rowBytes = u32(width) * 4;
  const u64 bytes = u64(rowBytes) * u32(height);
  if (bytes > 0xFFFFFFFFu) return;
  u8* buffer = static_cast<u8*>(qot::mem::Alloc(u32(bytes), 0, nullptr));
  u8* row = static_cast<u8*>(qot::mem::Alloc(rowBytes, 0, nullptr));
  u16 w = u16(width), h = u16(height);
  if (!buffer || !row || !RenderToBuffer(buffer, u32(bytes), w, h, 0, 0, 0, 0, 2)) {
    qot::mem::Free(buffer, nullptr);
    qot::mem::Free(row, nullptr);
    return;
  }
  // The device gives the bottom row first; the stream starts at the top.
  for (u32 top = 0, bottom = u32(height) - 1; top < bottom; ++top, --bottom) {
    sal::MemCopy(row, buffer + top * rowBytes, rowBytes);
    sal::MemCopy(buffer + top * rowBytes, buffer + bottom * rowBytes, rowBytes);
    sal::MemCopy(buffer + bottom * rowBytes, row, rowBytes);
  }
  qot::mem::Free(row, nullptr);
  pixels = buffer;
  desc.mWidth = w;
  desc.mHeight = h;
  desc.mBytes = u32(bytes);
  sal::SPrintf(desc.mFormat, s32(sizeof desc.mFormat), "%s", "R8G8B8A8");
}

bool CEngine::RenderToBuffer(void* buffer, u32 length, u16& width, u16& height, u16 x, u16 y, u16 cropWidth,
                             u16 cropHeight, u32 format) {
  if (!buffer) return false;
  if (width == 0) width = u16(qot::GetScreenWidth());
  if (height == 0) height = u16(qot::GetScreenHeight());
  u32 cropW = 0, cropH = 0;
  if (!GetCaptureSize(width, height, x, y, cropWidth, cropHeight, format, length, cropW, cropH)) return false;
  gal::CRenderTarget* target = MainTarget();
  gal::CRenderManager* manager = gfx::CAPI::GetRenderManager();
  if (!target || !manager) return false;

  // The format 1 copy: read whole pixels first, then pack them; the buffer only holds 3 bytes each.
  dtl::vector<u8> wide;
  void* destination = buffer;
  if (format == kFormatRGB) {
    wide.resize(cropW * cropH * 4, 0);
    if (wide.size() != cropW * cropH * 4) return false;
    destination = wide.data();
  }

  if (!target->PushState()) return false;
  target->SetViewport(gal::TViewport{0, 0, width, height});
  gal::CTexture::TRef color = manager->GetTarget(width, height, 2, 0, 0, 0, 0, 0);
  const u32* formats = sal::GetDeviceRecord().mFormats;
  const u32 depthFormat = formats[7] ? 7 : 6;
  gal::CTexture::TRef depth = formats[depthFormat] ? manager->GetTarget(width, height, depthFormat, 0, 0, 0, 0, 0)
                                                   : gal::CTexture::TRef();
  auto giveBack = [&]() {
    // Both pooled targets go back, whatever happened: a depth target kept here would never be
    // handed out again.
    target->SetTargets(nullptr, nullptr);
    if (color) manager->ReleaseTarget(color.get());
    if (depth) manager->ReleaseTarget(depth.get());
    target->PopState();
  };
  target->SetTargets(color.get(), depth.get());
  if (!color || !target->Validate()) {
    giveBack();
    return false;
  }
  const bool crop = x != 0 || y != 0 || cropW != width || cropH != height;
  if (crop) target->SetScissor(gal::TViewport{x, y, s32(cropW), s32(cropH)});

  // The device's rows run bottom up: the rectangle's top row y lies height - y - cropH rows up.
  gal::CRenderTarget::TReadBack rect;
  rect.x = x;
  rect.y = s32(height) - s32(y) - s32(cropH);
  rect.width = s32(cropW);
  rect.height = s32(cropH);
  rect.buffer = destination;
  const bool drawn = DrawFrame(0, &rect);
  giveBack();
  if (!drawn) return false;
  if (format == kFormatRGB) {
    u8* out = static_cast<u8*>(buffer);
    const u32 pixels = cropW * cropH;
    for (u32 i = 0; i < pixels; ++i) {
      out[i * 3 + 0] = wide[i * 4 + 0];
      out[i * 3 + 1] = wide[i * 4 + 1];
      out[i * 3 + 2] = wide[i * 4 + 2];
    }
  }
  return true;
}

namespace gut {
void RequestFrame() { gFrameRequested = true; }
bool IsFrameRequested() { return gFrameRequested; }
}  // namespace gut

int CEngine::OnStick(const qot::input::TInputEvent&) { return 0; }
int CEngine::OnTouch(const qot::input::TInputEvent&) { return 0; }

int CEngine::OnDevKey(const qot::input::TInputEvent& event) {
  if (event.mKind != qot::input::EInputEventKind_Button) return 0;
  const qot::input::TInputEventButton& key = static_cast<const qot::input::TInputEventButton&>(event);
  if (!(key.mModifiers & 1)) return 0;
  const bool pressed = key.mAction == qot::input::EButtonAction_Pressed;
  const bool released = key.mAction == qot::input::EButtonAction_Released;
  gfx::CAPI* api = gfx::CAPI::Get();
  gfx::CManager* manager = api ? api->GetManagerPtr() : nullptr;
  gal::CRenderAPI* render = RenderAPI();
  switch (key.mKey) {
    case kKeySpeedSign:
      if (!pressed) return 0;
      mSpeedFactor = -mSpeedFactor;
      return 1;
    case kKeyUnloadGpu:
      if (!released) return 0;
      if (manager) {
        manager->PurgeUnused();
        manager->UnloadDeviceResources();
      }
      return 1;
    case kKeyReloadGpu:
      if (!released) return 0;
      if (manager) manager->ReloadDeviceResources();
      return 1;
    case kKeyReleaseTarget:
      if (!released) return 0;
      if (render) render->ReleaseMainTarget();
      return 1;
    case kKeyCreateTarget:
      if (!released) return 0;
      if (render) render->CreateMainTarget();
      return 1;
    default:
      return 0;
  }
}

sndChannel CEngine::GetSoundChannel() {
  sndDevice device = snd::GetDevice();
  if (!device.IsValid()) {
    mSoundChannel = sndChannel();
    return mSoundChannel;
  }
  // A channel of an earlier device (the module went down and up again), or one whose voices the
  // device released, plays nowhere: make another. The channel itself knows whether its voices are
  // still bound; the device's address alone cannot tell a new device from a freed one.
  if (!mSoundChannel.IsBoundTo(device)) {
    mSoundChannel = device.CreateChannel(kSoundChannelVoices, kSoundChannelQueueTime);
    if (mSoundPaused) mSoundChannel.Pause();
  }
  return mSoundChannel;
}

void CEngine::PauseSound() {
  mSoundPaused = true;
  GetSoundChannel().Pause();
}

void CEngine::ResumeSound() {
  mSoundPaused = false;
  GetSoundChannel().Resume();
}

}  // namespace qoz
