#pragma once
// qoz::res::TEditCell: one cell of an editable resource. Containers list their children by cell
// index: a dictionary key 0, value 0, key 1, value 1, ...; an array or a function its elements; a
// reference its path array. Where the lists live is up to the resource's TEditChildBlocks.
#include <cstring>

#include "qot/dtl/rawPool.h"
#include "qot/types.h"
#include "res/EType.h"

namespace qoz::res {

// The storage of one resource's cells and child lists. Cells are never freed one by one before the
// whole resource is cleared, so they are cut in turn from chunks that double in size (a tree of a
// million cells takes a few dozen blocks, and the largest come back from the allocator's kept
// blocks when the next tree is built). Most containers of parsed documents hold a handful of
// children, so lists of 2 to 128 entries take small blocks cut from the same chunks and kept on a
// free list per size when they are given back; a list of 129 to 256 entries takes a 1 KiB block of
// the resource's child-block pool, and longer ones heap blocks that grow by a factor of 4. Heap
// blocks are linked here, so that the whole storage is released at once without visiting the cells.
class TEditChildBlocks {
 public:
  static constexpr u32 kSmallClasses = 7;  // 2, 4, ..., 128 entries
  static constexpr u32 kSmallEntries = 2u << (kSmallClasses - 1);
  static constexpr u32 kPoolEntries = 256;
  static constexpr u32 kFirstChunkBytes = 64u << 10;
  static constexpr u32 kLastChunkBytes = 16u << 20;

  // The pool supplies 1 KiB blocks and must outlive this storage's use.
  explicit TEditChildBlocks(dtl::rawPool& pool) : mPool(pool) {}
  ~TEditChildBlocks() { ReleaseAll(); }
  TEditChildBlocks(const TEditChildBlocks&) = delete;
  TEditChildBlocks& operator=(const TEditChildBlocks&) = delete;

  // A block for n entries (n > 0); its capacity and kind (see TEditCell::mChildrenPooled) are
  // written out. Null when memory is short.
  u32* Alloc(u32 n, u32* capacity, u8* kind);
  // A small block of 2 << sizeClass entries (sizeClass below kSmallClasses), of kind 2 + sizeClass.
  u32* AllocSmall(u32 sizeClass) {
    void* block = mFree[sizeClass];
    if (block) std::memcpy(&mFree[sizeClass], block, sizeof(void*));
    else block = Take(8u << sizeClass);
    return static_cast<u32*>(block);
  }
  void Free(u32* block, u8 kind);
  // Bytes (a multiple of 8, at most kFirstChunkBytes / 2) that stay until ReleaseAll; null when
  // memory is short.
  void* Take(u32 bytes) {
    if (u64(mEnd - mNext) < bytes) return TakeFromNewChunk(bytes);
    void* out = mNext;
    mNext += bytes;
    return out;
  }
  // Gives back every block at once, also those still listed by cells (which must be forgotten).
  void ReleaseAll();

  dtl::rawPool& Pool() { return mPool; }

 private:
  struct THeapBlock {
    THeapBlock* mPrev;
    THeapBlock* mNext;
  };
  struct TChunk {
    TChunk* mNext;
    u64 mBytes;
  };

  u32* AllocHeap(u32 n);
  void* TakeFromNewChunk(u32 bytes);

  dtl::rawPool& mPool;
  void* mFree[kSmallClasses] = {};
  char* mNext = nullptr;
  char* mEnd = nullptr;
  TChunk* mChunks = nullptr;
  u32 mChunkBytes = kFirstChunkBytes;
  THeapBlock* mHeap = nullptr;
};

struct TEditCell {
  static constexpr u32 kPoolEntries = TEditChildBlocks::kPoolEntries;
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
  // 0 a heap block, 1 a whole pool block, 2 and up a small block (TEditChildBlocks).
  u8 mChildrenPooled = 0;

  bool IsContainer() const {
    return mType == TYPE_DICT || mType == TYPE_FUNCTION || (mType == TYPE_ARRAY && mWidth == 0);
  }

  // Refused while the cell has children.
  bool SetType(u32 type, u32 count, u32 width, u32 value);
  // The four fields and the child list.
  bool CopyFrom(TEditChildBlocks& blocks, const TEditCell& other);
  bool ReserveChildren(TEditChildBlocks& blocks, u32 n);
  // A cell without children takes the n entries at once, in a block of the capacity that
  // appending them one by one would have reached. mCount is left to the caller.
  bool SetChildList(TEditChildBlocks& blocks, const u32* list, u32 n);
  // Gives the child storage back; the cell becomes an empty null cell (the parent stays).
  void Reset(TEditChildBlocks& blocks);
  // Dictionaries, cell arrays and functions: empties the list and sets the count to 0.
  bool ClearChildren();
  // Dictionaries only. An existing key gets the new value; otherwise the pair is appended.
  bool DictSetPair(TEditChildBlocks& blocks, u32 key, u32 value);
  // Removes the pair of that key cell; false when absent.
  bool DictErase(u32 key);
  bool AppendChild(TEditChildBlocks& blocks, u32 index);

  // Entry i of the list for a dictionary (i below twice the count), a cell array, a function or
  // a reference; 0 otherwise (cell 0 is never a child).
  u32 Child(u32 i) const;
  // Entry 2i of a dictionary; 0 otherwise.
  u32 DictKey(u32 i) const;
  // Entry i of a cell array or function, entry 2i + 1 of a dictionary; -1 otherwise.
  s32 Item(u32 i) const;
};

}  // namespace qoz::res
