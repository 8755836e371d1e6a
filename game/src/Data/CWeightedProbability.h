#pragma once
// A weighted random choice: values with positive weights laid end to end on [0, total), one drawn
// with RandomUnit. Used by the pick-ups' drop selector and the bot AI's choices.
#include <cmath>

#include "Data/GameMath.h"
#include "qot/dtl/vector.h"
#include "qot/types.h"

namespace qoz::game {

template <class T>
class CWeightedProbability {
 public:
  struct TWeightedValue {
    T mValue;
    float mWeight;
    float mStart;
    float mEnd;
  };

  CWeightedProbability() = default;
  explicit CWeightedProbability(const T& fallback) : mFallback(fallback) {}

  // Nothing for a weight that is not positive (or not finite: it would swallow every other range).
  void AddWeightedValue(const T& value, float weight) {
    if (!(weight > 0.0f) || !std::isfinite(weight)) return;
    const float start = mValues.empty() ? 0.0f : mValues.back().mEnd;
    if (!mValues.push_back(TWeightedValue{value, weight, start, start + weight})) return;
    mTotal += weight;
  }

  // The fallback when nothing was added. The first range holding the draw, except the last entry,
  // which also takes whatever rounding leaves past every range.
  const T& Draw() const {
    if (mValues.empty()) return mFallback;
    return Pick(RandomUnit() * mTotal);
  }
  const T& Pick(float r) const {
    if (mValues.empty()) return mFallback;
    const u32 last = mValues.size() - 1;
    for (u32 i = 0; i < last; ++i)
      if (mValues[i].mStart <= r && r < mValues[i].mEnd) return mValues[i].mValue;
    return mValues[last].mValue;
  }

  void Clear() {
    mValues.clear();
    mTotal = 0.0f;
  }
  void SetFallback(const T& fallback) { mFallback = fallback; }
  bool IsEmpty() const { return mValues.empty(); }
  u32 GetCount() const { return mValues.size(); }
  float GetTotalWeight() const { return mTotal; }
  const TWeightedValue& GetEntry(u32 i) const { return mValues[i]; }

 private:
  dtl::vector<TWeightedValue> mValues;
  float mTotal = 0.0f;
  T mFallback{};
};

}  // namespace qoz::game
