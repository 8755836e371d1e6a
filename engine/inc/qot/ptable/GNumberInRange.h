#pragma once
// A number with what an editor of it needs: its range and its step. A new value gets the widest range
// of its type and the smallest useful step; the number itself is left as the storage held it, for the
// owner to set.
//
// The float and double ranges start at the smallest positive normal number, not at the most negative
// one: tools rely on that default, so a value of 0 or below lies outside the default range.
#include <limits>

#include "qot/types.h"

namespace qoz::qot {

template <class T>
struct TNumberInRangeDefaults;
template <>
struct TNumberInRangeDefaults<int> {
  static constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max(), kStep = 1;
};
template <>
struct TNumberInRangeDefaults<unsigned int> {
  static constexpr unsigned int kMin = 0, kMax = 0xFFFFFFFFu, kStep = 1;
};
template <>
struct TNumberInRangeDefaults<float> {
  static constexpr float kMin = std::numeric_limits<float>::min(), kMax = std::numeric_limits<float>::max(),
                         kStep = 1e-6f;
};
template <>
struct TNumberInRangeDefaults<double> {
  static constexpr double kMin = std::numeric_limits<double>::min(), kMax = std::numeric_limits<double>::max(),
                          kStep = 1e-9;
};

template <class T>
struct GNumberInRange {
  T mValue;
  T mMin;
  T mMax;
  T mStep;

  GNumberInRange()
      : mMin(TNumberInRangeDefaults<T>::kMin),
        mMax(TNumberInRangeDefaults<T>::kMax),
        mStep(TNumberInRangeDefaults<T>::kStep) {}
  GNumberInRange(T value, T min, T max, T step) : mValue(value), mMin(min), mMax(max), mStep(step) {}
};

}  // namespace qoz::qot
