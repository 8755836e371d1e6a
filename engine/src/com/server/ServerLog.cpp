#include "com/server/ServerLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "qot/debug/CLogger.h"

namespace qoz::gut {
namespace {

std::mutex gLock;
qot::dbg::CLogger* gSink = nullptr;
// The line being printed, for each stream, until its end comes (a line is printed in pieces at times).
struct TPending {
  char text[qot::dbg::CLogger::kLineBytes] = {};
  u32 length = 0;
};
TPending gPending[2];

void Emit(int which, const char* text) {
  std::FILE* stream = which == 0 ? stdout : stderr;
  std::fputs(text, stream);
  if (which == 1) std::fflush(stream);
  std::lock_guard<std::mutex> hold(gLock);
  if (!gSink) return;
  TPending& line = gPending[which];
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      line.text[line.length] = '\0';
      gSink->LogText(line.text);
      line.length = 0;
    } else if (*p != '\r' && line.length + 1 < sizeof line.text) {
      line.text[line.length++] = *p;
    }
  }
}

void Print(int which, const char* format, va_list args) {
  char text[qot::dbg::CLogger::kLineBytes];
  std::vsnprintf(text, sizeof text, format, args);
  Emit(which, text);
}

}  // namespace

void SetServerLogSink(qot::dbg::CLogger* logger) {
  std::lock_guard<std::mutex> hold(gLock);
  gSink = logger;
  for (TPending& p : gPending) p.length = 0;
}

qot::dbg::CLogger* GetServerLogSink() {
  std::lock_guard<std::mutex> hold(gLock);
  return gSink;
}

void ServerPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Print(0, format, args);
  va_end(args);
}

void ServerErrorf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Print(1, format, args);
  va_end(args);
}

}  // namespace qoz::gut
