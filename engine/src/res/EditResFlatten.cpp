// Flattening an editable subtree into a loaded resource, in the layout the binary reader produces:
// the children of every container in consecutive cells, containers laid out in walk order (a
// container, all its direct children, then each child's own subtree in turn).
//
// Everything is built aside, block and context, and handed to the resource only once the whole
// subtree has been written: a flatten that fails leaves the target as it was.
#include <cstring>

#include "qot/dtl/vector.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/EditRes.h"
#include "res/resLock.h"

namespace qoz::res {
namespace {

constexpr u32 kUnplaced = 0xFFFFFFFFu;
// The fields of the loaded cell that carry fewer than 32 bits.
constexpr u32 kMaxCount = CResData::kCountMask;
constexpr u32 kMaxOffset = CResData::kOffsetMask;
constexpr u32 kMaxFnIndex = 255;

struct TPlaced {
  u32 mEdit = 0;
  // Arrays: their fix-up index; strings: their string-pointer index.
  u32 mSlot = 0;
  // Arrays: offset in the raw-data area; strings: offset in the string area.
  u32 mOffset = 0;
};

class CFlattener {
 public:
  explicit CFlattener(const EditRes& edit) : mEdit(edit) {}

  bool Layout(u32 root);
  bool Emit(CRes& res);

 private:
  bool Place(u32 index);
  bool IsContainer(const TEditCell& c) const {
    return c.mType == TYPE_DICT || c.mType == TYPE_FUNCTION || (c.mType == TYPE_ARRAY && c.mWidth == 0);
  }
  // The child list as the count says it is; false when the list does not hold that many.
  bool Children(const TEditCell& c, u32& n) const {
    n = c.mType == TYPE_DICT ? c.mCount * 2 : c.mCount;
    if (c.mType == TYPE_DICT && c.mCount > kMaxCount) return false;
    return n <= c.mChildCount && (n == 0 || c.mChildren);
  }
  bool WriteCell(u32 pos, CResData* cells, u8* raw, char* strings, const u32* idMap, const u32* fileMap,
                 const u32* fnMap);

  const EditRes& mEdit;
  dtl::vector<u32> mPos;
  dtl::vector<TPlaced> mPlaced;
  dtl::vector<u8> mIdUsed;
  dtl::vector<u8> mFileUsed;
  dtl::vector<u8> mFnUsed;
  u32 mFixups = 0;
  u32 mStrings = 0;
  u64 mRawBytes = 0;
  u64 mStrBytes = 0;
};

bool CFlattener::Place(u32 index) {
  const TEditCell* c = mEdit.GetCell(index);
  // A cell met twice would be written twice: a list that names a cell of another container, or
  // a loop that attaching a tree below its own descendant can make.
  if (!c || mPos[index] != kUnplaced) return false;
  const u32 pos = mPlaced.size();
  TPlaced placed;
  placed.mEdit = index;
  switch (c->mType) {
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT:
      if (c->mCount) {
        if (c->mCount > kMaxCount || u64(c->mValue) + c->mCount > mEdit.GetNumberCount()) return false;
        placed.mSlot = mFixups++;
        placed.mOffset = u32(mRawBytes);
        mRawBytes += u64(c->mCount) * 4;
      }
      break;
    case TYPE_ARRAY:
      if (c->mWidth) {
        // The width takes the top byte and the fix-up index the rest of the value word.
        if (c->mWidth > 255 || c->mCount > kMaxCount || mFixups > kMaxOffset) return false;
        const EditRes::TBytes* bytes = mEdit.GetBinBytes(index);
        const u64 size = u64(c->mWidth) * c->mCount;
        if (!bytes || bytes->size() < size) return false;
        placed.mSlot = mFixups++;
        placed.mOffset = u32(mRawBytes);
        mRawBytes += (size + 3) & ~u64(3);
      } else if (c->mCount > kMaxCount) {
        return false;
      }
      break;
    case TYPE_STRING:
      if (c->mCount > kMaxCount || u64(c->mValue) + c->mCount >= mEdit.GetCharCount()) return false;
      placed.mSlot = mStrings++;
      placed.mOffset = u32(mStrBytes);
      mStrBytes += u64(c->mCount) + 1;
      break;
    case TYPE_ID:
      if (c->mValue >= mIdUsed.size()) return false;
      mIdUsed[c->mValue] = 1;
      break;
    case TYPE_FILEID:
      if (c->mValue >= mFileUsed.size()) return false;
      mFileUsed[c->mValue] = 1;
      break;
    case TYPE_FUNCTION:
      if (c->mWidth >= mFnUsed.size() || c->mCount > kMaxCount) return false;
      mFnUsed[c->mWidth] = 1;
      break;
    case TYPE_DICT:
      if (c->mCount > kMaxCount) return false;
      break;
    case TYPE_REF:
    case TYPE_NULL:
      break;
    default:
      // No loaded form exists for it.
      return false;
  }
  // Offsets beyond 32 bits cannot be stored in the tables.
  if (mRawBytes > 0xFFFFFFF0ull || mStrBytes > 0xFFFFFFF0ull) return false;
  mPos[index] = pos;
  return mPlaced.push_back(placed) != nullptr;
}

bool CFlattener::Layout(u32 root) {
  const u32 cellCount = mEdit.GetCellCount();
  const CResContext& context = mEdit.GetContext();
  if (!mPos.resize(cellCount, kUnplaced) || !mPlaced.reserve(cellCount) ||
      !mIdUsed.resize(context.mIds.size(), 0) || !mFileUsed.resize(context.mFileIds.size(), 0) ||
      !mFnUsed.resize(context.mFns.size(), 0))
    return false;
  if (!Place(root)) return false;

  // Containers whose children are laid out and whose subtrees are still to come, with the next
  // child to descend into. References are laid out as themselves: their path is not content.
  struct TFrame {
    u32 mIndex;
    u32 mNext;
  };
  dtl::vector<TFrame> stack;
  auto open = [&](u32 index) {
    const TEditCell* c = mEdit.GetCell(index);
    if (!IsContainer(*c)) return true;
    u32 n = 0;
    if (!Children(*c, n)) return false;
    for (u32 i = 0; i < n; ++i)
      if (!Place(c->mChildren[i])) return false;
    return stack.push_back(TFrame{index, 0}) != nullptr;
  };
  if (!open(root)) return false;
  while (!stack.empty()) {
    TFrame& top = stack.back();
    const TEditCell* c = mEdit.GetCell(top.mIndex);
    // Keys are leaves: only values, elements and arguments have subtrees.
    const u32 step = c->mType == TYPE_DICT ? 2 : 1;
    const u32 n = c->mType == TYPE_DICT ? c->mCount * 2 : c->mCount;
    u32 i = top.mNext + (step - 1);
    if (i >= n) {
      stack.pop_back();
      continue;
    }
    top.mNext += step;
    if (!open(c->mChildren[i])) return false;
  }
  return true;
}

bool CFlattener::WriteCell(u32 pos, CResData* cells, u8* raw, char* strings, const u32* idMap, const u32* fileMap,
                           const u32* fnMap) {
  const TPlaced& placed = mPlaced[pos];
  const TEditCell& c = *mEdit.GetCell(placed.mEdit);
  CResData& out = cells[pos];
  auto firstChild = [&](u32& offset) {
    offset = 0;
    u32 n = 0;
    if (!Children(c, n)) return false;
    if (n == 0) return true;
    offset = mPos[c.mChildren[0]] - pos;
    return true;
  };
  switch (c.mType) {
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT:
      if (c.mCount == 0) {
        // A count of 0 is a scalar in the loaded form: an empty array (its value word is an offset
        // into the numeric buffer, not a number) becomes the scalar 0 of its type.
        out.Set(c.mType, c.mWidth ? 0 : c.mValue, 0, 0);
      } else {
        std::memcpy(raw + placed.mOffset, mEdit.GetNumbers() + c.mValue, size_t(c.mCount) * 4);
        out.Set(c.mType, placed.mSlot, 0, c.mCount);
      }
      return true;
    case TYPE_DICT: {
      u32 offset;
      if (!firstChild(offset)) return false;
      out.Set(TYPE_DICT, offset, 0, c.mCount);
      return true;
    }
    case TYPE_ARRAY: {
      if (c.mWidth == 0) {
        u32 offset;
        if (!firstChild(offset)) return false;
        // The top byte of the value word tells a binary array's width: it must stay 0 here.
        if (offset > kMaxOffset) return false;
        out.Set(TYPE_ARRAY, offset, 0, c.mCount);
        return true;
      }
      const EditRes::TBytes* bytes = mEdit.GetBinBytes(placed.mEdit);
      const u32 size = c.mWidth * c.mCount;
      if (size) std::memcpy(raw + placed.mOffset, bytes->data(), size);
      const u32 padded = (size + 3) & ~3u;
      if (padded > size) std::memset(raw + placed.mOffset + size, 0, padded - size);
      out.Set(TYPE_ARRAY, placed.mSlot, c.mWidth, c.mCount);
      return true;
    }
    case TYPE_STRING:
      std::memcpy(strings + placed.mOffset, mEdit.GetChars() + c.mValue, c.mCount);
      strings[placed.mOffset + c.mCount] = 0;
      out.Set(TYPE_STRING, placed.mSlot, 0, c.mCount);
      return true;
    case TYPE_ID:
      out.Set(TYPE_ID, idMap[c.mValue], 0, 0);
      return true;
    case TYPE_FILEID:
      out.Set(TYPE_FILEID, fileMap[c.mValue], 0, 0);
      return true;
    case TYPE_FUNCTION: {
      u32 offset;
      if (!firstChild(offset)) return false;
      const u32 fn = fnMap[c.mWidth];
      // Both share the value word: a larger index or offset would silently name another cell.
      if (fn > kMaxFnIndex || offset > kMaxOffset) return false;
      out.Set(TYPE_FUNCTION, offset, fn, c.mCount);
      return true;
    }
    case TYPE_REF: {
      const u32 target = mEdit.ResolveIndex(placed.mEdit, true);
      const TEditCell* t = mEdit.GetCell(target);
      if (!t || t->mType == TYPE_REF || target >= mPos.size()) return false;
      const u32 to = mPos[target];
      // Outside the subtree, or its root (where a path that leads nowhere ends too).
      if (to == kUnplaced || to == 0) return false;
      out.Set(TYPE_REF, u32(s32(to) - s32(pos)), 0, 0);
      return true;
    }
    case TYPE_NULL:
      out.Set(TYPE_NULL, 0, 0, 0);
      return true;
    default:
      return false;
  }
}

// Entries of one context table that the subtree uses, in their order; map gets each old index's
// new one.
template <class T, class TAdd>
bool KeepUsed(const dtl::vector<T>& table, const dtl::vector<u8>& used, dtl::vector<u32>& map, TAdd add) {
  if (!map.resize(table.size(), 0)) return false;
  for (u32 i = 0; i < table.size(); ++i) {
    if (!used[i]) continue;
    const s32 at = add(table[i]);
    if (at < 0) return false;
    map[i] = u32(at);
  }
  return true;
}

bool CFlattener::Emit(CRes& res) {
  const u32 cellCount = mPlaced.size();
  const u32 blockBytes = CRes::BlockBytes(cellCount, mFixups, mStrings, u32(mRawBytes), u32(mStrBytes));
  if (cellCount == 0 || blockBytes == 0 || mRawBytes + mStrBytes > 0xFFFFFFF0ull) return false;

  CResContext* context = cfg::CreateObject<CResContext>(0);
  if (!context) return false;
  context->AddRef();
  const CResContext& from = mEdit.GetContext();
  dtl::vector<u32> idMap, fileMap, fnMap;
  bool ok = KeepUsed(from.mIds, mIdUsed, idMap, [&](const CResContext::TId& v) { return context->AddId(v); }) &&
            KeepUsed(from.mFileIds, mFileUsed, fileMap, [&](const resFileId& v) { return context->AddFileId(v); }) &&
            KeepUsed(from.mFns, mFnUsed, fnMap, [&](const FnHnd& v) { return context->AddFn(v); });
  u8* block = ok ? static_cast<u8*>(qot::mem::Alloc(blockBytes, 0, nullptr)) : nullptr;
  if (!block) {
    context->Release();
    return false;
  }

  u8** fixups = reinterpret_cast<u8**>(block);
  const char** strPtrs = reinterpret_cast<const char**>(block + sizeof(u8*) * u64(mFixups));
  CResData* cells = reinterpret_cast<CResData*>(block + sizeof(u8*) * (u64(mFixups) + mStrings));
  u8* raw = reinterpret_cast<u8*>(cells + cellCount);
  char* strings = reinterpret_cast<char*>(raw + mRawBytes);
  for (u32 pos = 0; pos < cellCount && ok; ++pos) {
    const TPlaced& p = mPlaced[pos];
    const TEditCell& c = *mEdit.GetCell(p.mEdit);
    if (c.mType == TYPE_STRING) strPtrs[p.mSlot] = strings + p.mOffset;
    else if (c.mType <= TYPE_FLOAT ? c.mCount != 0 : (c.mType == TYPE_ARRAY && c.mWidth != 0))
      fixups[p.mSlot] = raw + p.mOffset;
    ok = WriteCell(pos, cells, raw, strings, idMap.data(), fileMap.data(), fnMap.data());
  }
  if (!ok) {
    qot::mem::Free(block, nullptr);
    context->Release();
    return false;
  }
  res.AdoptBlock(block, cellCount, mFixups, mStrings, u32(mRawBytes), u32(mStrBytes));
  res.SetContext(context);
  context->Release();
  return true;
}

}  // namespace

bool CEditResRef::ToRes(CRes& target) const {
  if (!res) return false;
  const u32 root = res->ResolveIndex(index, true);
  if (!res->GetCell(root)) return false;
  CFlattener flattener(*res);
  return flattener.Layout(root) && flattener.Emit(target);
}

bool EditRes::ToRes(EditRes& edit, CRes& target) { return edit.FindRoot().ToRes(target); }

CRes::CRes(const resLock& lock) : CRes(false) {
  EditRes copy(lock);
  if (copy.GetCellCount()) EditRes::ToRes(copy, *this);
}

}  // namespace qoz::res
