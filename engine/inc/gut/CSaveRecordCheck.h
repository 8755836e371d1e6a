#pragma once
// The integrity check of a saved record. The cipher and LZ4 let almost any damage through: a bit
// flipped in a save still deciphers, decompresses and parses, as a different tree. So every record
// the save store writes carries, as the first pair of its root dictionary, "record_check": the
// CRC-32 of the record as the reader rebuilds it (id texts, cells, tables as offsets, raw and string
// bytes), that pair's own value counted as 0. The pair goes first so that a damaged pair count can
// only drop pairs after it, which the check covers. The pair is found by its key; a reader also takes
// a first pair holding a number for a damaged check (which fails) when the record's ids still name
// the check or its key is one or two letters off the check's. A copy that reads as one without a
// check is taken only when no copy's check holds. Readers that do not know the key skip it.
//
// A CRC finds every one-bit flip and every burst of up to 32 bits; it is no defence against someone
// rewriting a save on purpose (nothing on the device is: the cipher's keys ship with the program).
#include "res/CEditResRef.h"
#include "res/CRes.h"

namespace qoz::gut {

class CSaveRecordCheck {
 public:
  static constexpr const char* kKey = "record_check";

  enum EResult : u8 {
    kGood,     // the record carries the check and matches it
    kAbsent,   // no check: a record of an older build, or not a record of the store
    kBad,      // the record carries the check and does not match it
  };

  // Adds the check's pair, value 0, to an empty editable dictionary: the first pair a caller adds.
  static bool Begin(res::CEditResRef& root);
  // Writes the check of a flattened record whose first root pair is the check's; false when it has
  // none.
  static bool Seal(res::CRes& record);
  static EResult Verify(const res::CRes& record);
  // The check of the record with the given cell's value word counted as 0.
  static u32 Compute(const res::CRes& record, const res::CResData* skip);
  // The value cell of the check's pair (the root's first pair, named as the check's; with
  // damagedKey also a number under a damaged key, as above), null when there is none.
  static const res::CResData* Find(const res::CRes& record, bool damagedKey = false);
};

}  // namespace qoz::gut
