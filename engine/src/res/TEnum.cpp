#include "TEnum.h"

#include <cstring>

#include "res/EditRes.h"
#include "res/ResDump.h"
#include "sal/crt.h"

namespace qoz::res {

template <u32 N>
char TDumpLines<N>::lCellDump[N];
template <u32 N>
char TDumpLines<N>::lMessage[N];

namespace {

// Characters a vsnprintf of size bytes really wrote.
u32 Written(int result, u32 size) {
  if (result < 0 || size == 0) return 0;
  return u32(result) < size ? u32(result) : size - 1;
}

float Float(u32 bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The scalar form of a 32-bit value of numeric type 0, 1 or 2.
void AddScalar(TCellText& text, u32 type, u32 bits) {
  if (type == TYPE_UINT) text.Add("%u ", bits);
  else if (type == TYPE_INT) text.Add("%+d ", s32(bits));
  else text.Add("%f ", double(Float(bits)));
}

void AddArray(TCellText& text, u32 type, const u32* words, u32 count) {
  text.Add("< ");
  for (u32 i = 0; words && i < count; ++i) {
    u32 w;
    std::memcpy(&w, words + i, 4);
    AddScalar(text, type, w);
  }
  text.Add("> ");
}

void AddFileId(TCellText& text, const resFileId& id) {
  text.Add("@\"%s%s.%s\" ", id.GetFolderId().c_str(), id.GetNameId().c_str(), id.GetExtensionId().c_str());
}

// Binary arrays by lines of 16 bytes: 8, four spaces, 8; each line a piece of its own.
template <class TDumper>
void DumpBytes(TDumper& d, const u8* bytes, u32 width, u32 count, bool contents) {
  d.Flush();
  d.Out("[");
  d.Out("bin(%5d,%2d)", count, width);
  if (contents && bytes) {
    const u64 size = u64(width) * count;
    for (u64 line = 0; line < size; line += 16) {
      for (u64 i = line; i < line + 8 && i < size; ++i) d.Dump("%02X ", bytes[i]);
      d.Dump("    ");
      for (u64 i = line + 8; i < line + 16 && i < size; ++i) d.Dump("%02X ", bytes[i]);
      d.Flush();
    }
  }
  d.Flush();
  d.Out("]");
}

}  // namespace

// ---- line buffer ----

template <u32 N>
void TDumpLines<N>::Dump(const char* format, ...) {
  if (mLength >= N - 1) return;
  va_list args;
  va_start(args, format);
  const u32 room = N - mLength;
  mLength += Written(sal::VSPrintf(mLine + mLength, s32(room), format, args), room);
  va_end(args);
}

template <u32 N>
void TDumpLines<N>::Out(const char* format, ...) {
  Flush();
  va_list args;
  va_start(args, format);
  const u32 length = Written(sal::VSPrintf(lMessage, s32(N), format, args), N);
  va_end(args);
  WriteLine(lMessage, length);
}

template <u32 N>
void TDumpLines<N>::Flush() {
  if (mLength) WriteLine(mLine, mLength);
  mLength = 0;
  mLine[0] = 0;
}

template <u32 N>
void TDumpLines<N>::AppendCell(const char* text, u32 length) {
  if (mLength + length > N - 1) Flush();
  if (length > N - 1 - mLength) length = N - 1 - mLength;
  std::memcpy(mLine + mLength, text, length);
  mLength += length;
  mLine[mLength] = 0;
}

void TCellText::Add(const char* format, ...) {
  if (mLength >= mSize - 1) return;
  va_list args;
  va_start(args, format);
  const u32 room = mSize - mLength;
  mLength += Written(sal::VSPrintf(mBuffer + mLength, s32(room), format, args), room);
  va_end(args);
}

// ---- loaded subtrees ----

void TEnum::WriteLine(const char* text, u32 length) {
  if (mOut && length) mOut->Write(text, length);
}

void TEnum::Dump(const CResData* cell) {
  const u32 type = cell->GetType();
  const u32 count = cell->GetCount();
  TCellText text(lCellDump, kSize);
  switch (type) {
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT:
      if (count) AddArray(text, type, reinterpret_cast<const u32*>(mRes->GetPtr(cell->mValue)), count);
      else AddScalar(text, type, cell->mValue);
      break;
    case TYPE_STRING: {
      const char* s = mRes->GetStrPtr(cell->mValue);
      text.Add("\"%s\" ", s ? s : "");
      break;
    }
    case TYPE_ID:
      text.Add("'%s' ", mRes->GetId(cell->mValue).c_str());
      break;
    case TYPE_FILEID:
      AddFileId(text, mRes->GetFileId(cell->mValue));
      break;
    case TYPE_NULL:
      text.Add("NULL ");
      break;
    case TYPE_ARRAY:
      if (cell->IsBinArray()) {
        DumpBytes(*this, cell->GetBinData(*mRes), cell->GetWidth(), count, mBinaryContents);
        return;
      }
      return;
    default:
      return;
  }
  AppendCell(text.Text(), text.Length());
}

bool TEnum::IsInlineDict(const CResData* cell) const {
  if (cell->GetCount() != 1) return false;
  const u32 type = cell->Value(0)->GetType();
  return type != TYPE_DICT && type != TYPE_ARRAY && type != TYPE_FUNCTION;
}

bool TEnum::IsInlineFunction(const CResData* cell) const {
  for (u32 i = 0; i < cell->GetCount(); ++i) {
    const u32 type = cell->Item(i)->GetType();
    if (type == TYPE_DICT || type == TYPE_ARRAY || type == TYPE_FUNCTION) return false;
  }
  return true;
}

bool TEnum::BeginDict(const CResData* cell) {
  mBlock = !IsInlineDict(cell);
  if (mBlock) Out("{");
  else Dump("{ ");
  return true;
}

bool TEnum::EndDict(const CResData* cell) {
  mBlock = !IsInlineDict(cell);
  if (mBlock) {
    Flush();
    Out("}");
  } else {
    Dump("}");
    Flush();
  }
  return true;
}

bool TEnum::BeginArray(const CResData*) {
  Flush();
  Out("[");
  return true;
}

bool TEnum::EndArray(const CResData*) {
  Flush();
  Out("]");
  return true;
}

bool TEnum::BeginFunction(const CResData* cell) {
  if (IsInlineFunction(cell)) {
    Dump("( ");
  } else {
    Flush();
    Out("(");
  }
  Dump("%s ", mRes->GetFn(cell->GetWidth()).GetName());
  return true;
}

bool TEnum::EndFunction(const CResData* cell) {
  if (IsInlineFunction(cell)) {
    Dump(")");
  } else {
    Flush();
    Out(")");
  }
  return true;
}

bool TEnum::Key(const CResData* cell) {
  if (mBlock) Flush();
  Dump(".");
  Dump(cell);
  return true;
}

bool TEnum::Value(const CResData* cell) {
  Dump(cell);
  return true;
}

bool TEnum::FindHolders() {
  if (!mHolders.empty()) return true;
  const u32 n = mRes->GetCellCount();
  if (!mHolders.resize(n, THolder())) return false;
  const CResData* cells = mRes->GetCells();
  for (u32 c = 0; c < n; ++c) {
    const CResData& container = cells[c];
    const bool dict = container.GetType() == TYPE_DICT;
    if (!dict && !container.IsCellArray()) continue;
    for (u32 i = 0; i < container.GetCount(); ++i) {
      const CResData* held = dict ? container.Value(i) : container.Item(i);
      if (!mRes->Contains(held)) break;
      THolder& h = mHolders[mRes->GetCellIndex(held)];
      if (h.mContainer == THolder::kNone) h = THolder{c, i};
    }
  }
  return true;
}

bool TEnum::BeginRef(const CResData* cell) {
  // The path climbs from the target to the resource's first cell, one holding container at a
  // time, and is written from the top down.
  dtl::vector<THolder> steps;
  u32 current = mRes->GetCellIndex(cell->Follow());
  if (FindHolders()) {
    while (current != 0 && current < mHolders.size() && steps.size() < mHolders.size()) {
      const THolder& h = mHolders[current];
      if (h.mContainer == THolder::kNone) break;
      steps.push_back(h);
      current = h.mContainer;
    }
  }
  // Nothing holds it, or the climb went round: no path leads there from the root.
  if (current != 0) steps.clear();
  Dump(">[ ");
  const CResData* cells = mRes->GetCells();
  for (u32 s = steps.size(); s-- > 0;) {
    const CResData& container = cells[steps[s].mContainer];
    if (container.GetType() == TYPE_DICT) Dump(container.Key(steps[s].mStep));
    else Dump("%d ", s32(steps[s].mStep));
  }
  Dump("]");
  return false;
}

bool TEnum::End() {
  Flush();
  return true;
}

// ---- editable subtrees ----

namespace {

class TStreamEditEnum : public TEditEnum {
 public:
  explicit TStreamEditEnum(qot::IOutputStream* out) { mOut = out; }
  void WriteLine(const char* text, u32 length) override {
    if (mOut && length) mOut->Write(text, length);
  }
};

}  // namespace

void TEditEnum::Dump(const CEditResRef& ref) {
  const EditRes* edit = ref.GetRes();
  const TEditCell* cell = ref.GetCell();
  if (!edit || !cell) return;
  const u32 type = cell->mType;
  TCellText text(lCellDump, kSize);
  switch (type) {
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT:
      if (cell->mCount) {
        const bool inside = u64(cell->mValue) + cell->mCount <= edit->GetNumberCount();
        AddArray(text, type, inside ? edit->GetNumbers() + cell->mValue : nullptr, cell->mCount);
      } else {
        AddScalar(text, type, cell->mValue);
      }
      break;
    case TYPE_STRING: {
      const bool inside = u64(cell->mValue) + cell->mCount < edit->GetCharCount();
      text.Add("\"%s\" ", inside ? edit->GetChars() + cell->mValue : "");
      break;
    }
    case TYPE_ID:
      text.Add("'%s' ", edit->GetContext().GetId(cell->mValue).c_str());
      break;
    case TYPE_FILEID:
      AddFileId(text, edit->GetContext().GetFileId(cell->mValue));
      break;
    case TYPE_NULL:
      text.Add("NULL ");
      break;
    case TYPE_ARRAY:
      if (cell->mWidth) {
        const EditRes::TBytes* bytes = edit->GetBinBytes(ref.GetIndex());
        const bool whole = bytes && bytes->size() >= u64(cell->mWidth) * cell->mCount;
        DumpBytes(*this, whole ? bytes->data() : nullptr, cell->mWidth, cell->mCount, mBinaryContents);
      }
      return;
    default:
      return;
  }
  AppendCell(text.Text(), text.Length());
}

namespace {

// Type of the value cell of a one-pair dictionary as stored; 31 when there is none.
u32 OnlyValueType(const CEditResRef& dict) {
  const TEditCell* c = dict.GetCell();
  if (!c || c->mCount != 1 || c->mChildCount < 2) return TYPE_NONE;
  const TEditCell* v = dict.GetRes()->GetCell(c->mChildren[1]);
  return v ? v->mType : u32(TYPE_NONE);
}

}  // namespace

bool TEditEnum::IsInlineDict(const CEditResRef& cell) const {
  const u32 type = OnlyValueType(cell);
  return type != TYPE_NONE && type != TYPE_DICT && type != TYPE_ARRAY;
}

bool TEditEnum::IsInlineFunction(const CEditResRef& cell) const {
  const TEditCell* c = cell.GetCell();
  if (!c) return true;
  for (u32 i = 0; i < c->mCount && i < c->mChildCount; ++i) {
    const TEditCell* arg = cell.GetRes()->GetCell(c->mChildren[i]);
    if (arg && (arg->mType == TYPE_DICT || arg->mType == TYPE_ARRAY || arg->mType == TYPE_FUNCTION)) return false;
  }
  return true;
}

bool TEditEnum::Begin(const CEditResRef& top) {
  mTop = top;
  mPathOk = true;
  return true;
}

bool TEditEnum::BeginDict(const CEditResRef& cell) {
  mBlock = !IsInlineDict(cell);
  if (mBlock) Out("{");
  else Dump("{ ");
  return true;
}

bool TEditEnum::EndDict(const CEditResRef& cell) {
  mBlock = !IsInlineDict(cell);
  if (mBlock) {
    Flush();
    Out("}");
  } else {
    Dump("}");
    Flush();
  }
  return true;
}

bool TEditEnum::BeginArray(const CEditResRef&) {
  Flush();
  Out("[");
  return true;
}

bool TEditEnum::EndArray(const CEditResRef&) {
  Flush();
  Out("]");
  return true;
}

bool TEditEnum::BeginFunction(const CEditResRef& cell) {
  if (IsInlineFunction(cell)) {
    Dump("( ");
  } else {
    Flush();
    Out("(");
  }
  const TEditCell* c = cell.GetCell();
  Dump("%s ", c ? cell.GetRes()->GetContext().GetFn(c->mWidth).GetName() : "");
  return true;
}

bool TEditEnum::EndFunction(const CEditResRef& cell) {
  if (IsInlineFunction(cell)) {
    Dump(")");
  } else {
    Flush();
    Out(")");
  }
  return true;
}

bool TEditEnum::Key(const CEditResRef& cell) {
  if (mBlock) Flush();
  Dump(".");
  Dump(cell);
  return true;
}

bool TEditEnum::Value(const CEditResRef& cell) {
  Dump(cell);
  return true;
}

bool TEditEnum::FindHolders(const EditRes& edit) {
  if (!mHolders.empty()) return true;
  const u32 n = edit.GetCellCount();
  if (!mHolders.resize(n, THolder())) return false;
  for (u32 c = 0; c < n; ++c) {
    const TEditCell* container = edit.GetCell(c);
    const bool dict = container->mType == TYPE_DICT;
    if (!dict && !(container->mType == TYPE_ARRAY && container->mWidth == 0)) continue;
    for (u32 i = 0; i < container->mCount; ++i) {
      const u32 at = dict ? 2 * i + 1 : i;
      if (at >= container->mChildCount) break;
      const u32 held = container->mChildren[at];
      if (held < n && mHolders[held].mContainer == THolder::kNone) mHolders[held] = THolder{c, i};
    }
  }
  return true;
}

bool TEditEnum::BeginRef(const CEditResRef& cell) {
  // Climb from the target to the dumped subtree's root or the tree's root. The cell itself is
  // sought, not one of equal content: an equal cell elsewhere would give a path that leads
  // somewhere else.
  EditRes* edit = cell.GetRes();
  const u32 top = mTop.GetRes() == edit ? mTop.GetIndex() : 0;
  dtl::vector<THolder> steps;
  u32 current = edit->ResolveIndex(cell.GetIndex(), false);
  if (FindHolders(*edit)) {
    while (current != 0 && current != top && current < mHolders.size() && steps.size() < mHolders.size()) {
      const THolder& h = mHolders[current];
      if (h.mContainer == THolder::kNone) break;
      steps.push_back(h);
      current = h.mContainer;
    }
  }
  if (current != 0 && current != top) {
    mPathOk = false;
    return false;
  }
  Dump(">[ ");
  for (u32 s = steps.size(); s-- > 0;) {
    const TEditCell* container = edit->GetCell(steps[s].mContainer);
    if (container->mType == TYPE_DICT) Dump(CEditResRef(edit, container->mChildren[2 * steps[s].mStep]));
    else Dump("%d ", s32(steps[s].mStep));
  }
  Dump("]");
  return false;
}

bool TEditEnum::End() {
  Flush();
  return true;
}

// ---- entry points ----

void DumpResLock(const CResLock& lock, qot::IOutputStream* out) {
  if (!lock.IsValid() || !out) return;
  TEnum dumper(lock.res, out, true);
  // A walk that stops early skips End: what is in the line still goes out.
  lock.Enumerate(&dumper);
  dumper.Flush();
}

void DumpEditRes(const CEditResRef& ref, qot::IOutputStream* out) {
  if (ref.IsEmpty() || !ref.GetCell() || !out) return;
  TStreamEditEnum dumper(out);
  ref.Enumerate(&dumper, true);
  dumper.Flush();
}

template class TDumpLines<512>;
template class TDumpLines<1024>;

}  // namespace qoz::res
