#pragma once
// The array forms of the type catalogue: TUtilTypeVector<T> for dtl::vector<T> ("v_" names) and
// TUtilTypeVectorVector<T> for dtl::vector<dtl::vector<T>> ("v_v_" names). Neither does element
// work of its own: every element goes through the entry of its element type (T's single value, or
// for a nested array the array form of T), reached by position in the current catalogue.
//
// In an editable resource an array is one array cell holding its elements bare, in order; written
// under a key without the plain flag it is wrapped as {"_T_": "v_..." name, "v": array}.
#include <type_traits>

#include "qot/dtl/vector.h"
#include "qot/mem/CreateObjects.h"
#include "qot/ptable/CPropTable.h"
#include "qot/ptable/MergeVectorTypeInPropTable.h"
#include "res/AddValor_ToRes.h"
#include "res/CEditResRef.h"
#include "res/CResLock.h"
#include "res/EditRes.h"
#include "res/TUtilType.h"

namespace qoz::qot {

// Values read into a table that point at interned texts (C strings, also inside vectors) have the
// table hold those texts, so they live as long as the table does.
inline void HoldTableTexts(CPropTable& table, const char* text) {
  if (text) table.HoldText(HashStringNS(text));
}
template <class T>
void HoldTableTexts(CPropTable&, const T&) {}
template <class E>
void HoldTableTexts(CPropTable& table, const dtl::vector<E>& values) {
  if constexpr (std::is_same_v<E, const char*> || std::is_same_v<E, dtl::vector<const char*>>)
    for (const E& value : values) HoldTableTexts(table, value);
}

// How an array read makes and fills one element. A value type whose element is not read in place
// by its single value's ReadRes specialises it.
template <class E>
struct TUtilTypeVectorTraits {
  // The value each element read starts from.
  static E Fresh() { return E{}; }
  static void Read(const CUtilTypes::TConverterRes& element, const res::CResLock& item, E& out) {
    element.mConverter->ReadRes(element.mType, &item, &out);
  }
};

// An array of E, E being a base type (the array form) or an array of one (the nested form).
template <class E, bool kNested>
class TUtilTypeArray : public CConverterEditRes, public CUtilTypeElement {
 public:
  using TElement = E;
  using TValue = dtl::vector<E>;

  explicit TUtilTypeArray(int element) : CUtilTypeElement(element) {}

  void WriteRes(const dtl::TTypeIdInfo*, const HashStringNS& typeName, const void* value, res::CEditResRef* parent,
                const HashStringNS& key, bool plain) const override {
    if (!parent || !parent->GetRes()) return;
    res::CEditResRef cell = parent->GetRes()->NewCell(res::TYPE_ARRAY);
    if (cell.IsEmpty()) return;
    const TValue& v = *static_cast<const TValue*>(value);
    const HashStringNS none;
    for (const E& item : v) {
      // Elements are bare; inner arrays of a nested array are appended, so unwrapped as well.
      if (const CUtilTypes::TConverterRes* element = Element())
        element->mConverter->WriteRes(element->mType, element->mName, &item, &cell, none, !kNested);
    }
    AddValor_ToRes<res::CEditResRef>(cell, plain, key, typeName, parent);
  }

  // A nested array is read only into tables; its ReadRes leaves the value as it was.
  void ReadRes(const dtl::TTypeIdInfo*, const res::CResLock* lock, void* value) const override {
    if constexpr (!kNested) {
      TValue read;
      ReadElements(lock, read);
      TValue& out = *static_cast<TValue*>(value);
      out.clear();
      if (!read.empty()) out.insert(out.end(), read.begin(), read.end());
    } else {
      (void)lock;
      (void)value;
    }
  }

  // An empty array is stored as well, replacing a longer one of the same name and type.
  void ReadToTable(const dtl::TTypeIdInfo*, const HashStringNS&, const res::CResLock* lock, CPropTable* table,
                   const HashStringNS& name) const override {
    TValue read;
    ReadElements(lock, read);
    if (!table) return;
    table->AddUnique<TValue>(name, read, true);
    HoldTableTexts(*table, read);
  }

  bool Merge(const void* value, const void* base, const HashStringNS& name, CPropTable* table,
             bool* changed) const override {
    template_MergeVectorTypeInPropTable<TValue>(*static_cast<const TValue*>(value),
                                                *static_cast<const TValue*>(base), name, table, changed);
    return true;
  }

  // "[ ", each element's text and a blank, " ]": an empty array reads "[  ]".
  void ToStr(char* buffer, int size, const void* value) const override {
    const TValue& v = *static_cast<const TValue*>(value);
    CUtilTypeText text("[ ");
    for (const E& item : v) {
      const CUtilTypes::TConverterRes* element = Element();
      if (!element) break;
      text.AppendElement(element, &item);
      text.Append(" ");
    }
    text.Append(" ]");
    text.CopyTo(buffer, size);
  }

  // Every element hashes with the same running counter, so each scalar of the array takes the next
  // counter value.
  u32 Hash(s32* counter, const void* value) const override {
    const TValue& v = *static_cast<const TValue*>(value);
    u32 sum = 0;
    for (const E& item : v) {
      const CUtilTypes::TConverterRes* element = Element();
      if (!element) break;
      sum += element->mConverter->Hash(counter, &item);
    }
    return sum;
  }

  // Elements compare with their own equality: floats as IEEE numbers (an array holding a NaN always
  // differs, even from itself, and is then left alone), ids by item.
  bool AssignIfDifferent(const dtl::TTypeIdInfo*, void* destination, const void* source) const override {
    TValue& d = *static_cast<TValue*>(destination);
    const TValue& s = *static_cast<const TValue*>(source);
    if (d == s) return false;
    if (&d == &s) return true;
    d.clear();
    if (!s.empty()) d.insert(d.end(), s.begin(), s.end());
    return true;
  }

 private:
  // The items of an array of cells (or a function); any other cell, or an empty lock, reads none.
  void ReadElements(const res::CResLock* lock, TValue& out) const {
    if (!lock || !lock->IsValid()) return;
    const u32 type = lock->GetType();
    if (type != res::TYPE_FUNCTION && !(type == res::TYPE_ARRAY && !lock->HasElemSize())) return;
    for (u32 i = 0; i < lock->GetSize(); ++i) {
      const CUtilTypes::TConverterRes* element = Element();
      if (!element) return;
      E item = TUtilTypeVectorTraits<E>::Fresh();
      const res::CResLock itemLock = lock->Item(i);
      TUtilTypeVectorTraits<E>::Read(*element, itemLock, item);
      out.push_back(item);
    }
  }
};

template <class T>
class TUtilTypeVector final : public TUtilTypeArray<T, false> {
 public:
  using TUtilTypeArray<T, false>::TUtilTypeArray;
};

template <class T>
class TUtilTypeVectorVector final : public TUtilTypeArray<dtl::vector<T>, true> {
 public:
  using TUtilTypeArray<dtl::vector<T>, true>::TUtilTypeArray;
};

// Registers one entry of class C for values of type V; one whose operations delegate to an element
// (it names a TElement) is given the position of the element type's first record, or -1. Answers
// the position, -1 when refused.
template <class C, class V>
int AddUtilType(CUtilTypes& types, const char* name) {
  C* entry;
  if constexpr (requires { typename C::TElement; })
    entry = cfg::CreateObject<C>(0, cfg::TMemoryMonitorInfo(), types.FindType(dtl::TypeId<typename C::TElement>::Get()));
  else
    entry = cfg::CreateObject<C>(0);
  if (!entry) return -1;
  return types.AddType(dtl::TypeId<V>::Get(), name, entry);
}

// A base type in its three forms, one right after the other: T under name, its array under "v_" +
// name, its nested array under "v_v_" + name.
template <class T>
void AddUtilTypeForms(CUtilTypes& types, const char* name) {
  AddUtilType<TUtilType<T>, T>(types, name);
  const HashStringNS base(name);
  const HashStringNS array = HashStringNS("v_") + base;
  AddUtilType<TUtilTypeVector<T>, dtl::vector<T>>(types, array.GetText());
  AddUtilType<TUtilTypeVectorVector<T>, dtl::vector<dtl::vector<T>>>(types, (HashStringNS("v_") + array).GetText());
}

}  // namespace qoz::qot
