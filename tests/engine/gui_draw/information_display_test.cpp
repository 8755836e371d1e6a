// The information display: templates matched against items, the displays built from them, the grid
// drawn and scrolled by touch; the table view's column fitting and momentum. Offscreen, with the
// game's 20 pixel font in slot 0.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <new>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "GuiDrawFixture.h"
#include "gui/CFont.h"
#include "gui/CLayout.h"
#include "gui/widgets/CInformationDisplay.h"
#include "gui/widgets/CTableView.h"
#include "gui/widgets/IInformationProvider.h"
#include "gut/CGameDataQuery.h"

namespace qoz::test {
namespace {

using TD = gui::CInformationDisplay;

// Items with numbers, maxima and texts by field; records what the views told it.
struct TItems : gui::IInformationProvider {
  struct TItem {
    std::map<std::string, float> values, maxima;
    std::map<std::string, std::string> texts;
  };
  std::vector<TItem> items;
  s32 current = 0;
  std::vector<s32> selects;
  s32 GetCount() override { return s32(items.size()); }
  void SetCurrentItem(s32 index) override { current = index; }
  void SetHighlightObject(s32 index) override {
    selects.push_back(index);
    mHighlighted = index;
  }
  // Interned names keep the spelling they were first made with.
  static std::string Key(const NS& field) {
    std::string k = field.c_str();
    for (char& c : k) c = char(std::tolower(u8(c)));
    return k;
  }
  TItem* At() { return current >= 0 && size_t(current) < items.size() ? &items[size_t(current)] : nullptr; }
  float GetValue(const NS& field) override {
    return At() && At()->values.count(Key(field)) ? At()->values[Key(field)] : 0.0f;
  }
  float GetMaxValue(const NS& field) override {
    return At() && At()->maxima.count(Key(field)) ? At()->maxima[Key(field)] : 0.0f;
  }
  const char* GetText(const NS& field) override {
    return At() && At()->texts.count(Key(field)) ? At()->texts[Key(field)].c_str() : nullptr;
  }
};

class InformationDisplay : public GuiOffscreenTest<480, 320> {
 protected:
  void SetUp() override {
    GuiOffscreenTest::SetUp();
    std::ifstream in(QOZ_TEST_DATA "/../../data/fonts/qva20.font", std::ios::binary);
    Write("qva20.font", std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(mSystem->GetFontManager()->SetFont(0, resFileId("qva20.font")));
    mSystem->AddListener(guiAPI::TListener(this, &InformationDisplay::OnEvent));
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &InformationDisplay::OnEvent));
    mSystem->GetFontManager()->Clear();
    GuiOffscreenTest::TearDown();
  }
  void OnEvent(u32 kind, const NS& name, const dtl::any&) {
    if (kind == 0) mActions.push_back(name.c_str());
    if (kind == 0 && mOnAction) mOnAction();
  }
  // One informationdisplay "info" over the provider "items".
  TD* Load(const std::string& keys, const std::string& name = "info") {
    Write(name + ".ui",
          "{ .layout [ { .type informationdisplay .name info .x 0 .y 0 .width 480 .height 320 .provider items " + keys +
              " } ] }");
    gui::CLayout* layout = mSystem->LoadLayout(NS(name.c_str()), resFileId((name + ".ui").c_str()));
    return layout ? dynamic_cast<TD*>(layout->FindControl(NS("info"))) : nullptr;
  }
  void Fill(size_t n) {
    provider.items.assign(n, TItems::TItem());
    for (size_t i = 0; i < n; ++i) provider.items[i].values["n"] = float(i);
  }

  TItems provider;
  std::vector<std::string> mActions;
  std::function<void()> mOnAction;  // what the game does on an action
};

TEST_F(InformationDisplay, ConditionsChooseTheTemplatesOfEachItem) {
  gui::IInformationProvider::Register(NS("items"), &provider);
  struct TCase {
    const char* condition;
    float level;
    const char* kind;
    bool matches;
  } cases[] = {
      {"", 0, "", true},  // no "if": every item
      {".if { .level [ gteq 10 ] }", 9, "", false},
      {".if { .level [ gteq 10 ] }", 10, "", true},
      {".if { .level [ gteq 10 ] }", 11, "", true},
      {".if { .level [ gt 10 ] }", 10, "", false},
      {".if { .level [ gt 10 ] }", 11, "", true},
      {".if { .level [ lt 10 ] }", 9, "", true},
      {".if { .level [ lt 10 ] }", 10, "", false},
      {".if { .level [ lteq 10 ] }", 10, "", true},
      {".if { .level [ lteq 10 ] }", 11, "", false},
      {".if { .level [ NOT 10 ] }", 10, "", false},
      {".if { .level [ not 10 ] }", 3, "", true},
      {".if { .level 10 }", 10, "", true},
      {".if { .level [ sometimes 10 ] }", 11, "", false},  // an unknown operator means eq
      {".if { .kind gold }", 0, "GOLD", true},
      {".if { .kind \"gold\" }", 0, "silver", false},
      {".if { .kind [ not gold ] }", 0, "silver", true},
      // Texts read in the same sense as numbers: the item's text against the reference.
      {".if { .kind [ gt m ] }", 0, "silver", true},
      {".if { .kind [ gt m ] }", 0, "gold", false},
      {".if { .kind [ lt m ] }", 0, "gold", true},
      {".if { .kind [ lteq gold ] }", 0, "Gold", true},
      {".if { .kind gold .level [ gteq 2 ] }", 1, "gold", false},
      {".if { .kind gold .level [ gteq 2 ] }", 2, "gold", true},
  };
  std::string templates;
  for (const TCase& c : cases) templates += std::string("{ ") + c.condition + " }";
  provider.items.assign(1, TItems::TItem());
  TD* info = Load(".templates [ " + templates + " ]");
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->GetTemplates().size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    provider.items[0].values["level"] = cases[i].level;
    provider.items[0].texts["kind"] = cases[i].kind;
    provider.current = 0;
    EXPECT_EQ(TD::Matches(*info->GetTemplates()[u32(i)], &provider), cases[i].matches)
        << cases[i].condition << " level " << cases[i].level << " kind " << cases[i].kind;
  }
}

TEST_F(InformationDisplay, ValueTextsFollowTheirKind) {
  struct TCase {
    s32 kind;
    float value, maximum;
    const char* text;
  } cases[] = {
      {TD::kNumber, 7.9f, 0, "7"},
      {TD::kNumber, -0.5f, 0, "-1"},
      {TD::kTwoNumbers, 7.9f, 10, "7 / 10"},
      // Counts as big as a wallet's keep their digits.
      {TD::kNumber, 1234567, 0, "1234567"},
      {TD::kNumber, 2147483647.0f, 0, "2147483648"},
      {TD::kTwoNumbers, 1000000, 22000000, "1000000 / 22000000"},
      {TD::kNumber, NAN, 0, "0"},
      {TD::kNumber, -INFINITY, 0, "0"},
      {TD::kTwoNumbers, INFINITY, NAN, "0 / 0"},
      {TD::kStatsBar, 3.5f, 0, "3"},
      {TD::kLevelBar, 3.25f, 9, "LVL 3"},
      {TD::kTime, 59, 0, "0:59"},
      {TD::kTime, 3661, 0, "1:01:01"},
      {TD::kTime, -5, 0, "0:00"},
      {TD::kTime, NAN, 0, "0:00"},
      {TD::kTime, 1e20f, 0, "1193046:28:15"},
      {TD::kLevelBar, 1e20f, 0, "LVL 2147483647"},
      {TD::kRating, 3, 5, ""},
      {TD::kImage, 3, 5, ""},
  };
  for (const TCase& c : cases) {
    char text[TD::kMaxValueText + 1];
    TD::FormatValue(c.kind, c.value, c.maximum, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.kind << " " << c.value;
  }
}

TEST_F(InformationDisplay, DisplaysHoldWhatTheirTemplatesSay) {
  gui::IInformationProvider::Register(NS("items"), &provider);
  TItems reference;
  gui::IInformationProvider::Register(NS("ref"), &reference);
  provider.items.assign(2, TItems::TItem());
  TItems::TItem& a = provider.items[0];
  a.values = {{"hp", 5}, {"xp", 3.25f}, {"stars", 3}, {"none", 3}};
  a.maxima = {{"hp", 0}, {"xp", 7}, {"stars", 10}, {"none", 0}};
  a.texts = {{"pic", "../../etc/passwd.png"}, {"name", "Quill"}};
  provider.items[1].texts = {{"pic", "img/flag.png"}};
  provider.items[1].values = {{"stars", 3}};
  provider.items[1].maxima = {{"stars", 10}};
  TD* info = Load(R"(.mode verticalgrid .itemheight 160 .template {
      .boxes [ { .x 1 .y 2 .width 30 .height 20 .layer 2 .mode glow } ]
      .stats [ { .stat hp .mode statsbar .label "HP" }
               { .stat xp .mode levelbar }
               { .stat stars .mode rating .count 5 }
               { .stat none .mode rating .count 5 }
               { .stat pic .mode image .layer -1 }
               { .stat name .mode text .translate false } ] }
    .templates [ { .if { .hp [ gt 4 ] } .icons [ { .file @"img/icon.png" .x 10 .y 10 } ] } ])");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->GetLowestLayer(), -1);
  EXPECT_EQ(info->GetHighestLayer(), 2);
  mSystem->Render();
  ASSERT_EQ(info->GetDisplays().size(), 2u);
  const TD::TItemDisplay* first = info->GetDisplays()[0];
  ASSERT_NE(first, nullptr);
  // Both templates matched the first item: their elements are together in its display.
  EXPECT_EQ(first->mTemplates.size(), 2u);
  EXPECT_EQ(first->mBoxes.size(), 1u);
  ASSERT_EQ(first->mIcons.size(), 1u);
  EXPECT_FLOAT_EQ(first->mIcons[0].mSprite.mOffsetX, 2.0f);  // no width: centred on x
  ASSERT_EQ(first->mStats.size(), 6u);
  EXPECT_FLOAT_EQ(first->mStats[0].mFraction, 0.0f);  // a maximum of 0 shows an empty bar
  EXPECT_FALSE(first->mStats[0].mLabel.mSprite.mTexture.IsEmpty());
  EXPECT_FLOAT_EQ(first->mStats[1].mFraction, 0.25f);
  EXPECT_FALSE(first->mStats[1].mSecond.mSprite.mTexture.IsEmpty());
  EXPECT_FLOAT_EQ(first->mStats[2].mRating, 1.5f);
  EXPECT_FLOAT_EQ(first->mStats[2].mMaximum, 5.0f);
  // Value 3 of maximum 0: the maximum becomes the value, never a division by 0.
  EXPECT_FLOAT_EQ(first->mStats[3].mRating, 5.0f);
  EXPECT_TRUE(std::isfinite(first->mStats[3].mReference));
  // A picture named outside the resource tree is not loaded; one inside is.
  EXPECT_TRUE(first->mStats[4].mPicture.mTexture.IsEmpty());
  EXPECT_FALSE(first->mStats[5].mValue.mSprite.mTexture.IsEmpty());
  for (const std::string& load : Loads()) EXPECT_EQ(load.find(".."), std::string::npos) << load;
  const TD::TItemDisplay* second = info->GetDisplays()[1];
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->mTemplates.size(), 1u);
  EXPECT_FALSE(second->mStats[4].mPicture.mTexture.IsEmpty());
  EXPECT_TRUE(second->mStats[5].mValue.mSprite.mTexture.IsEmpty());  // no text: nothing drawn

  // With a reference provider, ratings compare against its selected item.
  reference.items.assign(2, TItems::TItem());
  reference.items[1].values["stars"] = 8;
  reference.items[1].maxima["stars"] = 20;
  reference.SetHighlightObject(1);
  Write("ref.ui", R"({ .layout [ { .type informationdisplay .name info .width 480 .height 320 .provider items
      .reference_provider ref .template { .stats [ { .stat stars .mode rating .count 5 } ] } } ] })");
  gui::CLayout* layout = mSystem->LoadLayout(NS("ref"), resFileId("ref.ui"));
  auto* withRef = dynamic_cast<TD*>(layout->FindControl(NS("info")));
  provider.current = 0;
  mSystem->Render();
  const TD::TItemDisplay* rated = withRef->GetDisplays()[0];
  ASSERT_NE(rated, nullptr);
  EXPECT_FLOAT_EQ(rated->mStats[0].mMaximum, 5.0f);
  EXPECT_FLOAT_EQ(rated->mStats[0].mRating, 3.0f * 5.0f / 20.0f);
  EXPECT_FLOAT_EQ(rated->mStats[0].mReference, 8.0f * 5.0f / 20.0f);
}

TEST_F(InformationDisplay, AGridBuildsTheVisibleCellsAndScrollsAndSelectsByTouch) {
  gui::IInformationProvider::Register(NS("items"), &provider);
  Fill(1000);
  provider.SetHighlightObject(0);
  TD* info = Load(R"(.mode verticalgrid .itemwidth 240 .itemheight 40 .selectionmode highlight .onclick picked
      .template { .boxes [ { .width 240 .height 40 .color [ 0 128 0 255 ] } ] .stats [ { .stat n .y 30 } ] })");
  ASSERT_NE(info, nullptr);
  mSystem->Render();
  ASSERT_EQ(info->GetDisplays().size(), 1000u);
  // Two columns of eight rows are visible, and the row touching the bottom edge (clips include their
  // maximum): only they are built.
  EXPECT_EQ(info->GetBuildCount(), 18u);
  EXPECT_NE(info->GetDisplays()[17], nullptr);
  EXPECT_EQ(info->GetDisplays()[18], nullptr);

  // A tap on the second cell of the third row selects item 5.
  ASSERT_TRUE(info->OnTouchDown(300, 100, nullptr));
  EXPECT_EQ(info->GetPendingSelection(), 5);
  EXPECT_EQ(provider.GetHighlightObject(), 5);
  EXPECT_EQ(info->GetHighlightCountdown(), 3);
  EXPECT_FLOAT_EQ(info->GetScrollMax(), 10.0f);
  EXPECT_FLOAT_EQ(info->GetScrollMin(), -(40.0f * 499.0f) - 10.0f);
  info->OnTouchMove(302, 103, nullptr);  // 3.6 px: still a tap, though the grid follows
  ASSERT_TRUE(info->OnTouchUp(302, 103, nullptr));
  EXPECT_EQ(info->GetHighlightCountdown(), 0);
  EXPECT_EQ(mActions, std::vector<std::string>{"picked"});
  EXPECT_FLOAT_EQ(info->GetFloatProperty(TD::kSelectedOption), 5.0f);
  EXPECT_FLOAT_EQ(info->GetFloatProperty(TD::kOffset), 3.0f);
  info->SetFloatProperty(TD::kOffset, 0.0f, true);

  // A drag of 110 px scrolls at once, and snaps to a whole cell when it ends.
  info->OnTouchDown(100, 200, nullptr);
  info->OnTouchMove(100, 150, nullptr);
  info->OnTouchMove(100, 90, nullptr);
  EXPECT_FLOAT_EQ(info->GetCurrentFloatProperty(TD::kOffset), -110.0f);
  info->OnTouchUp(100, 90, nullptr);
  EXPECT_FLOAT_EQ(info->GetFloatProperty(TD::kOffset), -120.0f);
  EXPECT_EQ(mActions.size(), 1u);  // a drag is no tap
  for (int i = 0; i < 2; ++i) {
    DrawNow() += 1000;
    mSystem->Render();
  }
  EXPECT_NE(info->GetDisplays()[6], nullptr);
  EXPECT_NE(info->GetDisplays()[6 + 16], nullptr);

  // Past the top the drag stops a quarter of a cell beyond it; the snap brings it back.
  info->OnTouchDown(100, 10, nullptr);
  info->OnTouchMove(100, 300, nullptr);
  EXPECT_FLOAT_EQ(info->GetCurrentFloatProperty(TD::kOffset), 10.0f);
  info->OnTouchUp(100, 300, nullptr);
  EXPECT_FLOAT_EQ(info->GetFloatProperty(TD::kOffset), 0.0f);
}

TEST_F(InformationDisplay, ALongListScrolledEndToEndHoldsAFewViewsOfDisplays) {
  gui::IInformationProvider::Register(NS("items"), &provider);
  Fill(1000);
  TD* info = Load(R"(.mode verticalgrid .itemwidth 240 .itemheight 40
      .template { .boxes [ { .width 240 .height 40 .border 2 .color [ 0 128 0 255 ] } ]
                  .stats [ { .stat n .y 10 } ] .buttons [ { .x 200 .width 40 .height 40 .action go } ] })");
  ASSERT_NE(info, nullptr);
  const auto built = [&] {
    u32 n = 0;
    for (const TD::TItemDisplay* d : info->GetDisplays()) n += d != nullptr;
    return n;
  };
  const auto scrollTo = [&](float line) {
    info->SetFloatProperty(TD::kOffset, -40.0f * line, true);
    mSystem->Render();
  };
  mSystem->Render();
  std::vector<u8> top;
  ASSERT_TRUE(Draw(top));
  // 18 items meet the view (nine lines of two); a view's worth and a line are kept either side.
  const u32 most = 18 + 2 * (18 + 2);
  u32 held = 0;
  for (float line = 0.0f; line <= 496.0f; line += 8.0f) {  // a view a frame, down to the last one
    scrollTo(line < 492.0f ? line : 492.0f);
    held = std::max(held, built());
  }
  EXPECT_LE(held, most);
  EXPECT_NE(info->GetDisplays()[999], nullptr);
  EXPECT_EQ(info->GetDisplays()[0], nullptr);

  // A little way back the displays are still there.
  u32 builds = info->GetBuildCount();
  scrollTo(484.0f);
  EXPECT_EQ(info->GetBuildCount(), builds);

  // Back at the top the first items are built again and look as they did.
  scrollTo(0.0f);
  EXPECT_EQ(info->GetBuildCount(), builds + 18);
  EXPECT_LE(built(), most);
  std::vector<u8> again;
  ASSERT_TRUE(Draw(again));
  EXPECT_TRUE(again == top);

  // A pressed button's item keeps its display wherever the list goes until the press ends.
  ASSERT_TRUE(info->OnTouchDown(220, 10, nullptr));
  scrollTo(492.0f);
  EXPECT_NE(info->GetDisplays()[0], nullptr);
  EXPECT_LE(built(), most + 1);
  info->OnTouchUp(220, 10, nullptr);
  EXPECT_EQ(mActions, std::vector<std::string>{"go"});
  mSystem->Render();
  EXPECT_EQ(info->GetDisplays()[0], nullptr);
}

TEST_F(InformationDisplay, TheHighlightComesThreeTicksAfterTheTouch) {
  gui::IInformationProvider::Register(NS("items"), &provider);
  Fill(20);
  TD* info = Load(".mode horizontalgrid .itemwidth 120 .itemheight 160 .selectionmode highlight .template { }");
  ASSERT_NE(info, nullptr);
  mSystem->Render();
  // Horizontal: cells run down a column of two, then to the right.
  info->OnTouchDown(250, 200, nullptr);
  EXPECT_EQ(info->GetPendingSelection(), 5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(info->GetHighlightCountdown(), 3 - i);
    info->Tick();
  }
  EXPECT_EQ(info->GetHighlightCountdown(), 0);
  info->OnTouchUp(250, 200, nullptr);
  EXPECT_EQ(provider.GetHighlightObject(), 5);
}

// The keyboard walks a grid: the layout's "selectedoption" starts the selection while the provider has
// none, the arrows along the grid move it one item (never past either end), the grid scrolls just
// enough to show it, and OK picks it as a tap does (the click action, then the item's own action).
// Keys that do nothing are not taken, so the game's key table still sees them.
TEST_F(InformationDisplay, KeysMoveTheSelectionAndOkPicksIt) {
  enum : s32 { kUp = 12, kDown = 13, kLeft = 14, kRight = 15, kOk = 16, kEsc = 24 };
  gui::IInformationProvider::Register(NS("items"), &provider);
  Fill(12);
  for (size_t i = 0; i < provider.items.size(); ++i) provider.items[i].texts["action"] = "go" + std::to_string(i);
  TD* info = Load(R"(.mode verticalgrid .itemheight 40 .selectionmode highlight .onclick picked .autoraiseaction true
      .selectedoption 0 .template { .stats [ { .stat n } ] })");
  ASSERT_NE(info, nullptr);
  mSystem->Render();
  EXPECT_EQ(info->GetPendingSelection(), 0);
  EXPECT_EQ(provider.GetHighlightObject(), 0);
  EXPECT_FALSE(info->OnKeyDown(kUp)) << "nothing before the first item";
  EXPECT_FALSE(info->OnKeyDown(kLeft)) << "across a one-column grid";
  EXPECT_FALSE(info->OnKeyDown(kEsc));
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(info->OnKeyDown(kDown)) << i;
  EXPECT_EQ(info->GetPendingSelection(), 9);
  EXPECT_EQ(provider.GetHighlightObject(), 9);
  EXPECT_EQ(info->GetHighlightCountdown(), 0);
  mSystem->Render();
  // Eight rows of 40 fit: item 9's row ends at 400, so the grid moves up by 80, no more.
  EXPECT_FLOAT_EQ(info->GetFloatProperty(TD::kOffset), -80.0f);
  ASSERT_TRUE(info->OnKeyDown(kUp));
  mSystem->Render();
  EXPECT_FLOAT_EQ(info->GetFloatProperty(TD::kOffset), -80.0f) << "item 8 is in view already";
  EXPECT_TRUE(mActions.empty());
  ASSERT_TRUE(info->OnKeyDown(kOk));
  EXPECT_EQ(mActions, (std::vector<std::string>{"picked", "go8"}));
  for (int i = 0; i < 3; ++i) info->OnKeyDown(kDown);
  EXPECT_FALSE(info->OnKeyDown(kDown)) << "nothing after the last item";
  EXPECT_EQ(info->GetPendingSelection(), 11);

  // A horizontal grid walks with Left and Right; without a selection the first move lands on the
  // first item and OK has nothing to pick.
  TItems other;
  other.items.assign(3, TItems::TItem());
  gui::IInformationProvider::Unregister(&provider);
  gui::IInformationProvider::Register(NS("items"), &other);
  info = Load(".mode horizontalgrid .itemwidth 120 .itemheight 320 .template { }", "row");
  ASSERT_NE(info, nullptr);
  mActions.clear();
  EXPECT_FALSE(info->OnKeyDown(kOk));
  EXPECT_FALSE(info->OnKeyDown(kDown));
  ASSERT_TRUE(info->OnKeyDown(kRight));
  EXPECT_EQ(other.GetHighlightObject(), 0);
  ASSERT_TRUE(info->OnKeyDown(kRight));
  EXPECT_EQ(other.GetHighlightObject(), 1);
  // A single item is not walked.
  info = Load(".template { }", "one");
  ASSERT_NE(info, nullptr);
  EXPECT_FALSE(info->OnKeyDown(kRight));
  EXPECT_TRUE(mActions.empty());
  gui::IInformationProvider::Unregister(&other);
}

TEST_F(InformationDisplay, AutoHighlightSelectsTheCellOnTheCentreLineWhileScrolling) {
  gui::IInformationProvider::Register(NS("items"), &provider);
  Fill(50);
  TD* info = Load(".mode verticalgrid .itemheight 40 .autohighlight true .autoresetscroll false .template { }");
  ASSERT_NE(info, nullptr);
  mSystem->Render();
  // The centre line y = 160 lies on the edge between cells 3 and 4: strictly inside neither.
  EXPECT_TRUE(provider.selects.empty());
  struct {
    float offset;
    s32 selected;
  } steps[] = {{-20, 4}, {-100, 6}, {-110, 6}, {-130, 7}};
  for (const auto& step : steps) {
    info->SetFloatProperty(TD::kOffset, step.offset, true);
    mSystem->Render();
    EXPECT_EQ(provider.GetHighlightObject(), step.selected) << step.offset;
    EXPECT_FLOAT_EQ(info->GetFloatProperty(TD::kSelectedOption), float(step.selected)) << step.offset;
  }
  // Each new cell was told once; staying on a cell tells nobody again.
  EXPECT_EQ(provider.selects, (std::vector<s32>{4, 6, 7}));
  // A touch neither selects nor counts down: the centre line decides.
  info->OnTouchDown(10, 10, nullptr);
  EXPECT_EQ(info->GetHighlightCountdown(), 0);
  EXPECT_EQ(provider.GetHighlightObject(), 7);
  info->OnTouchUp(10, 10, nullptr);
}

// The selected cell of "highlight" is marked by a white rim at its edge and nothing over its inside:
// its face and its texts keep the colours of the unselected cells (a veil over them lifted the face
// towards a light text and left it under 4.5:1).
TEST_F(InformationDisplay, TheSelectionRimsItsCellAndLeavesItsFaceAndTextsAsTheyAre) {
  gui::IInformationProvider::Register(NS("items"), &provider);
  provider.items.assign(3, TItems::TItem());
  for (TItems::TItem& item : provider.items) item.texts["hint"] = "Sound, controls";
  TD* info = Load(R"(.mode verticalgrid .itemheight 40 .selectionmode highlight .selectedoption 0
      .template { .boxes [ { .x 2 .y 2 .width 476 .height 36 .color [ 52 64 112 255 ] } ]
                  .stats [ { .stat hint .mode text .translate false .x 12 .y 30 .color [ 200 206 230 255 ] } ] })");
  ASSERT_NE(info, nullptr);
  mSystem->Render();
  ASSERT_TRUE(info->OnKeyDown(13));  // Down: the second row
  mSystem->Render();
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  auto same = [](TRGB p, int r, int g, int b) { return p.r == r && p.g == g && p.b == b; };
  // The faces away from the text, and the brightest pixel of each row's text, as the first row's.
  int first = -1;
  for (int row = 0; row < 3; ++row) {
    EXPECT_TRUE(same(At(frame, 400, 40 * row + 20), 52, 64, 112)) << "row " << row << "'s face";
    int brightest = 0;
    for (int y = 40 * row + 6; y < 40 * row + 36; ++y)
      for (int x = 12; x < 200; ++x) brightest = std::max(brightest, int(At(frame, x, y).g));
    if (first < 0) first = brightest;
    EXPECT_GT(brightest, 150) << "row " << row << ": no text";
    EXPECT_EQ(brightest, first) << "row " << row << "'s text";
  }
  // The rim: white along the selected cell's four edges, nowhere on the others'.
  for (const auto& [x, y] : {std::pair{240, 40}, std::pair{240, 79}, std::pair{0, 60}, std::pair{479, 60}})
    EXPECT_TRUE(same(At(frame, x, y), 255, 255, 255)) << x << "," << y;
  for (const auto& [x, y] : {std::pair{240, 0}, std::pair{240, 119}, std::pair{0, 20}, std::pair{0, 100}})
    EXPECT_FALSE(same(At(frame, x, y), 255, 255, 255)) << x << "," << y;
}

TEST_F(InformationDisplay, AStatsBarCoversThePartBeyondItsFraction) {
  gui::IInformationProvider::Register(NS("items"), &provider);
  provider.items.assign(1, TItems::TItem());
  provider.items[0].values["hp"] = 5;
  provider.items[0].maxima["hp"] = 10;
  Write("bar.ui", R"({ .reference_width 480 .reference_height 320 .layout [
      { .type staticrect .name back .width 480 .height 320 .mode plain .bgcolor [ 0 0 255 255 ] }
      { .type informationdisplay .name info .width 480 .height 320 .provider items
        .template { .stats [ { .stat hp .mode statsbar .labelwidth 0 .x 0 .y 40 .width 200 } ] } } ] })");
  ASSERT_NE(mSystem->LoadLayout(NS("bar"), resFileId("bar.ui")), nullptr);
  mSystem->Render();
  const gui::TFontRef font = mSystem->GetFontManager()->GetFont(0);
  ASSERT_TRUE(font);
  const int M = font->GetGlyphHeight("M"), column = 4 * font->GetGlyphWidth("0");
  const int left = column + 4, width = 200 - column - 4, top = 40 - M;
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  const int middle = top + M / 2;
  const TRGB filled = At(frame, left + width / 4, middle), covered = At(frame, left + width * 3 / 4, middle);
  EXPECT_GT(filled.r, 200);  // the white glow bar up to half its width
  EXPECT_GT(filled.g, 200);
  EXPECT_LT(covered.r, 40);  // then black, not the blue behind
  EXPECT_LT(covered.b, 40);
  EXPECT_GT(At(frame, left + width + 20, middle).b, 200);  // past the bar: the back shows
}

TEST_F(InformationDisplay, TemplateButtonsPressAndSendTheirActionOnlyWhenNotDragged) {
  gui::IInformationProvider::Register(NS("items"), &provider);
  Fill(1);
  TD* info = Load(R"(.template { .buttons [ { .x 10 .y 10 .width 100 .height 40 .text "Buy" .action buy
      .image_off @"img/off.png" .image_on @"img/on.png" .pressed_offset 2 } ] })");
  ASSERT_NE(info, nullptr);
  mSystem->Render();
  const TD::TButton& button = info->GetTemplates()[0]->mButtons[0];
  EXPECT_STREQ(button.mText.c_str(), "Buy");
  ASSERT_TRUE(info->OnTouchDown(110, 50, nullptr));  // the corner: edges count
  EXPECT_TRUE(button.mPressed);
  info->OnTouchUp(110, 50, nullptr);
  EXPECT_FALSE(button.mPressed);
  EXPECT_EQ(mActions, std::vector<std::string>{"buy"});

  ASSERT_TRUE(info->OnTouchDown(20, 20, nullptr));
  info->OnTouchMove(23, 20, nullptr);
  EXPECT_TRUE(button.mPressed);
  info->OnTouchMove(27, 20, nullptr);  // 7 px in all
  EXPECT_FALSE(button.mPressed);
  info->OnTouchUp(27, 20, nullptr);
  EXPECT_EQ(mActions.size(), 1u);
  EXPECT_FALSE(info->OnTouchDown(200, 200, nullptr));  // single mode: no button, not handled
}

TEST_F(InformationDisplay, CellsLargerThanTheControlStillMakeOnePerLine) {
  gui::IInformationProvider::Register(NS("items"), &provider);
  Fill(10);
  for (const char* mode : {"verticalgrid", "horizontalgrid"}) {
    TD* info =
        Load(std::string(".mode ") + mode + " .itemwidth 1000 .itemheight 1000 .template { .stats [ { .stat n } ] }");
    ASSERT_NE(info, nullptr);
    mSystem->Render();
    EXPECT_NE(info->GetDisplays()[0], nullptr) << mode;
    ASSERT_TRUE(info->OnTouchDown(10, 10, nullptr));
    EXPECT_EQ(info->GetPendingSelection(), 0) << mode;
    info->OnTouchUp(10, 10, nullptr);
  }
}

TEST_F(InformationDisplay, CellsBelowAPixelMakeNoOverflowingLines) {
  gui::IInformationProvider::Register(NS("items"), &provider);
  Fill(10);
  for (const char* mode : {"verticalgrid", "horizontalgrid"}) {
    TD* info = Load(std::string(".mode ") + mode +
                    " .itemwidth 0.0000001 .itemheight 0.0000001 .template { .stats [ { .stat n } ] }");
    ASSERT_NE(info, nullptr);
    EXPECT_FLOAT_EQ(info->GetFloatProperty(TD::kItemWidth), 0.0000001f);
    mSystem->Render();  // UBSan: billions of cells per line do not overflow the line arithmetic
    EXPECT_EQ(info->GetBuildCount(), 0u) << mode;  // a cell under a pixel is empty once clipped
    info->OnTouchDown(10, 10, nullptr);
    info->OnTouchUp(10, 10, nullptr);
  }
}

TEST_F(InformationDisplay, AProviderThatLeavesIsNotReachedAgain) {
  auto* gone = new TItems;
  gui::IInformationProvider::Register(NS("items"), gone);
  gone->items.assign(3, TItems::TItem());
  TD* info = Load(".mode verticalgrid .itemheight 40 .template { .stats [ { .stat n } ] }");
  ASSERT_NE(info, nullptr);
  mSystem->Render();
  EXPECT_EQ(info->GetProvider(), gone);
  delete gone;
  info->Invalidate();
  info->Tick();
  mSystem->Render();  // ASan: nothing reads the freed provider
  EXPECT_EQ(info->GetProvider(), nullptr);
}

TEST_F(InformationDisplay, AProviderArrivingOrReplacedGetsItsOwnSlots) {
  // Neither provider ever marked a change: their stamps are equal, yet each has its own items.
  TItems first, second;
  first.items.assign(100, TItems::TItem());
  second.items.assign(3, TItems::TItem());
  TD* info = Load(".mode verticalgrid .itemheight 40 .template { .stats [ { .stat n } ] }");
  ASSERT_NE(info, nullptr);
  mSystem->Render();
  EXPECT_EQ(info->GetDisplays().size(), 1u);  // no provider yet
  gui::IInformationProvider::Register(NS("items"), &first);
  info->Tick();
  mSystem->Render();
  EXPECT_EQ(info->GetDisplays().size(), 100u);
  gui::IInformationProvider::Register(NS("items"), &second);
  info->Tick();
  mSystem->Render();
  ASSERT_EQ(info->GetDisplays().size(), 3u);
  // Nothing past the new provider's items is built or asked for.
  EXPECT_LT(second.current, 3);
  gui::IInformationProvider::Unregister(&first);
  gui::IInformationProvider::Unregister(&second);
}

// A provider made where a destroyed one lived, under the same name and with the same stamp, is other
// data all the same: the view builds it afresh.
TEST_F(InformationDisplay, AProviderBornWhereAnotherDiedIsBuiltAfresh) {
  alignas(TItems) unsigned char storage[sizeof(TItems)];
  auto* first = new (storage) TItems;
  first->items.assign(100, TItems::TItem());
  gui::IInformationProvider::Register(NS("items"), first);
  TD* info = Load(".mode verticalgrid .itemheight 40 .template { .stats [ { .stat n } ] }");
  ASSERT_NE(info, nullptr);
  mSystem->Render();
  EXPECT_EQ(info->GetDisplays().size(), 100u);
  first->~TItems();
  auto* second = new (storage) TItems;
  second->items.assign(3, TItems::TItem());
  gui::IInformationProvider::Register(NS("items"), second);
  info->Tick();
  mSystem->Render();
  EXPECT_EQ(info->GetDisplays().size(), 3u);
  second->~TItems();
}

// A provider that moved its highlight itself (an item chosen from outside the view) is followed on
// the next update; the view tells the provider every item it drew.
TEST_F(InformationDisplay, TheViewFollowsAHighlightTheProviderMovedAndReportsTheItemsItDrew) {
  struct TSeen : TItems {
    std::vector<s32> seen;
    void OnItemVisible(s32 index) override { seen.push_back(index); }
  } items;
  items.items.assign(100, TItems::TItem());
  gui::IInformationProvider::Register(NS("items"), &items);
  TD* info = Load(R"(.mode verticalgrid .itemwidth 240 .itemheight 40 .selectionmode highlight
      .template { .boxes [ { .width 240 .height 40 .color [ 0 128 0 255 ] } ] })");
  ASSERT_NE(info, nullptr);
  mSystem->Render();
  std::vector<s32> firstRows;
  for (s32 i = 0; i < 18; ++i) firstRows.push_back(i);
  // Eight rows of two, and the row the bottom edge touches (once per draw).
  std::vector<s32> drawn = items.seen;
  std::sort(drawn.begin(), drawn.end());
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  EXPECT_EQ(drawn, firstRows);

  items.SetHighlightObject(40);
  items.SetHighlightChanged(true);
  const size_t told = items.selects.size();
  info->Tick();
  EXPECT_FALSE(items.IsHighlightChanged());
  EXPECT_EQ(info->GetPendingSelection(), 40);
  EXPECT_EQ(info->GetAppliedSelection(), 40);
  EXPECT_FLOAT_EQ(info->GetFloatProperty(TD::kSelectedOption), 40.0f);
  EXPECT_EQ(items.selects.size(), told);  // the view does not hand the provider's own choice back
  items.seen.clear();
  mSystem->Render();
  EXPECT_NE(std::find(items.seen.begin(), items.seen.end(), 40), items.seen.end());
  EXPECT_EQ(std::find(items.seen.begin(), items.seen.end(), 0), items.seen.end());
}

TEST_F(InformationDisplay, LayersNumberedFarApartDrawInTheirOrder) {
  gui::IInformationProvider::Register(NS("items"), &provider);
  Fill(1);
  Write("far.ui", R"({ .reference_width 480 .reference_height 320 .layout [
      { .type informationdisplay .name info .width 480 .height 320 .provider items
        .template { .boxes [ { .x 100 .y 100 .width 100 .height 100 .layer 2147483647 .color [ 0 255 0 255 ] }
                             { .x 50 .y 50 .width 200 .height 200 .layer -2147483648 .color [ 0 0 255 255 ] }
                             { .x 80 .y 80 .width 150 .height 150 .color [ 255 0 0 255 ] } ] } } ] })");
  ASSERT_NE(mSystem->LoadLayout(NS("far"), resFileId("far.ui")), nullptr);
  mSystem->Render();
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  const TRGB top = At(frame, 150, 150), middle = At(frame, 90, 90), bottom = At(frame, 60, 60);
  EXPECT_GT(top.g, 200);  // the highest layer over the others
  EXPECT_LT(top.r, 40);
  EXPECT_GT(middle.r, 200);  // layer 0 over the lowest
  EXPECT_LT(middle.b, 40);
  EXPECT_GT(bottom.b, 200);
}

TEST_F(InformationDisplay, NumbersAtTheEndsOfTheIntegerRangeDrawAndTouchSafely) {
  gui::IInformationProvider::Register(NS("items"), &provider);
  Fill(1);
  provider.items[0].texts["pic"] = "img/icon.png";
  TD* info = Load(R"(.template {
      .buttons [ { .x 2147483647 .y 2147483647 .width 2147483647 .height -2147483648 .text "Go"
                   .pressed_offset 2147483647 .action far }
                 { .x 5000 .y 0 .width 100 .height 40 .text "Near" } ]
      .stats [ { .stat n .label "L" .x 2147483647 .width -2147483648 }
               { .stat n .x 2147483647 .width 2147483647 .alignment right }
               { .stat n .x -2147483648 .width 2147483647 .alignment centre }
               { .stat pic .mode image .x -2147483648 .y 2147483647 .width 2147483647 .height 5 } ] })");
  ASSERT_NE(info, nullptr);
  mSystem->Render();  // UBSan: no sum of positions and sizes overflows
  ASSERT_NE(info->GetDisplays()[0], nullptr);
  EXPECT_FALSE(info->OnTouchDown(10, 10, nullptr));
  const TD::TTemplate& t = *info->GetTemplates()[0];
  EXPECT_EQ(t.mButtons[0].mX, 1 << 24);
  EXPECT_EQ(t.mButtons[0].mHeight, -(1 << 24));
  EXPECT_EQ(t.mButtons[1].mX, 5000);  // a real layout's numbers are kept as they are
  EXPECT_EQ(t.mButtons[1].mWidth, 100);
}

TEST_F(InformationDisplay, AProviderFreedByTheTapsActionIsNotToldOfTheTap) {
  auto* list = new TItems;
  list->items.assign(20, TItems::TItem());
  gui::IInformationProvider::Register(NS("items"), list);
  TD* info = Load(
      ".mode verticalgrid .itemheight 40 .onclick close .autoraiseaction true "
      ".template { .stats [ { .stat n } ] }");
  ASSERT_NE(info, nullptr);
  mSystem->Render();
  // The game closes the list on the action and frees its provider.
  mOnAction = [&list] {
    delete list;
    list = nullptr;
  };
  ASSERT_TRUE(info->OnTouchDown(10, 50, nullptr));
  ASSERT_TRUE(info->OnTouchUp(10, 50, nullptr));  // ASan: nothing reads the freed provider
  mOnAction = nullptr;
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(mActions, std::vector<std::string>{"close"});
}

// ---- the table view ----

TEST(TableView, ColumnsFitTheWidthAvailable) {
  struct TCase {
    std::vector<u32> widths;
    std::vector<bool> fixed;
    s64 available;
    std::vector<u32> expected;
  } cases[] = {
      {{100, 300}, {true, false}, 200, {100, 300}},  // the free column is the last: nothing shrinks
      {{100, 100, 200}, {false, false, false}, 300, {75, 75, 150}},
      {{100, 100, 200}, {false, false, false}, 800, {200, 200, 400}},
      {{50, 100, 100}, {true, false, false}, 150, {50, 50, 100}},
      {{0, 0, 0}, {false, false, false}, 301, {100, 100, 101}},  // nothing measured: shared, no division
      {{0}, {false}, 40, {40}},
      {{10, 10}, {false, false}, -5, {0, 0}},
  };
  for (const TCase& c : cases) {
    dtl::vector<u32> widths;
    dtl::vector<bool> fixed;
    for (size_t i = 0; i < c.widths.size(); ++i) widths.push_back(c.widths[i]), fixed.push_back(c.fixed[i]);
    gui::CTableView::FitColumns(widths, fixed, c.available);
    std::vector<u32> got(widths.begin(), widths.end());
    EXPECT_EQ(got, c.expected) << c.available;
  }
}

// "cell" k answers "r<row>c<column>" for a table of two columns.
struct TCells : gui::IGameDataProvider {
  NS GetName() override { return NS("cells"); }
  std::string text;
  const char* GetString(const gui::CGameDataQuery& query) override {
    text =
        query.mKey == NS("cell") ? "r" + std::to_string(query.mData / 2) + "c" + std::to_string(query.mData % 2) : "";
    return text.c_str();
  }
};

TEST_F(InformationDisplay, ATableGlidesOnAfterAFlickAndBackAfterAnOverscroll) {
  TCells cells;
  mSystem->GetGameDataManager()->RegisterProvider(&cells);
  Write("table.ui", R"({ .layout [ { .type tableview .name t .width 200 .height 100 .tableprovider cells
      .rows 30 .columns 2 .titlerows 1 .useselection true .onselect chosen } ] })");
  gui::CLayout* layout = mSystem->LoadLayout(NS("table"), resFileId("table.ui"));
  auto* table = dynamic_cast<gui::CTableView*>(layout->FindControl(NS("t")));
  ASSERT_NE(table, nullptr);
  mSystem->Render();
  ASSERT_EQ(table->GetCells().size(), 60u);
  EXPECT_EQ(table->GetCells()[5].mText.c_str(), std::string("r2c1"));
  const float vh = table->GetFloatProperty(gui::CTableView::kVirtualHeight);
  EXPECT_GT(vh, 300.0f);

  // A flick upwards: the velocity sums the moves, the glide goes 30 times further over 1500 ms.
  ASSERT_TRUE(table->OnTouchDown(50, 80, nullptr));
  EXPECT_TRUE(table->IsScrollable());
  table->OnTouchMove(50, 70, nullptr);
  table->OnTouchMove(50, 60, nullptr);
  EXPECT_FLOAT_EQ(table->GetCurrentFloatProperty(gui::CTableView::kOffset), 20.0f);
  EXPECT_FLOAT_EQ(table->GetVelocity(), 20.0f);
  EXPECT_EQ(table->GetSelectedRow(), -1);  // moving cancels the selection
  table->OnTouchUp(50, 60, nullptr);
  EXPECT_FLOAT_EQ(table->GetFloatProperty(gui::CTableView::kOffset), 20.0f + 600.0f > vh - 100 ? vh - 100 : 620.0f);
  EXPECT_EQ(table->GetAnimator(gui::CTableView::kOffset)->GetDefaultDuration(), 1500);
  // Momentum decays by the tick.
  table->Tick();
  EXPECT_FLOAT_EQ(table->GetVelocity(), 3.0f);
  DrawNow() += 2000;
  mSystem->Render();

  // Dragged past the top: at most 64 beyond it, and back in 250 ms.
  table->SetFloatProperty(gui::CTableView::kOffset, 0.0f, true);
  table->OnTouchDown(50, 10, nullptr);
  table->OnTouchMove(50, 95, nullptr);
  EXPECT_FLOAT_EQ(table->GetCurrentFloatProperty(gui::CTableView::kOffset), -64.0f);
  table->Tick();
  table->OnTouchUp(50, 95, nullptr);
  EXPECT_EQ(table->GetAnimator(gui::CTableView::kOffset)->GetDefaultDuration(), 250);
  EXPECT_FLOAT_EQ(table->GetFloatProperty(gui::CTableView::kOffset), 0.0f);
  for (int i = 0; i < 2; ++i) {
    DrawNow() += 1000;
    mSystem->Render();
  }

  // A tap on a body row selects it, and the click sends the action.
  table->OnTouchDown(50, 50, nullptr);
  EXPECT_GT(table->GetSelectedRow(), 0);
  EXPECT_TRUE(table->OnTap(50, 50, nullptr));
  EXPECT_EQ(mActions, std::vector<std::string>{"chosen"});
  mSystem->GetGameDataManager()->UnregisterProvider(&cells);
}

TEST_F(InformationDisplay, TitleRowsStayWhileTheBodyScrollsAndASingleLineTablePicksItsRow) {
  TCells cells;
  mSystem->GetGameDataManager()->RegisterProvider(&cells);
  Write("table.ui", R"({ .layout [
      { .type tableview .name t .width 200 .height 100 .tableprovider cells .rows 20 .columns 2 .titlerows 1
        .useselection true }
      { .type tableview .name s .y 120 .width 200 .height 40 .tableprovider cells .rows 10 .columns 2
        .singleline true .selectedoption 2 } ] })");
  gui::CLayout* layout = mSystem->LoadLayout(NS("table"), resFileId("table.ui"));
  auto* table = dynamic_cast<gui::CTableView*>(layout->FindControl(NS("t")));
  auto* single = dynamic_cast<gui::CTableView*>(layout->FindControl(NS("s")));
  ASSERT_TRUE(table && single);
  mSystem->Render();
  // The title row is under y = 10 at every offset; the body row there changes as the body scrolls.
  const float row = 2.0f * 2.0f + float(table->GetRowHeights()[1]) + 1.0f;
  s32 previous = -1;
  for (float offset : {0.0f, 2.0f * row, 5.0f * row}) {
    table->SetFloatProperty(gui::CTableView::kOffset, offset, true);
    table->OnTouchDown(50, 10, nullptr);
    EXPECT_EQ(table->GetSelectedRow(), 0) << offset;
    table->OnTouchDown(50, 70, nullptr);
    EXPECT_GT(table->GetSelectedRow(), previous) << offset;
    previous = table->GetSelectedRow();
  }

  // Single line: the layout scrolled to row 2; a drag ends on the row its final position shows.
  const float h0 = float(single->GetRowHeights()[0]);
  EXPECT_FLOAT_EQ(single->GetCurrentFloatProperty(gui::CTableView::kOffset), 2.0f * h0);
  EXPECT_EQ(single->GetSelectedRow(), 2);
  const float vh = single->GetFloatProperty(gui::CTableView::kVirtualHeight);
  ASSERT_TRUE(single->OnTouchDown(50, 30, nullptr));
  single->OnTouchMove(50, 28, nullptr);
  single->OnTouchUp(50, 28, nullptr);  // velocity 2: no momentum
  const float target = single->GetFloatProperty(gui::CTableView::kOffset);
  EXPECT_FLOAT_EQ(target, 2.0f * h0 + 2.0f);
  EXPECT_EQ(single->GetSelectedRow(), s32(target / (vh - h0) * 10.0f));
  // A long drag stops at the last row.
  single->OnTouchDown(50, 30, nullptr);
  single->OnTouchMove(50, -2000, nullptr);
  EXPECT_FLOAT_EQ(single->GetCurrentFloatProperty(gui::CTableView::kOffset), vh - h0);
  single->OnTouchUp(50, -2000, nullptr);
  EXPECT_EQ(single->GetSelectedRow(), 10);
  mSystem->GetGameDataManager()->UnregisterProvider(&cells);
}

TEST_F(InformationDisplay, AnEmptyTableDrawsItsLinesOnly) {
  TCells cells;
  mSystem->GetGameDataManager()->RegisterProvider(&cells);
  for (const char* size : {".rows 0 .columns 3", ".rows 4 .columns 0", ".rows 100000 .columns 100000"}) {
    Write("table.ui",
          std::string("{ .layout [ { .type tableview .name t .width 200 .height 100 .tableprovider cells ") + size +
              " } ] }");
    gui::CLayout* layout = mSystem->LoadLayout(NS("table"), resFileId("table.ui"));
    auto* table = dynamic_cast<gui::CTableView*>(layout->FindControl(NS("t")));
    ASSERT_NE(table, nullptr);
    mSystem->Render();
    EXPECT_TRUE(table->GetCells().empty()) << size;
  }
  mSystem->GetGameDataManager()->UnregisterProvider(&cells);
}

TEST_F(InformationDisplay, TableNumbersBeyondTheIntegerRangeAreSafe) {
  TCells cells;
  mSystem->GetGameDataManager()->RegisterProvider(&cells);
  const char* const big = "100000000000000000000000000000000000000.0";
  const std::string cases[] = {
      ".font 0 .titlerows 1",  // a real table beside the hostile ones
      ".font 100000000000000000000.0 .titlefont -100000000000000000000.0 .titlerows 1",
      std::string(".innermargin ") + big + " .innerborder -" + big + " .outerborder " + big,
      std::string(".offset ") + big + " .selectedoption " + big + " .singleline true",
      std::string(".textoffsety ") + big + " .valign middle",
  };
  for (const std::string& keys : cases) {
    Write("table.ui",
          "{ .layout [ { .type tableview .name t .width 200 .height 100 .rows 3 .columns 2 "
          ".useselection true .tableprovider cells " +
              keys + " } ] }");
    gui::CLayout* layout = mSystem->LoadLayout(NS("table"), resFileId("table.ui"));
    auto* table = layout ? dynamic_cast<gui::CTableView*>(layout->FindControl(NS("t"))) : nullptr;
    ASSERT_NE(table, nullptr) << keys;
    mSystem->Render();  // UBSan: no conversion out of the integer range
    EXPECT_EQ(table->GetCells().size(), 6u) << keys;
    table->OnTouchDown(10, 10, nullptr);
    table->OnTouchMove(10, 50, nullptr);
    table->OnTouchUp(10, 50, nullptr);
    table->Tick();
    mSystem->Render();
  }
  mSystem->GetGameDataManager()->UnregisterProvider(&cells);
}

}  // namespace
}  // namespace qoz::test
