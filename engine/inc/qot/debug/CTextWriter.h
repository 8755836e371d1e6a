#pragma once
// qoz::qot::CTextWriter: the reply of a debug command, a list of short kinded lines (normal lines,
// titles, errors). The line buffers are kept between replies, so answering a command stops
// allocating once they have grown.
//
// The lines are kept here, in the runtime; turning them into a resource belongs to the resource
// module, which defines SaveToFile and ToEditRes: code that calls those links qoz_res.
#include <cstdarg>

#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz {
class resFileId;
namespace res {
class EditRes;
}
}  // namespace qoz

namespace qoz::qot {

class CTextWriter {
 public:
  enum ELineKind : s32 {
    kLineNone = 0,
    kLineNormal = 1,
    kLineTitle = 2,
    kLineError = 3,
  };
  // Formatted texts longer than this are cut.
  static constexpr u32 kMaxLineChars = 2047;

  // One slot of the line vector. Plain data: the writer owns the texts and frees them itself.
  struct TLineInfo {
    s32 mKind = kLineNone;
    char* mText = nullptr;
    s32 mCapacity = 0;
  };

  CTextWriter() = default;
  ~CTextWriter();
  CTextWriter(const CTextWriter&) = delete;
  CTextWriter& operator=(const CTextWriter&) = delete;

  // A new reply: no line in use; the slots and their buffers stay for reuse.
  void Begin();
  void End() { mActive = 0; }
  // Every slot emptied (kind 0, empty text), none in use.
  void Clear();

  // printf-style; an empty or failed text adds nothing.
  void WriteLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void WriteTitle(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void WriteError(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // At most that many lines per reply (0: no bound); a line past it is dropped and the reply marked
  // cut. Begin and Clear lift the mark, not the bound.
  void SetMaxLines(u32 lines) { mMaxLines = lines; }
  u32 GetMaxLines() const { return mMaxLines; }
  bool WasCut() const { return mCut != 0; }

  bool IsActive() const { return mActive != 0; }
  u32 GetLineCount() const { return u32(mLinesInUse); }
  // Line i of the reply (below GetLineCount).
  const TLineInfo& GetLine(u32 i) const { return mLines[i]; }
  // "None", "Normal", "Tittle", "Error"; "None" for any other kind.
  static const char* GetKindName(s32 kind);

  // The reply as a resource: a root dictionary {"Lines": [{"Type": kind name, "Text": text}, ...]}
  // of the lines in use, in order; lines of kind 0 are left out. (Resource module.)
  bool ToEditRes(res::EditRes& out) const;
  // ToEditRes written as a binary resource file. (Resource module.)
  bool SaveToFile(const resFileId& id) const;

 private:
  void Add(s32 kind, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

  u8 mActive = 0;
  u8 mCut = 0;
  u32 mMaxLines = 0;
  s32 mLinesInUse = 0;
  dtl::vector<TLineInfo> mLines;
};

}  // namespace qoz::qot
