#pragma once
// qoz::res::CTextParser: the state of one parse of the text form into an editable resource.
// Values go straight into editable cells; an alternative that does not match goes back to the
// scanner state saved before it. The first error stops the whole parse; the messages reported
// while it unwinds replace one another and the last one stays.
#include "CScanner.h"
#include "qot/strings/HashString.h"
#include "qot/dtl/vector.h"
#include "res/CEditResRef.h"
#include "res/ParseText.h"

namespace qoz::res {

class CTextParser {
 public:
  CTextParser() = default;
  CTextParser(const CTextParser&) = delete;
  CTextParser& operator=(const CTextParser&) = delete;

  bool Parse(qot::IInputStream* stream, EditRes& res);
  const TTextParseError& GetError() const { return mError; }

 private:
  enum EMatch { kNoMatch, kMatch, kFailed };

  bool Value(const CEditResRef& cell);
  bool Key(const CEditResRef& cell);
  CEditResRef NewCell();

  EMatch Null(const CEditResRef& cell);
  EMatch BinArray(const CEditResRef& cell);
  EMatch Dict(const CEditResRef& cell);
  EMatch Array(const CEditResRef& cell);
  EMatch IdValue(const CEditResRef& cell);
  EMatch UIntValue(const CEditResRef& cell);
  EMatch FileIdValue(const CEditResRef& cell);
  EMatch FloatValue(const CEditResRef& cell);
  EMatch Reference(const CEditResRef& cell);
  EMatch String(const CEditResRef& cell);
  EMatch IntValue(const CEditResRef& cell);
  EMatch Function(const CEditResRef& cell);
  EMatch NumericArray(const CEditResRef& cell);

  // The bare forms; each leaves the scanner where it was when it does not match.
  EMatch ScanId(qot::HashStringNS* out);
  u32 ScanDecimal();
  EMatch EndInteger();
  EMatch ScanUInt(u32* out);
  EMatch ScanInt(s32* out);
  EMatch ScanFloat(float* out);

  void SkipBlanks();
  // Marks the parse failed; a message replaces the one kept before.
  void Fail();
  void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Only when nothing was reported yet: the inner construct's message is the better one.
  void ReportIfQuiet(const char* message);
  EMatch Stored(bool ok);

  CScanner mScanner;
  EditRes* mRes = nullptr;
  dtl::vector<u32> mRefs;
  dtl::vector<char> mText;
  dtl::vector<u32> mWords;
  dtl::vector<u8> mBytes;
  u32 mDepth = 0;
  bool mFailed = false;
  bool mHasMessage = false;
  TTextParseError mError;
};

}  // namespace qoz::res
