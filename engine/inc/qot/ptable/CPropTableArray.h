#pragma once
// qoz::CPropTableArray: a value type of its own with the handle of a property table (one counted
// pointer to a shared body). A copy shares the body, assignment is the table's; only the value type
// differs, so a table can hold one apart from a nested table.
#include "qot/ptable/CPropTable.h"

namespace qoz {

class CPropTableArray : public CPropTable {
 public:
  CPropTableArray() = default;
  explicit CPropTableArray(const CPropTable& table) : CPropTable(table) {}
  CPropTableArray(const CPropTableArray&) = default;
  CPropTableArray& operator=(const CPropTableArray&) = default;
};

}  // namespace qoz
