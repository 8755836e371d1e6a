#include "qot/debug/CFileLogger.h"

#include "qot/io/CFileSystem.h"
#include "qot/io/IFileSystem.h"
#include "sal/crt.h"

namespace qoz::qot::dbg {

CFileLogger::CFileLogger(const io::CFileId& file, const char* mask, bool forward)
    : mStream(io::OpenWrite(file, io::kOpenWriteAppend)), mMask(mask), mForward(forward) {}

CFileLogger::~CFileLogger() {
  if (mStream) io::CloseWrite(mStream);
  mStream = nullptr;
  mMask.free_mem();
}

void CFileLogger::WriteLine(const char* text, u32 length) {
  if (!mStream) return;
  mStream->Write(text, length);
  mStream->Write("\r\n", 2);
}

bool CFileLogger::Passes(const TLogRecord& record) const {
  if (mMask.empty()) return true;
  if (record.mCategoryLength != mMask.size()) return false;
  // Stops at the text's end, so a record whose text is shorter than its category simply differs.
  return sal::StrICmp(record.mText ? record.mText : "", mMask.c_str(), s32(mMask.size())) == 0;
}

CLogger* CFileLogger::LogText(const char* text) {
  if (mMask.empty()) return mNext;
  const char* line = text ? text : "";
  WriteLine(line, sal::StrLen(line));
  return mForward ? mNext : nullptr;
}

CLogger* CFileLogger::LogRecord(const TLogRecord& record) {
  if (!Passes(record)) return mNext;
  const char* line = FormatRecordLine(record);
  WriteLine(line, sal::StrLen(line));
  return mForward ? mNext : nullptr;
}

}  // namespace qoz::qot::dbg
