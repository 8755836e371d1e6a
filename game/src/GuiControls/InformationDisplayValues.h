#pragma once
// What an information display reads of an item before drawing it: whether a template's conditions
// hold for the provider's current item, and the texts and figures of its stats.
#include "GuiControls/InformationDisplayTemplates.h"
#include "gui/widgets/IInformationProvider.h"
#include "numeric/GVec.h"

namespace qoz::game::infodisplay {

// The item texts are formatted into a buffer of this size; longer ones are cut at their end.
constexpr u32 kTextBufferSize = 384;

// A template without groups always applies; otherwise one group whose every condition holds.
bool EvaluateConditions(const TTemplate& tmpl, gui::IInformationProvider& provider);
bool EvaluateCondition(const TCondition& condition, gui::IInformationProvider& provider);

// The text of a number-like stat mode (number, two numbers, stats bar, time) into out; false for a
// mode that shows no formatted number.
bool FormatStatValue(s32 mode, float value, float maximum, char* out, u32 size);

// Value over maximum, 0 for a maximum of 0 or a ratio that is not a number.
float StatBarRatio(float value, float maximum);

// The rating a stat shows: value and reference scaled to the stat's count of icons.
struct TRating {
  float mValue = 0.0f;
  float mReference = 0.0f;
  float mCount = 1.0f;
};
TRating ComputeRating(float value, float count, const float* linkedValue, const float* linkedCount, s32 statCount);

// A text copied into the buffer, cut at its end when it does not fit.
void CopyText(const char* text, char* out, u32 size);

// The per-update animations. A spinner's state lives in its template, so every item sharing the
// template shows the same frame; true when the frame changed.
bool StepSpinner(TSpinner& spinner, u32 nowMs);

// A level bar's fill glides from its start to its end fraction over its seconds to fill, after its
// delay in updates.
struct TLevelBarProgress {
  float mStart = 0.0f, mEnd = 0.0f;
  float mProgress = 0.0f;  // 0 to 1
  float mStep = 1.0f;      // per update
  s32 mDelayLeft = 0;
};
TLevelBarProgress StartLevelBar(const TLevelBar& bar, float start, float end);
// True when the bar moved.
bool StepLevelBar(TLevelBarProgress& bar);
// The fraction drawn: a quadratic ease from start to end.
float LevelBarFill(const TLevelBarProgress& bar);

// Items a grid lays out at most: a provider's count past this is cut, so its sizes stay bounded.
constexpr s32 kMaxItems = 1 << 20;

// The item sizes of a rebuild: one per item (one in the single mode, the provider's count in a grid),
// each the largest template size of the templates that apply to the item, and the default size
// ("itemwidth" and "itemheight" times the scales) where no template gives one. False, with no
// sizes, when a default size is negative: the rebuild waits.
bool ComputeItemSizes(const TTemplateList& templates, gui::IInformationProvider* provider, bool grid, float scaleX,
                      float scaleY, float itemWidth, float itemHeight, dtl::vector<GVec2<s32>>& sizes);

}  // namespace qoz::game::infodisplay
