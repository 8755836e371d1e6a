#pragma once
// "Log": the debug server's log service. Its logger turns each log record it is handed into a
// "LogLine" record for the subscribers, kept in the service's ring so that a late subscriber gets
// the last 199. The engine log hands records to no registered logger yet, so the remote log stays
// empty until it does; the logger is complete all the same.
//
// "LogLine": a 48-byte little-endian header, then the text area (message, NUL, second text, NUL,
// library name, NUL): library-name length, its offset, message length, its offset (0), the entry's
// value, second-text length, its offset, red, green, blue, one byte not set, the time in ms (64
// bits), two words 0.
#include "qot/debug/CDebugService.h"
#include "qot/debug/CLogger.h"

namespace qoz::qot::dbg {

class CDebugService_ServerLog : public CDebugService_Server {
 public:
  static constexpr u32 kHeaderBytes = 48;
  static constexpr u32 kTextAreaBytes = 4096;
  static constexpr u32 kRecordBytes = kHeaderBytes + kTextAreaBytes;

  class CDbgServLogger : public CLogger {
   public:
    explicit CDbgServLogger(CDebugService_ServerLog* service) : mService(service) {}
    CLogger* LogText(const char* text) override;
    CLogger* LogRecord(const TLogRecord& record) override;

   private:
    CDebugService_ServerLog* mService;
    bool mBusy = false;
  };

  CDebugService_ServerLog() = default;
  ~CDebugService_ServerLog() override;

  bool Init(CDebugMgr* manager);
  void Detach() override;
  CDbgServLogger* GetLogger() const { return mLogger; }

  // The record of a log entry into `out` (kRecordBytes); answers its length.
  static u32 BuildRecord(const TLogRecord& record, u8* out);
  // "qot", "3rd party: zlib", "application"... for a library id.
  static const char* GetLibraryName(u32 library);
  static void GetLevelColour(u32 level, u8 rgb[3]);

 private:
  void Send(const TLogRecord& record);

  qotNetMsgDesc mLogLine;
  CDbgServLogger* mLogger = nullptr;
};

}  // namespace qoz::qot::dbg
