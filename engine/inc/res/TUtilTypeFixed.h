#pragma once
// Catalogue entries of values made of a fixed number of components of one scalar type lying side by
// side (small vectors, colours, quaternions, matrices). Every operation but AssignIfDifferent goes
// component by component through the entry of the component type; a missing entry skips the
// component (it then reads 0, prints nothing and adds nothing to the hash).
//
// The layout names the resource form and the text:
// - keyed (kKeys: one key per component): a dictionary {key: component}, read by key whatever the
//   order of the pairs (a missing key reads as the component entry reads an empty lock); text
//   "( " + each component's text and a blank + " )";
// - rows (kRows x kColumns, no keys): an array of the components in memory order, read from items
//   0..N-1 (items beyond are ignored, missing ones read as an empty lock); text "[ " + per row
//   "( " + each component's text and a blank + ") " + "] ".
// Under a key without the plain flag the cell is wrapped as {"_T_": name, "v": cell}.
#include <cstring>
#include <type_traits>

#include "qot/ptable/CPropTable.h"
#include "res/AddValor_ToRes.h"
#include "res/CEditResRef.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/TUtilType.h"

namespace qoz::qot {

template <class TLayout>
concept CUtilTypeKeyed = requires { TLayout::kKeys[0]; };

template <class T, class E, class TLayout>
class TUtilTypeFixed : public CUtilTypeSingle, public CUtilTypeElement {
 public:
  using TElement = E;
  static constexpr u32 kCount = sizeof(T) / sizeof(E);
  static_assert(sizeof(T) == kCount * sizeof(E) && std::is_trivially_copyable_v<T>,
                "a fixed value is its components and nothing else");

  explicit TUtilTypeFixed(int element) : CUtilTypeElement(element) {}

  void WriteRes(const dtl::TTypeIdInfo*, const HashStringNS& typeName, const void* value, res::CEditResRef* parent,
                const HashStringNS& key, bool plain) const override {
    if (!parent || !parent->GetRes()) return;
    res::CEditResRef cell = parent->GetRes()->NewCell(CUtilTypeKeyed<TLayout> ? res::TYPE_DICT : res::TYPE_ARRAY);
    if (cell.IsEmpty()) return;
    const E* components = static_cast<const E*>(value);
    if (const CUtilTypes::TConverterRes* element = Element()) {
      for (u32 i = 0; i < kCount; ++i)
        element->mConverter->WriteRes(element->mType, element->mName, &components[i], &cell, KeyOf(i), true);
    }
    AddValor_ToRes<res::CEditResRef>(cell, plain, key, typeName, parent);
  }

  void ReadRes(const dtl::TTypeIdInfo*, const res::CResLock* lock, void* value) const override {
    E work[kCount] = {};
    if (const CUtilTypes::TConverterRes* element = Element()) {
      for (u32 i = 0; i < kCount; ++i) {
        res::CResLock item;
        if (lock) {
          if constexpr (CUtilTypeKeyed<TLayout>) item = lock->DictFind(KeyOf(i));
          else item = lock->Item(i);
        }
        element->mConverter->ReadRes(element->mType, &item, &work[i]);
      }
    }
    std::memcpy(value, work, sizeof(T));
  }

  void ReadToTable(const dtl::TTypeIdInfo* typeId, const HashStringNS&, const res::CResLock* lock, CPropTable* table,
                   const HashStringNS& name) const override {
    T read;
    ReadRes(typeId, lock, &read);
    if (table) table->AddUnique<T>(name, read, true);
  }

  void ToStr(char* buffer, int size, const void* value) const override {
    const E* components = static_cast<const E*>(value);
    const CUtilTypes::TConverterRes* element = Element();
    if constexpr (CUtilTypeKeyed<TLayout>) {
      CUtilTypeText text("( ");
      for (u32 i = 0; i < kCount; ++i) {
        text.AppendElement(element, &components[i]);
        text.Append(" ");
      }
      text.Append(" )");
      text.CopyTo(buffer, size);
    } else {
      CUtilTypeText text("[ ");
      for (u32 row = 0; row < TLayout::kRows; ++row) {
        text.Append("( ");
        for (u32 column = 0; column < TLayout::kColumns; ++column) {
          text.AppendElement(element, &components[row * TLayout::kColumns + column]);
          text.Append(" ");
        }
        text.Append(") ");
      }
      text.Append("] ");
      text.CopyTo(buffer, size);
    }
  }

  u32 Hash(s32* counter, const void* value) const override {
    const CUtilTypes::TConverterRes* element = Element();
    if (!element) return 0;
    const E* components = static_cast<const E*>(value);
    u32 sum = 0;
    for (u32 i = 0; i < kCount; ++i) sum += element->mConverter->Hash(counter, &components[i]);
    return sum;
  }

  // By the components' own equality: floats as IEEE numbers, so a NaN component always counts as
  // a change and +0 equals -0 (the destination then keeps its sign).
  bool AssignIfDifferent(const dtl::TTypeIdInfo*, void* destination, const void* source) const override {
    const E* d = static_cast<const E*>(destination);
    const E* s = static_cast<const E*>(source);
    for (u32 i = 0; i < kCount; ++i) {
      if (d[i] == s[i]) continue;
      std::memmove(destination, source, sizeof(T));
      return true;
    }
    return false;
  }

 private:
  static constexpr bool LayoutFits() {
    if constexpr (CUtilTypeKeyed<TLayout>) return sizeof(TLayout::kKeys) / sizeof(TLayout::kKeys[0]) == kCount;
    else return TLayout::kRows * TLayout::kColumns == kCount;
  }
  static_assert(LayoutFits(), "one key, or one place in the rows, per component");

  static HashStringNS KeyOf(u32 i) {
    if constexpr (CUtilTypeKeyed<TLayout>) return HashStringNS(TLayout::kKeys[i]);
    else return HashStringNS();
  }
};

}  // namespace qoz::qot

// The entry TUtilType<T> of a fixed value T of components E (explicitly instantiated by the source
// that owns the kind).
#define QOZ_UTIL_TYPE_FIXED(T, E, TLayout)                                     \
  extern template class TUtilTypeFixed<T, E, TLayout>;                         \
  template <>                                                                  \
  class TUtilType<T> final : public TUtilTypeFixed<T, E, TLayout> {            \
   public:                                                                     \
    using TUtilTypeFixed<T, E, TLayout>::TUtilTypeFixed;                       \
  }
