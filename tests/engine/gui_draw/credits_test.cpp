// The credits roll: lines from numbered keys or one broken text, picture lines, scrolling over fixed
// steps, the end of the column ("END" or a restart) and dragging.
#include <fstream>
#include <iterator>

#include "GuiDrawFixture.h"
#include "gui/CFont.h"
#include "gui/CLayout.h"
#include "gui/widgets/CCreditsTranslations.h"
#include "gut/GuiServices.h"
#include "support/LanguageFile.h"

namespace qoz::test {
namespace {

using gui::CCreditsTranslations;

class CreditsTest : public GuiOffscreenTest<160, 120> {
 protected:
  void SetUp() override {
    GuiOffscreenTest::SetUp();
    std::ifstream in(QOZ_TEST_DATA "/../../data/fonts/qva20.font", std::ios::binary);
    Write("qva20.font", std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(mSystem->GetFontManager()->SetFont(0, resFileId("qva20.font")));
    mLine = mSystem->GetFontManager()->GetFont(0)->GetHeight();
    Write("credits_en.txt", LanguageFile({{"CREDIT_001", "Design"},
                                          {"CREDIT_003", "Art"},
                                          {"ROLL", "Programming\nSound\nLOGO  \nTesting"}}));
    mTranslate.AddLanguageFile(0, resFileId("credits_en.txt"));
    mTranslate.SetLanguage(0, true);
    mSystem->GetGameDataManager()->RegisterProvider(&mTranslate);
    mSystem->AddListener(guiAPI::TListener(this, &CreditsTest::OnEvent));
    Sizes()["logo.png"] = {30, 50};
    mSystem->Update();
  }
  void TearDown() override {
    mSystem->RemoveListener(guiAPI::TListener(this, &CreditsTest::OnEvent));
    mSystem->GetGameDataManager()->UnregisterProvider(&mTranslate);
    mSystem->GetFontManager()->Clear();
    GuiOffscreenTest::TearDown();
  }
  void OnEvent(u32 kind, const qot::HashStringNS& name, const dtl::any&) {
    if (kind == 0) mActions.push_back(name.c_str());
  }
  // Loads the control in a layout of its own, the previous test layout dropped.
  CCreditsTranslations* Load(const std::string& extra, float height = 100) {
    if (mLayout) {
      mSystem->UnloadLayout(mLayout);
      mSystem->DestroyLayout(mLayout);
      mLayout = nullptr;
    }
    Write("c.ui", "{ .reference_width 160 .reference_height 120 .layout [ { .type credits .name c .width 160 .height " +
                      std::to_string(height) + " " + extra + " } ] }");
    mLayout = mSystem->LoadLayout(NS("credits"), resFileId("c.ui"));
    return mLayout ? dynamic_cast<CCreditsTranslations*>(mLayout->FindControl(NS("c"))) : nullptr;
  }
  void Step() {
    DrawNow() += 33;
    mSystem->Update();
    mSystem->Render();
  }
  int Count(const char* action) const { return int(std::count(mActions.begin(), mActions.end(), action)); }

  gui::CTranslate mTranslate;
  gui::CLayout* mLayout = nullptr;
  s32 mLine = 0;
  std::vector<std::string> mActions;
};

TEST_F(CreditsTest, NumberedKeysStackOneLineEach) {
  CCreditsTranslations* c = Load(".prefix CREDIT_ .first_number 1 .last_number 3");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->GetBoolProperty(gui::CControl::kPropFocusable));
  Step();
  const auto& lines = c->GetLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_STREQ(lines[0].mText.data(), "Design");
  EXPECT_STREQ(lines[1].mText.data(), "");  // no translation: an empty line as high as the font
  EXPECT_STREQ(lines[2].mText.data(), "Art");
  EXPECT_EQ(lines[1].mHeight, mLine);
  EXPECT_EQ(lines[1].mY, lines[0].mHeight);
  EXPECT_EQ(lines[2].mY, lines[0].mHeight + lines[1].mHeight);
  EXPECT_EQ(c->GetTotalHeight(), lines[2].mY + lines[2].mHeight);
}

TEST_F(CreditsTest, TheColumnRollsUpOverTicksAndEnds) {
  CCreditsTranslations* c = Load(".prefix CREDIT_ .first_number 1 .last_number 3 .speed 150", 20);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetScroll(), -20);  // just below the control
  Step();
  ASSERT_GT(c->GetTotalHeight(), 20);
  // 1.5 pixels a step: 1, then 2, with the half pixel carried.
  const s32 start = c->GetScroll();
  Step();
  EXPECT_EQ(c->GetScroll(), start + 2);
  Step();
  EXPECT_EQ(c->GetScroll(), start + 3);
  // The whole column has gone two line heights past the top: "END", at every draw while it stays gone.
  const s32 last = c->GetLines().back().mY + 2 * c->GetLines().back().mHeight;
  for (int i = 0; i < 400 && Count("END") == 0; ++i) Step();
  EXPECT_EQ(Count("END"), 1);
  EXPECT_GE(c->GetScroll(), last);
  Step();
  EXPECT_EQ(Count("END"), 2);
}

TEST_F(CreditsTest, RepeatStartsAgainFromTheBottom) {
  CCreditsTranslations* c = Load(".prefix CREDIT_ .first_number 1 .last_number 3 .speed 2000 .repeat 1", 20);
  ASSERT_NE(c, nullptr);
  bool restarted = false;
  s32 previous = c->GetScroll();
  for (int i = 0; i < 60 && !restarted; ++i) {
    Step();
    restarted = c->GetScroll() < previous;
    previous = c->GetScroll();
  }
  EXPECT_TRUE(restarted);
  EXPECT_TRUE(mActions.empty());
}

TEST_F(CreditsTest, EmptyShortAndStillColumns) {
  // No lines: gone at once, "END" at every draw.
  CCreditsTranslations* none = Load(".prefix CREDIT_ .first_number 2 .last_number 2");
  ASSERT_NE(none, nullptr);
  Step();
  EXPECT_TRUE(none->GetLines().empty());
  const int ends = Count("END");
  EXPECT_GE(ends, 1);
  Step();
  EXPECT_EQ(Count("END"), ends + 1);
  mActions.clear();
  // A column shorter than the control stands at 0 and never ends.
  CCreditsTranslations* shortOne = Load(".prefix CREDIT_ .first_number 1 .last_number 2");
  ASSERT_NE(shortOne, nullptr);
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(shortOne->GetScroll(), 0);
  EXPECT_TRUE(mActions.empty());
  // Speed 0 keeps a tall column at 0.
  CCreditsTranslations* still = Load(".prefix CREDIT_ .first_number 1 .last_number 3 .speed 0", 10);
  ASSERT_NE(still, nullptr);
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_EQ(still->GetScroll(), 0);
  EXPECT_TRUE(mActions.empty());
  // A roll at the largest speed a layout can ask for saturates instead of wrapping round.
  CCreditsTranslations* fast = Load(".prefix CREDIT_ .first_number 1 .last_number 3 .speed 2000000000 .repeat 1", 10);
  ASSERT_NE(fast, nullptr);
  for (int i = 0; i < 120; ++i) {
    DrawNow() += 33;
    mSystem->Update();
  }
  EXPECT_EQ(fast->GetScroll(), 1 << 30);
  // Billions of keys asked for are cut to a bounded roll.
  CCreditsTranslations* huge = Load(".prefix X .first_number 0 .last_number 4000000000");
  ASSERT_NE(huge, nullptr);
  Step();
  EXPECT_EQ(huge->GetLines().size(), CCreditsTranslations::kMaxNumberedLines);
}

TEST_F(CreditsTest, OneTextBrokenIntoLinesWithAPictureLine) {
  CCreditsTranslations* c = Load(".text ROLL .images { .logo @\"logo.png\" } .speed 0", 300);
  ASSERT_NE(c, nullptr);
  Step();
  const auto& lines = c->GetLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_FALSE(lines[1].mPicture);
  ASSERT_TRUE(lines[2].mPicture);  // "LOGO  " matches "logo" whatever the case, the spaces skipped
  EXPECT_FLOAT_EQ(lines[2].mSprite.mHeight, 50.0f);
  const s32 base = lines[1].mY + lines[1].mHeight;
  EXPECT_EQ(lines[2].mY, base);
  // The picture's height plus 6 replaces the line's: the lines below move down with it.
  EXPECT_EQ(lines[2].mHeight, 56);
  EXPECT_EQ(lines[3].mY, base + 56);
  EXPECT_EQ(c->GetTotalHeight(), lines[3].mY + lines[3].mHeight);
}

TEST_F(CreditsTest, DraggingMovesTheColumnWithinItsLimits) {
  CCreditsTranslations* c =
      Load(".prefix CREDIT_ .first_number 1 .last_number 3 .limit true .move_alert true .speed 100", 20);
  ASSERT_NE(c, nullptr);
  Step();
  EXPECT_EQ(c->GetScroll(), 1);  // "limit" starts the column in the control
  EXPECT_FALSE(c->OnTouchDown(5, 25, nullptr));  // below the control
  EXPECT_TRUE(c->OnTouchDown(5, 10, nullptr));
  EXPECT_TRUE(c->OnTouchMove(5, 4, nullptr));
  EXPECT_EQ(c->GetScroll(), 7);
  const s32 scroll = c->GetScroll();
  Step();  // no rolling while held
  EXPECT_EQ(c->GetScroll(), scroll);
  EXPECT_TRUE(c->OnTouchMove(5, -500, nullptr));
  EXPECT_EQ(c->GetScroll(), c->GetTotalHeight() - 20);
  EXPECT_TRUE(c->OnTouchMove(5, 300, nullptr));
  EXPECT_EQ(c->GetScroll(), 0);
  EXPECT_TRUE(c->OnTouchUp(5, 300, nullptr));
  EXPECT_FALSE(c->OnTouchUp(5, 300, nullptr));
  EXPECT_EQ(mActions, (std::vector<std::string>{"UP_DIRECTION", "UP_DIRECTION", "DOWN_DIRECTION", "ALL_OFF"}));
}

TEST_F(CreditsTest, LinesAndArrowsAreDrawnWhereTheColumnStands) {
  Sizes()["up.png"] = {10, 4};
  Sizes()["down.png"] = {10, 4};
  CCreditsTranslations* c = Load(".y 20 .text ROLL .speed 0 .effect none .align left"
                                 " .scrolltext_color [ 255 0 0 255 ] .scrollarrows true"
                                 " .arrow_up @\"up.png\" .arrow_down @\"down.png\"",
                                 30);
  ASSERT_NE(c, nullptr);
  Step();
  ASSERT_GT(c->GetTotalHeight(), 30);
  std::vector<u8> frame;
  ASSERT_TRUE(Draw(frame));
  // The first line in red at the control's top left; the down arrow (blue) below the control, none above.
  int red = 0;
  for (int y = 20; y < 20 + mLine; ++y)
    for (int x = 0; x < 80; ++x) red += At(frame, x, y).r > 200 && At(frame, x, y).g < 60;
  EXPECT_GT(red, 20);
  EXPECT_GT(At(frame, 80, 53).b, 200);
  EXPECT_LT(At(frame, 80, 16).b, 30);
  // Dragged down the column, the up arrow shows too.
  c->OnTouchDown(5, 20, nullptr);
  c->OnTouchMove(5, 10, nullptr);
  c->OnTouchUp(5, 10, nullptr);
  Step();
  ASSERT_TRUE(Draw(frame));
  EXPECT_GT(At(frame, 80, 16).b, 200);
}

TEST_F(CreditsTest, ALanguageChangeOrANewTextBuildsTheLinesAgain) {
  CCreditsTranslations* c = Load(".text ROLL .speed 0", 300);
  ASSERT_NE(c, nullptr);
  Step();
  ASSERT_EQ(c->GetLines().size(), 4u);
  Write("credits_es.txt", LanguageFile({{"ROLL", "Uno\nDos"}}));
  mTranslate.AddLanguageFile(1, resFileId("credits_es.txt"));
  mTranslate.SetLanguage(1, false);
  Step();
  Step();
  ASSERT_EQ(c->GetLines().size(), 2u);
  EXPECT_STREQ(c->GetLines()[1].mText.data(), "Dos");
  c->SetStringProperty(CCreditsTranslations::kText, qot::HashStringCS("MISSING_KEY"));
  Step();
  Step();
  ASSERT_EQ(c->GetLines().size(), 1u);  // a key without text shows the key itself
  EXPECT_STREQ(c->GetLines()[0].mText.data(), "MISSING_KEY");
}

// A text cleared at run time hands the column back to the numbered keys, which then roll like any
// other column; the forgotten text must not keep rebuilding it and holding it at the top.
TEST_F(CreditsTest, ClearingTheTextGoesBackToTheNumberedKeysAndRolls) {
  CCreditsTranslations* c = Load(".text ROLL .prefix CREDIT_ .first_number 1 .last_number 3 .speed 200", 40);
  ASSERT_NE(c, nullptr);
  Step();
  ASSERT_EQ(c->GetLines().size(), 4u);
  c->SetStringProperty(CCreditsTranslations::kText, qot::HashStringCS());
  Step();
  ASSERT_EQ(c->GetLines().size(), 3u);
  EXPECT_STREQ(c->GetLines()[0].mText.data(), "Design");
  const s32 before = c->GetScroll();
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(c->GetScroll(), before + 10);  // 2 px a step
}

// Arrow pictures named in a layout without "scrollarrows" are never loaded; they must not make the
// column rebuild at every step (which, with "limit", would also pin it at the top).
TEST_F(CreditsTest, ArrowsThatAreNotShownDoNotRebuildTheColumn) {
  CCreditsTranslations* c =
      Load(".prefix CREDIT_ .first_number 1 .last_number 3 .limit true .speed 100 .arrow_up @\"logo.png\"", 40);
  ASSERT_NE(c, nullptr);
  Step();
  ASSERT_EQ(c->GetLines().size(), 3u);
  const s32 before = c->GetScroll();
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(c->GetScroll(), before + 5);
  // Shown later, the arrows are loaded then.
  c->SetBoolProperty(CCreditsTranslations::kScrollArrows, true);
  Step();
  Step();
  EXPECT_FALSE(c->GetArrowUp().mTexture.IsEmpty());
}

TEST_F(CreditsTest, TheGamesCreditsRollTitlesInTheirColour) {
  for (const char* name : {"lang/en_credits.txt", "ui/credits.ui"}) {
    std::ifstream in(std::string(QOZ_TEST_DATA "/../../data/") + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    Write(std::string(name).substr(std::string(name).find('/') + 1), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  gui::CTranslate translate;
  ASSERT_TRUE(translate.AddLanguageFile(0, resFileId("en_credits.txt")));
  translate.SetLanguage(0, true);
  mSystem->GetGameDataManager()->UnregisterProvider(&mTranslate);
  mSystem->GetGameDataManager()->RegisterProvider(&translate);
  gui::CLayout* layout = mSystem->LoadLayout(NS("credits"), resFileId("credits.ui"));
  auto* roll = layout ? dynamic_cast<CCreditsTranslations*>(layout->FindControl(NS("roll"))) : nullptr;
  ASSERT_NE(roll, nullptr);
  Step();
  const auto& lines = roll->GetLines();
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_STREQ(lines[3].mText.data(), "Engine architecture and runtime");
  EXPECT_FLOAT_EQ(lines[0].mColour.g, 200.0f / 255.0f);  // a title
  EXPECT_FLOAT_EQ(lines[3].mColour.g, 1.0f);
  EXPECT_TRUE(translate.GetMissingKeys().empty());
  mSystem->UnloadLayout(layout);
  mSystem->DestroyLayout(layout);
  mSystem->GetGameDataManager()->UnregisterProvider(&translate);
  mSystem->GetGameDataManager()->RegisterProvider(&mTranslate);
}

}  // namespace
}  // namespace qoz::test
