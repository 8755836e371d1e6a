// The offscreen OpenGL ES 2 context: Mesa's surfaceless EGL platform, which needs neither a display
// server nor a GPU (llvmpipe renders in software). The graphics device draws into its own
// framebuffer object; the 1 x 1 pbuffer only gives the context a surface to be current with.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <mutex>

#include "sal/gpu_device.h"

namespace qoz::sal {

namespace {

// One EGL display serves every headless context of the process and stays up until the process ends:
// terminating it unloads the driver, whose blocks would then be unaccounted for, and a later context
// would load it all again.
std::mutex gDisplayLock;
EGLDisplay gDisplay = EGL_NO_DISPLAY;

EGLDisplay AcquireDisplay() {
  std::lock_guard<std::mutex> lock(gDisplayLock);
  if (gDisplay == EGL_NO_DISPLAY) {
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!clientExtensions || !std::strstr(clientExtensions, "EGL_MESA_platform_surfaceless")) {
      GpuLog("headless GL: EGL lacks EGL_MESA_platform_surfaceless");
      return EGL_NO_DISPLAY;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
      GpuLog("headless GL: no eglGetPlatformDisplayEXT");
      return EGL_NO_DISPLAY;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
      GpuLog("headless GL: the surfaceless display did not start (EGL error 0x%x)", eglGetError());
      return EGL_NO_DISPLAY;
    }
    gDisplay = display;
  }
  return gDisplay;
}

class CHeadlessGLContext final : public IGLContext {
 public:
  CHeadlessGLContext(s32 width, s32 height) : mWidth(width), mHeight(height) {}
  ~CHeadlessGLContext() override {
    if (mDisplay == EGL_NO_DISPLAY) return;
    if (eglGetCurrentContext() == mContext) eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (mContext != EGL_NO_CONTEXT) eglDestroyContext(mDisplay, mContext);
    if (mSurface != EGL_NO_SURFACE) eglDestroySurface(mDisplay, mSurface);
  }

  bool Start() {
    mDisplay = AcquireDisplay();
    if (mDisplay == EGL_NO_DISPLAY) return false;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(mDisplay, configAttributes, &config, 1, &count) || count < 1) {
      GpuLog("headless GL: no ES 2 pbuffer configuration (EGL error 0x%x)", eglGetError());
      return false;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
      GpuLog("headless GL: OpenGL ES is not available (EGL error 0x%x)", eglGetError());
      return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    mContext = eglCreateContext(mDisplay, config, EGL_NO_CONTEXT, contextAttributes);
    if (mContext == EGL_NO_CONTEXT) {
      GpuLog("headless GL: no ES 2 context (EGL error 0x%x)", eglGetError());
      return false;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    mSurface = eglCreatePbufferSurface(mDisplay, config, surfaceAttributes);
    if (mSurface == EGL_NO_SURFACE) {
      GpuLog("headless GL: no pbuffer (EGL error 0x%x)", eglGetError());
      return false;
    }
    return true;
  }

  bool MakeCurrent() override { return eglMakeCurrent(mDisplay, mSurface, mSurface, mContext) == EGL_TRUE; }
  bool Present() override { return true; }
  void GetSize(s32& width, s32& height) const override {
    width = mWidth;
    height = mHeight;
  }
  u32 GetScreenFramebuffer() const override { return 0; }
  void* GetProcAddress(const char* name) const override {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
  }
  bool IsWindowed() const override { return false; }

 private:
  s32 mWidth;
  s32 mHeight;
  EGLDisplay mDisplay = EGL_NO_DISPLAY;
  EGLContext mContext = EGL_NO_CONTEXT;
  EGLSurface mSurface = EGL_NO_SURFACE;
};

}  // namespace

IGLContext* CreateHeadlessGLContext(s32 width, s32 height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto* context = new (std::nothrow) CHeadlessGLContext(width, height);
  if (!context) return nullptr;
  if (!context->Start()) {
    delete context;
    return nullptr;
  }
  return context;
}

void DestroyHeadlessGLContext(IGLContext* context) { delete context; }

}  // namespace qoz::sal
