#pragma once
// The OpenGL ES 2.0 context the graphics module draws into. The shell's window gives one (SDL2
// with a display); without a display the graphics device makes a surfaceless EGL one with an
// offscreen framebuffer. Either way the graphics module sees only this interface and never
// includes SDL or EGL itself.
#include "sal/types.h"

namespace qoz::sal {

class IGLContext {
 public:
  virtual ~IGLContext() = default;

  // Makes the context current on the calling thread; false when the platform refused.
  virtual bool MakeCurrent() = 0;
  // Shows the frame drawn into the default framebuffer (a window's back buffer); an offscreen
  // context has nothing to show and answers true.
  virtual bool Present() = 0;
  // The drawable's size in pixels.
  virtual void GetSize(s32& width, s32& height) const = 0;
  // The GL name of the framebuffer that stands for the screen: 0 for a window, the offscreen
  // framebuffer object otherwise.
  virtual u32 GetScreenFramebuffer() const = 0;
  // An entry point of the GL library by name, or null.
  virtual void* GetProcAddress(const char* name) const = 0;
  // True when drawing reaches a window on a display.
  virtual bool IsWindowed() const = 0;
};

// The context the application runs with: the shell installs its window's context here at start
// and removes it (null) before the window goes; the graphics device takes it when present and
// otherwise creates its own offscreen one.
void SetMainGLContext(IGLContext* context);
IGLContext* GetMainGLContext();

}  // namespace qoz::sal
