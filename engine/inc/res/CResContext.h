#pragma once
// qoz::res::CResContext: the ids, file ids and function handles that the cells of a resource name
// by index. Counted, so that copies of a resource may share it.
#include "qot/strings/HashString.h"
#include "qot/dtl/CRefCount.h"
#include "qot/dtl/vector.h"
#include "res/FnHnd.h"
#include "res/resFileId.h"

namespace qoz::res {

class CResContext : public dtl::CRefCount {
 public:
  using TId = qot::HashStringNS;

  CResContext() = default;
  // Appends the other's entries to this empty one.
  CResContext(const CResContext& other);
  ~CResContext() override;
  // Empties this one, then appends the other's entries.
  CResContext& operator=(const CResContext& other);

  // Appends every entry of the other context. False when an allocation failed.
  bool Append(const CResContext& other);
  void Clear();
  // Frees the tables' storage too.
  void FreeMemory();

  // Index of the first identical entry, or of the value appended; -1 when it could not be added.
  // Ids are found through a hash index once there are more than a few (trees parsed from text name
  // thousands); entries appended to the table directly are taken in by the next call.
  s32 AddId(const TId& id);
  s32 AddFileId(const resFileId& fileId);
  s32 AddFn(const FnHnd& fn);

  // Copies of an entry; the empty value when the index is not below the table's size.
  TId GetId(u32 i) const { return i < mIds.size() ? mIds[i] : TId(); }
  resFileId GetFileId(u32 i) const { return i < mFileIds.size() ? mFileIds[i] : resFileId(); }
  FnHnd GetFn(u32 i) const { return i < mFns.size() ? mFns[i] : FnHnd(); }

  // Same sizes; ids and handles identical element by element; file ids with the same three ids.
  bool operator==(const CResContext& other) const;
  bool operator!=(const CResContext& other) const { return !(*this == other); }

  dtl::vector<TId> mIds;
  dtl::vector<resFileId> mFileIds;
  dtl::vector<FnHnd> mFns;

 private:
  static constexpr u32 kScanIds = 16;

  // Brings the index up to the table; false when it cannot be made (the caller scans).
  bool IndexIds();
  void DropIdIndex();

  // Open addressing: position + 1 of an id in mIds, 0 for an empty slot; covers mIds[0, mIdIndexed).
  dtl::vector<u32> mIdSlots;
  u32 mIdIndexed = 0;
  // The last id indexed: a table cut back or rewritten behind the index's back shows there.
  TId mIdLast;
};

}  // namespace qoz::res
