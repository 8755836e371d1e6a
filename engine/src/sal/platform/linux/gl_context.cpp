// Where the application's GL context is kept for the graphics module to find.
#include <atomic>

#include "sal/gl_context.h"

namespace qoz::sal {

namespace {
std::atomic<IGLContext*> g_mainContext{nullptr};
}  // namespace

void SetMainGLContext(IGLContext* context) { g_mainContext.store(context); }

IGLContext* GetMainGLContext() { return g_mainContext.load(); }

}  // namespace qoz::sal
