#include "res/EditRes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <type_traits>

#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"


#include "EditKeyIndex.h"
#include "EditResBulk.h"

namespace qoz::res {
namespace {

using TId = qot::HashStringNS;

bool Inside(const void* p, const void* begin, u64 bytes) {
  const u8* b = static_cast<const u8*>(begin);
  const u8* q = static_cast<const u8*>(p);
  return p && begin && q >= b && q < b + bytes;
}

// A copy of bytes that are about to move (data from one of the resource's own growing buffers):
// small ones on the stack, the rest on the heap.
class CAside {
 public:
  CAside(const void* data, u64 bytes, bool needed) : mData(data) {
    if (!needed || !data || bytes == 0) return;
    if (bytes <= sizeof mLocal) {
      std::memcpy(mLocal, data, size_t(bytes));
      mData = mLocal;
      return;
    }
    mHeap = qot::mem::Alloc(u32(bytes), 0, nullptr);
    if (mHeap) std::memcpy(mHeap, data, size_t(bytes));
    mData = mHeap;
    mFailed = mHeap == nullptr;
  }
  ~CAside() {
    if (mHeap) qot::mem::Free(mHeap, nullptr);
  }
  CAside(const CAside&) = delete;
  CAside& operator=(const CAside&) = delete;

  const void* Get() const { return mData; }
  bool Failed() const { return mFailed; }

 private:
  const void* mData;
  void* mHeap = nullptr;
  bool mFailed = false;
  alignas(8) u8 mLocal[128];
};

// Room for n more elements with amortised growth (the plain vector grows to the exact size).
template <class T>
bool ReserveMore(dtl::vector<T>& v, u64 n) {
  const u64 need = u64(v.size()) + n;
  if (need > 0xFFFFFFF0ull / sizeof(T)) return false;
  if (need <= v.capacity()) return true;
  u64 capacity = u64(v.capacity()) * 2;
  if (capacity < need) capacity = need;
  if (capacity < 64) capacity = 64;
  if (capacity > 0xFFFFFFF0ull / sizeof(T)) capacity = need;
  return v.reserve(u32(capacity));
}

u32 FloatBits(float f) {
  u32 bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

float BitsFloat(u32 bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

bool IsKeyType(u32 type) { return type <= TYPE_FLOAT || type == TYPE_STRING || type == TYPE_ID || type == TYPE_FILEID; }

}  // namespace

EditRes::EditRes() {
  InitPools();
  AddCell(TYPE_DICT, 0, 0, 0);
}

EditRes::~EditRes() {
  ReleaseCells();
  cfg::DestroyObject(0, mKeyIndex);
  mKeyIndex = nullptr;
  mCells.free_mem();
  mBinArrays.free_mem();
  mChars.free_mem();
  mNumbers.free_mem();
  mContext.FreeMemory();
  mChildPool.destroy();
}

void EditRes::InitPools() {
  mChildPool.init(TEditCell::kPoolEntries * sizeof(u32), kChildChunkBytes, "EditRes::CellsChildsPool_256");
}

CEditKeyIndex* EditRes::KeyIndex() {
  if (!mKeyIndex) mKeyIndex = cfg::CreateObject<CEditKeyIndex>(0);
  return mKeyIndex;
}

void EditRes::NoteKeyEdit() {
  if (mKeyIndex) mKeyIndex->MarkStale();
}

void EditRes::ReleaseCells() {
  NoteKeyEdit();
  // Every cell goes, so the storage goes whole: nothing of it is visited cell by cell.
  static_assert(std::is_trivially_destructible_v<TEditCell>, "cells are dropped with their storage");
  mChildBlocks.ReleaseAll();
  mCells.clear();
  for (TBytes* bytes : mBinArrays) {
    bytes->~TBytes();
    qot::mem::Free(bytes, nullptr);
  }
  mBinArrays.clear();
}

void EditRes::Clear(int freeStorage) {
  ReleaseCells();
  mContext.Clear();
  if (freeStorage) {
    mCells.free_mem();
    mBinArrays.free_mem();
    mChars.free_mem();
    mNumbers.free_mem();
    mContext.FreeMemory();
  } else {
    mChars.clear();
    mNumbers.clear();
  }
}

s32 EditRes::AddCell(u32 type, u32 count, u32 width, u32 value) {
  if (mCells.size() >= 0x7FFFFFFFu) return -1;
  if (!ReserveMore(mCells, 1)) return -1;
  // Cells live until the whole resource is cleared: they are cut in turn from its storage.
  static_assert(sizeof(TEditCell) % 8 == 0, "cells are cut 8-byte aligned");
  void* memory = mChildBlocks.Take(sizeof(TEditCell));
  if (!memory) return -1;
  TEditCell* cell = ::new (memory) TEditCell();
  cell->mType = type;
  cell->mCount = count;
  cell->mWidth = width;
  cell->mValue = value;
  mCells.push_back(cell);
  return s32(mCells.size() - 1);
}

CEditResRef EditRes::RefTo(s32 index) { return index < 0 ? CEditResRef() : CEditResRef(this, u32(index)); }

CEditResRef EditRes::GetRoot() {
  if (mCells.empty() && AddCell(TYPE_DICT, 0, 0, 0) < 0) return CEditResRef();
  return CEditResRef(this, 0);
}

CEditResRef EditRes::FindRoot() { return mCells.empty() ? CEditResRef() : CEditResRef(this, 0); }

bool EditRes::IsFree(u32 index) const { return index == 0 || (index < mCells.size() && mCells[index]->mParent == -1); }

CEditResRef EditRes::NewCell(u32 type) { return RefTo(AddCell(type, 0, 0, 0)); }

s32 EditRes::AppendChars(const char* text, u32 length) {
  if (u64(mChars.size()) + length + 1 > 0x7FFFFFFFu) return -1;
  CAside aside(text, length, Inside(text, mChars.data(), mChars.size()));
  if (aside.Failed() || !ReserveMore(mChars, u64(length) + 1)) return -1;
  const u32 offset = mChars.size();
  mChars.resize(offset + length + 1);
  if (aside.Get()) std::memcpy(mChars.data() + offset, aside.Get(), length);
  else std::memset(mChars.data() + offset, 0, length);
  mChars[offset + length] = 0;
  return s32(offset);
}

s32 EditRes::AppendNumbers(const void* data, u32 n) {
  if (u64(mNumbers.size()) + n > 0x3FFFFFFFu) return -1;
  CAside aside(data, u64(n) * 4, Inside(data, mNumbers.data(), u64(mNumbers.size()) * 4));
  if (aside.Failed() || !ReserveMore(mNumbers, n)) return -1;
  const u32 offset = mNumbers.size();
  mNumbers.resize(offset + n);
  if (n) {
    if (aside.Get()) std::memcpy(mNumbers.data() + offset, aside.Get(), size_t(n) * 4);
    else std::memset(mNumbers.data() + offset, 0, size_t(n) * 4);
  }
  return s32(offset);
}

s32 EditRes::AppendBytes(const void* data, u32 bytes) {
  void* memory = qot::mem::Alloc(sizeof(TBytes), 0, nullptr);
  if (!memory) return -1;
  TBytes* vector = ::new (memory) TBytes();
  bool ok = vector->resize(bytes, 0);
  if (ok && bytes) {
    if (data) std::memcpy(vector->data(), data, bytes);
  }
  ok = ok && ReserveMore(mBinArrays, 1) && mBinArrays.push_back(vector);
  if (!ok) {
    vector->~TBytes();
    qot::mem::Free(vector, nullptr);
    return -1;
  }
  return s32(mBinArrays.size() - 1);
}

EditRes::TBytes* EditRes::GetBinBytes(u32 index) const {
  const TEditCell* cell = GetCell(index);
  if (!cell || cell->mType != TYPE_ARRAY || cell->mWidth == 0 || cell->mValue >= mBinArrays.size()) return nullptr;
  return mBinArrays[cell->mValue];
}

// ---- creating cells ----

template <> CEditResRef EditRes::Create<u32>(const u32& v) { return RefTo(AddCell(TYPE_UINT, 0, 0, v)); }
template <> CEditResRef EditRes::Create<s32>(const s32& v) { return RefTo(AddCell(TYPE_INT, 0, 0, u32(v))); }
template <> CEditResRef EditRes::Create<float>(const float& v) {
  return RefTo(AddCell(TYPE_FLOAT, 0, 0, FloatBits(v)));
}

template <> CEditResRef EditRes::CreateArray<u32>(const u32* data, u32 n) {
  const s32 offset = AppendNumbers(data, n);
  return offset < 0 ? CEditResRef() : RefTo(AddCell(TYPE_UINT, n, 4, u32(offset)));
}
template <> CEditResRef EditRes::CreateArray<s32>(const s32* data, u32 n) {
  const s32 offset = AppendNumbers(data, n);
  return offset < 0 ? CEditResRef() : RefTo(AddCell(TYPE_INT, n, 4, u32(offset)));
}
template <> CEditResRef EditRes::CreateArray<float>(const float* data, u32 n) {
  const s32 offset = AppendNumbers(data, n);
  return offset < 0 ? CEditResRef() : RefTo(AddCell(TYPE_FLOAT, n, 4, u32(offset)));
}
template <> CEditResRef EditRes::Create<TypedArray<u32>>(const TypedArray<u32>& a) {
  return CreateArray<u32>(a.mData, a.mCount);
}
template <> CEditResRef EditRes::Create<TypedArray<s32>>(const TypedArray<s32>& a) {
  return CreateArray<s32>(a.mData, a.mCount);
}
template <> CEditResRef EditRes::Create<TypedArray<float>>(const TypedArray<float>& a) {
  return CreateArray<float>(a.mData, a.mCount);
}

template <> CEditResRef EditRes::Create<BinArray>(const BinArray& b) {
  // The width is the top byte of a loaded cell: 1 to 255 bytes per element.
  if (b.mWidth == 0 || b.mWidth > 255 || b.GetByteSize() > 0x7FFFFFFFu) return CEditResRef();
  const s32 index = AppendBytes(b.mData, u32(b.GetByteSize()));
  return index < 0 ? CEditResRef() : RefTo(AddCell(TYPE_ARRAY, b.mCount, b.mWidth, u32(index)));
}

template <> CEditResRef EditRes::Create<StrData>(const StrData& s) {
  const s32 offset = AppendChars(s.mStr, s.mLength);
  return offset < 0 ? CEditResRef() : RefTo(AddCell(TYPE_STRING, s.mLength, 1, u32(offset)));
}

template <> CEditResRef EditRes::Create<TId>(const TId& id) {
  const s32 index = mContext.AddId(id);
  return index < 0 ? CEditResRef() : RefTo(AddCell(TYPE_ID, 0, 0, u32(index)));
}

template <> CEditResRef EditRes::Create<resFileId>(const resFileId& id) {
  const s32 index = mContext.AddFileId(id);
  return index < 0 ? CEditResRef() : RefTo(AddCell(TYPE_FILEID, 0, 0, u32(index)));
}

template <> CEditResRef EditRes::Create<FnHnd>(const FnHnd& fn) {
  const s32 index = mContext.AddFn(fn);
  return index < 0 ? CEditResRef() : RefTo(AddCell(TYPE_FUNCTION, 0, u32(index), 0));
}

CEditResRef EditRes::CreateRef(u32 base, u32 pathArray) {
  TEditCell* path = GetCell(pathArray);
  if (!path || pathArray == 0 || path->mParent != -1 || path->mType != TYPE_ARRAY || path->mWidth != 0)
    return CEditResRef();
  const s32 index = AddCell(TYPE_REF, 0, 0, base);
  if (index < 0) return CEditResRef();
  if (!mCells[u32(index)]->AppendChild(mChildBlocks, pathArray)) return CEditResRef();
  path->mParent = index;
  return CEditResRef(this, u32(index));
}

// ---- building trees ----

bool EditRes::AddChild(u32 container, u32 child) {
  container = ResolveIndex(container, true);
  TEditCell* parent = GetCell(container);
  TEditCell* cell = GetCell(child);
  if (!parent || !cell || child == 0 || child == container || cell->mParent != -1) return false;
  if (!(parent->mType == TYPE_FUNCTION || (parent->mType == TYPE_ARRAY && parent->mWidth == 0))) return false;
  if (!parent->AppendChild(mChildBlocks, child)) return false;
  cell->mParent = s32(container);
  return true;
}

bool EditRes::AddPair(u32 dict, u32 key, u32 value) {
  dict = ResolveIndex(dict, true);
  TEditCell* parent = GetCell(dict);
  TEditCell* k = GetCell(key);
  TEditCell* v = GetCell(value);
  if (!parent || !k || !v || parent->mType != TYPE_DICT) return false;
  if (key == 0 || value == 0 || key == value || key == dict || value == dict) return false;
  if (k->mParent != -1 || v->mParent != -1) return false;
  if (!parent->DictSetPair(mChildBlocks, key, value)) return false;
  k->mParent = s32(dict);
  v->mParent = s32(dict);
  return true;
}

bool EditRes::DetachChildren(u32 index) {
  TEditCell* cell = GetCell(index);
  if (!cell) return false;
  // Checked before anything moves: a list whose children were detached while it still names them
  // would let another container attach them too.
  for (u32 i = 0; i < cell->mChildCount; ++i) {
    const TEditCell* child = GetCell(cell->mChildren[i]);
    if (!child || child->mParent == -1) return false;
  }
  if (cell->mType == TYPE_DICT && cell->mChildCount) NoteKeyEdit();
  for (u32 i = 0; i < cell->mChildCount; ++i) GetCell(cell->mChildren[i])->mParent = -1;
  cell->mChildCount = 0;
  if (cell->IsContainer()) cell->mCount = 0;
  return true;
}

bool EditRes::SetType(u32 index, u32 type) {
  index = ResolveIndex(index, true);
  TEditCell* cell = GetCell(index);
  if (!cell) return false;
  // Every value write comes through here first; one on an attached cell may change a key.
  if (cell->mParent >= 0 && (IsKeyType(cell->mType) || IsKeyType(type))) NoteKeyEdit();
  if (cell->mType == type) return true;
  if (cell->mChildCount && !DetachChildren(index)) return false;
  return cell->SetType(type, 0, 0, 0);
}

// ---- references ----

bool EditRes::StepMatches(u32 key, u32 step) const {
  const TEditCell* k = GetCell(key);
  const TEditCell* s = GetCell(step);
  if (!k || !s || k->mType != s->mType) return false;
  switch (s->mType) {
    case TYPE_UINT:
    case TYPE_INT:
      return k->mCount == 0 && s->mCount == 0 && k->mValue == s->mValue;
    case TYPE_FLOAT:
      return k->mCount == 0 && s->mCount == 0 && BitsFloat(k->mValue) == BitsFloat(s->mValue);
    case TYPE_STRING:
      return k->mCount == s->mCount && u64(k->mValue) + k->mCount <= mChars.size() &&
             u64(s->mValue) + s->mCount <= mChars.size() &&
             std::memcmp(mChars.data() + k->mValue, mChars.data() + s->mValue, k->mCount) == 0;
    case TYPE_ID:
      return k->mValue < mContext.mIds.size() && s->mValue < mContext.mIds.size() &&
             mContext.mIds[k->mValue] == mContext.mIds[s->mValue];
    case TYPE_FILEID:
      return k->mValue < mContext.mFileIds.size() && s->mValue < mContext.mFileIds.size() &&
             mContext.mFileIds[k->mValue] == mContext.mFileIds[s->mValue];
    default:
      return false;
  }
}

u32 EditRes::ResolveOnce(u32 refIndex) const {
  const TEditCell* ref = GetCell(refIndex);
  const TEditCell* path = ref && ref->mChildCount ? GetCell(ref->mChildren[0]) : nullptr;
  if (!path || path->mType != TYPE_ARRAY || path->mWidth != 0) return 0;
  u32 current = ref->mValue;
  if (current >= mCells.size()) return 0;
  for (u32 s = 0; s < path->mChildCount && s < path->mCount; ++s) {
    const u32 stepIndex = path->mChildren[s];
    const TEditCell* step = GetCell(stepIndex);
    const TEditCell* container = GetCell(current);
    if (!step || !container) return 0;
    if (step->mType == TYPE_UINT && step->mCount == 0) {
      const s32 item = container->Item(step->mValue);
      if (item < 0) return 0;
      current = u32(item);
      continue;
    }
    if (container->mType != TYPE_DICT) return 0;
    bool found = false;
    for (u32 p = 0; p < container->mCount && 2 * p + 1 < container->mChildCount; ++p) {
      if (StepMatches(container->mChildren[2 * p], stepIndex)) {
        current = container->mChildren[2 * p + 1];
        found = true;
        break;
      }
    }
    if (!found) return 0;
  }
  return current < mCells.size() ? current : 0;
}

u32 EditRes::ResolveRef(u32 refIndex, bool recursive) const { return ResolveIndex(refIndex, recursive); }

u32 EditRes::ResolveIndex(u32 index, bool recursive) const {
  u32 current = index;
  for (u32 hop = 0;; ++hop) {
    const TEditCell* cell = GetCell(current);
    if (!cell || cell->mType != TYPE_REF || cell->mChildCount == 0) return current;
    if (hop == kMaxRefChain) return index;  // a loop of references
    current = ResolveOnce(current);
    if (!recursive) return current;
  }
}

// ---- reading ----

template <> u32 EditRes::Val<u32>(u32 index) const {
  const TEditCell* c = GetCell(ResolveIndex(index, true));
  return c ? c->mValue : 0;
}
template <> s32 EditRes::Val<s32>(u32 index) const { return s32(Val<u32>(index)); }
template <> float EditRes::Val<float>(u32 index) const { return BitsFloat(Val<u32>(index)); }
template <> StrData EditRes::Val<StrData>(u32 index) const {
  const TEditCell* c = GetCell(ResolveIndex(index, true));
  if (!c || u64(c->mValue) + c->mCount >= mChars.size()) return StrData();
  return StrData(mChars.data() + c->mValue, c->mCount);
}
template <> TId EditRes::Val<TId>(u32 index) const {
  const TEditCell* c = GetCell(ResolveIndex(index, true));
  return c ? mContext.GetId(c->mValue) : TId();
}
template <> resFileId EditRes::Val<resFileId>(u32 index) const {
  const TEditCell* c = GetCell(ResolveIndex(index, true));
  return c ? mContext.GetFileId(c->mValue) : resFileId();
}
template <> BinArray EditRes::Val<BinArray>(u32 index) const {
  const u32 resolved = ResolveIndex(index, true);
  const TEditCell* c = GetCell(resolved);
  const TBytes* bytes = GetBinBytes(resolved);
  if (!c || !bytes) return BinArray();
  return BinArray(bytes->data(), c->mWidth, c->mCount);
}
template <> FnHnd EditRes::Val<FnHnd>(u32 index) const {
  const TEditCell* c = GetCell(ResolveIndex(index, true));
  return c ? mContext.GetFn(c->mWidth) : FnHnd();
}

template <> u32 EditRes::Val<u32>(u32 index, const u32& def) const {
  const TEditCell* c = GetCell(ResolveIndex(index, true));
  return c && c->mType == TYPE_UINT && c->mCount == 0 ? c->mValue : def;
}
template <> s32 EditRes::Val<s32>(u32 index, const s32& def) const {
  const TEditCell* c = GetCell(ResolveIndex(index, true));
  return c && c->mType == TYPE_INT && c->mCount == 0 ? s32(c->mValue) : def;
}
template <> float EditRes::Val<float>(u32 index, const float& def) const {
  const TEditCell* c = GetCell(ResolveIndex(index, true));
  return c && c->mType == TYPE_FLOAT && c->mCount == 0 ? BitsFloat(c->mValue) : def;
}
template <> StrData EditRes::Val<StrData>(u32 index, const StrData& def) const {
  const TEditCell* c = GetCell(ResolveIndex(index, true));
  return c && c->mType == TYPE_STRING ? Val<StrData>(index) : def;
}
template <> TId EditRes::Val<TId>(u32 index, const TId& def) const {
  const TEditCell* c = GetCell(ResolveIndex(index, true));
  return c && c->mType == TYPE_ID ? mContext.GetId(c->mValue) : def;
}
template <> resFileId EditRes::Val<resFileId>(u32 index, const resFileId& def) const {
  const TEditCell* c = GetCell(ResolveIndex(index, true));
  return c && c->mType == TYPE_FILEID ? mContext.GetFileId(c->mValue) : resFileId(def);
}
template <> BinArray EditRes::Val<BinArray>(u32 index, const BinArray& def) const {
  const TEditCell* c = GetCell(ResolveIndex(index, true));
  return c && c->mType == TYPE_ARRAY && c->mWidth != 0 ? Val<BinArray>(index) : def;
}

template <> u32* EditRes::Ptr<u32>(u32 index) {
  const TEditCell* c = GetCell(ResolveIndex(index, true));
  return c && c->mValue <= mNumbers.size() ? mNumbers.data() + c->mValue : nullptr;
}
template <> s32* EditRes::Ptr<s32>(u32 index) { return reinterpret_cast<s32*>(Ptr<u32>(index)); }
template <> float* EditRes::Ptr<float>(u32 index) { return reinterpret_cast<float*>(Ptr<u32>(index)); }

// ---- writing ----

template <> bool EditRes::SetVal<u32>(u32 index, const u32& v) {
  index = ResolveIndex(index, true);
  if (!SetType(index, TYPE_UINT)) return false;
  TEditCell* c = mCells[index];
  c->mCount = 0;
  c->mWidth = 0;
  c->mValue = v;
  return true;
}
template <> bool EditRes::SetVal<s32>(u32 index, const s32& v) {
  index = ResolveIndex(index, true);
  if (!SetType(index, TYPE_INT)) return false;
  TEditCell* c = mCells[index];
  c->mCount = 0;
  c->mWidth = 0;
  c->mValue = u32(v);
  return true;
}
template <> bool EditRes::SetVal<float>(u32 index, const float& v) {
  index = ResolveIndex(index, true);
  if (!SetType(index, TYPE_FLOAT)) return false;
  TEditCell* c = mCells[index];
  c->mCount = 0;
  c->mWidth = 0;
  c->mValue = FloatBits(v);
  return true;
}

template <> bool EditRes::SetVal<TId>(u32 index, const TId& id) {
  index = ResolveIndex(index, true);
  if (!SetType(index, TYPE_ID)) return false;
  const s32 entry = mContext.AddId(id);
  if (entry < 0) return false;
  mCells[index]->mValue = u32(entry);
  return true;
}

template <> bool EditRes::SetVal<resFileId>(u32 index, const resFileId& id) {
  index = ResolveIndex(index, true);
  if (!SetType(index, TYPE_FILEID)) return false;
  const s32 entry = mContext.AddFileId(id);
  if (entry < 0) return false;
  mCells[index]->mValue = u32(entry);
  return true;
}

template <> bool EditRes::SetVal<FnHnd>(u32 index, const FnHnd& fn) {
  index = ResolveIndex(index, true);
  if (!SetType(index, TYPE_FUNCTION)) return false;
  const s32 entry = mContext.AddFn(fn);
  if (entry < 0) return false;
  mCells[index]->mWidth = u32(entry);
  return true;
}

template <> bool EditRes::SetVal<StrData>(u32 index, const StrData& s) {
  index = ResolveIndex(index, true);
  if (!SetType(index, TYPE_STRING)) return false;
  const s32 offset = AppendChars(s.mStr, s.mLength);
  if (offset < 0) return false;
  TEditCell* c = mCells[index];
  c->mValue = u32(offset);
  c->mCount = s.mLength;
  c->mWidth = 1;
  return true;
}

template <> bool EditRes::SetVal<BinArray>(u32 index, const BinArray& b) {
  if (b.mWidth == 0 || b.mWidth > 255 || b.GetByteSize() > 0x7FFFFFFFu) return false;
  index = ResolveIndex(index, true);
  TEditCell* c = GetCell(index);
  if (!c) return false;
  TBytes* bytes = GetBinBytes(index);
  if (!bytes) {
    // An array of cells is type 4 too; its elements must leave before it holds bytes.
    if (c->mType == TYPE_ARRAY && c->mChildCount && !DetachChildren(index)) return false;
    if (!SetType(index, TYPE_ARRAY)) return false;
    const s32 vector = AppendBytes(nullptr, 0);
    if (vector < 0) return false;
    c->mValue = u32(vector);
    bytes = mBinArrays[u32(vector)];
  }
  const u32 size = u32(b.GetByteSize());
  CAside aside(b.mData, size, Inside(b.mData, bytes->data(), bytes->size()));
  if (aside.Failed() || !bytes->resize(size, 0)) return false;
  if (size) {
    if (aside.Get()) std::memcpy(bytes->data(), aside.Get(), size);
    else std::memset(bytes->data(), 0, size);
  }
  c->mCount = b.mCount;
  c->mWidth = b.mWidth;
  return true;
}

bool EditRes::SetNumericArray(u32 index, const void* data, u32 n, u32 type) {
  if (type > TYPE_FLOAT) return false;
  index = ResolveIndex(index, true);
  if (!SetType(index, type)) return false;
  const s32 offset = AppendNumbers(data, n);
  if (offset < 0) return false;
  TEditCell* c = mCells[index];
  c->mCount = n;
  c->mWidth = 4;
  c->mValue = u32(offset);
  return true;
}

template <> bool EditRes::SetPtr<u32>(u32 index, const u32* data, u32 n, u32 type) {
  return SetNumericArray(index, data, n, type);
}
template <> bool EditRes::SetPtr<s32>(u32 index, const s32* data, u32 n, u32 type) {
  return SetNumericArray(index, data, n, type);
}
template <> bool EditRes::SetPtr<float>(u32 index, const float* data, u32 n, u32 type) {
  return SetNumericArray(index, data, n, type);
}

// ---- bulk building ----

void CEditResBulk::Begin() {
  Finish();
  mCellData = mTree.mCells.data();
  mCellCount = mTree.mCells.size();
  mCellCapacity = mTree.mCells.capacity();
  mCellsTaken = true;
  mValues = TRun();
  mDicts = TRun();
  mCharsUsed = mCharsEnd = mTree.mChars.size();
}

bool CEditResBulk::GrowCells(u32 n) {
  // Parents are s32 and kFailed is an index no cell may take.
  dtl::vector<TEditCell*>& cells = mTree.mCells;
  cells.mSize = mCellCount;
  if (mCellCount >= 0x7FFFFFF0u - n || !ReserveMore(cells, n)) return false;
  mCellData = cells.data();
  mCellCapacity = cells.capacity();
  return true;
}

bool CEditResBulk::Refill(TRun& run) {
  // 8 bytes more, so that the run starts on 16 bytes.
  char* memory = static_cast<char*>(mTree.mChildBlocks.Take(u32(kRunCells * sizeof(TEditCell) + 8)));
  if (!memory) return false;
  if (reinterpret_cast<uintptr_t>(memory) & 15) memory += 8;
  run.mNext = memory;
  run.mEnd = memory + kRunCells * sizeof(TEditCell);
  return true;
}

bool CEditResBulk::GrowChars(u64 n) {
  dtl::vector<char>& chars = mTree.mChars;
  if (!mCharsReserved) mCharsUsed = chars.size();
  // Characters are written past the size, into the capacity: the size moves over them when the
  // subtree is done (nothing is filled in first).
  chars.mSize = mCharsUsed;
  if (u64(mCharsUsed) + n > 0x7FFFFFFFu || !ReserveMore(chars, n)) return false;
  mCharsEnd = chars.capacity() > 0x7FFFFFFFu ? 0x7FFFFFFFu : chars.capacity();
  mCharsReserved = true;
  return true;
}

void CEditResBulk::Finish() {
#if defined(__SSE2__)
  // The streamed cells are seen by whoever reads the tree next, on any thread.
  _mm_sfence();
#endif
  if (mCellsTaken) {
    // The entries up to the count are written: the size only moves over them.
    mTree.mCells.mSize = mCellCount;
    mCellsTaken = false;
  }
  if (!mCharsReserved) return;
  mTree.mChars.mSize = mCharsUsed;
  mCharsReserved = false;
  mCharsEnd = mCharsUsed;
}

}  // namespace qoz::res
