#pragma once
// qoz::res::CResLock: the engine's own lock on a loaded resource. Same layout and counting as the
// public qoz::resLock, a leaner contract: typed accessors as templates over the cell operations,
// lookups that do not check cells against the resource, and the walk with a visitor. It holds a
// count exactly when both words are set.
#include "res/CRes.h"
#include "res/IResVisitor.h"
#include "res/resLock.h"
#include "res/resRef.h"

namespace qoz::res {

class CResLock {
 public:
  using TId = qot::HashStringNS;

  CResLock() = default;
  CResLock(CRes* resource, const CResData* cellPtr);
  // The root; empty for a resource without context or cells.
  explicit CResLock(CRes* resource);
  CResLock(const CResLock& other);
  // Copies the two words as they are; a public lock without a cell gives an uncounted empty lock.
  CResLock(const resLock& lock);
  explicit CResLock(const resRef& ref);
  ~CResLock();
  CResLock& operator=(const CResLock& other);

  // A lock on the public lock's cell after following a reference.
  static CResLock ResolveRef(const resLock& lock);

  // The public lock on the same cell (empty when the cell lies outside the resource).
  resLock GetResLock() const;
  resRef GetRef() const;

  bool IsValid() const { return res && cell; }
  u32 GetType() const { return cell->GetType(); }
  u32 GetSize() const { return IsValid() ? cell->GetCount() : 0; }
  bool IsDict() const { return cell->GetType() == TYPE_DICT; }
  bool IsArray() const { return cell->GetType() == TYPE_ARRAY; }
  bool HasElemSize() const { return cell->GetElemSize() != 0; }
  u32 GetCellIndex() const { return res->GetCellIndex(cell); }
  bool Enumerate(IResVisitor* visitor) const;

  CResLock Item(u32 i) const;
  CResLock DictKey(u32 i) const;
  CResLock DictVal(u32 i) const;
  template <class T>
  CResLock DictFind(const T& key) const;
  template <class T>
  bool DictHas(const T& key) const;

  template <class T>
  T Val() const {
    return cell->Val<T>(*res);
  }
  template <class T>
  T Val(const T& def) const {
    return IsValid() && cell->CheckType<T>() ? cell->Val<T>(*res) : T(def);
  }
  template <class T>
  bool CheckType() const {
    return IsValid() && cell->CheckType<T>();
  }
  template <class T>
  const T* Ptr() const {
    return cell->Ptr<T>(*res);
  }

  u32 GetUInt() const { return cell->mValue; }
  s32 GetInt() const { return s32(cell->mValue); }
  float GetFloat() const { return cell->Val<float>(*res); }
  StrData GetString() const { return cell->Val<StrData>(*res); }
  TId GetId() const { return cell->Val<TId>(*res); }
  resFileId GetFileId() const { return cell->Val<resFileId>(*res); }
  BinArray GetBinArray() const { return cell->Val<BinArray>(*res); }

  CRes* res = nullptr;
  const CResData* cell = nullptr;

 private:
  static CResLock Make(CRes* resource, const CResData* c) { return c ? CResLock(resource, c) : CResLock(); }
};

template <>
inline CResLock CResLock::DictFind<qot::HashStringNS>(const qot::HashStringNS& key) const {
  if (!IsValid()) return CResLock();
  return Make(res, CResData::Follow(cell->DictFind(*res, key)));
}
template <>
inline bool CResLock::DictHas<qot::HashStringNS>(const qot::HashStringNS& key) const {
  return IsValid() && cell->DictFind(*res, key) != nullptr;
}
template <>
inline CResLock CResLock::DictFind<StrData>(const StrData& key) const {
  if (!IsValid()) return CResLock();
  return Make(res, CResData::Follow(cell->DictFind(*res, key)));
}
template <>
inline bool CResLock::DictHas<StrData>(const StrData& key) const {
  return IsValid() && cell->DictFind(*res, key) != nullptr;
}

}  // namespace qoz::res
