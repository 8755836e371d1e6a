#pragma once
// Reading and writing one property of a table by name and type, whether it is stored directly or
// wrapped in a bound property (whose own table holds it under "Value"). A direct property of the
// exact type wins; the bound property is reached through a deep copy of it, which a write then
// assigns back.
#include "qot/bindings/qotBindedProperty.h"

namespace qoz {

template <class T>
bool TryGetTableValue(const CPropTable& table, const qot::HashStringNS& name, T& out) {
  const int pos = table.Find<T>(name);
  if (pos >= 0) {
    const T* value = static_cast<const T*>(table.GetValuePtr(u32(pos)));
    if (!value) return false;
    out = *value;
    return true;
  }
  const int bound = table.Find<qotBindedProperty>(name);
  if (bound < 0) return false;
  const qotBindedProperty* property = static_cast<const qotBindedProperty*>(table.GetValuePtr(u32(bound)));
  if (!property) return false;
  const qotBindedProperty copy(*property);
  const int inner = copy.GetTable().Find<T>(qot::HashStringNS("Value"));
  if (inner < 0) return false;
  const T* value = static_cast<const T*>(copy.GetTable().GetValuePtr(u32(inner)));
  if (!value) return false;
  out = *value;
  return true;
}

template <class T>
bool TrySetTableValue(CPropTable& table, const qot::HashStringNS& name, const T& value) {
  const int pos = table.Find<T>(name);
  if (pos >= 0) {
    T* slot = static_cast<T*>(table.GetValuePtrW(u32(pos)));
    if (!slot) return false;
    *slot = value;
    return true;
  }
  const int bound = table.Find<qotBindedProperty>(name);
  if (bound < 0) return false;
  const qotBindedProperty* property = static_cast<const qotBindedProperty*>(table.GetValuePtr(u32(bound)));
  if (!property) return false;
  qotBindedProperty copy(*property);
  const int inner = copy.GetTable().Find<T>(qot::HashStringNS("Value"));
  if (inner < 0) return false;
  T* slot = static_cast<T*>(copy.GetTable().GetValuePtrW(u32(inner)));
  if (!slot) return false;
  *slot = value;
  qotBindedProperty* target = static_cast<qotBindedProperty*>(table.GetValuePtrW(u32(bound)));
  if (!target) return false;
  *target = copy;
  // The deep copy does not carry the marks over: the stored "Value" is marked as written too.
  target->GetTable().GetValuePtrW(u32(inner));
  return true;
}

}  // namespace qoz
