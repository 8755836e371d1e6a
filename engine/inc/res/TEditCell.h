#pragma once
// qoz::res::TEditCell: one cell of an editable resource. Containers list their children by cell
// index: a dictionary key 0, value 0, key 1, value 1, ...; an array or a function its elements; a
// reference its path array. Lists of up to 256 entries live in 1 KiB blocks of the resource's
// child-block pool, longer ones in heap blocks that grow by a factor of 4.
#include "qot/dtl/rawPool.h"
#include "qot/types.h"
#include "res/EType.h"

namespace qoz::res {

struct TEditCell {
  static constexpr u32 kPoolEntries = 256;
  static constexpr u32 kGrowFactor = 4;

  u32 mType = TYPE_NULL;
  // Scalars 0; numeric array: elements; string: length; dictionary: pairs; cell array and
  // function: children; reference: 1.
  u32 mCount = 0;
  // Numeric array 4; binary array: element width; string 1; function: index of its handle.
  u32 mWidth = 0;
  // Scalar bits, or the offset or index of the cell's data (see EditRes).
  u32 mValue = 0;
  s32 mParent = -1;
  u32* mChildren = nullptr;
  u32 mChildCount = 0;
  u32 mChildCapacity = 0;
  u8 mChildrenPooled = 0;

  bool IsContainer() const {
    return mType == TYPE_DICT || mType == TYPE_FUNCTION || (mType == TYPE_ARRAY && mWidth == 0);
  }

  // Refused while the cell has children.
  bool SetType(u32 type, u32 count, u32 width, u32 value);
  // The four fields and the child list.
  bool CopyFrom(dtl::rawPool& pool, const TEditCell& other);
  bool ReserveChildren(dtl::rawPool& pool, u32 n);
  // Gives the child storage back; the cell becomes an empty null cell (the parent stays).
  void Reset(dtl::rawPool& pool);
  // Dictionaries, cell arrays and functions: empties the list and sets the count to 0.
  bool ClearChildren();
  // Dictionaries only. An existing key gets the new value; otherwise the pair is appended.
  bool DictSetPair(dtl::rawPool& pool, u32 key, u32 value);
  // Removes the pair of that key cell; false when absent.
  bool DictErase(u32 key);
  bool AppendChild(dtl::rawPool& pool, u32 index);

  // Entry i of the list for a dictionary (i below twice the count), a cell array, a function or
  // a reference; 0 otherwise (cell 0 is never a child).
  u32 Child(u32 i) const;
  // Entry 2i of a dictionary; 0 otherwise.
  u32 DictKey(u32 i) const;
  // Entry i of a cell array or function, entry 2i + 1 of a dictionary; -1 otherwise.
  s32 Item(u32 i) const;
};

}  // namespace qoz::res
