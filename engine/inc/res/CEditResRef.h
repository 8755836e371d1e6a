#pragma once
// qoz::res::CEditResRef: a handle on one cell of an editable resource {tree, cell index}, through
// which code reads, walks, compares and edits editable trees. Every reference counts itself in the
// tree while it exists; the count is diagnostic, and a reference must not outlive its tree.
//
// Unless said otherwise an operation works on the designated cell after following it when it is a
// reference cell. Lookups give empty references, getters with a default give the default; the
// unchecked forms (Item, DictKey, Val<T>(), Get...) expect a cell of the right kind.
#include "numeric/GVec.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/BinArray.h"
#include "res/EType.h"
#include "res/FnHnd.h"
#include "res/StrData.h"
#include "res/resFileId.h"

namespace qoz {
class resLock;
}

namespace qoz::res {

class CRes;
class EditRes;
class CResLock;
class IEditResVisitor;
struct TEditCell;
class CEditResRef;

namespace EditResRef {
struct CAddResult;
struct CAddPairResult;
}  // namespace EditResRef

class CEditResRef {
 public:
  using TId = qot::HashStringNS;

  // Walks, comparisons and copies give up (false, or an empty result) beyond this many nested
  // levels: trees built by code and chains of references can loop.
  static constexpr u32 kMaxDepth = 1024;

  CEditResRef() = default;
  CEditResRef(EditRes* tree, u32 cellIndex);
  CEditResRef(const CEditResRef& other);
  ~CEditResRef();
  CEditResRef& operator=(const CEditResRef& other);

  bool IsEmpty() const { return res == nullptr; }
  EditRes* GetRes() const { return res; }
  u32 GetIndex() const { return index; }
  // The designated cell as stored (not followed); null for an empty reference.
  TEditCell* GetCell() const;
  // The same tree and the same cell.
  bool IsSame(const CEditResRef& o) const { return res == o.res && index == o.index; }

  // The cell a reference cell designates (any other cell itself).
  CEditResRef ResolveRef() const;

  // ---- queries ----
  u32 GetType() const;
  u32 GetSize() const;
  u32 GetWidth() const;
  bool HasWidth() const { return GetWidth() != 0; }
  template <class T>
  bool CheckType() const;

  // ---- navigation ----
  // Element i of an array of cells or a function, or the value of pair i of a dictionary.
  CEditResRef Item(u32 i) const;
  // As Item, but empty when the cell has no such item.
  CEditResRef FindItem(u32 i) const;
  CEditResRef FindItem(s32 i) const { return FindItem(u32(i)); }
  CEditResRef DictKey(u32 i) const;
  // The value cell (as stored) of the first pair whose key reads equal to the key; a key of
  // another type reads as the empty value.
  template <class T>
  CEditResRef Find(const T& key) const;
  template <class T>
  CEditResRef operator()(const T& key) const {
    return Find<T>(key);
  }
  // An id key given as text.
  CEditResRef Find(const char* key) const;
  CEditResRef operator()(const char* key) const { return Find(key); }
  // The value cell of the first pair whose key equals the key cell in type and value.
  CEditResRef FindKey(const CEditResRef& key) const;

  // ---- typed access ----
  template <class T>
  T Val() const;
  template <class T>
  T Val(const T& def) const;
  template <class T>
  T* Ptr() const;

  u32 GetUInt() const;
  s32 GetInt() const;
  float GetFloat() const;
  TId GetId() const;
  resFileId GetFileId() const;
  BinArray GetBinArray() const;
  StrData GetString() const;

  // ---- converting getters ----
  u32 AsUInt(u32 def) const;
  s32 AsInt(s32 def) const;
  float AsFloat(float def) const;
  bool AsBool(bool def) const;
  const char* AsString(const char* def) const;
  TId AsId(const TId& def) const;
  resFileId AsFileId(const resFileId& def) const;
  GVec4<float> AsVec4(const GVec4<float>& def) const;

  // ---- comparison and walk ----
  // Deep equality of the two subtrees. References to different trees are never equal.
  bool operator==(const CEditResRef& o) const;
  bool operator!=(const CEditResRef& o) const { return !(*this == o); }
  // Walks the subtree (depth first when asked and Begin agrees, else breadth first); the
  // visitor's End result, or false when a visit stopped the walk.
  bool Enumerate(IEditResVisitor* visitor, bool depthFirst) const;
  // Flattens the subtree into the resource, which takes the new block and context only when the
  // whole subtree could be written; false otherwise (the resource is then left as it was).
  bool ToRes(CRes& target) const;

  // ---- editing ----
  bool SetType(u32 type);
  bool DetachChildren();
  template <class T>
  bool SetVal(const T& value);
  template <class T>
  bool SetPtr(const T* data, u32 n);

  // Appends a parentless cell of this tree to an array of cells or a function, or gives a
  // reference cell without a path its path array.
  bool AddCell(const CEditResRef& cell);
  // Adds a pair of parentless cells to a dictionary. An equal key already present adds nothing:
  // the answer is then whether its value equals the new one.
  bool AddPairCells(const CEditResRef& key, const CEditResRef& value);
  EditResRef::CAddPairResult AddPairCell(const TId& key, const CEditResRef& value);
  EditResRef::CAddPairResult AddPairCellStr(const StrData& key, const CEditResRef& value);

  // A new cell made from the value, appended (see AddCell); on failure it stays free.
  template <class T>
  EditResRef::CAddResult Add(const T& value);
  // A new key cell and a new value cell, added as a pair (see AddPairCells).
  template <class K, class V>
  EditResRef::CAddPairResult AddPair(const K& key, const V& value);
  // Removes the first pair whose key reads equal to the key; both cells stay free.
  template <class T>
  bool ErasePair(const T& key);
  bool ErasePair(const char* key);

  EditRes* res = nullptr;
  u32 index = 0;

 private:
  // New parentless cells of this tree; an empty reference without a tree or on failure.
  CEditResRef NewFrom(u32 v) const;
  CEditResRef NewFrom(s32 v) const;
  CEditResRef NewFrom(float v) const;
  CEditResRef NewFrom(const StrData& v) const;
  CEditResRef NewFrom(const TId& v) const;
  CEditResRef NewFrom(const resFileId& v) const;
  CEditResRef NewFrom(const FnHnd& v) const;
  CEditResRef NewFrom(const BinArray& v) const;
  CEditResRef NewFrom(EType type) const;
  CEditResRef NewFrom(const TypedArray<u32>& v) const;
  CEditResRef NewFrom(const TypedArray<s32>& v) const;
  CEditResRef NewFrom(const TypedArray<float>& v) const;
  CEditResRef NewFrom(const CResLock& v) const;
  CEditResRef NewFrom(const resLock& v) const;
  CEditResRef NewFrom(const CEditResRef& v) const;

  // The index of the designated cell after following references.
  u32 Resolved() const;
  const TEditCell* ResolvedCell() const;
};

namespace EditResRef {

struct CAddResult {
  bool ok = false;
  CEditResRef element;
};

struct CAddPairResult {
  bool ok = false;
  CEditResRef key;
  CEditResRef value;
};

}  // namespace EditResRef

template <class T>
EditResRef::CAddResult CEditResRef::Add(const T& value) {
  EditResRef::CAddResult result;
  if (!res) return result;
  CEditResRef cell = NewFrom(value);
  if (!cell.IsEmpty() && AddCell(cell)) {
    result.ok = true;
    result.element = cell;
  }
  return result;
}

template <class K, class V>
EditResRef::CAddPairResult CEditResRef::AddPair(const K& key, const V& value) {
  if (!res) return EditResRef::CAddPairResult();
  CEditResRef k = NewFrom(key);
  CEditResRef v = NewFrom(value);
  EditResRef::CAddPairResult result;
  if (k.IsEmpty() || v.IsEmpty() || !AddPairCells(k, v)) return result;
  result.ok = true;
  result.key = k;
  result.value = v;
  return result;
}

template <> bool CEditResRef::CheckType<u32>() const;
template <> bool CEditResRef::CheckType<s32>() const;
template <> bool CEditResRef::CheckType<float>() const;
template <> bool CEditResRef::CheckType<StrData>() const;
template <> bool CEditResRef::CheckType<qot::HashStringNS>() const;
template <> bool CEditResRef::CheckType<resFileId>() const;
template <> bool CEditResRef::CheckType<FnHnd>() const;
template <> bool CEditResRef::CheckType<BinArray>() const;

template <> CEditResRef CEditResRef::Find<qot::HashStringNS>(const qot::HashStringNS&) const;
template <> CEditResRef CEditResRef::Find<StrData>(const StrData&) const;
template <> CEditResRef CEditResRef::Find<qot::HashStringConst>(const qot::HashStringConst&) const;

template <> u32 CEditResRef::Val<u32>() const;
template <> s32 CEditResRef::Val<s32>() const;
template <> float CEditResRef::Val<float>() const;
template <> StrData CEditResRef::Val<StrData>() const;
template <> qot::HashStringNS CEditResRef::Val<qot::HashStringNS>() const;
template <> resFileId CEditResRef::Val<resFileId>() const;
template <> FnHnd CEditResRef::Val<FnHnd>() const;
template <> BinArray CEditResRef::Val<BinArray>() const;
template <> u32 CEditResRef::Val<u32>(const u32&) const;
template <> s32 CEditResRef::Val<s32>(const s32&) const;
template <> float CEditResRef::Val<float>(const float&) const;
template <> StrData CEditResRef::Val<StrData>(const StrData&) const;
template <> qot::HashStringNS CEditResRef::Val<qot::HashStringNS>(const qot::HashStringNS&) const;
template <> resFileId CEditResRef::Val<resFileId>(const resFileId&) const;
template <> BinArray CEditResRef::Val<BinArray>(const BinArray&) const;
template <> u32* CEditResRef::Ptr<u32>() const;
template <> s32* CEditResRef::Ptr<s32>() const;
template <> float* CEditResRef::Ptr<float>() const;

template <> bool CEditResRef::SetVal<u32>(const u32&);
template <> bool CEditResRef::SetVal<s32>(const s32&);
template <> bool CEditResRef::SetVal<float>(const float&);
template <> bool CEditResRef::SetVal<StrData>(const StrData&);
template <> bool CEditResRef::SetVal<qot::HashStringNS>(const qot::HashStringNS&);
template <> bool CEditResRef::SetVal<resFileId>(const resFileId&);
template <> bool CEditResRef::SetVal<FnHnd>(const FnHnd&);
template <> bool CEditResRef::SetVal<BinArray>(const BinArray&);
template <> bool CEditResRef::SetVal<CEditResRef>(const CEditResRef&);
template <> bool CEditResRef::SetVal<CResLock>(const CResLock&);
template <> bool CEditResRef::SetVal<resLock>(const resLock&);
template <> bool CEditResRef::SetPtr<u32>(const u32*, u32);
template <> bool CEditResRef::SetPtr<s32>(const s32*, u32);
template <> bool CEditResRef::SetPtr<float>(const float*, u32);

template <> bool CEditResRef::ErasePair<qot::HashStringNS>(const qot::HashStringNS&);
template <> bool CEditResRef::ErasePair<StrData>(const StrData&);
template <> bool CEditResRef::ErasePair<qot::HashStringConst>(const qot::HashStringConst&);

}  // namespace qoz::res
