#pragma once
// qoz::res::CEditResBulk: appends cells to an editable resource without the checks and searches of
// its editing operations. For a converter that builds a fresh subtree of a document it has already
// walked: it knows how many cells the subtree takes, that every key it adds is new (it keeps the
// keys itself) and every child list whole before it sets it, so each cell is written once and each
// list allocated once. The result must be the tree the checked operations would have built, cell
// for cell: the caller answers for that.
#include <cstring>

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

  // Room for that many more cells and characters; false (nothing reserved) when the tables cannot
  // take them. Cells and characters beyond what was reserved are refused.
  bool Reserve(u64 cells, u64 chars);

  // A new cell with these fields and no children; its index, or kFailed.
  u32 Add(u32 type, u32 count, u32 width, u32 value, s32 parent) {
    if (mCellsLeft == 0) return kFailed;
    void* memory = mTree.mChildBlocks.Take(sizeof(TEditCell));
    if (!memory) return kFailed;
    TEditCell* cell = ::new (memory) TEditCell{type, count, width, value, parent, nullptr, 0, 0, 0};
    --mCellsLeft;
    mTree.mCells.push_back(cell);
    return mTree.mCells.size() - 1;
  }
  TEditCell* Cell(u32 index) const { return mTree.mCells[index]; }

  // The next reserved characters: text written there stays only once Commit takes it.
  char* Next() { return mTree.mChars.data() + mCharsUsed; }
  u32 NextOffset() const { return mCharsUsed; }
  u32 CharsLeft() const { return mCharsEnd - mCharsUsed; }
  // Takes length characters written at Next and a NUL after them; their offset.
  u32 Commit(u32 length) {
    const u32 offset = mCharsUsed;
    mTree.mChars[offset + length] = '\0';
    mCharsUsed += length + 1;
    return offset;
  }
  // Copies the text and a NUL into the reserved characters; the offset, or kFailed.
  u32 AppendChars(const char* text, u32 length) {
    if (u64(length) + 1 > CharsLeft()) return kFailed;
    if (length) std::memcpy(Next(), text, length);
    return Commit(length);
  }
  const char* Chars() const { return mTree.mChars.data(); }

  // Gives an empty dictionary its pairs (key, value, key, value, ...; an even n) at once, in a block
  // of the size that adding them one by one would have grown to.
  bool SetPairs(u32 dict, const u32* list, u32 n) {
    TEditCell* cell = Cell(dict);
    if (!cell->SetChildList(mTree.mChildBlocks, list, n)) return false;
    cell->mCount = n / 2;
    return true;
  }

  // The context of the tree (ids).
  CResContext& Context() { return mTree.mContext; }

  // Gives back the characters reserved and not taken.
  void Finish();

 private:
  EditRes& mTree;
  u64 mCellsLeft = 0;
  u32 mCharsUsed = 0;
  u32 mCharsEnd = 0;
  bool mCharsReserved = false;
};

}  // namespace qoz::res
