#include "ServicesBoard.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace quill::services {

int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + ('a' - 'A'));
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + ('a' - 'A'));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool CScoreBoard::Before(int64_t aValue, int64_t aDate, std::string_view aPlayer, int64_t bValue, int64_t bDate,
                         std::string_view bPlayer) {
  if (aValue != bValue) return aValue > bValue;
  if (aDate != bDate) return aDate < bDate;
  return CompareNoCase(aPlayer, bPlayer) < 0;
}

namespace {

bool EntryBefore(const TBoardEntry& a, const TBoardEntry& b) {
  return CScoreBoard::Before(a.value, a.date, a.player, b.value, b.date, b.player);
}

}  // namespace

void CScoreBoard::Append(TBoardEntry entry) {
  // Loaded blocks are left half full so that the first writes into them do not split at once.
  if (mBlocks.empty() || mBlocks.back().size() >= kMaxBlock / 2) {
    mBlocks.emplace_back();
    mBlocks.back().reserve(kMaxBlock / 2);
  }
  mBlocks.back().push_back(std::move(entry));
  ++mSize;
}

void CScoreBoard::Finish() {
  bool sorted = true;
  const TBoardEntry* last = nullptr;
  for (const auto& block : mBlocks)
    for (const TBoardEntry& e : block) {
      if (last && !EntryBefore(*last, e)) sorted = false;
      last = &e;
    }
  if (!sorted) {
    std::vector<TBoardEntry> all;
    all.reserve(size_t(mSize));
    for (auto& block : mBlocks)
      for (TBoardEntry& e : block) all.push_back(std::move(e));
    std::sort(all.begin(), all.end(), EntryBefore);
    mBlocks.clear();
    mSize = 0;
    for (TBoardEntry& e : all) Append(std::move(e));
  }
  Rebuild();
}

void CScoreBoard::Rebuild() {
  mFenwick.assign(mBlocks.size() + 1, 0);
  for (size_t i = 1; i <= mBlocks.size(); ++i) {
    mFenwick[i] += int64_t(mBlocks[i - 1].size());
    const size_t up = i + (i & (~i + 1));
    if (up <= mBlocks.size()) mFenwick[up] += mFenwick[i];
  }
}

void CScoreBoard::Resized(size_t block, int64_t delta) {
  mSize += delta;
  for (size_t i = block + 1; i < mFenwick.size(); i += i & (~i + 1)) mFenwick[i] += delta;
}

int64_t CScoreBoard::Preceding(size_t block) const {
  int64_t sum = 0;
  for (size_t i = block; i > 0; i -= i & (~i + 1)) sum += mFenwick[i];
  return sum;
}

void CScoreBoard::Locate(int64_t position, size_t& block, size_t& at) const {
  // Descends the Fenwick tree to the last block whose preceding entries number at most position.
  size_t index = 0;
  size_t step = 1;
  while (step * 2 < mFenwick.size()) step *= 2;
  int64_t left = position;
  for (; step > 0; step /= 2)
    if (index + step < mFenwick.size() && mFenwick[index + step] <= left) {
      index += step;
      left -= mFenwick[index];
    }
  block = index;
  at = size_t(left);
}

size_t CScoreBoard::BlockOf(int64_t value, int64_t date, std::string_view player) const {
  const auto after = std::upper_bound(mBlocks.begin(), mBlocks.end(), 0, [&](int, const std::vector<TBoardEntry>& b) {
    return Before(value, date, player, b.front().value, b.front().date, b.front().player);
  });
  return after == mBlocks.begin() ? 0 : size_t(after - mBlocks.begin()) - 1;
}

namespace {

size_t InBlock(const std::vector<TBoardEntry>& block, int64_t value, int64_t date, std::string_view player) {
  return size_t(std::partition_point(block.begin(), block.end(),
                                     [&](const TBoardEntry& e) {
                                       return CScoreBoard::Before(e.value, e.date, e.player, value, date, player);
                                     }) -
                block.begin());
}

}  // namespace

int64_t CScoreBoard::Position(int64_t value, int64_t date, std::string_view player) const {
  if (mBlocks.empty()) return 0;
  const size_t block = BlockOf(value, date, player);
  return Preceding(block) + int64_t(InBlock(mBlocks[block], value, date, player));
}

bool CScoreBoard::Insert(TBoardEntry entry) {
  if (mBlocks.empty()) {
    mBlocks.emplace_back().push_back(std::move(entry));
    mSize = 1;
    Rebuild();
    return true;
  }
  const size_t b = BlockOf(entry.value, entry.date, entry.player);
  std::vector<TBoardEntry>& block = mBlocks[b];
  const size_t at = InBlock(block, entry.value, entry.date, entry.player);
  if (at < block.size() && !EntryBefore(entry, block[at])) return false;
  block.insert(block.begin() + std::ptrdiff_t(at), std::move(entry));
  if (block.size() <= kMaxBlock) {
    Resized(b, 1);
    return true;
  }
  std::vector<TBoardEntry> upper(std::make_move_iterator(block.begin() + std::ptrdiff_t(block.size() / 2)),
                                 std::make_move_iterator(block.end()));
  block.resize(block.size() / 2);
  mBlocks.insert(mBlocks.begin() + std::ptrdiff_t(b) + 1, std::move(upper));
  ++mSize;
  Rebuild();
  return true;
}

bool CScoreBoard::Erase(int64_t value, int64_t date, std::string_view player) {
  if (mBlocks.empty()) return false;
  const size_t b = BlockOf(value, date, player);
  std::vector<TBoardEntry>& block = mBlocks[b];
  const size_t at = InBlock(block, value, date, player);
  if (at == block.size() || block[at].value != value || block[at].date != date ||
      CompareNoCase(block[at].player, player) != 0)
    return false;
  block.erase(block.begin() + std::ptrdiff_t(at));
  if (block.size() >= kMinBlock || mBlocks.size() == 1) {
    if (block.empty()) {
      mBlocks.clear();
      mSize = 0;
      Rebuild();
    } else {
      Resized(b, -1);
    }
    return true;
  }
  // A small block joins its neighbour (split again evenly when the two are too many for one), so
  // the blocks stay few and every one but a lone block holds at least kMinBlock entries.
  const size_t first = b + 1 < mBlocks.size() ? b : b - 1;
  std::vector<TBoardEntry>& low = mBlocks[first];
  std::vector<TBoardEntry>& high = mBlocks[first + 1];
  low.insert(low.end(), std::make_move_iterator(high.begin()), std::make_move_iterator(high.end()));
  if (low.size() <= kMaxBlock) {
    mBlocks.erase(mBlocks.begin() + std::ptrdiff_t(first) + 1);
  } else {
    high.assign(std::make_move_iterator(low.begin() + std::ptrdiff_t(low.size() / 2)), std::make_move_iterator(low.end()));
    low.resize(low.size() / 2);
  }
  --mSize;
  Rebuild();
  return true;
}

}  // namespace quill::services
