#pragma once
// The deal timer table: per time-limited deal, when its offer ends and when its reminder is due, and
// whether the shop started it since the table was last saved. The shop keeps one table in the user
// profile's data (slot 4) as a dictionary: item name -> { "expires", "time_limit_push_sched" }, both
// unsigned seconds of the reference clock. The changed mark is not stored.
//
// The stored table is a saved file: a pair whose item the catalogue no longer has, whose key is no
// name or whose value is no dictionary is skipped and the rest is read (the read then reports false).
#include "qot/types.h"
#include "res/resLock.h"

namespace qoz::res {
class CEditResRef;
}

namespace qoz::game {

struct CItemMetadata {
  static constexpr u32 kNeverEnds = 0xFFFFFFFFu;

  // Fills a timer not started yet from the stored value ("expires" absent: never ends; no
  // "time_limit_push_sched": no reminder); a timer already running keeps its times. False for an
  // empty lock or a value that is not a dictionary.
  bool Load(const resLock& dictionary);
  // Adds "expires", then "time_limit_push_sched"; true when both were added.
  bool Save(res::CEditResRef& dictionary) const;

  u32 mExpiry = 0;    // 0 = not started; kNeverEnds = never ends
  u32 mPushTime = 0;  // 0 = no reminder
  bool mChanged = false;
};

class CItemMetadataDict {
 public:
  struct TData;

  CItemMetadataDict();
  ~CItemMetadataDict();
  CItemMetadataDict(const CItemMetadataDict&) = delete;
  CItemMetadataDict& operator=(const CItemMetadataDict&) = delete;

  // The item's entry; with create, a new one (all fields 0) when there is none. Null otherwise, or
  // when memory ran out.
  CItemMetadata* GetOrAdd(u32 itemId, bool create);
  CItemMetadata* Find(u32 itemId);
  u32 GetCount() const;
  // In the order the entries were added; -1 without a list, and past the end.
  s32 GetItemIdAt(u32 index) const;
  bool HasChanges() const;
  void ClearChanges();

  // Reads the stored table; every pair naming an item of the catalogue gets its entry. True when the
  // lock holds a table and every pair was read.
  bool Load(const resLock& dictionary);
  // Writes an entry per item the catalogue still has, keyed by the item's name. True when the
  // reference is not empty and every entry was written.
  bool Save(res::CEditResRef& dictionary) const;

 private:
  TData* mData;
};

}  // namespace qoz::game
