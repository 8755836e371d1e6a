#pragma once
// The two text dumpers: TEnum walks a locked subtree of a loaded resource, TEditEnum an editable
// subtree. Both collect text in a line buffer and hand finished pieces to WriteLine; a value's
// text is formatted in a scratch buffer shared by all dumpers of the class.
#include <cstdarg>

#include "qot/dtl/vector.h"
#include "qot/streams/IOutputStream.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/IEditResVisitor.h"
#include "res/IResVisitor.h"

namespace qoz::res {

// Which container holds a cell: the first in cell order that lists it as a pair value or an array
// element, and the pair or element index there. Found for every cell in one pass the first time a
// reference needs a path, so that a dump with many references stays linear.
struct THolder {
  static constexpr u32 kNone = 0xFFFFFFFFu;
  u32 mContainer = kNone;
  u32 mStep = 0;
};

// The line buffer and its pieces; N bytes hold N - 1 characters and the terminator.
template <u32 N>
class TDumpLines {
 public:
  static constexpr u32 kSize = N;

  virtual ~TDumpLines() = default;
  // Hands a finished piece of text to the sink.
  virtual void WriteLine(const char* text, u32 length) = 0;

  // Appends to the line without flushing; what does not fit is cut.
  void Dump(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Flushes the line, then hands the formatted text over as a piece of its own.
  void Out(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Flush();

 protected:
  // Appends a value's text, flushing first when it does not fit behind the line.
  void AppendCell(const char* text, u32 length);

  static char lCellDump[N];
  static char lMessage[N];

  char mLine[N] = {};
  u32 mLength = 0;
};

// Collects one value's text in lCellDump, cut at its size.
class TCellText {
 public:
  TCellText(char* buffer, u32 size) : mBuffer(buffer), mSize(size) { mBuffer[0] = 0; }
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const char* Text() const { return mBuffer; }
  u32 Length() const { return mLength; }

 private:
  char* mBuffer;
  u32 mSize;
  u32 mLength = 0;
};

class TEnum : public IResVisitor, public TDumpLines<512> {
 public:
  TEnum(CRes* res, qot::IOutputStream* out, bool binaryContents)
      : mRes(res), mBinaryContents(binaryContents), mOut(out) {}

  bool Begin(const CResData*) override { return true; }
  bool BeginDict(const CResData* cell) override;
  bool EndDict(const CResData* cell) override;
  bool BeginArray(const CResData* cell) override;
  bool EndArray(const CResData* cell) override;
  // Writes the reference's path and keeps the walk out of the target.
  bool BeginRef(const CResData* cell) override;
  bool EndRef(const CResData*) override { return true; }
  bool BeginFunction(const CResData* cell) override;
  bool EndFunction(const CResData* cell) override;
  bool Key(const CResData* cell) override;
  bool Value(const CResData* cell) override;
  bool End() override;

  void WriteLine(const char* text, u32 length) override;

  using TDumpLines<512>::Dump;
  // The cell's value text.
  void Dump(const CResData* cell);

 private:
  bool IsInlineDict(const CResData* cell) const;
  bool IsInlineFunction(const CResData* cell) const;
  bool FindHolders();

  CRes* mRes;
  bool mBlock = true;
  bool mBinaryContents;
  qot::IOutputStream* mOut;
  dtl::vector<THolder> mHolders;
};

class TEditEnum : public IEditResVisitor, public TDumpLines<1024> {
 public:
  TEditEnum() = default;

  bool Begin(const CEditResRef& top) override;
  bool BeginDict(const CEditResRef& cell) override;
  bool EndDict(const CEditResRef& cell) override;
  bool BeginArray(const CEditResRef& cell) override;
  bool EndArray(const CEditResRef& cell) override;
  bool BeginRef(const CEditResRef& cell) override;
  bool EndRef(const CEditResRef&) override { return mPathOk; }
  bool Key(const CEditResRef& cell) override;
  bool Value(const CEditResRef& cell) override;
  bool BeginFunction(const CEditResRef& cell) override;
  bool EndFunction(const CEditResRef& cell) override;
  bool End() override;

  void WriteLine(const char*, u32) override {}
  virtual void IndentIn() {}
  virtual void IndentOut() {}

  using TDumpLines<1024>::Dump;
  void Dump(const CEditResRef& cell);

 protected:
  bool IsInlineDict(const CEditResRef& cell) const;
  bool IsInlineFunction(const CEditResRef& cell) const;
  bool FindHolders(const EditRes& edit);

  bool mBlock = true;
  CEditResRef mTop;
  bool mBinaryContents = false;
  qot::IOutputStream* mOut = nullptr;
  // False once a reference's path could not be found: the dump stops there.
  bool mPathOk = true;
  dtl::vector<THolder> mHolders;
};

}  // namespace qoz::res
