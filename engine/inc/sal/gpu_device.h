#pragma once
// What the platform knows of the GPU device the graphics module draws with: the device record the
// graphics back end fills when it starts, the screen's content scale, the platform log it reports
// through, and the offscreen OpenGL ES context used where no window gives one.
#include "sal/gl_context.h"
#include "sal/types.h"

namespace qoz::sal {

// One word per pixel format value (0..19), each a mask of what the device accepts: bit 0 2D
// texture, bit 1 cube texture, bits 2 to 4 set beside them by the back end's probe (bit 3 colour
// target, bit 4 depth target); 0 unsupported.
constexpr u32 kPixelFormatCount = 20;

struct TDeviceRecord {
  // GL_VENDOR and GL_RENDERER as the back end read them at its last start; either may be null.
  const char* mVendor = nullptr;
  const char* mRenderer = nullptr;
  // Set while a GL device is in use: the graphics module gives its GPU objects back on entering the
  // background, and rebuilds them on return, only then.
  u8 mGLDevice = 0;
  u32 mFormats[kPixelFormatCount] = {};
};

// The process's record, zeroed at start.
TDeviceRecord& GetDeviceRecord();
// Back to the start state (tests, restarts).
void ResetDeviceRecord();

// The factor from view points to pixels; desktop screens have 1.
float GetContentScale();

// A line to the platform log (standard error), printf-style; a line end is added.
void GpuLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// An OpenGL ES 2 context on Mesa's surfaceless EGL platform (software rendering on llvmpipe where
// there is no GPU), current on the calling thread once made current. It needs no display. Its
// size is what the graphics device makes its main surface with; its screen framebuffer is a small
// pbuffer nobody looks at, and Present has nothing to show. Null, with the reason in the platform
// log, when EGL or the platform is missing.
IGLContext* CreateHeadlessGLContext(s32 width, s32 height);
// Releases the context (the EGL display stays for the next one); null is ignored.
void DestroyHeadlessGLContext(IGLContext* context);

}  // namespace qoz::sal
