#include "qot/debug/CTextWriter.h"

#include <cstring>

#include "qot/mem/memory.h"
#include "sal/crt.h"

namespace qoz::qot {

CTextWriter::~CTextWriter() {
  for (TLineInfo& line : mLines)
    if (line.mText) mem::Free(line.mText, nullptr);
  mLines.free_mem();
}

void CTextWriter::Begin() {
  mLinesInUse = 0;
  mCut = 0;
  mActive = 1;
}

void CTextWriter::Clear() {
  for (TLineInfo& line : mLines) {
    line.mKind = kLineNone;
    if (line.mText) line.mText[0] = 0;
  }
  mLinesInUse = 0;
  mCut = 0;
}

const char* CTextWriter::GetKindName(s32 kind) {
  switch (kind) {
    case kLineNormal: return "Normal";
    case kLineTitle: return "Tittle";
    case kLineError: return "Error";
    default: return "None";
  }
}

void CTextWriter::Add(s32 kind, const char* format, va_list args) {
  if (mMaxLines && u32(mLinesInUse) >= mMaxLines) {
    mCut = 1;
    return;
  }
  char text[kMaxLineChars + 1];
  const int formatted = sal::VSPrintf(text, s32(sizeof text), format, args);
  if (formatted <= 0) return;
  const u32 length = u32(formatted) < kMaxLineChars ? u32(formatted) : kMaxLineChars;

  if (u32(mLinesInUse) >= mLines.size() && !mLines.push_back(TLineInfo())) return;
  TLineInfo& line = mLines[u32(mLinesInUse)];
  if (u32(line.mCapacity) < length + 1) {
    char* grown = static_cast<char*>(mem::Alloc(length + 1, 0, nullptr));
    if (!grown) return;
    if (line.mText) mem::Free(line.mText, nullptr);
    line.mText = grown;
    line.mCapacity = s32(length + 1);
  }
  std::memcpy(line.mText, text, length);
  line.mText[length] = 0;
  line.mKind = kind;
  ++mLinesInUse;
}

void CTextWriter::WriteLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Add(kLineNormal, format, args);
  va_end(args);
}

void CTextWriter::WriteTitle(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Add(kLineTitle, format, args);
  va_end(args);
}

void CTextWriter::WriteError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Add(kLineError, format, args);
  va_end(args);
}

}  // namespace qoz::qot
