// Flattening an editable subtree into a loaded resource, in the layout the binary reader produces:
// the children of every container in consecutive cells, containers laid out in walk order (a
// container, all its direct children, then each child's own subtree in turn).
//
// Everything is built aside, block and context, and handed to the resource only once the whole
// subtree has been written: a flatten that fails leaves the target as it was.
#include <cstring>

#include "qot/dtl/algorithm.h"
#include "qot/dtl/vector.h"
#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"
#include "res/CEditResRef.h"
#include "res/CRes.h"
#include "res/CResLock.h"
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

// A resource's block as a flattener fills it (fix-ups, string pointers, cells, raw data, strings)
// and the context that goes with it; handed to the resource only once every cell is written.
class CBlockWriter {
 public:
  CBlockWriter() = default;
  CBlockWriter(const CBlockWriter&) = delete;
  CBlockWriter& operator=(const CBlockWriter&) = delete;
  ~CBlockWriter() {
    if (mBlock) qot::mem::Free(mBlock, nullptr);
    if (mContext) mContext->Release();
  }

  // The context to fill; false when the counts make no block.
  bool Open(u32 cellCount, u32 fixups, u32 strings, u64 rawBytes, u64 strBytes) {
    mBytes = CRes::BlockBytes(cellCount, fixups, strings, u32(rawBytes), u32(strBytes));
    if (cellCount == 0 || mBytes == 0 || rawBytes + strBytes > 0xFFFFFFF0ull) return false;
    mCellCount = cellCount;
    mFixupCount = fixups;
    mStringCount = strings;
    mRawBytes = u32(rawBytes);
    mStrBytes = u32(strBytes);
    mContext = cfg::CreateObject<CResContext>(0);
    if (!mContext) return false;
    mContext->AddRef();
    return true;
  }
  CResContext& Context() { return *mContext; }

  // The block, once the context is filled.
  bool Allocate() {
    mBlock = static_cast<u8*>(qot::mem::Alloc(mBytes, 0, nullptr));
    if (!mBlock) return false;
    fixups = reinterpret_cast<u8**>(mBlock);
    strPtrs = reinterpret_cast<const char**>(mBlock + sizeof(u8*) * u64(mFixupCount));
    cells = reinterpret_cast<CResData*>(mBlock + sizeof(u8*) * (u64(mFixupCount) + mStringCount));
    raw = reinterpret_cast<u8*>(cells + mCellCount);
    strings = reinterpret_cast<char*>(raw + mRawBytes);
    return true;
  }

  // Gives block and context to the target.
  void Close(CRes& target) {
    target.AdoptBlock(mBlock, mCellCount, mFixupCount, mStringCount, mRawBytes, mStrBytes);
    mBlock = nullptr;
    target.SetContext(mContext);
  }

  u8** fixups = nullptr;
  const char** strPtrs = nullptr;
  CResData* cells = nullptr;
  u8* raw = nullptr;
  char* strings = nullptr;

 private:
  u8* mBlock = nullptr;
  CResContext* mContext = nullptr;
  u32 mBytes = 0;
  u32 mCellCount = 0;
  u32 mFixupCount = 0;
  u32 mStringCount = 0;
  u32 mRawBytes = 0;
  u32 mStrBytes = 0;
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
  CBlockWriter out;
  if (!out.Open(cellCount, mFixups, mStrings, mRawBytes, mStrBytes)) return false;
  CResContext& context = out.Context();
  const CResContext& from = mEdit.GetContext();
  dtl::vector<u32> idMap, fileMap, fnMap;
  bool ok = KeepUsed(from.mIds, mIdUsed, idMap, [&](const CResContext::TId& v) { return context.AddId(v); }) &&
            KeepUsed(from.mFileIds, mFileUsed, fileMap, [&](const resFileId& v) { return context.AddFileId(v); }) &&
            KeepUsed(from.mFns, mFnUsed, fnMap, [&](const FnHnd& v) { return context.AddFn(v); }) && out.Allocate();
  for (u32 pos = 0; pos < cellCount && ok; ++pos) {
    const TPlaced& p = mPlaced[pos];
    const TEditCell& c = *mEdit.GetCell(p.mEdit);
    if (c.mType == TYPE_STRING) out.strPtrs[p.mSlot] = out.strings + p.mOffset;
    else if (c.mType <= TYPE_FLOAT ? c.mCount != 0 : (c.mType == TYPE_ARRAY && c.mWidth != 0))
      out.fixups[p.mSlot] = out.raw + p.mOffset;
    ok = WriteCell(pos, out.cells, out.raw, out.strings, idMap.data(), fileMap.data(), fnMap.data());
  }
  if (!ok) return false;
  out.Close(res);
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

namespace {

// A loaded subtree copied straight into a resource of its own: the cells, tables and context that
// flattening its editable copy makes, byte for byte, without making that copy. It takes the trees
// whose editable copy holds every cell as it stands: containers, numbers, strings, ids and file ids,
// every key an id and no key twice in one dictionary, each cell reached once and inside the
// resource. Any other tree (references, functions, other keys) is left to the editable copy.
class CLoadedFlattener {
 public:
  explicit CLoadedFlattener(const CRes& src) : mSrc(src) {}

  // False when the tree is not one it takes, or the copy cannot be made; the target is then as it was.
  bool Run(const CResData* root, CRes& target) {
    if (!mSrc.Contains(root) || !(root->GetType() == TYPE_DICT || root->IsCellArray())) return false;
    if (!mPos.resize(mSrc.GetCellCount(), kUnplaced) || !Layout(mSrc.GetCellIndex(root))) return false;
    return Emit(target);
  }

 private:
  struct TPlacedCell {
    u32 mSrc = 0;
    // Arrays: their fix-up index; strings: their string-pointer index; ids and file ids: their
    // index in the copy's context.
    u32 mSlot = 0;
    // Arrays: offset in the raw-data area; strings: offset in the string area.
    u32 mOffset = 0;
  };

  // A container whose children are being gone through, with the next child to take.
  struct TFrame {
    u32 mIndex;
    u32 mNext;
  };

  static bool IsContainer(const CResData& c) { return c.GetType() == TYPE_DICT || c.IsCellArray(); }
  // Children as the walk over a loaded tree meets them: a dictionary's keys and values in turn, an
  // array's elements.
  static u32 ChildCount(const CResData& c) { return c.GetType() == TYPE_DICT ? c.GetCount() * 2 : c.GetCount(); }
  static u64 FirstChild(u32 index, const CResData& c) {
    return u64(index) + (c.GetType() == TYPE_DICT ? c.mValue : (c.mValue & CResData::kOffsetMask));
  }

  bool Place(u32 index);
  bool Open(u32 index);
  bool Layout(u32 root);
  bool NoKeyTwice(const CResData& dict, u32 index);
  bool NumberIds(CResContext& context);
  bool Emit(CRes& target);

  const CRes& mSrc;
  dtl::vector<u32> mPos;
  dtl::vector<TPlacedCell> mPlaced;
  dtl::vector<const void*> mKeys;
  u32 mFixups = 0;
  u32 mStrings = 0;
  u64 mRawBytes = 0;
  u64 mStrBytes = 0;
};

bool CLoadedFlattener::Place(u32 index) {
  if (index >= mPos.size() || mPos[index] != kUnplaced) return false;
  const CResData& c = mSrc.GetCells()[index];
  TPlacedCell placed;
  placed.mSrc = index;
  switch (c.GetType()) {
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT:
      if (c.GetCount()) {
        if (!c.Ptr<u32>(mSrc)) return false;
        placed.mSlot = mFixups++;
        placed.mOffset = u32(mRawBytes);
        mRawBytes += u64(c.GetCount()) * 4;
      }
      break;
    case TYPE_ARRAY:
      if (c.IsBinArray()) {
        const BinArray bytes = c.Val<BinArray>(mSrc);
        if (!bytes.mData || bytes.GetByteSize() == 0 || bytes.GetByteSize() > 0x7FFFFFFFu || mFixups > kMaxOffset)
          return false;
        placed.mSlot = mFixups++;
        placed.mOffset = u32(mRawBytes);
        mRawBytes += (bytes.GetByteSize() + 3) & ~u64(3);
      }
      break;
    case TYPE_STRING:
      if (!mSrc.GetStrPtr(c.mValue)) return false;
      placed.mSlot = mStrings++;
      placed.mOffset = u32(mStrBytes);
      mStrBytes += u64(c.GetCount()) + 1;
      break;
    case TYPE_ID:
    case TYPE_FILEID:
    case TYPE_DICT:
    case TYPE_NULL:
      break;
    default:
      return false;
  }
  if (mRawBytes > 0xFFFFFFF0ull || mStrBytes > 0xFFFFFFF0ull) return false;
  mPos[index] = mPlaced.size();
  return mPlaced.push_back(placed) != nullptr;
}

// Places the container's children, in their order, behind what is placed.
bool CLoadedFlattener::Open(u32 index) {
  const CResData& c = mSrc.GetCells()[index];
  const u32 n = ChildCount(c);
  const u64 first = FirstChild(index, c);
  if (n && first + n > mSrc.GetCellCount()) return false;
  if (c.GetType() == TYPE_DICT && !NoKeyTwice(c, u32(first))) return false;
  for (u32 i = 0; i < n; ++i)
    if (!Place(u32(first) + i)) return false;
  return true;
}

// As the editable flattener lays its tree out: a container, all its direct children, then each
// child's own subtree in turn.
bool CLoadedFlattener::Layout(u32 root) {
  if (!mPlaced.reserve(mSrc.GetCellCount() - root) || !Place(root) || !Open(root)) return false;
  dtl::vector<TFrame> stack;
  if (!stack.push_back(TFrame{root, 0})) return false;
  while (!stack.empty()) {
    TFrame& top = stack.back();
    const CResData& c = mSrc.GetCells()[top.mIndex];
    // Keys are ids: only values and elements have subtrees.
    const u32 step = c.GetType() == TYPE_DICT ? 2 : 1;
    const u32 i = top.mNext + (step - 1);
    if (i >= ChildCount(c)) {
      stack.pop_back();
      continue;
    }
    top.mNext += step;
    const u32 child = u32(FirstChild(top.mIndex, c)) + i;
    if (!IsContainer(mSrc.GetCells()[child])) continue;
    if (!Open(child) || !stack.push_back(TFrame{child, 0})) return false;
  }
  return true;
}

// Every key an id, each id once: the editable copy would drop the later pairs of a key given twice.
bool CLoadedFlattener::NoKeyTwice(const CResData& dict, u32 first) {
  const u32 pairs = dict.GetCount();
  mKeys.clear();
  if (!mKeys.reserve(pairs)) return false;
  for (u32 i = 0; i < pairs; ++i) {
    const CResData& key = mSrc.GetCells()[first + 2 * i];
    if (key.GetType() != TYPE_ID || key.mValue >= mSrc.GetContext()->mIds.size()) return false;
    mKeys.push_back(mSrc.GetContext()->mIds[key.mValue].GetItem());
  }
  dtl::heap_sort(mKeys.begin(), mKeys.end(), [](const void* a, const void* b) { return a < b; });
  for (u32 i = 1; i < mKeys.size(); ++i)
    if (mKeys[i] == mKeys[i - 1]) return false;
  return true;
}

// The copy's context lists the ids and file ids in the order the walk meets them (depth first, a
// key before its value), each once, as the editable copy gathers them.
bool CLoadedFlattener::NumberIds(CResContext& context) {
  dtl::vector<TFrame> stack;
  if (!stack.push_back(TFrame{mPlaced[0].mSrc, 0})) return false;
  while (!stack.empty()) {
    TFrame& top = stack.back();
    const CResData& c = mSrc.GetCells()[top.mIndex];
    if (top.mNext >= ChildCount(c)) {
      stack.pop_back();
      continue;
    }
    const u32 child = u32(FirstChild(top.mIndex, c)) + top.mNext++;
    const CResData& cell = mSrc.GetCells()[child];
    const u32 type = cell.GetType();
    if (type == TYPE_ID || type == TYPE_FILEID) {
      const s32 at = type == TYPE_ID ? context.AddId(cell.Val<qot::HashStringNS>(mSrc))
                                     : context.AddFileId(cell.Val<resFileId>(mSrc));
      if (at < 0) return false;
      mPlaced[mPos[child]].mSlot = u32(at);
    } else if (IsContainer(cell) && !stack.push_back(TFrame{child, 0})) {
      return false;
    }
  }
  return true;
}

bool CLoadedFlattener::Emit(CRes& target) {
  const u32 cellCount = mPlaced.size();
  CBlockWriter block;
  if (!block.Open(cellCount, mFixups, mStrings, mRawBytes, mStrBytes) || !NumberIds(block.Context()) ||
      !block.Allocate())
    return false;
  u8** fixups = block.fixups;
  const char** strPtrs = block.strPtrs;
  CResData* cells = block.cells;
  u8* raw = block.raw;
  char* strings = block.strings;
  bool ok = true;
  for (u32 pos = 0; pos < cellCount && ok; ++pos) {
    const TPlacedCell& p = mPlaced[pos];
    const CResData& c = mSrc.GetCells()[p.mSrc];
    CResData& out = cells[pos];
    const u32 type = c.GetType();
    const u32 count = c.GetCount();
    switch (type) {
      case TYPE_UINT:
      case TYPE_INT:
      case TYPE_FLOAT:
        if (count == 0) {
          out.Set(type, c.mValue, 0, 0);
        } else {
          fixups[p.mSlot] = raw + p.mOffset;
          std::memcpy(raw + p.mOffset, c.Ptr<u32>(mSrc), size_t(count) * 4);
          out.Set(type, p.mSlot, 0, count);
        }
        break;
      case TYPE_DICT:
      case TYPE_ARRAY:
        if (c.IsBinArray()) {
          const BinArray bytes = c.Val<BinArray>(mSrc);
          const u32 size = u32(bytes.GetByteSize());
          const u32 padded = (size + 3) & ~3u;
          fixups[p.mSlot] = raw + p.mOffset;
          std::memcpy(raw + p.mOffset, bytes.mData, size);
          if (padded > size) std::memset(raw + p.mOffset + size, 0, padded - size);
          out.Set(TYPE_ARRAY, p.mSlot, bytes.mWidth, bytes.mCount);
        } else {
          const u32 offset = ChildCount(c) ? mPos[u32(FirstChild(p.mSrc, c))] - pos : 0;
          // The top byte of an array's value word tells a binary array's width: it must stay 0.
          ok = type == TYPE_DICT || offset <= kMaxOffset;
          out.Set(type, offset, 0, count);
        }
        break;
      case TYPE_STRING:
        strPtrs[p.mSlot] = strings + p.mOffset;
        std::memcpy(strings + p.mOffset, mSrc.GetStrPtr(c.mValue), count);
        strings[p.mOffset + count] = 0;
        out.Set(TYPE_STRING, p.mSlot, 0, count);
        break;
      case TYPE_ID:
      case TYPE_FILEID:
        out.Set(type, p.mSlot, 0, 0);
        break;
      default:
        out.Set(TYPE_NULL, 0, 0, 0);
        break;
    }
  }
  if (!ok) return false;
  block.Close(target);
  return true;
}

}  // namespace

CRes::CRes(const resLock& lock) : CRes(false) {
  const CResLock source(lock);
  if (source.IsValid() && CLoadedFlattener(*source.res).Run(source.cell, *this)) return;
  EditRes copy(lock);
  if (copy.GetCellCount()) EditRes::ToRes(copy, *this);
}

}  // namespace qoz::res
