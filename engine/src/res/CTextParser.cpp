#include "CTextParser.h"

#include <cstdarg>
#include <cstring>

#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::res {
namespace {

using TId = qot::HashStringNS;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
u32 HexValue(char c) {
  if (IsDigit(c)) return u32(c - '0');
  if (c >= 'a' && c <= 'f') return u32(c - 'a' + 10);
  return u32(c - 'A' + 10);
}
bool IsIdChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == ':'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

const char kStrideMessage[] = "Error parsing binarray reading stride. Invalid decimal number";
const char kBinArrayMessage[] = "Error parsing BinArray";

}  // namespace

bool ParseTextToEditRes(qot::IInputStream* stream, EditRes& res, TTextParseError* error) {
  CTextParser parser;
  const bool ok = parser.Parse(stream, res);
  if (error) *error = parser.GetError();
  return ok;
}

bool CTextParser::Parse(qot::IInputStream* stream, EditRes& res) {
  mRes = &res;
  if (!mScanner.Open(stream)) {
    Report("No text to parse");
    return false;
  }
  CEditResRef root = res.GetRoot();
  // The text replaces whatever the root held.
  TEditCell* rootCell = root.GetCell();
  if (!rootCell || !res.DetachChildren(0) || !rootCell->SetType(TYPE_NULL, 0, 0, 0)) {
    Report("Error parsing value in %u:%u", mScanner.GetLine(), mScanner.GetPosition());
    return false;
  }
  if (!Value(root)) return false;

  // Paths are checked once the whole tree stands: a path may lead to what comes after it.
  for (u32 i = 0; i < mRefs.size(); ++i) {
    const TEditCell* ref = res.GetCell(mRefs[i]);
    const TEditCell* path = ref && ref->mChildCount ? res.GetCell(ref->mChildren[0]) : nullptr;
    if (!path || path->mCount == 0) continue;  // an empty path designates the root
    if (res.ResolveRef(mRefs[i], false) == 0) Report("Path doesn't found");
  }
  if (mFailed) return false;
  // Where the value ended: a caller that wraps text of its own around a value sees what came after.
  mError.mLine = mScanner.GetLine();
  mError.mPosition = mScanner.GetPosition();
  return true;
}

// ---- reporting ----

void CTextParser::Fail() {
  if (!mFailed) {
    mError.mLine = mScanner.GetLine();
    mError.mPosition = mScanner.GetPosition();
  }
  mFailed = true;
}

void CTextParser::Report(const char* format, ...) {
  Fail();
  va_list args;
  va_start(args, format);
  sal::VSPrintf(mError.mMessage, s32(sizeof mError.mMessage), format, args);
  va_end(args);
  mHasMessage = true;
}

void CTextParser::ReportIfQuiet(const char* message) {
  if (mHasMessage) Fail();
  else Report("%s", message);
}

CTextParser::EMatch CTextParser::Stored(bool ok) {
  if (ok) return kMatch;
  Fail();
  return kFailed;
}

CEditResRef CTextParser::NewCell() { return mRes->NewCell(TYPE_NULL); }

// ---- blanks ----

void CTextParser::SkipBlanks() {
  for (;;) {
    const char c = mScanner.Peek();
    if (c == 0) return;
    if (c == '/') {
      const char next = mScanner.Peek(1);
      if (next == '/') {
        while (mScanner.Peek() != 0 && mScanner.Peek() != '\n') mScanner.Advance(1);
        continue;
      }
      if (next == '*') {
        mScanner.Advance(2);
        for (;;) {
          const char d = mScanner.Peek();
          if (d == 0) return;
          if (d == '*' && mScanner.Peek(1) == '/') {
            mScanner.Advance(2);
            break;
          }
          mScanner.Advance(1);
        }
        continue;
      }
      return;
    }
    const u8 b = u8(c);
    if (b >= u8('!') && b <= u8('~')) return;
    mScanner.Advance(1);
  }
}

// ---- values ----

bool CTextParser::Value(const CEditResRef& cell) {
  if (mFailed) return false;
  SkipBlanks();
  const u32 line = mScanner.GetLine();
  const u32 position = mScanner.GetPosition();
  if (mDepth >= kMaxTextDepth) {
    Report("Error parsing value in %u:%u: nested deeper than %u levels", line, position, kMaxTextDepth);
    return false;
  }
  ++mDepth;
  using TForm = EMatch (CTextParser::*)(const CEditResRef&);
  static constexpr TForm kForms[] = {
      &CTextParser::Null,        &CTextParser::BinArray,  &CTextParser::Dict,      &CTextParser::Array,
      &CTextParser::IdValue,     &CTextParser::UIntValue, &CTextParser::FileIdValue, &CTextParser::FloatValue,
      &CTextParser::Reference,   &CTextParser::String,    &CTextParser::IntValue,  &CTextParser::Function,
      &CTextParser::NumericArray,
  };
  EMatch match = kNoMatch;
  for (TForm form : kForms) {
    match = (this->*form)(cell);
    if (match != kNoMatch) break;
  }
  --mDepth;
  if (match == kNoMatch) Report("Error parsing value in %u:%u", line, position);
  return !mFailed;
}

bool CTextParser::Key(const CEditResRef& cell) {
  if (mFailed) return false;
  SkipBlanks();
  using TForm = EMatch (CTextParser::*)(const CEditResRef&);
  static constexpr TForm kForms[] = {
      &CTextParser::IdValue,    &CTextParser::UIntValue, &CTextParser::FileIdValue,
      &CTextParser::FloatValue, &CTextParser::String,    &CTextParser::IntValue,
  };
  for (TForm form : kForms) {
    const EMatch match = (this->*form)(cell);
    if (match == kMatch) return true;
    if (match == kFailed) return false;
  }
  return false;
}

CTextParser::EMatch CTextParser::Null(const CEditResRef& cell) {
  static const char kNull[] = "null";
  for (u32 i = 0; i < 4; ++i)
    if (Lower(mScanner.Peek(i)) != kNull[i]) return kNoMatch;
  mScanner.Advance(4);
  return Stored(CEditResRef(cell).SetType(TYPE_NULL));
}

CTextParser::EMatch CTextParser::BinArray(const CEditResRef& cell) {
  if (mScanner.Peek() != '[' || mScanner.Peek(1) != '!') return kNoMatch;
  mScanner.Advance(2);
  SkipBlanks();
  if (!IsDigit(mScanner.Peek())) {
    Report(kStrideMessage);
    Report(kBinArrayMessage);
    return kFailed;
  }
  u32 width = 0;
  while (IsDigit(mScanner.Peek())) {
    const u32 digit = u32(mScanner.Peek() - '0');
    width = width > (0xFFFFFFFFu - digit) / 10 ? 0xFFFFFFFFu : width * 10 + digit;
    mScanner.Advance(1);
  }
  const char after = mScanner.Peek();
  if (after == '.' || IsLetter(after)) {
    Report(kStrideMessage);
    Report("Error parsing stride");
    Report(kBinArrayMessage);
    return kFailed;
  }
  // Element widths are stored in one byte.
  if (width == 0 || width > 255) {
    Report(kBinArrayMessage);
    return kFailed;
  }
  mBytes.clear();
  mBytes.reserve(64 * 1024);
  for (;;) {
    SkipBlanks();
    const char c = mScanner.Peek();
    if (c == ']') {
      mScanner.Advance(1);
      break;
    }
    const char d = c ? mScanner.Peek(1) : 0;
    if (c == 0 || (IsHex(c) && d == 0)) {
      Report("Can't ensure data");
      Report(kBinArrayMessage);
      return kFailed;
    }
    if (!IsHex(c) || !IsHex(d)) {
      Report(kBinArrayMessage);
      return kFailed;
    }
    if (!mBytes.push_back(u8(HexValue(c) << 4 | HexValue(d)))) {
      Report(kBinArrayMessage);
      return kFailed;
    }
    mScanner.Advance(2);
  }
  const u32 size = mBytes.size();
  if (size % width != 0) {
    Report("Data size isn't multiple of stride. Data size: %d. Stride: %d", s32(size), s32(width));
    Report(kBinArrayMessage);
    return kFailed;
  }
  if (!CEditResRef(cell).SetVal<res::BinArray>(res::BinArray(mBytes.data(), width, size / width))) {
    Report(kBinArrayMessage);
    return kFailed;
  }
  return kMatch;
}

CTextParser::EMatch CTextParser::Dict(const CEditResRef& cell) {
  const char open = mScanner.Peek();
  const u32 line = mScanner.GetLine();
  char close;
  if (open == '{') {
    close = '}';
    mScanner.Advance(1);
  } else if (open == '[') {
    mScanner.SaveState();
    mScanner.Advance(1);
    SkipBlanks();
    if (mScanner.Peek() != '.') {
      mScanner.RestoreState();
      return kNoMatch;
    }
    mScanner.DropState();
    close = ']';
  } else {
    return kNoMatch;
  }
  CEditResRef dict(cell);
  if (!dict.DetachChildren() || !dict.SetType(TYPE_DICT)) return Stored(false);
  for (;;) {
    SkipBlanks();
    const char c = mScanner.Peek();
    if (c == close) {
      mScanner.Advance(1);
      return kMatch;
    }
    if (c == 0) {
      Report("Error parsing dictionary (starts at line %d): end of file with no closing '%c' found!", s32(line), close);
      return kFailed;
    }
    if (c != '.') {
      Report("Error parsing dictionary. '.' character missing");
      return kFailed;
    }
    mScanner.Advance(1);
    const CEditResRef key = NewCell();
    const CEditResRef value = NewCell();
    if (key.IsEmpty() || value.IsEmpty() || !Key(key) || !Value(value) || !dict.AddPairCells(key, value)) {
      ReportIfQuiet("Error parsing dictionary");
      return kFailed;
    }
  }
}

CTextParser::EMatch CTextParser::Array(const CEditResRef& cell) {
  if (mScanner.Peek() != '[') return kNoMatch;
  const u32 line = mScanner.GetLine();
  const u32 position = mScanner.GetPosition();
  mScanner.Advance(1);
  CEditResRef array(cell);
  if (!array.DetachChildren() || !array.SetType(TYPE_ARRAY)) return Stored(false);
  for (;;) {
    SkipBlanks();
    const char c = mScanner.Peek();
    if (c == ']') {
      mScanner.Advance(1);
      return kMatch;
    }
    if (c == '}') {
      Report("Error parsing array at %d:%d: dictionary closing '}' found!", s32(line), s32(position));
      return kFailed;
    }
    const CEditResRef element = NewCell();
    if (element.IsEmpty() || !Value(element) || !array.AddCell(element)) {
      if (!mHasMessage) Report("Error parsing array at %d:%d:", s32(line), s32(position));
      Fail();
      return kFailed;
    }
  }
}

CTextParser::EMatch CTextParser::ScanId(TId* out) {
  const char first = mScanner.Peek();
  if (first == '\'') {
    u32 n = 1;
    for (;; ++n) {
      const char c = mScanner.Peek(n);
      if (c == 0) return kNoMatch;
      if (c == '\'') break;
    }
    // Everything up to the closing quote is in the buffer now.
    *out = TId(mScanner.GetText() + 1, n - 1);
    mScanner.Advance(n + 1);
    return kMatch;
  }
  if (!IsLetter(first) && first != '_') return kNoMatch;
  u32 n = 1;
  while (IsIdChar(mScanner.Peek(n))) ++n;
  const char after = mScanner.Peek(n);
  const bool ends = after == ' ' || after == '\t' || after == '\n' || after == '(' || after == ')' || after == '[' ||
                    after == ']' || after == '{' || after == '}' || (after == '\r' && mScanner.Peek(n + 1) == '\n');
  if (!ends) {
    mScanner.Advance(n);
    // The end of the input has no character to show.
    if (after == 0)
      Report("Error parsing ID. '' isn't a valid ID char. Only alphanumeric chars, '_' and ':' are valids for IDs. "
             "Enclosure id with single brackets to use other chars.");
    else
      Report("Error parsing ID. '%c' isn't a valid ID char. Only alphanumeric chars, '_' and ':' are valids for IDs. "
             "Enclosure id with single brackets to use other chars.",
             after);
    return kFailed;
  }
  *out = TId(mScanner.GetText(), n);
  mScanner.Advance(n);
  return kMatch;
}

CTextParser::EMatch CTextParser::IdValue(const CEditResRef& cell) {
  TId id;
  const EMatch match = ScanId(&id);
  if (match != kMatch) return match;
  return Stored(CEditResRef(cell).SetVal<TId>(id));
}

u32 CTextParser::ScanDecimal() {
  u32 value = 0;
  while (IsDigit(mScanner.Peek())) {
    value = value * 10 + u32(mScanner.Peek() - '0');  // wraps modulo 2^32
    mScanner.Advance(1);
  }
  return value;
}

// An integer ends at anything but a '.' (then it was a float: the saved state is restored) or a
// letter (then it was the start of an id).
CTextParser::EMatch CTextParser::EndInteger() {
  const char after = mScanner.Peek();
  if (after == '.') {
    mScanner.RestoreState();
    return kNoMatch;
  }
  mScanner.DropState();
  if (IsLetter(after)) {
    Report("Invalid number, could be a Id");
    return kFailed;
  }
  return kMatch;
}

CTextParser::EMatch CTextParser::ScanUInt(u32* out) {
  if (!IsDigit(mScanner.Peek())) return kNoMatch;
  mScanner.SaveState();
  u32 value = 0;
  if (mScanner.Peek() == '0' && mScanner.Peek(1) == 'x') {
    mScanner.Advance(2);
    if (!IsHex(mScanner.Peek())) {
      mScanner.DropState();
      Report("Invalid hexadecimal number");
      return kFailed;
    }
    while (IsHex(mScanner.Peek())) {
      value = value << 4 | HexValue(mScanner.Peek());
      mScanner.Advance(1);
    }
  } else {
    value = ScanDecimal();
  }
  const EMatch end = EndInteger();
  if (end == kMatch) *out = value;
  return end;
}

CTextParser::EMatch CTextParser::UIntValue(const CEditResRef& cell) {
  u32 value = 0;
  const EMatch match = ScanUInt(&value);
  if (match != kMatch) return match;
  return Stored(CEditResRef(cell).SetVal<u32>(value));
}

CTextParser::EMatch CTextParser::ScanInt(s32* out) {
  const char sign = mScanner.Peek();
  if (sign != '+' && sign != '-') return kNoMatch;
  mScanner.SaveState();
  mScanner.Advance(1);
  if (!IsDigit(mScanner.Peek())) {
    mScanner.DropState();
    Report("Error parsing signed number");
    return kFailed;
  }
  const u32 value = ScanDecimal();
  const EMatch end = EndInteger();
  if (end == kMatch) *out = s32(sign == '-' ? 0u - value : value);
  return end;
}

CTextParser::EMatch CTextParser::IntValue(const CEditResRef& cell) {
  s32 value = 0;
  const EMatch match = ScanInt(&value);
  if (match != kMatch) return match;
  return Stored(CEditResRef(cell).SetVal<s32>(value));
}

CTextParser::EMatch CTextParser::ScanFloat(float* out) {
  u32 n = 0;
  const char sign = mScanner.Peek();
  if (sign == '+' || sign == '-') n = 1;
  if (!IsDigit(mScanner.Peek(n))) return kNoMatch;
  // Double precision throughout, one rounding to float at the end; fraction digits past the
  // nineteenth cannot change a float.
  double whole = 0;
  while (IsDigit(mScanner.Peek(n))) {
    whole = whole * 10 + (mScanner.Peek(n) - '0');
    ++n;
  }
  if (mScanner.Peek(n) != '.') return kNoMatch;
  ++n;
  u64 fraction = 0;
  double scale = 1;
  u32 digits = 0;
  while (IsDigit(mScanner.Peek(n))) {
    if (digits < 19) {
      fraction = fraction * 10 + u64(mScanner.Peek(n) - '0');
      scale *= 10;
      ++digits;
    }
    ++n;
  }
  double value = whole + double(fraction) / scale;
  if (sign == '-') value = -value;
  mScanner.Advance(n);
  *out = float(value);
  return kMatch;
}

CTextParser::EMatch CTextParser::FloatValue(const CEditResRef& cell) {
  float value = 0;
  const EMatch match = ScanFloat(&value);
  if (match != kMatch) return match;
  return Stored(CEditResRef(cell).SetVal<float>(value));
}

CTextParser::EMatch CTextParser::FileIdValue(const CEditResRef& cell) {
  if (mScanner.Peek() != '@' || mScanner.Peek(1) != '"') return kNoMatch;
  mScanner.Advance(2);
  mText.clear();
  for (;;) {
    const char c = mScanner.Peek();
    if (c == 0) {
      Report("Error parsing file while searching for \"");
      return kFailed;
    }
    mScanner.Advance(1);
    if (c == '"') break;
    if (!mText.push_back(c)) return Stored(false);
  }
  if (!mText.push_back(0)) return Stored(false);
  return Stored(CEditResRef(cell).SetVal<resFileId>(resFileId(mText.data())));
}

CTextParser::EMatch CTextParser::Reference(const CEditResRef& cell) {
  if (mScanner.Peek() != '>' || mScanner.Peek(1) != '[') return kNoMatch;
  mScanner.Advance(2);
  CEditResRef path = mRes->NewCell(TYPE_ARRAY);
  bool ok = !path.IsEmpty();
  while (ok) {
    SkipBlanks();
    if (mScanner.Peek() == ']') {
      mScanner.Advance(1);
      break;
    }
    const CEditResRef step = NewCell();
    ok = !step.IsEmpty() && Value(step) && path.AddCell(step);
  }
  // Read from the root, as every path of the text is.
  CEditResRef ref(cell);
  ok = ok && ref.SetType(TYPE_REF);
  if (ok) {
    ref.GetCell()->mValue = 0;
    ok = ref.AddCell(path) && mRefs.push_back(ref.index);
  }
  if (!ok) {
    Report("Error parsing internal reference");
    return kFailed;
  }
  return kMatch;
}

CTextParser::EMatch CTextParser::String(const CEditResRef& cell) {
  if (mScanner.Peek() != '"') return kNoMatch;
  mScanner.Advance(1);
  mText.clear();
  for (;;) {
    const char c = mScanner.Peek();
    if (c == 0) {
      Report("Error parsing string while searching for \"");
      return kFailed;
    }
    if (c == '"') {
      mScanner.Advance(1);
      break;
    }
    bool pushed;
    if (c == '\\') {
      const char next = mScanner.Peek(1);
      if (next == 0) {
        Report("Error parsing string while searching for \"");
        return kFailed;
      }
      pushed = mText.push_back(next) != nullptr;
      mScanner.Advance(2);
    } else if (c == '\n' || c == '\r') {
      // Line breaks are kept as carriage return and line feed; a lone carriage return as it is.
      const bool pair = c == '\r' && mScanner.Peek(1) == '\n';
      if (c == '\r' && !pair) {
        if (mScanner.Peek(1) == 0) {
          Report("Can't ensure line");
          return kFailed;
        }
        pushed = mText.push_back('\r') != nullptr;
        mScanner.Advance(1);
      } else {
        pushed = mText.push_back('\r') && mText.push_back('\n');
        mScanner.Advance(pair ? 2 : 1);
        if (mScanner.Peek() == 0) {
          Report("Can't ensure line");
          return kFailed;
        }
      }
    } else {
      pushed = mText.push_back(c) != nullptr;
      mScanner.Advance(1);
    }
    if (!pushed) return Stored(false);
  }
  return Stored(CEditResRef(cell).SetVal<StrData>(StrData(mText.data(), mText.size())));
}

CTextParser::EMatch CTextParser::Function(const CEditResRef& cell) {
  if (mScanner.Peek() != '(') return kNoMatch;
  mScanner.Advance(1);
  SkipBlanks();
  TId name;
  const EMatch match = ScanId(&name);
  if (match == kFailed) return kFailed;
  if (match == kNoMatch) {
    Report("Error parsing function ID");
    return kFailed;
  }
  CEditResRef fn(cell);
  if (!fn.DetachChildren() || !fn.SetVal<FnHnd>(FnHnd(name))) return Stored(false);
  for (;;) {
    SkipBlanks();
    if (mScanner.Peek() == ')') {
      mScanner.Advance(1);
      return kMatch;
    }
    const CEditResRef argument = NewCell();
    if (argument.IsEmpty() || !Value(argument) || !fn.AddCell(argument)) {
      Report("Error parsing function");
      return kFailed;
    }
  }
}

CTextParser::EMatch CTextParser::NumericArray(const CEditResRef& cell) {
  if (mScanner.Peek() != '<') return kNoMatch;
  mScanner.SaveState();
  mScanner.Advance(1);
  mWords.clear();
  // The first element decides the kind: unsigned, else signed, else float.
  u32 type = TYPE_UINT;
  SkipBlanks();
  if (mScanner.Peek() != '>') {
    u32 word = 0;
    EMatch match = ScanUInt(&word);
    if (match == kNoMatch) {
      type = TYPE_INT;
      s32 i = 0;
      match = ScanInt(&i);
      word = u32(i);
    }
    if (match == kNoMatch) {
      type = TYPE_FLOAT;
      float f = 0;
      match = ScanFloat(&f);
      std::memcpy(&word, &f, 4);
    }
    if (match == kNoMatch) {
      mScanner.RestoreState();
      return kNoMatch;
    }
    if (match == kFailed || !mWords.push_back(word)) {
      mScanner.DropState();
      Report("Error parsing array");
      return kFailed;
    }
  }
  mScanner.DropState();
  for (;;) {
    SkipBlanks();
    if (mScanner.Peek() == '>') {
      mScanner.Advance(1);
      break;
    }
    u32 word = 0;
    EMatch match;
    if (type == TYPE_UINT) {
      match = ScanUInt(&word);
    } else if (type == TYPE_INT) {
      s32 i = 0;
      match = ScanInt(&i);
      word = u32(i);
    } else {
      float f = 0;
      match = ScanFloat(&f);
      std::memcpy(&word, &f, 4);
    }
    if (match != kMatch || !mWords.push_back(word)) {
      Report("Error parsing array");
      return kFailed;
    }
  }
  CEditResRef array(cell);
  bool ok;
  if (type == TYPE_UINT) ok = array.SetPtr<u32>(mWords.data(), mWords.size());
  else if (type == TYPE_INT) ok = array.SetPtr<s32>(reinterpret_cast<const s32*>(mWords.data()), mWords.size());
  else ok = array.SetPtr<float>(reinterpret_cast<const float*>(mWords.data()), mWords.size());
  if (!ok) {
    Report("Error parsing array");
    return kFailed;
  }
  return kMatch;
}

}  // namespace qoz::res
