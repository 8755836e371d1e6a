#pragma once
// The OpenGL ES 2.0 back end: flat entry points over the process-wide context. The graphics layer
// never calls GL itself; it calls these on the thread that owns the context.
#include "gal/TPixelMode.h"
#include "qot/types.h"
#include "sal/Handle.h"

namespace qoz::sal {
class IGLContext;
}

namespace qoz::gal::gles20 {

// A texture as the back end keeps it, inline in its handle.
struct CTexture {
  u32 mName = 0;
  u32 mTarget = 0x0DE1;  // GL_TEXTURE_2D
  u16 mWidth = 0;
  u16 mHeight = 0;
  u32 mFormat = 0;
  u32 mInternalFormat = 0;
  u32 mType = 0;
  u8 mRenderTarget = 0;  // once attached to a framebuffer
};

struct CBuffer;
struct CProgram;
class CVAO;

// One level (or one cube face's level) of pixel data: the bytes [mBegin, mEnd).
struct TMipEntry {
  const u8* mBegin = nullptr;
  const u8* mEnd = nullptr;
};

struct TRect {
  s32 x = 0;
  s32 y = 0;
  s32 width = 0;
  s32 height = 0;
  bool operator==(const TRect&) const = default;
};

// Device and presentation.
// Takes the application's context (sal::GetMainGLContext) or, without one, makes an offscreen one;
// makes it current and builds the main surface. 1 on success.
int CreateDevice();
// Gives the context back (an offscreen one made here is destroyed) and forgets the main surface.
void DestroyDevice();
sal::IGLContext* GetDeviceContext();
int UpdateBackBufferSize(s32& width, s32& height);
void SelectBackBuffer(u8 multisample);
int RestoreBackBuffer();
void EndFrame();
void Present();
// The main surface's framebuffer and size (tests and the screen read-back).
u32 GetMainFramebuffer();
u32 GetMultisampleFramebuffer();
void GetBackBufferSize(s32& width, s32& height);
// Binds the framebuffer of the current multisample choice.
void BindBackBuffer();

// Context and state.
int Init();
void ClearCaches();
int SetRenderTargets(const sal::Handle* color, const sal::Handle* depth);
// True when the bound framebuffer is complete (render targets can only tell by asking GL).
bool IsFramebufferComplete();
void SetViewport(s32 surfaceHeight, const TRect& rect);
void SetScissor(s32 surfaceHeight, const TRect& rect);
void SetFrontFace(u8 counterClockwise);
void CreatePixelMode(const TPixelMode& mode, sal::Handle& out);
void SetPixelMode(const sal::Handle& mode);
void Clear(const float color[4], float depth, s32 stencil, u32 flags);
void MakeTextureProjection(float matrix[16], float depthBias);
void ResetVertexBinding();

// Textures and read-back.
int CreateTexture2D(u32 width, u32 height, u32 mipCount, u32 format, u32 minFilter, u32 magFilter, u32 wrapS,
                    u32 wrapT, float anisotropy, const TMipEntry* entries, sal::Handle& out);
int ReadPixels(s32 x, s32 y, s32 width, s32 height, void* destination);

// The GL triple of a pixel format; false for Unknown and values past 19.
struct TFormatGL {
  u32 format;
  u32 type;
  bool compressed;
};
bool GetFormatGL(u32 pixelFormat, TFormatGL& out);

// Releases the handle kinds of buffers, programs, program instances and vertex bindings; other kinds
// are left alone. sal::Handle::Release calls it for what it does not release itself.
void ReleaseBackendObject(sal::Handle& handle);

}  // namespace qoz::gal::gles20
