#pragma once
// The graphics readers fuzzed without a GPU: the back end's GL table points at stand-ins that answer
// as a working device would, and the uploads read every byte GL would read from what they are handed,
// so data shorter than it claims is caught where it is read.
#include <cstdint>

#include "gal/gles20/CContext.h"
#include "gal/gles20/GLDispatch.h"
#include "qot/mem/memory.h"
#include "qot/ptable/CPropHolder.h"
#include "qot/strings/CHStrMgr.h"
#include "sal/gpu_device.h"

namespace fuzzgal {

inline volatile uint8_t gSink;

inline void Touch(const void* data, uint64_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (!p) return;
  for (uint64_t i = 0; i < bytes; ++i) gSink = gSink + p[i];
}

inline uint32_t BytesPerTexel(GLenum format, GLenum type) {
  if (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT) return 2;
  if (type == GL_FLOAT) return 12;
  if (type == GL_UNSIGNED_INT) return 4;
  return format == GL_RGB ? 3 : 4;
}

inline void GL_APIENTRY TexImage(GLenum, GLint, GLint, GLsizei w, GLsizei h, GLint, GLenum format, GLenum type,
                                 const void* pixels) {
  if (w > 0 && h > 0) Touch(pixels, uint64_t(w) * uint64_t(h) * BytesPerTexel(format, type));
}
inline void GL_APIENTRY CompressedTexImage(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei size,
                                           const void* data) {
  if (size > 0) Touch(data, uint64_t(size));
}
inline void GL_APIENTRY BufferData(GLenum, GLsizeiptr size, const void* data, GLenum) {
  if (size > 0) Touch(data, uint64_t(size));
}
inline void GL_APIENTRY GenNames(GLsizei n, GLuint* names) {
  for (GLsizei i = 0; i < n; ++i) names[i] = 1;
}
inline void GL_APIENTRY Bind(GLenum, GLuint) {}
inline void GL_APIENTRY Delete(GLsizei, const GLuint*) {}
inline void GL_APIENTRY Parameter(GLenum, GLenum, GLint) {}
inline void GL_APIENTRY ParameterF(GLenum, GLenum, GLfloat) {}
inline void GL_APIENTRY Generate(GLenum) {}
inline GLenum GL_APIENTRY NoError() { return GL_NO_ERROR; }

// The allocators, interned strings and property holder, and the stand-ins. The plain formats pass for
// 2D and cube textures; the compressed ones are left to conversion.
inline bool Install() {
  qoz::qot::mem::RegisterDefaultFactories();
  qoz::qot::mem::InstallAllocators();
  qoz::qot::CHStrMgr::Init();
  qoz::CreatePropHolder();
  using qoz::gal::gles20::gGL;
  gGL.glTexImage2D = &TexImage;
  gGL.glCompressedTexImage2D = &CompressedTexImage;
  gGL.glBufferData = &BufferData;
  gGL.glGenTextures = &GenNames;
  gGL.glGenBuffers = &GenNames;
  gGL.glBindTexture = &Bind;
  gGL.glBindBuffer = &Bind;
  gGL.glDeleteTextures = &Delete;
  gGL.glDeleteBuffers = &Delete;
  gGL.glTexParameteri = &Parameter;
  gGL.glTexParameterf = &ParameterF;
  gGL.glGenerateMipmap = &Generate;
  gGL.glGetError = &NoError;
  for (qoz::u32 format = 1; format <= 7; ++format) qoz::sal::GetDeviceRecord().mFormats[format] = 3;
  // Decoded images stay small enough to run many inputs a second.
  qoz::gal::gles20::Caps().mMaxTextureSize = 1024;
  return true;
}

// Buffers given back wait for a present that never comes here.
inline void EndInput() { qoz::gal::gles20::Context().mPendingBufferDeletes.clear(); }

}  // namespace fuzzgal
