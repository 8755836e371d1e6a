#pragma once
// qoz::res::CResData: one 8-byte cell of a loaded resource. The header word holds the type code in
// bits 27-31 and the count in bits 0-26; the value word holds the scalar, or the index or offset
// that finds the cell's data (see EType). Children are found by cell offsets, so a cell knows its
// subtree by itself; values that live outside the cell are read with the resource passed in.
#include "qot/strings/HashString.h"
#include "res/BinArray.h"
#include "res/EType.h"
#include "res/FnHnd.h"
#include "res/StrData.h"
#include "res/resFileId.h"

namespace qoz::res {

class CRes;
class IResVisitor;

class CResData {
 public:
  static constexpr u32 kCountMask = 0x07FFFFFFu;
  static constexpr u32 kOffsetMask = 0x00FFFFFFu;

  u32 mHeader;
  u32 mValue;

  u32 GetType() const { return mHeader >> 27; }
  u32 GetCount() const { return mHeader & kCountMask; }
  u32 GetValue() const { return mValue; }
  // The top byte of the value word: the element width of an array, the function index of a function.
  u32 GetWidth() const { return mValue >> 24; }
  u32 GetElemSize() const;
  bool IsBinArray() const { return GetType() == TYPE_ARRAY && GetWidth() != 0; }
  bool IsCellArray() const { return GetType() == TYPE_ARRAY && GetWidth() == 0; }

  // For types 4 and 9 the width goes into the top byte of the value word.
  void Set(u32 type, u32 value, u32 width, u32 count);

  template <class T>
  bool CheckType() const;
  template <class T>
  T Val(const CRes& res) const;
  template <class T>
  const T* Ptr(const CRes& res) const;
  const u8* GetBinData(const CRes& res) const;

  // Element i of an array of cells or of a function; null when i is not below the count.
  const CResData* Item(u32 i) const;
  // Key and value cells of pair i of a dictionary; null when i is not below the count.
  const CResData* Key(u32 i) const;
  const CResData* Value(u32 i) const;
  // The designated cell for a reference, the cell itself otherwise (null stays null).
  const CResData* Follow() const;
  static const CResData* Follow(const CResData* cell) { return cell ? cell->Follow() : nullptr; }

  // The value cell of the first pair with a matching key, as stored; null when none.
  template <class T>
  const CResData* DictFind(const CRes& res, const T& key) const;

  // Depth-first walk of the subtree; Begin and End are the caller's to send.
  bool Walk(IResVisitor& visitor) const;
};
static_assert(sizeof(CResData) == 8, "cells are two words");

template <> bool CResData::CheckType<u32>() const;
template <> bool CResData::CheckType<s32>() const;
template <> bool CResData::CheckType<float>() const;
template <> bool CResData::CheckType<StrData>() const;
template <> bool CResData::CheckType<qot::HashStringNS>() const;
template <> bool CResData::CheckType<resFileId>() const;
template <> bool CResData::CheckType<FnHnd>() const;
template <> bool CResData::CheckType<BinArray>() const;

template <> u32 CResData::Val<u32>(const CRes&) const;
template <> s32 CResData::Val<s32>(const CRes&) const;
template <> float CResData::Val<float>(const CRes&) const;
template <> StrData CResData::Val<StrData>(const CRes&) const;
template <> qot::HashStringNS CResData::Val<qot::HashStringNS>(const CRes&) const;
template <> resFileId CResData::Val<resFileId>(const CRes&) const;
template <> FnHnd CResData::Val<FnHnd>(const CRes&) const;
template <> BinArray CResData::Val<BinArray>(const CRes&) const;

template <> const u32* CResData::Ptr<u32>(const CRes&) const;
template <> const s32* CResData::Ptr<s32>(const CRes&) const;
template <> const float* CResData::Ptr<float>(const CRes&) const;

template <> const CResData* CResData::DictFind<qot::HashStringNS>(const CRes&, const qot::HashStringNS&) const;
template <> const CResData* CResData::DictFind<StrData>(const CRes&, const StrData&) const;

}  // namespace qoz::res
