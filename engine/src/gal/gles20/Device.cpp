// The device: the GL context and the main surface, the framebuffer the frame is drawn into. Headless,
// the surface is all there is; with a window, Present copies it to the window's framebuffer with a
// full-screen quad (ES 2.0 has no blit) before the swap.
#include <cstring>

#include "gal/gles20/CContext.h"
#include "qot/tick/Screen.h"
#include "sal/gl_context.h"
#include "sal/gpu_device.h"

namespace qoz::gal::gles20 {

namespace {

// Without a window and without a surface size from the platform, the headless surface has this size.
constexpr s32 kHeadlessWidth = 1280;
constexpr s32 kHeadlessHeight = 720;

struct TMainSurface {
  u8 mMultisample = 0;
  s32 mWidth = 0;
  s32 mHeight = 0;
  sal::IGLContext* mContext = nullptr;
  bool mOwnsContext = false;
  u32 mFramebuffer = 0;
  u32 mColorRenderbuffer = 0;
  u32 mColorTexture = 0;  // with a window: the colour the present quad samples
  u32 mDepthRenderbuffer = 0;
  u32 mMultisampleFramebuffer = 0;
  u32 mMultisampleColor = 0;
  u32 mMultisampleDepth = 0;
  // The present quad's program and vertices (windowed only).
  u32 mPresentProgram = 0;
  u32 mPresentVertices = 0;
};

TMainSurface gSurface;

void* LoadProc(const char* name, const void* user) {
  return static_cast<const sal::IGLContext*>(user)->GetProcAddress(name);
}

void DeleteSurfaceObjects() {
  TMainSurface& s = gSurface;
  for (u32* name : {&s.mColorRenderbuffer, &s.mDepthRenderbuffer, &s.mMultisampleColor, &s.mMultisampleDepth})
    if (*name) {
      QGL(glDeleteRenderbuffers)(1, name);
      *name = 0;
    }
  if (s.mColorTexture) {
    QGL(glDeleteTextures)(1, &s.mColorTexture);
    s.mColorTexture = 0;
  }
  for (u32* name : {&s.mFramebuffer, &s.mMultisampleFramebuffer})
    if (*name) {
      QGL(glDeleteFramebuffers)(1, name);
      *name = 0;
    }
}

void DeletePresentObjects() {
  TMainSurface& s = gSurface;
  if (s.mPresentProgram) {
    QGL(glDeleteProgram)(s.mPresentProgram);
    s.mPresentProgram = 0;
  }
  if (s.mPresentVertices) {
    QGL(glDeleteBuffers)(1, &s.mPresentVertices);
    s.mPresentVertices = 0;
  }
}

u32 CompileShader(u32 kind, const char* source) {
  const u32 shader = QGL(glCreateShader)(kind);
  QGL(glShaderSource)(shader, 1, &source, nullptr);
  QGL(glCompileShader)(shader);
  GLint ok = 0;
  QGL(glGetShaderiv)(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    QGL(glDeleteShader)(shader);
    return 0;
  }
  return shader;
}

bool BuildPresentObjects() {
  TMainSurface& s = gSurface;
  if (s.mPresentProgram) return true;
  static const char* kVertex =
      "attribute vec2 g_vPosData;\n"
      "varying vec2 vUV;\n"
      "void main() { vUV = g_vPosData * 0.5 + 0.5; gl_Position = vec4(g_vPosData, 0.0, 1.0); }\n";
  static const char* kPixel =
      "precision mediump float;\n"
      "uniform sampler2D sSurface;\n"
      "varying vec2 vUV;\n"
      "void main() { gl_FragColor = texture2D(sSurface, vUV); }\n";
  const u32 vs = CompileShader(GL_VERTEX_SHADER, kVertex);
  const u32 ps = CompileShader(GL_FRAGMENT_SHADER, kPixel);
  if (!vs || !ps) {
    if (vs) QGL(glDeleteShader)(vs);
    if (ps) QGL(glDeleteShader)(ps);
    return false;
  }
  const u32 program = QGL(glCreateProgram)();
  QGL(glAttachShader)(program, vs);
  QGL(glAttachShader)(program, ps);
  QGL(glBindAttribLocation)(program, 0, "g_vPosData");
  QGL(glLinkProgram)(program);
  QGL(glDeleteShader)(vs);
  QGL(glDeleteShader)(ps);
  GLint linked = 0;
  QGL(glGetProgramiv)(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    QGL(glDeleteProgram)(program);
    return false;
  }
  s.mPresentProgram = program;
  static const float kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  QGL(glGenBuffers)(1, &s.mPresentVertices);
  QGL(glBindBuffer)(GL_ARRAY_BUFFER, s.mPresentVertices);
  QGL(glBufferData)(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
  QGL(glBindBuffer)(GL_ARRAY_BUFFER, 0);
  Context().mArrayBuffer = nullptr;
  return true;
}

// Draws the main surface's colour over the window's framebuffer, then puts back every state it
// touched as the cache records it.
void CopySurfaceToWindow() {
  TMainSurface& s = gSurface;
  CContext& c = Context();
  if (!s.mColorTexture || !BuildPresentObjects()) return;
  const bool hadVertexArray = Caps().mVertexArrays && c.mVertexBinding;
  if (hadVertexArray) {
    NoteGLCall("glBindVertexArrayOES");
    Caps().mBindVertexArray(0);
  }
  QGL(glBindFramebuffer)(GL_FRAMEBUFFER, s.mContext->GetScreenFramebuffer());
  QGL(glViewport)(0, 0, s.mWidth, s.mHeight);
  QGL(glDisable)(GL_SCISSOR_TEST);
  QGL(glDisable)(GL_DEPTH_TEST);
  if (c.mBlendEnabled) QGL(glDisable)(GL_BLEND);
  if (c.mPixelMode.mCullFace < 2) QGL(glDisable)(GL_CULL_FACE);
  if (c.mPixelMode.mStencilEnabled) QGL(glDisable)(GL_STENCIL_TEST);
  if (!c.mPixelMode.mColorWrite) QGL(glColorMask)(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  QGL(glUseProgram)(s.mPresentProgram);
  QGL(glUniform1i)(QGL(glGetUniformLocation)(s.mPresentProgram, "sSurface"), 0);
  QGL(glActiveTexture)(GL_TEXTURE0);
  QGL(glBindTexture)(GL_TEXTURE_2D, s.mColorTexture);
  QGL(glBindBuffer)(GL_ARRAY_BUFFER, s.mPresentVertices);
  QGL(glEnableVertexAttribArray)(0);
  QGL(glVertexAttribPointer)(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  QGL(glDrawArrays)(GL_TRIANGLE_STRIP, 0, 4);
  QGL(glDisableVertexAttribArray)(0);

  // Back to what the cache says.
  QGL(glBindBuffer)(GL_ARRAY_BUFFER, 0);
  c.mArrayBuffer = nullptr;
  QGL(glBindTexture)(GL_TEXTURE_2D, 0);
  c.mTextures[0] = 0;
  if (c.mActiveUnit != 0) QGL(glActiveTexture)(GL_TEXTURE0 + c.mActiveUnit);
  QGL(glUseProgram)(0);
  c.mProgram = nullptr;
  if (!c.mPixelMode.mColorWrite) QGL(glColorMask)(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  if (c.mPixelMode.mStencilEnabled) QGL(glEnable)(GL_STENCIL_TEST);
  if (c.mPixelMode.mCullFace < 2) QGL(glEnable)(GL_CULL_FACE);
  if (c.mBlendEnabled) QGL(glEnable)(GL_BLEND);
  QGL(glEnable)(GL_DEPTH_TEST);
  QGL(glEnable)(GL_SCISSOR_TEST);
  QGL(glViewport)(c.mViewport.x, c.mViewport.y, c.mViewport.width, c.mViewport.height);
  if (hadVertexArray) {
    c.mVertexBinding = nullptr;
    c.mElementBuffer = nullptr;
  }
  QGL(glBindFramebuffer)(GL_FRAMEBUFFER, s.mFramebuffer);
  c.mFramebuffer = CContext::fbi();
}

int CheckComplete() {
  const GLenum status = QGL(glCheckFramebufferStatus)(GL_FRAMEBUFFER);
  if (status == GL_FRAMEBUFFER_COMPLETE) return 1;
  sal::GpuLog("failed to make complete framebuffer object %x", status);
  return 0;
}

int BuildMainSurface(s32 width, s32 height) {
  TMainSurface& s = gSurface;
  if (s.mFramebuffer) DeleteSurfaceObjects();
  if (width <= 0 || height <= 0) {
    sal::GpuLog("failed to make complete framebuffer object %x", 0u);
    return 0;
  }
  QGL(glGenFramebuffers)(1, &s.mFramebuffer);
  QGL(glBindFramebuffer)(GL_FRAMEBUFFER, s.mFramebuffer);
  if (s.mContext->IsWindowed()) {
    // A texture, so the present quad can sample it.
    QGL(glGenTextures)(1, &s.mColorTexture);
    QGL(glBindTexture)(GL_TEXTURE_2D, s.mColorTexture);
    QGL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    QGL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    QGL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    QGL(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    QGL(glTexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    QGL(glBindTexture)(GL_TEXTURE_2D, 0);
    Context().mTextures[Context().mActiveUnit < kCachedTextureUnits ? Context().mActiveUnit : 0] = 0;
    QGL(glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.mColorTexture, 0);
  } else {
    QGL(glGenRenderbuffers)(1, &s.mColorRenderbuffer);
    QGL(glBindRenderbuffer)(GL_RENDERBUFFER, s.mColorRenderbuffer);
    QGL(glRenderbufferStorage)(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    QGL(glFramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.mColorRenderbuffer);
  }
  s.mWidth = width;
  s.mHeight = height;
  if (s.mColorRenderbuffer) {
    GLint w = 0, h = 0;
    QGL(glGetRenderbufferParameteriv)(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    QGL(glGetRenderbufferParameteriv)(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    s.mWidth = w;
    s.mHeight = h;
  }
  QGL(glGenRenderbuffers)(1, &s.mDepthRenderbuffer);
  QGL(glBindRenderbuffer)(GL_RENDERBUFFER, s.mDepthRenderbuffer);
  QGL(glRenderbufferStorage)(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, s.mWidth, s.mHeight);
  QGL(glFramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.mDepthRenderbuffer);
  QGL(glFramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s.mDepthRenderbuffer);

  GLint samples = 0;
  if (Caps().mMultisample) QGL(glGetIntegerv)(GL_MAX_SAMPLES_APPLE, &samples);
  if (samples > 4) samples = 4;
  if (samples > 0) {
    QGL(glGenFramebuffers)(1, &s.mMultisampleFramebuffer);
    QGL(glBindFramebuffer)(GL_FRAMEBUFFER, s.mMultisampleFramebuffer);
    QGL(glGenRenderbuffers)(1, &s.mMultisampleColor);
    QGL(glBindRenderbuffer)(GL_RENDERBUFFER, s.mMultisampleColor);
    QGL(glRenderbufferStorageMultisampleAPPLE)(GL_RENDERBUFFER, samples, GL_RGBA8_OES, s.mWidth, s.mHeight);
    QGL(glFramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.mMultisampleColor);
    QGL(glGenRenderbuffers)(1, &s.mMultisampleDepth);
    QGL(glBindRenderbuffer)(GL_RENDERBUFFER, s.mMultisampleDepth);
    QGL(glRenderbufferStorageMultisampleAPPLE)(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8_OES, s.mWidth,
                                               s.mHeight);
    QGL(glFramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.mMultisampleDepth);
    QGL(glFramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s.mMultisampleDepth);
    if (!CheckComplete()) return 0;
  }
  QGL(glBindFramebuffer)(GL_FRAMEBUFFER, s.mFramebuffer);
  if (!CheckComplete()) return 0;
  QGL(glHint)(GL_FRAGMENT_SHADER_DERIVATIVE_HINT_OES, GL_FASTEST);
  // A driver without the derivative hint answers with an error that must not reach the next check.
  while (QGL(glGetError)() != GL_NO_ERROR) {
  }
  return 1;
}

void Discard(const GLenum* attachments, GLsizei count) {
  if (!Caps().mDiscard) return;
  QGL(glDiscardFramebufferEXT)(GL_FRAMEBUFFER, count, attachments);
}

void Discard(GLenum target, const GLenum* attachments, GLsizei count) {
  if (!Caps().mDiscard) return;
  QGL(glDiscardFramebufferEXT)(target, count, attachments);
}

}  // namespace

int CreateDevice() {
  TMainSurface& s = gSurface;
  if (s.mContext) return s.mFramebuffer ? 1 : 0;
  sal::IGLContext* context = sal::GetMainGLContext();
  bool owns = false;
  if (!context) {
    s32 width = qot::GetSurfaceWidth();
    s32 height = qot::GetSurfaceHeight();
    if (width <= 0 || height <= 0) {
      width = kHeadlessWidth;
      height = kHeadlessHeight;
    }
    context = sal::CreateHeadlessGLContext(width, height);
    owns = true;
  }
  if (!context) return 0;
  if (!context->MakeCurrent()) {
    if (owns) sal::DestroyHeadlessGLContext(context);
    return 0;
  }
  s.mContext = context;
  s.mOwnsContext = owns;
  LoadGLExtensions(&LoadProc, context);
  // Multisampling decides the surface's build, so it is known before the back end's Init.
  const char* extensions = reinterpret_cast<const char*>(QGL(glGetString)(GL_EXTENSIONS));
  Caps().mMultisample = extensions && std::strstr(extensions, "GL_APPLE_framebuffer_multisample") &&
                        gGL.glRenderbufferStorageMultisampleAPPLE && gGL.glResolveMultisampleFramebufferAPPLE;
  s32 width = 0, height = 0;
  context->GetSize(width, height);
  const float scale = sal::GetContentScale();
  const int built = BuildMainSurface(static_cast<s32>(static_cast<float>(width) * scale),
                                     static_cast<s32>(static_cast<float>(height) * scale));
  if (built) sal::GetDeviceRecord().mGLDevice = 1;
  return built;
}

void DestroyDevice() {
  TMainSurface& s = gSurface;
  if (!s.mContext) return;
  DeletePresentObjects();
  DeleteSurfaceObjects();
  QGL(glBindFramebuffer)(GL_FRAMEBUFFER, 0);
  if (s.mOwnsContext) sal::DestroyHeadlessGLContext(s.mContext);
  s = TMainSurface();
  sal::GetDeviceRecord().mGLDevice = 0;
  sal::GetDeviceRecord().mVendor = nullptr;
  sal::GetDeviceRecord().mRenderer = nullptr;
  Context() = CContext();
}

sal::IGLContext* GetDeviceContext() { return gSurface.mContext; }

int UpdateBackBufferSize(s32& width, s32& height) {
  TMainSurface& s = gSurface;
  width = 0;
  height = 0;
  if (!s.mContext) return 1;
  s32 w = 0, h = 0;
  s.mContext->GetSize(w, h);
  const float scale = sal::GetContentScale();
  width = static_cast<s32>(static_cast<float>(w) * scale);
  height = static_cast<s32>(static_cast<float>(h) * scale);
  if (width != s.mWidth || height != s.mHeight) BuildMainSurface(width, height);
  return 1;
}

void SelectBackBuffer(u8 multisample) {
  TMainSurface& s = gSurface;
  if (multisample == s.mMultisample) return;
  s.mMultisample = multisample;
  BindBackBuffer();
}

void BindBackBuffer() {
  TMainSurface& s = gSurface;
  const u32 name = s.mMultisample && s.mMultisampleFramebuffer ? s.mMultisampleFramebuffer : s.mFramebuffer;
  QGL(glBindFramebuffer)(GL_FRAMEBUFFER, name);
}

int RestoreBackBuffer() {
  TMainSurface& s = gSurface;
  QGL(glBindFramebuffer)(GL_FRAMEBUFFER, s.mFramebuffer);
  if (s.mColorRenderbuffer) QGL(glBindRenderbuffer)(GL_RENDERBUFFER, s.mColorRenderbuffer);
  if (s.mDepthRenderbuffer) {
    QGL(glBindRenderbuffer)(GL_RENDERBUFFER, s.mDepthRenderbuffer);
    QGL(glFramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.mDepthRenderbuffer);
  }
  Context().mFramebuffer = CContext::fbi();
  return 1;
}

void EndFrame() {
  CContext& c = Context();
  QGL(glBindBuffer)(GL_ARRAY_BUFFER, 0);
  c.mArrayBuffer = nullptr;
  if (!c.mVertexBinding) {
    QGL(glBindBuffer)(GL_ELEMENT_ARRAY_BUFFER, 0);
    c.mElementBuffer = nullptr;
  }
  c.ApplyPixelMode(DefaultPixelMode());
  c.mProgram = nullptr;
  QGL(glUseProgram)(0);
  static const GLenum kAll[3] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
  Discard(kAll, 3);
}

void Present() {
  TMainSurface& s = gSurface;
  static const GLenum kDepthStencil[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
  static const GLenum kColor[1] = {GL_COLOR_ATTACHMENT0};
  Discard(kDepthStencil, 2);
  if (s.mMultisample && s.mMultisampleFramebuffer) {
    QGL(glBindFramebuffer)(GL_READ_FRAMEBUFFER_APPLE, s.mMultisampleFramebuffer);
    QGL(glBindFramebuffer)(GL_DRAW_FRAMEBUFFER_APPLE, s.mFramebuffer);
    QGL(glResolveMultisampleFramebufferAPPLE)();
    Discard(GL_READ_FRAMEBUFFER_APPLE, kColor, 1);
    Discard(GL_DRAW_FRAMEBUFFER_APPLE, kDepthStencil, 2);
    BindBackBuffer();
  }
  if (s.mContext && s.mContext->IsWindowed()) {
    CopySurfaceToWindow();
    s.mContext->Present();
    BindBackBuffer();
  }
  CContext& c = Context();
  if (!c.mPendingBufferDeletes.empty()) {
    QGL(glDeleteBuffers)(static_cast<GLsizei>(c.mPendingBufferDeletes.size()), c.mPendingBufferDeletes.data());
    c.mPendingBufferDeletes.clear();
  }
}

u32 GetMainFramebuffer() { return gSurface.mFramebuffer; }
u32 GetMultisampleFramebuffer() { return gSurface.mMultisampleFramebuffer; }

void GetBackBufferSize(s32& width, s32& height) {
  width = gSurface.mWidth;
  height = gSurface.mHeight;
}

}  // namespace qoz::gal::gles20
