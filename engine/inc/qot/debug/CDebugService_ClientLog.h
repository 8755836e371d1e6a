#pragma once
// The debug client's "Log": each "LogLine" of the server (layout in com/debug/CDebugService_ServerLog.h)
// becomes the line "*** <message>". The record is read within its payload: at least the 48-byte
// header, the message's offset inside the text area and its terminator inside the payload.
#include "qot/debug/CDebugService.h"

namespace qoz::qot::dbg {

class CDebugService_ClientLog : public CDebugService_Client {
 public:
  static constexpr u32 kHeaderBytes = 48;
  static constexpr u32 kLineBytes = 30000;

  CDebugService_ClientLog() = default;
  ~CDebugService_ClientLog() override;

  bool Init(CDebugMgr* manager);
  void Shutdown() { Detach(); }

  void OnConnected() override;
  void OnDisconnected() override;
  void OnLogLine(qotNetConnection& from, const u8* bytes, s32 size);

  // The message text of a record, or null when the record does not hold one.
  static const char* ReadMessage(const u8* bytes, s32 size);
  // The last line formatted; empty before the first.
  const char* GetLastLine() const { return mLine; }
  u32 GetLineCount() const { return mLines; }

 private:
  qotNetMsgDesc mLogLine;
  bool mSubscribed = false;
  u32 mLines = 0;
  char mLine[kLineBytes] = {};
};

}  // namespace qoz::qot::dbg
