#include "gal/gles20/GLDispatch.h"

namespace qoz::gal::gles20 {

TGLDispatch gGL;
TGLCallHook gGLCallHook = nullptr;

void LoadGLExtensions(void* (*getProc)(const char* name, const void* user), const void* user) {
#define QOZ_GL_LOAD_EXTENSION(name, type) gGL.name = reinterpret_cast<type>(getProc ? getProc(#name, user) : nullptr);
  QOZ_GL_EXTENSION_FUNCTIONS(QOZ_GL_LOAD_EXTENSION)
#undef QOZ_GL_LOAD_EXTENSION
}

}  // namespace qoz::gal::gles20
