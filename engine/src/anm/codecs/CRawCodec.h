#pragma once
// The uncompressed codecs: animated groups ("RawFloatSample", "RawFixedSample"; one sample per
// channel and frame, frame-major, interpolated between frames), single-frame groups, and the
// identity codecs of pose headers. S is the stored sample, T the decoded element. They hold no
// state: one shared instance per member, made on first use.
//
// Every decode reads only what the group really holds: the time is kept within the frames that
// "Data" has, and channels whose offset falls outside the output are skipped.
#include "anm/FrameOps.h"
#include "anm/ICodec.h"
#include "anm/codecs/ChannelGroup.h"
#include "numeric/TFixedPoint.h"

namespace qoz::anm {

using TFixed12 = numeric::TFixedPoint<12u, int>;
using TFixed14 = numeric::TFixedPoint<14u, short>;

template <class S, class T>
struct TSampleTraits;

template <>
struct TSampleTraits<float, float> {
  static constexpr u32 kBytes = 4;
  static float Decode(const u8* p) { return ReadF32LE(p); }
};
template <>
struct TSampleTraits<GVec3<float>, GVec3<float>> {
  static constexpr u32 kBytes = 12;
  static GVec3<float> Decode(const u8* p) { return GVec3<float>(ReadF32LE(p), ReadF32LE(p + 4), ReadF32LE(p + 8)); }
};
template <>
struct TSampleTraits<GVec3<unsigned char>, GVec3<unsigned char>> {
  static constexpr u32 kBytes = 3;
  static GVec3<unsigned char> Decode(const u8* p) { return GVec3<unsigned char>(p[0], p[1], p[2]); }
};
template <>
struct TSampleTraits<GColor<float>, GColor<float>> {
  static constexpr u32 kBytes = 16;
  static GColor<float> Decode(const u8* p) {
    return GColor<float>(ReadF32LE(p), ReadF32LE(p + 4), ReadF32LE(p + 8), ReadF32LE(p + 12));
  }
};
template <>
struct TSampleTraits<GMat4x4<float>, GMat4x4<float>> {
  static constexpr u32 kBytes = 64;
  static GMat4x4<float> Decode(const u8* p) {
    GMat4x4<float> m;
    for (u32 i = 0; i < 16; ++i) m.m[i] = ReadF32LE(p + 4 * i);
    return m;
  }
};
template <>
struct TSampleTraits<numeric::TQuaternion<float>, numeric::TQuaternion<float>> {
  static constexpr u32 kBytes = 16;
  static numeric::TQuaternion<float> Decode(const u8* p) {
    return numeric::TQuaternion<float>(ReadF32LE(p), ReadF32LE(p + 4), ReadF32LE(p + 8), ReadF32LE(p + 12));
  }
};
template <>
struct TSampleTraits<GVec3<TFixed12>, GVec3<float>> {
  static constexpr u32 kBytes = 12;
  static GVec3<float> Decode(const u8* p) {
    return GVec3<float>(TFixed12::ReadLE(p).ToFloat(), TFixed12::ReadLE(p + 4).ToFloat(),
                        TFixed12::ReadLE(p + 8).ToFloat());
  }
};
template <>
struct TSampleTraits<numeric::TQuaternion<TFixed14>, numeric::TQuaternion<float>> {
  static constexpr u32 kBytes = 8;
  static numeric::TQuaternion<float> Decode(const u8* p) {
    return numeric::TQuaternion<float>(TFixed14::ReadLE(p).ToFloat(), TFixed14::ReadLE(p + 2).ToFloat(),
                                       TFixed14::ReadLE(p + 4).ToFloat(), TFixed14::ReadLE(p + 6).ToFloat());
  }
};

// Time (frames) kept within [0, last]; NaN and negative times are 0.
inline float ClampFrameTime(float time, u64 last) {
  if (!(time > 0)) return 0;
  const float top = float(last);
  return time < top ? time : top;
}

template <class S, class T>
class CRawCodec : public ICodec {
 public:
  using TTraits = TSampleTraits<S, T>;
  static constexpr u32 kSampleBytes = TTraits::kBytes;

  static ICodec* Create() {
    static CRawCodec sInstance;
    return &sInstance;
  }

  void Decode(const TArray<void>& output, const res::CResLock& group, float time) override {
    TChannelGroup g;
    if (!output.mData || !g.Read(group) || g.channels == 0) return;
    const u64 frames = g.Samples(kSampleBytes) / g.channels;
    if (frames == 0) return;
    const float t = ClampFrameTime(time, frames - 1);
    const u32 k = u32(t);
    const float frac = t - float(k);
    T* out = static_cast<T*>(output.mData);
    const u64 stride = u64(g.channels) * kSampleBytes;
    const u8* c = g.data + u64(k) * stride;
    if (frac > 0 && k + 1 < frames) {
      const u8* d = c + stride;
      for (u32 i = 0; i < g.channels; ++i) {
        const u32 at = u32(g.Offset(i));
        if (at >= output.mCount) continue;
        out[at] = Mix(TTraits::Decode(c + u64(i) * kSampleBytes), TTraits::Decode(d + u64(i) * kSampleBytes), frac);
      }
    } else {
      for (u32 i = 0; i < g.channels; ++i) {
        const u32 at = u32(g.Offset(i));
        if (at < output.mCount) out[at] = TTraits::Decode(c + u64(i) * kSampleBytes);
      }
    }
  }
};

template <class S, class T>
class CRawStaticCodec : public ICodec {
 public:
  using TTraits = TSampleTraits<S, T>;
  static constexpr u32 kSampleBytes = TTraits::kBytes;

  static ICodec* Create() {
    static CRawStaticCodec sInstance;
    return &sInstance;
  }

  void Decode(const TArray<void>& output, const res::CResLock& group, float) override {
    TChannelGroup g;
    if (!output.mData || !g.Read(group) || g.Samples(kSampleBytes) < g.channels) return;
    T* out = static_cast<T*>(output.mData);
    for (u32 i = 0; i < g.channels; ++i) {
      const u32 at = u32(g.Offset(i));
      if (at < output.mCount) out[at] = TTraits::Decode(g.data + u64(i) * kSampleBytes);
    }
  }
};

// Writes one value at every offset of the group; "Data" is not read.
template <class T>
class CIdentityCodec : public ICodec {
 public:
  void Decode(const TArray<void>& output, const res::CResLock& group, float) override {
    TChannelGroup g;
    if (!output.mData || !g.Read(group)) return;
    T* out = static_cast<T*>(output.mData);
    for (u32 i = 0; i < g.channels; ++i) {
      const u32 at = u32(g.Offset(i));
      if (at < output.mCount) out[at] = T();
    }
  }
};

template <class F>
class CIdentityPosCodec : public CIdentityCodec<GVec3<F>> {
 public:
  static ICodec* Create() {
    static CIdentityPosCodec sInstance;
    return &sInstance;
  }
};

// The default quaternion is (0, 0, 0, 1).
template <class F>
class CIdentityRotCodec : public CIdentityCodec<numeric::TQuaternion<F>> {
 public:
  static ICodec* Create() {
    static CIdentityRotCodec sInstance;
    return &sInstance;
  }
};

}  // namespace qoz::anm
