#include "snd/soft/CMixer.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qot/mem/CreateObjects.h"
#include "qot/mem/memory.h"

namespace qoz::snd {
namespace {

constexpr s64 kAccumMax = (1 << 30) - 1;
constexpr s64 kAccumMin = -(1 << 30);
// Rounds in a row that mixed nothing before a channel gives up the rest of the block: a voice whose
// data cannot advance (a looping sound with step 0) would otherwise keep the audio thread forever.
constexpr u32 kMaxIdleRounds = 4;

TMixerCounters gCounters{};

inline void AddClamped(s32& acc, s64 v) {
  s64 sum = static_cast<s64>(acc) + v;
  if (sum > kAccumMax) sum = kAccumMax;
  else if (sum < kAccumMin) sum = kAccumMin;
  acc = static_cast<s32>(sum);
}

inline float Clamp(float v, float lo, float hi) {
  if (!(v == v)) return 0.0f;  // NaN
  return v < lo ? lo : (v > hi ? hi : v);
}

inline u32 SaturateU32(u64 v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(v); }

template <class T>
inline s32 ToSample(s32 v);
template <>
inline s32 ToSample<s16>(s32 v) {
  return v;
}
template <>
inline s32 ToSample<u8>(s32 v) {
  return v * 256 - 32640;
}

// One loop per sample type, interpolation and layout, so the inner loop has no branches; count was
// bounded by the caller so that every frame read (and its successor when interpolating) is inside
// the window.
template <class T, bool Interp, bool Stereo>
u64 SamplingLoop(const T* w, s32* acc, u32 count, u64 rel, u32 step, s64 gL, s64 gR) {
  for (u32 j = 0; j < count; ++j, rel += step) {
    const u64 i = rel >> 16;
    s32 l, r;
    if constexpr (Stereo) {
      if constexpr (Interp) {
        const s32 f = static_cast<s32>(rel & 0xFFFF);
        const s32 al = w[2 * i], bl = w[2 * i + 2], ar = w[2 * i + 1], br = w[2 * i + 3];
        l = ToSample<T>(al + static_cast<s32>((static_cast<s64>(bl - al) * f) >> 16));
        r = ToSample<T>(ar + static_cast<s32>((static_cast<s64>(br - ar) * f) >> 16));
      } else {
        l = ToSample<T>(w[2 * i]);
        r = ToSample<T>(w[2 * i + 1]);
      }
    } else {
      if constexpr (Interp) {
        const s32 f = static_cast<s32>(rel & 0xFFFF);
        const s32 a = w[i], b = w[i + 1];
        l = r = ToSample<T>(a + static_cast<s32>((static_cast<s64>(b - a) * f) >> 16));
      } else {
        l = r = ToSample<T>(w[i]);
      }
    }
    AddClamped(acc[2 * j], static_cast<s64>(l) * gL);
    AddClamped(acc[2 * j + 1], static_cast<s64>(r) * gR);
  }
  return rel;
}

#if defined(__SSE2__)
// Adds eight gained values into acc[0..7], clamped after the addition.
inline void Accumulate(__m128i v, __m128i gain, __m128i gainHigh, s32* acc) {
  const __m128i hi = _mm_set1_epi32(static_cast<s32>(kAccumMax));
  const __m128i lo = _mm_set1_epi32(static_cast<s32>(kAccumMin));
  const __m128i pLo = _mm_mullo_epi16(v, gain);
  const __m128i pHi = _mm_add_epi16(_mm_mulhi_epi16(v, gain), _mm_and_si128(v, gainHigh));
  const __m128i prod[2] = {_mm_unpacklo_epi16(pLo, pHi), _mm_unpackhi_epi16(pLo, pHi)};
  for (int h = 0; h < 2; ++h) {
    __m128i* dst = reinterpret_cast<__m128i*>(acc + 4 * h);
    const __m128i x = _mm_loadu_si128(dst);
    const __m128i over = _mm_cmpgt_epi32(prod[h], _mm_sub_epi32(hi, x));
    const __m128i under = _mm_cmplt_epi32(prod[h], _mm_sub_epi32(lo, x));
    const __m128i sum = _mm_add_epi32(x, prod[h]);
    _mm_storeu_si128(dst, _mm_or_si128(_mm_andnot_si128(_mm_or_si128(over, under), sum),
                                       _mm_or_si128(_mm_and_si128(over, hi), _mm_and_si128(under, lo))));
  }
}

// 16-bit stereo, four frames (eight values) at a time with results identical to SamplingLoop's.
// Interpolating, the interpolated value always lies between its two samples, so it is worked out
// in wrapping 16-bit lanes: with a' = a + 32768 and b' = b + 32768 (unsigned), (b - a) * f equals
// b' * f - a' * f, whose floor over 65536 is the difference of the two high halves less a borrow
// when the low halves go the other way. Gains fit 16 bits unsigned and a gained value fits 32 bits
// signed; only the sum needs 33, so the clamp compares against the room left above and below.
template <bool Interp>
u64 StereoS16(const s16* w, s32* acc, u32 count, u64 rel, u32 step, u32 gL, u32 gR) {
  const u32 quads = count / 4;
  if (quads) {
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i gain = _mm_set_epi16(static_cast<short>(gR), static_cast<short>(gL), static_cast<short>(gR),
                                       static_cast<short>(gL), static_cast<short>(gR), static_cast<short>(gL),
                                       static_cast<short>(gR), static_cast<short>(gL));
    const __m128i gainHigh = _mm_srai_epi16(gain, 15);  // lanes whose signed product needs 65536 * x more
    const u16 f0 = static_cast<u16>(rel), s = static_cast<u16>(step);
    const u16 f1 = static_cast<u16>(f0 + s), f2 = static_cast<u16>(f1 + s), f3 = static_cast<u16>(f2 + s);
    __m128i frac = _mm_set_epi16(static_cast<short>(f3), static_cast<short>(f3), static_cast<short>(f2),
                                 static_cast<short>(f2), static_cast<short>(f1), static_cast<short>(f1),
                                 static_cast<short>(f0), static_cast<short>(f0));
    const __m128i fracStep = _mm_set1_epi16(static_cast<short>(static_cast<u16>(4u * step)));
    for (u32 q = 0; q < quads; ++q, acc += 8) {
      if constexpr (!Interp) {
        __m128i p[4];
        for (int k = 0; k < 4; ++k) {
          s32 frame;
          std::memcpy(&frame, w + 2 * ((rel + static_cast<u64>(k) * step) >> 16), 4);
          p[k] = _mm_cvtsi32_si128(frame);
        }
        rel += 4ull * step;
        Accumulate(_mm_unpacklo_epi64(_mm_unpacklo_epi32(p[0], p[1]), _mm_unpacklo_epi32(p[2], p[3])), gain, gainHigh,
                   acc);
      } else {
      // Each load holds a frame and its successor: a_l a_r b_l b_r.
      const __m128i p0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + 2 * (rel >> 16)));
      const __m128i p1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + 2 * ((rel + step) >> 16)));
      const __m128i p2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + 2 * ((rel + 2ull * step) >> 16)));
      const __m128i p3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + 2 * ((rel + 3ull * step) >> 16)));
      rel += 4ull * step;
      const __m128i p01 = _mm_unpacklo_epi32(p0, p1), p23 = _mm_unpacklo_epi32(p2, p3);
      const __m128i a = _mm_unpacklo_epi64(p01, p23), b = _mm_unpackhi_epi64(p01, p23);
      const __m128i au = _mm_xor_si128(a, bias), bu = _mm_xor_si128(b, bias);
      const __m128i aLo = _mm_mullo_epi16(au, frac), bLo = _mm_mullo_epi16(bu, frac);
      // All ones where b'f's low half is below a'f's: the borrow, added as -1.
      const __m128i borrow = _mm_cmpgt_epi16(_mm_xor_si128(aLo, bias), _mm_xor_si128(bLo, bias));
      const __m128i delta = _mm_sub_epi16(_mm_mulhi_epu16(bu, frac), _mm_mulhi_epu16(au, frac));
      const __m128i v = _mm_add_epi16(_mm_add_epi16(a, delta), borrow);
      frac = _mm_add_epi16(frac, fracStep);
      Accumulate(v, gain, gainHigh, acc);
      }
    }
  }
  return SamplingLoop<s16, Interp, true>(w, acc, count % 4, rel, step, gL, gR);
}
#endif

template <class T>
u64 Sample(const T* w, bool stereo, bool interp, s32* acc, u32 count, u64 rel, u32 step, u32 gL, u32 gR) {
  if (stereo) {
#if defined(__SSE2__)
    if constexpr (sizeof(T) == 2) {
      if (gL <= 0xFFFF && gR <= 0xFFFF) {
        return interp ? StereoS16<true>(w, acc, count, rel, step, gL, gR)
                      : StereoS16<false>(w, acc, count, rel, step, gL, gR);
      }
    }
#endif
    return interp ? SamplingLoop<T, true, true>(w, acc, count, rel, step, gL, gR)
                  : SamplingLoop<T, false, true>(w, acc, count, rel, step, gL, gR);
  }
  return interp ? SamplingLoop<T, true, false>(w, acc, count, rel, step, gL, gR)
                : SamplingLoop<T, false, false>(w, acc, count, rel, step, gL, gR);
}

}  // namespace

TMixerCounters& MixerCounters() { return gCounters; }

// --- channel -----------------------------------------------------------------------------------

void CMixerChannel::SetPosition(float offset) {
  const float frames = offset * static_cast<float>(mData->mSampleRate);
  // The comparison is done before the conversion, so no offset (huge, NaN) reaches the cast.
  if (!(offset > 0.0f) || !(frames < static_cast<float>(mData->mLength))) {
    mPosition = 0;
    return;
  }
  mPosition = static_cast<u64>(frames) << 16;
  if (mPosition >= (static_cast<u64>(mData->mLength) << 16)) mPosition = 0;
}

void CMixerChannel::SetLevels(float volume, float pan, float pitch) {
  // Out-of-range or NaN values would wrap in the integer casts: 255 - pan must stay in 0..254.
  mVolume = static_cast<u32>(Clamp(volume, 0.0f, 1.0f) * 255.0f);
  mPan = static_cast<u32>(Clamp(pan, -1.0f, 1.0f) * 127.0f + 128.0f);
  mPitch = pitch;
  const double rate = mData ? static_cast<double>(mData->mSampleRate) * pitch : 0.0;
  mRate = !(rate > 0.0) ? 0u : (rate >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<u32>(rate));
}

void CMixerChannel::ComputeGains() {
  if (!mData || !mMixer) return;
  const u32 e = mVolume * mMixer->mMasterVolume;
  if ((e >> 8) < mMixer->mMuteThreshold) {
    mLeftGain = mRightGain = 0;
  } else {
    mLeftGain = e * (255 - mPan) >> 8;
    mRightGain = e * mPan >> 8;
  }
  const u32 out = mMixer->mFormat.rate;
  mStep = out ? SaturateU32((static_cast<u64>(mRate) << 16) / out) : 0;
}

void CMixerChannel::Play(CMixerData* data, float volume, float offset, float pan, float pitch) {
  mPosition = 0;
  mStep = 0;
  mData = nullptr;
  if (!data || data->mMemorySize == 0) return;
  mEnded = 0;
  mData = data;
  SetPosition(offset);
  SetLevels(volume, pan, pitch);
  ComputeGains();
}

void CMixerChannel::Update(float volume, float pan, float pitch) {
  SetLevels(volume, pan, pitch);
  if (mData) ComputeGains();
}

void CMixerChannel::Restart(float offset) {
  if (!mData || mData->mMemorySize == 0) return;
  mEnded = 0;
  SetPosition(offset);
}

void CMixerChannel::Reset() {
  mData = nullptr;
  mVolume = 0;
  mPan = 0;
  mPitch = 1.0f;
  mPosition = 0;
  mRate = 0;
  mStep = 0;
  mLeftGain = mRightGain = 0;
  mPaused = 0;
  mEnded = 0;
}

u32 CMixerChannel::GetRemainingMs() const {
  if (!mStep || mEnded || !mRate || !mData) return 0;
  const u64 index = mPosition >> 16;
  if (index >= mData->mLength) return 0;
  return SaturateU32((mData->mLength - index) * 1000 / mRate);
}

u32 CMixerChannel::GetElapsedMs() const {
  if (!mStep || !mRate) return 0;
  return SaturateU32((mPosition >> 16) * 1000 / mRate);
}

u32 CMixerChannel::Mix(s32* accum, u32 n, bool interpolate) {
  u32 sum = 0;
  u32 idle = 0;
  while (!mPaused && sum < n) {
    u32 got = 0;
    if (mData && mStep) got = MixStretch(accum + 2 * static_cast<u64>(sum), n - sum, interpolate);
    sum += got;
    if (mEndDelegate.is_null()) break;
    idle = got ? 0 : idle + 1;
    if (idle > kMaxIdleRounds) break;
    if (mEndDelegate() != 1) break;
  }
  return sum;
}

u32 CMixerChannel::MixStretch(s32* acc, u32 m, bool interpolate) {
  CMixerData* d = mData;
  auto inWindow = [&] {
    const u64 index = mPosition >> 16;
    return index >= d->mWindowStart && index < static_cast<u64>(d->mWindowStart) + d->mWindowFrames;
  };
  if (!inWindow()) {
    const int r = d->Refill(mPosition);
    mEnded = r != 1;
    if (r != 1) return 0;
    // Data held whole answers 1 for any position; one past its end must end the sound, not be read.
    if (!inWindow()) {
      mEnded = 1;
      return 0;
    }
  }
  const u64 base = static_cast<u64>(d->mWindowStart) << 16;
  u64 rel = mPosition - base;
  const u32 s = mStep;
  bool interp = interpolate && ((rel & 0xFFFF) || (s & 0xFFFF));
  const s64 limit = static_cast<s64>(d->mWindowFrames - (interp ? 1u : 0u)) << 16;
  u32 count;
  TMixerCounters& c = gCounters;
  if (static_cast<s64>(rel + static_cast<u64>(s) * m) <= limit) {
    count = m;
    c.wholeFrames += m;
  } else {
    const s64 fit = (limit - static_cast<s64>(rel)) / static_cast<s64>(s);
    if (fit <= 0) {
      count = 1;
      interp = false;
      c.singleFrames += 1;
    } else {
      count = static_cast<u32>(fit);
      c.cutFrames += count;
    }
  }
  if (mLeftGain + mRightGain == 0) {
    c.silentStretches += 1;
    rel += static_cast<u64>(s) * count;
  } else {
    c.mixedStretches += 1;
    const bool stereo = d->mStereo == 1;
    if (d->mBits == 8)
      rel = Sample(static_cast<const u8*>(d->mWindow), stereo, interp, acc, count, rel, s, mLeftGain, mRightGain);
    else
      rel = Sample(static_cast<const s16*>(d->mWindow), stereo, interp, acc, count, rel, s, mLeftGain, mRightGain);
  }
  mPosition = rel + base;
  return count;
}

// --- mixer -------------------------------------------------------------------------------------

CMixer::~CMixer() {
  ReleaseAll();
  if (mAccum) qot::mem::Free(mAccum, nullptr);
}

void CMixer::ReleaseAll() {
  cfg::DestroyObjects(0, mChannels);
  mChannels = nullptr;
  mChannelCount = 0;
}

bool CMixer::Init(const TFormat& format, u32 channels, bool interpolate, u32 frames) {
  if (channels < 1 || channels > 32 || format.rate < 6000 || format.rate > 48000 ||
      (format.bits != 8 && format.bits != 16 && format.bits != 32)) {
    mNotReady = 1;
    return false;
  }
  mFormat = format;
  mInterpolate = interpolate ? 1 : 0;
  ReleaseAll();
  mChannels = cfg::CreateObjects<CMixerChannel>(0, channels);
  if (mChannels) {
    mChannelCount = channels;
    for (u32 i = 0; i < channels; ++i) {
      mChannels[i].mMixer = this;
      mChannels[i].Reset();
    }
  }
  if (mAccum) qot::mem::Free(mAccum, nullptr);
  mAccum = nullptr;
  mAccumFrames = 0;
  if (frames && frames <= 0x10000000u) {
    mAccum = static_cast<s32*>(qot::mem::Alloc(frames * 2 * sizeof(s32), 0, nullptr));
    if (mAccum) {
      std::memset(mAccum, 0, frames * 2 * sizeof(s32));
      mAccumFrames = frames;
    }
  }
  const bool ready = mChannels && mAccum;
  mNotReady = ready ? 0 : 1;
  return ready;
}

void CMixer::SetMasterVolume(u8 volume) {
  mMasterVolume = volume;
  for (u32 i = 0; i < mChannelCount; ++i) mChannels[i].ComputeGains();
}

void CMixer::SetMuteThreshold(u8 threshold) {
  mMuteThreshold = threshold;
  for (u32 i = 0; i < mChannelCount; ++i) mChannels[i].ComputeGains();
}

void CMixer::Convert(void* out, u32 n) {
  s32* a = mAccum;
  const u32 values = n * 2;
  if (mFormat.stereo) {
    if (mFormat.bits == 16) {
      s16* o = static_cast<s16*>(out);
      for (u32 i = 0; i < values; ++i) o[i] = static_cast<s16>(a[i] >> 15);
    } else if (mFormat.bits == 8) {
      u8* o = static_cast<u8*>(out);
      for (u32 i = 0; i < values; ++i) o[i] = static_cast<u8>((a[i] >> 23) + 128);
    } else {
      std::memcpy(out, a, values * sizeof(s32));
    }
  } else {
    if (mFormat.bits == 16) {
      s16* o = static_cast<s16*>(out);
      for (u32 i = 0; i < n; ++i) o[i] = static_cast<s16>((a[2 * i] >> 16) + (a[2 * i + 1] >> 16));
    } else if (mFormat.bits == 8) {
      u8* o = static_cast<u8*>(out);
      for (u32 i = 0; i < n; ++i) o[i] = static_cast<u8>((a[2 * i] >> 24) + (a[2 * i + 1] >> 24) + 128);
    } else {
      s32* o = static_cast<s32*>(out);
      for (u32 i = 0; i < n; ++i) o[i] = a[2 * i] + a[2 * i + 1];
    }
  }
  std::memset(a, 0, values * sizeof(s32));
}

void CMixer::Render(void* out, u32 frames) {
  const u32 shift = mFormat.stereo ? 2 : 3;
  if (mNotReady) {
    if (out) std::memset(out, 0, static_cast<size_t>((static_cast<u64>(frames) * mFormat.bits) >> shift));
    return;
  }
  u8* dst = static_cast<u8*>(out);
  while (frames) {
    const u32 n = frames < mAccumFrames ? frames : mAccumFrames;
    for (u32 i = 0; i < mChannelCount; ++i) mChannels[i].Mix(mAccum, n, mInterpolate != 0);
    if (dst) {
      Convert(dst, n);
      dst += (static_cast<u64>(n) * mFormat.bits) >> shift;
    }
    frames -= n;
  }
  if (!dst) std::memset(mAccum, 0, static_cast<size_t>(mAccumFrames) * 2 * sizeof(s32));
}

}  // namespace qoz::snd
