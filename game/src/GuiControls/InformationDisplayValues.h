#pragma once
// What an information display reads of an item before drawing it: whether a template's conditions
// hold for the provider's current item, and the texts and figures of its stats.
#include "GuiControls/InformationDisplayTemplates.h"
#include "gui/widgets/IInformationProvider.h"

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

}  // namespace qoz::game::infodisplay
