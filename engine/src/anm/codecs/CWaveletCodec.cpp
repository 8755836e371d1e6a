#include "anm/codecs/CWaveletCodec.h"

#include "anm/AnmKeys.h"
#include "anm/FrameOps.h"
#include "anm/codecs/CRawCodec.h"
#include "anm/codecs/ChannelGroup.h"
#include "qot/debug/assert.h"
#include "qot/mem/CreateObjects.h"

namespace qoz::anm {
namespace {

u32 Word(const u8* data, u32 i) {
  const u8* p = data + 4 * u64(i);
  return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

float Scaled(float scale, s64 v) { return scale * float(s64(s32(u32(v)))); }

}  // namespace

template <>
int CHuffmanDecoder<int>::Symbol(u32 i) const {
  const u8* p = symbols + 4 * u64(i);
  return int(u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24));
}
template <>
int CHuffmanDecoder<short>::Symbol(u32 i) const {
  const u8* p = symbols + 2 * u64(i);
  return int(s16(u16(p[0] | (u16(p[1]) << 8))));
}

template <class S>
bool CHuffmanDecoder<S>::Check() const {
  if (entryCount == 0 || FirstCode(0) != 0) return false;
  for (u32 e = 0; e < entryCount; ++e) {
    const u32 length = Length(e);
    if (length > 32) return false;
    const bool last = e + 1 == entryCount;
    if (!last && FirstCode(e + 1) <= FirstCode(e)) return false;
    const u32 top = last ? 0xFFFFFFFFu : FirstCode(e + 1) - 1;
    const u64 span = length ? u64(top - FirstCode(e)) >> (32 - length) : 0;
    if (u64(SymbolIndex(e)) + span >= symbolCount) return false;
  }
  return true;
}

template <class S>
bool THuffmanIndex::Build(const CHuffmanDecoder<S>& huff) {
  // Entry numbers of the top table are 16-bit: longer tables (never canonical) scan from 0.
  if (huff.entryCount == 0 || !entries.resize(huff.entryCount)) return false;
  for (u32 e = 0; e < huff.entryCount; ++e)
    entries[e] = TEntry{huff.FirstCode(e), huff.Length(e), huff.SymbolIndex(e)};
  const bool wide = huff.entryCount > 0xFFFFu;
  u32 e = 0;
  for (u32 t = 0; t < (1u << kTopBits); ++t) {
    const u32 window = t << (32 - kTopBits);
    while (e + 1 < huff.entryCount && entries[e + 1].firstCode <= window) ++e;
    TTop& slot = top[t];
    slot = TTop{0, u16(kLong), u16(wide ? 0 : e)};
    // The code is whole within the top bits when the next entry starts past every window that
    // shares them and the entry's first code has nothing below them (so no window of the range
    // borrows into its offset).
    const u32 length = entries[e].length;
    const u32 low = (1u << (32 - kTopBits)) - 1;
    if (wide || length > kTopBits || (entries[e].firstCode & low) != 0 ||
        (e + 1 < huff.entryCount && entries[e + 1].firstCode <= (window | low)))
      continue;
    const u32 offset = length ? (window - entries[e].firstCode) >> (32 - length) : 0;
    slot.symbol = huff.Symbol(entries[e].symbolIndex + offset);
    slot.length = u16(length);
  }
  return true;
}

// A bit stream of "Data" from a start word, read most significant bit first. Bits past "Data" are
// never consumed: a code that would reach them ends the walk.
template <class S>
struct CWaveletDecoder<S>::TStream {
  const u8* data;
  u32 words;
  u64 start;  // in bits
  u64 p = 0;

  bool Has(u64 bits) const { return start + p + bits <= u64(words) * 32; }
  u32 Window() const {
    const u64 at = start + p;
    const u32 w = u32(at / 32), shift = u32(at % 32);
    u32 window = w < words ? Word(data, w) << shift : 0;
    if (shift && w + 1 < words) window |= Word(data, w + 1) >> (32 - shift);
    return window;
  }
  u32 Bit(u64 offset) const {
    const u64 at = start + p + offset;
    return (Word(data, u32(at / 32)) >> (31 - u32(at % 32))) & 1u;
  }
  // The next symbol and its code length; false when the code leaves "Data".
  bool Read(const CHuffmanDecoder<S>& huff, const THuffmanIndex& index, int& symbol, u32& length) const {
    if (start + p >= u64(words) * 32) return false;
    const u32 window = Window();
    const THuffmanIndex::TTop& top = index.top[window >> (32 - THuffmanIndex::kTopBits)];
    if (top.length != THuffmanIndex::kLong) {
      length = top.length;
      symbol = top.symbol;
      return Has(length);
    }
    const THuffmanIndex::TEntry& e = index.Scan(window, top.entry);
    length = e.length;
    if (!Has(length)) return false;
    const u32 offset = length ? (window - e.firstCode) >> (32 - length) : 0;
    symbol = huff.Symbol(e.symbolIndex + offset);
    return true;
  }
};

template <class S>
CWaveletDecoder<S>::~CWaveletDecoder() {
  cfg::DestroyObject(0, mHuffman);
  mHuffman = nullptr;
  mDecodedPair = -1;
}

template <class S>
bool CWaveletDecoder<S>::Init(const res::CResLock& properties, const res::CResLock& data, u32 frames,
                              u32 channelsPerElement) {
  if (!properties.IsValid() || !properties.IsDict() || frames == 0) return false;
  const res::CResLock channels = properties.DictFind(keys::kCompressChannels.Get());
  const res::CResLock approximations = properties.DictFind(keys::kNumAproximations.Get());
  const res::CResLock radix = properties.DictFind(keys::kQuantizedRadix.Get());
  if (!channels.CheckType<u32>() || !approximations.CheckType<u32>() || !radix.CheckType<u32>()) return false;
  const u8* table;
  const u8* symbols;
  u64 tableBytes, symbolBytes, dataBytes;
  const u8* words;
  if (!TChannelGroup::ReadBin(properties.DictFind(keys::kHuffSize.Get()), table, tableBytes) ||
      !TChannelGroup::ReadBin(properties.DictFind(keys::kHuffCode.Get()), symbols, symbolBytes) ||
      !TChannelGroup::ReadBin(data, words, dataBytes))
    return false;
  mChannelCount = channels.GetUInt();
  mApproximations = approximations.GetUInt();
  mRadix = radix.GetUInt();
  mFrames = frames;
  // Scales are 1 / 2^R for R from 1 to 30; R = 0 is the format's "all zero".
  if (mRadix > 30 || mChannelCount == 0 || mChannelCount % channelsPerElement != 0) return false;
  mScale = mRadix ? 1.0f / float(1 << mRadix) : 0.0f;
  const u64 dataWords = dataBytes / 4;
  if (mApproximations == 0 || mApproximations > dataWords) return false;
  for (u32 b = 0; b < mApproximations; ++b) {
    const u64 block = Word(words, b);
    const u64 end = 4 * block + 4 + u64(mChannelCount) * kValueBytes;
    if (end > dataWords * 4) return false;
  }
  CHuffmanDecoder<S> huff;
  huff.entries = table;
  huff.entryCount = u32(tableBytes / 16);
  huff.symbols = symbols;
  huff.symbolCount = u32(symbolBytes / sizeof(S));
  if (!huff.Check() || !mIndex.Build(huff)) return false;
  mHuffman = cfg::CreateObject<CHuffmanDecoder<S>>(0, cfg::TMemoryMonitorInfo(), huff);
  mDecodedPair = -1;
  mReached = 0;
  return mHuffman != nullptr;
}

template <class S>
int CWaveletDecoder<S>::StoredValue(const u8* data, u32 block, u32 c) const {
  if constexpr (sizeof(S) == 4) {
    return int(Word(data, block + 1 + c));
  } else {
    const u8* p = data + 4 * u64(block) + 4 + 2 * u64(c);
    return int(s16(u16(p[0] | (u16(p[1]) << 8))));
  }
}

template <class S>
void CWaveletDecoder<S>::Set(u32 c, const TSums& sums) {
  mChannels[c].first = mChannels[c].second = Scaled(mScale, s64(sums.high) - sums.low);
}

template <class S>
void CWaveletDecoder<S>::Freeze(u32 level, u32 i) {
  const u32* list = &mActive[level * mChannelCount];
  const TSums* sums = &mSums[level * mChannelCount];
  for (; i < mActiveCount[level]; ++i) Set(list[i], sums[list[i]]);
}

template <class S>
void CWaveletDecoder<S>::Release() {
  mChannels.free_mem();
  mActive.free_mem();
  mSums.free_mem();
  mReached = 0;
  mDecodedPair = -1;
}

template <class S>
int CWaveletDecoder<S>::UnCompressLevel(u32 level, TStream& stream, u32 bit) {
  const u32 count = mChannelCount;
  const u32* list = &mActive[level * count];
  const TSums* from = &mSums[level * count];
  u32* kept = &mActive[(level + 1) * count];
  TSums* to = &mSums[(level + 1) * count];
  const u32 n = mActiveCount[level];
  u32 k = 0;
  for (u32 i = 0; i < n; ++i) {
    const u32 c = list[i];
    int s;
    u32 length;
    if (!stream.Read(*mHuffman, mIndex, s, length)) {
      // The stream leaves "Data": every channel still in the list ends on its approximation.
      Freeze(level, i);
      return 0;
    }
    TSums sums = from[c];
    int& sum = bit ? sums.high : sums.low;
    sum = int(u32(sum) + u32(s));
    if (s != 0) {
      stream.p += length;
    } else {
      if (!stream.Has(length + 1)) {
        Set(c, sums);
        Freeze(level, i + 1);
        return 0;
      }
      const u32 zeroTree = stream.Bit(length);
      stream.p += length + 1;
      if (zeroTree) {
        Set(c, sums);
        continue;
      }
    }
    to[c] = sums;
    kept[k++] = c;
  }
  mActiveCount[level + 1] = k;
  return k ? 1 : 0;
}

template <class S>
void CWaveletDecoder<S>::UpdateToFrame(const u8* data, u32 dataWords, u32 frame) {
  if (!mHuffman || mFrames == 0) return;
  if (frame >= mFrames) frame = mFrames - 1;
  const u32 a = frame & ~1u;
  u64 n = 1;
  while (n < mFrames) n <<= 1;
  u32 b = 0;
  u64 e = 1, m = n / 2, span = n;
  while (e < mApproximations) {
    span = m;
    b = 2 * b + ((a & m) ? 1u : 0u);
    m /= 2;
    e *= 2;
  }
  mDecodedPair = int(a);
  // Level L reads the bit of mask m >> L; the leaf is the level after the first mask below 4.
  u32 leafLevel = 0;
  if (span >= 4)
    for (u64 mm = m;; mm /= 2) {
      ++leafLevel;
      if (mm < 4) break;
    }
  const u64 cells = u64(leafLevel + 1) * mChannelCount;
  if (leafLevel >= kMaxLevels || cells > 0xFFFFFFFFu || !mChannels.resize(mChannelCount) ||
      !mActive.resize(u32(cells)) || !mSums.resize(u32(cells))) {
    mReached = 0;
    return;
  }
  // Blocks past the stored ones (a block count that is not a power of two) hold nothing.
  if (b >= mApproximations) {
    for (u32 c = 0; c < mChannelCount; ++c) mChannels[c] = TChannelData();
    mReached = 0;
    return;
  }
  const u32 block = Word(data, b);
  u32 level = 0;
  if (mReached && mWalkData == data && mWalkWords == dataWords && mWalkBlock == b) {
    // The state before a level depends only on the bits of the levels above it.
    while (level + 1 < mReached && ((a ^ mWalkPair) & (m >> level)) == 0) ++level;
    const u32* list = &mActive[level * mChannelCount];
    for (u32 i = 0; i < mActiveCount[level]; ++i) mChannels[list[i]] = TChannelData();
  } else {
    for (u32 c = 0; c < mChannelCount; ++c) {
      mChannels[c] = TChannelData();
      mActive[c] = c;
      mSums[c] = TSums{0, StoredValue(data, block, c)};
    }
    mActiveCount[0] = mChannelCount;
    mNodes[0] = Word(data, block);
  }
  mWalkData = data;
  mWalkWords = dataWords;
  mWalkBlock = b;
  mWalkPair = a;
  mReached = level + 1;
  for (;; ++level) {
    const u32 node = mNodes[level];
    if (node == 0 || node >= dataWords) {
      Freeze(level, 0);
      return;
    }
    const u32* list = &mActive[level * mChannelCount];
    const u32 count = mActiveCount[level];
    if (level == leafLevel) {
      const TSums* sums = &mSums[level * mChannelCount];
      TStream stream{data, dataWords, u64(node) * 32};
      for (u32 i = 0; i < count; ++i) {
        const u32 c = list[i];
        int s;
        u32 length;
        if (!stream.Read(*mHuffman, mIndex, s, length)) {
          Freeze(level, i);
          return;
        }
        stream.p += length;
        const s64 approx = s64(sums[c].high) - sums[c].low;
        mChannels[c].first = Scaled(mScale, approx - s);
        mChannels[c].second = Scaled(mScale, approx + s);
      }
      return;
    }
    if (count == 0) return;
    if (u64(node) + 2 > dataWords) {
      Freeze(level, 0);
      return;
    }
    const u32 bit = (a & (m >> level)) ? 1u : 0u;
    const u32 child = Word(data, node + bit);
    TStream stream{data, dataWords, (u64(node) + 2) * 32};
    if (!UnCompressLevel(level, stream, bit)) return;
    mNodes[level + 1] = child;
    mReached = level + 2;
  }
}

template <class S, class T>
CWaveletCodec<S, T>* CWaveletCodec<S, T>::Create(const res::CResLock& group, u32 frames) {
  const res::CResLock properties = group.DictFind(keys::kProperties.Get());
  TChannelGroup g;
  if (!properties.IsValid() || !g.Read(group)) return nullptr;
  CWaveletCodec* codec = cfg::CreateObject<CWaveletCodec>(0);
  if (!codec) return nullptr;
  if (!codec->mDecoder.Init(properties, group.DictVal(TChannelGroup::kDataPair), frames, kComponents) ||
      g.channels < codec->mDecoder.GetChannelCount() / kComponents) {
    cfg::DestroyObject(0, codec);
    return nullptr;
  }
  return codec;
}

template <class S, class T>
void CWaveletCodec<S, T>::Destroy() {
  cfg::DestroyObject(0, this);
}

template <class S, class T>
T CWaveletCodec<S, T>::Sample(u32 element, bool second) const {
  T v;
  float* f = &v[0];
  for (u32 k = 0; k < kComponents; ++k) {
    const auto& channel = mDecoder.Channel(element * kComponents + k);
    f[k] = second ? channel.second : channel.first;
  }
  return v;
}

namespace {

GVec3<float> Whole(const GVec3<float>& v) { return v; }
numeric::TQuaternion<float> Whole(const numeric::TQuaternion<float>& q) { return NormalizedOrIdentity(q); }

void CheckKeys(const res::CResLock& group, const GVec3<float>*) {
  static u8 ignore = 0;
  if (ignore) return;
  const res::CResLock dataKey = group.DictKey(TChannelGroup::kDataPair);
  const res::CResLock offsetKey = group.DictKey(TChannelGroup::kOffsetPair);
  const bool ok = dataKey.CheckType<qot::HashStringNS>() && dataKey.GetId() == keys::kData &&
                  offsetKey.CheckType<qot::HashStringNS>() && offsetKey.GetId() == keys::kOffset;
  if (!ok)
    qot::dbg::AssertFailed(&ignore, 0, 1, 0, "qoz/src/anm/codecs/CWaveletPosCodec", 29,
                           "aLock.DictKey(eData).Val<StrId>() == StrId(\"Data\") && "
                           "aLock.DictKey(eOffset).Val<StrId>() == StrId(\"Offset\")",
                           nullptr);
}
void CheckKeys(const res::CResLock&, const numeric::TQuaternion<float>*) {}

}  // namespace

template <class S, class T>
void CWaveletCodec<S, T>::Decode(const TArray<void>& output, const res::CResLock& group, float time) {
  CheckKeys(group, static_cast<const T*>(nullptr));
  TChannelGroup g;
  if (!output.mData || !g.Read(group) || mDecoder.GetFrameCount() == 0) return;
  const u32 words = u32(g.dataBytes / 4);
  const u32 elements = mDecoder.GetChannelCount() / kComponents;
  T* out = static_cast<T*>(output.mData);
  const float t = ClampFrameTime(time, mDecoder.GetFrameCount() - 1);
  const u32 frame = u32(t);
  const float frac = t - float(frame);
  int d = mDecoder.GetDecodedPair();
  if (d == -1 || frame > u32(d) + 1 || frame < u32(d)) {
    mDecoder.UpdateToFrame(g.data, words, frame);
    d = mDecoder.GetDecodedPair();
  }
  if (mDecoder.GetDecodedPair() == -1) return;
  const bool even = frame == u32(d);
  // Element i is written at output[Offset[i]] when that lies inside the output.
  auto each = [&](auto value) {
    for (u32 i = 0; i < elements; ++i) {
      const u32 at = u32(g.Offset(i));
      if (at < output.mCount) out[at] = value(i, out[at]);
    }
  };
  if (!(frac > 0)) {
    each([&](u32 i, const T&) { return Whole(Sample(i, !even)); });
  } else if (even) {
    each([&](u32 i, const T&) { return Mix(Sample(i, false), Sample(i, true), frac); });
  } else {
    each([&](u32 i, const T&) { return Whole(Sample(i, true)); });
    mDecoder.UpdateToFrame(g.data, words, frame + 1);
    each([&](u32 i, const T& earlier) { return Mix(earlier, Sample(i, false), frac); });
  }
}

template class CWaveletDecoder<int>;
template class CWaveletDecoder<short>;
template class CWaveletCodec<int, GVec3<float>>;
template class CWaveletCodec<short, numeric::TQuaternion<float>>;

}  // namespace qoz::anm
