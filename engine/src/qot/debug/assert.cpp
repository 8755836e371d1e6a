#include "qot/debug/assert.h"

#include <cstdarg>
#include <cstdio>

namespace qoz::qot::dbg {
namespace {

void NullHandler(u8*, int, int, u32, const char*, int, const char*, const char*) {}

TAssertHandler gHandler = &NullHandler;
gfxDebugDrawer* gDebugDraw = nullptr;

// One report buffer per thread: two threads failing at once must not mix their texts.
thread_local char tReportBuffer[1024];

struct TLibrary {
  u32 id;
  const char* name;
};

constexpr TLibrary kLibraries[] = {
    {0, "unknown"}, {1, "qot"},  {2, "sal"}, {3, "dtl"},  {4, "gla"},  {5, "numeric"},
    {6, "phy"},     {7, "gal"},  {8, "gfx"}, {9, "anm"},  {10, "res"}, {11, "gui"},
    {12, "com"},    {13, "snd"}, {14, "gut"}, {15, "dnl"}, {4098, "zlib"}, {1048576, "application"},
};
constexpr u32 kLibraryCount = sizeof(kLibraries) / sizeof(kLibraries[0]);

const TLibrary& Row(u32 index) { return kLibraries[index < kLibraryCount ? index : 0]; }

}  // namespace

void AssertFailed(u8* ignore, int a, int b, u32 library, const char* file, int line, const char* expression,
                  const char* format, ...) {
  TAssertHandler handler = gHandler;
  if (!handler) return;
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(tReportBuffer, sizeof(tReportBuffer), format, args);
    va_end(args);
  } else {
    std::snprintf(tReportBuffer, sizeof(tReportBuffer), "%s", "Assertion failed!");
  }
  handler(ignore, a, b, library, file, line, expression, tReportBuffer);
}

void SetAssertHandler(TAssertHandler handler) { gHandler = handler; }
TAssertHandler GetAssertHandler() { return gHandler; }
TAssertHandler GetDefaultAssertHandler() { return &NullHandler; }

void SetDebugDraw(gfxDebugDrawer* drawer) { gDebugDraw = drawer; }
void ClearDebugDraw(gfxDebugDrawer* drawer) {
  if (gDebugDraw == drawer) gDebugDraw = nullptr;
}
gfxDebugDrawer* GetDebugDraw() { return gDebugDraw; }

u32 GetLibraryCount() { return kLibraryCount; }
u32 GetLibraryCategory(u32 index) { return Row(index).id << 8; }
const char* GetLibraryName(u32 index) { return Row(index).name; }


}  // namespace qoz::qot::dbg
