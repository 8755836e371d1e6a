#pragma once
// The one table through which the back end reaches OpenGL ES. Every call is written QGL(glName)(...):
// it reads the entry from the table (tests may replace entries to see arguments) and first tells the
// call hook the function's name (tests count and record calls through it). Core ES 2.0 entries are the
// library's own; extension entries come from the context and stay null when it lacks them.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "sal/types.h"

// Extension enumerants that not every gl2ext.h spells.
#ifndef GL_MAX_SAMPLES_APPLE
#define GL_MAX_SAMPLES_APPLE 0x8D57
#endif
#ifndef GL_READ_FRAMEBUFFER_APPLE
#define GL_READ_FRAMEBUFFER_APPLE 0x8CA8
#endif
#ifndef GL_DRAW_FRAMEBUFFER_APPLE
#define GL_DRAW_FRAMEBUFFER_APPLE 0x8CA9
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

#define QOZ_GL_CORE_FUNCTIONS(X)                                                                             \
  X(glActiveTexture) X(glAttachShader) X(glBindAttribLocation) X(glBindBuffer) X(glBindFramebuffer)           \
  X(glBindRenderbuffer) X(glBindTexture) X(glBlendFunc) X(glBufferData) X(glBufferSubData)                    \
  X(glCheckFramebufferStatus) X(glClear) X(glClearColor) X(glClearDepthf) X(glClearStencil) X(glColorMask)    \
  X(glCompileShader) X(glCompressedTexImage2D) X(glCreateProgram) X(glCreateShader) X(glCullFace)             \
  X(glDeleteBuffers) X(glDeleteFramebuffers) X(glDeleteProgram) X(glDeleteRenderbuffers) X(glDeleteShader)    \
  X(glDeleteTextures) X(glDepthFunc) X(glDepthMask) X(glDepthRangef) X(glDisable)                             \
  X(glDisableVertexAttribArray) X(glDrawArrays) X(glDrawElements) X(glEnable) X(glEnableVertexAttribArray)    \
  X(glFinish) X(glFlush) X(glFramebufferRenderbuffer) X(glFramebufferTexture2D) X(glFrontFace)                \
  X(glGenBuffers) X(glGenFramebuffers) X(glGenRenderbuffers) X(glGenTextures) X(glGenerateMipmap)             \
  X(glGetActiveAttrib) X(glGetActiveUniform) X(glGetAttribLocation) X(glGetError) X(glGetFramebufferAttachmentParameteriv) X(glGetIntegerv)            \
  X(glGetProgramInfoLog) X(glGetProgramiv) X(glGetRenderbufferParameteriv) X(glGetShaderInfoLog)              \
  X(glGetShaderiv) X(glGetString) X(glGetUniformLocation) X(glHint) X(glIsEnabled) X(glIsRenderbuffer) X(glLinkProgram) X(glPixelStorei)         \
  X(glReadPixels) X(glRenderbufferStorage) X(glScissor) X(glShaderSource) X(glStencilFunc)                    \
  X(glStencilFuncSeparate) X(glStencilOp) X(glStencilOpSeparate) X(glTexImage2D) X(glTexParameterf)           \
  X(glTexParameteri) X(glTexSubImage2D) X(glUniform1f) X(glUniform1fv) X(glUniform1i) X(glUniform2fv)        \
  X(glUniform3fv) X(glUniform4fv) X(glUniformMatrix3fv) X(glUniformMatrix4fv) X(glUseProgram)                \
  X(glVertexAttribPointer) X(glViewport)

#define QOZ_GL_EXTENSION_FUNCTIONS(X)                                                                        \
  X(glGenVertexArraysOES, PFNGLGENVERTEXARRAYSOESPROC)                                                        \
  X(glDeleteVertexArraysOES, PFNGLDELETEVERTEXARRAYSOESPROC)                                                  \
  X(glBindVertexArrayOES, PFNGLBINDVERTEXARRAYOESPROC)                                                        \
  X(glDiscardFramebufferEXT, PFNGLDISCARDFRAMEBUFFEREXTPROC)                                                  \
  X(glRenderbufferStorageMultisampleAPPLE, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEAPPLEPROC)                      \
  X(glResolveMultisampleFramebufferAPPLE, PFNGLRESOLVEMULTISAMPLEFRAMEBUFFERAPPLEPROC)

namespace qoz::gal::gles20 {

struct TGLDispatch {
#define QOZ_GL_CORE_MEMBER(name) decltype(&::name) name = &::name;
  QOZ_GL_CORE_FUNCTIONS(QOZ_GL_CORE_MEMBER)
#undef QOZ_GL_CORE_MEMBER
#define QOZ_GL_EXTENSION_MEMBER(name, type) type name = nullptr;
  QOZ_GL_EXTENSION_FUNCTIONS(QOZ_GL_EXTENSION_MEMBER)
#undef QOZ_GL_EXTENSION_MEMBER
};

extern TGLDispatch gGL;

// Told the name of every GL function the back end calls, before the call; null for none.
using TGLCallHook = void (*)(const char* name);
extern TGLCallHook gGLCallHook;

inline void NoteGLCall(const char* name) {
  if (gGLCallHook) gGLCallHook(name);
}

// Fills the extension entries from the context's loader (null for those it lacks).
void LoadGLExtensions(void* (*getProc)(const char* name, const void* user), const void* user);

}  // namespace qoz::gal::gles20

#define QGL(name) (::qoz::gal::gles20::NoteGLCall(#name), ::qoz::gal::gles20::gGL.name)
