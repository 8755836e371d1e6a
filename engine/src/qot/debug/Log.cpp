#include "qot/debug/Log.h"

#include <cstdarg>
#include <cstdio>

#include "qot/debug/assert.h"
#include "sal/Handle.h"
#include "sal/clock.h"
#include "sal/sync.h"
#include "sal/thread.h"

namespace qoz::qot::dbg {
namespace {

struct TLoggers {
  TLoggers() { sal::MutexCreate(mLock, "Loggers"); }
  salHandle mLock;
  // The newest logger; each one's next is the one registered before it.
  CLogger* mHead = nullptr;
  u32 mCount = 0;
  // The thread that hands records over, taken when the first logger is registered.
  u64 mThread = 0;
  bool mHasThread = false;
};

TLoggers& Loggers() {
  static TLoggers loggers;
  return loggers;
}

// Set while this thread hands a record to the loggers (and holds their lock).
thread_local bool tHanding = false;
thread_local char tLine[CLogger::kLineBytes];
// A line logged while this thread hands one over: the record being handed still reads tLine.
thread_local char tInnerLine[CLogger::kLineBytes];

void Lock(TLoggers& l) {
  if (!tHanding) sal::MutexLock(l.mLock);
}
void Unlock(TLoggers& l) {
  if (!tHanding) sal::MutexUnlock(l.mLock);
}

bool IsRegistered(const TLoggers& l, const CLogger* logger) {
  for (const CLogger* at = l.mHead; at; at = at->GetNext())
    if (at == logger) return true;
  return false;
}

}  // namespace

CLogger* RegisterLogger(CLogger* logger) {
  if (!logger) return nullptr;
  TLoggers& l = Loggers();
  Lock(l);
  CLogger* answer = logger;
  if (IsRegistered(l, logger)) {
  } else if (l.mCount >= kMaxLoggers) {
    answer = nullptr;
  } else {
    logger->SetNext(l.mHead);
    l.mHead = logger;
    ++l.mCount;
    if (!l.mHasThread) {
      l.mThread = sal::ThreadCurrentId();
      l.mHasThread = true;
    }
  }
  Unlock(l);
  return answer;
}

CLogger* UnregisterLogger(CLogger* logger) {
  if (!logger) return nullptr;
  TLoggers& l = Loggers();
  Lock(l);
  bool found = false;
  if (l.mHead == logger) {
    l.mHead = logger->GetNext();
    found = true;
  } else {
    for (CLogger* at = l.mHead; at; at = at->GetNext()) {
      if (at->GetNext() == logger) {
        at->SetNext(logger->GetNext());
        found = true;
        break;
      }
    }
  }
  if (found) {
    logger->SetNext(nullptr);
    // The next first logger names the handing thread again.
    if (--l.mCount == 0) l.mHasThread = false;
  }
  Unlock(l);
  return found ? logger : nullptr;
}

CLogger* GetDefaultLogger() { return nullptr; }

u32 GetLoggerCount() {
  TLoggers& l = Loggers();
  Lock(l);
  const u32 count = l.mCount;
  Unlock(l);
  return count;
}

void Log(ELogLevel level, u32 library, const char* format, ...) {
  if (!format) return;
  char* line = tHanding ? tInnerLine : tLine;
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, CLogger::kLineBytes, format, args);
  va_end(args);
  std::FILE* console = level == kLogError || level == kLogWarning ? stderr : stdout;
  std::fprintf(console, "%s\n", line);
  std::fflush(console);
  if (tHanding) return;
  TLoggers& l = Loggers();
  sal::MutexLock(l.mLock);
  if (l.mHead && l.mHasThread && l.mThread == sal::ThreadCurrentId()) {
    TLogRecord record;
    record.mTime = s64(sal::GetTickMs());
    record.mLevel = level;
    record.mText = tLine;
    record.mLibrary = library;
    tHanding = true;
    // A logger answering one that is not its next could make a ring: the walk is bounded.
    CLogger* at = l.mHead;
    for (u32 hops = 0; at && hops < kMaxLoggers; ++hops) at = at->LogRecord(record);
    tHanding = false;
  }
  sal::MutexUnlock(l.mLock);
}

}  // namespace qoz::qot::dbg
