#include "res/CEditResRef.h"

#include <cstring>

#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/IEditResVisitor.h"
#include "res/resLock.h"

#include "EditKeyIndex.h"
#include "FloatToInt.h"

namespace qoz::res {
namespace {
using detail::FloatToInt;
using detail::FloatToUInt;

using TId = qot::HashStringNS;

const qot::HashStringConst kTrue("true");
const qot::HashStringConst kFalse("false");

float BitsFloat(u32 bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

float ToFloatByValue(u32 type, u32 bits) {
  if (type == TYPE_UINT) return float(bits);
  if (type == TYPE_INT) return float(s32(bits));
  return BitsFloat(bits);
}

bool IsNumeric(u32 type) { return type <= TYPE_FLOAT; }

// Scalars of the numeric types have width 0; their arrays width 4 (even when empty).
bool IsScalar(const TEditCell* c) { return IsNumeric(c->mType) && c->mWidth == 0; }

bool IsCellArray(const TEditCell* c) { return c->mType == TYPE_ARRAY && c->mWidth == 0; }

// Word 0 of a numeric cell: the scalar, or the first element of a non-empty array.
bool FirstWord(const EditRes& tree, const TEditCell* c, u32* out) {
  if (!IsNumeric(c->mType)) return false;
  if (c->mWidth == 0) {
    *out = c->mValue;
    return true;
  }
  if (c->mCount == 0 || u64(c->mValue) + c->mCount > tree.GetNumberCount()) return false;
  *out = tree.GetNumbers()[c->mValue];
  return true;
}

StrData StringOf(const EditRes& tree, const TEditCell* c) {
  if (u64(c->mValue) + c->mCount >= tree.GetCharCount()) return StrData();
  return StrData(tree.GetChars() + c->mValue, c->mCount);
}

// The same kind of scalar with the same bits, or arrays of the same kind with the same elements.
bool SameNumbers(const EditRes& tree, const TEditCell* a, const TEditCell* b) {
  if (a->mCount != b->mCount || (a->mWidth == 0) != (b->mWidth == 0)) return false;
  if (a->mWidth == 0) return a->mType == TYPE_FLOAT ? BitsFloat(a->mValue) == BitsFloat(b->mValue) : a->mValue == b->mValue;
  const u64 n = tree.GetNumberCount();
  if (u64(a->mValue) + a->mCount > n || u64(b->mValue) + b->mCount > n) return false;
  return a->mCount == 0 || std::memcmp(tree.GetNumbers() + a->mValue, tree.GetNumbers() + b->mValue, size_t(a->mCount) * 4) == 0;
}

// Key equality of FindKey: only keys of the same type, each compared by its own rule.
bool SameKey(const EditRes& tree, const TEditCell* a, const TEditCell* b) {
  if (a->mType != b->mType) return false;
  const CResContext& context = tree.GetContext();
  switch (a->mType) {
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT:
      return SameNumbers(tree, a, b);
    case TYPE_STRING:
      return StringOf(tree, a) == StringOf(tree, b);
    case TYPE_ID:
      return a->mValue < context.mIds.size() && b->mValue < context.mIds.size() &&
             context.mIds[a->mValue] == context.mIds[b->mValue];
    case TYPE_FILEID:
      return a->mValue < context.mFileIds.size() && b->mValue < context.mFileIds.size() &&
             context.mFileIds[a->mValue] == context.mFileIds[b->mValue];
    default:
      return false;
  }
}

bool IsKeyType(u32 type) { return type <= TYPE_FLOAT || type == TYPE_STRING || type == TYPE_ID || type == TYPE_FILEID; }

// True when the cell is the container or one of its ancestors: attaching it there would close a loop.
bool IsAncestorOrSelf(const EditRes& tree, u32 cell, u32 container) {
  u32 current = container;
  for (u32 steps = 0; steps <= tree.GetCellCount(); ++steps) {
    if (current == cell) return true;
    const TEditCell* c = tree.GetCell(current);
    if (!c || c->mParent < 0) return false;
    current = u32(c->mParent);
  }
  return true;  // the parents already loop: refuse
}

// References let one cell be reached many times, so the work of a comparison is bounded too:
// past the budget the subtrees count as different.
bool DeepEqual(EditRes* tree, u32 a, u32 b, u32 depth, u64& budget) {
  if (a == b) return true;
  if (depth > CEditResRef::kMaxDepth || budget == 0) return false;
  --budget;
  a = tree->ResolveIndex(a, true);
  b = tree->ResolveIndex(b, true);
  if (a == b) return true;
  const TEditCell* ca = tree->GetCell(a);
  const TEditCell* cb = tree->GetCell(b);
  if (!ca || !cb || ca->mType != cb->mType) return false;
  switch (ca->mType) {
    case TYPE_UINT:
    case TYPE_INT:
    case TYPE_FLOAT:
      return SameNumbers(*tree, ca, cb);
    case TYPE_DICT: {
      if ((ca->mWidth == 0) != (cb->mWidth == 0) || ca->mCount != cb->mCount) return false;
      for (u32 i = 0; i < ca->mCount; ++i) {
        if (!DeepEqual(tree, ca->DictKey(i), cb->DictKey(i), depth + 1, budget)) return false;
        const s32 va = ca->Item(i), vb = cb->Item(i);
        if (va < 0 || vb < 0 || !DeepEqual(tree, u32(va), u32(vb), depth + 1, budget)) return false;
      }
      return true;
    }
    case TYPE_ARRAY: {
      if ((ca->mWidth == 0) != (cb->mWidth == 0) || ca->mCount != cb->mCount) return false;
      if (ca->mWidth != 0) return tree->Val<BinArray>(a) == tree->Val<BinArray>(b);
      for (u32 i = 0; i < ca->mCount; ++i) {
        const s32 ea = ca->Item(i), eb = cb->Item(i);
        if (ea < 0 || eb < 0 || !DeepEqual(tree, u32(ea), u32(eb), depth + 1, budget)) return false;
      }
      return true;
    }
    case TYPE_STRING:
    case TYPE_ID:
    case TYPE_FILEID:
      return SameKey(*tree, ca, cb);
    case TYPE_FUNCTION: {
      if (tree->GetContext().GetFn(ca->mWidth) != tree->GetContext().GetFn(cb->mWidth)) return false;
      if (ca->mCount != cb->mCount) return false;
      for (u32 i = 0; i < ca->mCount; ++i) {
        const s32 ea = ca->Item(i), eb = cb->Item(i);
        if (ea < 0 || eb < 0 || !DeepEqual(tree, u32(ea), u32(eb), depth + 1, budget)) return false;
      }
      return true;
    }
    case TYPE_REF:
      return true;  // neither designates anything
    default:
      return false;
  }
}

class CWalk {
 public:
  CWalk(EditRes* tree, IEditResVisitor* visitor) : mTree(tree), mVisitor(visitor) {}

  bool DepthFirst(u32 index, u32 depth) {
    const TEditCell* c = mTree->GetCell(index);
    if (!c || depth > CEditResRef::kMaxDepth) return false;
    const CEditResRef ref(mTree, index);
    switch (c->mType) {
      case TYPE_DICT:
        if (!mVisitor->BeginDict(ref)) return false;
        for (u32 i = 0; i < c->mCount; ++i) {
          const s32 value = c->Item(i);
          if (value < 0) return false;
          if (!mVisitor->Key(CEditResRef(mTree, c->DictKey(i)))) return false;
          if (!DepthFirst(u32(value), depth + 1)) return false;
        }
        return mVisitor->EndDict(ref);
      case TYPE_ARRAY:
        if (c->mWidth != 0) return mVisitor->Value(ref);
        if (!mVisitor->BeginArray(ref)) return false;
        if (!Elements(c, depth)) return false;
        return mVisitor->EndArray(ref);
      case TYPE_FUNCTION:
        if (!mVisitor->BeginFunction(ref)) return false;
        if (!Elements(c, depth)) return false;
        return mVisitor->EndFunction(ref);
      case TYPE_REF:
        // BeginRef may decline the path; a false from inside it stops the walk as anywhere else.
        if (mVisitor->BeginRef(ref)) {
          for (u32 i = 0; i < c->mChildCount; ++i)
            if (!DepthFirst(c->mChildren[i], depth + 1)) return false;
        }
        return mVisitor->EndRef(ref);
      default:
        return mVisitor->Value(ref);
    }
  }

  bool BreadthFirst(u32 index, u32 depth) {
    const TEditCell* c = mTree->GetCell(index);
    if (!c || depth > CEditResRef::kMaxDepth) return false;
    const CEditResRef ref(mTree, index);
    switch (c->mType) {
      case TYPE_DICT: {
        if (!mVisitor->BeginDict(ref)) return false;
        for (u32 i = 0; i < c->mCount; ++i) {
          const s32 value = c->Item(i);
          if (value < 0) return false;
          if (!mVisitor->Key(CEditResRef(mTree, c->DictKey(i)))) return false;
          if (!mVisitor->Value(CEditResRef(mTree, u32(value)))) return false;
        }
        for (u32 i = 0; i < c->mCount; ++i)
          if (!BreadthFirst(u32(c->Item(i)), depth + 1)) return false;
        return mVisitor->EndDict(ref);
      }
      case TYPE_ARRAY:
      case TYPE_FUNCTION: {
        const bool function = c->mType == TYPE_FUNCTION;
        if (!function && c->mWidth != 0) return true;
        if (!(function ? mVisitor->BeginFunction(ref) : mVisitor->BeginArray(ref))) return false;
        for (u32 i = 0; i < c->mCount; ++i) {
          const s32 element = c->Item(i);
          if (element < 0 || !mVisitor->Value(CEditResRef(mTree, u32(element)))) return false;
        }
        for (u32 i = 0; i < c->mCount; ++i)
          if (!BreadthFirst(u32(c->Item(i)), depth + 1)) return false;
        return function ? mVisitor->EndFunction(ref) : mVisitor->EndArray(ref);
      }
      case TYPE_REF:
        if (mVisitor->BeginRef(ref)) {
          for (u32 i = 0; i < c->mChildCount; ++i)
            if (!BreadthFirst(c->mChildren[i], depth + 1)) return false;
        }
        return mVisitor->EndRef(ref);
      default:
        return true;
    }
  }

 private:
  bool Elements(const TEditCell* c, u32 depth) {
    for (u32 i = 0; i < c->mCount; ++i) {
      const s32 element = c->Item(i);
      if (element < 0 || !DepthFirst(u32(element), depth + 1)) return false;
    }
    return true;
  }

  EditRes* mTree;
  IEditResVisitor* mVisitor;
};

}  // namespace

// ---- lifetime ----

CEditResRef::CEditResRef(EditRes* tree, u32 cellIndex) : res(tree), index(cellIndex) {
  if (res) ++res->mReferences;
}

CEditResRef::CEditResRef(const CEditResRef& other) : res(other.res), index(other.index) {
  if (res) ++res->mReferences;
}

CEditResRef::~CEditResRef() {
  if (res) --res->mReferences;
  res = nullptr;
}

CEditResRef& CEditResRef::operator=(const CEditResRef& other) {
  if (this == &other) return *this;
  if (other.res) ++other.res->mReferences;
  if (res) --res->mReferences;
  res = other.res;
  index = other.index;
  return *this;
}

TEditCell* CEditResRef::GetCell() const { return res ? res->GetCell(index) : nullptr; }

u32 CEditResRef::Resolved() const { return res ? res->ResolveIndex(index, true) : index; }

const TEditCell* CEditResRef::ResolvedCell() const { return res ? res->GetCell(res->ResolveIndex(index, true)) : nullptr; }

CEditResRef CEditResRef::ResolveRef() const { return res ? CEditResRef(res, Resolved()) : CEditResRef(); }

// ---- queries ----

u32 CEditResRef::GetType() const {
  const TEditCell* c = ResolvedCell();
  return c ? c->mType : u32(TYPE_NONE);
}

u32 CEditResRef::GetSize() const {
  const TEditCell* c = ResolvedCell();
  return c ? c->mCount : 0;
}

u32 CEditResRef::GetWidth() const {
  const TEditCell* c = ResolvedCell();
  return c ? c->mWidth : 0;
}

template <> bool CEditResRef::CheckType<u32>() const { return GetType() == TYPE_UINT; }
template <> bool CEditResRef::CheckType<s32>() const { return GetType() == TYPE_INT; }
template <> bool CEditResRef::CheckType<float>() const { return GetType() == TYPE_FLOAT; }
template <> bool CEditResRef::CheckType<StrData>() const { return GetType() == TYPE_STRING; }
template <> bool CEditResRef::CheckType<TId>() const { return GetType() == TYPE_ID; }
template <> bool CEditResRef::CheckType<resFileId>() const { return GetType() == TYPE_FILEID; }
template <> bool CEditResRef::CheckType<FnHnd>() const { return GetType() == TYPE_FUNCTION; }
template <> bool CEditResRef::CheckType<BinArray>() const {
  const TEditCell* c = ResolvedCell();
  return c && c->mType == TYPE_ARRAY && c->mWidth != 0;
}

// ---- navigation ----

CEditResRef CEditResRef::Item(u32 i) const {
  // Unchecked by contract; an index past the end still gives an empty reference, never a stray read.
  return FindItem(i);
}

CEditResRef CEditResRef::FindItem(u32 i) const {
  const TEditCell* c = ResolvedCell();
  if (!c) return CEditResRef();
  const s32 item = c->Item(i);
  return item < 0 ? CEditResRef() : CEditResRef(res, u32(item));
}

CEditResRef CEditResRef::DictKey(u32 i) const {
  const TEditCell* c = ResolvedCell();
  if (!c || c->mType != TYPE_DICT || i >= c->mCount || u64(i) * 2 >= c->mChildCount) return CEditResRef();
  return CEditResRef(res, c->DictKey(i));
}

template <> CEditResRef CEditResRef::Find<TId>(const TId& key) const {
  const TEditCell* c = ResolvedCell();
  if (!c || c->mType != TYPE_DICT) return CEditResRef();
  if (c->mCount >= CEditKeyIndex::kMinPairs) {
    if (CEditKeyIndex* keys = res->KeyIndex()) {
      const s32 pair = keys->FindId(*res, Resolved(), key);
      if (pair != CEditKeyIndex::kScan) return pair < 0 ? CEditResRef() : CEditResRef(res, u32(c->Item(u32(pair))));
    }
  }
  const TId empty;
  for (u32 i = 0; i < c->mCount && 2 * u64(i) + 1 < c->mChildCount; ++i) {
    if (res->Val<TId>(c->DictKey(i), empty) == key) return CEditResRef(res, u32(c->Item(i)));
  }
  return CEditResRef();
}

template <> CEditResRef CEditResRef::Find<qot::HashStringConst>(const qot::HashStringConst& key) const {
  return Find<TId>(key);
}

CEditResRef CEditResRef::Find(const char* key) const { return Find<TId>(TId(key ? key : "")); }

template <> CEditResRef CEditResRef::Find<StrData>(const StrData& key) const {
  const TEditCell* c = ResolvedCell();
  if (!c || c->mType != TYPE_DICT) return CEditResRef();
  if (c->mCount >= CEditKeyIndex::kMinPairs) {
    if (CEditKeyIndex* keys = res->KeyIndex()) {
      const s32 pair = keys->FindText(*res, Resolved(), key);
      if (pair != CEditKeyIndex::kScan) return pair < 0 ? CEditResRef() : CEditResRef(res, u32(c->Item(u32(pair))));
    }
  }
  for (u32 i = 0; i < c->mCount && 2 * u64(i) + 1 < c->mChildCount; ++i) {
    if (CEditResRef(res, c->DictKey(i)).Val<StrData>(StrData()) == key) return CEditResRef(res, u32(c->Item(i)));
  }
  return CEditResRef();
}

CEditResRef CEditResRef::FindKey(const CEditResRef& key) const {
  const TEditCell* c = ResolvedCell();
  const TEditCell* k = key.res == res ? key.GetCell() : nullptr;
  if (!c || !k || c->mType != TYPE_DICT || !IsKeyType(k->mType)) return CEditResRef();
  if (c->mCount >= CEditKeyIndex::kMinPairs) {
    if (CEditKeyIndex* keys = res->KeyIndex()) {
      const s32 pair = keys->FindKey(*res, Resolved(), k);
      if (pair != CEditKeyIndex::kScan) return pair < 0 ? CEditResRef() : CEditResRef(res, u32(c->Item(u32(pair))));
    }
  }
  for (u32 i = 0; i < c->mCount && 2 * u64(i) + 1 < c->mChildCount; ++i) {
    const TEditCell* candidate = res->GetCell(c->DictKey(i));
    if (candidate && SameKey(*res, candidate, k)) return CEditResRef(res, u32(c->Item(i)));
  }
  return CEditResRef();
}

// ---- typed access ----

template <> u32 CEditResRef::Val<u32>() const { return res ? res->Val<u32>(index) : 0; }
template <> s32 CEditResRef::Val<s32>() const { return res ? res->Val<s32>(index) : 0; }
template <> float CEditResRef::Val<float>() const { return res ? res->Val<float>(index) : 0.0f; }
template <> StrData CEditResRef::Val<StrData>() const {
  const TEditCell* c = ResolvedCell();
  return c ? StringOf(*res, c) : StrData();
}
template <> TId CEditResRef::Val<TId>() const { return res ? res->Val<TId>(index) : TId(); }
template <> resFileId CEditResRef::Val<resFileId>() const { return res ? res->Val<resFileId>(index) : resFileId(); }
template <> FnHnd CEditResRef::Val<FnHnd>() const { return res ? res->Val<FnHnd>(index) : FnHnd(); }
template <> BinArray CEditResRef::Val<BinArray>() const { return res ? res->Val<BinArray>(index) : BinArray(); }

template <> u32 CEditResRef::Val<u32>(const u32& def) const {
  const TEditCell* c = ResolvedCell();
  return c && c->mType == TYPE_UINT && IsScalar(c) ? c->mValue : def;
}
template <> s32 CEditResRef::Val<s32>(const s32& def) const {
  const TEditCell* c = ResolvedCell();
  return c && c->mType == TYPE_INT && IsScalar(c) ? s32(c->mValue) : def;
}
template <> float CEditResRef::Val<float>(const float& def) const {
  const TEditCell* c = ResolvedCell();
  return c && c->mType == TYPE_FLOAT && IsScalar(c) ? BitsFloat(c->mValue) : def;
}
template <> StrData CEditResRef::Val<StrData>(const StrData& def) const {
  const TEditCell* c = ResolvedCell();
  return c && c->mType == TYPE_STRING ? StringOf(*res, c) : def;
}
template <> TId CEditResRef::Val<TId>(const TId& def) const { return res ? res->Val<TId>(index, def) : def; }
template <> resFileId CEditResRef::Val<resFileId>(const resFileId& def) const {
  return res ? res->Val<resFileId>(index, def) : def;
}
template <> BinArray CEditResRef::Val<BinArray>(const BinArray& def) const {
  return res ? res->Val<BinArray>(index, def) : def;
}

template <> u32* CEditResRef::Ptr<u32>() const { return res ? res->Ptr<u32>(index) : nullptr; }
template <> s32* CEditResRef::Ptr<s32>() const { return res ? res->Ptr<s32>(index) : nullptr; }
template <> float* CEditResRef::Ptr<float>() const { return res ? res->Ptr<float>(index) : nullptr; }

u32 CEditResRef::GetUInt() const { return Val<u32>(); }
s32 CEditResRef::GetInt() const { return Val<s32>(); }
float CEditResRef::GetFloat() const { return Val<float>(); }
TId CEditResRef::GetId() const { return Val<TId>(); }
resFileId CEditResRef::GetFileId() const { return Val<resFileId>(); }
BinArray CEditResRef::GetBinArray() const { return Val<BinArray>(); }
StrData CEditResRef::GetString() const { return Val<StrData>(); }

// ---- converting getters ----

u32 CEditResRef::AsUInt(u32 def) const {
  const TEditCell* c = ResolvedCell();
  u32 bits;
  if (!c || !FirstWord(*res, c, &bits)) return def;
  return c->mType == TYPE_FLOAT ? FloatToUInt(BitsFloat(bits)) : bits;
}

s32 CEditResRef::AsInt(s32 def) const {
  const TEditCell* c = ResolvedCell();
  u32 bits;
  if (!c || !FirstWord(*res, c, &bits)) return def;
  return c->mType == TYPE_FLOAT ? FloatToInt(BitsFloat(bits)) : s32(bits);
}

float CEditResRef::AsFloat(float def) const {
  const TEditCell* c = ResolvedCell();
  u32 bits;
  if (!c || !FirstWord(*res, c, &bits)) return def;
  return ToFloatByValue(c->mType, bits);
}

bool CEditResRef::AsBool(bool def) const {
  const TEditCell* c = ResolvedCell();
  if (!c) return def;
  if (c->mType == TYPE_ID) {
    const TId id = res->GetContext().GetId(c->mValue);
    if (id == kTrue) return true;
    if (id == kFalse) return false;
    return def;
  }
  if (c->mType == TYPE_STRING) {
    const StrData s = StringOf(*res, c);
    if (s.mLength < 5) return true;
    static const char kFalseText[] = "false";
    for (u32 i = 0; i < 5; ++i) {
      char ch = s.mStr[i];
      if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
      if (ch != kFalseText[i]) return true;
    }
    return false;
  }
  return AsUInt(def ? 1u : 0u) != 0;
}

const char* CEditResRef::AsString(const char* def) const {
  const TEditCell* c = ResolvedCell();
  if (!c) return def;
  switch (c->mType) {
    case TYPE_STRING: {
      const StrData s = StringOf(*res, c);
      return s.mStr ? s.mStr : def;
    }
    case TYPE_ID:
      return res->GetContext().GetId(c->mValue).c_str();  // interned: outlives the copy
    case TYPE_FILEID:
      return res->GetContext().GetFileId(c->mValue).GetFullPath();
    case TYPE_ARRAY:
      if (c->mWidth != 0) {
        const BinArray b = Val<BinArray>();
        return b.mData ? static_cast<const char*>(b.mData) : def;
      }
      return def;
    default:
      return def;
  }
}

CEditResRef::TId CEditResRef::AsId(const TId& def) const {
  const TEditCell* c = ResolvedCell();
  if (!c) return def;
  switch (c->mType) {
    case TYPE_ID:
      return res->GetContext().GetId(c->mValue);
    case TYPE_STRING: {
      const StrData s = StringOf(*res, c);
      return s.mStr ? TId(s.mStr, s.mLength) : def;
    }
    case TYPE_FILEID:
      return TId(res->GetContext().GetFileId(c->mValue).GetFullPath());
    default:
      return def;
  }
}

resFileId CEditResRef::AsFileId(const resFileId& def) const {
  const TEditCell* c = ResolvedCell();
  if (!c) return def;
  switch (c->mType) {
    case TYPE_FILEID:
      return res->GetContext().GetFileId(c->mValue);
    case TYPE_STRING: {
      const StrData s = StringOf(*res, c);  // the character buffer keeps a NUL after every string
      return s.mStr ? resFileId(s.mStr) : def;
    }
    case TYPE_ID:
      return resFileId(res->GetContext().GetId(c->mValue).c_str());
    default:
      return def;
  }
}

GVec4<float> CEditResRef::AsVec4(const GVec4<float>& def) const {
  const TEditCell* c = ResolvedCell();
  if (!c) return def;
  GVec4<float> out;
  if (IsNumeric(c->mType) && c->mWidth != 0) {
    if (c->mCount < 4 || u64(c->mValue) + c->mCount > res->GetNumberCount()) return def;
    const u32* words = res->GetNumbers() + c->mValue;
    for (u32 k = 0; k < 4; ++k) out[k] = ToFloatByValue(c->mType, words[k]);
    return out;
  }
  if (c->mType == TYPE_ARRAY && c->mWidth != 0) {
    const BinArray b = Val<BinArray>();
    if (!b.mData || b.GetByteSize() <= 15) return def;
    std::memcpy(&out.x, b.mData, 4);
    std::memcpy(&out.y, static_cast<const u8*>(b.mData) + 4, 4);
    std::memcpy(&out.z, static_cast<const u8*>(b.mData) + 8, 4);
    std::memcpy(&out.w, static_cast<const u8*>(b.mData) + 12, 4);
    return out;
  }
  if (IsCellArray(c) && c->mCount >= 4) {
    for (u32 k = 0; k < 4; ++k) out[k] = FindItem(k).AsFloat(def[k]);
    return out;
  }
  return def;
}

// ---- comparison and walk ----

bool CEditResRef::operator==(const CEditResRef& o) const {
  if (res != o.res) return false;
  if (!res) return true;
  u64 budget = 64 * u64(res->GetCellCount()) + 65536;
  return DeepEqual(res, index, o.index, 0, budget);
}

bool CEditResRef::Enumerate(IEditResVisitor* visitor, bool depthFirst) const {
  if (!visitor || !res || !GetCell()) return false;
  CWalk walk(res, visitor);
  const bool begun = visitor->Begin(*this);
  const bool ok = begun && depthFirst ? walk.DepthFirst(index, 0) : walk.BreadthFirst(index, 0);
  return ok && visitor->End();
}

// ---- editing ----

bool CEditResRef::SetType(u32 type) { return res && res->SetType(index, type); }

bool CEditResRef::DetachChildren() { return res && res->DetachChildren(Resolved()); }

template <> bool CEditResRef::SetVal<u32>(const u32& v) { return res && res->SetVal<u32>(index, v); }
template <> bool CEditResRef::SetVal<s32>(const s32& v) { return res && res->SetVal<s32>(index, v); }
template <> bool CEditResRef::SetVal<float>(const float& v) { return res && res->SetVal<float>(index, v); }
template <> bool CEditResRef::SetVal<StrData>(const StrData& v) { return res && res->SetVal<StrData>(index, v); }
template <> bool CEditResRef::SetVal<TId>(const TId& v) { return res && res->SetVal<TId>(index, v); }
template <> bool CEditResRef::SetVal<resFileId>(const resFileId& v) { return res && res->SetVal<resFileId>(index, v); }
template <> bool CEditResRef::SetVal<FnHnd>(const FnHnd& v) { return res && res->SetVal<FnHnd>(index, v); }
template <> bool CEditResRef::SetVal<BinArray>(const BinArray& v) { return res && res->SetVal<BinArray>(index, v); }
template <> bool CEditResRef::SetVal<CEditResRef>(const CEditResRef& v) {
  return res && res->SetVal<CEditResRef>(index, v);
}
template <> bool CEditResRef::SetVal<CResLock>(const CResLock& v) { return res && res->SetVal<CResLock>(index, v); }
template <> bool CEditResRef::SetVal<resLock>(const resLock& v) { return res && res->SetVal<resLock>(index, v); }

template <> bool CEditResRef::SetPtr<u32>(const u32* data, u32 n) {
  return res && res->SetPtr<u32>(index, data, n, TYPE_UINT);
}
template <> bool CEditResRef::SetPtr<s32>(const s32* data, u32 n) {
  return res && res->SetPtr<s32>(index, data, n, TYPE_INT);
}
template <> bool CEditResRef::SetPtr<float>(const float* data, u32 n) {
  return res && res->SetPtr<float>(index, data, n, TYPE_FLOAT);
}

bool CEditResRef::AddCell(const CEditResRef& cell) {
  if (!res || cell.res != res) return false;
  const u32 container = Resolved();
  TEditCell* parent = res->GetCell(container);
  TEditCell* child = res->GetCell(cell.index);
  if (!parent || !child || cell.index == 0 || child->mParent != -1) return false;
  if (cell.index == container || (child->mChildCount && IsAncestorOrSelf(*res, cell.index, container))) return false;
  const bool path = parent->mType == TYPE_REF && parent->mChildCount == 0 && IsCellArray(child);
  if (!(path || IsCellArray(parent) || parent->mType == TYPE_FUNCTION)) return false;
  if (path) {
    if (!parent->ReserveChildren(res->mChildBlocks, 1)) return false;
    parent->mChildren[0] = cell.index;
    parent->mChildCount = 1;
    parent->mCount = 1;
  } else if (!parent->AppendChild(res->mChildBlocks, cell.index)) {
    return false;
  }
  child->mParent = s32(container);
  return true;
}

bool CEditResRef::AddPairCells(const CEditResRef& key, const CEditResRef& value) {
  if (!res || key.res != res || value.res != res) return false;
  const u32 dict = Resolved();
  TEditCell* parent = res->GetCell(dict);
  TEditCell* k = res->GetCell(key.index);
  TEditCell* v = res->GetCell(value.index);
  if (!parent || !k || !v || parent->mType != TYPE_DICT || !IsKeyType(k->mType)) return false;
  if (key.index == 0 || value.index == 0 || key.index == value.index) return false;
  if (k->mParent != -1 || v->mParent != -1) return false;
  // A cell without children can only be its own ancestor.
  if (value.index == dict || (v->mChildCount && IsAncestorOrSelf(*res, value.index, dict)) || key.index == dict) return false;
  const CEditResRef existing = FindKey(key);
  if (!existing.IsEmpty()) return existing == value;
  if (!parent->ReserveChildren(res->mChildBlocks, parent->mChildCount + 2)) return false;
  parent->mChildren[parent->mChildCount++] = key.index;
  parent->mChildren[parent->mChildCount++] = value.index;
  ++parent->mCount;
  k->mParent = s32(dict);
  v->mParent = s32(dict);
  return true;
}

EditResRef::CAddPairResult CEditResRef::AddPairCell(const TId& key, const CEditResRef& value) {
  EditResRef::CAddPairResult result;
  result.value = value;
  const CEditResRef k = NewFrom(key);
  if (!k.IsEmpty() && AddPairCells(k, value)) {
    result.ok = true;
    result.key = k;
  }
  return result;
}

EditResRef::CAddPairResult CEditResRef::AddPairCellStr(const StrData& key, const CEditResRef& value) {
  EditResRef::CAddPairResult result;
  result.value = value;
  const CEditResRef k = NewFrom(key);
  if (!k.IsEmpty() && AddPairCells(k, value)) {
    result.ok = true;
    result.key = k;
  }
  return result;
}

namespace {

template <class T>
bool EraseFirst(EditRes* tree, u32 dict, const T& key) {
  TEditCell* c = tree->GetCell(dict);
  if (!c || c->mType != TYPE_DICT || c->mWidth != 0) return false;
  const T empty{};
  for (u32 i = 0; i < c->mCount && 2 * u64(i) + 1 < c->mChildCount; ++i) {
    const u32 keyIndex = c->DictKey(i);
    if (!(CEditResRef(tree, keyIndex).Val<T>(empty) == key)) continue;
    // The pair that FindKey would name for this key cell: the first one with an equal key.
    const TEditCell* found = tree->GetCell(keyIndex);
    u32 pair = i;
    for (u32 j = 0; j < i; ++j) {
      const TEditCell* other = tree->GetCell(c->DictKey(j));
      if (other && SameKey(*tree, other, found)) {
        pair = j;
        break;
      }
    }
    const u32 k = c->DictKey(pair);
    const u32 v = u32(c->Item(pair));
    tree->NoteKeyEdit();
    if (!c->DictErase(k)) return false;
    TEditCell* kc = tree->GetCell(k);
    TEditCell* vc = tree->GetCell(v);
    if (kc) kc->mParent = -1;
    if (vc) vc->mParent = -1;
    return tree->IsFree(k) && tree->IsFree(v);
  }
  return false;
}

}  // namespace

template <> bool CEditResRef::ErasePair<TId>(const TId& key) { return res && EraseFirst<TId>(res, Resolved(), key); }
template <> bool CEditResRef::ErasePair<qot::HashStringConst>(const qot::HashStringConst& key) {
  return ErasePair<TId>(key);
}
template <> bool CEditResRef::ErasePair<StrData>(const StrData& key) {
  return res && EraseFirst<StrData>(res, Resolved(), key);
}
bool CEditResRef::ErasePair(const char* key) { return ErasePair<TId>(TId(key ? key : "")); }

// ---- new cells ----

CEditResRef CEditResRef::NewFrom(u32 v) const { return res ? res->Create<u32>(v) : CEditResRef(); }
CEditResRef CEditResRef::NewFrom(s32 v) const { return res ? res->Create<s32>(v) : CEditResRef(); }
CEditResRef CEditResRef::NewFrom(float v) const { return res ? res->Create<float>(v) : CEditResRef(); }
CEditResRef CEditResRef::NewFrom(const StrData& v) const { return res ? res->Create<StrData>(v) : CEditResRef(); }
CEditResRef CEditResRef::NewFrom(const TId& v) const { return res ? res->Create<TId>(v) : CEditResRef(); }
CEditResRef CEditResRef::NewFrom(const resFileId& v) const { return res ? res->Create<resFileId>(v) : CEditResRef(); }
CEditResRef CEditResRef::NewFrom(const FnHnd& v) const { return res ? res->Create<FnHnd>(v) : CEditResRef(); }
CEditResRef CEditResRef::NewFrom(const BinArray& v) const { return res ? res->Create<BinArray>(v) : CEditResRef(); }
CEditResRef CEditResRef::NewFrom(EType type) const { return res ? res->NewCell(type) : CEditResRef(); }
CEditResRef CEditResRef::NewFrom(const TypedArray<u32>& v) const {
  return res ? res->Create<TypedArray<u32>>(v) : CEditResRef();
}
CEditResRef CEditResRef::NewFrom(const TypedArray<s32>& v) const {
  return res ? res->Create<TypedArray<s32>>(v) : CEditResRef();
}
CEditResRef CEditResRef::NewFrom(const TypedArray<float>& v) const {
  return res ? res->Create<TypedArray<float>>(v) : CEditResRef();
}
CEditResRef CEditResRef::NewFrom(const CResLock& v) const { return res ? res->CopyTree(v, v, CEditResRef()) : CEditResRef(); }
CEditResRef CEditResRef::NewFrom(const resLock& v) const { return res ? res->CopyTree(v, v, CEditResRef()) : CEditResRef(); }
CEditResRef CEditResRef::NewFrom(const CEditResRef& v) const {
  return res ? res->CopyTree(v, v, CEditResRef()) : CEditResRef();
}

}  // namespace qoz::res
