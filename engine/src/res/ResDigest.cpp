#include "res/ResDigest.h"

#include "qot/dtl/vector.h"
#include "res/EditRes.h"
#include "res/IResVisitor.h"

namespace qoz::res {
namespace {

// Loaded references may lead back to an ancestor or fan out into a graph that expands
// exponentially; beyond these bounds the digest gives up.
constexpr u32 kMaxNesting = 4096;
constexpr u64 kVisitsPerCell = 256;
constexpr u64 kVisitAllowance = 1u << 20;

void PutWord(qot::MD5& md5, u32 word) {
  const u8 b[4] = {u8(word), u8(word >> 8), u8(word >> 16), u8(word >> 24)};
  md5.Update(b, 4);
}

void PutId(qot::MD5& md5, const qot::HashStringNS& id) { md5.UpdateText(id.c_str(), id.GetLength(), true); }

void PutFileId(qot::MD5& md5, const resFileId& id) {
  PutId(md5, id.GetFolderId());
  PutId(md5, id.GetNameId());
  PutId(md5, id.GetExtensionId());
}

// Numeric words of an array as stored (little-endian in memory on every build we target).
void PutWords(qot::MD5& md5, const void* words, u32 n) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "words are fed as they lie in memory");
  if (words && n) md5.Update(words, n * 4);
}

// ---- editable cells ----

bool EncodeEdit(const EditRes& edit, u32 index, qot::MD5& md5) {
  const TEditCell* c = edit.GetCell(index);
  if (!c) return false;
  PutWord(md5, c->mType);
  switch (c->mType) {
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT:
      if (c->mCount == 0) {
        // An empty array's value word is an offset into the numeric buffer; it digests as the
        // scalar 0 that flattening makes of it.
        PutWord(md5, c->mWidth ? 0 : c->mValue);
        return true;
      }
      if (u64(c->mValue) + c->mCount > edit.GetNumberCount()) return false;
      PutWords(md5, edit.GetNumbers() + c->mValue, c->mCount);
      return true;
    case TYPE_DICT:
      PutWord(md5, c->mCount);
      return true;
    case TYPE_ARRAY: {
      if (c->mWidth == 0) {
        PutWord(md5, c->mCount);
        return true;
      }
      const EditRes::TBytes* bytes = edit.GetBinBytes(index);
      const u64 size = u64(c->mWidth) * c->mCount;
      if (!bytes || bytes->size() < size) return false;
      if (size) md5.Update(bytes->data(), u32(size));
      return true;
    }
    case TYPE_STRING:
      if (u64(c->mValue) + c->mCount >= edit.GetCharCount()) return false;
      md5.Update(edit.GetChars() + c->mValue, c->mCount);
      return true;
    case TYPE_ID:
      PutId(md5, edit.GetContext().GetId(c->mValue));
      return true;
    case TYPE_FILEID:
      PutFileId(md5, edit.GetContext().GetFileId(c->mValue));
      return true;
    case TYPE_FUNCTION:
      PutId(md5, edit.GetContext().GetFn(c->mWidth).mName);
      PutWord(md5, c->mCount);
      return true;
    case TYPE_NULL:
      return true;
    default:
      return false;
  }
}

// Children walked depth first: all of a dictionary's list (key, value, ...), where keys are
// encoded as they are and values walked; the elements of an array of cells or of a function;
// a reference's path array.
u32 WalkedChildren(const TEditCell& c) {
  u32 n = 0;
  if (c.mType == TYPE_DICT) n = c.mCount * 2;
  else if (c.mType == TYPE_FUNCTION || c.mType == TYPE_REF || (c.mType == TYPE_ARRAY && c.mWidth == 0)) n = c.mCount;
  return n <= c.mChildCount ? n : c.mChildCount;
}

// ---- loaded cells ----

bool EncodeLoaded(const CRes& res, const CResData* c, qot::MD5& md5) {
  const u32 type = c->GetType();
  const u32 count = c->GetCount();
  PutWord(md5, type);
  switch (type) {
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT:
      if (count == 0) PutWord(md5, c->mValue);
      else PutWords(md5, res.GetPtr(c->mValue), count);
      return true;
    case TYPE_DICT:
      PutWord(md5, count);
      return true;
    case TYPE_ARRAY:
      if (c->GetWidth() == 0) {
        PutWord(md5, count);
      } else if (const u8* bytes = c->GetBinData(res)) {
        md5.Update(bytes, c->GetWidth() * count);
      }
      return true;
    case TYPE_STRING:
      if (const char* text = res.GetStrPtr(c->mValue)) md5.Update(text, count);
      return true;
    case TYPE_ID:
      PutId(md5, res.GetId(c->mValue));
      return true;
    case TYPE_FILEID:
      PutFileId(md5, res.GetFileId(c->mValue));
      return true;
    case TYPE_FUNCTION:
      PutId(md5, res.GetFn(c->GetWidth()).mName);
      PutWord(md5, count);
      return true;
    case TYPE_NULL:
      return true;
    default:
      return false;
  }
}

class CDigestVisitor : public IResVisitor {
 public:
  CDigestVisitor(const CRes& res, qot::MD5& md5)
      : mRes(res), mMd5(md5), mBudget(u64(res.GetCellCount()) * kVisitsPerCell + kVisitAllowance) {}

  bool BeginDict(const CResData* cell) override { return Open() && Encode(cell); }
  bool EndDict(const CResData*) override { return Close(); }
  bool BeginArray(const CResData* cell) override { return Open() && Encode(cell); }
  bool EndArray(const CResData*) override { return Close(); }
  bool BeginFunction(const CResData* cell) override { return Open() && Encode(cell); }
  bool EndFunction(const CResData*) override { return Close(); }
  // The walk goes on into the target; EndRef then tells whether it went well.
  bool BeginRef(const CResData*) override { return Open(); }
  bool EndRef(const CResData*) override { return Close(); }
  bool Key(const CResData* cell) override { return Encode(cell); }
  bool Value(const CResData* cell) override { return Encode(cell); }

  bool Failed() const { return mFailed; }

 private:
  bool Open() {
    if (mFailed || ++mNesting > kMaxNesting) mFailed = true;
    return !mFailed;
  }
  bool Close() {
    --mNesting;
    return !mFailed;
  }
  bool Encode(const CResData* cell) {
    if (mFailed || mBudget == 0 || !EncodeLoaded(mRes, cell, mMd5)) mFailed = true;
    --mBudget;
    return !mFailed;
  }

  const CRes& mRes;
  qot::MD5& mMd5;
  u64 mBudget;
  u32 mNesting = 0;
  bool mFailed = false;
};

}  // namespace

int DigestEditRes(const CEditResRef& ref, qot::MD5& md5) {
  const EditRes* edit = ref.GetRes();
  if (!edit) return 1;
  if (!edit->GetCell(ref.GetIndex())) return 0;
  // In a tree every cell is met once; more visits than cells means a list names a cell twice.
  u64 budget = edit->GetCellCount();

  struct TFrame {
    u32 mIndex;
    u32 mNext;
  };
  dtl::vector<TFrame> stack;
  auto visit = [&](u32 index) {
    const TEditCell* c = edit->GetCell(index);
    if (!c || budget-- == 0) return false;
    if (c->mType != TYPE_REF && !EncodeEdit(*edit, index, md5)) return false;
    const bool container =
        c->mType == TYPE_DICT || c->mType == TYPE_FUNCTION || c->mType == TYPE_REF || (c->mType == TYPE_ARRAY && c->mWidth == 0);
    return !container || stack.push_back(TFrame{index, 0}) != nullptr;
  };
  if (!visit(ref.GetIndex())) return 0;
  while (!stack.empty()) {
    TFrame& top = stack.back();
    const TEditCell* c = edit->GetCell(top.mIndex);
    if (top.mNext >= WalkedChildren(*c)) {
      stack.pop_back();
      continue;
    }
    const u32 i = top.mNext++;
    const u32 child = c->mChildren[i];
    if (c->mType == TYPE_DICT && (i & 1) == 0) {
      // A key: encoded, never walked.
      if (budget-- == 0 || !EncodeEdit(*edit, child, md5)) return 0;
      continue;
    }
    if (!visit(child)) return 0;
  }
  return 1;
}

int DigestResLock(const resLock& lock, qot::MD5& md5) {
  if (!lock.IsValid()) return 1;
  CDigestVisitor visitor(*lock.res, md5);
  const bool ok = lock.cell->Walk(visitor);
  return ok && !visitor.Failed() ? 1 : 0;
}

int DigestRes(const CRes& res, qot::MD5& md5) {
  const CResContext* context = res.GetContext();
  const u32 fileCount = context ? context->mFileIds.size() : 0;
  PutWord(md5, fileCount);
  for (u32 i = 0; i < fileCount; ++i) PutFileId(md5, context->mFileIds[i]);
  const u32 idCount = context ? context->mIds.size() : 0;
  PutWord(md5, idCount);
  for (u32 i = 0; i < idCount; ++i) PutId(md5, context->mIds[i]);

  PutWord(md5, res.GetCellCount());
  PutWord(md5, res.GetPtrCount());
  PutWord(md5, res.GetStrPtrCount());
  PutWord(md5, res.GetRawBytes());
  PutWord(md5, res.GetStrBytes());
  if (res.GetCellCount()) md5.Update(res.GetCells(), res.GetCellCount() * u32(sizeof(CResData)));
  // The tables hold addresses: as offsets, two copies of one resource digest alike.
  if (res.GetRawBytes()) {
    const u8* raw = res.GetRawData();
    for (u32 i = 0; i < res.GetPtrCount(); ++i) PutWord(md5, u32(res.GetPtr(i) - raw));
    md5.Update(raw, res.GetRawBytes());
  }
  if (res.GetStrBytes()) {
    const char* strings = res.GetStrData();
    for (u32 i = 0; i < res.GetStrPtrCount(); ++i) PutWord(md5, u32(res.GetStrPtr(i) - strings));
    md5.Update(strings, res.GetStrBytes());
  }
  return 1;
}

}  // namespace qoz::res
