#pragma once
// What the servers print: each text goes to standard output (or standard error) as it always did,
// and, while a server run has its log file open, every whole line of it into that file too.
#include "qot/types.h"

namespace qoz::qot::dbg {
class CLogger;
}

namespace qoz::gut {

// The log file's logger (null: none); it is handed each whole line, without its line end.
void SetServerLogSink(qot::dbg::CLogger* logger);
qot::dbg::CLogger* GetServerLogSink();

// printf to standard output / standard error, and the whole lines to the log.
void ServerPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ServerErrorf(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qoz::gut
