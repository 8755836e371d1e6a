#pragma once
// A test-side encoder of "WaveletSample" channel groups: channels (C x F floats) are quantised by
// 2^R, cut into A time blocks of a Haar-style tree whose left child is approximation - detail and
// right child approximation + detail, with canonical Huffman codes for the details and the
// all-zero-subtree bit. The tree is built top down by rounding, so the encoding is lossy; the
// encoder also answers the exact values a correct decoder gives back (decoded), which stay within
// (levels + 1) / 2 quantisation steps of the input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <queue>
#include <string>
#include <vector>

namespace wavelettest {

struct TEncoded {
  std::vector<uint32_t> words;     // "Data"
  std::vector<uint8_t> table;      // "HuffSize": 16-byte entries
  std::vector<uint8_t> symbols;    // "HuffCode": 32-bit (positions) or 16-bit (rotations) values
  uint32_t channels = 0, approximations = 0, radix = 0;
  std::vector<std::vector<float>> decoded;  // [channel][frame]
  uint32_t levels = 0;
};

class CWaveletEncoder {
 public:
  // shortValues: rotations (16-bit approximations and symbols); otherwise positions (32-bit).
  CWaveletEncoder(uint32_t radix, uint32_t approximations, bool shortValues)
      : mRadix(radix), mApproximations(approximations), mShort(shortValues) {}

  TEncoded Encode(const std::vector<std::vector<float>>& in) {
    TEncoded out;
    const uint32_t C = uint32_t(in.size());
    const uint32_t F = C ? uint32_t(in[0].size()) : 0;
    uint32_t N = 1;
    while (N < F) N <<= 1;
    const double unit = mRadix ? double(1u << mRadix) : 1.0;
    mQ.assign(C, std::vector<double>(N));
    for (uint32_t c = 0; c < C; ++c)
      for (uint32_t f = 0; f < N; ++f) mQ[c][f] = std::nearbyint(double(in[c][std::min(f, F - 1)]) * unit);
    mDecoded.assign(C, std::vector<int64_t>(N));
    // Details first, counted, so the code can be built before any stream is written.
    mPass = 0;
    mCounts.clear();
    Blocks(C, N, nullptr);
    BuildCode();
    mPass = 1;
    mWords.assign(mApproximations, 0);
    Blocks(C, N, &out);
    out.words = mWords;
    out.channels = C;
    out.approximations = mApproximations;
    out.radix = mRadix;
    const float scale = mRadix ? 1.0f / float(1 << mRadix) : 0.0f;
    out.decoded.assign(C, std::vector<float>(F));
    for (uint32_t c = 0; c < C; ++c)
      for (uint32_t f = 0; f < F; ++f) out.decoded[c][f] = scale * float(int32_t(mDecoded[c][f]));
    for (const TEntry& e : mEntries) {
      Put(out.table, e.first, 4);
      Put(out.table, e.length, 4);
      Put(out.table, 0, 4);
      Put(out.table, e.index, 4);
    }
    for (int64_t s : mSymbols) Put(out.symbols, uint32_t(s), mShort ? 2 : 4);
    uint32_t levels = 0;
    for (uint32_t span = N / std::max(1u, mApproximations); span > 1; span >>= 1) ++levels;
    out.levels = levels;
    return out;
  }

 private:
  struct TEntry {
    uint32_t first, length, index;
  };
  struct TBits {
    std::vector<uint32_t> words;
    uint64_t bits = 0;
    void Push(uint32_t code, uint32_t length) {
      for (uint32_t i = 0; i < length; ++i) PushBit((code >> (length - 1 - i)) & 1u);
    }
    void PushBit(uint32_t b) {
      if (bits % 32 == 0) words.push_back(0);
      if (b) words.back() |= 1u << (31 - bits % 32);
      ++bits;
    }
  };

  static void Put(std::vector<uint8_t>& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  double Mean(uint32_t c, uint32_t lo, uint32_t n) const {
    double s = 0;
    for (uint32_t f = lo; f < lo + n; ++f) s += mQ[c][f];
    return s / n;
  }
  bool ZeroBelow(uint32_t c, uint32_t lo, uint32_t n, int64_t a) const {
    // All details of the subtree are zero exactly when every leaf equals the approximation.
    for (uint32_t f = lo; f < lo + n; ++f)
      if (Detail(c, f, a) != 0) return false;
    return true;
  }
  // Whether frame f's target differs from a (the subtree's leaves all decode to a when zero).
  int64_t Detail(uint32_t c, uint32_t f, int64_t a) const { return int64_t(mQ[c][f]) - a; }

  void Emit(TBits& bits, int64_t s) {
    if (mPass == 0) {
      ++mCounts[s];
      return;
    }
    const auto& code = mCodes.at(s);
    bits.Push(code.first, code.second);
  }

  void Blocks(uint32_t C, uint32_t N, TEncoded*) {
    const uint32_t span = std::max(1u, N / mApproximations);
    for (uint32_t b = 0; b < mApproximations; ++b) {
      const uint32_t lo = b * span;
      std::vector<int64_t> approx(C);
      for (uint32_t c = 0; c < C; ++c) approx[c] = int64_t(std::nearbyint(Mean(c, lo, span)));
      uint32_t block = 0;
      if (mPass == 1) {
        block = uint32_t(mWords.size());
        mWords[b] = block;
        mWords.push_back(0);
        if (mShort) {
          for (uint32_t c = 0; c < C; c += 2) {
            const uint32_t lo16 = uint16_t(int16_t(approx[c]));
            const uint32_t hi16 = c + 1 < C ? uint16_t(int16_t(approx[c + 1])) : 0;
            mWords.push_back(lo16 | (hi16 << 16));
          }
        } else {
          for (uint32_t c = 0; c < C; ++c) mWords.push_back(uint32_t(int32_t(approx[c])));
        }
      }
      std::vector<uint32_t> active;
      for (uint32_t c = 0; c < C; ++c) active.push_back(c);
      const uint32_t root = Node(lo, span, active, approx);
      if (mPass == 1) mWords[block] = root;
    }
  }

  // Encodes the node over frames [lo, lo + n) for the active channels; answers its word offset (0: none).
  uint32_t Node(uint32_t lo, uint32_t n, const std::vector<uint32_t>& active, const std::vector<int64_t>& approx) {
    bool any = false;
    for (uint32_t c : active) any = any || !ZeroBelow(c, lo, n, approx[c]);
    if (!any) {
      for (uint32_t c : active)
        for (uint32_t f = lo; f < lo + n; ++f) mDecoded[c][f] = approx[c];
      return 0;
    }
    TBits bits;
    if (n <= 2) {
      for (uint32_t c : active) {
        const double x0 = mQ[c][lo], x1 = n > 1 ? mQ[c][lo + 1] : x0;
        const int64_t d = int64_t(std::nearbyint((x1 - x0) / 2));
        mDecoded[c][lo] = approx[c] - d;
        if (n > 1) mDecoded[c][lo + 1] = approx[c] + d;
        Emit(bits, d);
      }
      return Store(bits, false);
    }
    const uint32_t h = n / 2;
    std::vector<uint32_t> next;
    std::vector<int64_t> left(approx), right(approx);
    for (uint32_t c : active) {
      const int64_t d = int64_t(std::nearbyint((Mean(c, lo + h, h) - Mean(c, lo, h)) / 2));
      left[c] = approx[c] - d;
      right[c] = approx[c] + d;
      Emit(bits, d);
      if (d == 0) {
        const bool zero = ZeroBelow(c, lo, n, approx[c]);
        if (mPass == 1) bits.PushBit(zero ? 1u : 0u);
        if (zero) {
          for (uint32_t f = lo; f < lo + n; ++f) mDecoded[c][f] = approx[c];
          continue;
        }
      }
      next.push_back(c);
    }
    const uint32_t at = Store(bits, true);
    const uint32_t l = Node(lo, h, next, left);
    const uint32_t r = Node(lo + h, h, next, right);
    if (mPass == 1) {
      mWords[at] = l;
      mWords[at + 1] = r;
    }
    return mPass == 1 ? at : 1;
  }

  uint32_t Store(const TBits& bits, bool interior) {
    if (mPass == 0) return 1;
    const uint32_t at = uint32_t(mWords.size());
    if (interior) {
      mWords.push_back(0);
      mWords.push_back(0);
    }
    mWords.insert(mWords.end(), bits.words.begin(), bits.words.end());
    // A stream of no bits still needs its word: a node's offset must not be past the data.
    if (bits.words.empty()) mWords.push_back(0);
    return at;
  }

  void BuildCode() {
    // Code lengths from a Huffman tree over the symbol counts.
    std::vector<std::pair<int64_t, uint32_t>> lengths;
    // The table is never empty: a group without details still carries one code.
    if (mCounts.empty()) mCounts[0] = 1;
    if (mCounts.size() == 1) {
      lengths.push_back({mCounts.begin()->first, 0});
    } else if (!mCounts.empty()) {
      struct TNode {
        uint64_t weight;
        int left, right;
        int64_t symbol;
      };
      std::vector<TNode> nodes;
      using TItem = std::pair<uint64_t, int>;
      std::priority_queue<TItem, std::vector<TItem>, std::greater<TItem>> q;
      for (const auto& [s, n] : mCounts) {
        nodes.push_back({n, -1, -1, s});
        q.push({n, int(nodes.size() - 1)});
      }
      while (q.size() > 1) {
        const TItem a = q.top();
        q.pop();
        const TItem b = q.top();
        q.pop();
        nodes.push_back({a.first + b.first, a.second, b.second, 0});
        q.push({a.first + b.first, int(nodes.size() - 1)});
      }
      std::vector<std::pair<int, uint32_t>> stack = {{q.top().second, 0}};
      while (!stack.empty()) {
        const auto [i, depth] = stack.back();
        stack.pop_back();
        if (nodes[i].left < 0) {
          lengths.push_back({nodes[i].symbol, depth});
        } else {
          stack.push_back({nodes[i].left, depth + 1});
          stack.push_back({nodes[i].right, depth + 1});
        }
      }
    }
    std::sort(lengths.begin(), lengths.end(),
              [](const auto& a, const auto& b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    mSymbols.clear();
    mEntries.clear();
    mCodes.clear();
    uint64_t code = 0;
    uint32_t length = lengths.empty() ? 0 : lengths[0].second;
    for (const auto& [s, len] : lengths) {
      code <<= (len - length);
      length = len;
      if (mEntries.empty() || mEntries.back().length != len)
        mEntries.push_back({len ? uint32_t(code << (32 - len)) : 0u, len, uint32_t(mSymbols.size())});
      mCodes[s] = {uint32_t(code), len};
      mSymbols.push_back(s);
      ++code;
    }
  }

  uint32_t mRadix, mApproximations;
  bool mShort;
  int mPass = 0;
  std::vector<std::vector<double>> mQ;
  std::vector<std::vector<int64_t>> mDecoded;
  std::vector<uint32_t> mWords;
  std::map<int64_t, uint64_t> mCounts;
  std::map<int64_t, std::pair<uint32_t, uint32_t>> mCodes;
  std::vector<int64_t> mSymbols;
  std::vector<TEntry> mEntries;
};

}  // namespace wavelettest
