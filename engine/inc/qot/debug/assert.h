#pragma once
// Assertion reports and the engine-wide debugging globals.
#include "qot/types.h"

namespace qoz {
class gfxDebugDrawer;  // the graphics module's debug-draw interface
}

namespace qoz::qot::dbg {

// ignore: the call site's ignore-all flag, which the handler may set.
using TAssertHandler = void (*)(u8* ignore, int a, int b, u32 library, const char* file, int line,
                                const char* expression, const char* message);

// Formats the message (printf-style, "Assertion failed!" when null) into this thread's
// report buffer and hands it to the installed handler. Never stops the program.
void AssertFailed(u8* ignore, int a, int b, u32 library, const char* file, int line, const char* expression,
                  const char* format, ...) __attribute__((format(printf, 8, 9)));

// The default handler does nothing; tests install their own to see the reports.
void SetAssertHandler(TAssertHandler handler);
TAssertHandler GetAssertHandler();
TAssertHandler GetDefaultAssertHandler();

void SetDebugDraw(gfxDebugDrawer* drawer);
void ClearDebugDraw(gfxDebugDrawer* drawer);
gfxDebugDrawer* GetDebugDraw();

u32 GetLibraryCount();
u32 GetLibraryCategory(u32 index);
const char* GetLibraryName(u32 index);

// The loggers the engine's log hands its records to (qot/debug/Log.h). Register answers the logger
// (null for none, or when kMaxLoggers are registered; a second registration changes nothing);
// Unregister answers it when it was registered, null otherwise. The default logger is none: the
// console lines are written by the log itself.
class CLogger;
CLogger* RegisterLogger(CLogger* logger);
CLogger* UnregisterLogger(CLogger* logger);
CLogger* GetDefaultLogger();

}  // namespace qoz::qot::dbg

// The call-site pattern: each site owns an ignore-all flag and reports only while it is clear.
#define QOZ_ASSERT_LIB(lib, expr, ...)                                                                  \
  do {                                                                                                  \
    static ::qoz::u8 qoz_assert_ignore_ = 0;                                                            \
    if (!qoz_assert_ignore_ && !(expr))                                                                 \
      ::qoz::qot::dbg::AssertFailed(&qoz_assert_ignore_, 0, 1, (lib), __FILE__, __LINE__, #expr, ##__VA_ARGS__); \
  } while (0)

#define QOZ_ASSERT(expr) QOZ_ASSERT_LIB(0u, expr, nullptr)
#define QOZ_ASSERT_MSG(expr, ...) QOZ_ASSERT_LIB(0u, expr, __VA_ARGS__)
