#pragma once
// qoz::qot::dbg::CFileLogger: appends log lines, each ended by "\r\n", to a file opened through the
// file-system registry for the logger's whole life.
//
// The mask is a category name: with one, only records of that category (same length, case ignored)
// are written and plain text lines are written too; with an empty mask every record is written and
// plain text lines are not. After writing, the chain goes on only when forward is set; what the
// logger did not write always goes on.
#include "qot/debug/CLogger.h"
#include "qot/dtl/string.h"
#include "qot/io/CFileId.h"
#include "qot/streams/IOutputStream.h"

namespace qoz::qot::dbg {

class CFileLogger : public CLogger {
 public:
  // A file that cannot be opened leaves the logger without a stream: it then writes nothing and
  // still answers by the forward rule.
  CFileLogger(const io::CFileId& file, const char* mask, bool forward);
  ~CFileLogger() override;

  CLogger* LogText(const char* text) override;
  CLogger* LogRecord(const TLogRecord& record) override;

  bool IsOpen() const { return mStream != nullptr; }
  const dtl::basic_string<char>& GetMask() const { return mMask; }
  bool GetForward() const { return mForward; }

 private:
  void WriteLine(const char* text, u32 length);
  bool Passes(const TLogRecord& record) const;

  IOutputStream* mStream = nullptr;
  dtl::basic_string<char> mMask;
  bool mForward = true;
};

}  // namespace qoz::qot::dbg
