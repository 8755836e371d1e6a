#pragma once
// The wavelet codecs of "WaveletSample" groups: every scalar channel is a Haar-style tree over time,
// one approximation per channel and time block refined level by level by canonical-Huffman-coded
// integer details, whole zero subtrees cut off by one bit. A walk decodes one root-to-leaf path,
// giving the two samples of the even/odd frame pair that holds the frame asked for. Each level's
// channel state is kept from the last walk, so the next walk starts at the deepest level its path
// shares with the last one (frame after frame, about the two lowest levels).
//
// Everything the walks read is checked when the codec is made (blocks, table, symbols) or as it is
// read (node offsets and stream words): a walk that would leave "Data" ends on the values it has.
#include "anm/ICodec.h"
#include "numeric/GVec.h"
#include "numeric/TQuaternion.h"
#include "qot/dtl/svector.h"

namespace qoz::anm {

// Views into the resource: the 16-byte table entries and the symbols of stored type S.
template <class S>
struct CHuffmanDecoder {
  const u8* entries = nullptr;
  u32 entryCount = 0;
  const u8* symbols = nullptr;
  u32 symbolCount = 0;

  u32 FirstCode(u32 e) const { return Word(e, 0); }
  u32 Length(u32 e) const { return Word(e, 1); }
  u32 SymbolIndex(u32 e) const { return Word(e, 3); }
  int Symbol(u32 i) const;
  u32 Word(u32 e, u32 k) const {
    const u8* p = entries + 16 * e + 4 * k;
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
  }
  // False for a table a walk could read past: empty, first code not 0, codes not ascending, lengths
  // above 32, or symbols past "HuffCode".
  bool Check() const;
};

// The table of a checked decoder in native words, and by the top 8 bits of a window what they tell:
// the symbol and its code length when the code is that short, else the entry at which the scan may
// start. Either way the answer is the very one the full scan of the table gives.
struct THuffmanIndex {
  static constexpr u32 kTopBits = 8;
  static constexpr u32 kLong = 0xFFFF;  // a code longer than the top bits: scan
  struct TEntry {
    u32 firstCode;
    u32 length;
    u32 symbolIndex;
  };
  struct TTop {
    int symbol;
    u16 length;
    u16 entry;
  };
  dtl::svector<TEntry> entries;
  TTop top[1u << kTopBits] = {};

  template <class S>
  bool Build(const CHuffmanDecoder<S>& huff);
  // The last entry whose first code is at most the window, scanning from the given one.
  const TEntry& Scan(u32 window, u32 from) const {
    u32 e = from;
    const u32 last = entries.size() - 1;
    while (e < last && entries[e + 1].firstCode <= window) ++e;
    return entries[e];
  }
};

template <class S>
class CWaveletDecoder {
 public:
  struct TChannelData {
    float first = 0;
    float second = 0;
  };
  // Bytes of one stored approximation and the scalar channels per element.
  static constexpr u32 kValueBytes = sizeof(S);

  CWaveletDecoder() = default;
  ~CWaveletDecoder();
  CWaveletDecoder(const CWaveletDecoder&) = delete;
  CWaveletDecoder& operator=(const CWaveletDecoder&) = delete;

  // Reads "Properties" and checks them against "Data"; false leaves the decoder unusable.
  bool Init(const res::CResLock& properties, const res::CResLock& data, u32 frames, u32 channelsPerElement);
  // Walks the tree for the pair holding frame (kept below the frame count).
  void UpdateToFrame(const u8* data, u32 dataWords, u32 frame);
  void Release();

  const TChannelData& Channel(u32 c) const { return mChannels[c]; }
  u32 GetChannelCount() const { return mChannelCount; }
  u32 GetFrameCount() const { return mFrames; }
  int GetDecodedPair() const { return mDecodedPair; }
  float GetScale() const { return mScale; }

 private:
  struct TStream;
  struct TSums {
    int low;
    int high;
  };
  // The most levels a walk has: one per halving of a 32-bit frame range, and the leaf.
  static constexpr u32 kMaxLevels = 34;
  // Reads the level's details into the next level's sums and channel list; 1 while channels remain
  // in it, 0 when none does or the stream left "Data".
  int UnCompressLevel(u32 level, TStream& stream, u32 bit);
  // Ends the level's channels from the i-th of its list on their approximations.
  void Freeze(u32 level, u32 i);
  void Set(u32 c, const TSums& sums);
  int StoredValue(const u8* data, u32 block, u32 c) const;

  dtl::svector<TChannelData> mChannels;
  // By level, the channels still refined when the level is read and their sums (channel-indexed).
  dtl::svector<u32> mActive;
  dtl::svector<TSums> mSums;
  u32 mActiveCount[kMaxLevels] = {};
  u32 mNodes[kMaxLevels] = {};
  // What the kept levels were walked for: levels 0 to mReached - 1 hold their state before reading.
  const u8* mWalkData = nullptr;
  u32 mWalkWords = 0;
  u32 mWalkBlock = 0;
  u64 mWalkPair = 0;
  u32 mReached = 0;
  CHuffmanDecoder<S>* mHuffman = nullptr;
  THuffmanIndex mIndex;
  u32 mApproximations = 0;
  u32 mChannelCount = 0;
  u32 mFrames = 0;
  int mDecodedPair = -1;
  u32 mRadix = 0;
  float mScale = 0;
};

// T is the decoded element: GVec3<float> (positions, 32-bit values) or TQuaternion<float>
// (rotations, 16-bit values).
template <class S, class T>
class CWaveletCodec : public ICodec {
 public:
  using TElem = T;
  static constexpr u32 kComponents = sizeof(T) / sizeof(float);

  // Null when the group has no "Properties" or they do not describe data that is there.
  static CWaveletCodec* Create(const res::CResLock& group, u32 frames);

  void Release() override { mDecoder.Release(); }
  void Destroy() override;
  void Decode(const TArray<void>& output, const res::CResLock& group, float time) override;

  const CWaveletDecoder<S>& GetDecoder() const { return mDecoder; }

 private:
  // The even (first) or odd (second) sample of the decoded pair.
  T Sample(u32 element, bool second) const;

  CWaveletDecoder<S> mDecoder;
};

using CWaveletPosCodec = CWaveletCodec<int, GVec3<float>>;
using CWaveletRotCodec = CWaveletCodec<short, numeric::TQuaternion<float>>;

}  // namespace qoz::anm
