#include "res/AddValor_ToRes.h"

#include "res/EType.h"
#include "res/EditRes.h"

namespace qoz::qot {
namespace {

// Adds the pair key -> value to dict: a new cell made from the value, or the free cell itself.
template <class T>
void AddValuePair(res::CEditResRef& dict, const HashStringNS& key, const T& value) {
  dict.AddPair(key, value);
}
void AddValuePair(res::CEditResRef& dict, const HashStringNS& key, const res::CEditResRef& value) {
  dict.AddPairCell(key, value);
}

template <class T>
void AppendValue(res::CEditResRef& array, const T& value) {
  array.Add(value);
}
void AppendValue(res::CEditResRef& array, const res::CEditResRef& value) { array.AddCell(value); }

template <class T>
void AddTyped(const T& value, bool plain, const HashStringNS& name, const HashStringNS& typeName,
              res::CEditResRef* dest) {
  if (!dest || !dest->GetRes()) return;
  if (name.GetLength() == 0) {
    AppendValue(*dest, value);
    return;
  }
  if (plain) {
    AddValuePair(*dest, name, value);
    return;
  }
  res::CEditResRef typed = dest->GetRes()->NewCell(res::TYPE_DICT);
  if (typed.IsEmpty()) return;
  typed.AddPair(HashStringNS("_T_"), typeName);
  AddValuePair(typed, HashStringNS("v"), value);
  dest->AddPairCell(name, typed);
}

}  // namespace

template <class T>
void AddValor_ToRes(const T& value, bool plain, const HashStringNS& name, const HashStringNS& typeName,
                    res::CEditResRef* dest) {
  AddTyped(value, plain, name, typeName, dest);
}

template <>
void AddValor_ToRes<res::CEditResRef>(const res::CEditResRef& value, bool plain, const HashStringNS& name,
                                      const HashStringNS& typeName, res::CEditResRef* dest) {
  AddTyped(value, plain, name, typeName, dest);
}

template void AddValor_ToRes<int>(const int&, bool, const HashStringNS&, const HashStringNS&, res::CEditResRef*);
template void AddValor_ToRes<unsigned int>(const unsigned int&, bool, const HashStringNS&, const HashStringNS&,
                                           res::CEditResRef*);
template void AddValor_ToRes<res::StrData>(const res::StrData&, bool, const HashStringNS&, const HashStringNS&,
                                           res::CEditResRef*);
template void AddValor_ToRes<HashStringNS>(const HashStringNS&, bool, const HashStringNS&, const HashStringNS&,
                                           res::CEditResRef*);

}  // namespace qoz::qot
