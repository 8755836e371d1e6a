#include "com/debug/CDebugService_ServerLog.h"

#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"
#include "sal/crt.h"

namespace qoz::qot::dbg {

namespace {

void PutU32(u8* at, u32 value) {
  for (u32 i = 0; i < 4; ++i) at[i] = u8(value >> (8 * i));
}

u32 Length(const char* text, u32 most) {
  u32 length = 0;
  while (text && length < most && text[length]) ++length;
  return length;
}

}  // namespace

CDebugService_ServerLog::~CDebugService_ServerLog() { CDebugService_ServerLog::Detach(); }

bool CDebugService_ServerLog::Init(CDebugMgr* manager) {
  Detach();
  if (!CDebugService_Server::Attach(manager, HashStringNS("Log"), true)) {
    Detach();
    return false;
  }
  mLogLine = GetMsgDesc("LogLine", nullptr);
  mLogger = cfg::CreateObject<CDbgServLogger>(0, cfg::TMemoryMonitorInfo(), this);
  if (mLogger) RegisterLogger(mLogger);
  return true;
}

void CDebugService_ServerLog::Detach() {
  if (mLogger) {
    UnregisterLogger(mLogger);
    cfg::DestroyObject(0, mLogger);
    mLogger = nullptr;
  }
  mLogLine = qotNetMsgDesc();
  CDebugService_Server::Detach();
}

const char* CDebugService_ServerLog::GetLibraryName(u32 library) {
  static const char* const kNames[] = {"unknown", "qot", "sal", "dtl", "gla", "numeric", "phy", "gal",
                                       "gfx",     "anm", "res", "gui", "com", "snd",     "gut", "dnl"};
  const u32 index = library >> 8;
  if (index < 16) return kNames[index];
  if (index == 4097) return "3rd party: unknown";
  if (index == 4098) return "3rd party: zlib";
  return (library & 0xF0000000u) ? "application" : "(no QozLibToStr)";
}

void CDebugService_ServerLog::GetLevelColour(u32 level, u8 rgb[3]) {
  static const u8 kColours[][3] = {{0, 0, 0}, {0, 0, 192}, {255, 0, 0}, {255, 190, 50}, {0, 170, 0}, {65, 65, 65}};
  const u8* colour = level < 6 ? kColours[level] : kColours[0];
  rgb[0] = colour[0];
  rgb[1] = colour[1];
  rgb[2] = colour[2];
}

u32 CDebugService_ServerLog::BuildRecord(const TLogRecord& record, u8* out) {
  sal::MemSet(out, 0, kHeaderBytes);
  const char* message = CLogger::FormatTextLine(record, true);
  const char* library = GetLibraryName(record.mLibrary);
  // The three texts with their terminators share the area; the message is at most 2,047
  // characters, and the second text gives way to it and to the (short) library name.
  const u32 messageLength = Length(message, CLogger::kLineBytes - 1);
  const u32 left = kTextAreaBytes - (messageLength + 1);
  const u32 libraryLength = Length(library, left - 2);
  const u32 secondLength = Length(record.mSecondText, left - libraryLength - 2);
  u8* text = out + kHeaderBytes;
  sal::MemCopy(text, message, messageLength);
  text[messageLength] = 0;
  if (secondLength) sal::MemCopy(text + messageLength + 1, record.mSecondText, secondLength);
  text[messageLength + 1 + secondLength] = 0;
  const u32 libraryOffset = messageLength + secondLength + 2;
  sal::MemCopy(text + libraryOffset, library, libraryLength);
  text[libraryOffset + libraryLength] = 0;

  PutU32(out + 0, libraryLength);
  PutU32(out + 4, libraryOffset);
  PutU32(out + 8, messageLength);
  PutU32(out + 12, 0);
  PutU32(out + 16, record.mValue);
  PutU32(out + 20, secondLength);
  PutU32(out + 24, messageLength + 1);
  u8 rgb[3];
  GetLevelColour(record.mLevel, rgb);
  out[28] = rgb[0];
  out[29] = rgb[1];
  out[30] = rgb[2];
  const u64 time = u64(record.mTime);
  PutU32(out + 32, u32(time));
  PutU32(out + 36, u32(time >> 32));
  return kHeaderBytes + 3 + messageLength + secondLength + libraryLength;
}

void CDebugService_ServerLog::Send(const TLogRecord& record) {
  u8 bytes[kRecordBytes];
  const u32 length = BuildRecord(record, bytes);
  SendRawToAll(mLogLine, bytes, s32(length), 0);
}

CLogger* CDebugService_ServerLog::CDbgServLogger::LogText(const char*) { return mNext; }

CLogger* CDebugService_ServerLog::CDbgServLogger::LogRecord(const TLogRecord& record) {
  // Whatever logs while a line goes out (the network layer, say) is dropped, not sent inside it.
  if (mBusy || !mService) return mNext;
  mBusy = true;
  mService->Send(record);
  mBusy = false;
  return mNext;
}

}  // namespace qoz::qot::dbg
