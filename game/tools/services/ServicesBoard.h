#pragma once
// One leaderboard (a category's time scope in one period) held in memory in the board's order, so
// that a player's rank and a page by rank are found in logarithmic time, where the store would walk
// its index up to the rank. The store (the "gc_board" table) stays the truth: a board is loaded from
// it and the game service applies each committed write to it.
//
// The order is the store's: best value first, then the earlier date, then the player id compared as
// SQLite's NOCASE collation compares it (ASCII letters folded, then bytes, then length). A player is
// at most once on a board (his id is the table's key without regard to case).
//
// Entries sit in sorted blocks of a bounded size; a Fenwick tree over the blocks' sizes turns a
// position into a block and back.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quill::services {

struct TBoardEntry {
  int64_t value = 0;
  int64_t date = 0;
  std::string player;
};

// SQLite's NOCASE order of two texts.
int CompareNoCase(std::string_view a, std::string_view b);

class CScoreBoard {
 public:
  // A block is split past kMaxBlock entries and merged with a neighbour under kMinBlock.
  static constexpr size_t kMaxBlock = 1024;
  static constexpr size_t kMinBlock = kMaxBlock / 4;

  // True when a comes before b on the board.
  static bool Before(int64_t aValue, int64_t aDate, std::string_view aPlayer, int64_t bValue, int64_t bDate,
                     std::string_view bPlayer);

  // Loading: entries in any order, then Finish once (sorts them unless already in order).
  void Append(TBoardEntry entry);
  void Finish();

  // False when an equal entry is on the board already (the caller's copy is out of step).
  bool Insert(TBoardEntry entry);
  // False when no entry has exactly this value, date and player (without regard to case).
  bool Erase(int64_t value, int64_t date, std::string_view player);

  int64_t Size() const { return mSize; }
  // The number of entries before this one (0-based rank); the entry need not be on the board.
  int64_t Position(int64_t value, int64_t date, std::string_view player) const;
  // Up to count entries from 0-based position first, in order; f(position, entry).
  template <class F>
  void Walk(int64_t first, int64_t count, F&& f) const {
    if (first < 0 || first >= mSize || count <= 0) return;
    size_t block = 0;
    size_t at = 0;
    Locate(first, block, at);
    for (int64_t n = 0; n < count && block < mBlocks.size(); ++n) {
      f(first + n, mBlocks[block][at]);
      if (++at == mBlocks[block].size()) {
        ++block;
        at = 0;
      }
    }
  }

 private:
  // The block that holds (or would hold) the key: the last whose first entry is not after it.
  size_t BlockOf(int64_t value, int64_t date, std::string_view player) const;
  // Entries before the block.
  int64_t Preceding(size_t block) const;
  void Locate(int64_t position, size_t& block, size_t& at) const;
  void Resized(size_t block, int64_t delta);
  void Rebuild();

  std::vector<std::vector<TBoardEntry>> mBlocks;
  std::vector<int64_t> mFenwick;  // 1-based over the blocks' sizes
  int64_t mSize = 0;
};

}  // namespace quill::services
