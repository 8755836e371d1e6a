#pragma once
// Loggers: the sinks of the engine's log system. Each is handed a log record or a plain text line and
// answers the next logger of the chain to pass it on to, or null to stop there. Every logger formats
// its lines with the two formatters here, so the tools read one layout whatever the sink:
//   record line  "%-12s(%6sms-[%d/%d]):%*s%s"   e.g. "[ERROR]      (  1234ms-[0/0]): disk full"
//   text line    "%*s%s"                         indented by 4 x gLogIndent
#include "qot/types.h"

namespace qoz::qot::dbg {

enum ELogLevel : u32 {
  kLogApplication = 0,
  kLogSystem = 1,
  kLogError = 2,
  kLogWarning = 3,
  kLogProgress = 4,
  kLogVerbose = 5,
};

struct TLogRecord {
  s64 mTime = 0;            // milliseconds
  u32 mCategoryLength = 0;  // characters of the category name at the start of mText; 0: none
  u32 mLevel = kLogApplication;
  // With a category: the name, two separator characters, then the message; otherwise the message.
  const char* mText = nullptr;
  // The library that logged: its index shifted left by 8 bits (4097 and 4098 for the outside
  // libraries), or an id of the application's own with some of the top four bits set.
  u32 mLibrary = 0;
  // A text and a value the entry carries beside its message; the log only passes them on.
  const char* mSecondText = nullptr;
  u32 mValue = 0;
};

// The indentation depth of text lines and record messages. Nothing in the engine changes it.
extern int gLogIndent;

class CLogger {
 public:
  // Both formatters write into one 2,048-byte buffer shared by every logger, overwritten by the next
  // call (one thread at a time); longer lines are cut at 2,047 characters.
  static constexpr u32 kLineBytes = 2048;

  CLogger() = default;
  virtual ~CLogger() = default;
  CLogger(const CLogger&) = delete;
  CLogger& operator=(const CLogger&) = delete;

  // Each answers the logger to pass the text or record on to, or null to stop the chain.
  virtual CLogger* LogText(const char* text) = 0;
  virtual CLogger* LogRecord(const TLogRecord& record) = 0;

  CLogger* GetNext() const { return mNext; }
  void SetNext(CLogger* next) { mNext = next; }

  // "[LEVEL]      (  time ms-[0/0]):" and the message, indented; a level above 5 reads "UNKNOW".
  static const char* FormatRecordLine(const TLogRecord& record);
  // The message alone, indented, with "\r\n" when lineEnd is set.
  static const char* FormatTextLine(const TLogRecord& record, bool lineEnd);
  // The record's text after its category name and the two separators (the whole text without a
  // category); a category that claims more than the text holds leaves an empty message.
  static const char* GetMessage(const TLogRecord& record);

 protected:
  CLogger* mNext = nullptr;
};

}  // namespace qoz::qot::dbg
