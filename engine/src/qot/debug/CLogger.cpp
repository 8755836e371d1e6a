#include "qot/debug/CLogger.h"

#include "sal/crt.h"

namespace qoz::qot::dbg {

int gLogIndent = 0;

namespace {

char gLine[CLogger::kLineBytes];

const char* const kLevelNames[] = {
    "[APPLICATION]", "[SYSTEM]     ", "[ERROR]      ", "[WARNING]    ", "[PROGRESS]   ", "[VERBOSE]    ",
};

// Four columns per level; a depth set out of all reason is held to what a line can show.
int IndentWidth() {
  const int depth = gLogIndent;
  if (depth <= 0) return 0;
  return depth > int(CLogger::kLineBytes / 4) ? int(CLogger::kLineBytes) : depth * 4;
}

}  // namespace

const char* CLogger::GetMessage(const TLogRecord& record) {
  const char* text = record.mText ? record.mText : "";
  if (record.mCategoryLength == 0) return text;
  // The category is counted by the logging side; the text is what bounds the skip.
  const u64 skip = u64(record.mCategoryLength) + 2;
  u64 i = 0;
  while (i < skip && text[i] != 0) ++i;
  return text + i;
}

const char* CLogger::FormatRecordLine(const TLogRecord& record) {
  gLine[0] = 0;
  const char* level = record.mLevel < sizeof(kLevelNames) / sizeof(kLevelNames[0]) ? kLevelNames[record.mLevel]
                                                                                     : "UNKNOW";
  char time[64];
  sal::SPrintf(time, s32(sizeof time), "%lld", static_cast<long long>(record.mTime));
  sal::SPrintf(gLine, s32(kLineBytes), "%-12s(%6sms-[%d/%d]):%*s%s", level, time, 0, 0, IndentWidth() + 1, "",
               GetMessage(record));
  gLine[kLineBytes - 1] = 0;
  return gLine;
}

const char* CLogger::FormatTextLine(const TLogRecord& record, bool lineEnd) {
  gLine[0] = 0;
  sal::SPrintf(gLine, s32(kLineBytes), lineEnd ? "%*s%s\r\n" : "%*s%s", IndentWidth(), "", GetMessage(record));
  gLine[kLineBytes - 1] = 0;
  return gLine;
}

}  // namespace qoz::qot::dbg
