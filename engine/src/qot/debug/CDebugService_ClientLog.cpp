#include "qot/debug/CDebugService_ClientLog.h"

#include "sal/crt.h"

namespace qoz::qot::dbg {

CDebugService_ClientLog::~CDebugService_ClientLog() {
  CDebugService_ClientLog::OnDisconnected();
  CDebugService::Detach();
}

bool CDebugService_ClientLog::Init(CDebugMgr* manager) {
  if (CDebugService::Attach(manager, HashStringNS("Log"))) return true;
  Detach();
  return false;
}

void CDebugService_ClientLog::OnConnected() {
  if (mSubscribed) return;
  mLogLine = RegisterRawHandler("LogLine", TRawHandler(this, &CDebugService_ClientLog::OnLogLine));
  mSubscribed = true;
}

void CDebugService_ClientLog::OnDisconnected() {
  if (!mSubscribed) return;
  UnregisterRawHandler(mLogLine, TRawHandler(this, &CDebugService_ClientLog::OnLogLine));
  mLogLine = qotNetMsgDesc();
  mSubscribed = false;
}

const char* CDebugService_ClientLog::ReadMessage(const u8* bytes, s32 size) {
  if (!bytes || size < s32(kHeaderBytes)) return nullptr;
  const u32 offset = u32(bytes[12]) | (u32(bytes[13]) << 8) | (u32(bytes[14]) << 16) | (u32(bytes[15]) << 24);
  const u32 area = u32(size) - kHeaderBytes;
  if (offset >= area) return nullptr;
  const u8* text = bytes + kHeaderBytes + offset;
  for (u32 i = 0; i < area - offset; ++i)
    if (text[i] == 0) return reinterpret_cast<const char*>(text);
  return nullptr;
}

void CDebugService_ClientLog::OnLogLine(qotNetConnection&, const u8* bytes, s32 size) {
  const char* message = ReadMessage(bytes, size);
  if (!message) return;
  sal::SPrintf(mLine, s32(kLineBytes), "*** %s", message);
  ++mLines;
}

}  // namespace qoz::qot::dbg
