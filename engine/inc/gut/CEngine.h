#pragma once
// qoz::CEngine: the application's engine object. From the "Engine" dictionary of the configuration
// file it sets up the display resolution, the render preset, the main scene and its camera, the three
// drawing layers of every frame ("SceneDraw", "SpriteGui", "DebugGui", drawn in that order) and the
// clear colour, and it runs two scheduler processes: the scene step (period-aligned, 50 ms, priority
// 0x4000) and the frame render (every frame, priority 0x1000). It also locks resources through the
// resource manager, keeps the callback lists around the frame and the speed factor of the scene
// clock, captures a frame off screen and answers the developer keys 36 to 40.
#include "anm/CAnimRes.h"
#include "gal/galTexture.h"
#include "gfx/api/CGuiSpriteBatch.h"
#include "gfx/api/CGuiSceneObj.h"
#include "gfx/api/CPhyDebugDraw.h"
#include "gfx/api/DebugDrawer.h"
#include "gfx/api/Handles.h"
#include "qot/debug/ScreenStream.h"
#include "qot/dtl/delegate.h"
#include "qot/dtl/vector.h"
#include "qot/input/TInputEvent.h"
#include "res/CEditResRef.h"
#include "res/resLock.h"
#include "res/resRef.h"
#include "snd/snd.h"

namespace qoz::res {
class CResManager;
}

namespace qoz {

class CEngine {
 public:
  using TFrameCallback = dtl::delegate<void(unsigned)>;

  static constexpr u32 kScenePeriod = 50;
  static constexpr int kScenePriority = 0x4000;
  static constexpr int kRenderPriority = 0x1000;
  static constexpr u32 kDefaultWidth = 1024;
  static constexpr u32 kDefaultHeight = 768;
  // The developer keys (events with modifier bit 0 set).
  enum EDevKey : s32 {
    kKeySpeedSign = 36,     // pressed: negates the speed factor
    kKeyUnloadGpu = 37,     // released: drops unused cached resources, unloads the rest from the device
    kKeyReloadGpu = 38,     // released: loads every resource onto the device again
    kKeyReleaseTarget = 39, // released: unloads the resources and destroys the main render target
    kKeyCreateTarget = 40,  // released: makes the main render target again and reloads the resources
  };
  // RenderToBuffer's pixel formats: 1 is 3 bytes a pixel (red, green, blue), any other 4 (with alpha).
  static constexpr u32 kFormatRGB = 1;

  CEngine();
  ~CEngine();
  CEngine(const CEngine&) = delete;
  CEngine& operator=(const CEngine&) = delete;

  // False (the engine shut down) without a resource manager, with display when the graphics module
  // is not up, for an empty "RenderPreset" name, or when the scene, the camera or the scene-drawing
  // object cannot be made.
  bool Configure(res::CResManager* manager, const resLock& settings, bool graphics);
  // Removes both processes and lets go of everything; the speed factor returns to 1.
  void Shutdown();
  bool IsConfigured() const { return mManager != nullptr; }
  bool HasGraphics() const { return mGraphics; }

  // A lock on the root of the file's resource; empty when it cannot be loaded.
  resLock LockResource(const resFileId& file) const;
  // The resource built from an editable tree (the manager caches it by the digest of its content).
  resRef LockResource(const res::CEditResRef& tree) const;
  // A file-id cell gives the resource of that file; any other cell a reference to itself.
  resRef LockResource(const resLock& cell) const;
  anm::CAnimResRef LoadAnimation(const resFileId& file) const;

  // The active camera (the default one for an empty handle), also given to the scene and debug layers.
  void SetCamera(const gfxScnCam& camera);
  const gfxScnCam& GetCamera() const { return mCamera; }
  const gfxScnCam& GetDefaultCamera() const { return mDefaultCamera; }
  const gfxScene& GetScene() const { return mScene; }
  gfxScene CurrentScene() { return mScene; }
  const gfxScene& GetDefaultScene() const { return mDefaultScene; }
  const gfxGuiLayer& GetSceneLayer() const { return mSceneLayer; }
  const gfxGuiLayer& GetDebugLayer() const { return mDebugLayer; }
  const gfxGuiScene& GetSceneRenderer() const { return mSceneRenderer; }
  const gfxGuiSpriteBatch& GetSpriteBatch() const { return mSpriteBatch; }
  const gfxDebugDrawer& GetDebugDrawer() const { return mDebugDrawer; }
  const gfxDebugDrawer& GetScreenDebugDrawer() const { return mScreenDebugDrawer; }

  // Each list keeps one entry per delegate (same object and function), in the order of addition.
  // Before the frame is begun / after it is cleared and before the layers are drawn.
  void AddPreRenderCallback(const TFrameCallback& callback);
  void RemovePreRenderCallback(const TFrameCallback& callback);
  void AddRenderCallback(const TFrameCallback& callback);
  void RemoveRenderCallback(const TFrameCallback& callback);
  u32 GetPreRenderCallbackCount() const { return mPreRender.size(); }
  u32 GetRenderCallbackCount() const { return mRender.size(); }

  // The graphics statistics' switch that suspends the scene step.
  void FreezeScene(bool frozen);
  void SetResolution(u32 width, u32 height, bool design);
  // The antialias wish and the render scale (taken when 0 < scale <= 1).
  void SetRenderQuality(float scale, bool antialias);
  // The global material values "Fog" (texture) and "FogParams".
  void SetFog(const galTexture& texture, float a, float b, float c, float d);
  // The time given to the scene step is multiplied by it.
  void SetSpeedFactor(float factor) { mSpeedFactor = factor; }
  float GetSpeedFactor() const { return mSpeedFactor; }
  const GColor<float>& GetClearColor() const { return mClearColor; }
  void SetClearColor(const GColor<float>& color) { mClearColor = color; }

  // Draws a frame off screen and reads back the rectangle (x, y, cropWidth, cropHeight) of it, rows
  // bottom first as the device gives them: 4 bytes a pixel, or 3 for format 1. A width or height of 0
  // takes the screen's and is written back; a crop size of 0 the whole width or height from the
  // origin. False without a buffer, for an origin outside the image, a buffer too small, no main
  // render target, or a frame that could not be drawn.
  bool RenderToBuffer(void* buffer, u32 length, u16& width, u16& height, u16 x, u16 y, u16 cropWidth,
                      u16 cropHeight, u32 format);
  // The rectangle RenderToBuffer reads for those arguments (width and height already filled in);
  // false when the origin lies outside the image or the buffer cannot hold the pixels.
  static bool GetCaptureSize(u16 width, u16 height, u16 x, u16 y, u16 cropWidth, u16 cropHeight, u32 format,
                             u32 length, u32& cropW, u32& cropH);

  // The screen stream's capture source: a frame drawn off screen at the screen's size into a new
  // block of 4-byte pixels (red, green, blue, alpha), rows top first, described as "R8G8B8A8"; a
  // zero size when no frame could be drawn.
  void CaptureScreen(u8*& pixels, qot::dbg::TScreenFrameDesc& desc);

  // Draws one frame now as the render process does (elapsed 0); true when it was drawn.
  bool Render();
  // A run nobody watches (headless) draws no frame of its own accord: the render process keeps the
  // scene stepped but begins, draws and ends a frame only when one was asked for (gut::RequestFrame,
  // gut/FrameRequest.h). Process-wide, set before the engine runs.
  static void SetDrawOnRequest(bool onRequest);
  static bool IsDrawOnRequest();
  // The device surface; the design resolution is left alone.
  void SetSurfaceSize(s32 width, s32 height);
  s32 GetSurfaceWidth() const { return mSurfaceWidth; }
  s32 GetSurfaceHeight() const { return mSurfaceHeight; }

  // Input handlers of the engine itself; each answers whether it took the event.
  int OnStick(const qot::input::TInputEvent& event);
  int OnTouch(const qot::input::TInputEvent& event);
  int OnDevKey(const qot::input::TInputEvent& event);
  bool OnDeveloperKey(const qot::input::TInputEvent& event) { return OnDevKey(event) != 0; }

  // The sound module's handles, asked of the module at call time ("snd" loads after "gut"): empty
  // while it is not up. The channel is the engine's own, made on the device when first needed (at
  // configuration when the device is up then); it is the one the application pauses while the window
  // has no focus, and it is made paused while that lasts.
  static constexpr u32 kSoundChannelVoices = 8;
  static constexpr float kSoundChannelQueueTime = 0.5f;
  sndDevice GetSoundDevice() const { return snd::GetDevice(); }
  sndChannel GetSoundChannel();
  sndBank GetSoundBank() const { return sndBank(snd::GetSoundCache()); }
  // Without a sound module nothing is paused.
  void PauseSound();
  void ResumeSound();

  const resLock& GetSettings() const { return mSettings; }
  s32 GetSceneProcess() const { return mSceneProcess; }
  s32 GetRenderProcess() const { return mRenderProcess; }
  u32 GetSceneStepCount() const { return mSceneSteps; }
  // Frames begun, cleared and drawn through the layers since configuration.
  u32 GetFramesDrawn() const { return mFramesDrawn; }

  // The scheduler's bodies, public so that a test can drive them.
  void OnSceneStep(u32 elapsedMs);
  void OnRenderFrame(u32 elapsedMs);

 private:
  bool ConfigureDisplay(const resLock& settings);
  bool ApplyRenderPreset(const resLock& preset);
  bool BuildLayers(const resLock& settings);
  void ReadClearColor(const resLock& cell);
  void UpdateCameraAspect();
  // Steps 3 and 4 of a frame: the pre-render callbacks, then, when the main target begins a frame,
  // clear, render callbacks, layers and the frame's end (with the read-back when given).
  bool DrawFrame(u32 elapsedMs, const void* readBack);
  static void CallList(const dtl::vector<TFrameCallback>& list, u32 elapsedMs);
  void ReleaseLayers();

  res::CResManager* mManager = nullptr;
  gfxGuiLayer mSceneLayer;
  gfxGuiLayer mDebugLayer;
  gfxScene mScene;
  gfxScene mDefaultScene;
  gfxDebugDrawer mDebugDrawer;
  gfxDebugDrawer mScreenDebugDrawer;
  // The collision code's drawer over mDebugDrawer.
  gfx::CPhyDebugDraw mPhyDebugDraw;
  gfxGuiScene mSceneRenderer;
  gfxGuiSpriteBatch mSpriteBatch;
  gfxScnCam mDefaultCamera;
  gfxScnCam mCamera;
  GColor<float> mClearColor = GColor<float>(0.0f, 0.0f, 0.0f, 0.0f);
  dtl::vector<TFrameCallback> mPreRender;
  dtl::vector<TFrameCallback> mRender;
  float mSpeedFactor = 1.0f;
  s32 mSceneProcess = -1;
  s32 mRenderProcess = -1;
  u32 mSceneSteps = 0;
  resLock mSettings;

  gfxGuiLayer mSpriteLayer;
  bool mGraphics = false;
  bool mAntialias = false;
  s32 mSurfaceWidth = 0;
  s32 mSurfaceHeight = 0;
  u32 mFramesDrawn = 0;
  // The channel outlives Shutdown: the device keeps a channel's voices until it releases them all.
  sndChannel mSoundChannel;
  bool mSoundPaused = false;
};

}  // namespace qoz
