#pragma once
// qoz::res::CEditResTextWriter: writes an editable subtree in the text form that the parser reads
// (ParseText.h), laid out for people: one pair per line, containers indented by four spaces per
// level, short arrays and function calls on one line, lines ended by carriage return and line
// feed, and a NUL byte after the last line.
//
// It is a visitor of the depth-first walk. Values that the text form cannot hold make it fail
// rather than write something that reads back as another value: cells of the types without a
// text form, keys other than numbers, strings, ids and file ids, floats that are not finite,
// strings with a NUL, ids with a single quote, file ids with a double quote, and references
// whose targets lie outside the written subtree.
#include "qot/dtl/vector.h"
#include "qot/streams/IOutputStream.h"
#include "res/IEditResVisitor.h"

namespace qoz::res {

class CEditResTextWriter : public IEditResVisitor {
 public:
  explicit CEditResTextWriter(qot::IOutputStream* stream);
  CEditResTextWriter(const CEditResTextWriter&) = delete;
  CEditResTextWriter& operator=(const CEditResTextWriter&) = delete;

  bool Begin(const CEditResRef& top) override;
  bool BeginDict(const CEditResRef& cell) override;
  bool EndDict(const CEditResRef& cell) override;
  bool BeginArray(const CEditResRef& cell) override;
  bool EndArray(const CEditResRef& cell) override;
  bool BeginRef(const CEditResRef& cell) override;
  bool EndRef(const CEditResRef& cell) override;
  bool Key(const CEditResRef& cell) override;
  bool Value(const CEditResRef& cell) override;
  bool BeginFunction(const CEditResRef& cell) override;
  bool EndFunction(const CEditResRef& cell) override;
  bool End() override;

 private:
  struct TOpen {
    CEditResRef mCell;
    bool mMultiLine = false;
  };

  u32 Depth() const { return mStack.size(); }
  const TOpen* Enclosing() const { return mStack.empty() ? nullptr : &mStack.back(); }
  bool InDict() const;
  bool InMultiLine() const;
  bool Push(const CEditResRef& cell, bool multiLine);
  void Pop();

  bool Put(const void* data, u32 n);
  bool Put(const char* text);
  bool Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Indent();
  bool NewLine();
  // The end of a value: a line end in a multi-line container or at the top, else a space.
  bool Separator();

  // A scalar or leaf cell in its text form (no separator after it).
  bool WriteValue(const CEditResRef& cell);
  // A dictionary key or a path step: numbers, strings, ids and file ids only.
  bool WriteKey(const CEditResRef& cell);
  bool WriteId(const char* text, u32 length);
  bool WriteBinArray(const CEditResRef& cell);
  bool WritePath(const CEditResRef& ref);

  qot::IOutputStream* mStream;
  dtl::vector<TOpen> mStack;
  CEditResRef mTop;
  char mBuffer[1024];
};

// Writes the referenced subtree; false for an empty reference, a failed write or a tree the text
// form cannot hold (what was written before stays in the stream).
bool WriteEditResText(qot::IOutputStream* stream, const CEditResRef& ref);

}  // namespace qoz::res
