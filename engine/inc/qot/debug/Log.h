#pragma once
// The engine's log. A line goes to the program's console as it always did (errors and warnings to
// stderr, the rest to stdout) and, as a record, to the registered loggers (`RegisterLogger`): the
// debug server's "Log" service, the log file of the configuration's "Log" section, the tools
// module's WebSocket "log" lines.
//
// Loggers are chained newest first; each is handed the record and answers the logger to pass it on
// to (its next one), or null to stop there. Records are handed over only on the thread that
// registered the first logger (the main loop's): the loggers send on the main loop's connections
// and share one line buffer, so a line logged on another thread reaches the console only. A line
// logged by a logger while it is handed a record reaches the console only, and a logger removed
// (from any thread) is never handed a record after its removal.
#include "qot/debug/CLogger.h"

namespace qoz::qot::dbg {

// library: as TLogRecord::mLibrary (a module's index shifted left by 8: 14 << 8 for gut, 12 << 8
// for com). The text is cut at 2,047 characters.
void Log(ELogLevel level, u32 library, const char* format, ...) __attribute__((format(printf, 3, 4)));

constexpr u32 kLogLibraryCom = 12u << 8;
constexpr u32 kLogLibraryGut = 14u << 8;

// Loggers registered at most; a registration past them is refused (RegisterLogger answers null).
constexpr u32 kMaxLoggers = 32;
u32 GetLoggerCount();

}  // namespace qoz::qot::dbg
