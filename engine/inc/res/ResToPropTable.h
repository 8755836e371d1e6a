#pragma once
// Fills a property table from a dictionary cell of a loaded resource, so that a data file can set
// an object's properties: each pair becomes a property named by the pair's key id and typed by its
// value cell.
//
// A table that already has entries (prepared with the object's properties and their types) gets
// the typed conversion: properties of the same name and type are overwritten in place and marked
// modified; others are added when addMissing is set and skipped otherwise. An empty table gets the
// generic conversion: every pair becomes a new property of the type its cell suggests.
//
// Pairs whose key is not an id cell name no property and are skipped. A string property of the
// generic conversion points into the resource without holding it: the table must not outlive the
// resource. Dictionary and array properties held as locks keep the resource alive.
#include "qot/ptable/CPropTable.h"
#include "res/resLock.h"

namespace qoz::res {

// Answers 1 on success, 0 on failure (the locked cell is no dictionary, a value the conversion
// cannot hold, a malformed resource, or nesting deeper than kMaxResToPropTableDepth); a failed
// conversion stops at the failing pair and keeps the properties set before it.
int ResToPropTable(const resLock& lock, CPropTable& table, int addMissing, int recurse);

constexpr u32 kMaxResToPropTableDepth = 128;

}  // namespace qoz::res
