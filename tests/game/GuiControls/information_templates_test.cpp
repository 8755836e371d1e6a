// The information display's item templates read from layout entries and template files: the order
// and replacement of sources, offsets, defaults, parameter references, conditions, layer ranges, and
// the bounds that hold hostile data.
#include <string>

#include "GameControlsFixture.h"
#include "GuiControls/GuiStyles.h"
#include "GuiControls/InformationDisplayTemplates.h"
#include "qot/streams/CMemInputStream.h"
#include "res/CRes.h"
#include "res/ResFile.h"

namespace qoz::test {
namespace {

using namespace game::infodisplay;

struct Doc {
  res::CRes res;
  explicit Doc(const std::string& text) {
    qot::CMemInputStream in(text.data(), u32(text.size()));
    EXPECT_TRUE(res::ParseTextToRes(&in, res)) << text;
  }
  resLock Root() { return resLock(&res); }
};

// Parameters are typed values: the GUI's start-up registers their types.
class InformationTemplates : public GameControlsTest<> {};

TTemplateList Load(const std::string& text, TReadContext& context) {
  Doc doc(text);
  TTemplateList list;
  LoadTemplatesFrom(list, doc.Root(), context, resFileId());
  return list;
}

TEST_F(InformationTemplates, ReadEveryElementWithItsDefaultsAndReferences) {
  TReadContext context;
  context.mControlAlpha = 0.5f;
  context.mParams.Add(NS("count"), s32(7));
  context.mParams.Add(NS("tint"), GColor<float>(0, 1, 0, 1));
  context.mParams.Add(NS("shown"), NS("false"));
  const TTemplateList list = Load(R"({
    .template { .size { .itemwidth 120 .itemheight 40 }
      .boxes [ { .x 1 .y 2 .width 3 .height 4 .color [ 1.0 0.0 0.0 ] .mode raised }
               { .color [ 1.0 0.0 0.0 1.0 ] .layer -2 } ]
      .images [ { .file "data/gui/pictures/a.png" .color [ param tint ] } ]
      .stats [ { .stat gold .mode TWONUMBERS .count [ param count ] .alignment right .effect glow .translate [ param shown ] }
               { .mode clock .count [ param missing ] .color [ 0.2 0.4 0.6 ] .scale 2.5 } ]
      .level_bars [ { .speed 0 .delay 1 .stat xp .layer 3 } ]
      .liveimages [ { .name avatar .layer 7 } ]
      .buttons [ { .text "Buy" .action BUY .image_on "data/gui/pictures/on.png" } ]
      .spinners [ { .speed 0.25 .files [ "data/gui/pictures/s0.png" "data/gui/pictures/s1.png" ] } ] }
    .templates [ { .icons [ ] .images [ { .file "x.png" } ] } ] })",
                                   context);
  ASSERT_EQ(list.size(), 2u);  // the single template first, then the array's
  const TTemplate& t = list[0];
  EXPECT_EQ(t.mItemWidth, 120);
  EXPECT_EQ(t.mItemHeight, 40);
  ASSERT_EQ(t.mBoxes.size(), 2u);
  EXPECT_EQ(t.mBoxes[0].mColor.a, 0.0f);  // three numbers: the default's alpha, no fill
  EXPECT_EQ(t.mBoxes[0].mStyle, game::BOX_STYLE_RAISED);
  EXPECT_EQ(t.mBoxes[0].mBorder, 1);
  EXPECT_EQ(t.mBoxes[1].mColor.a, 1.0f);
  EXPECT_EQ(t.mBoxes[1].mStyle, game::BOX_STYLE_PLAIN);
  ASSERT_EQ(t.mIcons.size(), 1u);  // "images" stands in for a missing "icons"
  EXPECT_EQ(t.mIcons[0].mColor.g, 1.0f);
  EXPECT_EQ(t.mIcons[0].mColor.r, 0.0f);
  ASSERT_EQ(t.mStats.size(), 2u);
  EXPECT_EQ(t.mStats[0].mMode, STAT_TWO_NUMBERS);  // case ignored
  EXPECT_EQ(t.mStats[0].mCount, 7);
  EXPECT_EQ(t.mStats[0].mAlign, game::TEXT_ALIGN_RIGHT);
  EXPECT_EQ(t.mStats[0].mEffect, kStatEffectGlow);
  EXPECT_FALSE(t.mStats[0].mTranslate);  // a boolean parameter written as the id "false"
  EXPECT_EQ(t.mStats[0].mColor.a, 0.5f);  // no colour: the control's alpha
  EXPECT_EQ(t.mStats[0].mFont, -1);
  EXPECT_EQ(t.mStats[1].mMode, STAT_NUMBER);  // an unknown word
  EXPECT_EQ(t.mStats[1].mCount, 0);           // a parameter the table lacks
  EXPECT_EQ(t.mStats[1].mColor.a, 0.5f);
  EXPECT_EQ(t.mStats[1].mScale, 2.5f);
  ASSERT_EQ(t.mLevelBars.size(), 1u);
  EXPECT_EQ(t.mLevelBars[0].mSecondsToFill, 0.5f);
  EXPECT_EQ(t.mLevelBars[0].mDelay, 30);
  ASSERT_EQ(t.mButtons.size(), 1u);
  EXPECT_STREQ(t.mButtons[0].mText.c_str(), "Buy");
  EXPECT_EQ(t.mButtons[0].mAction, NS("buy"));
  EXPECT_FALSE(t.mButtons[0].mImagePressed.IsEmpty());
  ASSERT_EQ(t.mSpinners.size(), 1u);
  EXPECT_EQ(t.mSpinners[0].mFrames.size(), 2u);
  EXPECT_EQ(t.mSpinners[0].mSecondsPerFrame, 0.25f);
  // Layers -2 to 3: the live image on 7 widens nothing.
  EXPECT_EQ(context.mLowestLayer, -2);
  EXPECT_EQ(context.mHighestLayer, 3);
  // An empty "icons" does not fall back on "images".
  EXPECT_TRUE(list[1].mIcons.empty());
}

TEST_F(InformationTemplates, ConditionsGroupByDictionaryAndReadOperatorPairs) {
  TReadContext context;
  const TTemplateList list =
      Load(R"({ .template { .if [ { .level [ GTEQ 3 lt 10.5 ] .name "gold" } [ { .owned 1 } ] { .tier [ nope 2 ] } ] } })",
           context);
  ASSERT_EQ(list.size(), 1u);
  const auto& groups = list[0].mConditions;
  ASSERT_EQ(groups.size(), 3u);
  ASSERT_EQ(groups[0].mConditions.size(), 3u);
  EXPECT_EQ(groups[0].mConditions[0].mOperator, COND_GTEQ);
  EXPECT_EQ(groups[0].mConditions[0].mNumber, 3.0f);
  EXPECT_EQ(groups[0].mConditions[1].mOperator, COND_LT);
  EXPECT_EQ(groups[0].mConditions[1].mNumber, 10.5f);
  EXPECT_EQ(groups[0].mConditions[2].mText, NS("gold"));
  EXPECT_EQ(groups[1].mConditions[0].mKey, NS("owned"));
  EXPECT_EQ(groups[2].mConditions[0].mOperator, COND_EQ);  // an unknown operator means "eq"
}

TEST_F(InformationTemplates, HostileTemplatesAreCutAndPathsStayInTheTree) {
  std::string boxes, templates, nested = "{ .a 1 }";
  for (int i = 0; i < 1000; ++i) boxes += "{ .x " + std::to_string(i) + " } ";
  for (int i = 0; i < 300; ++i) templates += "{ } ";
  for (int i = 0; i < 40; ++i) nested = "[ " + nested + " ]";
  TReadContext context;
  const TTemplateList list = Load("{ .template { .boxes [ " + boxes + " ] .if " + nested +
                                      R"( .icons [ { .file "../../etc/passwd" } { .file "/etc/passwd" } { .file "data/gui/x.png" } ]
                                      .stats [ { .x 2147483647 .scale [ 1 2 ] .mode 5 } ] .whatever [ 1 2 3 ] }
                                      .templates [ )" + templates + " ] }",
                                  context);
  ASSERT_EQ(list.size(), kMaxTemplates);
  EXPECT_EQ(list[0].mBoxes.size(), kMaxElements);
  EXPECT_EQ(list[0].mBoxes.back().mX, s32(kMaxElements) - 1);
  EXPECT_TRUE(list[0].mConditions.empty());  // nested past the depth
  ASSERT_EQ(list[0].mIcons.size(), 3u);
  EXPECT_TRUE(list[0].mIcons[0].mImage.IsEmpty());
  EXPECT_TRUE(list[0].mIcons[1].mImage.IsEmpty());
  EXPECT_FALSE(list[0].mIcons[2].mImage.IsEmpty());
  EXPECT_EQ(list[0].mStats[0].mScale, 1.0f);  // not a number: the default
  EXPECT_EQ(list[0].mStats[0].mMode, STAT_NUMBER);
}

TEST_F(InformationTemplates, FilesReplaceFilesAndOffsetsShiftTheirElements) {
  Write("one.tpl", "{ .templates [ { .boxes [ { .x 1 .y 1 } ] } { } ] }");
  Write("two.tpl", "{ .template { .boxes [ { .x 5 .y 5 } ] } }");
  Doc entry(R"({ .template { .boxes [ { .x 100 } ] } .templates [ @"one.tpl" [ 10.9 20 ] ] })");
  TReadContext context;
  TTemplateList list;
  // The entry names a file with an offset: the file's templates only, shifted by (10, 20).
  LoadTemplates(list, entry.Root(), context, NS(), 0, 0);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].mBoxes[0].mX, 11);
  EXPECT_EQ(list[0].mBoxes[0].mY, 21);
  EXPECT_FALSE(list[0].mSource.IsEmpty());
  // A template file as well: it replaces the first file's templates.
  LoadTemplates(list, entry.Root(), context, NS("two.tpl"), 3, 4);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].mBoxes[0].mX, 8);
  EXPECT_EQ(list[0].mBoxes[0].mY, 9);

  // An entry's own templates stay beside the file's; a missing file takes the earlier file's away.
  Doc own(R"({ .template { .boxes [ { .x 100 } ] } })");
  LoadTemplates(list, own.Root(), context, NS("two.tpl"), 0, 0);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].mBoxes[0].mX, 100);
  EXPECT_EQ(list[1].mBoxes[0].mX, 5);
  LoadTemplatesFrom(list, resLock(), context, resFileId("missing.tpl"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].mBoxes[0].mX, 100);
  LoadTemplates(list, own.Root(), context, NS("../outside.tpl"), 0, 0);
  EXPECT_EQ(list.size(), 1u);
}

}  // namespace
}  // namespace qoz::test
