#pragma once
// The merge of array-typed properties against a reference table: a property table saved against the
// values of an earlier save writes an array only when it differs, and the reference table is brought
// up to date with what was written.
//
// Element equality is each element type's own operator==: IEEE equality for float components (a NaN
// is never equal, so an array holding one is stored every time; +0 and -0 are equal), the interned
// item for ids, the text for strings, the three case-insensitive ids for resource file ids, and keys
// and values, entry by entry, for maps: two maps whose keys differ are different values.
#include "qot/debug/assert.h"
#include "qot/ptable/CPropTable.h"

namespace qoz::qot {

// Stores value in table under name (replacing the entry of that name and type, or appending one)
// when it differs from reference; changed, when given, says whether it did. Always true: the caller
// needs nothing more of the property.
template <class X>
bool template_MergeVectorTypeInPropTable(const X& value, const X& reference, const HashStringNS& name,
                                         CPropTable* table, bool* changed) {
  const bool differs = !(value == reference);
  QOZ_ASSERT(table || !differs);
  if (differs && table) table->AddUnique<X>(name, value, true);
  if (changed) *changed = differs;
  return true;
}

}  // namespace qoz::qot
