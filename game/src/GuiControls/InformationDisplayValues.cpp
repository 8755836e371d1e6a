#include "GuiControls/InformationDisplayValues.h"

#include <cmath>

#include "sal/crt.h"

namespace qoz::game::infodisplay {
namespace {

// Floor of a finite value; 0 for what is not a number.
double Floor(float value) { return std::isfinite(value) ? std::floor(double(value)) : 0.0; }

}  // namespace

bool EvaluateCondition(const TCondition& condition, gui::IInformationProvider& provider) {
  float r = 0.0f;
  if (!condition.mText.IsEmpty()) {
    const char* text = provider.GetText(condition.mKey);
    r = float(sal::StrICmp(condition.mText.c_str(), text ? text : ""));
  } else {
    r = provider.GetValue(condition.mKey) - condition.mNumber;
  }
  switch (condition.mOperator) {
    case COND_EQ: return r == 0.0f;
    case COND_NOT: return r != 0.0f;
    case COND_GT: return r > 0.0f;
    case COND_GTEQ: return r >= 0.0f;
    case COND_LT: return r < 0.0f;
    case COND_LTEQ: return r <= 0.0f;
    default: return true;
  }
}

bool EvaluateConditions(const TTemplate& tmpl, gui::IInformationProvider& provider) {
  if (tmpl.mConditions.empty()) return true;
  for (const TConditionGroup& group : tmpl.mConditions) {
    bool holds = true;
    for (const TCondition& condition : group.mConditions) {
      if (EvaluateCondition(condition, provider)) continue;
      holds = false;
      break;
    }
    if (holds) return true;
  }
  return false;
}

float StatBarRatio(float value, float maximum) {
  if (maximum == 0.0f) return 0.0f;
  const float ratio = value / maximum;
  return std::isfinite(ratio) ? ratio : 0.0f;
}

bool FormatStatValue(s32 mode, float value, float maximum, char* out, u32 size) {
  if (!out || size == 0) return false;
  out[0] = 0;
  switch (mode) {
    case STAT_NUMBER:
      sal::SPrintf(out, s32(size), "%.0f", Floor(value));
      return true;
    case STAT_TWO_NUMBERS:
      sal::SPrintf(out, s32(size), "%g / %g", Floor(value), Floor(maximum));
      return true;
    case STAT_BAR:
      sal::SPrintf(out, s32(size), "%g", Floor(value));
      return true;
    case STAT_TIME: {
      const u32 seconds = std::isfinite(value) && value > 0.0f ? (value >= 4294967295.0f ? 0xFFFFFFFFu : u32(value)) : 0u;
      if (seconds < 3600)
        sal::SPrintf(out, s32(size), "%u:%02u", seconds / 60 % 60, seconds % 60);
      else
        sal::SPrintf(out, s32(size), "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
      return true;
    }
    default:
      return false;
  }
}

TRating ComputeRating(float value, float count, const float* linkedValue, const float* linkedCount, s32 statCount) {
  TRating rating;
  if (!std::isfinite(value)) value = 0.0f;
  if (!std::isfinite(count)) count = 0.0f;
  float reference = value;
  if (linkedValue && std::isfinite(*linkedValue)) reference = *linkedValue;
  if (linkedCount && *linkedCount > count) count = *linkedCount;
  if (value > count) count = value;
  if (reference > count) count = reference;
  if (!(count > 0.0f)) count = 1.0f;
  if (statCount != 0) {
    value = value * float(statCount) / count;
    reference = reference * float(statCount) / count;
    count = float(statCount);
  }
  rating.mValue = value;
  rating.mReference = reference;
  rating.mCount = count;
  return rating;
}

namespace {

s32 TruncToInt(double value) {
  if (!(value > -2147483648.0)) return value != value ? 0 : s32(-2147483647 - 1);
  if (value >= 2147483647.0) return 2147483647;
  return s32(value);
}

}  // namespace

bool ComputeItemSizes(const TTemplateList& templates, gui::IInformationProvider* provider, bool grid, float scaleX,
                      float scaleY, float itemWidth, float itemHeight, dtl::vector<GVec2<s32>>& sizes) {
  sizes.clear();
  s32 count = 1;
  if (grid && provider) {
    count = provider->GetCount();
    if (count < 0) count = 0;
    if (count > kMaxItems) count = kMaxItems;
  }
  const s32 dw = TruncToInt(double(itemWidth) * double(scaleX));
  const s32 dh = TruncToInt(double(itemHeight) * double(scaleY));
  if (dw < 0 || dh < 0) return false;
  sizes.reserve(u32(count));
  for (s32 i = 0; i < count; ++i) {
    GVec2<s32> size(0, 0);
    for (const TTemplate& tmpl : templates) {
      if (provider) {
        provider->SetCurrentItem(i);
        if (!EvaluateConditions(tmpl, *provider)) continue;
      } else if (!tmpl.mConditions.empty()) {
        continue;
      }
      if (tmpl.mItemWidth >= 1 && tmpl.mItemWidth > size.x) size.x = tmpl.mItemWidth;
      if (tmpl.mItemHeight >= 1 && tmpl.mItemHeight > size.y) size.y = tmpl.mItemHeight;
    }
    if (size.x == 0) size.x = dw;
    if (size.y == 0) size.y = dh;
    sizes.push_back(size);
  }
  return true;
}

bool StepSpinner(TSpinner& spinner, u32 nowMs) {
  if (spinner.mLastClock == nowMs) return false;
  spinner.mFrameTime += 0.001f * float(nowMs - spinner.mLastClock);
  spinner.mLastClock = nowMs;
  if (!(spinner.mFrameTime > spinner.mSecondsPerFrame)) return false;
  spinner.mFrame = spinner.mFrames.empty() ? 0 : (spinner.mFrame + 1) % spinner.mFrames.size();
  spinner.mFrameTime = 0.0f;
  return true;
}

TLevelBarProgress StartLevelBar(const TLevelBar& bar, float start, float end) {
  TLevelBarProgress progress;
  progress.mStart = std::isfinite(start) ? start : 0.0f;
  progress.mEnd = std::isfinite(end) ? end : 0.0f;
  const double updates = double(bar.mSecondsToFill) * 30.0;
  const u32 steps = updates >= 1.0 ? (updates >= 4294967295.0 ? 0xFFFFFFFFu : u32(updates)) : 0u;
  // A fill shorter than one update lands at once.
  progress.mStep = steps ? 1.0f / float(steps) : 1.0f;
  progress.mDelayLeft = bar.mDelay;
  return progress;
}

bool StepLevelBar(TLevelBarProgress& bar) {
  if (bar.mDelayLeft >= 1) {
    --bar.mDelayLeft;
    return false;
  }
  if (!(bar.mProgress < 1.0f)) return false;
  bar.mProgress = bar.mProgress + bar.mStep < 1.0f ? bar.mProgress + bar.mStep : 1.0f;
  return true;
}

float LevelBarFill(const TLevelBarProgress& bar) {
  const float t = bar.mProgress, u = 1.0f - t;
  return u * u * bar.mStart + 2.0f * t * u * bar.mEnd + t * t * bar.mEnd;
}

void CopyText(const char* text, char* out, u32 size) {
  if (!out || size == 0) return;
  u32 i = 0;
  if (text)
    for (; i + 1 < size && text[i]; ++i) out[i] = text[i];
  out[i] = 0;
}

}  // namespace qoz::game::infodisplay
