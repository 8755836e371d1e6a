#include "res/CEditResTextWriter.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

#include "res/EditRes.h"
#include "sal/crt.h"

namespace qoz::res {
namespace {

using TId = qot::HashStringNS;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An id reads back plain only when it has the plain form and does not start like NULL, which
// the parser tries first.
bool IsPlainId(const char* text, u32 length) {
  if (length == 0 || !(IsLetter(text[0]) || text[0] == '_')) return false;
  for (u32 i = 1; i < length; ++i) {
    const char c = text[i];
    if (!(IsLetter(c) || IsDigit(c) || c == '_' || c == ':')) return false;
  }
  if (length >= 4) {
    static const char kNull[] = "null";
    bool null = true;
    for (u32 i = 0; i < 4 && null; ++i) null = (text[i] | 0x20) == kNull[i];
    if (null) return false;
  }
  return true;
}

bool Contains(const char* text, u32 length, char c) { return length && std::memchr(text, c, length) != nullptr; }

// True when an element of the container is a dictionary, an array or a function.
bool HasStructure(const CEditResRef& cell) {
  const TEditCell* c = cell.GetCell();
  for (u32 i = 0; c && i < c->mCount; ++i) {
    const TEditCell* e = cell.res->GetCell(u32(c->Item(i)));
    if (e && (e->mType == TYPE_DICT || e->mType == TYPE_ARRAY || e->mType == TYPE_FUNCTION)) return true;
  }
  return false;
}

}  // namespace

bool WriteEditResText(qot::IOutputStream* stream, const CEditResRef& ref) {
  if (!stream || ref.IsEmpty() || !ref.GetCell()) return false;
  CEditResTextWriter writer(stream);
  return ref.Enumerate(&writer, true);
}

CEditResTextWriter::CEditResTextWriter(qot::IOutputStream* stream) : mStream(stream) { mStack.reserve(16); }

// ---- output ----

bool CEditResTextWriter::Put(const void* data, u32 n) { return n == 0 || (mStream && mStream->Write(data, n) == n); }

bool CEditResTextWriter::Put(const char* text) { return Put(text, u32(std::strlen(text))); }

bool CEditResTextWriter::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = sal::VSPrintf(mBuffer, s32(sizeof mBuffer), format, args);
  va_end(args);
  if (n < 0 || u32(n) >= sizeof mBuffer) return false;
  return Put(mBuffer, u32(n));
}

bool CEditResTextWriter::Indent() {
  static const char kSpaces[] = "                                                                ";
  for (u64 left = u64(Depth()) * 4; left > 0;) {
    const u32 n = left > 64 ? 64 : u32(left);
    if (!Put(kSpaces, n)) return false;
    left -= n;
  }
  return true;
}

bool CEditResTextWriter::NewLine() { return Put("\r\n", 2); }

bool CEditResTextWriter::InDict() const {
  const TOpen* open = Enclosing();
  return open && open->mCell.GetCell() && open->mCell.GetCell()->mType == TYPE_DICT;
}

bool CEditResTextWriter::InMultiLine() const {
  const TOpen* open = Enclosing();
  return open && open->mMultiLine;
}

bool CEditResTextWriter::Separator() { return !Enclosing() || InMultiLine() ? NewLine() : Put(" ", 1); }

bool CEditResTextWriter::Push(const CEditResRef& cell, bool multiLine) {
  TOpen open;
  open.mCell = cell;
  open.mMultiLine = multiLine;
  return mStack.push_back(open) != nullptr;
}

void CEditResTextWriter::Pop() {
  if (!mStack.empty()) mStack.pop_back();
}

// ---- visits ----

bool CEditResTextWriter::Begin(const CEditResRef& top) {
  mTop = top;
  mStack.clear();
  return true;
}

bool CEditResTextWriter::BeginDict(const CEditResRef& cell) {
  if (InDict() && !NewLine()) return false;
  return Indent() && Put("{") && NewLine() && Push(cell, true);
}

bool CEditResTextWriter::EndDict(const CEditResRef&) {
  Pop();
  return Indent() && Put("}") && NewLine();
}

bool CEditResTextWriter::BeginArray(const CEditResRef& cell) {
  const TEditCell* c = cell.GetCell();
  const bool multiLine = c->mCount > 5 || HasStructure(cell);
  const TOpen* open = Enclosing();
  const u32 enclosing = open && open->mCell.GetCell() ? open->mCell.GetCell()->mType : u32(TYPE_NONE);
  if (enclosing == TYPE_ARRAY || enclosing == TYPE_FUNCTION) {
    if (!Indent()) return false;
  } else if (enclosing == TYPE_DICT && multiLine) {
    if (!NewLine() || !Indent()) return false;
  }
  if (!Put("[") || !Push(cell, multiLine)) return false;
  return multiLine ? NewLine() : Put(" ");
}

bool CEditResTextWriter::EndArray(const CEditResRef&) {
  const bool multiLine = InMultiLine();
  Pop();
  if (multiLine && !Indent()) return false;
  return Put("]") && NewLine();
}

bool CEditResTextWriter::BeginFunction(const CEditResRef& cell) {
  const TEditCell* c = cell.GetCell();
  const bool multiLine = c->mCount > 3 || HasStructure(cell);
  const TOpen* open = Enclosing();
  const u32 enclosing = open && open->mCell.GetCell() ? open->mCell.GetCell()->mType : u32(TYPE_NONE);
  if (enclosing == TYPE_ARRAY || enclosing == TYPE_FUNCTION) {
    if (!Indent()) return false;
  } else if (enclosing == TYPE_DICT && multiLine) {
    if (!NewLine() || !Indent()) return false;
  }
  const TId name = cell.res->GetContext().GetFn(c->mWidth).mName;
  if (!Put("( ") || !WriteId(name.c_str(), name.GetLength()) || !Push(cell, multiLine)) return false;
  return multiLine ? NewLine() : Put(" ");
}

bool CEditResTextWriter::EndFunction(const CEditResRef&) {
  const bool multiLine = InMultiLine();
  Pop();
  if (multiLine && !Indent()) return false;
  return Put(")") && NewLine();
}

bool CEditResTextWriter::BeginRef(const CEditResRef&) { return false; }

bool CEditResTextWriter::EndRef(const CEditResRef& cell) { return WritePath(cell) && Separator(); }

bool CEditResTextWriter::Key(const CEditResRef& cell) { return Indent() && Put(".") && WriteKey(cell) && Put(" "); }

bool CEditResTextWriter::Value(const CEditResRef& cell) {
  if (InMultiLine() && !InDict() && !Indent()) return false;
  const TEditCell* c = cell.GetCell();
  if (c && c->mType == TYPE_ARRAY && c->mWidth != 0) {
    if (!WriteBinArray(cell)) return false;
  } else if (!WriteValue(cell)) {
    return false;
  }
  return Separator();
}

bool CEditResTextWriter::End() { return Put("\0", 1); }

// ---- values ----

bool CEditResTextWriter::WriteId(const char* text, u32 length) {
  if (IsPlainId(text, length)) return Put(text, length);
  // A quoted id ends at the next single quote: one inside it cannot be written.
  if (Contains(text, length, '\'')) return false;
  return Put("'") && Put(text, length) && Put("'");
}

bool CEditResTextWriter::WriteKey(const CEditResRef& cell) {
  const TEditCell* c = cell.GetCell();
  if (!c) return false;
  // Only these read back as keys (a function's name reads back as an id).
  const bool scalar = c->mType <= TYPE_FLOAT && c->mWidth == 0;
  const bool key = scalar || c->mType == TYPE_STRING || c->mType == TYPE_ID || c->mType == TYPE_FILEID ||
                   c->mType == TYPE_FUNCTION;
  return key && WriteValue(cell);
}

bool CEditResTextWriter::WriteValue(const CEditResRef& cell) {
  const TEditCell* c = cell.GetCell();
  if (!c) return false;
  EditRes& tree = *cell.res;
  switch (c->mType) {
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT: {
      const bool array = c->mWidth != 0;
      const u32 n = array ? c->mCount : 1;
      if (array && u64(c->mValue) + n > tree.GetNumberCount()) return false;
      const u32* words = array ? tree.GetNumbers() + c->mValue : &c->mValue;
      if (array && !Put("< ")) return false;
      for (u32 i = 0; i < n; ++i) {
        const u32 w = words[i];
        bool ok;
        if (c->mType == TYPE_UINT) {
          ok = Format("%u", w);
        } else if (c->mType == TYPE_INT) {
          ok = Format("%+d", s32(w));
        } else {
          float f;
          std::memcpy(&f, &w, 4);
          // The text form has no spelling for infinities and NaN.
          ok = std::isfinite(f) && Format("%f", double(f));
        }
        if (!ok || (array && !Put(" "))) return false;
      }
      return !array || Put("> ");
    }
    case TYPE_STRING: {
      const StrData s = cell.Val<StrData>();
      if (s.mLength && !s.mStr) return false;
      // A NUL ends the text for the parser.
      if (Contains(s.mStr, s.mLength, 0)) return false;
      if (!Put("\"")) return false;
      // Control characters are escaped too: the parser turns a raw line break into CR LF, and
      // the escaped form reads back as the very byte.
      u32 from = 0;
      for (u32 i = 0; i < s.mLength; ++i) {
        const u8 c = u8(s.mStr[i]);
        if (c != '"' && c != '\\' && c >= 0x20) continue;
        if (!Put(s.mStr + from, i - from) || !Put("\\")) return false;
        from = i;
      }
      return Put(s.mStr + from, s.mLength - from) && Put("\"");
    }
    case TYPE_ID: {
      const TId id = tree.GetContext().GetId(c->mValue);
      return WriteId(id.c_str(), id.GetLength());
    }
    case TYPE_FILEID: {
      // Written as the id was spelled when made, which a case-sensitive file system needs to find it.
      const qot::io::CFileId id = tree.GetContext().GetFileId(c->mValue);
      const qot::io::CPath::TString& folder = id.GetPath().GetString();
      const qot::io::CFileId::TString& name = id.GetName();
      const qot::io::CFileId::TString& extension = id.GetExtension();
      if (Contains(folder.c_str(), folder.GetLength(), '"') || Contains(name.c_str(), name.GetLength(), '"') ||
          Contains(extension.c_str(), extension.GetLength(), '"'))
        return false;
      if (!Put("@\"") || !Put(folder.c_str(), folder.GetLength()) || !Put(name.c_str(), name.GetLength())) return false;
      if (!extension.IsEmpty() && (!Put(".") || !Put(extension.c_str(), extension.GetLength()))) return false;
      return Put("\"");
    }
    case TYPE_FUNCTION: {
      const TId name = tree.GetContext().GetFn(c->mWidth).mName;
      return WriteId(name.c_str(), name.GetLength());
    }
    case TYPE_ARRAY:
      return c->mWidth != 0 && WriteBinArray(cell);
    case TYPE_NULL:
      return Put("NULL");
    default:
      return false;
  }
}

bool CEditResTextWriter::WriteBinArray(const CEditResRef& cell) {
  const BinArray b = cell.Val<BinArray>();
  if (b.mWidth == 0 || (!b.mData && b.GetByteSize())) return false;
  const bool multiLine = InMultiLine();
  if (InDict() && (!NewLine() || !Indent())) return false;
  if (!Put("[!") || !NewLine() || !Format("%u", b.mWidth)) return false;
  if (multiLine ? !(NewLine() && Indent()) : !Put(" ")) return false;
  u32 perLine = b.mCount ? b.mCount : 1;
  if (multiLine) {
    const s64 room = 100 - s64(4) * Depth();
    const s64 n = room / (2 * s64(b.mWidth) + 1);
    perLine = n < 1 ? 1 : u32(n);
  }
  static const char kHex[] = "0123456789abcdef";
  const u8* bytes = static_cast<const u8*>(b.mData);
  for (u32 e = 0; e < b.mCount; ++e) {
    char element[2 * 255];
    for (u32 k = 0; k < b.mWidth; ++k) {
      const u8 byte = bytes[u64(e) * b.mWidth + k];
      element[2 * k] = kHex[byte >> 4];
      element[2 * k + 1] = kHex[byte & 15];
    }
    if (!Put(element, 2 * b.mWidth)) return false;
    const bool lineFull = (e + 1) % perLine == 0;
    if (lineFull ? !(NewLine() && Indent()) : !Put(" ")) return false;
  }
  return NewLine() && Put("]");
}

// The path is found by climbing from the target through the containers that hold it up to the
// top of the written subtree; each cell knows the container that holds it.
bool CEditResTextWriter::WritePath(const CEditResRef& ref) {
  EditRes& tree = *ref.res;
  const u32 top = mTop.index;
  u32 current = tree.ResolveIndex(ref.index, false);
  dtl::vector<u32> steps;  // pairs: kind (0 index, 1 key cell), value
  for (u32 level = 0;; ++level) {
    if (current == top) break;
    const TEditCell* cell = tree.GetCell(current);
    if (current == 0 || level > CEditResRef::kMaxDepth || !cell || cell->mParent < 0) return false;
    const u32 parentIndex = u32(cell->mParent);
    const TEditCell* parent = tree.GetCell(parentIndex);
    if (!parent) return false;
    bool found = false;
    for (u32 i = 0; i < parent->mCount && !found; ++i) {
      if (parent->Item(i) != s32(current)) continue;
      found = true;
      if (parent->mType == TYPE_DICT) {
        const TEditCell* key = tree.GetCell(parent->DictKey(i));
        // An unsigned step selects by position: an unsigned key is reached by its pair's.
        const bool byIndex = key && key->mType == TYPE_UINT && key->mWidth == 0;
        found = steps.push_back(byIndex ? 0u : 1u) && steps.push_back(byIndex ? i : parent->DictKey(i));
      } else {
        found = steps.push_back(0u) && steps.push_back(i);
      }
      if (!found) return false;
    }
    if (!found) return false;
    current = parentIndex;
  }
  if (!Put(">[ ")) return false;
  for (u32 s = steps.size(); s >= 2; s -= 2) {
    const bool ok = steps[s - 2] == 0 ? Format("%u", steps[s - 1]) : WriteKey(CEditResRef(&tree, steps[s - 1]));
    if (!ok || !Put(" ")) return false;
  }
  return Put("]");
}

}  // namespace qoz::res
