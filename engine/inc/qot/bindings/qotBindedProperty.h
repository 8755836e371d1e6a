#pragma once
// qotBindedProperty: a property exposed to the debugging tools, as one handle to its own property
// table (the bound value sits in it under "Value"). Unlike a CPropTable handle, copying or assigning
// a bound property copies its table deeply, so copies never share a body.
#include "qot/ptable/CPropTable.h"

namespace qoz {

class qotBindedProperty {
 public:
  qotBindedProperty() = default;
  // Takes the table's body as it is (shared with the given handle).
  explicit qotBindedProperty(const CPropTable& table) : mTable(table) {}
  qotBindedProperty(const qotBindedProperty& other) : mTable(other.mTable.Clone()) {}
  qotBindedProperty& operator=(const qotBindedProperty& other) {
    if (this != &other) mTable = other.mTable.Clone();
    return *this;
  }
  ~qotBindedProperty() = default;

  // A deep copy of the body wrapped in a new bound property.
  static qotBindedProperty CloneBody(const CPropTable::TBody* body) {
    return qotBindedProperty(CPropTable::CloneBody(body));
  }

  bool IsValid() const { return mTable.HasBody(); }
  // The property's own table (shared: changes through it change this property).
  CPropTable& GetTable() { return mTable; }
  const CPropTable& GetTable() const { return mTable; }

 private:
  CPropTable mTable;
};

}  // namespace qoz
