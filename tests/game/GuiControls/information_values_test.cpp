// What an information display reads of an item: template conditions against a provider's values and
// texts, the number, two-number, bar and time formats, ratings scaled to their icons, and texts cut to
// the item buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "GuiControls/InformationDisplayValues.h"

namespace qoz::test {
namespace {

using namespace game::infodisplay;
using NS = qot::HashStringNS;

class FakeProvider : public gui::IInformationProvider {
 public:
  float GetValue(const TKey& key) override { return values.count(key.c_str()) ? values[key.c_str()] : 0.0f; }
  const char* GetText(const TKey& key) override { return texts.count(key.c_str()) ? texts[key.c_str()].c_str() : key.c_str(); }
  std::map<std::string, float> values;
  std::map<std::string, std::string> texts;
};

TCondition Cond(s32 op, const char* key, const char* text, float number = 0.0f) {
  TCondition c;
  c.mOperator = op;
  c.mKey = NS(key);
  c.mText = NS(text);
  c.mNumber = number;
  return c;
}

TEST(InformationValues, ConditionsAreAlternativeGroupsOfRequirements) {
  FakeProvider provider;
  TTemplate either;  // kind equals "a" or "b", whatever the case of letters
  either.mConditions.push_back(TConditionGroup{{Cond(COND_EQ, "kind", "a")}});
  either.mConditions.push_back(TConditionGroup{{Cond(COND_EQ, "kind", "b")}});
  TTemplate range;  // level from 5 up to, not including, 10
  range.mConditions.push_back(TConditionGroup{{Cond(COND_GTEQ, "level", "", 5), Cond(COND_LT, "level", "", 10)}});
  struct TCase {
    const char* kind;
    float level;
    bool either, range;
  } cases[] = {{"A", 5, true, true}, {"b", 9.9f, true, true}, {"c", 10, false, false}, {"ab", 4.9f, false, false}};
  for (const TCase& c : cases) {
    provider.texts["kind"] = c.kind;
    provider.values["level"] = c.level;
    EXPECT_EQ(EvaluateConditions(either, provider), c.either) << c.kind;
    EXPECT_EQ(EvaluateConditions(range, provider), c.range) << c.level;
  }
  EXPECT_TRUE(EvaluateConditions(TTemplate(), provider));
  // Texts compare the operand with the provider's text: "gt" holds when the operand sorts after.
  provider.texts["kind"] = "m";
  EXPECT_TRUE(EvaluateCondition(Cond(COND_GT, "kind", "z"), provider));
  EXPECT_FALSE(EvaluateCondition(Cond(COND_GT, "kind", "a"), provider));
  EXPECT_TRUE(EvaluateCondition(Cond(99, "kind", "a"), provider));  // an unknown operator holds
}

TEST(InformationValues, NumbersAndTimesFormatAsTheItemsShowThem) {
  struct TCase {
    s32 mode;
    float value, maximum;
    const char* text;
  } cases[] = {
      {STAT_NUMBER, 2.7f, 0, "2"},          {STAT_NUMBER, -0.5f, 0, "-1"},      {STAT_NUMBER, NAN, 0, "0"},
      {STAT_TWO_NUMBERS, 7, 7, "7 / 7"},    {STAT_TWO_NUMBERS, 3.5f, 10, "3 / 10"},
      {STAT_BAR, 12.9f, 20, "12"},          {STAT_TIME, 59.9f, 0, "0:59"},      {STAT_TIME, 3600, 0, "1:00:00"},
      {STAT_TIME, -5, 0, "0:00"},           {STAT_TIME, 3599, 0, "59:59"},      {STAT_TIME, 1e30f, 0, "1193046:28:15"},
  };
  for (const TCase& c : cases) {
    char out[kTextBufferSize];
    ASSERT_TRUE(FormatStatValue(c.mode, c.value, c.maximum, out, sizeof out)) << c.text;
    EXPECT_STREQ(out, c.text);
  }
  char out[kTextBufferSize] = "old";
  EXPECT_FALSE(FormatStatValue(STAT_TEXT, 1, 1, out, sizeof out));
  // A huge number is cut at the buffer's end.
  char small[8];
  ASSERT_TRUE(FormatStatValue(STAT_NUMBER, 1e30f, 0, small, sizeof small));
  EXPECT_EQ(std::string(small).size(), 7u);
}

TEST(InformationValues, BarsRatingsAndLongTexts) {
  EXPECT_EQ(StatBarRatio(5, 10), 0.5f);
  EXPECT_EQ(StatBarRatio(5, 0), 0.0f);  // no maximum: an empty bar, not a division by zero
  EXPECT_EQ(StatBarRatio(INFINITY, INFINITY), 0.0f);

  TRating r = ComputeRating(3, 5, nullptr, nullptr, 10);  // 6 of 10 icons
  EXPECT_EQ(r.mValue, 6.0f);
  EXPECT_EQ(r.mReference, 6.0f);
  EXPECT_EQ(r.mCount, 10.0f);
  const float linked = 4, linkedCount = 8;
  r = ComputeRating(3, 5, &linked, &linkedCount, 0);
  EXPECT_EQ(r.mValue, 3.0f);
  EXPECT_EQ(r.mReference, 4.0f);
  EXPECT_EQ(r.mCount, 8.0f);
  r = ComputeRating(0, 0, nullptr, nullptr, 0);
  EXPECT_EQ(r.mCount, 1.0f);

  // A text longer than the buffer is cut, never left as the previous item's.
  char buffer[kTextBufferSize] = "previous item";
  const std::string longText(1000, 'x');
  CopyText(longText.c_str(), buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), std::string(kTextBufferSize - 1, 'x'));
  CopyText(nullptr, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");
}

}  // namespace
}  // namespace qoz::test
namespace qoz::test {
namespace {

class CountedProvider : public gui::IInformationProvider {
 public:
  explicit CountedProvider(s32 count) : mCount(count) {}
  s32 GetCount() override { return mCount; }
  void SetCurrentItem(s32 index) override { mCurrent = index; }
  float GetValue(const TKey&) override { return float(mCurrent); }
  s32 mCount;
  s32 mCurrent = 0;
};

TEST(InformationValues, ItemSizesTakeTheLargestTemplateThatApplies) {
  TTemplateList templates(3);
  templates[0].mItemWidth = 50;  // every item
  templates[1].mItemHeight = 90;  // items 1 and 3 only (the value is the item's index)
  templates[1].mConditions.push_back(TConditionGroup{{Cond(COND_EQ, "i", "", 1)}});
  templates[1].mConditions.push_back(TConditionGroup{{Cond(COND_EQ, "i", "", 3)}});
  templates[2].mItemWidth = 30;
  CountedProvider provider(4);
  dtl::vector<GVec2<s32>> sizes;
  ASSERT_TRUE(ComputeItemSizes(templates, &provider, true, 2.0f, 1.0f, 20.5f, 40.0f, sizes));
  ASSERT_EQ(sizes.size(), 4u);
  EXPECT_EQ(sizes[0], GVec2<s32>(50, 40));
  EXPECT_EQ(sizes[1], GVec2<s32>(50, 90));
  EXPECT_EQ(sizes[3], GVec2<s32>(50, 90));
  // The single mode has one item whatever the count; without templates the default size (41 = 20.5 x 2).
  ASSERT_TRUE(ComputeItemSizes(TTemplateList(), &provider, false, 2.0f, 1.0f, 20.5f, 40.0f, sizes));
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0], GVec2<s32>(41, 40));
  // A negative default size waits; a negative or huge count is held.
  EXPECT_FALSE(ComputeItemSizes(templates, &provider, true, 1.0f, 1.0f, -1.0f, 40.0f, sizes));
  EXPECT_TRUE(sizes.empty());
  CountedProvider none(-3), huge(2147483647);
  ASSERT_TRUE(ComputeItemSizes(templates, &none, true, 1, 1, 0, 0, sizes));
  EXPECT_TRUE(sizes.empty());
  ASSERT_TRUE(ComputeItemSizes(TTemplateList(), &huge, true, 1, 1, 0, 0, sizes));
  EXPECT_EQ(sizes.size(), u32(kMaxItems));
}

}  // namespace
}  // namespace qoz::test
namespace qoz::test {
namespace {

TEST(InformationValues, SpinnersAndLevelBarsAnimatePerUpdate) {
  TSpinner spinner;
  spinner.mSecondsPerFrame = 0.1f;
  spinner.mFrames.resize(3);
  spinner.mLastClock = 1000;
  // Two items holding the template step it at the same clock: the second step changes nothing.
  EXPECT_FALSE(StepSpinner(spinner, 1066));
  EXPECT_FALSE(StepSpinner(spinner, 1066));
  EXPECT_TRUE(StepSpinner(spinner, 1132));
  EXPECT_EQ(spinner.mFrame, 1u);
  EXPECT_TRUE(StepSpinner(spinner, 1300));
  EXPECT_TRUE(StepSpinner(spinner, 1500));
  EXPECT_EQ(spinner.mFrame, 0u);  // 0, 1, 2, 0
  TSpinner empty;
  EXPECT_TRUE(StepSpinner(empty, 5));
  EXPECT_EQ(empty.mFrame, 0u);

  TLevelBar bar;
  bar.mSecondsToFill = 0.1f;  // three updates
  bar.mDelay = 2;
  TLevelBarProgress p = StartLevelBar(bar, 0.2f, 0.8f);
  EXPECT_EQ(LevelBarFill(p), 0.2f);
  EXPECT_FALSE(StepLevelBar(p));
  EXPECT_FALSE(StepLevelBar(p));  // the delay
  int steps = 0;
  while (StepLevelBar(p)) ++steps;
  EXPECT_EQ(steps, 3);
  EXPECT_FLOAT_EQ(LevelBarFill(p), 0.8f);
  bar.mSecondsToFill = 0.01f;  // under one update: at once
  bar.mDelay = 0;
  p = StartLevelBar(bar, 0, NAN);
  EXPECT_TRUE(StepLevelBar(p));
  EXPECT_EQ(p.mProgress, 1.0f);
  EXPECT_EQ(LevelBarFill(p), 0.0f);
}

}  // namespace
}  // namespace qoz::test
