#pragma once
// Where network data blocks reach the property tables' resource writer and reader
// (CPropTable::SaveToRes and CPropTable::LoadFromRes). Those are not part of the engine yet: until
// they are connected here both entries stay null and property-table blocks answer failure, so a
// table is never sent or received as if it had been packed. Tests put their own entries here to
// drive the packing around them.
#include "qot/ptable/CPropTable.h"
#include "res/CEditResRef.h"
#include "res/resLock.h"

namespace qoz::res {

struct TPropTableResLink {
  // Writes the table (and the second one, when given) into the editable dictionary; written
  // tells whether anything was written.
  bool (*mSaveToRes)(const CEditResRef& dictionary, const CPropTable& table, const CPropTable* second,
                     bool& written) = nullptr;
  // Fills the table from the dictionary; false when it cannot be read into the table.
  bool (*mLoadFromRes)(CPropTable& table, const resLock& dictionary) = nullptr;
};

TPropTableResLink& GetPropTableResLink();

}  // namespace qoz::res
