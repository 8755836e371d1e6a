#pragma once
// Values that change over a particle's life. A ranged value holds up to four keys spread evenly over
// the normalised life, each a random range; an interpolable property is one concrete draw of it
// (four keys at 0, 1/3, 2/3 and 1). Drawing happens when an emitter is configured, never per particle.
#include <type_traits>

#include "numeric/GColor.h"
#include "qot/random.h"
#include "qot/strings/HashString.h"

namespace qoz::gfx {

template <class T>
class CRangedValue {
 public:
  struct TRange {
    T min{};
    T max{};
  };

  // flag k: range k + 1 is in use (the flags are set as a prefix).
  bool IsRangeEnabled(unsigned k) const { return k < 3 && mEnabled[k] != 0; }
  void SetKey(const qot::HashStringNS& key) {
    if (!(mKey == key)) mKey = key;
  }
  const qot::HashStringNS& GetKey() const { return mKey; }

  // values: min and max of range 0, then of ranges 1, 2 and 3.
  void SetRanges(unsigned count, const T (&values)[8]) {
    for (unsigned k = 0; k < 3; ++k) mEnabled[k] = count > k ? 1 : 0;
    for (unsigned k = 0; k < 4; ++k) mRanges[k] = TRange{values[k * 2], values[k * 2 + 1]};
  }
  void GetRanges(unsigned& count, T (&values)[8]) const {
    count = 0;
    while (count < 3 && mEnabled[count] != 0) ++count;
    for (unsigned k = 0; k < 4; ++k) values[k * 2] = mRanges[k].min, values[k * 2 + 1] = mRanges[k].max;
  }
  const TRange& GetRange(unsigned k) const { return mRanges[k & 3]; }

  // Ranges 0 to 2 only: the last key's range is left as written.
  void SetRangeLimits(const T& low, const T& high) {
    for (unsigned k = 0; k < 3; ++k) {
      Clamp(mRanges[k].min, low, high);
      Clamp(mRanges[k].max, low, high);
    }
  }
  float GetMaxValue() const
    requires(std::is_same_v<T, float>)
  {
    float m = mRanges[0].min;
    for (const TRange& r : mRanges) {
      if (r.min > m) m = r.min;
      if (r.max > m) m = r.max;
    }
    return m;
  }
  void GetValueRandomized(unsigned k, T& out) const {
    const float r = qot::RandomFloat();
    const TRange& range = mRanges[k & 3];
    TypedLerp(range.min, range.max, r, out);
  }

  static void TypedLerp(const T& a, const T& b, float t, T& out) {
    if constexpr (std::is_same_v<T, unsigned int>) {
      // b - a as an unsigned difference: callers pass a <= b.
      const float v = float(a) + float(b - a) * t;
      out = v > 0.0f ? (v < 4294967040.0f ? static_cast<unsigned int>(v) : 4294967040u) : 0u;
    } else if constexpr (std::is_same_v<T, GColor<float>>) {
      for (unsigned c = 0; c < 4; ++c) out[c] = a[c] + t * (b[c] - a[c]);
    } else {
      out = a + t * (b - a);
    }
  }

 private:
  static void Clamp(T& v, const T& low, const T& high) {
    if constexpr (std::is_same_v<T, GColor<float>>) {
      for (unsigned c = 0; c < 4; ++c) v[c] = v[c] < low[c] ? low[c] : (v[c] > high[c] ? high[c] : v[c]);
    } else {
      v = v < low ? low : (v > high ? high : v);
    }
  }

  qot::HashStringNS mKey;
  TRange mRanges[4];
  s32 mEnabled[3] = {0, 0, 0};
};

template <class T>
class CInterpolableProperty {
 public:
  T k0{}, k1{}, k2{}, k3{};

  // The random numbers are drawn in a fixed order so a seeded generator gives the same keys.
  void Init(const CRangedValue<T>& value, const T& bound) {
    using R = CRangedValue<T>;
    if (value.IsRangeEnabled(2)) {
      value.GetValueRandomized(0, k0);
      value.GetValueRandomized(1, k1);
      value.GetValueRandomized(2, k2);
      value.GetValueRandomized(3, k3);
    } else if (value.IsRangeEnabled(1)) {
      T m{};
      value.GetValueRandomized(0, k0);
      value.GetValueRandomized(2, k3);
      value.GetValueRandomized(1, m);
      R::TypedLerp(k0, m, 0.6f, k1);
      R::TypedLerp(m, k3, 0.4f, k2);
    } else {
      value.GetValueRandomized(0, k0);
      if (value.IsRangeEnabled(0)) {
        value.GetValueRandomized(1, k3);
        R::TypedLerp(k0, k3, 0.33333334f, k1);
        R::TypedLerp(k0, k3, 0.6666667f, k2);
      } else {
        k1 = k2 = k3 = k0;
      }
    }
    if constexpr (std::is_same_v<T, GColor<float>>) {
      T* keys[3] = {&k0, &k1, &k2};
      for (T* k : keys)
        for (unsigned c = 0; c < 3; ++c)
          if ((*k)[c] < bound[c]) (*k)[c] = bound[c];
    } else {
      // Only the first key is raised, whichever key fell below the bound.
      const T keys[4] = {k0, k1, k2, k3};
      for (const T& k : keys)
        if (k < bound) k0 = bound;
    }
  }

  T Interpolate(float t) const {
    T out{};
    if (t < 0.3333f) CRangedValue<T>::TypedLerp(k0, k1, t * 3.0f, out);
    else if (t < 0.6666f) CRangedValue<T>::TypedLerp(k1, k2, (t - 0.3333f) * 3.0f, out);
    else CRangedValue<T>::TypedLerp(k2, k3, (t - 0.6666f) * 3.0f, out);
    return out;
  }
};

}  // namespace qoz::gfx
