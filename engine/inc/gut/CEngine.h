#pragma once
// qoz::CEngine: the application's engine object. Its resource side is complete: it locks resources
// through the resource manager. Its display (surface, cameras, render passes, developer keys, the
// sound channel it hands out) arrives with the graphics and sound modules; until then configuring
// keeps the "Engine" settings, drawing answers that it is not available yet, and the input handlers
// take nothing.
#include "qot/input/TInputEvent.h"
#include "res/resLock.h"

namespace qoz::res {
class CResManager;
}

namespace qoz {

// The engine's sound channel as the application uses it: paused while the window has no focus.
class ISoundChannelControl {
 public:
  virtual ~ISoundChannelControl() = default;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
};

class CEngine {
 public:
  CEngine() = default;
  ~CEngine();
  CEngine(const CEngine&) = delete;
  CEngine& operator=(const CEngine&) = delete;

  // False without a resource manager. Keeps the "Engine" dictionary for the display.
  bool Configure(res::CResManager* manager, const resLock& settings, bool graphics);
  void Shutdown();
  bool IsConfigured() const { return mManager != nullptr; }
  bool HasGraphics() const { return mGraphics; }

  // A lock on the root of the file's resource; empty when it cannot be loaded.
  resLock LockResource(const resFileId& file) const;

  // Draws a frame: false, reported once, while the display is not available yet.
  bool Render();
  // The device surface; the design resolution is left alone.
  void SetSurfaceSize(s32 width, s32 height);
  s32 GetSurfaceWidth() const { return mSurfaceWidth; }
  s32 GetSurfaceHeight() const { return mSurfaceHeight; }

  // Input handlers of the engine itself; each answers whether it took the event.
  int OnStick(const qot::input::TInputEvent& event);
  int OnTouch(const qot::input::TInputEvent& event);
  int OnDevKey(const qot::input::TInputEvent& event);

  // The sound module installs its channel here; null while there is none.
  void SetSoundChannel(ISoundChannelControl* channel) { mSoundChannel = channel; }
  ISoundChannelControl* GetSoundChannel() const { return mSoundChannel; }
  void PauseSound();
  void ResumeSound();

  const resLock& GetSettings() const { return mSettings; }

 private:
  res::CResManager* mManager = nullptr;
  resLock mSettings;
  bool mGraphics = false;
  s32 mSurfaceWidth = 0;
  s32 mSurfaceHeight = 0;
  ISoundChannelControl* mSoundChannel = nullptr;
};

}  // namespace qoz
