#pragma once
// The last step of writing one value into an editable resource: bare, or inside a dictionary that
// names the value's type so that a reader can rebuild a value its cell kind alone does not tell.
//
// The typed form is a dictionary of exactly two pairs in this order: "_T_" -> the type name (an id),
// then "v" -> the value. Readers take it by position, so the order is part of the format.
#include "qot/strings/HashString.h"
#include "res/CEditResRef.h"
#include "res/StrData.h"

namespace qoz::qot {

// name empty: the value is appended to dest (an array) as its next element, whatever plain says.
// plain: the pair name -> value is added to dest (a dictionary). Otherwise the pair name -> typed
// dictionary. A name dest already holds keeps its first value. When dest cannot take the value
// (not a dictionary for a name, not an array for none) nothing is attached; cells made for it stay
// free until the resource is cleared.
//
// Instances: int (an int cell), unsigned int (an unsigned cell), res::StrData (a string cell),
// HashStringNS (an id cell) and res::CEditResRef: a free cell of dest's own resource, attached
// itself rather than copied.
template <class T>
void AddValor_ToRes(const T& value, bool plain, const HashStringNS& name, const HashStringNS& typeName,
                    res::CEditResRef* dest);

extern template void AddValor_ToRes<int>(const int&, bool, const HashStringNS&, const HashStringNS&,
                                         res::CEditResRef*);
extern template void AddValor_ToRes<unsigned int>(const unsigned int&, bool, const HashStringNS&,
                                                  const HashStringNS&, res::CEditResRef*);
extern template void AddValor_ToRes<res::StrData>(const res::StrData&, bool, const HashStringNS&,
                                                  const HashStringNS&, res::CEditResRef*);
extern template void AddValor_ToRes<HashStringNS>(const HashStringNS&, bool, const HashStringNS&,
                                                  const HashStringNS&, res::CEditResRef*);
template <>
void AddValor_ToRes<res::CEditResRef>(const res::CEditResRef& value, bool plain, const HashStringNS& name,
                                      const HashStringNS& typeName, res::CEditResRef* dest);

}  // namespace qoz::qot
