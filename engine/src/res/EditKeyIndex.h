#pragma once
// qoz::res::CEditKeyIndex: finds a dictionary's pair by key in constant time while trees are built.
// A linear scan per added pair made building a dictionary of n pairs cost n^2/2 key comparisons
// (JSON objects and XML siblings by the thousand), so large dictionaries get a hash index.
//
// The index belongs to one tree and is filled lazily, a dictionary at a time, the first time one of
// at least kMinPairs pairs is searched; pairs appended later are taken in on the next search. Any
// edit that could remove a key or change one (EditRes::NoteKeyEdit) drops the whole index, which is
// then rebuilt on demand. Only dictionaries whose keys are all plain ids, strings or numeric
// scalars are indexed; the others, and any search the index cannot answer, fall back to the scan.
#include "qot/dtl/vector.h"
#include "qot/strings/HashString.h"
#include "qot/types.h"
#include "res/StrData.h"

namespace qoz::res {

class CEditResRef;
class EditRes;
struct TEditCell;

class CEditKeyIndex {
 public:
  using TId = qot::HashStringNS;
  static constexpr u32 kMinPairs = 16;
  // Answers of the searches besides a pair position.
  static constexpr s32 kAbsent = -1;
  static constexpr s32 kScan = -2;

  // The position of the first pair whose key equals the key cell (same type and value, as
  // CEditResRef::FindKey compares), kAbsent, or kScan when the caller must scan.
  s32 FindKey(EditRes& tree, u32 dict, const TEditCell* key);
  // The first pair whose key reads as the id or the text (as CEditResRef::Find does).
  s32 FindId(EditRes& tree, u32 dict, const TId& key);
  s32 FindText(EditRes& tree, u32 dict, const StrData& key);
  // A counter kept with the pair whose key is the text, zero at first; null when the index cannot
  // keep one. Repeated names number their copies with it without trying every number again.
  u32* CounterOf(EditRes& tree, u32 dict, const StrData& key);
  // The same through a reference to the dictionary (followed), from the tree's own index.
  static u32* CounterOf(const CEditResRef& dict, const StrData& key);

  // Forgets every dictionary (keeps the storage).
  void Reset();
  // A key may have changed or left: the next search starts again from what the tree holds.
  void MarkStale() { mStale = true; }

 private:
  struct TEntry {
    u32 mDict;  // kNone when the slot is empty
    u32 mPair;
    u32 mHash;
    u32 mCounter;
  };
  struct TRecord {
    u32 mDict;  // kNone when the slot is empty
    u32 mIndexed;
    u32 mUnindexable;
  };
  static constexpr u32 kNone = 0xFFFFFFFFu;

  // The dictionary's record, its pairs indexed up to the current count; null when the index cannot
  // answer for it.
  TRecord* Ready(EditRes& tree, u32 dict);
  TRecord* RecordOf(u32 dict);
  bool IndexPair(EditRes& tree, const TEditCell* dict, u32 dictIndex, u32 pair);
  template <class TMatch>
  TEntry* Lookup(u32 dict, u32 hash, const TMatch& match);
  bool GrowEntries();
  bool GrowRecords();

  dtl::vector<TEntry> mEntries;
  dtl::vector<TRecord> mRecords;
  u32 mEntryCount = 0;
  u32 mRecordCount = 0;
  bool mStale = false;
  bool mFailed = false;
};

}  // namespace qoz::res
