// The back end's start (capabilities, format probe, state reset), its state entry points and the
// release of the handles it hands out.
#include <cstring>

#include "gal/gles20/CContext.h"
#include "qot/mem/CreateObjects.h"
#include "sal/gl_context.h"
#include "sal/gpu_device.h"

namespace qoz::gal::gles20 {

struct CShader;  // the handle kind of a compiled GL shader

namespace {

bool HasExtension(const char* extensions, const char* name) {
  if (!extensions) return false;
  const size_t length = std::strlen(name);
  for (const char* p = std::strstr(extensions, name); p; p = std::strstr(p + 1, name)) {
    const bool startOk = p == extensions || p[-1] == ' ';
    const bool endOk = p[length] == '\0' || p[length] == ' ';
    if (startOk && endOk) return true;
  }
  return false;
}

// The compressed formats 8 to 19 by their GL enumerants; DXT1_RGBA is looked up as DXT1_RGB.
constexpr u32 kCompressedLookup[12] = {
    GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0x83F2 /* DXT3 */, 0x83F3 /* DXT5 */,
    0x8C92 /* ATC_RGB */, 0x8C93 /* ATC explicit */, 0x87EE /* ATC interpolated */,
    GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG,
    GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_ETC1_RGB8_OES};

void ProbeFormats(sal::TDeviceRecord& device) {
  u32 texture = 0;
  QGL(glGenTextures)(1, &texture);
  QGL(glBindTexture)(GL_TEXTURE_2D, texture);
  for (u32 format = 1; format <= 7; ++format) {
    TFormatGL gl;
    GetFormatGL(format, gl);
    QGL(glTexImage2D)(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.format), 32, 32, 0, gl.format, gl.type, nullptr);
    device.mFormats[format] = QGL(glGetError)() == GL_NO_ERROR ? 0x1Fu : 0u;
  }
  QGL(glDeleteTextures)(1, &texture);

  QGL(glGenTextures)(1, &texture);
  QGL(glBindTexture)(GL_TEXTURE_CUBE_MAP, texture);
  for (u32 format = 1; format <= 5; ++format) {
    TFormatGL gl;
    GetFormatGL(format, gl);
    QGL(glTexImage2D)(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, static_cast<GLint>(gl.format), 32, 32, 0, gl.format,
                      gl.type, nullptr);
    device.mFormats[format] = QGL(glGetError)() == GL_NO_ERROR ? 0x1Fu : 0u;
  }
  QGL(glDeleteTextures)(1, &texture);
  QGL(glBindTexture)(GL_TEXTURE_2D, 0);
  QGL(glBindTexture)(GL_TEXTURE_CUBE_MAP, 0);

  GLint count = 0;
  QGL(glGetIntegerv)(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
  if (count > 0 && count <= 4096) {
    dtl::vector<GLint> formats;
    formats.resize(static_cast<u32>(count), 0);
    QGL(glGetIntegerv)(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    for (u32 format = 8; format <= 19; ++format) {
      for (GLint listed : formats) {
        if (static_cast<u32>(listed) == kCompressedLookup[format - 8]) {
          device.mFormats[format] = 7;
          break;
        }
      }
    }
  }
}

}  // namespace

int Init() {
  if (QGL(glGetError)() != GL_NO_ERROR) sal::GpuLog("Unexpected GLERROR before galInit");
  TDeviceCaps& caps = Caps();
  sal::TDeviceRecord& device = sal::GetDeviceRecord();
  const char* extensions = reinterpret_cast<const char*>(QGL(glGetString)(GL_EXTENSIONS));
  device.mVendor = reinterpret_cast<const char*>(QGL(glGetString)(GL_VENDOR));
  device.mRenderer = reinterpret_cast<const char*>(QGL(glGetString)(GL_RENDERER));
  caps.mAnisotropic = HasExtension(extensions, "GL_EXT_texture_filter_anisotropic");
  caps.mHalfFloatTextures = HasExtension(extensions, "GL_OES_texture_half_float");
  caps.mFloatTextures = HasExtension(extensions, "GL_OES_texture_float");
  caps.mVertexArrays = HasExtension(extensions, "GL_OES_vertex_array_object") && gGL.glGenVertexArraysOES &&
                       gGL.glDeleteVertexArraysOES && gGL.glBindVertexArrayOES;
  caps.mDiscard = HasExtension(extensions, "GL_EXT_discard_framebuffer") && gGL.glDiscardFramebufferEXT;
  caps.mMultisample = HasExtension(extensions, "GL_APPLE_framebuffer_multisample") &&
                      gGL.glRenderbufferStorageMultisampleAPPLE && gGL.glResolveMultisampleFramebufferAPPLE;
  GLint value = 0;
  QGL(glGetIntegerv)(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &value);
  caps.mMaxTextureUnits = value;
  value = 0;
  QGL(glGetIntegerv)(GL_MAX_TEXTURE_SIZE, &value);
  caps.mMaxTextureSize = value;
  value = 0;
  QGL(glGetIntegerv)(GL_MAX_VERTEX_UNIFORM_VECTORS, &value);
  caps.mMaxVertexUniforms = value;
  value = 0;
  QGL(glGetIntegerv)(GL_MAX_VERTEX_ATTRIBS, &value);
  caps.mMaxVertexAttribs = value;
  caps.mManyAttributes = value > 12;
  caps.mMaxAnisotropy = 1.0f;
  if (caps.mAnisotropic) {
    GLint maxAnisotropy = 1;
    QGL(glGetIntegerv)(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy);
    caps.mMaxAnisotropy = static_cast<float>(maxAnisotropy);
  }
  while (QGL(glGetError)() != GL_NO_ERROR) {
  }

  ProbeFormats(device);

  while (QGL(glGetError)() != GL_NO_ERROR) {
  }
  caps.mGenVertexArrays = caps.mVertexArrays ? gGL.glGenVertexArraysOES : nullptr;
  caps.mDeleteVertexArrays = caps.mVertexArrays ? gGL.glDeleteVertexArraysOES : nullptr;
  caps.mBindVertexArray = caps.mVertexArrays ? gGL.glBindVertexArrayOES : nullptr;
  Context().Reset();
  return 1;
}

void ClearCaches() {
  CContext& context = Context();
  for (auto& entry : context.mRenderbuffers) QGL(glDeleteRenderbuffers)(1, &entry.second.mName);
  for (auto& entry : context.mFramebuffers) QGL(glDeleteFramebuffers)(1, &entry.mName);
  for (CVAO* binding : context.mVertexBindings) cfg::DestroyObject(0, binding);
  if (!context.mPendingBufferDeletes.empty())
    QGL(glDeleteBuffers)(static_cast<GLsizei>(context.mPendingBufferDeletes.size()),
                         context.mPendingBufferDeletes.data());
  context.mRenderbuffers.free_mem();
  context.mFramebuffers.free_mem();
  context.mVertexBindings.free_mem();
  context.mPendingBufferDeletes.free_mem();
  context.mVertexBinding = nullptr;
  context.mFramebuffer = CContext::fbi();
}

int SetRenderTargets(const sal::Handle* color, const sal::Handle* depth) {
  auto record = [](const sal::Handle* handle) -> CTexture* {
    if (!handle || !handle->Is<CTexture>()) return nullptr;
    return reinterpret_cast<CTexture*>(const_cast<u8*>(handle->mPayload));
  };
  return Context().GetFramebuffer(record(color), record(depth));
}

bool IsFramebufferComplete() {
  return QGL(glCheckFramebufferStatus)(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void SetViewport(s32 surfaceHeight, const TRect& rect) {
  CContext& context = Context();
  const TRect flipped{rect.x, surfaceHeight - rect.y - rect.height, rect.width, rect.height};
  if (!(flipped == context.mViewport)) {
    QGL(glViewport)(flipped.x, flipped.y, flipped.width, flipped.height);
    context.mViewport = flipped;
  }
  if (!(flipped == context.mScissor)) {
    QGL(glScissor)(flipped.x, flipped.y, flipped.width, flipped.height);
    context.mScissor = flipped;
  }
}

void SetScissor(s32 surfaceHeight, const TRect& rect) {
  CContext& context = Context();
  const TRect flipped{rect.x, surfaceHeight - rect.y - rect.height, rect.width, rect.height};
  if (!(flipped == context.mScissor)) {
    QGL(glScissor)(flipped.x, flipped.y, flipped.width, flipped.height);
    context.mScissor = flipped;
  }
}

void SetFrontFace(u8 counterClockwise) {
  CContext& context = Context();
  const u32 value = counterClockwise ? 1u : 0u;
  if (value == context.mFrontFace) return;
  context.mFrontFace = value;
  QGL(glFrontFace)(value ? GL_CCW : GL_CW);
}

void CreatePixelMode(const TPixelMode& mode, sal::Handle& out) {
  TPixelMode* copy = cfg::CreateObject<TPixelMode>(0, cfg::TMemoryMonitorInfo(), mode);
  if (!copy) {
    out.Clear();
    return;
  }
  out.Set<TPixelMode>(copy);
}

void SetPixelMode(const sal::Handle& mode) {
  if (!mode.Is<TPixelMode>()) return;
  const TPixelMode* record = mode.Get<TPixelMode*>();
  if (record) Context().ApplyPixelMode(*record);
}

void Clear(const float color[4], float depth, s32 stencil, u32 flags) {
  CContext& context = Context();
  const bool maskOff = !context.mPixelMode.mDepthWrite;
  if (maskOff) QGL(glDepthMask)(GL_TRUE);
  GLbitfield bits = 0;
  if (flags & 1) {
    if (color[0] != context.mClearColor[0] || color[1] != context.mClearColor[1] ||
        color[2] != context.mClearColor[2] || color[3] != context.mClearColor[3]) {
      for (int i = 0; i < 4; ++i) context.mClearColor[i] = color[i];
      QGL(glClearColor)(color[0], color[1], color[2], color[3]);
    }
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & 2) {
    if (depth != context.mClearDepth) {
      context.mClearDepth = depth;
      QGL(glClearDepthf)(depth);
    }
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & 4) {
    if (stencil != context.mClearStencil) {
      context.mClearStencil = stencil;
      QGL(glClearStencil)(stencil);
    }
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  QGL(glClear)(bits);
  if (maskOff) QGL(glDepthMask)(GL_FALSE);
}

void MakeTextureProjection(float m[16], float depthBias) {
  for (int c = 0; c < 4; ++c) {
    const float w = m[12 + c];
    m[0 + c] = 0.5f * m[0 + c] + 0.5f * w;
    m[4 + c] = 0.5f * m[4 + c] + 0.5f * w;
    m[8 + c] = 0.5f * m[8 + c] + (depthBias + 0.5f) * w;
  }
}

void ResetVertexBinding() {
  CContext& context = Context();
  if (Caps().mVertexArrays) {
    if (context.mVertexBinding) {
      context.mVertexBinding = nullptr;
      if (context.mElementBuffer) {
        QGL(glBindBuffer)(GL_ELEMENT_ARRAY_BUFFER, 0);
        context.mElementBuffer = nullptr;
      }
      NoteGLCall("glBindVertexArrayOES");
      Caps().mBindVertexArray(0);
    }
  } else {
    QGL(glBindBuffer)(GL_ARRAY_BUFFER, 0);
    QGL(glBindBuffer)(GL_ELEMENT_ARRAY_BUFFER, 0);
    context.mArrayBuffer = nullptr;
    context.mElementBuffer = nullptr;
  }
  for (u32& t : context.mTextures) t = 0;
}

}  // namespace qoz::gal::gles20

namespace qoz::sal {

void Handle::Release() {
  using namespace qoz::gal::gles20;
  if (IsEmpty()) return;
  if (Is<CTexture>()) {
    CTexture* texture = reinterpret_cast<CTexture*>(mPayload);
    if (texture->mName) QGL(glDeleteTextures)(1, &texture->mName);
    if (texture->mRenderTarget) Context().DropTextureFramebuffers(texture);
    ResetVertexBinding();
  } else if (Is<gal::TPixelMode>()) {
    cfg::DestroyObject(0, Get<gal::TPixelMode*>());
  } else if (Is<CShader>()) {
    const u32 name = Get<u32>();
    if (name) QGL(glDeleteShader)(name);
  } else {
    ReleaseBackendObject(*this);
  }
  Clear();
}

}  // namespace qoz::sal
