#pragma once
// qoz::res::CEditResBulk: appends cells to an editable resource without the checks and searches of
// its editing operations. For a converter that builds a fresh subtree of a document it has already
// walked: it knows how many cells the subtree takes, that every key it adds is new (it keeps the
// keys itself) and every child list whole before it sets it, so each cell is written once and each
// list allocated once. The result must be the tree the checked operations would have built, cell
// for cell: the caller answers for that.
#include <cstddef>
#include <cstring>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "res/EditRes.h"
#include "res/TEditCell.h"

namespace qoz::res {

class CEditResBulk {
 public:
  static constexpr u32 kFailed = 0xFFFFFFFFu;

  explicit CEditResBulk(EditRes& tree) : mTree(tree) {}
  ~CEditResBulk() { Finish(); }
  CEditResBulk(const CEditResBulk&) = delete;
  CEditResBulk& operator=(const CEditResBulk&) = delete;

  // Starts a subtree: cells, lists and characters are then taken as they come, the cells in runs
  // and the tables grown by doubling, so the subtree need not be walked twice to size them.
  void Begin();

  // A new cell with these fields and no children; its index, or kFailed. Cells are written once and
  // not read again while the tree is built, so they go around the cache.
  u32 Add(u32 type, u32 count, u32 width, u32 value, s32 parent) {
    char* memory = Slot(mValues);
    if (!memory || !PushCell(memory)) return kFailed;
    Store(memory, type, count, width, value, parent);
    return mCellCount - 1;
  }
  // A new dictionary: its place and index now, its fields with SetPairs (which must follow).
  u32 AddDict(TEditCell** cell) {
    char* memory = Slot(mDicts);
    if (!memory || !PushCell(memory)) return kFailed;
    *cell = reinterpret_cast<TEditCell*>(memory);
    return mCellCount - 1;
  }
  TEditCell* Cell(u32 index) const { return mTree.mCells[index]; }

  // Room for n more cells (n at most 8) for AddInRoom and AddFlatDict.
  bool RoomForCells(u32 n) {
    if (u64(mValues.mEnd - mValues.mNext) < u64(n) * sizeof(TEditCell) && !Refill(mValues)) return false;
    return mCellCapacity - mCellCount >= n || GrowCells(n);
  }
  // A new cell as Add makes it, in the room that RoomForCells made: it cannot fail.
  u32 AddInRoom(u32 type, u32 count, u32 width, u32 value, s32 parent) {
    char* memory = mValues.mNext;
    mValues.mNext += sizeof(TEditCell);
    const u32 index = mCellCount++;
    mCellData[index] = reinterpret_cast<TEditCell*>(memory);
    Store(memory, type, count, width, value, parent);
    return index;
  }
  // A dictionary written at once among the cells of AddInRoom, in the room that RoomForCells made:
  // holding the one pair of the two cells made next (with true), or empty. Its index, or kFailed
  // when its list cannot be had.
  u32 AddFlatDict(s32 parent, bool with) {
    u32* block = nullptr;
    if (with && !(block = mTree.mChildBlocks.AllocSmall(0))) return kFailed;
    char* memory = mValues.mNext;
    mValues.mNext += sizeof(TEditCell);
    const u32 index = mCellCount++;
    mCellData[index] = reinterpret_cast<TEditCell*>(memory);
    if (with) PutWord<true>(block, u64(index + 1) | u64(index + 2) << 32);
    PutCell<true>(memory, TYPE_DICT, with ? 1 : 0, 0, 0, parent, block, with ? 2 : 0, with ? 2 : 0, with ? 2 : 0);
    return index;
  }

  // Room for n more characters at Next; false when the buffer cannot grow. Growing moves the
  // characters (offsets stay).
  bool RoomForChars(u64 n) { return n <= u64(mCharsEnd - mCharsUsed) || GrowChars(n); }
  // Where the next characters go: text written there stays only once Commit takes it.
  char* Next() { return mTree.mChars.data() + mCharsUsed; }
  // Takes length characters written at Next and a NUL after them; their offset.
  u32 Commit(u32 length) {
    const u32 offset = mCharsUsed;
    mTree.mChars.data()[offset + length] = '\0';
    mCharsUsed += length + 1;
    return offset;
  }
  // Copies the text and a NUL into the characters; the offset, or kFailed.
  u32 AppendChars(const char* text, u32 length) {
    if (!RoomForChars(u64(length) + 1)) return kFailed;
    CopyChars(Next(), text, length);
    return Commit(length);
  }
  // Short texts, the usual keys and values, copied without a call.
  static void CopyChars(char* out, const char* text, u32 length) {
    if (length > 16) {
      std::memcpy(out, text, length);
    } else if (length >= 8) {
      u64 a, b;
      std::memcpy(&a, text, 8);
      std::memcpy(&b, text + length - 8, 8);
      std::memcpy(out, &a, 8);
      std::memcpy(out + length - 8, &b, 8);
    } else if (length >= 4) {
      u32 a, b;
      std::memcpy(&a, text, 4);
      std::memcpy(&b, text + length - 4, 4);
      std::memcpy(out, &a, 4);
      std::memcpy(out + length - 4, &b, 4);
    } else {
      for (u32 i = 0; i < length; ++i) out[i] = text[i];
    }
  }
  const char* Chars() const { return mTree.mChars.data(); }

  // Writes a dictionary made by AddDict with its pairs (key, value, key, value, ...; an even n), in a
  // block of the size that adding them one by one would have grown to. Without the block it is
  // written empty, and the answer is false. A dictionary closes long after it was placed, when its
  // cell has left the cache: the cell and a small list go around it, as Add's cells do. Each pair
  // starts stride words after the one before (2: one after the other); a list of more than
  // kSmallEntries entries must be one after the other.
  bool SetPairs(TEditCell* cell, s32 parent, const u32* list, u32 n, u32 stride = 2) {
    if (n && n <= TEditChildBlocks::kSmallEntries) {
      // The small sizes double from 2, as a list grown pair by pair does.
      const u32 sizeClass = n <= 2 ? 0 : 31 - u32(__builtin_clz(n - 1));
      if (u32* block = mTree.mChildBlocks.AllocSmall(sizeClass)) {
        StoreList(block, list, n, stride);
        StoreDict(cell, n / 2, parent, block, n, 2u << sizeClass, u8(2 + sizeClass));
        return true;
      }
    }
    if (n == 0 || stride != 2) {
      StoreDict(cell, 0, parent, nullptr, 0, 0, 0);
      return n == 0;
    }
    ::new (cell) TEditCell{TYPE_DICT, n / 2, 0, 0, parent, nullptr, 0, 0, 0};
    if (cell->SetChildList(mTree.mChildBlocks, list, n)) return true;
    cell->mCount = 0;
    return false;
  }

  // The context of the tree (ids).
  CResContext& Context() { return mTree.mContext; }

  // Gives back the characters reserved and not taken.
  void Finish();

 private:
  // Cells of one kind are cut in runs from the tree's storage, each what one cut may take.
  struct TRun {
    char* mNext = nullptr;
    char* mEnd = nullptr;
  };
  static constexpr u32 kRunCells = (TEditChildBlocks::kFirstChunkBytes / 2 - 16) / sizeof(TEditCell);

  char* Slot(TRun& run) {
    if (run.mNext == run.mEnd && !Refill(run)) return nullptr;
    char* out = run.mNext;
    run.mNext += sizeof(TEditCell);
    return out;
  }
  bool Refill(TRun& run);
  bool PushCell(char* memory) {
    if (mCellCount == mCellCapacity && !GrowCells(1)) return false;
    mCellData[mCellCount++] = reinterpret_cast<TEditCell*>(memory);
    return true;
  }
  bool GrowCells(u32 n);
  bool GrowChars(u64 n);
  // A cell's fields in six words: type and count, width and value, the parent, the list pointer,
  // the list's count and capacity, its kind. Streamed where the processor allows it: the cells of
  // a large tree would otherwise be read from memory only to be overwritten.
  template <bool kStream>
  static void PutWord(void* at, u64 word) {
#if defined(__SSE2__) && defined(__x86_64__)
    if constexpr (kStream) {
      _mm_stream_si64(static_cast<long long*>(at), static_cast<long long>(word));
      return;
    }
#endif
    std::memcpy(at, &word, 8);
  }
  template <bool kStream>
  static void PutCell(void* memory, u32 type, u32 count, u32 width, u32 value, s32 parent, const u32* children,
                      u32 childCount, u32 capacity, u8 pooled) {
    static_assert(sizeof(TEditCell) == 48 && offsetof(TEditCell, mCount) == 4 && offsetof(TEditCell, mWidth) == 8 &&
                      offsetof(TEditCell, mValue) == 12 && offsetof(TEditCell, mParent) == 16 &&
                      offsetof(TEditCell, mChildren) == 24 && offsetof(TEditCell, mChildCount) == 32 &&
                      offsetof(TEditCell, mChildCapacity) == 36 && offsetof(TEditCell, mChildrenPooled) == 40,
                  "the six words below write a cell's fields");
    char* out = static_cast<char*>(memory);
    PutWord<kStream>(out, u64(type) | u64(count) << 32);
    PutWord<kStream>(out + 8, u64(width) | u64(value) << 32);
    PutWord<kStream>(out + 16, u64(u32(parent)));
    PutWord<kStream>(out + 24, u64(reinterpret_cast<uintptr_t>(children)));
    PutWord<kStream>(out + 32, u64(childCount) | u64(capacity) << 32);
    PutWord<kStream>(out + 40, u64(pooled));
  }
  static void Store(char* memory, u32 type, u32 count, u32 width, u32 value, s32 parent) {
    PutCell<true>(memory, type, count, width, value, parent, nullptr, 0, 0, 0);
  }
  static void StoreDict(TEditCell* cell, u32 count, s32 parent, u32* children, u32 childCount, u32 capacity,
                        u8 pooled) {
    PutCell<false>(cell, TYPE_DICT, count, 0, 0, parent, children, childCount, capacity, pooled);
  }
  // Small blocks are cut on 8 bytes and hold an even count: pairs go out as words.
  static void StoreList(u32* block, const u32* list, u32 n, u32 stride) {
    for (u32 i = 0; i < n; i += 2, list += stride) {
      u64 pair;
      std::memcpy(&pair, list, 8);
      PutWord<true>(block + i, pair);
    }
  }

  EditRes& mTree;
  // The cell table while a subtree is built: entries are written here, and the table's size is set
  // when the subtree is done (Finish) or the table grows.
  TEditCell** mCellData = nullptr;
  u32 mCellCount = 0;
  u32 mCellCapacity = 0;
  bool mCellsTaken = false;
  TRun mValues;
  TRun mDicts;
  u32 mCharsUsed = 0;
  u32 mCharsEnd = 0;
  bool mCharsReserved = false;
};

}  // namespace qoz::res
